#pragma once
// The album document: a menu of shows, each entry naming a show document, a picture for the menu
// and a caption, with the album's title, menu colours and fonts, window layout and background
// playlist. It is saved as ".al" text (also inside album outputs) and recognised by its "Shows"
// section. The album screen shows it, the album editor edits it, and the album output builders
// copy its files through the two file-name views. A document is used by one thread at a time.

#include "foundation/documents/SlideShow4.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TypInfo.h"

#include <memory>

class TAlbum;
class TExMemIniFile;

TESSARO_DECLARE_EXCEPTION(EAlbumError, Exception);

// Raises EAlbumError when a name holds a control character: such a name could never be written
// into an album line faithfully.
void CheckAlbumFileName(const QString& fileName);

// The font the album's title and menu start as: the platform's default face and size, white.
// Created on first use, lives until the program ends.
const TFont* AlbumDefaultFont();

// One menu entry.
class TAlbumItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    explicit TAlbumItem(TCollection* collection);
    const char* className() const override { return "TAlbumItem"; }
    void Assign(const TPersistent* source) override;

    // The show document. Raises EAlbumError for a name with a control character.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& value);
    // The menu picture. Raises EAlbumError for a name with a control character.
    const QString& ImageName() const { return imageName_; }
    void SetImageName(const QString& value);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value) { caption_ = value; }

private:
    QString fileName_;
    QString imageName_;
    QString caption_;
};

namespace Album4 {

// The entries' show documents, one string per entry in entry order, read and written in place.
class TFileNameStrings : public TStrings {
public:
    explicit TFileNameStrings(TAlbum* album)
        : album_(album)
    {
    }
    const char* className() const override { return "TFileNameStrings"; }
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    // A new entry with the name at the index.
    void Insert(int index, const QString& text) override;
    // Deletes the entry.
    void Delete(int index) override;
    // Deletes every entry.
    void Clear() override;

private:
    void CheckIndex(int index, int count) const;
    TAlbum* album_;
};

} // namespace Album4

// The entries' menu pictures, one string per entry in entry order; Insert, Delete and Clear work on
// whole entries as in Album4::TFileNameStrings.
class TImageNameStrings : public TStrings {
public:
    explicit TImageNameStrings(TAlbum* album)
        : album_(album)
    {
    }
    const char* className() const override { return "TImageNameStrings"; }
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    void CheckIndex(int index, int count) const;
    TAlbum* album_;
};

// The album document.
class TAlbum : public TCollection {
    TESSARO_PUBLISHED
public:
    TAlbum();
    ~TAlbum() override;
    TAlbum(const TAlbum&) = delete;
    TAlbum& operator=(const TAlbum&) = delete;
    const char* className() const override { return "TAlbum"; }

    // Settings to their defaults, window layout and sound settings to theirs, no entries.
    virtual void SetDefaults();
    void Reset() { SetDefaults(); }

    TAlbumItem* Add() { return static_cast<TAlbumItem*>(TCollection::Add()); }
    TAlbumItem* Insert(int index) { return static_cast<TAlbumItem*>(TCollection::Insert(index)); }
    TAlbumItem* Items(int index) const { return static_cast<TAlbumItem*>(TCollection::Items(index)); }

    // Copies every setting and the settings objects; the entries stay.
    void AssignSettings(const TAlbum* other);
    // From an album: its entries and every setting (fonts, layout and sound settings by content).
    void Assign(const TPersistent* source) override;

    // Saving goes to a temporary file renamed over the target, so a failure never leaves a
    // truncated document. A text larger than kMaxDocumentFileSize, which could not be opened
    // again, raises EAlbumError and leaves the file as it was.
    void SaveToFile(const QString& fileName);
    // Raises EAlbumError, changing nothing, for a file that is not an album: one without a
    // "Shows" section, a FIFO or device, or one larger than kMaxDocumentFileSize.
    void LoadFromFile(const QString& fileName);
    void SaveToStream(TStream* stream);
    // Takes the read album over only when reading has finished. Settings the text lacks keep the
    // values this album has, so a caller's own defaults survive a load.
    void LoadFromStream(TStream* stream);
    // The same from a container that holds the album's text.
    void LoadFromIni(TExMemIniFile* ini);
    // True when the text has a "Shows" section.
    static bool IsAlbumStream(TStream* stream);
    // False for anything LoadFromFile refuses.
    static bool IsAlbumFile(const QString& fileName);

    // Published settings. The menu picture sizes read from a document are clamped to the
    // thumbnail range (MinThumbSize..MaxThumbSize).
    int ImageWidth() const { return imageWidth_; }
    void SetImageWidth(int value);
    int ImageHeight() const { return imageHeight_; }
    void SetImageHeight(int value);
    const QString& Title() const { return title_; }
    void SetTitle(const QString& value) { title_ = value; }
    TFont* TitleFont() const { return titleFont_.get(); }
    void SetTitleFont(const TFont* value) { titleFont_->Assign(value); }
    TColor TitleColor() const { return titleColor_; }
    void SetTitleColor(TColor value) { titleColor_ = value; }
    TFont* MenuFont() const { return menuFont_.get(); }
    void SetMenuFont(const TFont* value) { menuFont_->Assign(value); }
    TColor MenuColor() const { return menuColor_; }
    void SetMenuColor(TColor value) { menuColor_ = value; }
    TColor MenuHighlightColor() const { return menuHighlightColor_; }
    void SetMenuHighlightColor(TColor value) { menuHighlightColor_ = value; }
    TColor MenuHighlightTextColor() const { return menuHighlightTextColor_; }
    void SetMenuHighlightTextColor(TColor value) { menuHighlightTextColor_ = value; }
    TFormLayoutProperties* FormLayoutProperties() const { return formLayoutProperties_.get(); }
    void SetFormLayoutProperties(const TFormLayoutProperties* value) { formLayoutProperties_->Assign(value); }
    TSoundProperties* BackgroundSoundProperties() const { return backgroundSoundProperties_.get(); }
    void SetBackgroundSoundProperties(const TSoundProperties* value) { backgroundSoundProperties_->Assign(value); }
    TVolumePercent BackgroundVolumePercent() const { return backgroundVolumePercent_; }
    void SetBackgroundVolumePercent(int value) { backgroundVolumePercent_ = ClampVolumePercent(value); }
    bool BackgroundPause() const { return backgroundPause_; }
    void SetBackgroundPause(bool value) { backgroundPause_ = value; }

    // Views over the entries' names, live as long as the album.
    TStrings* FileNames() { return &fileNames_; }
    TStrings* ImageFileNames() { return &imageFileNames_; }
    // The file names of the album playlist.
    TStrings* GetSoundFileNames() { return backgroundSoundProperties_->PlaylistCollection()->FileNames(); }

private:
    int imageWidth_ = 100;
    int imageHeight_ = 75;
    QString title_;
    std::unique_ptr<TFont> titleFont_;
    TColor titleColor_ = 0;
    std::unique_ptr<TFont> menuFont_;
    TColor menuColor_ = 0;
    TColor menuHighlightColor_ = 8421504;
    TColor menuHighlightTextColor_ = 16777215;
    std::unique_ptr<TFormLayoutProperties> formLayoutProperties_;
    std::unique_ptr<TSoundProperties> backgroundSoundProperties_;
    TVolumePercent backgroundVolumePercent_ = 100;
    bool backgroundPause_ = true;
    Album4::TFileNameStrings fileNames_ { this };
    TImageNameStrings imageFileNames_ { this };
};

// What a document file holds.
enum class TDocumentKind { dkNone, dkShow, dkAlbum };

// Reads a show's or an album's file, once, and loads it into Show or Album by its content (a
// "Slides" section makes a show, else a "Shows" section an album); dkNone, changing neither, for
// anything else, a FIFO or device included (refused unread). A file larger than
// kMaxDocumentFileSize is refused unread with the show's ESlideShowError, its kind untold; a
// missing or unreadable one raises EFOpenError.
TDocumentKind LoadDocumentFile(const QString& FileName, TSlideShow& Show, TAlbum& Album);

// ---- The ".al" text --------------------------------------------------------------------------
// Sections "Shows" (one line per entry) and "Settings" (the published settings; the album playlist's
// entries in "Settings.BackgroundSoundPropertiesPlaylistCollection"). No version section.

// Writes the album into the container, replacing everything in it. The title is stored
// entity-escaped; the album itself is never changed. Raises EAlbumError for an entry whose name
// holds a control character rather than writing a broken line.
void SaveAlbumToIni(TAlbum* album, TExMemIniFile* ini);
// Replaces the album's entries by the container's and reads its settings over the album's own.
// Never rejects a text: an entry line whose names cannot be taken is skipped, and a setting the
// text lacks keeps the value the album has (a fresh album's defaults, or a caller's).
void LoadAlbumFromIni(TAlbum* album, TExMemIniFile* ini);

// `FileName: "show"; ImageName: "picture"; Caption: "text";` with each field present only when its
// value is not empty, joined by one blank (a line without a file name starts with the blank); the
// caption field is entity-escaped.
QString FormatAlbumLine(const TAlbumItem* item);
// Applies an album line to an entry; keys compare in exact letter case and unknown keys are
// ignored. Raises EAlbumError for a name with a control character.
void ParseAlbumLine(TAlbumItem* item, const QString& line);
