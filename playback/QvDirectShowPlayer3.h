#pragma once
// TQvDirectShowPlayer3: plays a playlist of sound files, one at a time, in list order or shuffled, once or in
// a loop, each file with its own volume, fades and start and end times, the whole player with a master volume
// and a mute switch. It reports the end of each pass and of the playlist through events and exposes the
// position within the whole playlist through IQvMediaPosition.
//
// For each open file it makes a TGraphFilterHelper that owns the file's filter graph (a GStreamer pipeline),
// receives the graph's completion on the main thread, and runs a TTrackingThread that applies fades and
// volume every 50 ms.
//
// Threads: the player and its helpers are made, used and destroyed on the main thread, and every event runs
// there. Only the tracking thread works elsewhere; it reads the helper's volume, mute and fade values and
// calls the graph's position and volume.

#include "foundation/documents/QvPlaylistCollection.h"
#include "foundation/threads/QvThread.h"
#include "platform/media/FilterGraph.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"
#include "playback/QvFilterGraphCollection.h"
#include "playback/QvMediaPosition.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

class QObject;

using TGetMediaDurationEvent = std::function<void(TObject* Sender, const QString& FilePath, double& Duration)>;

// Percent to hundredths of a decibel: 0 % (and below) is -10000, any other value round(2000 * log10(v / 100)),
// halves to even, limited to -10000..0.
long PercentToVolume(double percent);

class TGraphFilterHelper;

// Applies fades and volume to its helper's graph every 50 ms, following the graph's own position.
class TTrackingThread : public TQvThread {
public:
    // Created suspended.
    explicit TTrackingThread(TGraphFilterHelper* helper);
    const char* className() const override { return "TTrackingThread"; }
    // True while its loop runs.
    bool Running() const { return running_.load(); }

protected:
    void Execute() override;

private:
    TGraphFilterHelper* helper_;
    std::atomic<bool> running_ { false };
};

// The filter graph of one open file, with its states, volume and fades. Main thread.
class TGraphFilterHelper : public TObject {
public:
    // Builds and prepares the graph of Item's file: the chain of GraphItem, or automatic building without
    // one. Raises on any failure, leaving nothing behind.
    TGraphFilterHelper(const QvPlaylistCollection::TPlaylistItem* item, const TFilterGraphItem* graphItem);
    ~TGraphFilterHelper() override;
    const char* className() const override { return "TGraphFilterHelper"; }

    // 0 stopped, 1 paused, 2 running.
    int State() const { return state_; }
    void Run();
    void Pause();
    // Stops and goes back to the start of the file (position 0, not the item's start time).
    void Stop();

    const TNotifyEvent& OnComplete() const { return onComplete_; }
    void SetOnComplete(TNotifyEvent value) { onComplete_ = std::move(value); }
    const TNotifyEvent& OnUserAbort() const { return onUserAbort_; }
    void SetOnUserAbort(TNotifyEvent value) { onUserAbort_ = std::move(value); }

    // Percent; applied at once unless the tracking thread runs (it applies it then) or the helper is muted.
    double Volume() const { return volume_.load(); }
    void SetVolume(double value);
    bool Muted() const { return muted_.load(); }
    void SetMuted(bool value);
    // The volume a fade gives at Pos (seconds of the file), between 0 and Volume.
    double FadedVolume(double pos) const;
    // Sets the graph's volume for Percent (0 % when muted is the caller's business).
    void ApplyVolume(double percent);

    double FadeInDuration() const { return fadeInDuration_; }
    double FadeOutDuration() const { return fadeOutDuration_; }
    double StartTime() const { return startTime_; }
    double EndTime() const { return endTime_; }

    // Seconds: the graph's duration, or the file's measured duration while the graph knows none. The
    // effective start and end are the item's times limited to the duration; both are 0 when an end is set
    // but not after the start (the whole file plays).
    double Duration() const;
    double EffectiveStart() const;
    double EffectiveEnd() const;
    double CurrentPosition() const;
    double RelativePosition() const;
    void SetCurrentPosition(double seconds);

    TFilterGraph* Graph() const { return graph_.get(); }
    TTrackingThread* TrackingThread() const { return trackingThread_; }

    // Frees the helper now or, when it is inside its own notification, as soon as that has returned.
    void Free();

protected:
    virtual void DoComplete();
    virtual void DoUserAbort();

private:
    bool PlaysWholeFile() const;
    void BuildGraph(const QString& fileName, const TFilterGraphItem* graphItem);
    void AddChainFilter(const TFilterItem* filter, const QString& fileName, GstElement*& previous);
    // Main thread: takes the graph's pending events.
    void HandleGraphEvents();
    // Main thread: runs one notification, guarding the helper's life.
    void Dispatch(long code);

    int state_ = 0;
    TNotifyEvent onComplete_;
    TNotifyEvent onUserAbort_;
    std::unique_ptr<QObject> window_; // receives the graph's notifications on the main thread
    std::unique_ptr<TFilterGraph> graph_;
    TTrackingThread* trackingThread_ = nullptr;
    std::atomic<double> volume_ { 0 };
    std::atomic<bool> muted_ { false };
    double fadeInDuration_ = 0;
    double fadeOutDuration_ = 0;
    double startTime_ = 0;
    double endTime_ = 0;
    QString fileName_;
    double fileDuration_ = 0; // the item's measured duration, for graphs that know none
    bool started_ = false; // the graph has run once
    int dispatching_ = 0;
    bool freePending_ = false;
};

class TQvDirectShowPlayer3 : public TComponent, public IQvMediaPosition {
    TESSARO_PUBLISHED
public:
    explicit TQvDirectShowPlayer3(TComponent* Owner);
    ~TQvDirectShowPlayer3() override;
    const char* className() const override { return "TQvDirectShowPlayer3"; }

    // IUnknown: the player lives as long as its owner says, not by references.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // IQvMediaPosition: seconds over the whole playlist.
    double GetDuration() override;
    double GetPosition() override;

    TFilterGraphCollection* FilterGraphCollection() const { return filterGraphCollection_.get(); }
    // Copies the collection into the player's own; null empties it.
    void SetFilterGraphCollection(const TFilterGraphCollection* collection);

    QvPlaylistCollection::TPlaylistCollection* Playlist() const { return playlist_.get(); }
    QvPlaylistCollection::TPlaylistCollection* PlayOrder() const { return playOrder_.get(); }
    // Closes the open file, copies the items, measures their durations and selects the first in play order.
    void SetPlaylist(const QvPlaylistCollection::TPlaylistCollection* playlist);
    void SetPlaylistItem(const QvPlaylistCollection::TPlaylistItem* item);

    int PlayIndex() const { return playIndex_; }
    // Closes the open file; -1 selects nothing, anything outside PlayOrder raises.
    void SetPlayIndex(int index);

    bool Loop() const { return loop_; }
    void SetLoop(bool value) { loop_ = value; }
    bool Shuffle() const { return shuffle_; }
    void SetShuffle(bool value);
    bool Mute() const { return mute_; }
    void SetMute(bool value);
    int VolumePercent() const { return volumePercent_; }
    void SetVolumePercent(int value);

    void Play();
    void Pause();
    void Stop();
    // 0 stopped (or no file open), 1 paused, 2 running.
    int GetState() const;

    double GetCurrentDuration() const;
    double GetCurrentPosition() const;
    void SetCurrentPosition(double seconds);

    // The helper of the open file; null when none is open.
    TGraphFilterHelper* Helper() const { return helper_; }

    TNotifyEvent OnLoopComplete;
    TNotifyEvent OnPlaylistComplete;
    TGetMediaDurationEvent OnGetMediaDuration;

    // The open file has played to its end: moves on to the next file, or ends or repeats the pass.
    virtual void TrackComplete();

protected:
    // Called by Play just before the graph runs.
    virtual void BeforePlay() { }
    // Called first by TrackComplete.
    virtual void BeforeTrackComplete() { }

private:
    void CloseFile();
    void OpenSelected();
    void FillDurations();
    void RebuildPlayOrder();
    void ShuffleCollection(QvPlaylistCollection::TPlaylistCollection* collection);
    double EffectiveVolume() const;
    void ApplyEffectiveVolume();

    std::unique_ptr<TFilterGraphCollection> filterGraphCollection_;
    std::unique_ptr<QvPlaylistCollection::TPlaylistCollection> playlist_;
    std::unique_ptr<QvPlaylistCollection::TPlaylistCollection> playOrder_;
    int playIndex_ = -1;
    bool loop_ = false;
    bool shuffle_ = false;
    bool mute_ = false;
    int volumePercent_ = 100;
    TGraphFilterHelper* helper_ = nullptr;
    std::mt19937 random_; // seeded once, at creation
};
