/*
 * Works out how long a playlist entry plays and gives the player's playlist entries their copying
 * and published properties. The collection creates TPlaylistItem entries through its factory, and
 * GetPlayDuration passes an entry's start and end times with its measured Duration to
 * PlayDuration.
 */
#include "foundation/documents/QvPlaylistCollection.h"

#include <algorithm>

namespace QvPlaylistCollection {

double PlayDuration(double durationSeconds, double startSeconds, double endSeconds)
{
    // A negative duration is treated as 0 for the limits, so the clamp bounds below never have the
    // low bound above the high one.
    const double limit = std::max(durationSeconds, 0.0);
    // Example: duration 60, start 10, end 0 gives end 60 and returns 50; with end 5 the end is not
    // after the start, so it returns 60, the whole file.
    const double end = std::clamp(endSeconds == 0 ? durationSeconds : endSeconds, 0.0, limit);
    const double start = std::clamp(startSeconds, 0.0, limit);
    return end > start ? end - start : durationSeconds;
}

TPlaylistItem::TPlaylistItem(TCollection* collection)
    : TCollectionItem(collection)
{
}

void TPlaylistItem::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TPlaylistItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    fileName_ = other->fileName_;
    volumePercent_ = other->volumePercent_;
    fadeInDuration_ = other->fadeInDuration_;
    fadeOutDuration_ = other->fadeOutDuration_;
    startTime_ = other->startTime_;
    endTime_ = other->endTime_;
    // Duration is not published but is copied too, so a copied entry keeps its measured length.
    Duration = other->Duration;
}

double TPlaylistItem::GetPlayDuration() const
{
    return PlayDuration(Duration, startTime_, endTime_);
}

const TTypeInfo* TPlaylistItem::StaticClassInfo()
{
    using C = TPlaylistItem;
    // Built on the first call and shared by every later call.
    static const TTypeInfo info = TClassInfoBuilder<C>("TPlaylistItem")
                                      .Property(
                                          "FileName", [](const C& c) { return c.FileName(); }, &C::SetFileName)
                                      .Property("VolumePercent", &C::VolumePercent, &C::SetVolumePercent)
                                      .Property("FadeInDuration", &C::FadeInDuration, &C::SetFadeInDuration)
                                      .Property("FadeOutDuration", &C::FadeOutDuration, &C::SetFadeOutDuration)
                                      .Property("StartTime", &C::StartTime, &C::SetStartTime)
                                      .Property("EndTime", &C::EndTime, &C::SetEndTime)
                                      .Build();
    return &info;
}

TPlaylistCollection::TPlaylistCollection()
    : TCollection([](TCollection* owner) { return new TPlaylistItem(owner); })
{
}

} // namespace QvPlaylistCollection
