/*
 * Keeps an album: a collection of items that each hold a show file name, an image name and a
 * caption, plus thumbnail, title, menu, layout and background-sound settings. Albums are stored as
 * INI text: SaveAlbumToIni writes one line per item into the Shows section and the properties into
 * Settings, and LoadAlbumFromIni reads them back, skipping lines whose names are refused. Loading
 * goes through a scratch album that is assigned only when reading has finished, so a read that
 * raises leaves the album as it was. The name setters and two string-list views over the items'
 * file names and image names refuse names with control characters.
 */
#include "foundation/documents/Album4.h"

#include "foundation/persistence/QvExMemIni.h"
#include "foundation/persistence/QvPropStorage.h"
#include "foundation/persistence/QvProps.h"
#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/SlideShowIni4.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAlbum, "tessaro.foundation.album")

namespace {

const QString ShowsSection = QStringLiteral("Shows");
const QString SettingsSection = QStringLiteral("Settings");
const QString TitleKey = QStringLiteral("Title");

// Doubles each quote and wraps the text in quotes, the form DequoteString reverses: a"b becomes
// "a""b".
QString QuoteText(const QString& text)
{
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString Dequote(QStringView value)
{
    return DequoteString(value.toString(), u'"');
}

} // namespace

void CheckAlbumFileName(const QString& fileName)
{
    // Raises at the first character below 32; an empty name passes. The message shows a
    // tab-containing "a", tab, "b" as "a?b".
    for (QChar c : fileName) {
        if (c.unicode() >= 32)
            continue;
        // Name the file with its control characters made visible.
        QString shown = fileName;
        for (QChar& d : shown)
            if (d.unicode() < 32)
                d = u'?';
        throw EAlbumError(
            QStringLiteral("The file name \"%1\" contains a control character and cannot be part of an album")
                .arg(shown));
    }
}

const TFont* AlbumDefaultFont()
{
    // Built once; white on the platform's default face and size.
    static const TFont* font = [] {
        auto* f = new TFont();
        f->SetColor(16777215);
        return f;
    }();
    return font;
}

// ---- TAlbumItem ------------------------------------------------------------------------------

TAlbumItem::TAlbumItem(TCollection* collection)
    : TCollectionItem(collection)
{
}

void TAlbumItem::SetFileName(const QString& value)
{
    CheckAlbumFileName(value);
    fileName_ = value;
}

void TAlbumItem::SetImageName(const QString& value)
{
    CheckAlbumFileName(value);
    imageName_ = value;
}

void TAlbumItem::Assign(const TPersistent* source)
{
    // Any other source type goes to the base class.
    const auto* other = dynamic_cast<const TAlbumItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    fileName_ = other->fileName_;
    imageName_ = other->imageName_;
    caption_ = other->caption_;
}

// ---- TAlbum ----------------------------------------------------------------------------------

TAlbum::TAlbum()
    : TCollection([](TCollection* owner) { return new TAlbumItem(owner); })
    , titleFont_(std::make_unique<TFont>())
    , menuFont_(std::make_unique<TFont>())
    , formLayoutProperties_(std::make_unique<TFormLayoutProperties>())
    , backgroundSoundProperties_(std::make_unique<TSoundProperties>())
{
    // The fonts and property objects must exist before this, since SetDefaults assigns into them.
    SetDefaults();
}

TAlbum::~TAlbum()
{
    Clear();
}

void TAlbum::SetDefaults()
{
    imageWidth_ = 100;
    imageHeight_ = 75;
    title_.clear();
    titleFont_->Assign(AlbumDefaultFont());
    titleColor_ = 0;
    menuFont_->Assign(AlbumDefaultFont());
    menuColor_ = 0;
    menuHighlightColor_ = 8421504;
    menuHighlightTextColor_ = 16777215;
    formLayoutProperties_->SetDefaults();
    backgroundSoundProperties_->SetDefaults();
    backgroundVolumePercent_ = 100;
    backgroundPause_ = true;
    Clear();
}

void TAlbum::SetImageWidth(int value)
{
    // Values outside MinThumbSize..MaxThumbSize are pulled to the nearer bound.
    imageWidth_ = std::clamp(value, MinThumbSize, MaxThumbSize);
}

void TAlbum::SetImageHeight(int value)
{
    imageHeight_ = std::clamp(value, MinThumbSize, MaxThumbSize);
}

void TAlbum::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TAlbum*>(source);
    if (!other) {
        TCollection::Assign(source);
        return;
    }
    // Assigning to itself would clear the very items it is about to copy.
    if (other == this)
        return;
    BeginUpdate();
    // The catch keeps BeginUpdate and EndUpdate paired when copying an item raises; the settings
    // are then left untouched.
    try {
        Clear();
        for (int i = 0; i < other->Count(); ++i)
            Add()->Assign(other->Items(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    AssignSettings(other);
}

void TAlbum::AssignSettings(const TAlbum* other)
{
    imageWidth_ = other->imageWidth_;
    imageHeight_ = other->imageHeight_;
    title_ = other->title_;
    titleFont_->Assign(other->titleFont_.get());
    titleColor_ = other->titleColor_;
    menuFont_->Assign(other->menuFont_.get());
    menuColor_ = other->menuColor_;
    menuHighlightColor_ = other->menuHighlightColor_;
    menuHighlightTextColor_ = other->menuHighlightTextColor_;
    formLayoutProperties_->Assign(other->formLayoutProperties_.get());
    backgroundSoundProperties_->Assign(other->backgroundSoundProperties_.get());
    backgroundVolumePercent_ = other->backgroundVolumePercent_;
    backgroundPause_ = other->backgroundPause_;
}

void TAlbum::SaveToFile(const QString& fileName)
{
    TMemoryStream stream;
    SaveToStream(&stream);
    // The whole text is built in memory first, so WriteDocumentFile can compare its size with
    // kMaxDocumentFileSize before writing; shifting right by 20 turns bytes into MB, so 8388608
    // bytes show as 8.
    WriteDocumentFile<EAlbumError>(fileName, stream.ToByteArray(),
        QStringLiteral("The album cannot be saved as \"%1\": its file would be larger than %2 MB, "
                       "too large to be opened again.")
            .arg(fileName)
            .arg(kMaxDocumentFileSize >> 20));
}

void TAlbum::LoadFromFile(const QString& fileName)
{
    TExMemIniFile ini;
    // Anything else would load as an empty album, and saving that would overwrite the file.
    if (!ReadDocumentFile<EAlbumError>(fileName, ShowsSection,
            QStringLiteral("The file \"%1\" is too large for an album.").arg(fileName), ini))
        throw EAlbumError(QStringLiteral("The file \"%1\" is not an album.").arg(fileName));
    // LoadFromIni reads into a scratch album, so a failure here leaves this album unchanged.
    LoadFromIni(&ini);
}

void TAlbum::SaveToStream(TStream* stream)
{
    TExMemIniFile ini;
    SaveAlbumToIni(this, &ini);
    ini.SaveToStream(stream);
}

void TAlbum::LoadFromStream(TStream* stream)
{
    // The stream is rewound first, so it is always read from its start wherever its position was.
    stream->SetPosition(0);
    TExMemIniFile ini;
    ini.LoadFromStream(stream);
    LoadFromIni(&ini);
}

void TAlbum::LoadFromIni(TExMemIniFile* ini)
{
    // Read into a copy, so that this album changes only once reading has finished; the copy starts
    // from this album's settings, which keep their values where the text has none.
    TAlbum fresh;
    // The fresh album's constructor set defaults; these are replaced by this album's settings so
    // that keys missing from the text keep their current values.
    fresh.AssignSettings(this);
    LoadAlbumFromIni(&fresh, ini);
    Assign(&fresh);
}

bool TAlbum::IsAlbumStream(TStream* stream)
{
    stream->SetPosition(0);
    TExMemIniFile ini;
    ini.LoadFromStream(stream);
    // Any INI text with a Shows section counts, even when its lines would all be skipped on
    // loading.
    return ini.SectionExists(ShowsSection);
}

bool TAlbum::IsAlbumFile(const QString& fileName)
{
    TExMemIniFile ini;
    return ReadDocumentFile(fileName, ShowsSection, ini) == TDocumentFileRead::dfDocument;
}

TDocumentKind LoadDocumentFile(const QString& FileName, TSlideShow& Show, TAlbum& Album)
{
    // One read serves both tests: the text of a file that is no show is kept for the album's.
    TExMemIniFile ini;
    // A show is tested first; a file that is a show loads as one even when it also has a Shows
    // section. When it is neither, neither document is loaded.
    if (TSlideShow::ReadFile(FileName, ini)) {
        Show.LoadFromIni(&ini);
        return TDocumentKind::dkShow;
    }
    if (!ini.SectionExists(ShowsSection))
        return TDocumentKind::dkNone;
    Album.LoadFromIni(&ini);
    return TDocumentKind::dkAlbum;
}

const TTypeInfo* TAlbumItem::StaticClassInfo()
{
    using C = TAlbumItem;
    static const TTypeInfo info = TClassInfoBuilder<C>("TAlbumItem")
                                      .Property(
                                          "FileName", [](const C& c) { return c.FileName(); }, &C::SetFileName)
                                      .Property(
                                          "ImageName", [](const C& c) { return c.ImageName(); }, &C::SetImageName)
                                      .Property(
                                          "Caption", [](const C& c) { return c.Caption(); }, &C::SetCaption)
                                      .Build();
    return &info;
}

const TTypeInfo* TAlbum::StaticClassInfo()
{
    using C = TAlbum;
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TAlbum")
              .Property("ImageWidth", &C::ImageWidth, &C::SetImageWidth)
              .Property("ImageHeight", &C::ImageHeight, &C::SetImageHeight)
              .Property(
                  "Title", [](const C& c) { return c.Title(); }, &C::SetTitle)
              .Property("TitleFont", &C::TitleFont, &C::SetTitleFont)
              .Property("TitleColor", &C::TitleColor, &C::SetTitleColor)
              .Property("MenuFont", &C::MenuFont, &C::SetMenuFont)
              .Property("MenuColor", &C::MenuColor, &C::SetMenuColor)
              .Property("MenuHighlightColor", &C::MenuHighlightColor, &C::SetMenuHighlightColor)
              .Property("MenuHighlightTextColor", &C::MenuHighlightTextColor, &C::SetMenuHighlightTextColor)
              .Property("FormLayoutProperties", &C::FormLayoutProperties, &C::SetFormLayoutProperties)
              .Property("BackgroundSoundProperties", &C::BackgroundSoundProperties, &C::SetBackgroundSoundProperties)
              .Property("BackgroundVolumePercent", &C::BackgroundVolumePercent, &C::SetBackgroundVolumePercent)
              .Property("BackgroundPause", &C::BackgroundPause, &C::SetBackgroundPause)
              .Build();
    return &info;
}

// ---- File-name views -------------------------------------------------------------------------

namespace Album4 {

void TFileNameStrings::CheckIndex(int index, int count) const
{
    if (index < 0 || index >= count)
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

int TFileNameStrings::Count() const
{
    return album_->Count();
}

QString TFileNameStrings::Get(int index) const
{
    CheckIndex(index, Count());
    return album_->Items(index)->FileName();
}

void TFileNameStrings::Put(int index, const QString& text)
{
    CheckIndex(index, Count());
    // SetFileName raises on a control character and leaves the old name.
    album_->Items(index)->SetFileName(text);
}

// The view stores no objects: GetObject always gives null and PutObject ignores its argument.
TObject* TFileNameStrings::GetObject(int) const
{
    return nullptr;
}

void TFileNameStrings::PutObject(int, TObject*) { }

void TFileNameStrings::Insert(int index, const QString& text)
{
    CheckIndex(index, Count() + 1);
    // Checked before inserting, so a refused name adds no empty item.
    CheckAlbumFileName(text);
    album_->Insert(index)->SetFileName(text);
}

void TFileNameStrings::Delete(int index)
{
    CheckIndex(index, Count());
    // Deletes the whole item, so the name also disappears from the image-name view and the caption
    // goes with it.
    album_->Delete(index);
}

void TFileNameStrings::Clear()
{
    album_->Clear();
}

} // namespace Album4

void TImageNameStrings::CheckIndex(int index, int count) const
{
    if (index < 0 || index >= count)
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

int TImageNameStrings::Count() const
{
    return album_->Count();
}

QString TImageNameStrings::Get(int index) const
{
    CheckIndex(index, Count());
    // Reads the same items as the file-name view, only their image names.
    return album_->Items(index)->ImageName();
}

void TImageNameStrings::Put(int index, const QString& text)
{
    CheckIndex(index, Count());
    album_->Items(index)->SetImageName(text);
}

TObject* TImageNameStrings::GetObject(int) const
{
    return nullptr;
}

void TImageNameStrings::PutObject(int, TObject*) { }

void TImageNameStrings::Insert(int index, const QString& text)
{
    CheckIndex(index, Count() + 1);
    // Checked before inserting, so a refused name adds no empty item.
    CheckAlbumFileName(text);
    album_->Insert(index)->SetImageName(text);
}

void TImageNameStrings::Delete(int index)
{
    CheckIndex(index, Count());
    album_->Delete(index);
}

void TImageNameStrings::Clear()
{
    album_->Clear();
}

// ---- The ".al" text --------------------------------------------------------------------------

QString FormatAlbumLine(const TAlbumItem* item)
{
    // Raises before anything is built, so a name with a control character never reaches the text.
    CheckAlbumFileName(item->FileName());
    CheckAlbumFileName(item->ImageName());
    QString line;
    if (!item->FileName().isEmpty())
        line = QStringLiteral("FileName: ") + QuoteText(item->FileName()) + u';';
    if (!item->ImageName().isEmpty())
        line += QStringLiteral(" ImageName: ") + QuoteText(item->ImageName()) + u';';
    if (!item->Caption().isEmpty())
        line += u' ' + EscapeEntities(QStringLiteral("Caption: ") + QuoteText(item->Caption()) + u';');
    return line;
}

void ParseAlbumLine(TAlbumItem* item, const QString& line)
{
    const QString trimmed = line.trimmed();
    // Fields are split at ";" with quotes respected, so a ";" inside a quoted name does not end
    // the field.
    for (QStringView field : SplitQuoted(trimmed, u';')) {
        const std::vector<QStringView> parts = SplitQuoted(field.trimmed(), u':', 2);
        // A field that does not split into key and value is ignored, as are unknown keys; a
        // repeated key sets the value again.
        if (parts.size() < 2)
            continue;
        const QStringView key = parts[0].trimmed();
        const QStringView value = parts[1].trimmed();
        if (key == u"FileName")
            item->SetFileName(Dequote(value));
        else if (key == u"ImageName")
            item->SetImageName(Dequote(value));
        else if (key == u"Caption")
            item->SetCaption(UnescapeEntities(Dequote(value)));
    }
}

void SaveAlbumToIni(TAlbum* album, TExMemIniFile* ini)
{
    // Build the entry lines first: a name that cannot be written stops the save before anything
    // is touched.
    TStringList lines;
    for (int i = 0; i < album->Count(); ++i)
        lines.Add(FormatAlbumLine(album->Items(i)));

    // Every section is emptied first, so keys from an earlier content of this INI object do not
    // survive into the saved text.
    ini->Clear();
    ini->WriteSectionValues(ShowsSection, &lines);
    SavePropsToIni(ini, SettingsSection, album);
    // The title is stored escaped; the escaped copy replaces the plain value in its place, trimmed
    // as every stored value is.
    ini->WriteString(SettingsSection, TitleKey, TrimBlanksAndControls(EscapeEntities(album->Title())));
}

void LoadAlbumFromIni(TAlbum* album, TExMemIniFile* ini)
{
    album->Clear();
    if (ini->SectionExists(ShowsSection)) {
        TStringList lines;
        ini->ReadSectionValues(ShowsSection, &lines);
        album->BeginUpdate();
        for (int line = 0; line < lines.Count(); ++line) {
            // The item is added before parsing; when a name is refused it is deleted again, and
            // the album keeps only the lines that parsed.
            TAlbumItem* item = album->Add();
            try {
                ParseAlbumLine(item, lines.Get(line));
            } catch (const EAlbumError& e) {
                // The reported line number counts from 0 within the Shows section.
                qCWarning(lcAlbum) << "album line" << line << "skipped:" << e.Message();
                delete item;
            }
        }
        album->EndUpdate();
    }
    LoadPropsFromIni(ini, SettingsSection, album);
    // Undoes the escaping SaveAlbumToIni applied to the title; a title without "&#x" comes back
    // unchanged.
    album->SetTitle(UnescapeEntities(album->Title()));
}
