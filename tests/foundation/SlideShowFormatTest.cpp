// The ".ss" text: the exact layout of what is written, round trips, older format versions and
// hostile input.

#include "foundation/persistence/QvExMemIni.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowComponents4.h"
#include "foundation/documents/SlideShowIni4.h"
#include "tests/foundation/DocumentTestKit.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

using documenttest::LoadFromBytes;
using documenttest::Lines;
using documenttest::SaveToBytes;
using documenttest::SectionLines;

// Builds the expected lines for a font stored under prefix from the show's default font. Each font
// of the default show below is expected to match it.
QStringList FontLines(const QString& prefix)
{
    return documenttest::FontLines(prefix, *SlideShowDefaultFont(), QStringLiteral("0"));
}

// Reads a saved text back with the memory INI class and returns its section names in the order
// ReadSections gives them; SlidesGiveLinesAndIndexedSectionsInWriterOrder compares that order with
// writer order.
QStringList SectionNames(const QByteArray& document)
{
    TMemoryStream stream;
    stream.WriteBuffer(document.constData(), document.size());
    // WriteBuffer leaves the position at the end; without rewinding, LoadFromStream would start
    // there and find nothing.
    stream.SetPosition(0);
    TExMemIniFile ini;
    ini.LoadFromStream(&stream);
    TStringList sections;
    ini.ReadSections(&sections);
    return sections.ToStringList();
}

} // namespace

TEST(SlideShowFormat, DefaultShowIsWrittenExactly)
{
    TSlideShow show;
    // The whole default document is compared byte for byte, and even an empty show writes the File
    // and Slides headers. Within a section, keys come in case-insensitive name order, so
    // Synchronization comes before SynchWithSlidePlaylists. Nested objects flatten into prefixed
    // keys such as BackgroundPropertiesBkColor, while collections write "<name>.Count". The empty
    // DisabledEffects list and SoundDisabled are not written at all.
    QStringList expected = { "[File]", "FormatVersion=2.6", "", "[Slides]", "", "[Settings]", "AntiAliasingType=atNone",
        "AutoClose=False", "AutoRepeat=True", "AutoShuffle=False", "BackgroundVolumePercent=100", "Captions=True",
        "HideMouseCursor=False", "Info=False", QString::fromUtf8("InfoTextTemplate=&fn (&fs \u2022 &fd &ft) &p/&P"),
        "LeftMouseClickCommand=mcDefault", "MonitorIndex=-1", "OutputGUID=",
        "PopupMenuCommands=[fcNext,fcPrev,fcFirstSlide,fcLastSlide,fcPause,fcGoto,fcCopy,fcSave,fcPrint,fcRotate,"
        "fcShowInfo,fcShowCaptions,fcMute,fcClose]",
        "ProportionalTextSize=False", "RightMouseClickCommand=mcDefault", "ShowStartScreen=False", "ShowTimer=False",
        "ShowToolbar=False", "SlideShowType=stExecutable", "SlideVolumePercent=100", "Synchronization=snNone",
        "SynchWithSlidePlaylists=False", "ToolbarCommands=[fcNext,fcPrev,fcFirstSlide,fcPause,fcClose]",
        "ToolbarHorzPosition=hpCenter", "ToolbarVertPosition=vpTop", "TransparentLabels=False", "",
        "[Settings\\GlobalSlideProperties]", "AutomaticAdvance=True", "AutomaticMode=amInterval",
        "BackgroundPropertiesBackgroundType=btColor", "BackgroundPropertiesBkColor=-16777201",
        "BackgroundPropertiesGradientBeginColor=16711680", "BackgroundPropertiesGradientEndColor=0",
        "BackgroundPropertiesGradientFillStyle=gfHorz", "BackgroundPropertiesPictureFileName=", "BkColor=-16777201",
        "CaptionAlignment=taCenter" };
    // The font lines sit between CaptionAlignment and CaptionHorzPosition, as name order puts
    // them.
    expected += FontLines("CaptionFont");
    expected += QStringList { "CaptionHorzPosition=hpCenter", "CaptionVertPosition=vpBottom", "CenterImage=True",
        "EffectDuration=1500", "EffectPath=", "EffectType=etNone", "FitImage=True" };
    expected += FontLines("InfoTextFont");
    expected += QStringList { "Interval=3000", "ManualAdvance=True", "Mode=smManual", "PreTimer=False",
        "StretchImage=False", "", "[Settings\\BackgroundSoundProperties]", "AutoRepeat=False", "AutoShuffle=False",
        "PlaylistCollection.Count=0", "", "[Settings\\StartScreenProperties]", "ActiveView=svFilmstrip",
        "BkColor=-16777201", "ButtonAlwaysBorder=False" };
    expected += FontLines("ButtonFont");
    expected += FontLines("CaptionFont");
    expected += QStringList { "FormLayoutPropertiesLayoutMode=lmFullscreen", "FormLayoutPropertiesPercentHeight=70",
        "FormLayoutPropertiesPercentWidth=70", "FormLayoutPropertiesPixelHeight=440",
        "FormLayoutPropertiesPixelWidth=620", "FormLayoutPropertiesSizeUnit=suPercent",
        "FormLayoutPropertiesWindowBorderStyle=wbDialog", "FormLayoutPropertiesWindowCaption=", "ThumbHeight=64",
        "ThumbWidth=64", "", "[Settings\\FormLayoutProperties]", "LayoutMode=lmFullscreen", "PercentHeight=70",
        "PercentWidth=70", "PixelHeight=440", "PixelWidth=620", "SizeUnit=suPercent", "WindowBorderStyle=wbDialog",
        "WindowCaption=", "" };
    EXPECT_EQ(SaveToBytes(show), Lines(expected));
}

TEST(SlideShowFormat, SlidesGiveLinesAndIndexedSectionsInWriterOrder)
{
    TSlideShow show;
    TSlideItem* first = show.AddFile(QStringLiteral("pics/a.jpg"));
    first->SetSoundType(stPlayList);
    first->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("song.mp3"))->SetVolumePercent(80);
    TSlideProperties own;
    own.SetInterval(5000);
    own.DisabledEffects()->Add(QStringLiteral("Lib.Group.Wipe"));
    first->SetSlideProperties(&own);
    // The same picture twice: sections stay apart by index.
    TSlideItem* second = show.AddFile(QStringLiteral("pics/a.jpg"));
    second->SetCaption(QStringLiteral("Hi"));
    second->SetRotation(sr90Left);
    second->SetSoundType(stStopPrevious);
    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("bg.mp3"));

    const QByteArray text = SaveToBytes(show);
    // Fields are written as "Name: value;" with strings quoted. Default values are left out, the
    // rotation sr90Left is written as -90, and the sound type is written by name.
    EXPECT_EQ(SectionLines(text, "Slides"),
        QStringList({ "FileName: \"pics/a.jpg\"; Sound: PlayList;",
            "FileName: \"pics/a.jpg\"; Caption: \"Hi\"; Rotation: -90; Sound: StopPrevious;" }));
    // Slide sections come before Settings, and the two old-form PlayList sections are written
    // last. The second slide, which has no own settings and an empty playlist, gives no section.
    EXPECT_EQ(SectionNames(text),
        QStringList({ "File", "Slides", "pics/a.jpg#000\\SoundProperties",
            "pics/a.jpg#000\\SoundProperties\\PlaylistCollection", "pics/a.jpg#000\\SlideProperties",
            "pics/a.jpg#000\\SlideProperties\\DisabledEffects", "Settings", "Settings\\GlobalSlideProperties",
            "Settings\\BackgroundSoundProperties", "Settings\\BackgroundSoundProperties\\PlaylistCollection",
            "Settings\\StartScreenProperties", "Settings\\FormLayoutProperties",
            "pics/a.jpg#000\\SoundProperties\\PlayList", "Settings\\BackgroundSoundProperties\\PlayList" }));
    EXPECT_EQ(SectionLines(text, "pics/a.jpg#000\\SoundProperties"),
        QStringList({ "AutoRepeat=False", "AutoShuffle=False", "PlaylistCollection.Count=1" }));
    // Every field of a playlist entry is written, zero values too, in name order. The count lives
    // in the parent section.
    EXPECT_EQ(SectionLines(text, "pics/a.jpg#000\\SoundProperties\\PlaylistCollection"),
        QStringList({ "Item0_EndTime=0", "Item0_FadeInDuration=0", "Item0_FadeOutDuration=0", "Item0_FileName=song.mp3",
            "Item0_StartTime=0", "Item0_VolumePercent=80" }));
    EXPECT_EQ(SectionLines(text, "pics/a.jpg#000\\SlideProperties\\DisabledEffects"),
        QStringList({ "Count=1", "Item0=Lib.Group.Wipe" }));
    // The same playlist also appears in the older Count/ItemN form, which holds only the file
    // names.
    EXPECT_EQ(SectionLines(text, "Settings\\BackgroundSoundProperties\\PlayList"),
        QStringList({ "Count=1", "Item0=bg.mp3" }));
}

TEST(SlideShowFormat, SlideSectionNamesAndVersions)
{
    // The slide index is padded to three digits and grows past 999 instead of being cut.
    EXPECT_EQ(FormatSlideSectionName("a.jpg", 0, "SlideProperties"), "a.jpg#000\\SlideProperties");
    EXPECT_EQ(FormatSlideSectionName("a.jpg", 42, "X"), "a.jpg#042\\X");
    EXPECT_EQ(FormatSlideSectionName("a.jpg", 999, "X"), "a.jpg#999\\X");
    EXPECT_EQ(FormatSlideSectionName("a.jpg", 1000, "X"), "a.jpg#1000\\X");

    // Trailing zero parts are dropped down to two, so {2,6,0,0} becomes "2.6". An all-zero version
    // writes nothing, and a nonzero last part keeps all four parts.
    EXPECT_EQ(FormatFormatVersion({ 2, 6, 0, 0 }), "2.6");
    EXPECT_EQ(FormatFormatVersion({ 0, 0, 0, 0 }), "");
    EXPECT_EQ(FormatFormatVersion({ 1, 0, 0, 3 }), "1.0.0.3");
    EXPECT_EQ(ParseFormatVersion("2.4"), (TFourPartVersion { 2, 4, 0, 0 }));
    // Parsing reads up to four parts. A part that is not a number becomes 0, missing parts are 0,
    // and a fifth part is ignored.
    EXPECT_EQ(ParseFormatVersion("2.x.7"), (TFourPartVersion { 2, 0, 7, 0 }));
    EXPECT_EQ(ParseFormatVersion(""), (TFourPartVersion { 0, 0, 0, 0 }));
    EXPECT_EQ(ParseFormatVersion("1.2.3.4.5"), (TFourPartVersion { 1, 2, 3, 4 }));
}

TEST(SlideShowFormat, SlideLinesParseLeniently)
{
    struct Case {
        const char* line;
        const char* fileName;
        const char* caption;
        TSlideRotation rotation;
        TSoundType sound;
    };
    // Cases traced: a quoted name may hold ";", and 270 is not read as a rotation, so it gives
    // srNone. Field names and sound names are case-sensitive, and "Description" is read as the
    // caption. A doubled quote inside a string is one quote; leading spaces, unknown fields and
    // junk are skipped; "&#x..;" entities in a caption are decoded.
    const Case cases[] = {
        { "FileName: \"a;b.jpg\"; Rotation: 180;", "a;b.jpg", "", sr180, stNoSound },
        { "FileName: \"a.jpg\"; Rotation: 270;", "a.jpg", "", srNone, stNoSound },
        { "FileName: \"a.jpg\"; rotation: 90;", "a.jpg", "", srNone, stNoSound },
        { "FileName: \"a.jpg\"; Rotation: 90; Sound: PlayList;", "a.jpg", "", sr90Right, stPlayList },
        { "FileName: \"a.jpg\"; Sound: playlist;", "a.jpg", "", srNone, stNoSound },
        { "FileName: \"a.jpg\"; Description: \"old: caption\";", "a.jpg", "old: caption", srNone, stNoSound },
        { "  FileName: \"say \"\"hi\"\".jpg\" ; junk; Other: 1;", "say \"hi\".jpg", "", srNone, stNoSound },
        { "FileName: \"a.jpg\"; Caption: \"x&#x26;y&#x0D;&#x0A;z\";", "a.jpg", "x&y\r\nz", srNone, stNoSound },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TSlideShow show;
        // A blank slide made by Add, filled only by ParseSlideLine.
        TSlideItem* slide = show.Add();
        ParseSlideLine(slide, QString::fromUtf8(c.line));
        EXPECT_EQ(slide->FileName(), QString::fromUtf8(c.fileName));
        EXPECT_EQ(slide->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(slide->Rotation(), c.rotation);
        EXPECT_EQ(slide->SoundType(), c.sound);
    }
}

TEST(SlideShowFormat, RoundTripKeepsSlidesAndSettings)
{
    TSlideShow show;
    // The text stresses the slide line with quotes, ";" and ":" inside strings, "&", a tab, CR LF
    // and non-ASCII letters. It ends with a literal "&#x41;" that has to come back as those six
    // characters and not be decoded.
    const QString tricky = QStringLiteral("Say \"hi\"; a:b & c\td\r\nÉté – ünïcode &#x41;");
    TSlideItem* a = show.AddFile(QStringLiteral("dir/É \"quoted\"; name.jpg"));
    a->SetCaption(tricky);
    a->SetRotation(sr90Right);
    a->SetSoundType(stPlayList);
    SlideShow4::TPlaylistItem* entry = a->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("x.mp3"));
    entry->SetVolumePercent(55);
    entry->SetFadeInDuration(1200);
    entry->SetStartTime(3000);
    entry->SetEndTime(9000);
    a->SoundProperties()->SetAutoRepeat(true);
    TSlideItem* b = show.AddFile(QStringLiteral("b.png"));
    b->SetRotation(sr180);
    b->SetSoundType(stStopPrevious);
    TSlideProperties own;
    own.SetMode(smAutomatic);
    own.SetEffectType(etCustom);
    own.SetEffectPath(QStringLiteral("Std.Wipes.Left"));
    own.CaptionFont()->SetStyle(TFontStyles { fsBold, fsItalic });
    own.BackgroundProperties()->SetBackgroundType(SlideShow4::btPicture);
    own.BackgroundProperties()->SetPictureFileName(QStringLiteral("back.jpg"));
    b->SetSlideProperties(&own);
    show.AddFile(QStringLiteral("c.gif"))->SetRotation(sr90Left);
    show.SetSynchronization(snBackgroundPlaylist);
    show.SetToolbarCommands(TFullScreenCommands { fcVolume, fcClose });
    show.SetAntiAliasingType(TAntiAliasingType::atSmart);
    // The spaces at both ends of the template must survive the save and the load.
    show.SetInfoTextTemplate(QStringLiteral("  &fn  "));
    show.StartScreenProperties()->FormLayoutProperties()->SetLayoutMode(lmWindowed);
    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("bg.ogg"));

    const QByteArray first = SaveToBytes(show);
    TSlideShow loaded;
    LoadFromBytes(loaded, first);

    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Items(0)->FileName(), a->FileName());
    EXPECT_EQ(loaded.Items(0)->Caption(), tricky);
    EXPECT_EQ(loaded.Items(0)->Rotation(), sr90Right);
    EXPECT_TRUE(loaded.Items(0)->SoundProperties()->IsEqual(a->SoundProperties()));
    // A slide saved without its own settings still has none after loading; the load does not
    // create them.
    EXPECT_EQ(loaded.Items(0)->SlideProperties(), nullptr);
    EXPECT_EQ(loaded.Items(1)->SoundType(), stStopPrevious);
    ASSERT_NE(loaded.Items(1)->SlideProperties(), nullptr);
    EXPECT_EQ(loaded.Items(1)->SlideProperties()->EffectPath(), "Std.Wipes.Left");
    EXPECT_EQ(loaded.Items(1)->SlideProperties()->CaptionFont()->Style(), (TFontStyles { fsBold, fsItalic }));
    EXPECT_EQ(loaded.Items(1)->SlideProperties()->BackgroundProperties()->PictureFileName(), "back.jpg");
    EXPECT_EQ(loaded.Items(2)->Rotation(), sr90Left);
    EXPECT_EQ(loaded.Synchronization(), snBackgroundPlaylist);
    EXPECT_EQ(loaded.ToolbarCommands(), (TFullScreenCommands { fcVolume, fcClose }));
    EXPECT_EQ(loaded.AntiAliasingType(), TAntiAliasingType::atSmart);
    EXPECT_EQ(loaded.StartScreenProperties()->FormLayoutProperties()->LayoutMode(), lmWindowed);
    EXPECT_TRUE(loaded.BackgroundSoundProperties()->IsEqual(show.BackgroundSoundProperties()));
    // Whatever the settings held, saving the loaded show gives the same text again.
    EXPECT_EQ(SaveToBytes(loaded), first);
    // The caption's line break never reaches the file as a line break.
    EXPECT_EQ(SectionLines(first, "Slides").size(), 3);
}

TEST(SlideShowFormat, ComponentListsAndSoundDisabledAreNotWrittenWhenEmpty)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("a.jpg"));
    show.SoundDisabled = true;
    const QByteArray text = SaveToBytes(show);
    // An empty component list writes no key. SoundDisabled writes none either, so that field does
    // not survive a save.
    EXPECT_FALSE(text.contains("ComponentList"));
    EXPECT_FALSE(text.contains("SoundDisabled"));
}

TEST(SlideShowFormat, Version24PlaylistsUpgradeAndSaveInBothForms)
{
    // A 2.4 document holds playlists only in the old Count/ItemN form. Loading turns each name
    // into an entry with default values, such as volume 100.
    const QByteArray old = Lines({
        "[File]",
        "FormatVersion=2.4",
        "",
        "[Slides]",
        "FileName: \"a.jpg\"; Sound: PlayList;",
        "FileName: \"b.jpg\";",
        "",
        "[a.jpg#000\\SoundProperties\\PlayList]",
        "Count=2",
        "Item0=one.mp3",
        "Item1=two.mp3",
        "",
        "[Settings]",
        "AutoRepeat=False",
        "",
        "[Settings\\BackgroundSoundProperties\\PlayList]",
        "Count=1",
        "Item0=bg.mp3",
        "",
    });
    TSlideShow show;
    LoadFromBytes(show, old);
    ASSERT_EQ(show.Count(), 2);
    // Ordinary settings are read alongside the upgrade.
    EXPECT_FALSE(show.AutoRepeat());
    const auto* playlist = show.Items(0)->SoundProperties()->PlaylistCollection();
    ASSERT_EQ(playlist->Count(), 2);
    EXPECT_EQ(playlist->Items(1)->FileName(), "two.mp3");
    EXPECT_EQ(playlist->Items(1)->VolumePercent(), 100);
    ASSERT_EQ(show.BackgroundSoundProperties()->PlaylistCollection()->Count(), 1);
    EXPECT_EQ(show.BackgroundSoundProperties()->PlaylistCollection()->Items(0)->FileName(), "bg.mp3");

    const QByteArray saved = SaveToBytes(show);
    // Saving writes the current version, 2.6, whatever version was loaded.
    EXPECT_EQ(SectionLines(saved, "File"), QStringList({ "FormatVersion=2.6" }));
    // Six lines: the six Item0_ fields of the one background entry. The count sits in the parent
    // section.
    EXPECT_EQ(SectionLines(saved, "Settings\\BackgroundSoundProperties\\PlaylistCollection").size(), 6);
    EXPECT_EQ(SectionLines(saved, "Settings\\BackgroundSoundProperties\\PlayList"),
        QStringList({ "Count=1", "Item0=bg.mp3" }));
}

// Old-form playlist names with control characters (a NUL, a tab) are left out on load, as slide
// lines with them are: what loads then saves and loads again to the same text.
TEST(SlideShowFormat, Version24PlaylistNamesWithControlCharactersAreSkipped)
{
    QByteArray old = Lines({
        "[File]",
        "FormatVersion=2.4",
        "",
        "[Slides]",
        "FileName: \"a.jpg\"; Sound: PlayList;",
        "",
        "[a.jpg#000\\SoundProperties\\PlayList]",
        "Count=3",
        "Item0=one@.mp3",
        "Item1=two.mp3",
        "Item2=three\t.mp3",
        "",
        "[Settings\\BackgroundSoundProperties\\PlayList]",
        "Count=2",
        "Item0=bg@.mp3",
        "Item1=bg.mp3",
        "",
    });
    // Lines is given C strings, which cannot hold a NUL, so replace turns each "@" of the built
    // text into a NUL byte.
    old.replace('@', QByteArray(1, '\0'));
    TSlideShow show;
    LoadFromBytes(show, old);
    ASSERT_EQ(show.Count(), 1);
    const auto* playlist = show.Items(0)->SoundProperties()->PlaylistCollection();
    // Of the three names, the one with a NUL and the one with a tab are dropped, leaving two.mp3.
    // The background keeps only bg.mp3.
    ASSERT_EQ(playlist->Count(), 1);
    EXPECT_EQ(playlist->Items(0)->FileName(), "two.mp3");
    const auto* background = show.BackgroundSoundProperties()->PlaylistCollection();
    ASSERT_EQ(background->Count(), 1);
    EXPECT_EQ(background->Items(0)->FileName(), "bg.mp3");

    const QByteArray first = SaveToBytes(show);
    TSlideShow again;
    LoadFromBytes(again, first);
    EXPECT_EQ(SaveToBytes(again), first);
}

TEST(SlideShowFormat, OlderVersionsUpgradeSynchronizationAndBackgroundColour)
{
    // In this 2.1 document, the BkColor in slide settings is moved into their background settings,
    // and the old SynchWithSlidePlaylists flag becomes snSlidePlaylists.
    const QByteArray old = Lines({
        "[File]",
        "FormatVersion=2.1",
        "",
        "[Slides]",
        "FileName: \"a.jpg\";",
        "",
        "[a.jpg\\SlideProperties]",
        "BkColor=255",
        "",
        "[Settings]",
        "SynchWithSlidePlaylists=True",
        "",
        "[Settings\\GlobalSlideProperties]",
        "BkColor=65280",
        "",
    });
    TSlideShow show;
    LoadFromBytes(show, old);
    EXPECT_EQ(show.Synchronization(), snSlidePlaylists);
    EXPECT_EQ(show.GlobalSlideProperties()->BackgroundProperties()->BkColor(), 65280);
    ASSERT_NE(show.Items(0)->SlideProperties(), nullptr);
    EXPECT_EQ(show.Items(0)->SlideProperties()->BackgroundProperties()->BkColor(), 255);

    // From 2.3 on the background settings hold the colour themselves.
    const QByteArray newer = Lines({ "[File]", "FormatVersion=2.3", "", "[Slides]", "",
        "[Settings\\GlobalSlideProperties]", "BkColor=65280", "" });
    TSlideShow show2;
    LoadFromBytes(show2, newer);
    // From 2.3 on, the old key is not moved, so the background keeps its default colour.
    EXPECT_EQ(show2.GlobalSlideProperties()->BackgroundProperties()->BkColor(), clBtnFace);
}

TEST(SlideShowFormat, UnindexedSectionsOfOldDocumentsApplyToEverySlideOfThatName)
{
    // Traced: both a.jpg slides take 7000 from the section without an index. b.jpg is slide 2 and
    // has its own indexed section, whose 9000 wins over the unindexed 1.
    const QByteArray old = Lines({
        "[File]",
        "FormatVersion=2.5",
        "",
        "[Slides]",
        "FileName: \"a.jpg\";",
        "FileName: \"a.jpg\";",
        "FileName: \"b.jpg\";",
        "",
        "[a.jpg\\SlideProperties]",
        "Interval=7000",
        "",
        "[b.jpg#002\\SlideProperties]",
        "Interval=9000",
        "",
        "[b.jpg\\SlideProperties]",
        "Interval=1",
        "",
    });
    TSlideShow show;
    LoadFromBytes(show, old);
    ASSERT_EQ(show.Count(), 3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(show.Items(i)->SlideProperties(), nullptr);
        EXPECT_EQ(show.Items(i)->SlideProperties()->Interval(), 7000);
    }
    EXPECT_EQ(show.Items(2)->SlideProperties()->Interval(), 9000);
}

TEST(SlideShowFormat, MissingSectionsKeepDefaults)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("x.jpg"));
    show.SetAutoClose(true);
    show.SetInfoTextTemplate(QStringLiteral("mine"));
    LoadFromBytes(show, Lines({ "[Settings]", "AutoClose=False", "" }));
    // Without "Slides" nothing else is read: an empty show whose settings stay as they were.
    EXPECT_EQ(show.Count(), 0);
    EXPECT_TRUE(show.AutoClose());
    EXPECT_EQ(show.InfoTextTemplate(), QStringLiteral("mine"));

    // Settings the text lacks keep the values the show had; those it has replace them.
    show.GlobalSlideProperties()->CaptionFont()->SetColor(0x123456);
    LoadFromBytes(show, Lines({ "[Slides]", "FileName: \"a.jpg\";", "[Settings]", "AutoClose=False", "" }));
    EXPECT_FALSE(show.AutoClose());
    EXPECT_EQ(show.InfoTextTemplate(), QStringLiteral("mine"));
    EXPECT_EQ(show.GlobalSlideProperties()->CaptionFont()->Color(), 0x123456);
    ASSERT_EQ(show.Count(), 1);
    // The new slide has no own settings and no components.
    EXPECT_EQ(show.Items(0)->SlideProperties(), nullptr);
    EXPECT_EQ(show.Items(0)->ComponentList()->Count(), 0);
    // 3000 is the value the show already had, since the text gives no Interval.
    EXPECT_EQ(show.GlobalSlideProperties()->Interval(), 3000);
    // A document without a version reads as the oldest: the old flag decides synchronisation.
    EXPECT_EQ(show.Synchronization(), snNone);
}

TEST(SlideShowFormat, WindowsDocumentsKeepTheirAccentedNames)
{
    QByteArray text = Lines({ "[Slides]" });
    // Bytes that are not valid UTF-8 are read with a Windows code page, as the expected é, curly
    // quotes and bullet show.
    text += QByteArray("FileName: \"caf\xE9.jpg\"; Caption: \"\x93quoted\x94 \x95\";\r\n\r\n");
    TSlideShow show;
    LoadFromBytes(show, text);
    ASSERT_EQ(show.Count(), 1);
    EXPECT_EQ(show.Items(0)->FileName(), QString::fromUtf8("café.jpg"));
    EXPECT_EQ(show.Items(0)->Caption(), QString::fromUtf8("\u201Cquoted\u201D \u2022"));
}

TEST(SlideShowFormat, HostileDocumentsLoadWithoutHarm)
{
    // The input is built to break the reader: an absurd version, malformed slide lines, huge
    // counts, out-of-range and non-numeric values, an unknown component class, and a set with no
    // closing bracket.
    const QByteArray hostile = Lines({
        "[File]",
        "FormatVersion=99999999999.-1.x",
        "",
        "[Slides]",
        "FileName: \"ok.jpg\"; Sound: PlayList;",
        "FileName: \"tab\there.jpg\";",
        "FileName: \"unterminated; Caption: \"x",
        "Caption: \"no file\";",
        "  ;;;;:::::\"\"\"\"",
        "",
        "[ok.jpg#000\\SoundProperties]",
        "PlaylistCollection.Count=2000000000",
        "AutoRepeat=Maybe",
        "",
        "[ok.jpg#000\\SoundProperties\\PlaylistCollection]",
        "Item0_VolumePercent=1000",
        "Item0_StartTime=abc",
        "",
        "[ok.jpg#000\\ComponentList\\Item0]",
        "ClassName=TNoSuchComponent",
        "Left=1",
        "",
        "[Settings]",
        "SlideVolumePercent=-5",
        "MonitorIndex=99999999999999999999",
        "ToolbarCommands=[fcBogus,fcNext",
        "Synchronization=snWhatever",
        "",
        "[Settings\\StartScreenProperties]",
        "ThumbWidth=999999999",
        "ThumbHeight=-3",
        "FormLayoutPropertiesPixelWidth=2147483647",
        "FormLayoutPropertiesPercentHeight=5000",
        "",
        "[Settings\\GlobalSlideProperties\\DisabledEffects]",
        "Count=1000000000",
        "Item0=x",
        "",
    });
    TSlideShow show;
    LoadFromBytes(show, hostile);

    // The slide whose name holds a tab is left out; the others load.
    ASSERT_EQ(show.Count(), 4);
    EXPECT_EQ(show.Items(0)->FileName(), "ok.jpg");
    // The component with an unknown class name does not load.
    EXPECT_EQ(show.Items(0)->ComponentList()->Count(), 0);
    // A count of 2000000000 yields at most the one entry present, and the same bound holds for
    // DisabledEffects below.
    EXPECT_LE(show.Items(0)->SoundProperties()->PlaylistCollection()->Count(), 1);
    EXPECT_LE(show.SlideVolumePercent(), 100);
    const TStartScreenProperties* start = show.StartScreenProperties();
    // A ThumbWidth of 999999999 is clamped to MaxThumbSize and a ThumbHeight of -3 to
    // MinThumbSize. The pixel width stops at MaxWindowPixels and the percent height at 100.
    EXPECT_EQ(start->ThumbWidth(), MaxThumbSize);
    EXPECT_EQ(start->ThumbHeight(), MinThumbSize);
    EXPECT_EQ(start->FormLayoutProperties()->PixelWidth(), MaxWindowPixels);
    EXPECT_EQ(start->FormLayoutProperties()->PercentHeight(), 100);
    EXPECT_LE(show.GlobalSlideProperties()->DisabledEffects()->Count(), 1);
    // What was loaded saves again.
    TSlideShow again;
    // Whatever the reader kept saves as text it accepts again, with the same four slides.
    LoadFromBytes(again, SaveToBytes(show));
    EXPECT_EQ(again.Count(), 4);
}

TEST(SlideShowFormat, LoadingReplacesTheShowOnlyWhenFinished)
{
    testsupport::Sandbox sandbox;
    TSlideShow show;
    show.AddFile(QStringLiteral("keep.jpg"));
    // A missing file raises EFOpenError, and the show keeps its slide.
    EXPECT_THROW(show.LoadFromFile(sandbox.FilePath("missing.ss")), EFOpenError);
    ASSERT_EQ(show.Count(), 1);

    const QString path = sandbox.FilePath("show.ss");
    show.SaveToFile(path);
    EXPECT_TRUE(TSlideShow::IsSlideShowFile(path));
    // A file with [Shows] and no [Slides] is not taken for a show.
    EXPECT_FALSE(TSlideShow::IsSlideShowFile(sandbox.WriteFile("album.al", Lines({ "[Shows]", "" }))));
    TSlideShow loaded;
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Items(0)->FileName(), "keep.jpg");

    // A save that cannot complete leaves the previous document whole.
    const QByteArray before = testsupport::ReadFileBytes(path);
    // The target folder does not exist, so the save throws, and the file written earlier at path
    // keeps its bytes.
    EXPECT_ANY_THROW(show.SaveToFile(sandbox.FilePath("no/such/folder/show.ss")));
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

// The writer stops where the reader does: a text of exactly the limit is written and read back as
// a document, one byte more is not written.
TEST(SlideShowFormat, DocumentsAreWrittenUpToTheSizeTheyAreReadAt)
{
    testsupport::Sandbox sandbox;
    const QString path = sandbox.FilePath("limit.ss");
    QByteArray text = "[Slides]\r\n;";
    // Traced: "[Slides]\r\n;" is 11 bytes, and the padding adds kMaxDocumentFileSize − 11
    // semicolons, so the text is exactly at the limit.
    text.append(kMaxDocumentFileSize - text.size(), ';');
    WriteDocumentFile<ESlideShowError>(path, text, QStringLiteral("too large"));
    TExMemIniFile ini;
    // A file of exactly the limit is still read as a document containing Slides.
    EXPECT_EQ(ReadDocumentFile(path, QStringLiteral("Slides"), ini), TDocumentFileRead::dfDocument);

    text.append(';');
    EXPECT_THROW(WriteDocumentFile<ESlideShowError>(path, text, QStringLiteral("too large")), ESlideShowError);
    // One byte over the limit is refused, and the file keeps its earlier size, so the failed write
    // did not replace it.
    EXPECT_EQ(QFileInfo(path).size(), kMaxDocumentFileSize);
}

TEST(SlideShowFormat, FilesThatCannotBeShowsAreRefusedUnread)
{
    testsupport::Sandbox sandbox;
    QImage(8, 8, QImage::Format_RGB32).save(sandbox.FilePath("photo.png"));
    const QString oversized = sandbox.WriteFile("huge.ss", Lines({ "[Slides]", "FileName: \"a.jpg\";" }));
    ASSERT_TRUE(QFile::resize(oversized, kMaxDocumentFileSize + 1));  // sparse: takes no room on disk
    // Four files that must be refused: an image, a file of another document kind, a FIFO, and a
    // file one byte over the size limit.
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        { sandbox.FilePath("photo.png"), "The file \"%1\" is not a slide show." },
        { sandbox.WriteFile("menu.al", Lines({ "[Shows]", "FileName: \"a.ss\";" })), "The file \"%1\" is not a slide show." },
        { testsupport::MakeFifo(sandbox.FilePath("pipe.ss")), "The file \"%1\" is not a slide show." },
        { oversized, "The file \"%1\" is too large for a slide show." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        TSlideShow show;
        show.AddFile(QStringLiteral("keep.jpg"));
        show.SetAutoClose(true);
        QString message;
        bool recognised = true;
        // FinishesWithin catches a hang: opening the FIFO for reading would block until a writer
        // appears, so both calls must refuse it without reading.
        EXPECT_TRUE(testsupport::FinishesWithin(
            [&] {
                recognised = TSlideShow::IsSlideShowFile(c.path);
                try {
                    show.LoadFromFile(c.path);
                } catch (const ESlideShowError& error) {
                    message = error.Message();
                }
            },
            c.path));
        EXPECT_FALSE(recognised);
        // Only the oversized file gets the "too large" message, so its size is judged apart from
        // its content.
        EXPECT_EQ(message, QString::fromUtf8(c.message).arg(c.path));
        // After each refusal, the show keeps its slide and its AutoClose setting.
        ASSERT_EQ(show.Count(), 1);
        EXPECT_TRUE(show.AutoClose());
    }
}
