#pragma once
// The sound player's playlist: entries with times in seconds, converted from a document playlist
// (whose times are milliseconds) before playing. Used on the thread that owns the player.

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

#include <cstdint>

namespace QvPlaylistCollection {

class TPlaylistItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    explicit TPlaylistItem(TCollection* collection);
    const char* className() const override { return "TPlaylistItem"; }
    // Copies the published properties and the measured Duration.
    void Assign(const TPersistent* source) override;
    // Seconds this entry plays, from its start and end times limited to the measured Duration.
    double GetPlayDuration() const;

    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }
    uint8_t VolumePercent() const { return volumePercent_; }
    void SetVolumePercent(int value)
    {
        volumePercent_ = static_cast<uint8_t>(value < 0 ? 0 : value > 100 ? 100 : value);
    }
    double FadeInDuration() const { return fadeInDuration_; }
    void SetFadeInDuration(double value) { fadeInDuration_ = value; }
    double FadeOutDuration() const { return fadeOutDuration_; }
    void SetFadeOutDuration(double value) { fadeOutDuration_ = value; }
    double StartTime() const { return startTime_; }
    void SetStartTime(double value) { startTime_ = value; }
    // 0 means the end of the file.
    double EndTime() const { return endTime_; }
    void SetEndTime(double value) { endTime_ = value; }

    // Measured length of the file in seconds; never stored.
    double Duration = 0;

private:
    QString fileName_;
    uint8_t volumePercent_ = 100;
    double fadeInDuration_ = 0;
    double fadeOutDuration_ = 0;
    double startTime_ = 0;
    double endTime_ = 0;
};

class TPlaylistCollection : public TCollection {
public:
    TPlaylistCollection();
    const char* className() const override { return "TPlaylistCollection"; }
    TPlaylistItem* Items(int index) const { return static_cast<TPlaylistItem*>(TCollection::Items(index)); }
    TPlaylistItem* Add() { return static_cast<TPlaylistItem*>(TCollection::Add()); }
};

// Play duration of an entry: `endSeconds` 0 means the end of the file; both ends are limited to
// 0..duration, and an end not after the start plays the whole file.
double PlayDuration(double durationSeconds, double startSeconds, double endSeconds);

} // namespace QvPlaylistCollection
