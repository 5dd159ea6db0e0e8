/*
 * Tests saving a form's placement per screen resolution, parsing the stored text, applying the
 * placement to a widget and reading it back from one. A helper subclass fixes the reported screen
 * size, so the test controls which resolution-specific registry value is written or read. Bounds
 * are held as left, top, right and bottom with exclusive right and bottom edges. BoundsOf turns
 * them into an inclusive QRect by subtracting one.
 */
#include "controls/forms/QvFormPosition.h"
#include "platform/registry/Registry.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using testsupport::SandboxTest;

namespace {

const QString kPath = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2");

// Placement settings on a screen of a chosen resolution.
class TScreenPlacement : public TFormPositionSettings {
public:
    // Screen size that ScreenSize reports; changing it between saves picks which NormPos(WxH)
    // value is written or read.
    QSize screen { 1024, 768 };

protected:
    // Replaces the real screen size, so the stored value name follows this field, as the registry
    // names read in the first test show.
    QSize ScreenSize() const override { return screen; }
};

QRect BoundsOf(const TFormPositionSettings& s)
{
    // Right and Bottom are exclusive, so 120,80,920,680 becomes the corners (120, 80) and (919,
    // 679); an unset placement of all zeros gives (0, 0) to (-1, -1), an empty rectangle.
    return QRect(QPoint(s.Left(), s.Top()), QPoint(s.Right() - 1, s.Bottom() - 1));
}

} // namespace

class FormPosition : public SandboxTest { };

TEST_F(FormPosition, EachResolutionKeepsItsOwnRectangleInTheRegistry)
{
    // Two saves under the same form name at different resolutions: each writes its own NormPos
    // value, but the single Maximized value is overwritten, so the second save's false is what
    // remains.
    TScreenPlacement saved;
    saved.SetBounds(120, 80, 920, 680);
    saved.SetMaximized(true);
    saved.SaveToRegistry(kPath, QStringLiteral("MainForm"));
    saved.screen = QSize(1280, 1024);
    saved.SetBounds(10, 20, 1010, 820);
    saved.SetMaximized(false);
    saved.SaveToRegistry(kPath, QStringLiteral("MainForm"));

    TRegistry registry;
    // The read-only open must succeed because SaveToRegistry created the MainForm subkey.
    ASSERT_TRUE(registry.OpenKeyReadOnly(kPath + QStringLiteral("\\MainForm")));
    EXPECT_EQ(registry.ReadString(QStringLiteral("NormPos(1024x768)")), QStringLiteral("120,80,920,680"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("NormPos(1280x1024)")), QStringLiteral("10,20,1010,820"));
    // Maximized is shared by all resolutions and is stored as the text False, not as a number.
    EXPECT_EQ(registry.ReadString(QStringLiteral("Maximized")), QStringLiteral("False"));

    struct Case {
        QSize screen;
        QRect bounds;
    } cases[] = {
        { { 1024, 768 }, QRect(QPoint(120, 80), QPoint(919, 679)) },
        { { 1280, 1024 }, QRect(QPoint(10, 20), QPoint(1009, 819)) },
        // Never stored: the bounds stay as they were.
        { { 800, 600 }, QRect(QPoint(0, 0), QPoint(-1, -1)) },
    };
    // A fresh object per case, so no bounds carry over; the 800x600 case therefore shows the
    // default of 0 for all four edges.
    for (const Case& c : cases) {
        TScreenPlacement loaded;
        loaded.screen = c.screen;
        loaded.LoadFromRegistry(kPath, QStringLiteral("MainForm"));
        EXPECT_EQ(BoundsOf(loaded), c.bounds) << c.screen.width();
        // Every resolution loads false because only one Maximized value exists and the last save
        // wrote False.
        EXPECT_FALSE(loaded.Maximized());
    }
}

// Each of the four fields is parsed on its own: a bad or quoted field and a missing field become
// 0, and fields after the fourth are ignored.
TEST_F(FormPosition, StoredTextParsesToFourNumbersWithZeroForBadOnes)
{
    struct Case {
        QString text;
        int left, top, right, bottom;
    } cases[] = {
        { "120,80,920,680", 120, 80, 920, 680 },
        { "10,20", 10, 20, 0, 0 },
        { "1,x,3,4", 1, 0, 3, 4 },
        { "-5,-6,7,8,9", -5, -6, 7, 8 },
        { "", 0, 0, 0, 0 },
        { "\"1\",2,3,4", 0, 2, 3, 4 },
    };
    for (const Case& c : cases) {
        TFormPositionSettings s;
        // Bounds are preset to 9, so a 0 in the result proves the parser overwrote that field
        // instead of leaving it.
        s.SetBounds(9, 9, 9, 9);
        s.SetNormPosText(c.text);
        EXPECT_EQ(s.Left(), c.left) << c.text.toStdString();
        EXPECT_EQ(s.Top(), c.top) << c.text.toStdString();
        EXPECT_EQ(s.Right(), c.right) << c.text.toStdString();
        EXPECT_EQ(s.Bottom(), c.bottom) << c.text.toStdString();
    }
    TFormPositionSettings s;
    // Only one string property is exposed, so index 1 raises an Exception carrying the list-index
    // message.
    EXPECT_EQ(s.GetStringPropertyCount(), 1);
    TQvStringPropertyInfo info;
    try {
        s.GetStringPropertyInfo(1, info);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (1)"));
    }
    s.GetStringPropertyInfo(0, info);
    // Without an override, the property name follows the full geometry of the real primary screen,
    // not its available area.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(info.Name, QStringLiteral("NormPos(%1x%2)").arg(screen.width()).arg(screen.height()));
    EXPECT_TRUE(info.Store);
}

TEST_F(FormPosition, ApplyingSetsTheRectangleOnlyWhenItHasAnArea)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget form;
    form.setGeometry(50, 60, 300, 200);

    TFormPositionSettings half;
    // With only left and top given, right and bottom parse to 0, so the rectangle has no area and
    // ApplyToForm leaves the form's geometry unchanged.
    half.SetNormPosText(QStringLiteral("10,20"));
    half.SetMaximized(false);
    half.ApplyToForm(&form);
    EXPECT_EQ(form.geometry(), QRect(50, 60, 300, 200));

    TFormPositionSettings full;
    // Exclusive edges give a width of 330 - 30 = 300 and a height of 290 - 40 = 250.
    full.SetBounds(screen.left() + 30, screen.top() + 40, screen.left() + 330, screen.top() + 290);
    full.ApplyToForm(&form);
    EXPECT_EQ(form.geometry(), QRect(screen.left() + 30, screen.top() + 40, 300, 250));
    EXPECT_FALSE(form.windowState().testFlag(Qt::WindowMaximized));

    // Maximised: the rectangle first, then the state.
    full.SetMaximized(true);
    // Once maximised, the widget's normal geometry still holds the stored 300 by 250, so restoring
    // the window returns to that size.
    full.ApplyToForm(&form);
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(form.normalGeometry().size(), QSize(300, 250));

    // A rectangle on no screen keeps its size and comes to the primary screen's middle.
    QWidget lost;
    TFormPositionSettings away;
    // A 400 by 300 rectangle placed far outside every screen.
    away.SetBounds(-20000, -20000, -19600, -19700);
    away.ApplyToForm(&lost);
    EXPECT_EQ(lost.size(), QSize(400, 300));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(lost.geometry().center()));
}

TEST_F(FormPosition, ReadFromFormRoundTripsThroughTheRegistry)
{
    QWidget form;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    form.setGeometry(screen.left() + 40, screen.top() + 50, 320, 240);
    TFormPositionSettings saved;
    // ReadFromForm stores the right edge exclusive, so Right minus Left is exactly the widget
    // width of 320.
    saved.ReadFromForm(&form);
    EXPECT_EQ(saved.Right() - saved.Left(), 320);
    EXPECT_FALSE(saved.Maximized());
    saved.SaveToRegistry(kPath, QStringLiteral("Dialog"));

    QWidget other;
    other.setGeometry(0, 0, 10, 10);
    TFormPositionSettings loaded;
    loaded.LoadFromRegistry(kPath, QStringLiteral("Dialog"));
    loaded.ApplyToForm(&other);
    // Saving, loading and applying to a different widget reproduces the exact geometry, so the
    // stored text holds the full rectangle.
    EXPECT_EQ(other.geometry(), form.geometry());
}
