/*
 * Implements the show's settings objects and its playlist types: each resets through SetDefaults,
 * which four of the constructors call, copies through Assign, and several compare with IsEqual
 * field by field. Owned parts such as fonts, string lists, the background, the window layout and
 * the playlist are created in constructors and never replaced here; setters and Assign copy into
 * them, so a pointer a getter returns stays valid while its owner lives. TPlaylistFileNameStrings
 * presents a playlist's file names as a string list and reads and writes the entries in place. The
 * StaticClassInfo functions publish each class's properties by name, with their getters and
 * setters, building each table once.
 */
#include "foundation/documents/SlideShow4.h"

#include "foundation/documents/QvPlaylistCollection.h"
#include "foundation/documents/SlideShowComponents4.h"

#include <algorithm>

// ---- Default font ----------------------------------------------------------------------------

const TFont* SlideShowDefaultFont()
{
    // Built once; black on the platform's default face and size.
    static const TFont* font = [] {
        auto* f = new TFont();
        f->SetColor(0);
        return f;
    }();
    return font;
}

namespace SlideShow4 {

// ---- TBackgroundProperties -------------------------------------------------------------------

TBackgroundProperties::TBackgroundProperties()
{
    // A virtual call in a constructor runs this class's SetDefaults, not a subclass override; a
    // subclass must reset its own fields itself.
    SetDefaults();
}

// Sets the same values as the in-class initializers, so a fresh object and a reset one compare
// equal through IsEqual.
void TBackgroundProperties::SetDefaults()
{
    backgroundType_ = btColor;
    bkColor_ = clBtnFace;
    gradientBeginColor_ = 16711680;
    gradientEndColor_ = 0;
    gradientFillStyle_ = gfHorz;
    pictureFileName_.clear();
}

void TBackgroundProperties::Assign(const TPersistent* source)
{
    // Only another TBackgroundProperties is copied field by field; any other source, null
    // included, goes to the base class unchanged.
    const auto* other = dynamic_cast<const TBackgroundProperties*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    backgroundType_ = other->backgroundType_;
    bkColor_ = other->bkColor_;
    gradientBeginColor_ = other->gradientBeginColor_;
    gradientEndColor_ = other->gradientEndColor_;
    gradientFillStyle_ = other->gradientFillStyle_;
    pictureFileName_ = other->pictureFileName_;
}

// `other` must not be null. The picture file names compare with QString ==, so a difference in
// letter case alone makes the backgrounds differ.
bool TBackgroundProperties::IsEqual(const TBackgroundProperties* other) const
{
    return backgroundType_ == other->backgroundType_ && bkColor_ == other->bkColor_
        && gradientBeginColor_ == other->gradientBeginColor_ && gradientEndColor_ == other->gradientEndColor_
        && gradientFillStyle_ == other->gradientFillStyle_ && pictureFileName_ == other->pictureFileName_;
}

// ---- TPlaylistItem ---------------------------------------------------------------------------

TPlaylistItem::TPlaylistItem(TCollection* collection)
    : TCollectionItem(collection)
{
}

void TPlaylistItem::Assign(const TPersistent* source)
{
    // The measured Duration is not copied, so a copy keeps its own measurement and GetPlayDuration
    // on it uses that value.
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
}

bool TPlaylistItem::IsEqual(const TPlaylistItem* other) const
{
    // Duration is left out, so two entries with the same settings compare equal even when measured
    // at different lengths.
    return fileName_ == other->fileName_ && volumePercent_ == other->volumePercent_
        && fadeInDuration_ == other->fadeInDuration_ && fadeOutDuration_ == other->fadeOutDuration_
        && startTime_ == other->startTime_ && endTime_ == other->endTime_;
}

double TPlaylistItem::GetPlayDuration() const
{
    // Start and end times are stored in milliseconds and passed on in seconds: StartTime 2500 and
    // EndTime 10000 become 2.5 and 10.0. An EndTime of 0 becomes 0.0, which the header defines as
    // the end of the file.
    return QvPlaylistCollection::PlayDuration(Duration, startTime_ / 1000.0, endTime_ / 1000.0);
}

// ---- TPlaylistCollection ---------------------------------------------------------------------

TPlaylistCollection::TPlaylistCollection()
    : TCollection([](TCollection* owner) { return new TPlaylistItem(owner); })
    , fileNames_(this)
{
}

TPlaylistItem* TPlaylistCollection::AddFile(const QString& fileName)
{
    // The new entry starts with its in-class defaults, volume 100 and all times 0, and only the
    // file name is set.
    TPlaylistItem* item = Add();
    item->SetFileName(fileName);
    return item;
}

bool TPlaylistCollection::IsEqual(const TPlaylistCollection* other) const
{
    // Comparison is by position. The same files in a different order make the playlists differ,
    // because entry i is compared only with entry i.
    if (Count() != other->Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->IsEqual(other->Items(i)))
            return false;
    return true;
}

} // namespace SlideShow4

using SlideShow4::TPlaylistItem;

// ---- TPlaylistFileNameStrings ----------------------------------------------------------------

int TPlaylistFileNameStrings::Count() const
{
    // Nothing is cached: Count, Get and Put go straight to the playlist, so a change made through
    // either side shows at once on the other.
    return playlist_->Count();
}

QString TPlaylistFileNameStrings::Get(int index) const
{
    // Get and Put accept 0 to Count-1. For a playlist of 3 entries, index 3 is reported through
    // Error.
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    return playlist_->Items(index)->FileName();
}

void TPlaylistFileNameStrings::Put(int index, const QString& text)
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    playlist_->Items(index)->SetFileName(text);
}

// The view holds no objects. GetObject always returns null and PutObject drops what it is given.
TObject* TPlaylistFileNameStrings::GetObject(int) const
{
    return nullptr;
}

void TPlaylistFileNameStrings::PutObject(int, TObject*) { }

void TPlaylistFileNameStrings::Insert(int index, const QString& text)
{
    // Insert also accepts index Count, so inserting at 3 into a playlist of 3 entries appends.
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    // The inserted entry has default volume and times; only its file name comes from `text`.
    playlist_->Insert(index)->SetFileName(text);
}

void TPlaylistFileNameStrings::Delete(int index)
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    // Removes the whole entry, including its volume, fades and times, and not just its name.
    playlist_->Delete(index);
}

void TPlaylistFileNameStrings::Clear()
{
    playlist_->Clear();
}

// ---- TSlideProperties ------------------------------------------------------------------------

TSlideProperties::TSlideProperties()
    : captionFont_(std::make_unique<TFont>())
    , infoTextFont_(std::make_unique<TFont>())
    , disabledEffects_(std::make_unique<TStringList>())
    , backgroundProperties_(std::make_unique<SlideShow4::TBackgroundProperties>())
{
    // The fonts, the disabled-effect list and the background are created in the member
    // initializers before this runs, which SetDefaults needs because it uses all of them.
    SetDefaults();
}

TSlideProperties::~TSlideProperties() = default;

void TSlideProperties::SetDefaults()
{
    bkColor_ = clBtnFace;
    // Both fonts copy the shared default into objects this instance owns, so changing a caption
    // font never changes the default font or another show's font.
    captionFont_->Assign(SlideShowDefaultFont());
    infoTextFont_->Assign(SlideShowDefaultFont());
    mode_ = smManual;
    manualAdvance_ = true;
    automaticAdvance_ = true;
    automaticMode_ = amInterval;
    interval_ = 3000;
    preTimer_ = false;
    effectType_ = etNone;
    effectPath_.clear();
    effectDuration_ = 1500;
    disabledEffects_->Clear();
    captionHorzPosition_ = hpCenter;
    captionVertPosition_ = vpBottom;
    captionAlignment_ = taCenter;
    stretchImage_ = false;
    fitImage_ = true;
    centerImage_ = true;
    // The nested background resets through its own SetDefaults instead of being created again, so
    // a pointer to it obtained earlier stays valid.
    backgroundProperties_->SetDefaults();
}

void TSlideProperties::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TSlideProperties*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early, so no nested font, list or background is ever asked to copy
    // itself.
    if (other == this)
        return;
    bkColor_ = other->bkColor_;
    captionFont_->Assign(other->captionFont_.get());
    infoTextFont_->Assign(other->infoTextFont_.get());
    mode_ = other->mode_;
    manualAdvance_ = other->manualAdvance_;
    automaticAdvance_ = other->automaticAdvance_;
    automaticMode_ = other->automaticMode_;
    interval_ = other->interval_;
    preTimer_ = other->preTimer_;
    effectType_ = other->effectType_;
    effectPath_ = other->effectPath_;
    effectDuration_ = other->effectDuration_;
    // The list's contents are copied; the two objects never share one TStringList.
    disabledEffects_->Assign(other->disabledEffects_.get());
    captionHorzPosition_ = other->captionHorzPosition_;
    captionVertPosition_ = other->captionVertPosition_;
    captionAlignment_ = other->captionAlignment_;
    stretchImage_ = other->stretchImage_;
    fitImage_ = other->fitImage_;
    centerImage_ = other->centerImage_;
    backgroundProperties_->Assign(other->backgroundProperties_.get());
}

void TSlideProperties::SetCaptionFont(const TFont* value)
{
    // Copies the given font; the caller keeps ownership of `value`, and CaptionFont keeps
    // returning the same owned object.
    captionFont_->Assign(value);
}

void TSlideProperties::SetInfoTextFont(const TFont* value)
{
    infoTextFont_->Assign(value);
}

// ---- TSoundProperties ------------------------------------------------------------------------

TSoundProperties::TSoundProperties()
    : playlistCollection_(std::make_unique<SlideShow4::TPlaylistCollection>())
{
    SetDefaults();
}

void TSoundProperties::SetDefaults()
{
    autoRepeat_ = false;
    autoShuffle_ = false;
    // Empties the playlist in place; the collection object itself is kept.
    playlistCollection_->Clear();
}

void TSoundProperties::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TSoundProperties*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    // The playlist is copied through the collection's Assign. The two flags follow it and are
    // plain copies.
    playlistCollection_->Assign(other->playlistCollection_.get());
    autoRepeat_ = other->autoRepeat_;
    autoShuffle_ = other->autoShuffle_;
}

bool TSoundProperties::IsEqual(const TSoundProperties* other) const
{
    // Combines the position-by-position playlist comparison with the two flags. All three must
    // match.
    return playlistCollection_->IsEqual(other->playlistCollection_.get()) && autoRepeat_ == other->autoRepeat_
        && autoShuffle_ == other->autoShuffle_;
}

// ---- TBackwardCompatibilitySoundProperties ---------------------------------------------------

void TBackwardCompatibilitySoundProperties::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TBackwardCompatibilitySoundProperties*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Only the file-name list is copied, and only when the source is a different object.
    if (other != this)
        playList_->Assign(other->playList_.get());
}

// ---- TFormLayoutProperties -------------------------------------------------------------------

void TFormLayoutProperties::SetDefaults()
{
    // Matches the in-class initializers. The constructor is defaulted and does not call this
    // method.
    layoutMode_ = lmFullscreen;
    sizeUnit_ = suPercent;
    pixelWidth_ = 620;
    pixelHeight_ = 440;
    percentWidth_ = 70;
    percentHeight_ = 70;
    windowCaption_.clear();
    windowBorderStyle_ = wbDialog;
}

void TFormLayoutProperties::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TFormLayoutProperties*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Fields are copied directly, so the clamping setters do not run on an assigned value.
    layoutMode_ = other->layoutMode_;
    sizeUnit_ = other->sizeUnit_;
    pixelWidth_ = other->pixelWidth_;
    pixelHeight_ = other->pixelHeight_;
    percentWidth_ = other->percentWidth_;
    percentHeight_ = other->percentHeight_;
    windowCaption_ = other->windowCaption_;
    windowBorderStyle_ = other->windowBorderStyle_;
}

void TFormLayoutProperties::SetPixelWidth(int value)
{
    // MinWindowPixels to MaxWindowPixels: 0 becomes 1 and 40000 becomes 32767. The height setter
    // below uses the same limits.
    pixelWidth_ = std::clamp(value, MinWindowPixels, MaxWindowPixels);
}

void TFormLayoutProperties::SetPixelHeight(int value)
{
    pixelHeight_ = std::clamp(value, MinWindowPixels, MaxWindowPixels);
}

void TFormLayoutProperties::SetPercentWidth(int value)
{
    // Percentages stay within 1 to 100: 0 becomes 1 and 150 becomes 100. The height setter below
    // does the same.
    percentWidth_ = std::clamp(value, 1, 100);
}

void TFormLayoutProperties::SetPercentHeight(int value)
{
    percentHeight_ = std::clamp(value, 1, 100);
}

// ---- TStartScreenProperties ------------------------------------------------------------------

TStartScreenProperties::TStartScreenProperties()
    : buttonFont_(std::make_unique<TFont>())
    , captionFont_(std::make_unique<TFont>())
    , formLayoutProperties_(std::make_unique<TFormLayoutProperties>())
{
    SetDefaults();
}

TStartScreenProperties::~TStartScreenProperties() = default;

void TStartScreenProperties::SetDefaults()
{
    bkColor_ = clBtnFace;
    buttonFont_->Assign(SlideShowDefaultFont());
    captionFont_->Assign(SlideShowDefaultFont());
    thumbWidth_ = 64;
    thumbHeight_ = 64;
    // The layout object is reset in place, so a pointer taken from FormLayoutProperties stays
    // valid across a reset.
    formLayoutProperties_->SetDefaults();
    activeView_ = svFilmstrip;
    buttonAlwaysBorder_ = false;
}

void TStartScreenProperties::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TStartScreenProperties*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // The same self-assignment guard as the slide settings, for the fonts and the nested layout.
    if (other == this)
        return;
    bkColor_ = other->bkColor_;
    buttonFont_->Assign(other->buttonFont_.get());
    captionFont_->Assign(other->captionFont_.get());
    thumbWidth_ = other->thumbWidth_;
    thumbHeight_ = other->thumbHeight_;
    formLayoutProperties_->Assign(other->formLayoutProperties_.get());
    activeView_ = other->activeView_;
    buttonAlwaysBorder_ = other->buttonAlwaysBorder_;
}

void TStartScreenProperties::SetButtonFont(const TFont* value)
{
    buttonFont_->Assign(value);
}

void TStartScreenProperties::SetCaptionFont(const TFont* value)
{
    captionFont_->Assign(value);
}

void TStartScreenProperties::SetThumbWidth(int value)
{
    // Clamped to MinThumbSize through MaxThumbSize: 8 becomes 16 and 2000 becomes 1024. The height
    // setter below uses the same limits.
    thumbWidth_ = std::clamp(value, MinThumbSize, MaxThumbSize);
}

void TStartScreenProperties::SetThumbHeight(int value)
{
    thumbHeight_ = std::clamp(value, MinThumbSize, MaxThumbSize);
}

// ---- Published properties --------------------------------------------------------------------

namespace SlideShow4 {

const TTypeInfo* TBackgroundProperties::StaticClassInfo()
{
    using C = TBackgroundProperties;
    // Built once, on the first call, into a function-local static. The quoted strings are the
    // names under which each property is published. The lambda is needed because the getter
    // returns a const reference; a lambda with a deduced return type returns the QString by value.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TBackgroundProperties")
              .Property("BackgroundType", &C::BackgroundType, &C::SetBackgroundType)
              .Property("BkColor", &C::BkColor, &C::SetBkColor)
              .Property("GradientBeginColor", &C::GradientBeginColor, &C::SetGradientBeginColor)
              .Property("GradientEndColor", &C::GradientEndColor, &C::SetGradientEndColor)
              .Property("GradientFillStyle", &C::GradientFillStyle, &C::SetGradientFillStyle)
              .Property(
                  "PictureFileName", [](const C& c) { return c.PictureFileName(); }, &C::SetPictureFileName)
              .Build();
    return &info;
}

const TTypeInfo* TPlaylistItem::StaticClassInfo()
{
    using C = TPlaylistItem;
    // FileName goes through a lambda for the same reference-to-value reason. The measured Duration
    // is a plain field and is not published.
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

} // namespace SlideShow4

const TTypeInfo* TSlideProperties::StaticClassInfo()
{
    using C = TSlideProperties;
    // The fonts, DisabledEffects and BackgroundProperties are published through getters that
    // return owned objects and setters that copy into them.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TSlideProperties")
              .Property("BkColor", &C::BkColor, &C::SetBkColor)
              .Property("CaptionFont", &C::CaptionFont, &C::SetCaptionFont)
              .Property("InfoTextFont", &C::InfoTextFont, &C::SetInfoTextFont)
              .Property("Mode", &C::Mode, &C::SetMode)
              .Property("ManualAdvance", &C::ManualAdvance, &C::SetManualAdvance)
              .Property("AutomaticAdvance", &C::AutomaticAdvance, &C::SetAutomaticAdvance)
              .Property("AutomaticMode", &C::AutomaticMode, &C::SetAutomaticMode)
              .Property("Interval", &C::Interval, &C::SetInterval)
              .Property("PreTimer", &C::PreTimer, &C::SetPreTimer)
              .Property("EffectType", &C::EffectType, &C::SetEffectType)
              .Property(
                  "EffectPath", [](const C& c) { return c.EffectPath(); }, &C::SetEffectPath)
              .Property("EffectDuration", &C::EffectDuration, &C::SetEffectDuration)
              .Property("DisabledEffects", &C::DisabledEffects, &C::SetDisabledEffects)
              .Property("CaptionHorzPosition", &C::CaptionHorzPosition, &C::SetCaptionHorzPosition)
              .Property("CaptionVertPosition", &C::CaptionVertPosition, &C::SetCaptionVertPosition)
              .Property("CaptionAlignment", &C::CaptionAlignment, &C::SetCaptionAlignment)
              .Property("StretchImage", &C::StretchImage, &C::SetStretchImage)
              .Property("FitImage", &C::FitImage, &C::SetFitImage)
              .Property("CenterImage", &C::CenterImage, &C::SetCenterImage)
              .Property("BackgroundProperties", &C::BackgroundProperties, &C::SetBackgroundProperties)
              .Build();
    return &info;
}

const TTypeInfo* TSoundProperties::StaticClassInfo()
{
    using C = TSoundProperties;
    // The playlist is published as one collection property; its setter copies into the owned
    // collection.
    static const TTypeInfo info = TClassInfoBuilder<C>("TSoundProperties")
                                      .Property("PlaylistCollection", &C::PlaylistCollection, &C::SetPlaylistCollection)
                                      .Property("AutoRepeat", &C::AutoRepeat, &C::SetAutoRepeat)
                                      .Property("AutoShuffle", &C::AutoShuffle, &C::SetAutoShuffle)
                                      .Build();
    return &info;
}

const TTypeInfo* TBackwardCompatibilitySoundProperties::StaticClassInfo()
{
    using C = TBackwardCompatibilitySoundProperties;
    // Publishes only the list of file names.
    static const TTypeInfo info = TClassInfoBuilder<C>("TBackwardCompatibilitySoundProperties")
                                      .Property("PlayList", &C::PlayList, &C::SetPlayList)
                                      .Build();
    return &info;
}

const TTypeInfo* TFormLayoutProperties::StaticClassInfo()
{
    using C = TFormLayoutProperties;
    // The size setters published here clamp, so sizes set by name stay within the limits.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TFormLayoutProperties")
              .Property("LayoutMode", &C::LayoutMode, &C::SetLayoutMode)
              .Property("SizeUnit", &C::SizeUnit, &C::SetSizeUnit)
              .Property("PixelWidth", &C::PixelWidth, &C::SetPixelWidth)
              .Property("PixelHeight", &C::PixelHeight, &C::SetPixelHeight)
              .Property("PercentWidth", &C::PercentWidth, &C::SetPercentWidth)
              .Property("PercentHeight", &C::PercentHeight, &C::SetPercentHeight)
              .Property(
                  "WindowCaption", [](const C& c) { return c.WindowCaption(); }, &C::SetWindowCaption)
              .Property("WindowBorderStyle", &C::WindowBorderStyle, &C::SetWindowBorderStyle)
              .Build();
    return &info;
}

const TTypeInfo* TStartScreenProperties::StaticClassInfo()
{
    using C = TStartScreenProperties;
    // FormLayoutProperties is published as a nested object whose setter copies into the owned
    // layout.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TStartScreenProperties")
              .Property("BkColor", &C::BkColor, &C::SetBkColor)
              .Property("ButtonFont", &C::ButtonFont, &C::SetButtonFont)
              .Property("CaptionFont", &C::CaptionFont, &C::SetCaptionFont)
              .Property("ThumbWidth", &C::ThumbWidth, &C::SetThumbWidth)
              .Property("ThumbHeight", &C::ThumbHeight, &C::SetThumbHeight)
              .Property("FormLayoutProperties", &C::FormLayoutProperties, &C::SetFormLayoutProperties)
              .Property("ActiveView", &C::ActiveView, &C::SetActiveView)
              .Property("ButtonAlwaysBorder", &C::ButtonAlwaysBorder, &C::SetButtonAlwaysBorder)
              .Build();
    return &info;
}
