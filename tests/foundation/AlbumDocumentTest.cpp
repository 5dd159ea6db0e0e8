// The album document: its ".al" text written exactly and read back byte for byte, lenient entry
// lines, the file-name views, and the content tests that tell albums from shows.

#include "foundation/documents/Album4.h"
#include "foundation/persistence/QvExMemIni.h"
#include "foundation/documents/SlideShow4.h"
#include "tests/foundation/DocumentTestKit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

using documenttest::LoadFromBytes;
using documenttest::Lines;
using documenttest::SaveToBytes;
using documenttest::SectionLines;

QStringList FontLines(const QString& prefix)
{
    return documenttest::FontLines(prefix, *AlbumDefaultFont(), QStringLiteral("16777215"));
}

// One album entry as plain strings; the defaulted equality lets whole lists of entries be compared
// with EXPECT_EQ.
struct Entry {
    QString fileName;
    QString imageName;
    QString caption;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Copies each item's three strings in order, so the result can be compared after the album is
// changed or reloaded.
QList<Entry> Entries(const TAlbum& album)
{
    QList<Entry> entries;
    for (int i = 0; i < album.Count(); ++i)
        entries.append({ album.Items(i)->FileName(), album.Items(i)->ImageName(), album.Items(i)->Caption() });
    return entries;
}

void AddEntry(TAlbum& album, const Entry& entry)
{
    TAlbumItem* item = album.Add();
    item->SetFileName(entry.fileName);
    item->SetImageName(entry.imageName);
    item->SetCaption(entry.caption);
}

// Gives the file tests a sandbox folder from SandboxTest, so they can check which files a save
// leaves behind.
class AlbumFiles : public testsupport::SandboxTest { };

} // namespace

TEST(AlbumFormat, DefaultAlbumIsWrittenExactly)
{
    TAlbum album;
    // The settings keys are expected in sorted order, so the font lines for MenuFont and TitleFont
    // are spliced in where their prefixes sort.
    QStringList expected
        = { "[Shows]", "", "[Settings]", "BackgroundPause=True", "BackgroundSoundPropertiesAutoRepeat=False",
              "BackgroundSoundPropertiesAutoShuffle=False", "BackgroundSoundPropertiesPlaylistCollection.Count=0",
              "BackgroundVolumePercent=100", "FormLayoutPropertiesLayoutMode=lmFullscreen",
              "FormLayoutPropertiesPercentHeight=70", "FormLayoutPropertiesPercentWidth=70",
              "FormLayoutPropertiesPixelHeight=440", "FormLayoutPropertiesPixelWidth=620",
              "FormLayoutPropertiesSizeUnit=suPercent", "FormLayoutPropertiesWindowBorderStyle=wbDialog",
              "FormLayoutPropertiesWindowCaption=", "ImageHeight=75", "ImageWidth=100", "MenuColor=0" };
    expected += FontLines("MenuFont");
    expected
        += QStringList { "MenuHighlightColor=8421504", "MenuHighlightTextColor=16777215", "Title=", "TitleColor=0" };
    expected += FontLines("TitleFont");
    // The trailing empty string adds a closing blank line to the expected text.
    expected += QString();
    EXPECT_EQ(SaveToBytes(album), Lines(expected));
}

TEST(AlbumFormat, EntriesTitleAndPlaylistRoundTripByteForByte)
{
    TAlbum album;
    // Each entry tests one writing rule: quotes inside a value are doubled, "&", tab, CR and LF
    // become "&#x..;" references, empty fields are left out, and a line with no FileName starts
    // with a space. The last caption shows why "&" is escaped first: its literal "&#x26;" is
    // written "&#x26;#x26;" and so reads back unchanged.
    const QList<Entry> entries = {
        { "/shows/one \"best\".ss", "menu/one.jpg", "First; and: \"quoted\"" },
        { "", "", "Only a caption & more\ttabbed" },
        { "", "pictures/only image.png", "" },
        { "two.ss", "", "" },
        { "three;four.ss", "", "Line one\r\nline two &#x26; literal" },
    };
    for (const Entry& entry : entries)
        AddEntry(album, entry);
    album.SetTitle(QStringLiteral("Tom & Jerry\tand friends"));
    album.SetMenuHighlightColor(255);
    album.SetBackgroundPause(false);
    album.SetImageWidth(160);
    album.MenuFont()->SetSize(14);
    album.FormLayoutProperties()->SetLayoutMode(lmWindowed);
    SlideShow4::TPlaylistItem* song = album.BackgroundSoundProperties()->PlaylistCollection()->AddFile("music/a.mp3");
    song->SetStartTime(1500);
    album.BackgroundSoundProperties()->PlaylistCollection()->AddFile("music/b.wav")->SetVolumePercent(40);

    const QByteArray text = SaveToBytes(album);
    // A semicolon or colon inside a quoted value needs no escaping; only the quote itself is
    // doubled, as in "one \"best\".ss" written "one ""best"".ss".
    EXPECT_EQ(SectionLines(text, "Shows"),
        QStringList({
            "FileName: \"/shows/one \"\"best\"\".ss\"; ImageName: \"menu/one.jpg\"; "
            "Caption: \"First; and: \"\"quoted\"\"\";",
            " Caption: \"Only a caption &#x26; more&#x09;tabbed\";",
            " ImageName: \"pictures/only image.png\";",
            "FileName: \"two.ss\";",
            "FileName: \"three;four.ss\"; Caption: \"Line one&#x0D;&#x0A;line two &#x26;#x26; literal\";",
        }));
    const QStringList settings = SectionLines(text, "Settings");
    EXPECT_TRUE(settings.contains("Title=Tom &#x26; Jerry&#x09;and friends"));
    EXPECT_TRUE(settings.contains("BackgroundSoundPropertiesPlaylistCollection.Count=2"));
    // Each playlist item is written as Item<n>_ keys in sorted field order; the first six lines
    // are item 0, with its unset fields at their defaults.
    EXPECT_EQ(SectionLines(text, "Settings.BackgroundSoundPropertiesPlaylistCollection").mid(0, 6),
        QStringList({ "Item0_EndTime=0", "Item0_FadeInDuration=0", "Item0_FadeOutDuration=0",
            "Item0_FileName=music/a.mp3", "Item0_StartTime=1500", "Item0_VolumePercent=100" }));
    // Saving works on an escaped copy: the live title is untouched.
    EXPECT_EQ(album.Title(), "Tom & Jerry\tand friends");

    // Loading the saved text must restore every entry exactly, including the decoded references,
    // as well as the changed settings and the playlist.
    TAlbum loaded;
    LoadFromBytes(loaded, text);
    EXPECT_EQ(Entries(loaded), entries);
    EXPECT_EQ(loaded.Title(), album.Title());
    EXPECT_EQ(loaded.MenuHighlightColor(), 255);
    EXPECT_FALSE(loaded.BackgroundPause());
    EXPECT_EQ(loaded.ImageWidth(), 160);
    EXPECT_EQ(loaded.MenuFont()->Size(), 14);
    EXPECT_EQ(loaded.FormLayoutProperties()->LayoutMode(), lmWindowed);
    EXPECT_TRUE(loaded.BackgroundSoundProperties()->IsEqual(album.BackgroundSoundProperties()));
    // Saving the loaded album must give the same bytes again, so the write and read steps are
    // exact inverses for this content.
    EXPECT_EQ(SaveToBytes(loaded), text);
}

TEST(AlbumFormat, EmptyEntriesAndTitleBlanksDoNotSurvive)
{
    TAlbum album;
    AddEntry(album, { "a.ss", "", "" });
    // An item with all fields empty sits between two real entries.
    album.Add();
    AddEntry(album, { "b.ss", "", "" });
    album.SetTitle(QStringLiteral("  Holidays  "));
    const QByteArray text = SaveToBytes(album);
    EXPECT_EQ(SectionLines(text, "Shows").size(), 1) << "the empty line ends the section in the text";

    TAlbum loaded;
    LoadFromBytes(loaded, text);
    EXPECT_EQ(loaded.FileNames()->ToStringList(), QStringList({ "a.ss", "b.ss" }));
    EXPECT_EQ(loaded.Title(), "Holidays");
    EXPECT_EQ(album.Title(), "  Holidays  ");
}

TEST(AlbumFormat, EntryLinesParseLeniently)
{
    // The cases cover these reading rules: outer spaces are trimmed, keys may come in any order,
    // quoted values may hold ";" and ":", unknown keys are ignored, and keys match only in their
    // exact case. References in values are decoded, an unquoted value runs up to ";", and pieces
    // with no key are skipped. A final ";" may be missing, and a repeated key keeps its last
    // value.
    const struct {
        const char* line;
        Entry expected;
    } cases[] = {
        { "  FileName: \"a.ss\" ;  ImageName: \"b.jpg\";  ", { "a.ss", "b.jpg", "" } },
        { "ImageName: \"x:y;z.jpg\"; FileName: \"s.ss\";", { "s.ss", "x:y;z.jpg", "" } },
        { "FileName: \"a.ss\"; Description: \"not for albums\";", { "a.ss", "", "" } },
        { "filename: \"a.ss\"; IMAGENAME: \"b.jpg\"; caption: \"c\";", { "", "", "" } },
        { "Caption: \"x&#x26;y&#x0A;z\";", { "", "", "x&y\nz" } },
        { "FileName: unquoted name.ss; junk; : empty key;", { "unquoted name.ss", "", "" } },
        { "FileName: \"say \"\"hi\"\".ss\"", { "say \"hi\".ss", "", "" } },
        { "FileName: \"a.ss\"; FileName: \"b.ss\";", { "b.ss", "", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TAlbum album;
        TAlbumItem* item = album.Add();
        ParseAlbumLine(item, QString::fromUtf8(c.line));
        EXPECT_EQ((Entry { item->FileName(), item->ImageName(), item->Caption() }), c.expected);
    }
}

TEST(AlbumFormat, NamesWithControlCharactersAreRefused)
{
    TAlbum album;
    TAlbumItem* item = album.Add();
    EXPECT_THROW(item->SetFileName("a\tb.ss"), EAlbumError);
    EXPECT_THROW(item->SetImageName("a\x01.jpg"), EAlbumError);
    EXPECT_THROW(album.FileNames()->Insert(0, "x\ny.ss"), EAlbumError);
    EXPECT_THROW(album.ImageFileNames()->Add("x\ry.jpg"), EAlbumError);
    EXPECT_EQ(album.Count(), 1);
    EXPECT_TRUE(item->FileName().isEmpty());
    // Captions take control characters; only file and image names refuse them.
    item->SetCaption("tabs\tare fine in captions");

    // A document line whose name holds one is skipped; the other entries load.
    TAlbum loaded;
    // The middle line's name holds a tab; only that entry is dropped, and the entries before and
    // after it still load.
    LoadFromBytes(
        loaded, "[Shows]\r\nFileName: \"good.ss\";\r\nFileName: \"bad\x09name.ss\";\r\nImageName: \"ok.jpg\";\r\n");
    EXPECT_EQ(Entries(loaded), QList<Entry>({ { "good.ss", "", "" }, { "", "ok.jpg", "" } }));
}

TEST(AlbumFormat, HostileAndMissingTextLoadsDefaults)
{
    // The texts are empty, have no sections, hold out-of-range or malformed settings, or hold
    // broken entry lines and a second [Shows] header. In each case the album must end up with
    // values inside the bounds that the checks below test.
    const QByteArray texts[] = {
        "",
        "garbage without sections\r\n",
        "[Settings]\r\nImageWidth=99999999\r\nImageHeight=-5\r\nBackgroundVolumePercent=1000\r\n"
        "BackgroundSoundPropertiesPlaylistCollection.Count=2000000000\r\nTitle=&#x;&#xZZ;&#x26\r\n",
        "[Shows]\r\n\"\"\"\"\"\r\n;;;;:::\r\nFileName\r\n[Shows]\r\nFileName: \"second section.ss\";\r\n",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        TAlbum album;
        // The entry added before loading must not survive the load, even when the text is empty:
        // loading replaces the album's entries.
        AddEntry(album, { "old.ss", "", "" });
        LoadFromBytes(album, text);
        EXPECT_EQ(album.FileNames()->IndexOf("old.ss"), -1);
        EXPECT_GE(album.ImageWidth(), MinThumbSize);
        EXPECT_LE(album.ImageWidth(), MaxThumbSize);
        EXPECT_GE(album.ImageHeight(), MinThumbSize);
        EXPECT_LE(album.BackgroundVolumePercent(), 100);
        // A playlist count of two thousand million must not produce items when the section that
        // holds them is missing.
        EXPECT_EQ(album.BackgroundSoundProperties()->PlaylistCollection()->Count(), 0);
        // Entries with nothing in them are written as empty lines and vanish on the next load;
        // from then on the text stays the same.
        TAlbum again;
        // The first save and load may still drop entries, but the second save must be a fixed
        // point of load and save.
        LoadFromBytes(again, SaveToBytes(album));
        const QByteArray second = SaveToBytes(again);
        LoadFromBytes(again, second);
        EXPECT_EQ(SaveToBytes(again), second);
    }
}

TEST(AlbumFormat, ContentTestsTellAlbumsFromShows)
{
    TAlbum album;
    TSlideShow show;
    show.AddFile("a.jpg");
    const struct {
        QByteArray text;
        bool isAlbum;
        bool isShow;
    } cases[] = {
        { SaveToBytes(album), true, false },
        { [&] {
             TMemoryStream stream;
             show.SaveToStream(&stream);
             return stream.ToByteArray();
         }(),
            false, true },
        { "[shows]\r\n", true, false },
        { "[Slides]\r\n[Shows]\r\n", true, true },
        { "Shows\r\n[Settings]\r\n", false, false },
        { "", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        TMemoryStream stream;
        // Each case's bytes are written into a fresh stream, which both checks then read one after
        // the other.
        stream.WriteBuffer(c.text.constData(), c.text.size());
        EXPECT_EQ(TAlbum::IsAlbumStream(&stream), c.isAlbum);
        EXPECT_EQ(TSlideShow::IsSlideShowStream(&stream), c.isShow);
    }
}

TEST_F(AlbumFiles, SaveAtomicallyAndAreRecognised)
{
    TAlbum album;
    AddEntry(album, { "show.ss", "show.jpg", "Show" });
    album.SetTitle("Mine");
    const QString path = sandbox.FilePath("menu.al");
    album.SaveToFile(path);
    EXPECT_TRUE(TAlbum::IsAlbumFile(path));
    EXPECT_FALSE(TSlideShow::IsSlideShowFile(path));
    TAlbum loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(Entries(loaded), Entries(album));
    EXPECT_EQ(loaded.Title(), "Mine");
    EXPECT_EQ(QDir(sandbox.Path()).entryList(QDir::Files), QStringList({ "menu.al" }));

    EXPECT_THROW(TAlbum::IsAlbumFile(sandbox.FilePath("missing.al")), EFOpenError);
    EXPECT_THROW(loaded.LoadFromFile(sandbox.FilePath("missing.al")), EFOpenError);
    EXPECT_EQ(loaded.Title(), "Mine");
}

// Either kind of document from one read of its file: the content decides, not the name.
TEST_F(AlbumFiles, LoadDocumentFileLoadsAShowOrAnAlbumByItsContent)
{
    // The kind comes from the content, not from the file name: "s.al" holds a show and "a.ss"
    // holds an album. A file with both headers loads as a show. Plain text, a FIFO and a folder
    // give dkNone, and FinishesWithin makes sure the FIFO does not block the call.
    const struct {
        QString path;
        TDocumentKind kind;
    } cases[] = {
        { sandbox.WriteFile("s.al", Lines({ "[Slides]", "FileName: \"a.jpg\";" })), TDocumentKind::dkShow },
        { sandbox.WriteFile("a.ss", Lines({ "[Shows]", "FileName: \"a.ss\";" })), TDocumentKind::dkAlbum },
        { sandbox.WriteFile("both", Lines({ "[Slides]", "FileName: \"a.jpg\";", "[Shows]", "FileName: \"a.ss\";" })),
            TDocumentKind::dkShow },
        { sandbox.WriteFile("notes.txt", "just text\n"), TDocumentKind::dkNone },
        { testsupport::MakeFifo(sandbox.FilePath("pipe.ss")), TDocumentKind::dkNone },
        { sandbox.Path(), TDocumentKind::dkNone },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        TSlideShow show;
        TAlbum album;
        TDocumentKind kind = TDocumentKind::dkNone;
        EXPECT_TRUE(testsupport::FinishesWithin([&] { kind = LoadDocumentFile(c.path, show, album); }, c.path));
        EXPECT_EQ(kind, c.kind);
        // Only the document of the kind reported receives entries; the other stays empty, and both
        // stay empty for dkNone.
        EXPECT_EQ(show.FileNames()->ToStringList(),
            c.kind == TDocumentKind::dkShow ? QStringList { "a.jpg" } : QStringList());
        EXPECT_EQ(album.FileNames()->ToStringList(),
            c.kind == TDocumentKind::dkAlbum ? QStringList { "a.ss" } : QStringList());
    }

    TSlideShow show;
    TAlbum album;
    EXPECT_THROW(LoadDocumentFile(sandbox.FilePath("missing.ss"), show, album), EFOpenError);
    // Refused unread, its kind cannot be told: the show's message, which is tried first.
    const QString oversized = sandbox.WriteFile("huge.al", Lines({ "[Shows]", "FileName: \"a.ss\";" }));
    ASSERT_TRUE(QFile::resize(oversized, kMaxDocumentFileSize + 1));  // sparse: takes no room on disk
    try {
        LoadDocumentFile(oversized, show, album);
        ADD_FAILURE() << "read an oversized document";
    } catch (const ESlideShowError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("The file \"%1\" is too large for a slide show.").arg(oversized));
    }
    EXPECT_EQ(show.Count() + album.Count(), 0);
}

TEST_F(AlbumFiles, AnAlbumTooLargeToOpenAgainIsNotSaved)
{
    TAlbum album;
    AddEntry(album, { "trip.ss", "", "" });
    const QString path = sandbox.FilePath("menu.al");
    album.SaveToFile(path);
    const QByteArray before = testsupport::ReadFileBytes(path);
    // A caption of characters that take three bytes each in the text.
    album.Items(0)->SetCaption(QString(int(kMaxDocumentFileSize / 3 + 1), QChar(0x4E00)));
    try {
        album.SaveToFile(path);
        ADD_FAILURE() << "saved an album of more than the limit";
    } catch (const EAlbumError& error) {
        EXPECT_EQ(error.Message(),
            QStringLiteral("The album cannot be saved as \"%1\": its file would be larger than 64 MB, too large to "
                           "be opened again.")
                .arg(path));
    }
    // The refused save must leave the earlier file byte for byte, and no hidden temporary file
    // beside it.
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    EXPECT_EQ(QDir(sandbox.Path()).entryList(QDir::Files | QDir::Hidden), QStringList { "menu.al" });
}

TEST_F(AlbumFiles, FilesThatCannotBeAlbumsAreRefusedUnread)
{
    TSlideShow show;
    show.AddFile("a.jpg");
    const QString showFile = sandbox.FilePath("trip.ss");
    show.SaveToFile(showFile);
    const QString oversized = sandbox.WriteFile("huge.al", Lines({ "[Shows]", "FileName: \"a.ss\";" }));
    ASSERT_TRUE(QFile::resize(oversized, kMaxDocumentFileSize + 1));  // sparse: takes no room on disk
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        { showFile, "The file \"%1\" is not an album." },
        { sandbox.WriteFile("notes.txt", "just text\n"), "The file \"%1\" is not an album." },
        { testsupport::MakeFifo(sandbox.FilePath("pipe.al")), "The file \"%1\" is not an album." },
        { oversized, "The file \"%1\" is too large for an album." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        TAlbum album;
        AddEntry(album, { "keep.ss", "", "" });
        album.SetTitle("Mine");
        QString message;
        bool recognised = true;
        EXPECT_TRUE(testsupport::FinishesWithin(
            [&] {
                recognised = TAlbum::IsAlbumFile(c.path);
                try {
                    album.LoadFromFile(c.path);
                } catch (const EAlbumError& error) {
                    message = error.Message();
                }
            },
            c.path));
        EXPECT_FALSE(recognised);
        EXPECT_EQ(message, QString::fromUtf8(c.message).arg(c.path));
        // A refused load leaves the album's entry and title as they were.
        EXPECT_EQ(album.FileNames()->IndexOf("keep.ss"), 0);
        EXPECT_EQ(album.Title(), "Mine");
    }
}

TEST(AlbumFormat, SettingsTheTextLacksKeepTheAlbumsValues)
{
    TAlbum album;
    album.TitleFont()->SetColor(65535);
    album.SetMenuHighlightColor(0x123456);
    // Only the settings the text holds are read: MenuHighlightColor is replaced, the TitleFont
    // colour the text lacks keeps its value, and the entries come from the text.
    LoadFromBytes(album, Lines({ "[Shows]", "FileName: \"a.ss\";", "[Settings]", "MenuHighlightColor=255", "" }));
    EXPECT_EQ(album.TitleFont()->Color(), 65535);
    EXPECT_EQ(album.MenuHighlightColor(), 255);
    ASSERT_EQ(album.Count(), 1);
    EXPECT_EQ(album.Items(0)->FileName(), "a.ss");
}

TEST(AlbumDocument, DefaultsAssignAndReset)
{
    TAlbum album;
    EXPECT_EQ(album.ImageWidth(), 100);
    EXPECT_EQ(album.ImageHeight(), 75);
    EXPECT_EQ(album.TitleColor(), 0);
    EXPECT_EQ(album.MenuColor(), 0);
    EXPECT_EQ(album.MenuHighlightColor(), 8421504);
    EXPECT_EQ(album.MenuHighlightTextColor(), 16777215);
    EXPECT_EQ(album.BackgroundVolumePercent(), 100);
    EXPECT_TRUE(album.BackgroundPause());
    EXPECT_TRUE(album.TitleFont()->IsEqual(AlbumDefaultFont()));
    EXPECT_EQ(AlbumDefaultFont()->Color(), 16777215);

    AddEntry(album, { "a.ss", "a.jpg", "A" });
    AddEntry(album, { "b.ss", "", "" });
    album.SetTitle("T");
    album.TitleFont()->SetSize(20);
    album.SetBackgroundVolumePercent(300);
    // The out-of-range value 300 leaves the percentage at 100, inside the 0 to 100 range.
    EXPECT_EQ(album.BackgroundVolumePercent(), 100);
    album.SetBackgroundVolumePercent(30);
    album.FormLayoutProperties()->SetPixelWidth(800);
    album.BackgroundSoundProperties()->PlaylistCollection()->AddFile("x.mp3");

    TAlbum copy;
    AddEntry(copy, { "stale.ss", "", "" });
    // Assign replaces the stale entry and copies every setting, so both albums save to the same
    // bytes.
    copy.Assign(&album);
    EXPECT_EQ(Entries(copy), Entries(album));
    EXPECT_EQ(SaveToBytes(copy), SaveToBytes(album));
    // The fonts and items are separate objects after Assign: changing the copy's caption leaves
    // the original's caption as it was.
    EXPECT_NE(copy.TitleFont(), album.TitleFont());
    copy.Items(0)->SetCaption("changed");
    EXPECT_EQ(album.Items(0)->Caption(), "A");

    TSlideShow show;
    show.AddFile("slide.jpg");
    // Assigning from a show is refused with EConvertError.
    EXPECT_THROW(copy.Assign(&show), EConvertError);

    album.Reset();
    EXPECT_EQ(album.Count(), 0);
    TAlbum fresh;
    // After Reset the album writes exactly the text of a new album, so every setting is back at
    // its default.
    EXPECT_EQ(SaveToBytes(album), SaveToBytes(fresh));
}

TEST(AlbumViews, NameViewsReadAndWriteEntries)
{
    TAlbum album;
    AddEntry(album, { "a.ss", "a.jpg", "A" });
    AddEntry(album, { "b.ss", "b.jpg", "B" });
    TStrings* files = album.FileNames();
    TStrings* images = album.ImageFileNames();
    EXPECT_EQ(files->ToStringList(), QStringList({ "a.ss", "b.ss" }));
    EXPECT_EQ(images->ToStringList(), QStringList({ "a.jpg", "b.jpg" }));

    // Put changes one field of an existing entry; Insert adds a whole new entry with only that
    // view's field set.
    files->Put(1, "c.ss");
    images->Put(0, "z.jpg");
    EXPECT_EQ(Entries(album), QList<Entry>({ { "a.ss", "z.jpg", "A" }, { "c.ss", "b.jpg", "B" } }));
    files->Insert(1, "new.ss");
    // Index 3 equals the count, so this Insert appends a fourth entry.
    images->Insert(3, "last.jpg");
    EXPECT_EQ(Entries(album),
        QList<Entry>(
            { { "a.ss", "z.jpg", "A" }, { "new.ss", "", "" }, { "c.ss", "b.jpg", "B" }, { "", "last.jpg", "" } }));
    // Deleting through the image view removes the whole entry, so the file view loses "a.ss" as
    // well.
    images->Delete(0);
    EXPECT_EQ(files->ToStringList(), QStringList({ "new.ss", "c.ss", "" }));

    for (TStrings* view : { files, images }) {
        // With three entries, index 3 is out of range for Get, Put and Delete, and -1 is out of
        // range for Put. Insert accepts up to the count, so 4 is refused. Every refused call
        // throws EStringListError and leaves the count at 3.
        EXPECT_THROW(view->Get(3), EStringListError);
        EXPECT_THROW(view->Put(-1, "x"), EStringListError);
        EXPECT_THROW(view->Insert(4, "x"), EStringListError);
        EXPECT_THROW(view->Delete(3), EStringListError);
    }
    EXPECT_EQ(album.Count(), 3);

    // Clearing the picture names clears the whole album.
    images->Clear();
    EXPECT_EQ(album.Count(), 0);

    album.BackgroundSoundProperties()->PlaylistCollection()->AddFile("one.mp3");
    // The sound view reads and writes the FileName of each playlist item.
    EXPECT_EQ(album.GetSoundFileNames()->ToStringList(), QStringList({ "one.mp3" }));
    album.GetSoundFileNames()->Put(0, "two.mp3");
    EXPECT_EQ(album.BackgroundSoundProperties()->PlaylistCollection()->Items(0)->FileName(), "two.mp3");
}
