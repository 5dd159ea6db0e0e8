// Operations on shows: slide texts, shuffling, duplicates, label placement, durations measured on
// real sound files, the player's playlist and slide rotation.

#include "foundation/documents/QvPlaylistCollection.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "imaging/core/QvDibGraphic.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/foundation/MediaTestKit.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <array>
#include <map>

namespace {

// Pins the locale of dates and numbers to US English for the test's life.
class PinnedLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QLocale() returns the current default locale, so saving it here lets TearDown restore
        // whatever the process used before, and later tests in the same run do not inherit US
        // English.
        saved_ = QLocale();
        // Expected strings such as "3/7/24" and "2:05 PM" are the US English short formats, so
        // they hold only while this default is in force.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// Adds nothing to PinnedLocale, so every SlideTexts test runs under the pinned locale.
class SlideTexts : public PinnedLocale { };

// A fixed file time, with an hour past noon so the PM forms of the time codes are exercised.
const QDateTime FileMoment(QDate(2024, 3, 7), QTime(14, 5, 9));

TSlideInfoValues PictureValues(const QString& fileName)
{
    // Fields are filled in declaration order. Size 2048 is shown as "2KB". Slide index 4 is
    // zero-based and appears as slide number 5. The count is 10 and the loading time is 123 ms.
    return { fileName, 2048, QDateTimeToDateTime(FileMoment), 4, 10, 123 };
}

QString ExpandFor(const QString& templateText, const QString& fileName)
{
    // Passes each field to the positional overload, so each case varies only the template and the
    // file name.
    const TSlideInfoValues v = PictureValues(fileName);
    return ExpandInfoTemplate(
        templateText, v.FileName, v.FileSize, v.FileDate, v.SlideIndex, v.SlideCount, v.LoadingTime);
}

} // namespace

TEST_F(SlideTexts, InfoTemplateCodes)
{
    // The zone abbreviation is taken from the moment itself, so the long-time expectation holds in
    // whatever time zone the test machine uses.
    const QString longTime = QStringLiteral("2:05:09 PM ") + FileMoment.timeZoneAbbreviation();
    // The cases show the codes: &fn is the name, &fp the full path, and &fN the name without its
    // last extension only ("beach.tar.jpg" gives "beach.tar"). &fs, &fd, &ft, &fD, &fT and &fl are
    // the size, the short and long date and time, and the loading time. &p is the one-based slide
    // number and &P the count.
    const struct {
        const char* templateText;
        const char* fileName;
        QString expected;
    } cases[] = {
        { "&fn (&fs \u2022 &fd &ft) &p/&P", "/photos/beach.jpg",
            QString::fromUtf8("beach.jpg (2KB \u2022 3/7/24 2:05 PM) 5/10") },
        { "&fn", "/photos/beach.jpg", "beach.jpg" },
        { "&fp", "/photos/beach.jpg", "/photos/beach.jpg" },
        { "&fN", "/photos/beach.tar.jpg", "beach.tar" },
        { "&fs", "/photos/beach.jpg", "2KB" },
        { "&fd|&ft", "/photos/beach.jpg", "3/7/24|2:05 PM" },
        { "&fD", "/photos/beach.jpg", "Thursday, March 7, 2024" },
        { "&fT", "/photos/beach.jpg", longTime },
        { "&fl ms", "/photos/beach.jpg", "123 ms" },
        { "Slide &p of &P", "", "Slide 5 of 10" },
        // "&P" is found before "&&": the doubled ampersand and P give "&" and the count.
        { "&&P", "a.jpg", "&10" },
        { "&&&&|&&fn|&x", "a.jpg", "&&|&a.jpg|&x" },
        // Inserted values are never scanned again.
        { "&fn", "/music/Rock&Pop.jpg", "Rock&Pop.jpg" },
        { "[&fp] &p", "/a/&P&&&fn&p.jpg", "[/a/&P&&&fn&p.jpg] 5" },
        // Without a file name the file codes stay.
        { "&fn &fs &fd &p", "", "&fn &fs &fd 5" },
        { "&&fn", "", "&fn" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateText);
        // fromUtf8 is needed because the bullet in the narrow literals is stored as UTF-8 bytes.
        EXPECT_EQ(ExpandFor(QString::fromUtf8(c.templateText), QString::fromUtf8(c.fileName)), c.expected);
    }
}

TEST_F(SlideTexts, InfoTemplateCurrentDateAndTime)
{
    // Built after SetUp, so this is the pinned US English locale.
    const QLocale locale;
    // Builds the four locale forms joined by '|', in the same order as the template "&d|&t|&D|&T".
    auto expected = [&locale](const QDateTime& now) {
        return QStringList({ locale.toString(now, locale.dateFormat(QLocale::ShortFormat)),
                               locale.toString(now, locale.timeFormat(QLocale::ShortFormat)),
                               locale.toString(now, locale.dateFormat(QLocale::LongFormat)),
                               locale.toString(now, locale.timeFormat(QLocale::LongFormat)) })
            .join(u'|');
    };
    // The expansion reads the clock itself. Computing the expectation before and after means a
    // second or minute ticking over during the call still matches one of them, since the long time
    // carries seconds.
    const QString before = expected(QDateTime::currentDateTime());
    const QString text = ExpandFor("&d|&t|&D|&T", "a.jpg");
    const QString after = expected(QDateTime::currentDateTime());
    EXPECT_TRUE(text == before || text == after) << text.toStdString();
    // Checks the short date really has the US "M/d/yy" shape, so the test does not merely compare
    // the locale with itself.
    EXPECT_TRUE(before.startsWith(QDate::currentDate().toString("M/d/yy"))
        || after.startsWith(QDate::currentDate().toString("M/d/yy")));
}

// Tag prefixes match in any case, and spaces around the colon are allowed. Property names match
// only exactly, so "slidenumber" gives an empty string. Unknown SlideInfo properties become empty,
// while other prefixes and braces without a colon stay as written.
TEST_F(SlideTexts, CaptionTags)
{
    const struct {
        const char* caption;
        const char* fileName;
        int slideIndex;
        int slideCount;
        QString expected;
    } cases[] = {
        { "{SlideInfo:SlideNumber} / {SlideInfo:SlideCount}", "a.jpg", 2, 8, "3 / 8" },
        { "{slideinfo:SlideNumber} / {SLIDEINFO : SlideCount }", "a.jpg", 2, 8, "3 / 8" },
        { "[{SlideInfo:slidenumber}]", "a.jpg", 2, 8, "[]" },
        { "[{SlideInfo:Unknown}] {Exif:Model} {NoColon}", "a.jpg", 0, 1, "[] {Exif:Model} {NoColon}" },
        { "{SlideInfo:FileName} and {SlideInfo:FileName}", "/p/x.jpg", 0, 1, "x.jpg and x.jpg" },
        // A stray "{" inside a tag goes with the tag.
        { "x{SlideInfo:{SlideNumber}y", "a.jpg", 6, 9, "x7y" },
        // Inserted values are not tags.
        { "{SlideInfo:FileName}!", "/p/{SlideInfo:SlideCount}.jpg", 0, 5, "{SlideInfo:SlideCount}.jpg!" },
        { "no tags {here", "a.jpg", 0, 1, "no tags {here" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TSlideInfoValues values = PictureValues(QString::fromUtf8(c.fileName));
        // Index 2 is shown as slide number "3".
        values.SlideIndex = c.slideIndex;
        values.SlideCount = c.slideCount;
        // Both overloads, the struct one and the positional one, must give the same text.
        EXPECT_EQ(ExpandCaptionMacros(QString::fromUtf8(c.caption), values), c.expected);
        EXPECT_EQ(ExpandCaptionMacros(QString::fromUtf8(c.caption), values.FileName, values.FileSize, values.FileDate,
                      values.SlideIndex, values.SlideCount, values.LoadingTime),
            c.expected);
    }
}

// Twenty thousand repetitions make a caption of 580 000 characters. Each repetition holds a known
// tag that becomes "3" and an unknown-prefix tag kept verbatim, so the expansion must cope with
// long input that mixes both.
TEST_F(SlideTexts, CaptionsWithManyTagsExpand)
{
    QString caption;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        caption += QStringLiteral("{SlideInfo:SlideNumber}{x:y}-");
        expected += QStringLiteral("3{x:y}-");
    }
    TSlideInfoValues values = PictureValues("a.jpg");
    values.SlideIndex = 2;
    EXPECT_EQ(ExpandCaptionMacros(caption, values), expected);
}

TEST_F(SlideTexts, CaptionProperties)
{
    const TSlideInfoValues values = PictureValues("/photos/beach.day.jpg");
    // "beach.day.jpg" has two dots, so FileNameWoExt must strip only the last extension.
    const std::array<QString, 11> expected = { "beach.day.jpg", "beach.day", "/photos/beach.day.jpg", "2KB", "3/7/24",
        "2:05 PM", "Thursday, March 7, 2024", "2:05:09 PM " + FileMoment.timeZoneAbbreviation(), "5", "10", "123" };
    const char* const names[] = { "FileName", "FileNameWoExt", "FilePath", "FileSize", "FileDateShort", "FileTimeShort",
        "FileDateLong", "FileTimeLong", "SlideNumber", "SlideCount", "LoadingTime" };
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(names[i]);
        // Indexes are one-based positions in the names list, and 0 means no such property.
        EXPECT_EQ(CaptionPropertyIndex(names[i]), i + 1);
        EXPECT_EQ(GetCaptionPropertyValue(names[i], values), expected[size_t(i)]);
        // Every name holds an upper-case letter, so the lower-cased form differs and must not be
        // found.
        EXPECT_EQ(CaptionPropertyIndex(QString::fromLatin1(names[i]).toLower()), 0);
    }
    EXPECT_EQ(CaptionPropertyIndex(""), 0);
    EXPECT_EQ(GetCaptionPropertyValue("Other", values), "");
}

// ---- Slide lists -------------------------------------------------------------------------------

namespace {

// File names in the show's current order, used to compare orders and contents.
QStringList SlideNames(const TSlideShow& show)
{
    QStringList names;
    for (int i = 0; i < show.Count(); ++i)
        names.append(show.Items(i)->FileName());
    return names;
}

} // namespace

TEST(SlideLists, ShuffleKeepsSlidesAndSettings)
{
    TSlideShow show;
    // An empty show and a show with one slide cannot be reordered, so the call reports false.
    EXPECT_FALSE(ShuffleSlideShow(&show));
    show.AddFile("only.jpg");
    EXPECT_FALSE(ShuffleSlideShow(&show));
    EXPECT_EQ(SlideNames(show), QStringList({ "only.jpg" }));

    show.Clear();
    show.AddFile("a.jpg")->SetCaption("A");
    show.AddFile("b.jpg")->SetRotation(sr180);
    show.SetAutoClose(true);
    show.GlobalSlideProperties()->SetInterval(7000);
    // With two slides it reports true even when the random order happens to be unchanged.
    EXPECT_TRUE(ShuffleSlideShow(&show));
    QStringList names = SlideNames(show);
    // The order is random, so only the sorted set of names is compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, QStringList({ "a.jpg", "b.jpg" }));
    // Looking the slides up by name checks that the caption and rotation travel with their slides.
    // The asserts below check that show-wide settings survive the shuffle.
    const TSlideItem* a = show.Items(show.IndexOfFile("a.jpg"));
    const TSlideItem* b = show.Items(show.IndexOfFile("b.jpg"));
    EXPECT_EQ(a->Caption(), "A");
    EXPECT_EQ(b->Rotation(), sr180);
    EXPECT_TRUE(show.AutoClose());
    EXPECT_EQ(show.GlobalSlideProperties()->Interval(), 7000);
}

TEST(SlideLists, ShuffleIsUniform)
{
    TSlideShow show;
    for (const char* name : { "a", "b", "c", "d" })
        show.AddFile(name);
    // Four slides have 24 orders, so 12000 runs expect 500 of each. Each run shuffles the previous
    // order, which a uniform shuffle leaves uniform.
    constexpr int Runs = 12000;
    std::map<QString, int> seen;
    for (int run = 0; run < Runs; ++run) {
        ASSERT_TRUE(ShuffleSlideShow(&show));
        ++seen[SlideNames(show).join(QString())];
    }
    // All 24 orders must occur before the spread of their counts is measured.
    ASSERT_EQ(seen.size(), 24u);
    // Chi-square with 23 degrees of freedom; 60 is beyond the 0.999 99 quantile.
    const double expected = Runs / 24.0;
    double chiSquare = 0;
    for (const auto& [order, count] : seen)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 60.0);
}

TEST(SlideLists, DuplicatesCompareExactNames)
{
    const struct {
        QStringList names;
        QStringList kept;
    } cases[] = {
        { { "a.jpg", "A.jpg", "b.jpg", "", "" }, { "a.jpg", "A.jpg", "b.jpg", "", "" } },
        { { "a.jpg", "b.jpg", "a.jpg", "", "b.jpg", "" }, { "a.jpg", "b.jpg", "", "" } },
        { { "pics/a.jpg", "pics/./a.jpg", "pics//a.jpg" }, { "pics/a.jpg" } },
        { {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        TSlideShow show;
        // Set explicitly so the last check can see that deleting slides leaves the show setting as
        // it was.
        show.SetAutoRepeat(false);
        for (const QString& name : c.names)
            show.AddFile(name)->SetCaption(u'#' + name);
        // The call reports true only when at least one slide was removed.
        EXPECT_EQ(DeleteDuplicateSlides(&show), c.names.size() != c.kept.size());
        EXPECT_EQ(SlideNames(show), c.kept);
        // Surviving slides keep their own captions, so removal does not shift properties between
        // slides.
        for (int i = 0; i < show.Count(); ++i)
            EXPECT_EQ(show.Items(i)->Caption(), u'#' + show.Items(i)->FileName());
        EXPECT_FALSE(show.AutoRepeat());
    }
}

TEST(SlideLists, NonAutomaticSlides)
{
    TSlideShow show;
    EXPECT_FALSE(HasNonAutomaticSlides(&show));
    show.AddFile("a.jpg");
    TSlideItem* second = show.AddFile("b.jpg");
    // Slides without their own properties follow the global ones, which advance automatically
    // here.
    EXPECT_FALSE(HasNonAutomaticSlides(&show));
    TSlideProperties own;
    own.SetAutomaticAdvance(false);
    second->SetSlideProperties(&own);
    EXPECT_TRUE(HasNonAutomaticSlides(&show));
    second->SetSlideProperties(nullptr);
    // With the slide's own properties cleared, the slide falls back to the global setting, now
    // switched off.
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    EXPECT_TRUE(HasNonAutomaticSlides(&show));
    own.SetAutomaticAdvance(true);
    show.Items(0)->SetSlideProperties(&own);
    second->SetSlideProperties(&own);
    // Global is still off, but every slide now has its own properties with automatic advance on,
    // so the global value no longer applies to any slide.
    EXPECT_FALSE(HasNonAutomaticSlides(&show));
}

// ---- Labels ------------------------------------------------------------------------------------

TEST(Labels, PlacedWithMarginsFromTheMeasuredSize)
{
    QImage image(800, 600, QImage::Format_ARGB32);
    TCanvas canvas(&image);
    QFont font = canvas.Handle()->font();
    font.setPixelSize(20);
    // The font is set on the canvas painter so CalcLabelRect measures with the same 20-pixel font
    // as the metrics below.
    canvas.Handle()->setFont(font);
    const QFontMetrics metrics(font, &image);
    const QString text = QStringLiteral("Label text & more\nsecond line");
    // An empty rectangle with AlignLeft gives the natural size of the two-line text. CalcLabelRect
    // must produce exactly this width and height.
    const QRect measured = metrics.boundingRect(QRect(), Qt::AlignLeft, text);
    const int w = measured.width();
    const int h = measured.height();
    // Guards that real text was measured, so the left, centre and right cases lead to different
    // numbers.
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 20);
    // The area is smaller than the 800×600 image, so placement must use the given area, not the
    // canvas size.
    const TSize area { 400, 300 };

    // Left and top keep a 10-pixel margin, as do right and bottom, while centring uses no margin.
    // For example, a 150×50 label is placed at ((400-150)/2, (300-50)/2) = (125, 125).
    const struct {
        THorzPosition horz;
        TVertPosition vert;
        int x;
        int y;
    } cases[] = {
        { hpLeft, vpTop, 10, 10 },
        { hpCenter, vpCenter, (400 - w) / 2, (300 - h) / 2 },
        { hpRight, vpBottom, 400 - w - 10, 300 - h - 10 },
    };
    for (const auto& c : cases) {
        TRect rect;
        CalcLabelRect(&canvas, text, c.horz, taLeftJustify, c.vert, area, rect);
        EXPECT_EQ(rect, Bounds(c.x, c.y, w, h)) << c.horz << "," << c.vert;
    }

    // Tabs stop every eight average characters whatever the alignment, and "&" is shown as it is.
    TRect plain, tabbed, ampersand;
    CalcLabelRect(&canvas, "ab", hpLeft, taCenter, vpTop, area, plain);
    CalcLabelRect(&canvas, "a\tb", hpLeft, taCenter, vpTop, area, tabbed);
    CalcLabelRect(&canvas, "a&b", hpLeft, taRightJustify, vpTop, area, ampersand);
    // One tab must reach at least eight average character widths.
    EXPECT_GE(tabbed.Right - tabbed.Left, 8 * metrics.averageCharWidth());
    TRect tabbedLeft;
    CalcLabelRect(&canvas, "a\tb", hpLeft, taLeftJustify, vpTop, area, tabbedLeft);
    // Text alignment changes where lines sit inside the label, not the label's rectangle.
    EXPECT_EQ(tabbedLeft, tabbed);
    // "&" is measured as a literal character, not taken as a mnemonic prefix, so "a&b" is wider
    // than "ab".
    EXPECT_GT(ampersand.Right - ampersand.Left, plain.Right - plain.Left);
}

TEST(Labels, WideOrTallLabelsKeepTheirMargin)
{
    QImage image(800, 600, QImage::Format_ARGB32);
    TCanvas canvas(&image);
    QString text = QStringLiteral("wide");
    TRect rect;
    // Widens the text until the label is over 500 pixels, wider than the 400-pixel area.
    do {
        text += QStringLiteral(" wider");
        CalcLabelRect(&canvas, text, hpCenter, taCenter, vpTop, TSize { 400, 300 }, rect);
    } while (rect.Right - rect.Left < 500);
    // A label wider than the area is clamped to the left margin for centre and right placement
    // alike.
    EXPECT_EQ(rect.Left, 10);
    CalcLabelRect(&canvas, text, hpRight, taCenter, vpTop, TSize { 400, 300 }, rect);
    EXPECT_EQ(rect.Left, 10);

    const QString tall = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20");
    for (TVertPosition vert : { vpCenter, vpBottom }) {
        // Twenty lines are far taller than the 40-pixel area. The top stays at the margin for
        // centre and bottom placement, and the label spills below the area.
        CalcLabelRect(&canvas, tall, hpLeft, taLeftJustify, vert, TSize { 400, 40 }, rect);
        EXPECT_EQ(rect.Top, 10);
        EXPECT_GT(rect.Bottom, 40);
    }
}

// ---- Durations ---------------------------------------------------------------------------------

namespace {

// Sound files of known lengths: 8 kHz, mono, 8 bits.
class Durations : public testsupport::SandboxTest {
protected:
    QString Sound(int seconds)
    {
        // 8000 bytes of silence per second at 8000 one-byte samples per second, so the measured
        // length equals `seconds`. The length is part of the file name, so each length gets its
        // own file.
        const QByteArray samples(8000 * seconds, '\x80');
        return sandbox.WriteFile(QStringLiteral("sound%1.wav").arg(seconds),
            mediatest::WaveFile({ mediatest::RiffChunk("fmt ", mediatest::WaveFormat(1, 1, 8000, 8000, 1, 8)),
                mediatest::RiffChunk("data", samples) }));
    }
    // A sandbox path that is never written, so measuring it fails.
    QString Missing() const { return sandbox.FilePath("missing.wav"); }

    // The pictures need not exist, since every duration comes from slide properties and sound
    // files.
    static TSlideShow* ShowOf(TSlideShow& show, int slides)
    {
        for (int i = 0; i < slides; ++i)
            show.AddFile(QStringLiteral("%1.jpg").arg(i));
        return &show;
    }

    static std::vector<float> SlideDurations(TSlideShow& show, bool synchronization)
    {
        std::vector<float> durations;
        for (int i = 0; i < show.Count(); ++i)
            durations.push_back(GetSlideDuration(show.Items(i), synchronization));
        return durations;
    }
};

} // namespace

TEST_F(Durations, PlaylistsAreMeasuredOnTheirFiles)
{
    // The 6 s file, the 2–9 s part of the 12 s file and the missing file cover a measured, a
    // trimmed and an unmeasurable item.
    SlideShow4::TPlaylistCollection playlist;
    playlist.AddFile(Sound(6));
    SlideShow4::TPlaylistItem* part = playlist.AddFile(Sound(12));
    part->SetStartTime(2000);
    part->SetEndTime(9000);
    playlist.AddFile(Missing());
    // Duration receives the whole file length whatever the start and end times, and 0 for a file
    // that cannot be measured.
    UpdatePlaylistDurations(&playlist);
    EXPECT_DOUBLE_EQ(playlist.Items(0)->Duration, 6);
    EXPECT_DOUBLE_EQ(playlist.Items(1)->Duration, 12);
    EXPECT_DOUBLE_EQ(playlist.Items(2)->Duration, 0);
    // The total counts only the parts that play: 6 + (9 − 2) = 13 seconds.
    EXPECT_FLOAT_EQ(GetPlaylistDuration(&playlist), 13);
    SlideShow4::TPlaylistCollection empty;
    EXPECT_FLOAT_EQ(GetPlaylistDuration(&empty), 0);
}

TEST_F(Durations, SlideTimingWithoutSynchronisation)
{
    // The slide interval is 2 s and the effect 1.5 s. A transition adds the effect to the interval
    // (3.5), except on the first slide, with etNone, or with the pre-timer, which puts the effect
    // inside the interval. Playlist mode with a playlist uses the 10 s song plus the effect (11.5)
    // and ignores the pre-timer. Playlist mode without one leaves only the effect (1.5).
    const QString song = Sound(10);
    const struct {
        const char* what;
        int index;
        TEffectType effect;
        bool preTimer;
        TAutomaticMode mode;
        TSoundType sound;
        float expected;
    } cases[] = {
        { "first slide has no transition", 0, etCustom, false, amInterval, stNoSound, 2.0f },
        { "transition and interval", 1, etCustom, false, amInterval, stNoSound, 3.5f },
        { "random transition", 1, etRandom, false, amInterval, stNoSound, 3.5f },
        { "no transition", 1, etNone, false, amInterval, stNoSound, 2.0f },
        { "transition under the interval", 1, etCustom, true, amInterval, stNoSound, 2.0f },
        { "transition and playlist", 1, etCustom, false, amPlaylist, stPlayList, 11.5f },
        { "pre-timer does not hide it before a playlist", 1, etCustom, true, amPlaylist, stPlayList, 11.5f },
        { "playlist mode without a playlist", 1, etCustom, false, amPlaylist, stStopPrevious, 1.5f },
        { "first slide playlist", 0, etCustom, false, amPlaylist, stPlayList, 10.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSlideShow show;
        ShowOf(show, 2);
        TSlideItem* slide = show.Items(c.index);
        TSlideProperties own;
        own.SetInterval(2000);
        own.SetEffectType(c.effect);
        own.SetEffectDuration(1500);
        own.SetPreTimer(c.preTimer);
        own.SetAutomaticMode(c.mode);
        slide->SetSlideProperties(&own);
        slide->SetSoundType(c.sound);
        // The song is added to every slide, but it counts only when the sound type is stPlayList.
        slide->SoundProperties()->PlaylistCollection()->AddFile(song);
        EXPECT_FLOAT_EQ(GetSlideDuration(slide, false), c.expected);
        // Without a synchronisation mode the flag changes nothing.
        EXPECT_FLOAT_EQ(GetSlideDuration(slide, true), c.expected);
    }
}

TEST_F(Durations, BackgroundPlaylistIsSharedAmongTheSlides)
{
    TSlideShow show;
    ShowOf(show, 12);
    show.SetSynchronization(snBackgroundPlaylist);
    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(Sound(60));
    // Twelve slides share the 60 s background playlist, 60 / 12 = 5 s each, while without
    // synchronisation each keeps the default 3 s.
    EXPECT_EQ(SlideDurations(show, true), std::vector<float>(12, 5.0f));
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&show), 60);
    EXPECT_EQ(SlideDurations(show, false), std::vector<float>(12, 3.0f));

    // Only the part of the file that plays counts.
    show.BackgroundSoundProperties()->PlaylistCollection()->Items(0)->SetStartTime(30000);
    // Starting at 30 s leaves 30 s to share, 30 / 12 = 2.5 s per slide.
    EXPECT_FLOAT_EQ(GetSlideDuration(show.Items(3), true), 2.5f);
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&show), 30);

    // A playlist of no length leaves every slide its own timing.
    show.BackgroundSoundProperties()->PlaylistCollection()->Items(0)->SetFileName(Missing());
    EXPECT_EQ(SlideDurations(show, true), std::vector<float>(12, 3.0f));
    // Twelve slides at their own 3 s give 36.
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&show), 36);
    show.BackgroundSoundProperties()->PlaylistCollection()->Clear();
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&show), 36);
}

TEST_F(Durations, SlidePlaylistsCoverTheSilentSlidesAfterThem)
{
    TSlideShow show;
    ShowOf(show, 8);
    show.SetSynchronization(snSlidePlaylists);
    const TSoundType sounds[]
        = { stNoSound, stPlayList, stNoSound, stNoSound, stStopPrevious, stNoSound, stPlayList, stNoSound };
    for (int i = 0; i < 8; ++i)
        show.Items(i)->SetSoundType(sounds[i]);
    show.Items(1)->SoundProperties()->PlaylistCollection()->AddFile(Sound(12));
    // A playlist that cannot be measured: its slides keep their own timing.
    show.Items(6)->SoundProperties()->PlaylistCollection()->AddFile(Missing());

    // Slide 1's 12 s playlist covers slides 1 to 3 until slide 4's stStopPrevious, 12 / 3 = 4 s
    // each. Slide 0 comes before any sound setting, and slides 6 and 7 share an unmeasurable
    // playlist, so these keep 3 s.
    EXPECT_EQ(SlideDurations(show, true), std::vector<float>({ 3, 4, 4, 4, 3, 3, 3, 3 }));
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&show), 3 + 12 + 3 + 3 + 3 + 3);
    EXPECT_EQ(SlideDurations(show, false), std::vector<float>(8, 3.0f));

    // The first slide governs the slides before any other sound setting, whatever it holds.
    TSlideShow leading;
    ShowOf(leading, 3);
    leading.SetSynchronization(snSlidePlaylists);
    leading.Items(0)->SetSoundType(stPlayList);
    leading.Items(0)->SoundProperties()->PlaylistCollection()->AddFile(Sound(6));
    leading.Items(2)->SetSoundType(stPlayList);
    leading.Items(2)->SoundProperties()->PlaylistCollection()->AddFile(Sound(10));
    EXPECT_EQ(SlideDurations(leading, true), std::vector<float>({ 3, 3, 10 }));
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&leading), 16);
}

TEST_F(Durations, ShowWithoutSynchronisationSumsItsSlides)
{
    TSlideShow show;
    ShowOf(show, 3);
    show.GlobalSlideProperties()->SetEffectType(etCustom);
    show.GlobalSlideProperties()->SetEffectDuration(500);
    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(Sound(60));
    // Without synchronisation the background playlist is ignored. The first slide has no
    // transition (3), and each later slide adds the 0.5 s effect (3.5).
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&show), 3 + 3.5f + 3.5f);
    TSlideShow empty;
    EXPECT_FLOAT_EQ(GetSlideShowDuration(&empty), 0);
}

// ---- Sound and pictures ------------------------------------------------------------------------

TEST(PlayerPlaylist, TimesBecomeSeconds)
{
    // The document stores milliseconds and the player seconds: 1500 becomes 1.5 and 61001 becomes
    // 61.001. Duration is not carried over (99 becomes 0), and an untouched item has volume 100.
    SlideShow4::TPlaylistCollection document;
    SlideShow4::TPlaylistItem* item = document.AddFile("a.mp3");
    item->SetVolumePercent(40);
    item->SetFadeInDuration(1500);
    item->SetFadeOutDuration(250);
    item->SetStartTime(2000);
    item->SetEndTime(61001);
    item->Duration = 99;
    document.AddFile("b.wav");
    // The caller owns the player playlist it receives.
    const std::unique_ptr<QvPlaylistCollection::TPlaylistCollection> player = CreatePlayerPlaylist(&document);
    ASSERT_EQ(player->Count(), 2);
    const QvPlaylistCollection::TPlaylistItem* first = player->Items(0);
    EXPECT_EQ(first->FileName(), "a.mp3");
    EXPECT_EQ(first->VolumePercent(), 40);
    EXPECT_DOUBLE_EQ(first->FadeInDuration(), 1.5);
    EXPECT_DOUBLE_EQ(first->FadeOutDuration(), 0.25);
    EXPECT_DOUBLE_EQ(first->StartTime(), 2);
    EXPECT_DOUBLE_EQ(first->EndTime(), 61.001);
    EXPECT_EQ(first->Duration, 0);
    EXPECT_EQ(player->Items(1)->FileName(), "b.wav");
    EXPECT_EQ(player->Items(1)->VolumePercent(), 100);
}

TEST(SlideRotation, RotatesPicturesThatOfferIt)
{
    auto make = [] {
        // A 3×2 picture with distinct pixel values 10·y + x, so any misplaced pixel after rotation
        // shows up.
        auto dib = std::make_unique<TQvDibGraphic>();
        dib->NewImage(3, 2, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                dib->SetPixels(x, y, uint32_t(10 * y + x));
        return dib;
    };
    // Each slide rotation is compared with Rotate called with the code paired here.
    const std::pair<TSlideRotation, uint8_t> rotations[] = { { sr90Right, 1 }, { sr90Left, 0 }, { sr180, 2 } };
    for (const auto& [rotation, code] : rotations) {
        SCOPED_TRACE(int(rotation));
        auto viaSlide = make();
        auto direct = make();
        EXPECT_TRUE(RotateSlideGraphic(viaSlide.get(), rotation));
        direct->Rotate(code);
        // The sizes are asserted first so the pixel loop never reads outside either picture.
        ASSERT_EQ(viaSlide->Width(), direct->Width());
        ASSERT_EQ(viaSlide->Height(), direct->Height());
        for (int y = 0; y < direct->Height(); ++y)
            for (int x = 0; x < direct->Width(); ++x)
                EXPECT_EQ(viaSlide->Pixels(x, y), direct->Pixels(x, y));
    }
    auto untouched = make();
    // srNone reports false and leaves the picture unrotated.
    EXPECT_FALSE(RotateSlideGraphic(untouched.get(), srNone));
    EXPECT_EQ(untouched->Width(), 3);

    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    // A plain TBitmap is not rotated, and the call reports false.
    EXPECT_FALSE(RotateSlideGraphic(&bitmap, sr90Right));
    EXPECT_EQ(bitmap.Width(), 3);
}
