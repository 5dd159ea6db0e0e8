#pragma once
// The slide-show document: an ordered collection of slides with show-wide settings, the small
// persistent settings objects it (and the album) keep, the document's enumerations, and the
// file-name views that list the media of a show. The editor, the players and the output builders
// each work on their own copy; a document is used by one thread at a time.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "foundation/persistence/QvSortableCollection.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TypInfo.h"

#include <cstdint>
#include <memory>

class TComponentList;
class TExMemIniFile;

// ---- Enumerations (stored by value name) -----------------------------------------------------

enum TSlideMode { smManual, smAutomatic };
TESSARO_ENUM_TYPEINFO(TSlideMode, "smManual", "smAutomatic")
enum TSlideRotation { srNone, sr90Right, sr90Left, sr180 };
TESSARO_ENUM_TYPEINFO(TSlideRotation, "srNone", "sr90Right", "sr90Left", "sr180")
enum TEffectType { etNone, etRandom, etCustom };
TESSARO_ENUM_TYPEINFO(TEffectType, "etNone", "etRandom", "etCustom")
enum TSoundType { stNoSound, stStopPrevious, stPlayList };
TESSARO_ENUM_TYPEINFO(TSoundType, "stNoSound", "stStopPrevious", "stPlayList")
enum THorzPosition { hpLeft, hpCenter, hpRight };
TESSARO_ENUM_TYPEINFO(THorzPosition, "hpLeft", "hpCenter", "hpRight")
enum TVertPosition { vpTop, vpCenter, vpBottom };
TESSARO_ENUM_TYPEINFO(TVertPosition, "vpTop", "vpCenter", "vpBottom")
enum TAutomaticMode { amInterval, amPlaylist };
TESSARO_ENUM_TYPEINFO(TAutomaticMode, "amInterval", "amPlaylist")
enum TFullScreenCommand {
    fcNext,
    fcPrev,
    fcFirstSlide,
    fcLastSlide,
    fcPause,
    fcGoto,
    fcCopy,
    fcSave,
    fcPrint,
    fcRotate,
    fcFitImage,
    fcStretchImage,
    fcShowInfo,
    fcShowCaptions,
    fcMute,
    fcVolume,
    fcClose
};
TESSARO_ENUM_TYPEINFO(TFullScreenCommand, "fcNext", "fcPrev", "fcFirstSlide", "fcLastSlide", "fcPause", "fcGoto",
    "fcCopy", "fcSave", "fcPrint", "fcRotate", "fcFitImage", "fcStretchImage", "fcShowInfo", "fcShowCaptions", "fcMute",
    "fcVolume", "fcClose")
enum TMouseClickCommand { mcDefault, mcNext, mcPrev, mcFirstSlide, mcPause, mcClose, mcPopupMenu };
TESSARO_ENUM_TYPEINFO(
    TMouseClickCommand, "mcDefault", "mcNext", "mcPrev", "mcFirstSlide", "mcPause", "mcClose", "mcPopupMenu")
enum TSynchronization { snNone, snBackgroundPlaylist, snSlidePlaylists };
TESSARO_ENUM_TYPEINFO(TSynchronization, "snNone", "snBackgroundPlaylist", "snSlidePlaylists")
enum TLayoutMode { lmFullscreen, lmWindowed };
TESSARO_ENUM_TYPEINFO(TLayoutMode, "lmFullscreen", "lmWindowed")
enum TSizeUnit { suPixel, suPercent };
TESSARO_ENUM_TYPEINFO(TSizeUnit, "suPixel", "suPercent")
enum TWindowBorderStyle { wbDialog, wbNone };
TESSARO_ENUM_TYPEINFO(TWindowBorderStyle, "wbDialog", "wbNone")
enum TStartScreenView { svFilmstrip, svPreviews };
TESSARO_ENUM_TYPEINFO(TStartScreenView, "svFilmstrip", "svPreviews")
enum TSlideShowType { stExecutable, stScreenSaver };
TESSARO_ENUM_TYPEINFO(TSlideShowType, "stExecutable", "stScreenSaver")

namespace SlideShow4 {
enum TBackgroundType { btColor, btGradient, btPicture };
TESSARO_ENUM_TYPEINFO(TBackgroundType, "btColor", "btGradient", "btPicture")
enum TGradientFillStyle { gfHorz, gfVert };
TESSARO_ENUM_TYPEINFO(TGradientFillStyle, "gfHorz", "gfVert")
} // namespace SlideShow4

// A set of player commands: bit n stands for the command of ordinal n.
using TFullScreenCommands = TSet<TFullScreenCommand>;

// A sound volume in percent; setters clamp to 0..100.
using TVolumePercent = uint8_t;
constexpr TVolumePercent ClampVolumePercent(int64_t value)
{
    return static_cast<TVolumePercent>(value < 0 ? 0 : value > 100 ? 100 : value);
}

// Value names of an enumeration declared with the picture interfaces.
TESSARO_ENUM_TYPEINFO(TAntiAliasingType, "atNone", "atFast", "atQuality", "atSmart")

// The font every show font starts as: the default interface face, black. Created on first use,
// lives until the program ends.
const TFont* SlideShowDefaultFont();

// ---- Settings objects ------------------------------------------------------------------------

namespace SlideShow4 {

// Background of a slide: a colour, a gradient or a picture.
class TBackgroundProperties : public TPersistent {
    TESSARO_PUBLISHED
public:
    TBackgroundProperties();
    const char* className() const override { return "TBackgroundProperties"; }
    void Assign(const TPersistent* source) override;
    virtual void SetDefaults();
    bool IsEqual(const TBackgroundProperties* other) const;

    TBackgroundType BackgroundType() const { return backgroundType_; }
    void SetBackgroundType(TBackgroundType value) { backgroundType_ = value; }
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value) { bkColor_ = value; }
    TColor GradientBeginColor() const { return gradientBeginColor_; }
    void SetGradientBeginColor(TColor value) { gradientBeginColor_ = value; }
    TColor GradientEndColor() const { return gradientEndColor_; }
    void SetGradientEndColor(TColor value) { gradientEndColor_ = value; }
    TGradientFillStyle GradientFillStyle() const { return gradientFillStyle_; }
    void SetGradientFillStyle(TGradientFillStyle value) { gradientFillStyle_ = value; }
    const QString& PictureFileName() const { return pictureFileName_; }
    void SetPictureFileName(const QString& value) { pictureFileName_ = value; }

private:
    TBackgroundType backgroundType_ = btColor;
    TColor bkColor_ = clBtnFace;
    TColor gradientBeginColor_ = 16711680;
    TColor gradientEndColor_ = 0;
    TGradientFillStyle gradientFillStyle_ = gfHorz;
    QString pictureFileName_;
};

class TPlaylistCollection;

// One sound of a document playlist; times in milliseconds.
class TPlaylistItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    explicit TPlaylistItem(TCollection* collection);
    const char* className() const override { return "TPlaylistItem"; }
    // Copies the published properties; the measured Duration stays.
    void Assign(const TPersistent* source) override;
    bool IsEqual(const TPlaylistItem* other) const;
    // Seconds this entry plays, from its start and end times limited to the measured Duration.
    double GetPlayDuration() const;

    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }
    TVolumePercent VolumePercent() const { return volumePercent_; }
    void SetVolumePercent(int value) { volumePercent_ = ClampVolumePercent(value); }
    int FadeInDuration() const { return fadeInDuration_; }
    void SetFadeInDuration(int value) { fadeInDuration_ = value; }
    int FadeOutDuration() const { return fadeOutDuration_; }
    void SetFadeOutDuration(int value) { fadeOutDuration_ = value; }
    int StartTime() const { return startTime_; }
    void SetStartTime(int value) { startTime_ = value; }
    // 0 means the end of the file.
    int EndTime() const { return endTime_; }
    void SetEndTime(int value) { endTime_ = value; }

    // Measured length of the file in seconds; never stored.
    double Duration = 0;

private:
    QString fileName_;
    TVolumePercent volumePercent_ = 100;
    int fadeInDuration_ = 0;
    int fadeOutDuration_ = 0;
    int startTime_ = 0;
    int endTime_ = 0;
};

} // namespace SlideShow4

// The file names of one document playlist, read and written in place.
class TPlaylistFileNameStrings : public TStrings {
public:
    explicit TPlaylistFileNameStrings(SlideShow4::TPlaylistCollection* playlist)
        : playlist_(playlist)
    {
    }
    const char* className() const override { return "TPlaylistFileNameStrings"; }
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    SlideShow4::TPlaylistCollection* playlist_;
};

namespace SlideShow4 {

// A document playlist.
class TPlaylistCollection : public TCollection {
public:
    TPlaylistCollection();
    const char* className() const override { return "TPlaylistCollection"; }
    TPlaylistItem* Items(int index) const { return static_cast<TPlaylistItem*>(TCollection::Items(index)); }
    TPlaylistItem* Add() { return static_cast<TPlaylistItem*>(TCollection::Add()); }
    TPlaylistItem* AddFile(const QString& fileName);
    TPlaylistItem* Insert(int index) { return static_cast<TPlaylistItem*>(TCollection::Insert(index)); }
    bool IsEqual(const TPlaylistCollection* other) const;

    // The entries' file names; assigning a list replaces the playlist by one default entry per name.
    TStrings* FileNames() { return &fileNames_; }
    void SetFileNames(const TStrings* names) { fileNames_.Assign(names); }

private:
    TPlaylistFileNameStrings fileNames_;
};

} // namespace SlideShow4

// How one slide is shown and advanced: the show's global settings and a slide's own settings.
class TSlideProperties : public TPersistent {
    TESSARO_PUBLISHED
public:
    TSlideProperties();
    ~TSlideProperties() override;
    TSlideProperties(const TSlideProperties&) = delete;
    TSlideProperties& operator=(const TSlideProperties&) = delete;
    const char* className() const override { return "TSlideProperties"; }
    void Assign(const TPersistent* source) override;
    virtual void SetDefaults();

    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value) { bkColor_ = value; }
    TFont* CaptionFont() const { return captionFont_.get(); }
    void SetCaptionFont(const TFont* value);
    TFont* InfoTextFont() const { return infoTextFont_.get(); }
    void SetInfoTextFont(const TFont* value);
    TSlideMode Mode() const { return mode_; }
    void SetMode(TSlideMode value) { mode_ = value; }
    bool ManualAdvance() const { return manualAdvance_; }
    void SetManualAdvance(bool value) { manualAdvance_ = value; }
    bool AutomaticAdvance() const { return automaticAdvance_; }
    void SetAutomaticAdvance(bool value) { automaticAdvance_ = value; }
    TAutomaticMode AutomaticMode() const { return automaticMode_; }
    void SetAutomaticMode(TAutomaticMode value) { automaticMode_ = value; }
    int Interval() const { return interval_; }
    void SetInterval(int value) { interval_ = value; }
    bool PreTimer() const { return preTimer_; }
    void SetPreTimer(bool value) { preTimer_ = value; }
    TEffectType EffectType() const { return effectType_; }
    void SetEffectType(TEffectType value) { effectType_ = value; }
    const QString& EffectPath() const { return effectPath_; }
    void SetEffectPath(const QString& value) { effectPath_ = value; }
    int EffectDuration() const { return effectDuration_; }
    void SetEffectDuration(int value) { effectDuration_ = value; }
    TStringList* DisabledEffects() const { return disabledEffects_.get(); }
    void SetDisabledEffects(const TStrings* value) { disabledEffects_->Assign(value); }
    THorzPosition CaptionHorzPosition() const { return captionHorzPosition_; }
    void SetCaptionHorzPosition(THorzPosition value) { captionHorzPosition_ = value; }
    TVertPosition CaptionVertPosition() const { return captionVertPosition_; }
    void SetCaptionVertPosition(TVertPosition value) { captionVertPosition_ = value; }
    TAlignment CaptionAlignment() const { return captionAlignment_; }
    void SetCaptionAlignment(TAlignment value) { captionAlignment_ = value; }
    bool StretchImage() const { return stretchImage_; }
    void SetStretchImage(bool value) { stretchImage_ = value; }
    bool FitImage() const { return fitImage_; }
    void SetFitImage(bool value) { fitImage_ = value; }
    bool CenterImage() const { return centerImage_; }
    void SetCenterImage(bool value) { centerImage_ = value; }
    SlideShow4::TBackgroundProperties* BackgroundProperties() const { return backgroundProperties_.get(); }
    void SetBackgroundProperties(const SlideShow4::TBackgroundProperties* value)
    {
        backgroundProperties_->Assign(value);
    }

private:
    TColor bkColor_ = clBtnFace;
    std::unique_ptr<TFont> captionFont_;
    std::unique_ptr<TFont> infoTextFont_;
    TSlideMode mode_ = smManual;
    bool manualAdvance_ = true;
    bool automaticAdvance_ = true;
    TAutomaticMode automaticMode_ = amInterval;
    int interval_ = 3000;
    bool preTimer_ = false;
    TEffectType effectType_ = etNone;
    QString effectPath_;
    int effectDuration_ = 1500;
    std::unique_ptr<TStringList> disabledEffects_;
    THorzPosition captionHorzPosition_ = hpCenter;
    TVertPosition captionVertPosition_ = vpBottom;
    TAlignment captionAlignment_ = taCenter;
    bool stretchImage_ = false;
    bool fitImage_ = true;
    bool centerImage_ = true;
    std::unique_ptr<SlideShow4::TBackgroundProperties> backgroundProperties_;
};

// A playlist with its play options, for one slide or for the background.
class TSoundProperties : public TPersistent {
    TESSARO_PUBLISHED
public:
    TSoundProperties();
    const char* className() const override { return "TSoundProperties"; }
    void Assign(const TPersistent* source) override;
    virtual void SetDefaults();
    bool IsEqual(const TSoundProperties* other) const;

    SlideShow4::TPlaylistCollection* PlaylistCollection() const { return playlistCollection_.get(); }
    void SetPlaylistCollection(const SlideShow4::TPlaylistCollection* value) { playlistCollection_->Assign(value); }
    bool AutoRepeat() const { return autoRepeat_; }
    void SetAutoRepeat(bool value) { autoRepeat_ = value; }
    bool AutoShuffle() const { return autoShuffle_; }
    void SetAutoShuffle(bool value) { autoShuffle_ = value; }

private:
    std::unique_ptr<SlideShow4::TPlaylistCollection> playlistCollection_;
    bool autoRepeat_ = false;
    bool autoShuffle_ = false;
};

// The playlist form of documents older than 2.5: just the file names.
class TBackwardCompatibilitySoundProperties : public TPersistent {
    TESSARO_PUBLISHED
public:
    TBackwardCompatibilitySoundProperties() = default;
    TBackwardCompatibilitySoundProperties(const TBackwardCompatibilitySoundProperties&) = delete;
    TBackwardCompatibilitySoundProperties& operator=(const TBackwardCompatibilitySoundProperties&) = delete;
    const char* className() const override { return "TBackwardCompatibilitySoundProperties"; }
    void Assign(const TPersistent* source) override;
    virtual void SetDefaults() { playList_->Clear(); }

    TStringList* PlayList() const { return playList_.get(); }
    void SetPlayList(const TStrings* value) { playList_->Assign(value); }

private:
    std::unique_ptr<TStringList> playList_ = std::make_unique<TStringList>();
};

// The window of a player, a start screen or an album screen.
class TFormLayoutProperties : public TPersistent {
    TESSARO_PUBLISHED
public:
    TFormLayoutProperties() = default;
    const char* className() const override { return "TFormLayoutProperties"; }
    void Assign(const TPersistent* source) override;
    virtual void SetDefaults();

    TLayoutMode LayoutMode() const { return layoutMode_; }
    void SetLayoutMode(TLayoutMode value) { layoutMode_ = value; }
    TSizeUnit SizeUnit() const { return sizeUnit_; }
    void SetSizeUnit(TSizeUnit value) { sizeUnit_ = value; }
    // Sizes read from a document are clamped to what a screen can hold.
    int PixelWidth() const { return pixelWidth_; }
    void SetPixelWidth(int value);
    int PixelHeight() const { return pixelHeight_; }
    void SetPixelHeight(int value);
    int PercentWidth() const { return percentWidth_; }
    void SetPercentWidth(int value);
    int PercentHeight() const { return percentHeight_; }
    void SetPercentHeight(int value);
    const QString& WindowCaption() const { return windowCaption_; }
    void SetWindowCaption(const QString& value) { windowCaption_ = value; }
    TWindowBorderStyle WindowBorderStyle() const { return windowBorderStyle_; }
    void SetWindowBorderStyle(TWindowBorderStyle value) { windowBorderStyle_ = value; }

private:
    TLayoutMode layoutMode_ = lmFullscreen;
    TSizeUnit sizeUnit_ = suPercent;
    int pixelWidth_ = 620;
    int pixelHeight_ = 440;
    int percentWidth_ = 70;
    int percentHeight_ = 70;
    QString windowCaption_;
    TWindowBorderStyle windowBorderStyle_ = wbDialog;
};

// The look of the start screen.
class TStartScreenProperties : public TPersistent {
    TESSARO_PUBLISHED
public:
    TStartScreenProperties();
    ~TStartScreenProperties() override;
    TStartScreenProperties(const TStartScreenProperties&) = delete;
    TStartScreenProperties& operator=(const TStartScreenProperties&) = delete;
    const char* className() const override { return "TStartScreenProperties"; }
    void Assign(const TPersistent* source) override;
    virtual void SetDefaults();

    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value) { bkColor_ = value; }
    TFont* ButtonFont() const { return buttonFont_.get(); }
    void SetButtonFont(const TFont* value);
    TFont* CaptionFont() const { return captionFont_.get(); }
    void SetCaptionFont(const TFont* value);
    // Thumbnail sizes read from a document are clamped to a sane range.
    int ThumbWidth() const { return thumbWidth_; }
    void SetThumbWidth(int value);
    int ThumbHeight() const { return thumbHeight_; }
    void SetThumbHeight(int value);
    TFormLayoutProperties* FormLayoutProperties() const { return formLayoutProperties_.get(); }
    void SetFormLayoutProperties(const TFormLayoutProperties* value) { formLayoutProperties_->Assign(value); }
    TStartScreenView ActiveView() const { return activeView_; }
    void SetActiveView(TStartScreenView value) { activeView_ = value; }
    bool ButtonAlwaysBorder() const { return buttonAlwaysBorder_; }
    void SetButtonAlwaysBorder(bool value) { buttonAlwaysBorder_ = value; }

private:
    TColor bkColor_ = clBtnFace;
    std::unique_ptr<TFont> buttonFont_;
    std::unique_ptr<TFont> captionFont_;
    int thumbWidth_ = 64;
    int thumbHeight_ = 64;
    std::unique_ptr<TFormLayoutProperties> formLayoutProperties_;
    TStartScreenView activeView_ = svFilmstrip;
    bool buttonAlwaysBorder_ = false;
};

// Limits applied to sizes read from documents.
constexpr int MinThumbSize = 16;
constexpr int MaxThumbSize = 1024;
constexpr int MinWindowPixels = 1;
constexpr int MaxWindowPixels = 32767;

// ---- The document ----------------------------------------------------------------------------

class TSlideShow;

TESSARO_DECLARE_EXCEPTION(ESlideShowError, Exception);

// Raises ESlideShowError when a file name holds a control character: such a name could never be
// written into a document line faithfully.
void CheckSlideFileName(const QString& fileName);

// One slide.
class TSlideItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    explicit TSlideItem(TCollection* collection);
    ~TSlideItem() override;
    TSlideItem(const TSlideItem&) = delete;
    TSlideItem& operator=(const TSlideItem&) = delete;
    const char* className() const override { return "TSlideItem"; }
    void Assign(const TPersistent* source) override;

    const QString& FileName() const { return fileName_; }
    // Raises ESlideShowError for a name with a control character (CheckSlideFileName).
    void SetFileName(const QString& value);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value) { caption_ = value; }
    TSlideRotation Rotation() const { return rotation_; }
    void SetRotation(TSlideRotation value) { rotation_ = value; }
    TSoundType SoundType() const { return soundType_; }
    void SetSoundType(TSoundType value) { soundType_ = value; }
    // The slide's own settings, or null when the show's global settings apply.
    TSlideProperties* SlideProperties() const { return slideProperties_.get(); }
    // Null frees the own settings; an object is copied into them (created when absent).
    void SetSlideProperties(const TSlideProperties* value);
    TSoundProperties* SoundProperties() const { return soundProperties_.get(); }
    void SetSoundProperties(const TSoundProperties* value) { soundProperties_->Assign(value); }
    TComponentList* ComponentList() const { return componentList_.get(); }
    void SetComponentList(const TComponentList* value);

    // The own settings, or the show's global settings when the slide has none.
    TSlideProperties* GetEffectiveSlideProperties() const;

private:
    QString fileName_;
    QString caption_;
    TSlideRotation rotation_ = srNone;
    TSoundType soundType_ = stNoSound;
    std::unique_ptr<TSlideProperties> slideProperties_;
    std::unique_ptr<TSoundProperties> soundProperties_;
    std::unique_ptr<TComponentList> componentList_;
};

namespace SlideShow4 {

// The slides' file names, one per slide in slide order.
class TFileNameStrings : public TStrings {
public:
    explicit TFileNameStrings(TSlideShow* show)
        : show_(show)
    {
    }
    const char* className() const override { return "TFileNameStrings"; }
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TSlideShow* show_;
};

} // namespace SlideShow4

// The sound files of a show: the background playlist, then the playlists of the slides that
// play their own.
class TSoundNameStrings : public TStrings {
public:
    explicit TSoundNameStrings(TSlideShow* show)
        : show_(show)
    {
    }
    const char* className() const override { return "TSoundNameStrings"; }
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    SlideShow4::TPlaylistItem* Entry(int index) const;
    TSlideShow* show_;
};

// The background pictures of a show: the global one when it is a picture, then those of the slides'
// own settings.
class TBkImageNameStrings : public TStrings {
public:
    explicit TBkImageNameStrings(TSlideShow* show)
        : show_(show)
    {
    }
    const char* className() const override { return "TBkImageNameStrings"; }
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    SlideShow4::TBackgroundProperties* Entry(int index) const;
    TSlideShow* show_;
};

// The show document.
class TSlideShow : public TSortableCollection {
    TESSARO_PUBLISHED
public:
    TSlideShow();
    ~TSlideShow() override;
    TSlideShow(const TSlideShow&) = delete;
    TSlideShow& operator=(const TSlideShow&) = delete;
    const char* className() const override { return "TSlideShow"; }

    // Published settings to their defaults, the four settings objects to theirs, no slides.
    virtual void SetDefaults();
    void Reset() { SetDefaults(); }

    TSlideItem* Add() { return static_cast<TSlideItem*>(TCollection::Add()); }
    // Raises ESlideShowError (and adds nothing) for a name with a control character.
    TSlideItem* AddFile(const QString& fileName);
    TSlideItem* Insert(int index) { return static_cast<TSlideItem*>(TCollection::Insert(index)); }
    TSlideItem* Items(int index) const { return static_cast<TSlideItem*>(TCollection::Items(index)); }
    // Index of the first slide whose file name is the same file name; -1 when none. Names compare
    // exactly, as the file system does.
    int IndexOfFile(const QString& fileName) const;

    // Copies every setting and the four settings objects; the slides stay.
    void AssignSettings(const TSlideShow* source);
    // From a show: its slides and settings.
    void Assign(const TPersistent* source) override;
    // One slide per name; the settings stay.
    void Assign(const TStrings* fileNames);
    // Clears the list and adds every slide's file name in order.
    void AssignTo(TStrings* dest) const;

    // Saving goes to a temporary file renamed over the target, so a failure never leaves a
    // truncated document. A text larger than kMaxDocumentFileSize, which could not be opened
    // again, raises ESlideShowError and leaves the file as it was.
    void SaveToFile(const QString& fileName);
    // Reads a file, once, into the container: false when it is not a show (no "Slides" section,
    // its text left in the container; or a FIFO or device, refused unread). A file larger than
    // kMaxDocumentFileSize raises ESlideShowError, unread.
    static bool ReadFile(const QString& fileName, TExMemIniFile& ini);
    // Raises ESlideShowError, changing nothing, for a file that is not a show: one without a
    // "Slides" section, a FIFO or device, or one larger than kMaxDocumentFileSize.
    void LoadFromFile(const QString& fileName);
    void SaveToStream(TStream* stream);
    // Takes the read document over only when reading has finished. Settings the text lacks keep
    // the values this show has, so a caller's own defaults survive a load.
    void LoadFromStream(TStream* stream);
    // The same from a container that holds the document's text.
    void LoadFromIni(TExMemIniFile* ini);
    static bool IsSlideShowStream(TStream* stream);
    // False for anything LoadFromFile refuses.
    static bool IsSlideShowFile(const QString& fileName);

    // Published settings.
    bool AutoShuffle() const { return autoShuffle_; }
    void SetAutoShuffle(bool value) { autoShuffle_ = value; }
    bool AutoRepeat() const { return autoRepeat_; }
    void SetAutoRepeat(bool value) { autoRepeat_ = value; }
    bool AutoClose() const { return autoClose_; }
    void SetAutoClose(bool value) { autoClose_ = value; }
    bool Info() const { return info_; }
    void SetInfo(bool value) { info_ = value; }
    bool Captions() const { return captions_; }
    void SetCaptions(bool value) { captions_ = value; }
    bool TransparentLabels() const { return transparentLabels_; }
    void SetTransparentLabels(bool value) { transparentLabels_ = value; }
    bool HideMouseCursor() const { return hideMouseCursor_; }
    void SetHideMouseCursor(bool value) { hideMouseCursor_ = value; }
    const QString& InfoTextTemplate() const { return infoTextTemplate_; }
    void SetInfoTextTemplate(const QString& value) { infoTextTemplate_ = value; }
    TVolumePercent SlideVolumePercent() const { return slideVolumePercent_; }
    void SetSlideVolumePercent(int value) { slideVolumePercent_ = ClampVolumePercent(value); }
    TVolumePercent BackgroundVolumePercent() const { return backgroundVolumePercent_; }
    void SetBackgroundVolumePercent(int value) { backgroundVolumePercent_ = ClampVolumePercent(value); }
    bool ShowTimer() const { return showTimer_; }
    void SetShowTimer(bool value) { showTimer_ = value; }
    bool SynchWithSlidePlaylists() const { return synchWithSlidePlaylists_; }
    void SetSynchWithSlidePlaylists(bool value) { synchWithSlidePlaylists_ = value; }
    TSynchronization Synchronization() const { return synchronization_; }
    // Also keeps SynchWithSlidePlaylists, the flag of older documents, in step.
    void SetSynchronization(TSynchronization value);
    bool ShowToolbar() const { return showToolbar_; }
    void SetShowToolbar(bool value) { showToolbar_ = value; }
    TVertPosition ToolbarVertPosition() const { return toolbarVertPosition_; }
    void SetToolbarVertPosition(TVertPosition value) { toolbarVertPosition_ = value; }
    THorzPosition ToolbarHorzPosition() const { return toolbarHorzPosition_; }
    void SetToolbarHorzPosition(THorzPosition value) { toolbarHorzPosition_ = value; }
    TFullScreenCommands ToolbarCommands() const { return toolbarCommands_; }
    void SetToolbarCommands(TFullScreenCommands value) { toolbarCommands_ = value; }
    TFullScreenCommands PopupMenuCommands() const { return popupMenuCommands_; }
    void SetPopupMenuCommands(TFullScreenCommands value) { popupMenuCommands_ = value; }
    bool ShowStartScreen() const { return showStartScreen_; }
    void SetShowStartScreen(bool value) { showStartScreen_ = value; }
    TMouseClickCommand LeftMouseClickCommand() const { return leftMouseClickCommand_; }
    void SetLeftMouseClickCommand(TMouseClickCommand value) { leftMouseClickCommand_ = value; }
    TMouseClickCommand RightMouseClickCommand() const { return rightMouseClickCommand_; }
    void SetRightMouseClickCommand(TMouseClickCommand value) { rightMouseClickCommand_ = value; }
    bool ProportionalTextSize() const { return proportionalTextSize_; }
    void SetProportionalTextSize(bool value) { proportionalTextSize_ = value; }
    const QString& OutputGUID() const { return outputGUID_; }
    void SetOutputGUID(const QString& value) { outputGUID_ = value; }
    int MonitorIndex() const { return monitorIndex_; }
    void SetMonitorIndex(int value) { monitorIndex_ = value; }
    TAntiAliasingType AntiAliasingType() const { return antiAliasingType_; }
    void SetAntiAliasingType(TAntiAliasingType value) { antiAliasingType_ = value; }
    TSlideShowType SlideShowType() const { return slideShowType_; }
    void SetSlideShowType(TSlideShowType value) { slideShowType_ = value; }

    // Keeps a player silent; never stored in a document.
    bool SoundDisabled = false;

    // Owned settings objects; the setters copy.
    TSlideProperties* GlobalSlideProperties() const { return globalSlideProperties_.get(); }
    void SetGlobalSlideProperties(const TSlideProperties* value) { globalSlideProperties_->Assign(value); }
    TSoundProperties* BackgroundSoundProperties() const { return backgroundSoundProperties_.get(); }
    void SetBackgroundSoundProperties(const TSoundProperties* value) { backgroundSoundProperties_->Assign(value); }
    TStartScreenProperties* StartScreenProperties() const { return startScreenProperties_.get(); }
    void SetStartScreenProperties(const TStartScreenProperties* value) { startScreenProperties_->Assign(value); }
    TFormLayoutProperties* FormLayoutProperties() const { return formLayoutProperties_.get(); }
    void SetFormLayoutProperties(const TFormLayoutProperties* value) { formLayoutProperties_->Assign(value); }

    // Views over the show's file names, live as long as the show.
    TStrings* FileNames() { return &fileNames_; }
    TStrings* SoundFileNames() { return &soundFileNames_; }
    TStrings* BkImageFileNames() { return &bkImageFileNames_; }

protected:
    // The general form stays beside the one for a list of file names.
    using TPersistent::AssignTo;

private:
    bool autoShuffle_ = false;
    bool autoRepeat_ = true;
    bool autoClose_ = false;
    bool info_ = false;
    bool captions_ = true;
    bool transparentLabels_ = false;
    bool hideMouseCursor_ = false;
    QString infoTextTemplate_;
    TVolumePercent slideVolumePercent_ = 100;
    TVolumePercent backgroundVolumePercent_ = 100;
    bool showTimer_ = false;
    bool synchWithSlidePlaylists_ = false;
    TSynchronization synchronization_ = snNone;
    bool showToolbar_ = false;
    TVertPosition toolbarVertPosition_ = vpTop;
    THorzPosition toolbarHorzPosition_ = hpCenter;
    TFullScreenCommands toolbarCommands_;
    TFullScreenCommands popupMenuCommands_;
    bool showStartScreen_ = false;
    TMouseClickCommand leftMouseClickCommand_ = mcDefault;
    TMouseClickCommand rightMouseClickCommand_ = mcDefault;
    bool proportionalTextSize_ = false;
    QString outputGUID_;
    int monitorIndex_ = -1;
    TAntiAliasingType antiAliasingType_ = TAntiAliasingType::atNone;
    TSlideShowType slideShowType_ = stExecutable;

    std::unique_ptr<TSlideProperties> globalSlideProperties_;
    std::unique_ptr<TSoundProperties> backgroundSoundProperties_;
    std::unique_ptr<TStartScreenProperties> startScreenProperties_;
    std::unique_ptr<TFormLayoutProperties> formLayoutProperties_;
    SlideShow4::TFileNameStrings fileNames_ { this };
    TSoundNameStrings soundFileNames_ { this };
    TBkImageNameStrings bkImageFileNames_ { this };
};
