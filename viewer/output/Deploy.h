#pragma once
// Output settings and the writing of a show or an album, with every medium it names, into a
// storage: a compound file appended to a program copy or a folder seen through the same storage
// interface. This unit owns the layout of a produced show and album that the viewer reads back:
//
//   show:  "Thumbs" (with a start screen), "Images", "BkImages" (when used), "Sounds", the
//          document copy, then "Autorun.inf" and "Effects" (written by the deployers)
//   album: "Shows\<show>\..." (one show layout per distinct show file), "AlSounds" (when the
//          album plays music), "AlImages", the album copy, "Autorun.inf", "Effects"
//
// Stored paths in document copies separate a sub-storage from its element with "\".
//
// The settings classes belong to the GUI thread (dialogs fill them; a deployer borrows them for
// the build and only reads them). Every routine below runs on the work thread of an output build,
// keeps no state between calls and frees what it made, also on failure. Progress goes through the
// task's progress event; a stop request is noticed before each file and each show and leaves with
// EQvTerminateException. Every file and folder they read goes to the build's record of what it
// reads (BuildReads.h), which keeps the output from replacing it.

#include "foundation/documents/QvInterfaces.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vclgraphics/GraphicsTypes.h"

#include <QString>

#include <functional>
#include <memory>

class TSlideShow;
class TAlbum;

enum TNamingAction { naShrink, naReplaceSpacesWithUnderlines, naConvertToLowerCase };
TESSARO_ENUM_TYPEINFO(TNamingAction, "naShrink", "naReplaceSpacesWithUnderlines", "naConvertToLowerCase")
using TNamingActions = TSet<TNamingAction>;

// How the names of media inside an output are formed.
class TNamingSettings : public TPersistent {
    TESSARO_PUBLISHED
public:
    const char* className() const override { return "TNamingSettings"; }
    void Assign(const TPersistent* source) override;

    TNamingActions NamingActions() const { return namingActions_; }
    void SetNamingActions(TNamingActions value) { namingActions_ = value; }
    // Longest name with extension and unique suffix; negative: never cut.
    int MaxNameLength() const { return maxNameLength_; }
    void SetMaxNameLength(int value) { maxNameLength_ = value; }

private:
    TNamingActions namingActions_ { naShrink };
    int maxNameLength_ = 31;
};

// Whether and how pictures are converted to JPEG on their way into an output.
class TConvertSettings : public TPersistent {
    TESSARO_PUBLISHED
public:
    const char* className() const override { return "TConvertSettings"; }
    // Copies everything but UseAntiAliasing.
    void Assign(const TPersistent* source) override;

    bool ConvertImages() const { return convertImages_; }
    void SetConvertImages(bool value) { convertImages_ = value; }
    bool ResizeImages() const { return resizeImages_; }
    void SetResizeImages(bool value) { resizeImages_ = value; }
    int ImageWidth() const { return imageWidth_; }
    void SetImageWidth(int value) { imageWidth_ = value; }
    int ImageHeight() const { return imageHeight_; }
    void SetImageHeight(int value) { imageHeight_ = value; }
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value) { bkColor_ = value; }
    bool UseAntiAliasing() const { return useAntiAliasing_; }
    void SetUseAntiAliasing(bool value) { useAntiAliasing_ = value; }

private:
    bool convertImages_ = false;
    bool resizeImages_ = false;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    TColor bkColor_ = 0xFFFFFF;
    bool useAntiAliasing_ = false;
};

// Colours of a web gallery's page elements (blue in the high byte).
class TWebElementColors : public TPersistent {
    TESSARO_PUBLISHED
public:
    const char* className() const override { return "TWebElementColors"; }
    void Assign(const TPersistent* source) override;

    bool UseCustomColors() const { return useCustomColors_; }
    void SetUseCustomColors(bool value) { useCustomColors_ = value; }
    TColor Background() const { return background_; }
    void SetBackground(TColor value) { background_ = value; }
    TColor Text() const { return text_; }
    void SetText(TColor value) { text_ = value; }
    TColor Link() const { return link_; }
    void SetLink(TColor value) { link_ = value; }
    TColor ActiveLink() const { return activeLink_; }
    void SetActiveLink(TColor value) { activeLink_ = value; }
    TColor VisitedLink() const { return visitedLink_; }
    void SetVisitedLink(TColor value) { visitedLink_ = value; }
    TColor BannerBackground() const { return bannerBackground_; }
    void SetBannerBackground(TColor value) { bannerBackground_ = value; }

private:
    bool useCustomColors_ = false;
    TColor background_ = 0xFFFFFF;
    TColor text_ = 0;
    TColor link_ = 0xFF0000;
    TColor activeLink_ = 0x0000FF;
    TColor visitedLink_ = 0x800080;
    TColor bannerBackground_ = 0x808080;
};

// Everything a web gallery is built from, besides the show.
class TWebGallerySettings : public TPersistent {
    TESSARO_PUBLISHED
public:
    TWebGallerySettings();
    ~TWebGallerySettings() override;
    TWebGallerySettings(const TWebGallerySettings&) = delete;
    TWebGallerySettings& operator=(const TWebGallerySettings&) = delete;
    const char* className() const override { return "TWebGallerySettings"; }

    const QString& Style() const { return style_; }
    void SetStyle(const QString& value) { style_ = value; }
    TConvertSettings* ImageConvertSettings() const { return imageConvertSettings_.get(); }
    TConvertSettings* ThumbnailConvertSettings() const { return thumbnailConvertSettings_.get(); }
    int ThumbnailColumnCount() const { return thumbnailColumnCount_; }
    void SetThumbnailColumnCount(int value) { thumbnailColumnCount_ = value; }
    int ThumbnailRowCount() const { return thumbnailRowCount_; }
    void SetThumbnailRowCount(int value) { thumbnailRowCount_ = value; }
    bool ThumbnailInsertFileNames() const { return thumbnailInsertFileNames_; }
    void SetThumbnailInsertFileNames(bool value) { thumbnailInsertFileNames_ = value; }
    bool ThumbnailInsertWithExtensions() const { return thumbnailInsertWithExtensions_; }
    void SetThumbnailInsertWithExtensions(bool value) { thumbnailInsertWithExtensions_ = value; }
    const QString& SiteTitle() const { return siteTitle_; }
    void SetSiteTitle(const QString& value) { siteTitle_ = value; }
    const QString& Author() const { return author_; }
    void SetAuthor(const QString& value) { author_ = value; }
    const QString& ContactInfo() const { return contactInfo_; }
    void SetContactInfo(const QString& value) { contactInfo_ = value; }
    const QString& Date() const { return date_; }
    void SetDate(const QString& value) { date_ = value; }
    TWebElementColors* ElementColors() const { return elementColors_.get(); }
    void SetElementColors(const TWebElementColors* value) { elementColors_->Assign(value); }
    bool UseFrames() const { return useFrames_; }
    void SetUseFrames(bool value) { useFrames_ = value; }

private:
    QString style_;
    std::unique_ptr<TConvertSettings> imageConvertSettings_;
    std::unique_ptr<TConvertSettings> thumbnailConvertSettings_;
    int thumbnailColumnCount_ = 0;
    int thumbnailRowCount_ = 0;
    bool thumbnailInsertFileNames_ = true;
    bool thumbnailInsertWithExtensions_ = true;
    QString siteTitle_;
    QString author_;
    QString contactInfo_;
    QString date_;
    std::unique_ptr<TWebElementColors> elementColors_;
    bool useFrames_ = false;
};

// ---- Naming ----------------------------------------------------------------------------------

// The name part of a stored path: what follows the last "\" or "/".
QString OutputFilePart(const QString& fileName);
// The name part of a local file's path: what follows the last "/". A "\" is an ordinary
// character of a file name here; it becomes "_", so that no part of the name is lost.
QString LocalFilePart(const QString& fileName);

// The name FileName gets in an output. The folder part (up to the last "\" or "/") stays; in
// the name "!", "\", "/", ":", '"' and control characters become "_", and with Naming the naming
// actions apply; Index > 0 adds "[Index]" before the extension; shrinking cuts the name (never
// the suffix or the extension, and never to nothing) so that name, suffix and extension fit
// MaxNameLength. MinExtLength makes the cut leave room for an extension of that length too.
QString MakeOutputFileName(const QString& FileName, const TNamingSettings* Naming, int Index, int MinExtLength = 0);

// How names inside one storage must differ: by the whole name, or already by the name without
// its extension (so that ".jpg" thumbnails named after them differ too).
enum class TUniqueness { unWholeName, unBaseName };

// A target name not yet in Targets, or the name already given to the same source file.
QString MakeUniqueOutputName(const QString& SourceFile, const QString& TargetName, const TStrings* Sources,
    const TStrings* Targets, const TNamingSettings* Naming, TUniqueness Uniqueness = TUniqueness::unWholeName);

// Names every non-empty entry of Files as Folder\<file part> (NewExt replacing the extension),
// unique within Targets; Sources and Targets receive the pairs; with Rewrite the entries become
// their targets.
void AssignOutputNames(TStrings* Files, const QString& Folder, const QString& NewExt, const TNamingSettings* Naming,
    bool Rewrite, TStrings* Sources, TStrings* Targets, TUniqueness Uniqueness = TUniqueness::unWholeName);

// Every non-empty entry becomes Folder\<file part>.
void RebaseFileNames(TStrings* Files, const QString& Folder);

// ---- Storage writing -------------------------------------------------------------------------

// Writes one file into a storage: (Storage, SourceFile, TargetName, Param).
using TCopyFileProc = std::function<void(IStorage* Storage, const QString& SourceFile, const QString& TargetName)>;

// A new sub-storage, replacing one of that name.
ComPtr<IStorage> CreateSubStorage(IStorage* Storage, const QString& Name);
// Opens or creates each sub-storage along a "\"-separated path and returns the last.
ComPtr<IStorage> ForceStoragePath(IStorage* Storage, const QString& Path);

// Names and copies a list of files into one storage; the list is rewritten to the target names.
void CopyFilesToStorage(TStrings* Files, IStorage* Storage, const QString& NewExt, const TNamingSettings* Naming,
    const TTaskProgressEvent& OnProgress, ITerminable* Task, const TCopyFileProc& CopyProc = nullptr,
    TUniqueness Uniqueness = TUniqueness::unWholeName);
// Converted to JPEG (".jpg") when Convert asks for it, else copied unchanged.
void CopyPicturesToStorage(TStrings* Files, IStorage* Storage, const TConvertSettings* Convert, ITerminable* Task,
    const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming,
    TUniqueness Uniqueness = TUniqueness::unWholeName);
// Reports a stage's progress in percent to the handler, when there is one.
void Report(const TTaskProgressEvent& OnProgress, int Stage, uint8_t Percent);
// Raises the stop exception when the task has been asked to stop.
void CheckTerminated(ITerminable* Task);
// Loads a picture by its extension and stores it as a JPEG of quality 80.
void ConvertPictureToStorage(IStorage* Storage, const QString& SourceFile, const QString& TargetName,
    const TConvertSettings* Convert);
// Streams the file into a new element through a fixed buffer and gives the element the file's
// times (a failure of that last step is ignored). A stop request of Task is noticed between the
// pieces of the copy.
void CopyFileToStorage(IStorage* Storage, const QString& SourceFile, const QString& TargetName,
    ITerminable* Task = nullptr);
void WriteStreamToStorage(IStorage* Storage, TStream* Stream, const QString& Name);
void WriteAutorunInf(IStorage* Storage, const QString& ProgramName, const QString& DocumentName,
    const QString& IconName);
// Every file directly inside Folder, names unchanged but for the naming rules; nothing when the
// folder is missing.
void CopyFolderToStorage(IStorage* Storage, const QString& Folder, const TNamingSettings* Naming);

// DocumentName comes in as the wished name of the document copy and goes out as the name used.
void DeploySlideShow(IStorage* Storage, QString& DocumentName, const TSlideShow* Show, ITerminable* Task,
    const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming, const TConvertSettings* Convert);
void DeployAlbum(IStorage* Storage, QString& DocumentName, const TAlbum* Album, ITerminable* Task,
    const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming, const TConvertSettings* Convert);
// The album's menu pictures as bitmaps; an item whose picture cannot be loaded gets no element
// and an empty picture name.
void WriteAlbumImages(TAlbum* Album, IStorage* Storage, const TNamingSettings* Naming,
    const TTaskProgressEvent& OnProgress, ITerminable* Task);
