/*
 * Checks that SavePropsToIni and LoadPropsFromIni carry every kind of published property through
 * INI text, using the recording INI and settings types of the propstest namespace. Fill sets most
 * properties away from their defaults, and kSettingsText is the exact text a save must give. The
 * first two tests therefore form a round trip: save from Fill, load into fresh settings, save
 * again to the same text. Later tests feed malformed or partial text, changed collection counts,
 * include lists and storage callbacks, and check which values change and which stay as they were.
 */
#include "PropsTestClasses.h"

#include "foundation/documents/SlideShow4.h"
#include "foundation/persistence/QvExMemIni.h"
#include "foundation/persistence/QvProps.h"
#include "foundation/persistence/QvPropStorage.h"
#include "foundation/QvUtils/QvPropInfoList.h"

#include <gtest/gtest.h>

using namespace propstest;

namespace {

// The caption has outer blanks that a save drops, while the line " first " keeps them; the two
// items differ in volume and start.
void Fill(TSettings& s)
{
    s.SetInterval(2500);
    s.SetBig(-9000000000LL);
    s.SetEnabled(false);
    s.SetMode(mdThird);
    s.SetModes({mdFirst, mdThird});
    s.SetRatio(1.5);
    s.SetScale(0.25f);
    s.SetLetter(QLatin1Char('z'));
    s.SetCaption(QStringLiteral("  Caption with blanks\t"));
    s.Font()->SetName(QStringLiteral("DejaVu Sans"));
    s.Font()->SetSize(12);
    s.Font()->SetStyle({fsBold});
    s.Lines()->Add(QStringLiteral(" first "));
    s.Lines()->Add(QStringLiteral("second"));
    s.AddItem(QStringLiteral("a.mp3"), 80, 1000);
    s.AddItem(QStringLiteral("b.mp3"), 100, 0);
    s.Background()->SetColor(255);
    s.Background()->SetKind(mdSecond);
}

// Keys in the main section appear in alphabetical order with Extra last. The font and background
// are flattened into prefixed keys, and Playlist keeps only its count here. BackgroundFiles and
// Extra are not set by Fill, so their values are the settings' own.
const char* const kSettingsText =
    "[Settings]\n"
    "BackgroundColor=255\n"
    "BackgroundKind=mdSecond\n"
    "Big=-9000000000\n"
    "Caption=Caption with blanks\n"
    "Enabled=False\n"
    "FontCharset=1\n"
    "FontColor=0\n"
    "FontHeight=-16\n"
    "FontName=DejaVu Sans\n"
    "FontPitch=fpDefault\n"
    "FontSize=12\n"
    "FontStyle=[fsBold]\n"
    "Interval=2500\n"
    "Letter=z\n"
    "Mode=mdThird\n"
    "Modes=[mdFirst,mdThird]\n"
    "Playlist.Count=2\n"
    "Ratio=1.5\n"
    "Scale=0.25\n"
    "Extra=extra value\n"
    "[Settings.BackgroundFiles]\n"
    "Count=1\n"
    "Item0=default.jpg\n"
    "[Settings\\Lines]\n"
    "Count=2\n"
    "Item0= first \n"
    "Item1=second\n"
    "[Settings\\Playlist]\n"
    "Item0_FileName=a.mp3\n"
    "Item0_Start=1000\n"
    "Item0_Volume=80\n"
    "Item1_FileName=b.mp3\n"
    "Item1_Start=0\n"
    "Item1_Volume=100";

}  // namespace

TEST(PropsStorage, SavesEveryKindWithTheExactKeyTexts)
{
    TSettings settings;
    Fill(settings);
    TRecordingIni ini;
    SavePropsToIni(&ini, QStringLiteral("Settings"), &settings);
    EXPECT_EQ(ini.Text(), QString::fromLatin1(kSettingsText));
    // Every list and collection sub-section is erased before it is written; children use ".".
    EXPECT_EQ(ini.erased, QStringList({"Settings.BackgroundFiles", "Settings\\Lines", "Settings\\Playlist"}));
}

TEST(PropsStorage, LoadsWhatItSaved)
{
    TRecordingIni ini;
    ini.SetText(QString::fromLatin1(kSettingsText));
    TSettings settings;
    // Extra is cleared and a third playlist item added first, so the load has to restore Extra and
    // rebuild the playlist to two items. The lower-case section name shows that section lookup
    // ignores case.
    settings.extra.clear();
    settings.AddItem(QStringLiteral("old.mp3"), 5, 5);
    LoadPropsFromIni(&ini, QStringLiteral("settings"), &settings);

    EXPECT_EQ(settings.Interval(), 2500);
    EXPECT_EQ(settings.Big(), -9000000000LL);
    EXPECT_FALSE(settings.Enabled());
    EXPECT_EQ(settings.Mode(), mdThird);
    EXPECT_EQ(settings.Modes(), TSet<TMode>({mdFirst, mdThird}));
    EXPECT_EQ(settings.Ratio(), 1.5);
    EXPECT_EQ(settings.Scale(), 0.25f);
    EXPECT_EQ(settings.Letter(), QLatin1Char('z'));
    // The trailing tab and leading blanks are gone, unlike the blanks kept in the list lines
    // below.
    EXPECT_EQ(settings.Caption(), QStringLiteral("Caption with blanks"));
    EXPECT_EQ(settings.Font()->Name(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(settings.Font()->Height(), -16);
    EXPECT_EQ(settings.Font()->Style(), TFontStyles({fsBold}));
    EXPECT_EQ(settings.Lines()->ToStringList(), QStringList({" first ", "second"}));
    ASSERT_EQ(settings.Playlist()->Count(), 2);
    EXPECT_EQ(settings.Item(0)->FileName(), QStringLiteral("a.mp3"));
    EXPECT_EQ(settings.Item(0)->Volume(), 80);
    EXPECT_EQ(settings.Item(0)->Start(), 1000);
    EXPECT_EQ(settings.Item(1)->FileName(), QStringLiteral("b.mp3"));
    EXPECT_EQ(settings.Background()->Color(), 255);
    EXPECT_EQ(settings.Background()->Kind(), mdSecond);
    EXPECT_EQ(settings.extra, QStringLiteral("extra value"));

    // Saving what was loaded gives the same text again.
    TRecordingIni again;
    SavePropsToIni(&again, QStringLiteral("Settings"), &settings);
    EXPECT_EQ(again.Text(), QString::fromLatin1(kSettingsText));
}

TEST(PropsStorage, HostileTextLoadsWithoutHarm)
{
    TRecordingIni ini;
    ini.SetText(QStringLiteral(
        "[S]\n"
        "Interval=twelve\n"
        "Big=99999999999999999999999\n"
        "Enabled=  TRUE \n"
        "Mode=mdFourth\n"
        "Modes=[mdSecond, bogus,\"mdThird\" ,mdthird]\n"
        "Ratio=1,5\n"
        "Scale=1e999\n"
        "Letter=\n"
        "FontSize=abc\n"
        "FontStyle=[]\n"
        "FontPitch=12\n"
        "Playlist.Count=2000000000\n"
        "[S\\Lines]\n"
        "Count=999999999\n"
        "Item0=only\n"
        "Item1=two\n"
        "Item3=after a hole\n"
        "[S\\Playlist]\n"
        "Item0_FileName=x.mp3\n"
        "Item0_Volume=300\n"
        "Item0_Start=-7\n"
        "Item1_FileName=y.mp3\n"
        "Item1_Volume=-3\n"));
    TSettings settings;
    settings.Font()->SetStyle({fsItalic});
    settings.SetEnabled(false);
    LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);

    EXPECT_EQ(settings.Interval(), 0);  // no number: 0
    EXPECT_EQ(settings.Big(), 0);
    // "  TRUE " is read after trimming and without regard to case, overriding the false set before
    // the load.
    EXPECT_TRUE(settings.Enabled());
    EXPECT_EQ(settings.Mode(), mdFirst);  // unknown name: unchanged
    // The stray name "bogus" is dropped; the quoted "mdThird" and the lower-case duplicate both
    // reduce to the one element.
    EXPECT_EQ(settings.Modes(), TSet<TMode>({mdSecond, mdThird}));
    // A comma is not taken as a decimal point, so Ratio keeps its value, while 1e999 overflows to
    // infinity instead of being refused.
    EXPECT_EQ(settings.Ratio(), 1.0);     // unparsable float: unchanged
    EXPECT_TRUE(std::isinf(settings.Scale()));
    // An empty Letter leaves the current letter; FontStyle=[] clears the italic set before the
    // load; a numeric FontPitch leaves fpDefault.
    EXPECT_EQ(settings.Letter(), QLatin1Char('a'));
    EXPECT_EQ(settings.Font()->Size(), 0);
    EXPECT_TRUE(settings.Font()->Style().IsEmpty());
    EXPECT_EQ(settings.Font()->Pitch(), fpDefault);
    // Counts are bounded by the entries present.
    EXPECT_EQ(settings.Lines()->ToStringList(), QStringList({"only", "two"}));
    ASSERT_EQ(settings.Playlist()->Count(), 2);
    EXPECT_EQ(settings.Item(0)->Volume(), 100);  // clamped by the setter
    EXPECT_EQ(settings.Item(0)->Start(), -7);
    EXPECT_EQ(settings.Item(1)->Volume(), 0);
    // The bound on reads shows that the huge counts were not walked entry by entry.
    EXPECT_LT(ini.reads, 200);
}

TEST(PropsStorage, CollectionCountsDecideBetweenRebuildAndUpdateInPlace)
{
    TSettings settings;
    for (int i = 0; i < 3; ++i) settings.AddItem(QStringLiteral("f%1").arg(i), 50, i);
    TItem* first = settings.Item(0);

    TRecordingIni ini;
    SavePropsToIni(&ini, QStringLiteral("S"), &settings);
    // Only the sub-section changes, so the stored count (3) still matches the present count.
    ini.WriteString(QStringLiteral("S\\Playlist"), QStringLiteral("Item0_FileName"), QStringLiteral("changed"));
    LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
    EXPECT_EQ(settings.Item(0), first);  // same count: read in place
    EXPECT_EQ(settings.Item(0)->FileName(), QStringLiteral("changed"));

    ini.WriteString(QStringLiteral("S"), QStringLiteral("Playlist.Count"), QStringLiteral("2"));
    LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
    // After the rebuild, the items are read from a sub-section that still holds three entries;
    // only the first two are taken.
    ASSERT_EQ(settings.Playlist()->Count(), 2);  // other count: cleared and made anew
    EXPECT_EQ(settings.Item(1)->FileName(), QStringLiteral("f1"));

    // Zero and negative counts both empty the collection, even after an item was added just
    // before.
    for (const char* count : {"-4", "0"}) {
        settings.AddItem(QStringLiteral("extra"), 1, 1);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("Playlist.Count"), QString::fromLatin1(count));
        LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
        EXPECT_EQ(settings.Playlist()->Count(), 0) << count;
    }
    // A count that is no number keeps the present count.
    settings.AddItem(QStringLiteral("kept"), 1, 1);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Playlist.Count"), QStringLiteral("many"));
    LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
    ASSERT_EQ(settings.Playlist()->Count(), 1);
    // With the count kept at one, the item is read in place from Item0, whose file name was
    // changed above.
    EXPECT_EQ(settings.Item(0)->FileName(), QStringLiteral("changed"));
}

TEST(PropsStorage, ACollectionItemIsPresentWhenAnyOfItsKeysIs)
{
    // Item keys as a hand edit or another program may leave them: (stored count, item lines,
    // file names of the items loaded).
    const struct {
        const char* count;
        const char* items;
        QStringList fileNames;
    } cases[] = {
        {"1", "Item0_Start=5\nItem0_Volume=40\n", {""}},                      // first key missing
        {"2", "Item0_Volume=40\nItem1_FileName=b.mp3\n", {"", "b.mp3"}},      // one key each
        {"3", "Item0_FileName=a.mp3\nItem2_FileName=c.mp3\n", {"a.mp3"}},     // no key ends the items
        {"2", "Item1_Start=9\n", {}},
    };
    for (const auto& c : cases) {
        TRecordingIni ini;
        ini.SetText(QStringLiteral("[S]\nPlaylist.Count=%1\n[S\\Playlist]\n%2").arg(QLatin1String(c.count), QLatin1String(c.items)));
        TSettings settings;
        LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
        QStringList fileNames;
        for (int i = 0; i < settings.Playlist()->Count(); ++i) fileNames.append(settings.Item(i)->FileName());
        EXPECT_EQ(fileNames, c.fileNames) << c.items;
        if (!fileNames.isEmpty() && fileNames.first().isEmpty()) {
            EXPECT_EQ(settings.Item(0)->Volume(), 40) << c.items;
        }

        // What was loaded is what the next save keeps.
        TRecordingIni saved;
        SavePropsToIni(&saved, QStringLiteral("S"), &settings);
        // The saved count follows the items actually loaded, not the count stored in the text.
        EXPECT_EQ(saved.ReadString(QStringLiteral("S"), QStringLiteral("Playlist.Count"), QString()),
                  QString::number(c.fileNames.size()))
            << c.items;
    }

    // The show's playlist entry the way another program wrote it: no EndTime, its first key.
    TExMemIniFile document;
    document.WriteString(QStringLiteral("Sound"), QStringLiteral("PlaylistCollection.Count"), QStringLiteral("1"));
    document.WriteString(QStringLiteral("Sound\\PlaylistCollection"), QStringLiteral("Item0_FileName"), QStringLiteral("song.mp3"));
    document.WriteString(QStringLiteral("Sound\\PlaylistCollection"), QStringLiteral("Item0_VolumePercent"), QStringLiteral("60"));
    TSoundProperties sound;
    LoadPropsFromIni(&document, QStringLiteral("Sound"), &sound);
    ASSERT_EQ(sound.PlaylistCollection()->Count(), 1);
    EXPECT_EQ(sound.PlaylistCollection()->Items(0)->FileName(), QStringLiteral("song.mp3"));
    // The entry's missing keys do not stop the load; the item still counts and keeps the keys it
    // has.
    EXPECT_EQ(sound.PlaylistCollection()->Items(0)->VolumePercent(), 60);
    SavePropsToIni(&document, QStringLiteral("Sound"), &sound);
    EXPECT_EQ(document.ReadString(QStringLiteral("Sound"), QStringLiteral("PlaylistCollection.Count"), QString()), QStringLiteral("1"));
}

TEST(PropsStorage, EmptyValuesListsAndMissingKeys)
{
    TSettings settings;
    settings.SetCaption(QString());
    TRecordingIni ini;
    // The stale Lines section written beforehand must be removed by a save of an empty list.
    ini.WriteString(QStringLiteral("S\\Lines"), QStringLiteral("Count"), QStringLiteral("1"));
    SavePropsToIni(&ini, QStringLiteral("S"), &settings);
    // An empty string writes its key; an empty list leaves no sub-section; an empty collection
    // still writes its count.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Caption"), QStringLiteral("missing")), QString());
    EXPECT_FALSE(ini.Text().contains(QStringLiteral("[S\\Lines]")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Playlist.Count"), QString()), QStringLiteral("0"));

    // Missing keys leave values, though a string loses its outer blanks.
    TRecordingIni empty;
    settings.SetCaption(QStringLiteral(" padded "));
    settings.SetInterval(42);
    settings.Lines()->Add(QStringLiteral("kept"));
    LoadPropsFromIni(&empty, QStringLiteral("S"), &settings);
    EXPECT_EQ(settings.Caption(), QStringLiteral("padded"));
    EXPECT_EQ(settings.Interval(), 42);
    EXPECT_EQ(settings.Lines()->Count(), 1);
}

TEST(PropsStorage, IncludeListsKeepNameOrder)
{
    TSettings settings;
    settings.Lines()->Add(QStringLiteral("x"));
    TStringList include;
    include.Add(QStringLiteral("mode"));
    include.Add(QStringLiteral("LINES"));
    include.Add(QStringLiteral("Enabled"));
    include.Add(QStringLiteral("NotAProperty"));
    TRecordingIni ini;
    SavePropsToIni(&ini, QStringLiteral("S"), &settings, &include);
    // Include names match regardless of case, and an unknown name is skipped. Output keeps
    // property-name order, not include order. Extra is written although it is not listed.
    EXPECT_EQ(ini.Text(), QStringLiteral("[S]\nEnabled=True\nMode=mdFirst\nExtra=extra value\n[S\\Lines]\nCount=1\nItem0=x"));

    // Names come back with the properties' own case, in name order.
    EXPECT_EQ(GetStoredPropNames(&settings, &include)->ToStringList(), QStringList({"Enabled", "Lines", "Mode"}));
    const TPropInfoList list(&settings, TypeKindBit(tkEnumeration) | TypeKindBit(tkInteger), nullptr);
    EXPECT_EQ(list.Count(), 3);  // Enabled, Interval, Mode
    EXPECT_EQ(list.Find(QStringLiteral("INTERVAL"))->Name, QStringLiteral("Interval"));
    EXPECT_EQ(list.Find(QStringLiteral("Caption")), nullptr);
    // Delete(0) removes Enabled, leaving two entries, so Lines moves to index 0 and index 2 is out
    // of range.
    TPropInfoList copy(&settings, tkProperties, &include);
    copy.Delete(0);
    EXPECT_EQ(copy.Items(0)->Name, QStringLiteral("Lines"));
    EXPECT_THROW(copy.Items(2), EListError);
    // A null object gives an empty list, not an error.
    EXPECT_EQ(TPropInfoList(nullptr, tkAny).Count(), 0);
}

TEST(PropsStorage, ExtraStringValuesFollowTheirStoreFlag)
{
    TSettings settings;
    TRecordingIni ini;
    SavePropsToIni(&ini, QStringLiteral("S"), &settings);
    // Hidden is not written by a save, yet a value already in the file is loaded into it.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Hidden"), QStringLiteral("absent")), QStringLiteral("absent"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Hidden"), QStringLiteral("stored earlier"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Extra"), QStringLiteral("new extra"));
    LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
    EXPECT_EQ(settings.hidden, QStringLiteral("stored earlier"));
    EXPECT_EQ(settings.extra, QStringLiteral("new extra"));
}

TEST(PropsStorage, CallbacksAndErrors)
{
    TSettings settings;
    TPropsStorage storage;
    storage.SetAObject(&settings);
    EXPECT_EQ(storage.SubSectionSeparator(), QStringLiteral("."));
    // Without a callback a read gives an empty text, not the default.
    EXPECT_EQ(storage.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")), QString());
    storage.SetPrefix(QStringLiteral("P_"));
    // The prefix goes in front of every key name, so the read callback below sees P_Interval
    // rather than Interval.
    EXPECT_EQ(storage.MakeKeyName(QStringLiteral("Name")), QStringLiteral("P_Name"));

    // Store errors reach the caller.
    storage.OnWriteString = [](const QString&, const QString&, const QString&) { throw EWriteError(QStringLiteral("disk full")); };
    EXPECT_THROW(storage.StoreProperty(GetPropInfo(&settings, QStringLiteral("Interval"))), EWriteError);

    // A failing read of one property does not stop the next.
    storage.OnReadString = [](const QString&, const QString& item, const QString&) -> QString {
        if (item == QStringLiteral("P_Interval")) throw EReadError(QStringLiteral("bad"));
        return QStringLiteral("mdSecond");
    };
    TStringList names;
    names.Add(QStringLiteral("Interval"));
    names.Add(QStringLiteral("Unknown"));
    names.Add(QStringLiteral("Mode"));
    // The throw for Interval leaves it at its starting 3000, the unknown name is skipped, and Mode
    // is still read from the callback's text.
    storage.LoadProperties(&names);
    EXPECT_EQ(settings.Interval(), 3000);
    EXPECT_EQ(settings.Mode(), mdSecond);
}
