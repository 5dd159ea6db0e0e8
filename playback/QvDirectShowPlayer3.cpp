/*
 * Plays a playlist one file after another, each through its own graph. The player keeps the
 * playlist, a play order copied from it and shuffled when Shuffle is on, and an index into that
 * order; OpenSelected builds a TGraphFilterHelper for the indexed item. Each helper owns a graph,
 * a hidden QObject through which graph events reach the main thread, and a tracking thread that
 * applies fades. Completion reaches TrackComplete through the helper's Dispatch, which advances
 * and plays on; helpers go through Free, which defers deletion while Dispatch runs.
 */
#include "playback/QvDirectShowPlayer3.h"

#include "foundation/media/QvDirectShowUtils.h"
#include "foundation/media/QvMediaInfo.h"
#include "platform/com/Com.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcSound, "tessaro.playback.sound")

using QvPlaylistCollection::TPlaylistCollection;
using QvPlaylistCollection::TPlaylistItem;

namespace {

// How long a graph may take to get ready or to start playing.
constexpr int kStateTimeoutMs = 10000;
constexpr auto kTrackingPeriod = std::chrono::milliseconds(50);

void CheckMediaResult(const TMediaResult& result)
{
    if (!result.Succeeded())
        CheckDirectShowResult(result.Code, result.Text.isEmpty() ? GetDirectShowErrorText(result.Code) : result.Text);
}

QString ErrorText(HRESULT code, const QString& text)
{
    return QStringLiteral("Error: h%1. %2").arg(QString::number(static_cast<uint32_t>(code), 16), text);
}

} // namespace

// Maps per cent to hundredths of a decibel, 0 for full and -10000 for silence: 50 % gives
// round(2000 * log10 0.5) = -602, 1 % gives -4000, and anything over 100 is clamped to 0. Zero,
// negative and NaN inputs all fail the test and give silence.
long PercentToVolume(double percent)
{
    if (!(percent > 0))
        return -10000;
    const double level = std::nearbyint(2000.0 * std::log10(percent / 100.0));
    return static_cast<long>(std::clamp(level, -10000.0, 0.0));
}

// ---- TTrackingThread -----------------------------------------------------------------------------

TTrackingThread::TTrackingThread(TGraphFilterHelper* helper)
    : TQvThread(true)
    , helper_(helper)
{
}

void TTrackingThread::Execute()
{
    // running_ tells SetVolume and SetMuted whether this thread owns the volume; the guard clears
    // it on any way out of the loop, an exception included.
    running_.store(true);
    struct RunningGuard {
        std::atomic<bool>& flag;
        ~RunningGuard() { flag.store(false); }
    } guard { running_ };

    while (!Terminated()) {
        // Every 50 ms: silence when muted, otherwise the faded level for the current position.
        helper_->ApplyVolume(helper_->Muted() ? 0 : helper_->FadedVolume(helper_->CurrentPosition()));
        WaitTimeout(kTrackingPeriod);
    }
}

// ---- TGraphFilterHelper --------------------------------------------------------------------------

TGraphFilterHelper::TGraphFilterHelper(const TPlaylistItem* item, const TFilterGraphItem* graphItem)
    : window_(std::make_unique<QObject>())
    , graph_(std::make_unique<TFilterGraph>())
{
    // Order matters: the graph is built and must have audio before it gets a notify callback, it
    // must be prepared before its duration is read or a seek is made, and the tracking thread
    // comes last, created suspended.
    fileName_ = item->FileName();
    fileDuration_ = item->Duration;
    BuildGraph(fileName_, graphItem);
    if (!graph_->HasBasicAudio())
        CheckDirectShowResult(E_NOINTERFACE);
    // The graph tells the hidden window; the window takes the events on the main thread.
    QObject* window = window_.get();
    // The callback does no work itself: it queues HandleGraphEvents on window_, and resetting
    // window_ in the destructor drops calls still queued.
    graph_->SetNotify([this, window] {
        QMetaObject::invokeMethod(
            window, [this] { HandleGraphEvents(); }, Qt::QueuedConnection);
    });
    fadeInDuration_ = item->FadeInDuration();
    fadeOutDuration_ = item->FadeOutDuration();
    startTime_ = item->StartTime();
    endTime_ = item->EndTime();
    // A graph must be ready before it can tell its duration or move.
    CheckMediaResult(graph_->Prepare(kStateTimeoutMs));
    // When neither the item nor the graph knows a duration, the file itself is measured.
    if (fileDuration_ <= 0 && graph_->Duration() <= 0)
        fileDuration_ = GetMediaDuration(fileName_);
    const double start = EffectiveStart();
    const double end = EffectiveEnd();
    // Seeks only when a start or an end is set; with an end alone the start stays at the current
    // position, and the flag applies the end only when one is set.
    if (start > 0 || end > 0)
        CheckDirectShowResult(graph_->SetPositions(start > 0 ? start : CurrentPosition(), end > 0, end));
    trackingThread_ = new TTrackingThread(this);
}

TGraphFilterHelper::~TGraphFilterHelper()
{
    // The thread goes first: it uses the graph.
    delete trackingThread_;
    trackingThread_ = nullptr;
    // The notify callback is cleared before the graph goes, and window_ goes last, so queued graph
    // events are dropped with it.
    if (graph_)
        graph_->SetNotify(nullptr);
    graph_.reset();
    window_.reset();
}

void TGraphFilterHelper::Free()
{
    // A Free during a callback, as in OnComplete to TrackComplete to SetPlayIndex to CloseFile,
    // cannot delete the helper under Dispatch: it marks it and silences its callbacks, and
    // Dispatch deletes it on the way out.
    if (dispatching_ > 0) {
        freePending_ = true;
        onComplete_ = nullptr;
        onUserAbort_ = nullptr;
        return;
    }
    delete this;
}

void TGraphFilterHelper::BuildGraph(const QString& fileName, const TFilterGraphItem* graphItem)
{
    // Without a graph item the file is rendered automatically; otherwise each filter of the chain
    // is created in order and linked to the one before.
    if (!graphItem) {
        CheckDirectShowResult(graph_->RenderFile(fileName));
        return;
    }
    GstElement* previous = nullptr;
    const TFilterCollection* chain = graphItem->FilterCollection();
    for (int i = 0; i < chain->Count(); ++i)
        AddChainFilter(chain->Items(i), fileName, previous);
}

void TGraphFilterHelper::AddChainFilter(const TFilterItem* filter, const QString& fileName, GstElement*& previous)
{
    GUID clsid = GUID_NULL;
    // An unreadable CLSID takes the same error path as an unregistered class.
    const bool validClsid = TryStringToGUID(filter->CLSID(), clsid);
    // The DMO wrapper has no elements of its own: the object it wraps is the element.
    const QString creatorName = filter->DMO() ? QStringLiteral("DMO Wrapper") : filter->Name();
    const QString creatorClsid = filter->DMO() ? GUIDToString(CLSID_DMOWrapperFilter) : filter->CLSID();
    TGstRef<GstElement> element;
    const HRESULT created = validClsid ? CreateFilterObject(clsid, element) : REGDB_E_CLASSNOTREG;
    if (FAILED(created))
        throw Exception(QStringLiteral("Cannot create filter object: \"%1\" %2\r\n%3")
                            .arg(creatorName, creatorClsid, HResultMessage(created)));
    if (!GST_IS_ELEMENT(element.Get()))
        throw Exception(QStringLiteral("Object: \"%1\" %2 must implement IBaseFilter interface")
                            .arg(filter->Name(), filter->CLSID()));
    if (filter->Category() == fcSource && HasFileSource(element.Get()))
        CheckDirectShowResult(LoadFileSource(element.Get(), fileName));
    CheckDirectShowResult(graph_->AddFilter(element.Get(), filter->Name()));
    if (previous)
        ConnectFilters(GST_BIN(graph_->Pipeline()), previous, element.Get());
    previous = element.Get();
}

double TGraphFilterHelper::FadedVolume(double pos) const
{
    const double volume = Volume();
    const double start = EffectiveStart();
    // An end of 0 means the file's end. With volume 80, start 10 and a 4-second fade-in, position
    // 12 gives 40; with end 60 and a 5-second fade-out, position 58 gives 32. A position inside
    // both fades takes the fade-in.
    const double end = EffectiveEnd() == 0 ? Duration() : EffectiveEnd();
    double v = volume;
    if (fadeInDuration_ > 0 && start <= pos && pos <= start + fadeInDuration_)
        v = (pos - start) * volume / fadeInDuration_;
    else if (fadeOutDuration_ > 0 && pos >= end - fadeOutDuration_)
        v = (end - pos) * volume / fadeOutDuration_;
    // An unknown end or a position past it must never give a level outside silence..volume.
    return std::clamp(v, 0.0, std::max(volume, 0.0));
}

void TGraphFilterHelper::Run()
{
    // States: 0 stopped, 1 paused, 2 running; each change returns early when the state is already
    // there.
    if (state_ == 2)
        return;
    const bool fades = fadeInDuration_ != 0 || fadeOutDuration_ != 0;
    // The tracking thread is resumed only for an item with a fade, and only once; otherwise
    // SetVolume and SetMuted apply the level directly.
    if (fades && trackingThread_->Suspended()) {
        trackingThread_->Resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!started_) {
        // The graph got ready before its volume was known, so the sound it holds was made at full volume:
        // made again at the right level, the start of the file never sounds too loud.
        started_ = true;
        ApplyVolume(muted_.load() ? 0 : fades ? FadedVolume(CurrentPosition()) : Volume());
        CheckDirectShowResult(graph_->SetPositions(CurrentPosition(), false, 0));
    }
    CheckMediaResult(graph_->Run(kStateTimeoutMs));
    state_ = 2;
    // Said once the pipeline runs, so a log shows which sound really played, and from where.
    qCInfo(lcSound).noquote() << "playing" << fileName_ << "from" << CurrentPosition() << "s";
}

void TGraphFilterHelper::Pause()
{
    if (state_ == 1)
        return;
    CheckMediaResult(graph_->Pause(kStateTimeoutMs));
    state_ = 1;
}

void TGraphFilterHelper::Stop()
{
    if (state_ == 0)
        return;
    CheckMediaResult(graph_->Stop(kStateTimeoutMs));
    state_ = 0;
    CheckDirectShowResult(graph_->SetPositions(0, false, 0));
}

void TGraphFilterHelper::SetVolume(double value)
{
    // An unchanged value does nothing. While the tracking thread runs it picks the new level up
    // within 50 ms; while muted the value is only stored and applies on unmuting.
    if (value == volume_.load())
        return;
    volume_.store(value);
    if (!trackingThread_->Running() && !muted_.load())
        ApplyVolume(value);
}

void TGraphFilterHelper::SetMuted(bool value)
{
    if (value == muted_.load())
        return;
    muted_.store(value);
    if (!trackingThread_->Running())
        ApplyVolume(value ? 0 : volume_.load());
}

void TGraphFilterHelper::ApplyVolume(double percent)
{
    if (graph_->HasBasicAudio())
        graph_->SetVolume(PercentToVolume(percent));
}

double TGraphFilterHelper::Duration() const
{
    const double duration = graph_->Duration();
    return duration > 0 ? duration : std::max(fileDuration_, 0.0);
}

bool TGraphFilterHelper::PlaysWholeFile() const
{
    // An end that is set but not after the start counts as the whole file, as the item's play length
    // counts it; a seek there would also ask GStreamer for a segment that ends before it starts.
    const double duration = Duration();
    // With duration 100: start 30 and end 20 play the whole file; start 30 and end 0 play from 30
    // to the end, since 0 means no end; an end of 150 is cut to 100.
    const double end = std::min(std::max(endTime_, 0.0), duration);
    return end > 0 && end <= std::min(std::max(startTime_, 0.0), duration);
}

double TGraphFilterHelper::EffectiveStart() const
{
    return PlaysWholeFile() ? 0.0 : std::min(std::max(startTime_, 0.0), Duration());
}

double TGraphFilterHelper::EffectiveEnd() const
{
    return PlaysWholeFile() ? 0.0 : std::min(std::max(endTime_, 0.0), Duration());
}

double TGraphFilterHelper::CurrentPosition() const
{
    return graph_->CurrentPosition();
}

double TGraphFilterHelper::RelativePosition() const
{
    return std::max(0.0, CurrentPosition() - EffectiveStart());
}

void TGraphFilterHelper::SetCurrentPosition(double seconds)
{
    CheckDirectShowResult(graph_->SetPositions(seconds, false, 0));
}

void TGraphFilterHelper::HandleGraphEvents()
{
    TMediaEvent event;
    // Drains every pending event; an error abort is logged and then handled as a completion, other
    // codes are ignored. Dispatch is queued rather than called, since a callback may delete the
    // helper while this loop still reads graph_.
    while (graph_->GetEvent(event)) {
        long code = event.Code;
        if (code == EC_ERRORABORT) {
            // A broken or vanished file ends its item, so a playlist never stalls on it.
            qCWarning(lcSound).noquote() << fileName_ << ErrorText(event.Result, event.Text);
            code = EC_COMPLETE;
        }
        if (code == EC_COMPLETE || code == EC_USERABORT)
            QMetaObject::invokeMethod(
                window_.get(), [this, code] { Dispatch(code); }, Qt::QueuedConnection);
    }
}

void TGraphFilterHelper::Dispatch(long code)
{
    // The counter makes Free wait; the catch keeps an exception from a callback from skipping the
    // decrement and the deferred delete.
    ++dispatching_;
    try {
        if (code == EC_COMPLETE)
            DoComplete();
        else
            DoUserAbort();
    } catch (const std::exception& error) {
        // Nobody above the event loop could take it: say it and go on.
        qCWarning(lcSound).noquote() << fileName_ << QString::fromUtf8(error.what());
    }
    if (--dispatching_ == 0 && freePending_)
        delete this;
}

void TGraphFilterHelper::DoComplete()
{
    Stop();
    if (onComplete_)
        onComplete_(this);
}

void TGraphFilterHelper::DoUserAbort()
{
    Stop();
    if (onUserAbort_)
        onUserAbort_(this);
}

// ---- TQvDirectShowPlayer3 ------------------------------------------------------------------------

TQvDirectShowPlayer3::TQvDirectShowPlayer3(TComponent* Owner)
    : TComponent(Owner)
    , filterGraphCollection_(std::make_unique<TFilterGraphCollection>())
    , playlist_(std::make_unique<TPlaylistCollection>())
    , playOrder_(std::make_unique<TPlaylistCollection>())
    , random_(std::random_device {}())
{
}

TQvDirectShowPlayer3::~TQvDirectShowPlayer3()
{
    Destroying();
    CloseFile();
}

const TTypeInfo* TQvDirectShowPlayer3::StaticClassInfo()
{
    using C = TQvDirectShowPlayer3;
    static const TTypeInfo info = TClassInfoBuilder<C>("TQvDirectShowPlayer3")
                                      .Property("Loop", &C::Loop, &C::SetLoop)
                                      .Property("Shuffle", &C::Shuffle, &C::SetShuffle)
                                      .Build();
    return &info;
}

HRESULT TQvDirectShowPlayer3::QueryInterface(REFIID iid, void** object)
{
    // Answers only IQvMediaPosition and IUnknown, both with the same pointer; anything else gets
    // null and E_NOINTERFACE.
    if (!object)
        return E_POINTER;
    if (iid == IQvMediaPosition::IID || iid == IUnknown::IID) {
        *object = static_cast<IQvMediaPosition*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void TQvDirectShowPlayer3::SetFilterGraphCollection(const TFilterGraphCollection* collection)
{
    if (collection)
        filterGraphCollection_->Assign(collection);
    else
        filterGraphCollection_->Clear();
}

void TQvDirectShowPlayer3::CloseFile()
{
    // helper_ is cleared before Free, so the player never reaches a helper whose deletion is
    // pending.
    if (TGraphFilterHelper* helper = std::exchange(helper_, nullptr))
        helper->Free();
}

void TQvDirectShowPlayer3::SetPlaylist(const TPlaylistCollection* playlist)
{
    // Any open file is closed first; durations are measured before the order is built, and an
    // empty list leaves the index at -1.
    CloseFile();
    if (playlist)
        playlist_->Assign(playlist);
    else
        playlist_->Clear();
    FillDurations();
    playOrder_->Assign(playlist_.get());
    if (shuffle_)
        ShuffleCollection(playOrder_.get());
    playIndex_ = playOrder_->Count() > 0 ? 0 : -1;
}

void TQvDirectShowPlayer3::SetPlaylistItem(const TPlaylistItem* item)
{
    TPlaylistCollection list;
    if (item)
        list.Add()->Assign(item);
    SetPlaylist(&list);
}

void TQvDirectShowPlayer3::FillDurations()
{
    // The event may supply a duration; if it gives 0 and the name is a regular file, a throwaway
    // graph measures it. Any failure stores 0, meaning unknown.
    for (int i = playlist_->Count() - 1; i >= 0; --i) {
        TPlaylistItem* item = playlist_->Items(i);
        double duration = 0;
        if (OnGetMediaDuration)
            OnGetMediaDuration(this, item->FileName(), duration);
        if (duration == 0 && QFileInfo(item->FileName()).isFile()) {
            // A graph of its own, thrown away; whatever fails leaves the duration unknown.
            try {
                TFilterGraph graph;
                if (SUCCEEDED(graph.RenderFile(item->FileName())) && graph.Prepare(kStateTimeoutMs).Succeeded())
                    duration = graph.Duration();
            } catch (const std::exception&) {
                duration = 0;
            }
        }
        item->Duration = duration;
    }
}

void TQvDirectShowPlayer3::SetPlayIndex(int index)
{
    CloseFile();
    // -1 means no item; any other out-of-range index throws, after the open file is already
    // closed.
    if (index == -1) {
        playIndex_ = -1;
        return;
    }
    if (index < 0 || index >= playOrder_->Count())
        throw Exception(QStringLiteral("PlayIndex is out of bounds"));
    playIndex_ = index;
}

void TQvDirectShowPlayer3::SetShuffle(bool value)
{
    // The file closes even when the value is unchanged. Turning shuffle on reshuffles the current
    // order and turning it off restores the playlist's; the index stays, so it may now name
    // another item.
    CloseFile();
    if (value == shuffle_)
        return;
    shuffle_ = value;
    if (shuffle_)
        ShuffleCollection(playOrder_.get());
    else
        playOrder_->Assign(playlist_.get());
}

void TQvDirectShowPlayer3::RebuildPlayOrder()
{
    playOrder_->Assign(playlist_.get());
    if (shuffle_)
        ShuffleCollection(playOrder_.get());
}

void TQvDirectShowPlayer3::ShuffleCollection(TPlaylistCollection* collection)
{
    const int count = collection->Count();
    if (count < 2)
        return;
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // Fisher-Yates: every order equally likely.
    for (int i = count - 1; i > 0; --i) {
        std::uniform_int_distribution<int> pick(0, i);
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(pick(random_))]);
    }
    TPlaylistCollection shuffled;
    for (int index : order)
        shuffled.Add()->Assign(collection->Items(index));
    collection->Assign(&shuffled);
}

void TQvDirectShowPlayer3::SetMute(bool value)
{
    mute_ = value;
    if (helper_)
        helper_->SetMuted(value);
}

void TQvDirectShowPlayer3::SetVolumePercent(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == volumePercent_)
        return;
    volumePercent_ = value;
    if (helper_)
        helper_->SetVolume(EffectiveVolume());
}

double TQvDirectShowPlayer3::EffectiveVolume() const
{
    // The item's own volume scales the player's: 80 % with a 50 % item gives 40; without a valid
    // index the player's alone counts.
    if (playIndex_ < 0 || playIndex_ >= playOrder_->Count())
        return volumePercent_;
    return volumePercent_ * playOrder_->Items(playIndex_)->VolumePercent() / 100.0;
}

void TQvDirectShowPlayer3::ApplyEffectiveVolume()
{
    const double volume = EffectiveVolume();
    helper_->SetVolume(volume);
    // A helper starts at 0 %, so the setter sees no change for 0: the new graph must still be silenced.
    if (volume == 0 && !helper_->Muted())
        helper_->ApplyVolume(0);
}

void TQvDirectShowPlayer3::OpenSelected()
{
    // Returns with no helper for an invalid index or an empty file name, which Play turns into an
    // exception.
    CloseFile();
    if (playIndex_ < 0 || playIndex_ >= playOrder_->Count())
        return;
    const TPlaylistItem* item = playOrder_->Items(playIndex_);
    const QString fileName = item->FileName();
    if (fileName.isEmpty())
        return;
    // Only regular files: anything else (a FIFO, a device) could block the main thread.
    if (!QFileInfo(fileName).isFile())
        throw Exception(QStringLiteral("Media file \"%1\" not found").arg(fileName));
    const TFilterGraphItem* graphItem = filterGraphCollection_->FindByFileName(fileName);
    // The unique_ptr frees the helper if setting it up throws before it is handed to helper_; only
    // completion is wired, not user abort.
    auto helper = std::make_unique<TGraphFilterHelper>(item, graphItem);
    helper->SetOnComplete([this](TObject*) { TrackComplete(); });
    helper->SetMuted(mute_);
    helper_ = helper.release();
    ApplyEffectiveVolume();
}

void TQvDirectShowPlayer3::Play()
{
    // Opens lazily on the first Play after a close or an index change.
    if (!helper_)
        OpenSelected();
    if (!helper_)
        throw Exception(QStringLiteral("PlayList is not set or contains invalid file name"));
    BeforePlay();
    helper_->Run();
}

void TQvDirectShowPlayer3::Pause()
{
    if (helper_)
        helper_->Pause();
}

void TQvDirectShowPlayer3::Stop()
{
    if (helper_)
        helper_->Stop();
}

int TQvDirectShowPlayer3::GetState() const
{
    return helper_ ? helper_->State() : 0;
}

double TQvDirectShowPlayer3::GetCurrentDuration() const
{
    return helper_ ? helper_->Duration() : 0.0;
}

double TQvDirectShowPlayer3::GetCurrentPosition() const
{
    return helper_ ? helper_->CurrentPosition() : 0.0;
}

void TQvDirectShowPlayer3::SetCurrentPosition(double seconds)
{
    if (helper_)
        helper_->SetCurrentPosition(seconds);
}

double TQvDirectShowPlayer3::GetDuration()
{
    double total = 0;
    for (int i = 0; i < playlist_->Count(); ++i)
        total += playlist_->Items(i)->GetPlayDuration();
    return total;
}

double TQvDirectShowPlayer3::GetPosition()
{
    double position = 0;
    // Items before the index in play order plus the time into the current one: items of 30 and 40
    // seconds, index 2 and 5 seconds in give 75.
    for (int i = 0; i < playIndex_ && i < playOrder_->Count(); ++i)
        position += playOrder_->Items(i)->GetPlayDuration();
    if (helper_)
        position += helper_->RelativePosition();
    return position;
}

void TQvDirectShowPlayer3::TrackComplete()
{
    BeforeTrackComplete();
    // At the last item the order is rebuilt, reshuffled when on, and the index goes back to 0,
    // which closes the finished helper; OnLoopComplete fires, then playback stops with
    // OnPlaylistComplete unless Loop is on.
    if (playIndex_ >= playOrder_->Count() - 1) {
        RebuildPlayOrder();
        SetPlayIndex(playOrder_->Count() > 0 ? 0 : -1);
        if (OnLoopComplete)
            OnLoopComplete(this);
        if (!loop_) {
            if (OnPlaylistComplete)
                OnPlaylistComplete(this);
            return;
        }
        Play();
        return;
    }
    // SetPlayIndex closes the finished helper, then Play opens the next item.
    SetPlayIndex(playIndex_ + 1);
    Play();
}
