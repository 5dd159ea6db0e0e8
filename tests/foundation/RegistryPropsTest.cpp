/*
 * Checks that the property persistence routines store a TSettings object and read it back, once
 * through the registry and once through INI files, and compares the stored form as well as the
 * loaded values. Registry cases write below kKey and then open the raw keys with TRegistry to
 * check value names, types and text, before loading into a fresh object. INI cases write files in
 * the fixture's sandbox and compare exact bytes. Any change to key order, line ends or section
 * layout in the writers fails here.
 */
#include "PropsTestClasses.h"

#include "foundation/persistence/QvPropStorage.h"
#include "foundation/persistence/QvRegIniFile.h"
#include "tests/support/TestSupport.h"

using namespace propstest;
using testsupport::SandboxTest;

namespace {

// Every registry case works below this one path, each under its own section name (Options,
// Nothing, History, Empty, NoCount, Hostile).
const QString kKey = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\Test");

}  // namespace

class RegistryProps : public SandboxTest {};

// The values are chosen to stress the text form: a negative integer, a one-member set, a double
// that must parse back exactly, a caption with a CR LF pair, a set inside the nested font, a list
// entry with spaces at both ends, a collection item and the plain extra field.
TEST_F(RegistryProps, EveryKindRoundTripsThroughTheRegistry)
{
    TSettings saved;
    saved.SetInterval(-1);
    saved.SetModes({mdSecond});
    saved.SetRatio(0.1);
    saved.SetCaption(QStringLiteral("Line one\r\nline two"));
    saved.Font()->SetStyle({fsItalic, fsUnderline});
    saved.Lines()->Add(QStringLiteral(" a "));
    saved.AddItem(QStringLiteral("song.mp3"), 40, 2000);
    saved.extra = QStringLiteral("x");
    SavePropsToRegistry(kKey, QStringLiteral("Options"), &saved);

    // Sections are sub-keys; lists and collections are sub-keys of the section; values are text.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey + QStringLiteral("\\Options")));
    // Even an integer property is stored as a string value. The only registry integer in these
    // cases is the Count that WriteStrings writes in StringListsAsNumberedValues.
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Interval")), rdString);
    EXPECT_EQ(registry.ReadString(QStringLiteral("Interval")), QStringLiteral("-1"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("FontStyle")), QStringLiteral("[fsItalic,fsUnderline]"));
    // A collection's count sits in the section itself as "<name>.Count", while its items go into
    // the Playlist sub-key checked below.
    EXPECT_EQ(registry.ReadString(QStringLiteral("Playlist.Count")), QStringLiteral("1"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Extra")), QStringLiteral("x"));
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey + QStringLiteral("\\Options\\Lines")));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Count")), QStringLiteral("1"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Item0")), QStringLiteral(" a "));
    EXPECT_TRUE(registry.KeyExists(kKey + QStringLiteral("\\Options\\Playlist")));
    // A nested object's list sits beside the section, joined with ".".
    EXPECT_TRUE(registry.KeyExists(kKey + QStringLiteral("\\Options.BackgroundFiles")));

    TSettings loaded;
    LoadPropsFromRegistry(kKey, QStringLiteral("Options"), &loaded);
    EXPECT_EQ(loaded.Interval(), -1);
    EXPECT_EQ(loaded.Modes(), TSet<TMode>({mdSecond}));
    EXPECT_EQ(loaded.Ratio(), 0.1);
    // The line break comes back as data here, although the INI writer refuses this same value in
    // AValueThatWouldBreakALineIsRefusedAndTheFileKept.
    EXPECT_EQ(loaded.Caption(), QStringLiteral("Line one\r\nline two"));
    EXPECT_EQ(loaded.Font()->Style(), TFontStyles({fsItalic, fsUnderline}));
    EXPECT_EQ(loaded.Lines()->ToStringList(), QStringList{QStringLiteral(" a ")});
    ASSERT_EQ(loaded.Playlist()->Count(), 1);
    EXPECT_EQ(loaded.Item(0)->Volume(), 40);
    EXPECT_EQ(loaded.extra, QStringLiteral("x"));

    // Saving again with an empty list removes the list's sub-key.
    loaded.Lines()->Clear();
    SavePropsToRegistry(kKey, QStringLiteral("Options"), &loaded);
    // An emptied property list loses its whole sub-key. WriteStrings behaves differently: it keeps
    // a Count of 0 for an empty list.
    EXPECT_FALSE(registry.KeyExists(kKey + QStringLiteral("\\Options\\Lines")));
}

// Covers both kinds of value: one set before the load (Interval 77) and one left at its
// constructor default (extra).
TEST_F(RegistryProps, LoadingFromAMissingKeyKeepsTheValues)
{
    TSettings settings;
    settings.SetInterval(77);
    LoadPropsFromRegistry(kKey, QStringLiteral("Nothing"), &settings);
    EXPECT_EQ(settings.Interval(), 77);
    EXPECT_EQ(settings.extra, QStringLiteral("extra value"));
}

// A Count of 3 does not by itself make three items; an item is created only when at least one of
// its keys is present.
TEST_F(RegistryProps, ACollectionItemIsPresentWhenAnyOfItsKeysIs)
{
    // Written by hand: the first item lacks its first key (FileName), the third has no key at all.
    {
        // The inner scope destroys ini before LoadPropsFromRegistry opens the same section.
        TRegistryIniFile ini(kKey);
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("Playlist.Count"), QStringLiteral("3"));
        ini.WriteString(QStringLiteral("Options\\Playlist"), QStringLiteral("Item0_Volume"), QStringLiteral("40"));
        ini.WriteString(QStringLiteral("Options\\Playlist"), QStringLiteral("Item1_FileName"), QStringLiteral("b.mp3"));
    }
    TSettings loaded;
    LoadPropsFromRegistry(kKey, QStringLiteral("Options"), &loaded);
    // Traced: Item0 exists through its Volume key and Item1 through its FileName key, while Item2
    // has no key at all. So 2 of the 3 counted items load, in their order, and the save below
    // writes the real count of 2 over the hand-written 3.
    ASSERT_EQ(loaded.Playlist()->Count(), 2);
    EXPECT_EQ(loaded.Item(0)->Volume(), 40);
    EXPECT_EQ(loaded.Item(1)->FileName(), QStringLiteral("b.mp3"));

    SavePropsToRegistry(kKey, QStringLiteral("Options"), &loaded);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey + QStringLiteral("\\Options")));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Playlist.Count")), QStringLiteral("2"));
}

// WriteStrings stores each entry under its index as the value name, adds an integer Count, and
// replaces whatever the section held before.
TEST_F(RegistryProps, StringListsAsNumberedValues)
{
    TQvRegistryIniFile ini(kKey);
    TStringList lines;
    lines.Add(QStringLiteral("first"));
    lines.Add(QString());
    lines.Add(QStringLiteral("third = 3"));
    ini.WriteString(QStringLiteral("History"), QStringLiteral("Stale"), QStringLiteral("gone"));
    ini.WriteStrings(QStringLiteral("History"), &lines);

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey + QStringLiteral("\\History")));
    TStringList names;
    registry.GetValueNames(&names);
    // Only the three indexed values and Count remain, so the Stale value written first was
    // removed.
    EXPECT_EQ(names.ToStringList(), QStringList({"0", "1", "2", "Count"}));
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Count")), rdInteger);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Count")), 3);

    TQvRegistryIniFile reader(kKey);
    // A fresh reader gets back the empty middle entry, and the text containing " = " unchanged.
    EXPECT_EQ(reader.ReadStringList(QStringLiteral("History"))->ToStringList(), lines.ToStringList());

    TStringList empty;
    ini.WriteStrings(QStringLiteral("Empty"), &empty);
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey + QStringLiteral("\\Empty")));
    registry.GetValueNames(&names);
    EXPECT_EQ(names.ToStringList(), QStringList{QStringLiteral("Count")});
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Count")), 0);

    TStringList result;
    result.Add(QStringLiteral("old"));
    // Without a Count value nothing is read, and the target is still emptied, so "old" is dropped.
    reader.ReadStrings(QStringLiteral("NoCount"), &result);
    EXPECT_EQ(result.Count(), 0);

    // A hostile count is bounded by the values present; a missing value reads as empty.
    ini.WriteString(QStringLiteral("Hostile"), QStringLiteral("0"), QStringLiteral("a"));
    ini.WriteString(QStringLiteral("Hostile"), QStringLiteral("2"), QStringLiteral("c"));
    // Traced: Count claims 2000000000, but the highest value present is "2". So three entries are
    // read, and the missing "1" becomes an empty string.
    ini.WriteInteger(QStringLiteral("Hostile"), QStringLiteral("Count"), 2000000000);
    reader.ReadStrings(QStringLiteral("Hostile"), &result);
    EXPECT_EQ(result.ToStringList(), QStringList({"a", "", "c"}));
    // Count is now written as the text "-5". A negative count reads no entries and still clears
    // the three entries from before.
    ini.WriteString(QStringLiteral("Hostile"), QStringLiteral("Count"), QStringLiteral("-5"));
    reader.ReadStrings(QStringLiteral("Hostile"), &result);
    EXPECT_EQ(result.Count(), 0);
}

// ---- INI files ----

class IniFileProps : public SandboxTest {};

// The include list limits saving to Ratio and Playlist, yet Extra is still written. The [Other]
// section and the existing Old=x line keep their bytes, and new keys follow Old=x: first the
// listed ones in name order, then Extra. The collection's items go into a "[Style\\Playlist]"
// section, with their keys in name order.
TEST_F(IniFileProps, SavesIntoTheFileBesideItsOtherSections)
{
    const QString file = sandbox.WriteFile(QStringLiteral("Settings.ini"), "[Other]\r\nkeep=1\r\n\r\n[Style]\r\nOld=x\r\n");
    TSettings settings;
    settings.SetRatio(1.5);
    settings.AddItem(QStringLiteral("s.mp3"), 9, 3);
    TStringList include;
    include.Add(QStringLiteral("Ratio"));
    include.Add(QStringLiteral("Playlist"));
    SavePropsToIniFile(file, QStringLiteral("Style"), &settings, &include);
    EXPECT_EQ(testsupport::ReadFileBytes(file),
              QByteArray("[Other]\r\nkeep=1\r\n\r\n"
                         "[Style]\r\nOld=x\r\nPlaylist.Count=1\r\nRatio=1.5\r\nExtra=extra value\r\n\r\n"
                         "[Style\\Playlist]\r\nItem0_FileName=s.mp3\r\nItem0_Start=3\r\nItem0_Volume=9\r\n\r\n"));

    TSettings loaded;
    LoadPropsFromIniFile(file, QStringLiteral("Style"), &loaded);
    EXPECT_EQ(loaded.Ratio(), 1.5);
    ASSERT_EQ(loaded.Playlist()->Count(), 1);
    EXPECT_EQ(loaded.Item(0)->Start(), 3);

    TSettings untouched;
    untouched.SetInterval(5);
    // A missing file is not an error: nothing is thrown, and Interval keeps its value of 5.
    LoadPropsFromIniFile(sandbox.FilePath(QStringLiteral("missing.ini")), QStringLiteral("Style"), &untouched);
    EXPECT_EQ(untouched.Interval(), 5);
}

// A caption containing CR LF would split its INI line, so the save throws and the file still holds
// exactly its earlier bytes.
TEST_F(IniFileProps, AValueThatWouldBreakALineIsRefusedAndTheFileKept)
{
    const QByteArray before("[Style]\r\nCaption=old\r\n\r\n");
    const QString file = sandbox.WriteFile(QStringLiteral("Settings.ini"), before);
    TSettings settings;
    settings.SetCaption(QStringLiteral("two\r\nlines"));
    EXPECT_ANY_THROW(SavePropsToIniFile(file, QStringLiteral("Style"), &settings));
    EXPECT_EQ(testsupport::ReadFileBytes(file), before);
}
