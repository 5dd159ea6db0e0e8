/*
 * Writes a slide show into an in-memory INI file and reads it back. The Slides section holds one
 * line per slide of semicolon-separated "Key: value" fields, with quotes doubled inside quoted
 * values. Each slide's sound properties, own slide properties and component list go in sections
 * named by its file name and line number. The show's settings go in Settings and its subsections,
 * and File\FormatVersion records the format. Saving also writes the forms that older readers
 * expect. Loading reads lines and sections, then applies the upgrades for each older format
 * version.
 */
#include "foundation/documents/SlideShowIni4.h"

#include "foundation/persistence/QvExMemIni.h"
#include "foundation/persistence/QvIniPropStorage.h"
#include "foundation/persistence/QvPropStorage.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowComponents4.h"
#include "platform/vcl/Classes.h"

#include <QLoggingCategory>
#include <QSet>

#include <vector>

Q_LOGGING_CATEGORY(lcSlideShowIni, "tessaro.foundation.slideshow")

namespace {

// Slide sections take the form "name#NNN\part", and settings take "Settings\name".
const QString FileSection = QStringLiteral("File");
const QString FormatVersionKey = QStringLiteral("FormatVersion");
const QString SlidesSection = QStringLiteral("Slides");
const QString SettingsSection = QStringLiteral("Settings");
const QString SoundPropertiesPart = QStringLiteral("SoundProperties");
const QString SlidePropertiesPart = QStringLiteral("SlideProperties");
const QString ComponentListPart = QStringLiteral("ComponentList");

QString SettingsSubSection(const QString& name)
{
    // "GlobalSlideProperties" gives "Settings\GlobalSlideProperties".
    return SettingsSection + u'\\' + name;
}

} // namespace

std::vector<QStringView> SplitQuoted(QStringView text, QChar delimiter, int maxWords)
{
    std::vector<QStringView> words;
    const QChar quote = u'"';
    qsizetype i = 0;
    const qsizetype n = text.size();
    // A negative maxWords means no limit. Runs of delimiters are skipped, so no empty words are
    // returned, and empty text gives an empty vector.
    while (i < n && (maxWords < 0 || int(words.size()) < maxWords)) {
        while (i < n && text[i] == delimiter)
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        bool quoted = false;
        while (i < n) {
            const QChar c = text[i];
            if (quoted) {
                if (c == quote) {
                    // A doubled quote inside quotes is one literal quote and keeps the word
                    // quoted. A quote left unclosed makes the word run to the end of the text.
                    if (i + 1 < n && text[i + 1] == quote)
                        ++i;
                    else
                        quoted = false;
                }
            } else if (c == quote) {
                quoted = true;
            } else if (c == delimiter) {
                // Only an unquoted delimiter ends a word, so `FileName: "a;b"; Rotation: 90;`
                // split on ';' gives `FileName: "a;b"` and ` Rotation: 90`. Leading spaces are
                // kept, which is why callers trim.
                break;
            }
            ++i;
        }
        // Words are views into text, so text must outlive the returned vector.
        words.push_back(text.mid(start, i - start));
    }
    return words;
}

namespace {

QString QuoteText(const QString& text)
{
    QString doubled = text;
    // `say "hi"` becomes `"say ""hi"""`, which SplitQuoted reads as one word.
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString Dequote(QStringView value)
{
    return DequoteString(value.toString(), u'"');
}

// Older documents keep the background colour in the slide settings themselves.
void SyncOldBackgroundColor(TSlideProperties* properties)
{
    // Copies the background colour into the slide settings' own colour, where older readers look
    // for it.
    properties->SetBkColor(properties->BackgroundProperties()->BkColor());
}

void UpgradeOldBackgroundColor(TSlideProperties* properties)
{
    // Copies the other way, so files from before 2.3 keep their colour in the new place.
    properties->BackgroundProperties()->SetBkColor(properties->BkColor());
}

// The names of all sections that have at least one section directly below them.
QSet<QString> ParentSectionNames(TExMemIniFile* ini)
{
    QSet<QString> parents;
    TStringList sections;
    ini->ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const QString name = sections.Get(i);
        // Only the part up to the last backslash counts: "a\b\c" adds "a\b" but not "a". A name
        // that starts with a backslash adds nothing.
        const qsizetype at = name.lastIndexOf(u'\\');
        if (at > 0)
            parents.insert(name.left(at));
    }
    return parents;
}

void LoadComponentList(TExMemIniFile* ini, const QString& section, TComponentList* list)
{
    TQvIniPropStorage storage(ini, section);
    try {
        LoadFromNode(storage.RootNode(), list);
    } catch (const Exception& e) {
        // One broken list must not stop the rest of the document from loading.
        qCWarning(lcSlideShowIni) << "component list" << section << "not read:" << e.Message();
        // A list that failed partway is emptied, so no half-read items remain.
        list->Clear();
    }
}

} // namespace

// ---- Names and versions ----------------------------------------------------------------------

QString FormatSlideSectionName(const QString& fileName, int index, const QString& part)
{
    // "pic.jpg", 7 and "SlideProperties" give "pic.jpg#007\SlideProperties". The width of 3 is a
    // minimum, so index 1234 gives "#1234".
    return fileName + u'#' + QStringLiteral("%1").arg(index, 3, 10, QChar(u'0')) + u'\\' + part;
}

QString FindSlideSection(TExMemIniFile* ini, const QString& fileName, int index, const QString& part)
{
    const QString indexed = FormatSlideSectionName(fileName, index, part);
    if (ini->SectionExists(indexed))
        return indexed;
    const QString unindexed = fileName + u'\\' + part;
    // The form without an index is tried second. When neither section exists, the indexed name is
    // returned, so callers can still test for it or read defaults from it.
    if (ini->SectionExists(unindexed))
        return unindexed;
    return indexed;
}

QString FormatFormatVersion(const TFourPartVersion& version)
{
    int last = 3;
    while (last >= 0 && version[last] == 0)
        --last;
    QStringList parts;
    for (int i = 0; i <= last; ++i)
        parts.append(QString::number(version[i]));
    return parts.join(u'.');
}

TFourPartVersion ParseFormatVersion(const QString& text)
{
    TFourPartVersion version { 0, 0, 0, 0 };
    const QStringList parts = text.split(u'.');
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const uint value = parts[i].trimmed().toUInt(&ok, 10);
        version[i] = ok ? value : 0;
    }
    return version;
}

// ---- Slide lines -----------------------------------------------------------------------------

QString FormatSlideLine(const TSlideItem* slide)
{
    // Checked before anything else, so a name that cannot be written raises before the line is
    // built.
    CheckSlideFileName(slide->FileName());
    // A full line reads like `FileName: "a.jpg"; Rotation: 90; Sound: PlayList;`, and fields with
    // default values are left out.
    QString line = QStringLiteral("FileName: ") + QuoteText(slide->FileName()) + u';';
    if (!slide->Caption().isEmpty())
        line += u' ' + EscapeEntities(QStringLiteral("Caption: ") + QuoteText(slide->Caption()) + u';');
    switch (slide->Rotation()) {
    case sr90Right:
        line += QStringLiteral(" Rotation: 90;");
        break;
    case sr90Left:
        line += QStringLiteral(" Rotation: -90;");
        break;
    case sr180:
        line += QStringLiteral(" Rotation: 180;");
        break;
    case srNone:
        break;
    }
    switch (slide->SoundType()) {
    case stStopPrevious:
        line += QStringLiteral(" Sound: StopPrevious;");
        break;
    case stPlayList:
        line += QStringLiteral(" Sound: PlayList;");
        break;
    case stNoSound:
        break;
    }
    return line;
}

void ParseSlideLine(TSlideItem* slide, const QString& line)
{
    const QString trimmed = line.trimmed();
    for (QStringView field : SplitQuoted(trimmed, u';')) {
        const std::vector<QStringView> parts = SplitQuoted(field.trimmed(), u':', 2);
        // A field without a colon is ignored. The limit of 2 stops the split after the value, so a
        // quoted caption may itself contain colons.
        if (parts.size() < 2)
            continue;
        const QStringView key = parts[0].trimmed();
        const QStringView value = parts[1].trimmed();
        if (key == u"FileName") {
            slide->SetFileName(Dequote(value));
        } else if (key == u"Caption" || key == u"Description") {
            slide->SetCaption(UnescapeEntities(Dequote(value)));
        } else if (key == u"Rotation") {
            const QString rotation = Dequote(value);
            // Any other text, including an empty value, gives srNone.
            slide->SetRotation(rotation == u"90" ? sr90Right
                    : rotation == u"-90"         ? sr90Left
                    : rotation == u"180"         ? sr180
                                                 : srNone);
        } else if (key == u"Sound") {
            const QString sound = Dequote(value);
            slide->SetSoundType(sound == u"StopPrevious" ? stStopPrevious
                    : sound == u"PlayList"               ? stPlayList
                                                         : stNoSound);
        }
    }
}

namespace {

// An old-form playlist is a bare list of names. A name with a control character could not be
// written back as it was read, so it is left out with a log line, as a slide line with one is.
void DropNamesWithControlCharacters(TStrings* names, const QString& section)
{
    // Runs backwards, so deleting an entry does not shift the entries still to be checked.
    for (int i = names->Count() - 1; i >= 0; --i) {
        try {
            CheckSlideFileName(names->Get(i));
        } catch (const ESlideShowError& e) {
            qCWarning(lcSlideShowIni) << "playlist entry" << i << "of" << section << "skipped:" << e.Message();
            names->Delete(i);
        }
    }
}

} // namespace

// ---- Writing ---------------------------------------------------------------------------------

void SaveSlideShowToIni(TSlideShow* show, TExMemIniFile* ini)
{
    // Build the slide lines first: a name that cannot be written stops the save before anything
    // is touched.
    TStringList lines;
    for (int i = 0; i < show->Count(); ++i)
        lines.Add(FormatSlideLine(show->Items(i)));

    // The INI is cleared only after every slide line has been built.
    ini->Clear();
    ini->WriteString(FileSection, FormatVersionKey, FormatFormatVersion(SlideShowFormatVersion));

    // Readers of versions before 2.3 find the background colour here.
    SyncOldBackgroundColor(show->GlobalSlideProperties());
    // Only slides that have their own properties get the old colour.
    for (int i = 0; i < show->Count(); ++i)
        if (TSlideProperties* own = show->Items(i)->SlideProperties())
            SyncOldBackgroundColor(own);

    ini->WriteSectionValues(SlidesSection, &lines);

    for (int i = 0; i < show->Count(); ++i) {
        TSlideItem* slide = show->Items(i);
        // Sound sections are written only for playlist slides, and loading reads them only for
        // those slides.
        if (slide->SoundType() == stPlayList)
            SavePropsToIni(
                ini, FormatSlideSectionName(slide->FileName(), i, SoundPropertiesPart), slide->SoundProperties());
        if (TSlideProperties* own = slide->SlideProperties())
            SavePropsToIni(ini, FormatSlideSectionName(slide->FileName(), i, SlidePropertiesPart), own);
        // The container started empty, so an empty list has nothing to write or erase.
        if (slide->ComponentList()->Count() > 0) {
            TQvIniPropStorage storage(ini, FormatSlideSectionName(slide->FileName(), i, ComponentListPart));
            SaveToNode(storage.RootNode(), slide->ComponentList());
        }
    }

    // The settings are written after the slide sections; loading reads them in the same order.
    SavePropsToIni(ini, SettingsSection, show);
    SavePropsToIni(ini, SettingsSubSection(QStringLiteral("GlobalSlideProperties")), show->GlobalSlideProperties());
    SavePropsToIni(
        ini, SettingsSubSection(QStringLiteral("BackgroundSoundProperties")), show->BackgroundSoundProperties());
    SavePropsToIni(ini, SettingsSubSection(QStringLiteral("StartScreenProperties")), show->StartScreenProperties());
    SavePropsToIni(ini, SettingsSubSection(QStringLiteral("FormLayoutProperties")), show->FormLayoutProperties());

    // The playlist form of versions before 2.5, for older readers.
    TBackwardCompatibilitySoundProperties compat;
    for (int i = 0; i < show->Count(); ++i) {
        TSlideItem* slide = show->Items(i);
        if (slide->SoundType() != stPlayList)
            continue;
        compat.SetPlayList(slide->SoundProperties()->PlaylistCollection()->FileNames());
        // Written into the same section as the slide's sound properties, so readers from before
        // 2.5 find the playlist where they expect it.
        SavePropsToIni(ini, FormatSlideSectionName(slide->FileName(), i, SoundPropertiesPart), &compat);
    }
    compat.SetPlayList(show->BackgroundSoundProperties()->PlaylistCollection()->FileNames());
    SavePropsToIni(ini, SettingsSubSection(QStringLiteral("BackgroundSoundProperties")), &compat);
}

// ---- Reading ---------------------------------------------------------------------------------

void LoadSlideShowFromIni(TSlideShow* show, TExMemIniFile* ini)
{
    // lineIndexes[i] belongs to the slide at position i of the show, and the 2.5 upgrade below
    // uses it that way.
    show->Clear();
    // Each slide's line number, which names its sections (a skipped line keeps its number).
    std::vector<int> lineIndexes;

    if (ini->SectionExists(SlidesSection)) {
        TStringList lines;
        ini->ReadSectionValues(SlidesSection, &lines);
        // Gathered once before the loop, so each slide's component-list lookup is a set lookup.
        const QSet<QString> parents = ParentSectionNames(ini);
        lineIndexes.reserve(lines.Count());
        show->BeginUpdate();
        for (int line = 0; line < lines.Count(); ++line) {
            TSlideItem* slide = show->Add();
            try {
                ParseSlideLine(slide, lines.Get(line));
            } catch (const ESlideShowError& e) {
                qCWarning(lcSlideShowIni) << "slide line" << line << "skipped:" << e.Message();
                // The half-read slide is deleted, and its line number is not recorded.
                delete slide;
                continue;
            }
            lineIndexes.push_back(line);
            const QString& name = slide->FileName();
            if (slide->SoundType() == stPlayList)
                LoadPropsFromIni(ini, FindSlideSection(ini, name, line, SoundPropertiesPart), slide->SoundProperties());
            const QString ownSection = FindSlideSection(ini, name, line, SlidePropertiesPart);
            // Own properties are read into a temporary and set only when their section exists;
            // other slides keep none.
            if (ini->SectionExists(ownSection)) {
                TSlideProperties own;
                LoadPropsFromIni(ini, ownSection, &own);
                slide->SetSlideProperties(&own);
            }
            // A list is stored only as sections below its own name: without any, it stays empty.
            const QString listSection = FindSlideSection(ini, name, line, ComponentListPart);
            // The list's own section or any section below it counts as present.
            if (parents.contains(listSection) || ini->SectionExists(listSection))
                LoadComponentList(ini, listSection, slide->ComponentList());
        }
        show->EndUpdate();

        // Settings are read only when a Slides section exists; the version upgrades below run
        // either way.
        LoadPropsFromIni(ini, SettingsSection, show);
        LoadPropsFromIni(
            ini, SettingsSubSection(QStringLiteral("GlobalSlideProperties")), show->GlobalSlideProperties());
        LoadPropsFromIni(
            ini, SettingsSubSection(QStringLiteral("BackgroundSoundProperties")), show->BackgroundSoundProperties());
        LoadPropsFromIni(
            ini, SettingsSubSection(QStringLiteral("StartScreenProperties")), show->StartScreenProperties());
        LoadPropsFromIni(ini, SettingsSubSection(QStringLiteral("FormLayoutProperties")), show->FormLayoutProperties());
    }

    const TFourPartVersion version = ParseFormatVersion(ini->ReadString(FileSection, FormatVersionKey, QString()));
    auto olderThan = [&version](uint32_t major, uint32_t minor) {
        return CompareVersions(version, TFourPartVersion { major, minor, 0, 0 }) < 0;
    };

    if (olderThan(2, 2))
        show->SetSynchronization(show->SynchWithSlidePlaylists() ? snSlidePlaylists : snNone);

    if (olderThan(2, 3)) {
        UpgradeOldBackgroundColor(show->GlobalSlideProperties());
        for (int i = 0; i < show->Count(); ++i)
            if (TSlideProperties* own = show->Items(i)->SlideProperties())
                UpgradeOldBackgroundColor(own);
    }

    if (olderThan(2, 5)) {
        TBackwardCompatibilitySoundProperties compat;
        for (int i = 0; i < show->Count(); ++i) {
            TSlideItem* slide = show->Items(i);
            if (slide->SoundType() != stPlayList)
                continue;
            // Reset for each slide, so a section without a playlist does not inherit the previous
            // slide's names.
            compat.SetDefaults();
            const QString section = FindSlideSection(ini, slide->FileName(), lineIndexes[i], SoundPropertiesPart);
            LoadPropsFromIni(ini, section, &compat);
            DropNamesWithControlCharacters(compat.PlayList(), section);
            slide->SoundProperties()->PlaylistCollection()->SetFileNames(compat.PlayList());
        }
        compat.SetDefaults();
        const QString background = SettingsSubSection(QStringLiteral("BackgroundSoundProperties"));
        LoadPropsFromIni(ini, background, &compat);
        DropNamesWithControlCharacters(compat.PlayList(), background);
        show->BackgroundSoundProperties()->PlaylistCollection()->SetFileNames(compat.PlayList());
    }
}

TDocumentFileRead ReadDocumentFile(const QString& fileName, const QString& section, TExMemIniFile& ini)
{
    QByteArray bytes;
    // Only a file that was read goes on to load. A path that is not a regular file gives dfOther,
    // and a file over kMaxDocumentFileSize gives dfTooLarge.
    switch (ReadRegularFile(fileName, kMaxDocumentFileSize, bytes)) {
    case TRegularFileRead::rfRead:
        break;
    case TRegularFileRead::rfNotRegular:
        return TDocumentFileRead::dfOther;
    case TRegularFileRead::rfTooLarge:
        return TDocumentFileRead::dfTooLarge;
    }
    ini.LoadFromBytes(bytes);
    // A file that loads but lacks the wanted section counts as some other file, not as a document.
    return ini.SectionExists(section) ? TDocumentFileRead::dfDocument : TDocumentFileRead::dfOther;
}
