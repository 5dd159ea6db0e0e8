/*
 * Tests toolbar and menu items. It covers button glyph drawing in normal, hot, greyed and disabled
 * looks, and the geometry and value mapping of a track bar with its mouse handling inside a menu.
 * It also covers the button layout and the press, repeat and glyph-button behaviour of a spin edit
 * item, and the recent-file list with its display-text hook. Drawing and geometry functions are
 * checked with exact pixels and rectangles on tiny images. Items are added to a popped-up QMenu,
 * and their control widget there is fetched through Controls() and driven with simulated mouse
 * events.
 */
#include "controls/bars/QvDxBarItems.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

QImage Glyph3x3(QRgb centre)
{
    // A transparent 3 by 3 image with only its centre pixel set, so every shift and colour change
    // shows at an exact position.
    QImage glyph(3, 3, QImage::Format_ARGB32);
    glyph.fill(0);
    glyph.setPixel(1, 1, centre);
    return glyph;
}

} // namespace

TEST(BarGlyph, DisabledGreyedAndHotLooks)
{
    const QColor background(10, 20, 30);
    const QRgb bg = background.rgb();
    struct Case {
        const char* name;
        TBarGlyphLook look;
        QPoint red; // where the glyph pixel lands, (-1, -1) when not visible
        QPoint shadow;
    };
    // Hot and not pressed lifts the glyph one pixel up and left and puts a shadow one pixel down
    // and right; pressed cancels both.
    const Case cases[] = {
        { "normal", { true, false, false, false }, { 1, 1 }, { -1, -1 } },
        { "hot raised", { true, false, true, false }, { 0, 0 }, { 2, 2 } },
        { "hot but pressed", { true, false, true, true }, { 1, 1 }, { -1, -1 } },
    };
    for (const Case& c : cases) {
        QImage dest(3, 3, QImage::Format_ARGB32);
        dest.fill(Qt::white);
        // 30 is added to the grey of disabled pixels and -50 to their alpha, which the disabled
        // checks below work through.
        DrawBarButtonGlyph(dest, dest.rect(), background, Glyph3x3(qRgba(255, 0, 0, 255)), c.look, 30, -50);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                QRgb expected = bg;
                if (QPoint(x, y) == c.red)
                    expected = qRgb(255, 0, 0);
                else if (QPoint(x, y) == c.shadow)
                    expected = ColorToQColor(clBtnShadow).rgb();
                EXPECT_EQ(dest.pixel(x, y), expected) << c.name << " at " << x << "," << y;
            }
    }

    // Greyed: the luminance of pure red is 60.
    QImage dest(3, 3, QImage::Format_ARGB32);
    DrawBarButtonGlyph(
        dest, dest.rect(), background, Glyph3x3(qRgba(255, 0, 0, 255)), { true, true, false, false }, 30, -50);
    EXPECT_EQ(dest.pixel(1, 1), qRgb(60, 60, 60));

    // Disabled: alpha 40 - 50 clamps to 0 and shows the background; an
    // opaque pixel becomes its grey + 30 at alpha 205.
    DrawBarButtonGlyph(
        dest, dest.rect(), background, Glyph3x3(qRgba(255, 0, 0, 40)), { false, false, false, false }, 30, -50);
    // The 40-alpha pixel plus -50 goes below zero and is clamped, so only the background is left.
    EXPECT_EQ(dest.pixel(1, 1), bg);
    DrawBarButtonGlyph(
        dest, dest.rect(), background, Glyph3x3(qRgba(255, 0, 0, 255)), { false, false, false, false }, 30, -50);
    // Rounded alpha blend of grey 60 + 30 = 90 at alpha 205: for red, (10 × 50 + 90 × 205 + 255) /
    // 256 = 75.
    const auto blend = [](int d, int s) { return (d * (255 - 205) + s * 205 + 255) / 256; };
    EXPECT_EQ(dest.pixel(1, 1), qRgb(blend(10, 90), blend(20, 90), blend(30, 90)));
}

TEST(BarGlyph, ButtonIconFollowsTheAlphaSettings)
{
    TQvBarButton button;
    button.SetGlyph(Glyph3x3(qRgba(255, 0, 0, 40)));
    // A glyph with an alpha channel makes the button draw it itself, so the icon's disabled pixmap
    // follows the same alpha change: 40 - 50 clamps to 0.
    EXPECT_TRUE(button.DrawsOwnGlyph());
    const QImage disabled = button.icon().pixmap(QSize(3, 3), QIcon::Disabled).toImage();
    EXPECT_EQ(qAlpha(disabled.pixel(1, 1)), 0);
    const QImage normal = button.icon().pixmap(QSize(3, 3), QIcon::Normal).toImage();
    EXPECT_GT(qAlpha(normal.pixel(1, 1)), 0);

    button.SetProcessAlphaChannel(false);
    // Drawing its own glyph needs both ProcessAlphaChannel and a glyph format with alpha; RGB888
    // has none.
    EXPECT_FALSE(button.DrawsOwnGlyph());
    button.SetProcessAlphaChannel(true);
    button.SetGlyph(QImage(3, 3, QImage::Format_RGB888));
    EXPECT_FALSE(button.DrawsOwnGlyph());
}

TEST(TrackBar, GeometryAndMapping)
{
    struct Geo {
        QSize control;
        int left, right, position, max;
        QRect track;
        int thumbLeft;
    };
    const Geo geos[] = {
        { { 70, 16 }, 7, 7, 50, 100, { 7, 5, 56, 5 }, 33 }, { { 70, 16 }, 7, 7, 0, 100, { 7, 5, 56, 5 }, 5 },
        { { 70, 16 }, 7, 7, 100, 100, { 7, 5, 56, 5 }, 61 },
        { { 86, 16 }, 23, 7, 50, 100, { 23, 5, 56, 5 }, 49 }, // in a menu, shifted by 16
        { { 70, 16 }, 7, 7, 5, 0, { 7, 5, 56, 5 }, 5 }, // Max 0: thumb at the left
        { { 10, 16 }, 7, 7, 5, 10, { 7, 5, 0, 5 }, 5 }, // no room for a track
        { { 11, 16 }, 7, 2, 1, 4, { 7, 5, 2, 5 }, 5 }, // 0.5 rounds to 0
        { { 11, 16 }, 7, 2, 3, 4, { 7, 5, 2, 5 }, 7 }, // 1.5 rounds to 2
    };
    for (const Geo& g : geos) {
        // The track is the width minus both margins, 70 - 7 - 7 = 56, and is 5 high at y 5. The
        // thumb is centred on left + width × position / max minus 2: for 50 of 100, 7 + 28 - 2 =
        // 33. Halves round to even, as 0.5 → 0 and 1.5 → 2 show, and a negative width becomes 0.
        const TTrackBarGeometry r = TrackBarGeometry(g.control, g.left, g.right, g.position, g.max);
        EXPECT_EQ(r.Track, g.track) << g.position << "/" << g.max;
        // The thumb is always 5 by 9 at y 3, whatever the control size.
        EXPECT_EQ(r.Thumb, QRect(g.thumbLeft, 3, 5, 9)) << g.position << "/" << g.max;
    }

    const QRect track(7, 5, 56, 5);
    struct Map {
        int x, position;
    };
    // The reverse mapping is (x - 7) / 56 × 100, rounded and clamped to the range. x 14 gives 12.5
    // → 12, x 28 gives 37.5 → 38, and points outside the track give 0 or 100.
    const Map maps[] = { { 0, 0 }, { 7, 0 }, { 14, 12 }, { 28, 38 }, { 35, 50 }, { 63, 100 }, { 500, 100 } };
    for (const Map& m : maps)
        EXPECT_EQ(TrackBarPositionFromX(m.x, track, 0, 100), m.position) << m.x;
    // When Max is below Min, or the track has no width, the result is Min.
    EXPECT_EQ(TrackBarPositionFromX(30, track, 3, 0), 3);
    EXPECT_EQ(TrackBarPositionFromX(30, QRect(7, 5, 0, 5), 2, 10), 2);
}

TEST(TrackBar, PositionClampAndChangeEvent)
{
    TQvTrackBarItem item;
    item.SetMax(100);
    int changes = 0;
    item.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &item);
        ++changes;
    };
    // A value above Max is clamped to it and fires OnChange once; setting the same position again
    // fires nothing.
    item.SetPosition(150);
    EXPECT_EQ(item.Position(), 100);
    EXPECT_EQ(changes, 1);
    item.SetPosition(100);
    EXPECT_EQ(changes, 1);
    item.SetMin(10);
    item.SetPosition(-3);
    EXPECT_EQ(item.Position(), 10);
}

TEST(TrackBar, MouseInsideAMenu)
{
    TQvTrackBarItem item;
    item.SetMax(100);
    QMenu menu;
    menu.addAction(QStringLiteral("Mute"));
    // Adding the item to a shown menu creates one control widget for it.
    menu.addAction(&item);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_EQ(item.Controls().size(), 1);
    auto* control = qobject_cast<TQvTrackBarItemControl*>(item.Controls().first());
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->InMenu());
    control->resize(control->sizeHint());
    // Inside a menu, the size hint is 86 by 16 and the track starts at 23 instead of 7, the
    // 16-pixel shift seen in the geometry table.
    EXPECT_EQ(control->size(), QSize(86, 16));
    const TTrackBarGeometry g = control->Geometry();
    EXPECT_EQ(g.Track.left(), 23);

    // Left of the track start gives 0; a press on the track jumps there.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(2, 8));
    EXPECT_EQ(item.Position(), 0);
    // x 23 + 28 is halfway along the 56-wide track, so the press jumps to 50.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(23 + 28, 8));
    EXPECT_EQ(item.Position(), 50);

    // Dragging the thumb beyond the end gives Max.
    const QPoint thumb = control->Geometry().Thumb.center();
    // A press on the thumb starts a drag instead of jumping to the point.
    QTest::mousePress(control, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(control->Dragging());
    QTest::mouseMove(control, QPoint(200, 8));
    EXPECT_EQ(item.Position(), 100);
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(200, 8));
    EXPECT_FALSE(control->Dragging());
    // Release ends the drag, and with the pointer beyond the control the thumb is no longer hot.
    EXPECT_FALSE(control->HotThumb());
    menu.close();
}

TEST(SpinEditItem, PartsOfTheButtonArea)
{
    // In a 100 by 22 rectangle with a 20-wide glyph button, the glyph takes x 80 to 99 and the
    // spin area x 61 to 99. Up and down are the two 11-high halves of the 19 pixels left of the
    // glyph.
    const TSpinEditParts parts = SpinEditParts(QRect(0, 0, 100, 22), 20);
    ASSERT_TRUE(parts.Visible);
    EXPECT_EQ(parts.ArrowSize, 4);
    EXPECT_EQ(parts.Area, QRect(61, 0, 39, 22));
    EXPECT_EQ(parts.Up, QRect(61, 0, 19, 11));
    EXPECT_EQ(parts.Down, QRect(61, 11, 19, 11));
    EXPECT_EQ(parts.Glyph, QRect(80, 0, 20, 22));
    // Half the width not above the area: no buttons.
    EXPECT_FALSE(SpinEditParts(QRect(0, 0, 78, 22), 20).Visible);
    EXPECT_TRUE(SpinEditParts(QRect(0, 0, 80, 22), 20).Visible);
}

TEST(SpinEditItem, SpinAndGlyphButtonsInsideAMenu)
{
    TQvBarSpinEdit item;
    item.SetMinValue(1);
    item.SetMaxValue(20);
    item.SetValue(5);
    int glyphClicks = 0;
    item.OnGlyphButtonClick = [&](QObject*) { ++glyphClicks; };
    QMenu menu;
    menu.addAction(&item);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    auto* control = qobject_cast<TQvBarSpinEditControl*>(item.Controls().value(0));
    ASSERT_TRUE(control);
    control->resize(120, 22);
    const TSpinEditParts parts = control->Parts();
    ASSERT_TRUE(parts.Visible);

    // A press on a spin button steps at once; the release adds nothing.
    QTest::mousePress(control, Qt::LeftButton, {}, parts.Up.center());
    EXPECT_EQ(item.Value(), 6);
    // PressedPart records which part is held; the repeat below relies on it.
    EXPECT_EQ(control->PressedPart(), TQvBarSpinEditControl::spUp);
    QTest::mouseRelease(control, Qt::LeftButton, {}, parts.Up.center());
    EXPECT_EQ(item.Value(), 6);
    EXPECT_EQ(glyphClicks, 0);
    QTest::mouseClick(control, Qt::LeftButton, {}, parts.Down.center());
    EXPECT_EQ(item.Value(), 5);

    // Held, it repeats.
    QTest::mousePress(control, Qt::LeftButton, {}, parts.Up.center());
    // Held down, the value keeps stepping until it reaches 8; after release it stays unchanged for
    // 150 ms, so the repeat has stopped.
    EXPECT_TRUE(testsupport::WaitFor([&] { return item.Value() >= 8; }));
    QTest::mouseRelease(control, Qt::LeftButton, {}, parts.Up.center());
    const double held = item.Value();
    QTest::qWait(150);
    EXPECT_EQ(item.Value(), held);

    // Released over the glyph button, wherever the press began: the typed
    // value is taken, the menu closes and the click is reported.
    control->Edit()->setText(QStringLiteral("12"));
    QTest::mousePress(control, Qt::LeftButton, {}, parts.Down.center());
    QTest::mouseRelease(control, Qt::LeftButton, {}, parts.Glyph.center());
    EXPECT_EQ(glyphClicks, 1);
    EXPECT_EQ(item.Value(), 11); // 12 typed, then the press on the down button
    // The menu closes asynchronously, so the test waits for it.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !menu.isVisible(); }, std::chrono::milliseconds(2000)));
}

TEST(MRUList, DisplayTextHook)
{
    TQvBarMRUListItem mru;
    // With capacity 3, adding a.ss to d.ss pushes out a.ss, and re-adding b.ss moves it to the
    // front instead of duplicating it.
    mru.SetMaxItemCount(3);
    for (const char* name : { "a.ss", "b.ss", "c.ss", "d.ss", "b.ss" })
        mru.AddItem(QString::fromLatin1(name));
    EXPECT_EQ(mru.Items(), (QStringList { QStringLiteral("b.ss"), QStringLiteral("d.ss"), QStringLiteral("c.ss") }));
    EXPECT_EQ(mru.DisplayText(0), QStringLiteral("b.ss"));
    // The hook may rewrite the text in place; here it adds an ampersand to the front.
    mru.OnGetDisplayText = [](QObject*, QString& text) { text = QStringLiteral("&") + text; };
    EXPECT_EQ(mru.DisplayText(1), QStringLiteral("&d.ss"));

    QMenu menu;
    mru.FillMenu(&menu);
    // Filling twice replaces the menu's entries rather than appending, so there are still 3
    // actions.
    mru.FillMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(2)->text(), QStringLiteral("&c.ss"));
    int clicked = -1;
    QObject::connect(&mru, &TQvBarMRUListItem::Click, [&](int index) { clicked = index; });
    // Triggering an action emits Click with that entry's index in the list.
    menu.actions().at(1)->trigger();
    EXPECT_EQ(clicked, 1);
}
