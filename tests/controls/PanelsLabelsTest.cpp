/*
 * Tests drawing and behaviour of several panel and label controls. These include the bevel colours
 * of a painted panel, the background fill of another panel, a combo box's recent-text history,
 * path shortening in a file label, which addresses a URL label opens, and a grid label's drawing
 * and index checks. Painted controls are rendered through PaintTo into an image first filled with
 * green, so any pixel a control leaves alone stays green. Openings of addresses are caught by
 * registering a recorder object as the desktop handler for each scheme and unregistering it at the
 * end.
 */
#include "controls/panels/FileLbl.h"
#include "controls/panels/QvExPanel.h"
#include "controls/panels/QvGridLabel.h"
#include "controls/editors/QvHistoryCombo.h"
#include "controls/panels/UrlLabel.h"
#include "controls/panels/nfPanel.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QUrl>

namespace {

QImage Render(TnfPanel& panel)
{
    // The green fill tells pixels the panel did not paint apart from white ones it did.
    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter canvas(&image);
    panel.PaintTo(canvas);
    return image;
}

// TColor keeps red in the low byte, as the rendered pixels show: 0x0000FF paints as pure red and
// 0xFF0000 as pure blue.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

} // namespace

TEST(NfPanel, LoweredBevelRingsSwapColoursAndEndTopRightInTheBottomColour)
{
    TnfPanel panel;
    panel.resize(10, 8);
    panel.SetColor(clWhite);
    panel.SetBevelOuter(bvLowered);
    panel.SetBevelWidth(2);
    panel.SetHighlightBevelOuterColor(kRed);
    panel.SetShadowBevelOuterColor(kBlue);
    const QImage image = Render(panel);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    // Lowered: the shadow colour on the top-left edges, the highlight on the bottom-right.
    for (int ring = 0; ring < 2; ++ring) {
        // On a 10 by 8 panel the outer ring lies at x 0 and 9 and y 0 and 7; the second ring is
        // one pixel inward, at x 1 and 8 and y 1 and 6.
        const int left = ring, top = ring, right = 9 - ring, bottom = 7 - ring;
        EXPECT_EQ(image.pixel(left, 4), blue) << ring;
        EXPECT_EQ(image.pixel(4, top), blue) << ring;
        EXPECT_EQ(image.pixel(right, 4), red) << ring;
        EXPECT_EQ(image.pixel(4, bottom), red) << ring;
        // Both mixed corners take the bottom-right colour, so the shadow on the top and left edges
        // stops one pixel short of them in each ring.
        EXPECT_EQ(image.pixel(right, top), red) << ring;
        EXPECT_EQ(image.pixel(left, bottom), red) << ring;
    }
    // Two rings of bevel leave the face from (2, 2) inward in the panel colour.
    EXPECT_EQ(image.pixel(4, 3), white);
    EXPECT_EQ(image.pixel(2, 2), white);
}

TEST(NfPanel, ColoursOfAnAbsentBevelAreKeptForLater)
{
    TnfPanel panel;
    panel.resize(6, 6);
    panel.SetColor(clWhite);
    panel.SetBevelOuter(bvNone);
    panel.SetHighlightBevelOuterColor(kRed);
    panel.SetShadowBevelOuterColor(kBlue);
    // With no outer bevel, the edge pixel is plain panel colour even though bevel colours were
    // set.
    EXPECT_EQ(Render(panel).pixel(0, 3), qRgb(255, 255, 255));
    panel.SetBevelOuter(bvRaised);
    const QImage image = Render(panel);
    // Raised is the reverse of lowered: the highlight goes on the left and the shadow on the
    // right, using the colours set while the bevel was absent.
    EXPECT_EQ(image.pixel(0, 3), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 3), qRgb(0, 0, 255));
    // Border rings take the panel colour, and an inner bevel follows inside them.
    panel.resize(12, 12);
    panel.SetBorderWidth(1);
    panel.SetBevelInner(bvRaised);
    panel.SetHighlightBevelInnerColor(clBlack);
    const QImage inner = Render(panel);
    // On the 12 by 12 panel, x 0 is the outer bevel, x 1 the border ring in the white panel
    // colour, and x 2 the inner raised bevel's black highlight.
    EXPECT_EQ(inner.pixel(1, 5), qRgb(255, 255, 255));
    EXPECT_EQ(inner.pixel(2, 5), qRgb(0, 0, 0));
}

TEST(QvExPanel, FillsWithItsColourUnlessItShowsTheParentBackground)
{
    QWidget parent;
    parent.resize(200, 60);
    parent.setAutoFillBackground(true);
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(p);
    auto* panel = new TQvExPanel(&parent);
    // A new panel has a default size of 185 by 41 and the clBtnFace colour.
    EXPECT_EQ(panel->size(), QSize(185, 41));
    EXPECT_EQ(panel->Color(), clBtnFace);
    panel->SetColor(kRed);
    // Point (10, 10) of the parent lies inside the panel placed at the origin, so the grab shows
    // the panel's red fill.
    EXPECT_EQ(parent.grab().toImage().pixel(10, 10), qRgb(255, 0, 0));
    panel->SetParentBackground(true);
    // With ParentBackground set, the panel stops filling and the parent's yellow shows through.
    EXPECT_EQ(parent.grab().toImage().pixel(10, 10), QColor(Qt::yellow).rgb());
}

TEST(HistoryCombo, KeepsAMostRecentFirstHistoryWithinItsCapacity)
{
    TQvHistoryComboBox combo;
    int changes = 0;
    combo.OnHistoryChanged = [&](QObject* sender) {
        EXPECT_EQ(sender, &combo);
        ++changes;
    };
    auto items = [&] {
        QStringList list;
        for (int i = 0; i < combo.count(); ++i)
            list << combo.itemText(i);
        return list;
    };
    // Each add moves the text to the front and removes an exact, case-sensitive duplicate: abc;
    // def, abc; ABC, def, abc; then abc moves from the end, giving abc, ABC, def.
    for (const char* text : { "abc", "def", "ABC", "abc" })
        combo.AddToHistory(QString::fromLatin1(text));
    EXPECT_EQ(items(), (QStringList { "abc", "ABC", "def" }));
    // OnHistoryChanged fires on all four adds, including the one that only moves an existing
    // entry.
    EXPECT_EQ(changes, 4);

    // The eleventh distinct text drops the oldest.
    combo.clear();
    // The default capacity is 10, so after adding 1 to 11 the list runs from 11 down to 2 and 1 is
    // gone.
    for (int i = 1; i <= 11; ++i)
        combo.AddToHistory(QString::number(i));
    ASSERT_EQ(combo.count(), 10);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("11"));
    EXPECT_EQ(combo.itemText(9), QStringLiteral("2"));

    // Item 0 always stays, whatever the capacity.
    for (int capacity : { 0, -3 }) {
        // At capacity 0 the new x is kept and everything after it is cut; the second round adds x
        // again, which only moves it, so one entry remains.
        combo.SetHistoryCapacity(capacity);
        combo.AddToHistory(QStringLiteral("x"));
        EXPECT_EQ(items(), QStringList { "x" }) << capacity;
    }
}

TEST(FileLabel, ShortensLongPathsKeepingDriveAndFileName)
{
    // One pixel per character makes the widths easy to follow.
    const auto chars = [](const QString& s) { return int(s.size()); };
    const QString windows = QStringLiteral(R"(C:\Photos\2004\Summer\Beach\img001.jpg)");
    const QString unixPath = QStringLiteral("/home/user/pics/a.jpg");
    struct Case {
        QString name, sep;
        TDirection direction;
        int width;
        QString expected;
    } cases[] = {
        { windows, "\\", drFromLeft, 25, R"(C:\...\Beach\img001.jpg)" },
        { windows, "\\", drFromRight, 25, R"(C:\Photos\...\img001.jpg)" },
        { windows, "\\", drFromLeft, 38, windows },
        { windows, "\\", drFromLeft, 17, R"(...\img001.jpg)" },
        { windows, "\\", drFromLeft, 14, "img001.jpg" },
        { unixPath, "/", drFromLeft, 14, ".../pics/a.jpg" },
        { unixPath, "/", drFromRight, 14, "/.../a.jpg" },
        { unixPath, "/", drFromRight, 15, "/home/.../a.jpg" },
        { unixPath, "/", drFromLeft, 9, "a.jpg" },
        { unixPath, "/", drFromLeft, 21, unixPath },
        { QString(), "/", drFromLeft, 0, QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortenFileName(c.name, c.sep, c.direction, c.width, chars), c.expected)
            << c.name.toStdString() << " " << c.width << " " << c.direction;

    // Empty parts are kept, so the double slash after the scheme yields an empty string between
    // http: and x.org.
    EXPECT_EQ(SplitFileNameParts(QStringLiteral("http://x.org/a/b.html"), QStringLiteral("/")),
        (QStringList { "http:", "", "x.org", "a", "b.html" }));
}

TEST(FileLabel, FollowsItsWidthWithTheFontItMeasures)
{
    TFileLabel label;
    label.SetSeparator(QStringLiteral("\\"));
    label.setContentsMargins(0, 0, 0, 0);
    // Shown, so that resizing reaches the label at once.
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    const QFontMetrics metrics(label.font());
    auto w = [&](const char* s) { return metrics.horizontalAdvance(QString::fromLatin1(s)); };
    // Wide enough for the drive, the dots, the file name and one folder (the wider of "Beach\" and
    // "Photos\"), but not for two.
    const int width = w("C:\\") + w("...\\") + std::max(w("Beach\\"), w("Photos\\")) + w("img001.jpg") + 1;
    label.resize(width, 20);
    label.SetFileName(QStringLiteral(R"(C:\Photos\2004\Summer\Beach\img001.jpg)"));
    EXPECT_EQ(label.text(), QStringLiteral(R"(C:\...\Beach\img001.jpg)"));
    label.SetDirection(drFromRight);
    EXPECT_EQ(label.text(), QStringLiteral(R"(C:\Photos\...\img001.jpg)"));
    // At 2000 pixels wide the whole path fits, and the label shows it unchanged.
    label.resize(2000, 20);
    EXPECT_EQ(label.text(), label.FileName());
    // A larger font shortens again.
    label.resize(width, 20);
    label.SetDirection(drFromLeft);
    QFont big = label.font();
    big.setPointSize(big.pointSize() * 3);
    label.setFont(big);
    // The label measures with its current font, so tripling the point size at the same width gives
    // a different, shorter text.
    EXPECT_NE(label.text(), QStringLiteral(R"(C:\...\Beach\img001.jpg)"));
}

// Records the addresses that reach the desktop's handlers.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address passed to Open, in order; cleared before each case.
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST(UrlLabel, OpensOnlyWebAndMailAddresses)
{
    UrlRecorder recorder;
    const char* schemes[] = { "http", "https", "mailto", "file", "ftp", "javascript", "smb" };
    // The recorder is registered for every scheme, including those the label must refuse, so any
    // wrongly opened file, ftp, javascript or smb address would appear in the list.
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    struct Case {
        QString url, caption, expected;
    } cases[] = {
        { "", "  http://example.com/a  ", "http://example.com/a" },
        { "https://example.org", "the caption", "https://example.org" },
        { "  ", "mailto:someone@example.org", "mailto:someone@example.org" },
        { "www.example.com", "", "http://www.example.com" },
        { "file:///etc/passwd", "", "" },
        { "/etc/passwd", "", "" },
        { "ftp://example.org/x", "", "" },
        { "javascript:alert(1)", "", "" },
        { "smb://server/share", "", "" },
        { "", "   ", "" },
    };
    for (const Case& c : cases) {
        recorder.opened.clear();
        TUrlLabel label;
        // An empty or blank URL falls back to the trimmed caption, and a www address with no
        // scheme is opened as http; a plain path or any other scheme opens nothing.
        label.SetURL(c.url);
        label.SetCaption(c.caption);
        int clicks = 0;
        label.OnClick = [&](QObject*) { ++clicks; };
        label.Click();
        // OnClick fires on every click, whether an address is opened or not.
        EXPECT_EQ(clicks, 1);
        if (c.expected.isEmpty())
            EXPECT_TRUE(recorder.opened.isEmpty()) << c.url.toStdString() << " " << c.caption.toStdString();
        else {
            ASSERT_EQ(recorder.opened.size(), 1) << c.url.toStdString();
            EXPECT_EQ(recorder.opened[0], QUrl(c.expected));
        }
    }
    // With RunShellExecute off a click only fires OnClick.
    recorder.opened.clear();
    TUrlLabel label;
    label.SetURL(QStringLiteral("https://example.org"));
    label.SetRunShellExecute(false);
    int clicks = 0;
    label.OnClick = [&](QObject*) { ++clicks; };
    label.Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(recorder.opened.isEmpty());
    // The handlers point at the local recorder, so they are removed before it is destroyed.
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(UrlLabel, PressColourMenuAndCopy)
{
    TUrlLabel label;
    label.SetCaption(QStringLiteral("Visit us"));
    label.SetURL(QStringLiteral("https://example.org"));
    label.SetRunShellExecute(false);
    label.resize(80, 20);
    // By default the label is underlined and blue; a press turns the text to 0x800080 until
    // release.
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0x80, 0, 0x80));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // With no own menu set, the effective popup menu is the internal one.
    ASSERT_EQ(label.EffectivePopupMenu(), label.InternalMenu());
    EXPECT_EQ(label.InternalMenu()->objectName(), QStringLiteral("UrlLabelInternalMenu"));
    QAction* copy = label.InternalMenu()->findChild<QAction*>(QStringLiteral("CopyItem"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    copy->trigger();
    // Copy puts the caption on the clipboard, not the URL.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Visit us"));

    QMenu own;
    label.SetPopupMenu(&own);
    EXPECT_EQ(label.EffectivePopupMenu(), &own);
    label.SetPopupMenu(nullptr);
    label.SetShowUrlPopupMenu(false);
    // An own menu takes precedence over the internal one; clearing it and turning off the URL menu
    // leaves no popup menu at all.
    EXPECT_EQ(label.EffectivePopupMenu(), nullptr);
}

TEST(GridLabel, DrawsATableWithGridLines)
{
    TQvGridLabel grid;
    EXPECT_EQ(grid.size(), QSize(195, 50));
    grid.SetDefaultColWidth(30);
    grid.SetDefaultRowHeight(16);
    grid.SetRowCount(3);
    // Each column and row is followed by a one-pixel line, so three 30-wide columns give 3 × 31 =
    // 93 and three 16-high rows give 3 × 17 = 51.
    EXPECT_EQ(grid.TableSize(), QSize(93, 51));
    grid.resize(100, 60);
    grid.SetTransparent(false);
    grid.SetColor(clWhite);
    grid.SetGridLineColor(kRed);
    QImage image(grid.size(), QImage::Format_RGB32);
    image.fill(Qt::green);
    {
        QPainter canvas(&image);
        grid.PaintTo(canvas);
    }
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    // Vertical lines fall at 30, 61 and 92, each just after a 30-pixel column plus the lines
    // before it.
    for (int x : { 30, 61, 92 })
        EXPECT_EQ(image.pixel(x, 5), red) << x;
    for (int y : { 16, 33, 50 })
        EXPECT_EQ(image.pixel(5, y), red) << y;
    EXPECT_EQ(image.pixel(29, 5), white);
    // x 95 lies past the 93-wide table, inside the 100-wide control, where non-transparent
    // painting fills with the white colour.
    EXPECT_EQ(image.pixel(95, 5), white);
}

TEST(GridLabel, CellsAndSizesKeepTheirValuesAndCheckIndices)
{
    TQvGridLabel grid;
    // Setting cell (2, 1) on a new grid works, so a new grid already has at least three columns
    // and two rows.
    grid.SetCells(2, 1, QStringLiteral("x"));
    grid.SetColWidths(0, 10);
    grid.SetColCount(5);
    EXPECT_EQ(grid.ColWidths(0), 10);
    // Raising the column count keeps the 10 set on column 0, and new columns take the default
    // width of 64.
    EXPECT_EQ(grid.ColWidths(1), 64);
    EXPECT_EQ(grid.ColWidths(4), 64);
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("x"));
    // Reading out of range returns an empty string instead of throwing.
    EXPECT_EQ(grid.Cells(9, 9), QString());

    auto message = [&](int col, int row) {
        try {
            grid.SetCells(col, row, QStringLiteral("y"));
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(5, 0), QStringLiteral("Column index out of bounds (5)"));
    // The column is checked before the row, so (-1, 7) reports the column.
    EXPECT_EQ(message(-1, 7), QStringLiteral("Column index out of bounds (-1)"));
    EXPECT_EQ(message(0, 2), QStringLiteral("Row index out of bounds (2)"));
    grid.SetRowCount(0);
    // With no rows, even setting column 0's width throws.
    EXPECT_THROW(grid.SetColWidths(0, 5), Exception);
}

#include "PanelsLabelsTest.moc"
