// Page geometry, user print settings and header and footer macros, on a fixed Letter paper at
// 96 pixels per inch, and the PDF file printer's own geometry.

#include "foundation/persistence/QvRegIniFile.h"
#include "platform/registry/Registry.h"
#include "tests/viewer/ViewerTestKit.h"
#include "viewer/printing/PrintPreviewParamInfo.h"
#include "viewer/printing/PrintPreviewUserParams.h"
#include "viewer/printing/QvThumbList.h"

#include <QLocale>
#include <QTableWidget>
#include <QLabel>

#include <map>
#include <string>

using namespace viewertest;

namespace {

// Registry key that the settings tests write to and that TUserParams loads from and saves to; the
// macro window is shown against it too.
const QString Key = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");

// Every test gets a TGraphicPageParams already wired to a fixed paper and to user settings, so a
// test only changes paper fields or user settings before asking for a rectangle.
class PageParamsTest : public testsupport::SandboxTest {
protected:
    PageParamsTest()
    {
        // paper, user and params are declared in that order, so all three exist by the time the
        // constructor body takes these addresses.
        params.PrinterPageParams = &paper;
        params.UserParams = &user;
    }

    // Its offset and printable fields are set directly by the tests; the expected numbers imply an
    // 8.5 x 11 in sheet.
    TFixedPageParams paper;
    TUserParams user;
    TGraphicPageParams params;
};

// Leaves the graphic set on the shared params after returning, so the graphic must outlive any
// later call on params that reads it.
TPrintRect ImageRectOf(TGraphicPageParams& params, TGraphic* graphic)
{
    params.Graphic = graphic;
    TPrintRect rect;
    params.GetImageRect(rect);
    return rect;
}

// Compares Left, Top, Width and Height in inches to within 1e-4; the do-while(0) makes the four
// checks a single statement, so the macro also works after an unbraced if.
#define EXPECT_RECT(rect, x, y, w, h)                                                              \
    do {                                                                                           \
        EXPECT_NEAR((rect).Left, (x), 1e-4);                                                       \
        EXPECT_NEAR((rect).Top, (y), 1e-4);                                                        \
        EXPECT_NEAR((rect).Width(), (w), 1e-4);                                                    \
        EXPECT_NEAR((rect).Height(), (h), 1e-4);                                                   \
    } while (0)

} // namespace

TEST_F(PageParamsTest, ScreenResolutionIs96Offscreen)
{
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
}

TEST_F(PageParamsTest, FitToPageScalesUpOrDownAndCentres)
{
    // Fit mode with 1 in margins leaves 6.5 x 9 in. Example: 96 x 48 keeps its 2:1 shape, so it is
    // 6.5 wide and 3.25 high, with top (11 - 3.25) / 2 = 3.875; 48 x 96 is bounded by the 9 in
    // height, giving 4.5 wide at left (8.5 - 4.5) / 2 = 2.
    user.SetMode(0);
    user.SetFMargins(1);
    struct Case {
        int w, h;
        float x, y, rw, rh;
    } cases[] = {
        {96, 48, 1.0f, 3.875f, 6.5f, 3.25f},   // small and wide: grows to the available width
        {48, 96, 2.0f, 1.0f, 4.5f, 9.0f},      // tall: bounded by the available height
        {1920, 960, 1.0f, 3.875f, 6.5f, 3.25f}, // large: shrinks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto bitmap = SolidBitmap(c.w, c.h, 0x808080);
        EXPECT_RECT(ImageRectOf(params, bitmap.get()), c.x, c.y, c.rw, c.rh);
    }
}

TEST_F(PageParamsTest, FitToPageWithoutRoomOrAreaIsEmpty)
{
    user.SetMode(0);
    auto bitmap = SolidBitmap(96, 48, 0x808080);
    // With 4.25 in on each side the available width is 0, and the result is an all-zero rectangle
    // rather than a negative one; an empty bitmap gives the same.
    user.SetFMargins(4.25f); // half the paper width
    EXPECT_RECT(ImageRectOf(params, bitmap.get()), 0, 0, 0, 0);
    user.SetFMargins(1);
    TBitmap empty;
    EXPECT_RECT(ImageRectOf(params, &empty), 0, 0, 0, 0);
}

TEST_F(PageParamsTest, CustomModePlacesByZoomAndPosition)
{
    user.SetMode(1);
    // Zoom 200 doubles the 1 x 0.5 in picture to 2 x 1 in, placed at Left and Top.
    user.SetZoom(200);
    user.SetLeft(1.5f);
    user.SetTop(2);
    auto bitmap = SolidBitmap(96, 48, 0x808080); // 1 x 0.5 in
    EXPECT_RECT(ImageRectOf(params, bitmap.get()), 1.5f, 2.0f, 2.0f, 1.0f);
    // Centring ignores Left and Top: (8.5 - 2) / 2 = 3.25 across and (11 - 1) / 2 = 5 down.
    user.SetCenterHorz(true);
    user.SetCenterVert(true);
    EXPECT_RECT(ImageRectOf(params, bitmap.get()), 3.25f, 5.0f, 2.0f, 1.0f);
    // The printable offset is taken off only when moving into printable coordinates.
    paper.offsetX = 0.25f;
    paper.offsetY = 0.5f;
    user.SetCenterHorz(false);
    user.SetCenterVert(false);
    const TPrintRect onPaper = ImageRectOf(params, bitmap.get());
    EXPECT_RECT(onPaper, 1.5f, 2.0f, 2.0f, 1.0f);
    TPrintRect printable;
    // Printable coordinates are paper coordinates less the offset: 1.5 - 0.25 = 1.25 and 2 - 0.5 =
    // 1.5; width and height are unchanged.
    params.PaperToPrintable(onPaper, printable);
    EXPECT_RECT(printable, 1.25f, 1.5f, 2.0f, 1.0f);
}

TEST_F(PageParamsTest, ThumbnailGridAndPageBreak)
{
    // 1 in margins and 1 in gaps with 1.5 in cells: across, cells start at 1, 3.5 and 6, the last
    // ending at 7.5; down, they start at 1, 3.5, 6 and 8.5, the last ending at 10.
    user.SetThumbMargins(1);
    user.SetThumbHorz(1);
    user.SetThumbVert(1);
    user.SetThumbZoom(100);
    TQvThumbList thumbs;
    auto image = SolidBitmap(96, 72, 0x336699);
    for (int i = 0; i < 14; ++i) {
        TQvThumbItem* item = thumbs.Add();
        item->FileName = QStringLiteral("/pictures/p%1.jpg").arg(i);
        item->Width = 144; // cells of 1.5 x 1.5 in
        item->Height = 144;
        item->SetImage(image.get());
    }
    params.Thumbnails = &thumbs;
    // Cells end exactly at the limits (7.5 across, 10 down) and stay: 3 per row, 4 rows a page.
    struct Case {
        int index;
        float x, y;
        int page;
    } cases[] = {{0, 1, 1, 0}, {1, 3.5f, 1, 0}, {2, 6.0f, 1, 0}, {3, 1, 3.5f, 0},
                 {11, 6.0f, 8.5f, 0}, {12, 1, 1, 1}, {13, 3.5f, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TPrintRect rect;
        // GetThumbPage counts pages from 0, so item 12, the thirteenth, starts page 1 at the
        // grid's first cell.
        params.GetThumbImageRect(c.index, rect);
        // The 1 x 0.75 in image is centred in its cell.
        EXPECT_RECT(rect, c.x + 0.25f, c.y + 0.375f, 1.0f, 0.75f);
        EXPECT_EQ(params.GetThumbPage(c.index), c.page);
    }
    // The caption spans the cell and half of each gap, less 0.039 in a side, two lines high.
    TPrintRect caption;
    params.GetThumbCaptionRect(1, caption);
    // Line height depends on the font in use, so only its range is checked; the caption is two
    // such lines.
    const float line = params.GetThumbCaptionHeight(1);
    EXPECT_GT(line, 0.1f);
    EXPECT_LT(line, 0.2f);
    // Worked numbers for item 1: left 3.5 - 0.5 + 0.039 = 3.039, top 2.5 + 0.059, width 2.5 -
    // 0.078 = 2.422.
    EXPECT_RECT(caption, 3.5f - 0.5f + 0.039f, 1 + 1.5f + 0.059f, 1.5f + 1 - 0.078f, 2 * line);
}

TEST_F(PageParamsTest, ThumbFileNameWithAndWithoutExtension)
{
    TQvThumbList thumbs;
    // The name has two dots; dropping the extension removes only the part after the last one.
    thumbs.Add()->FileName = QStringLiteral("/pictures/holiday.2024.jpg");
    params.Thumbnails = &thumbs;
    user.SetThumbPrintExtensions(true);
    EXPECT_EQ(params.GetThumbFileName(0), QStringLiteral("holiday.2024.jpg"));
    user.SetThumbPrintExtensions(false);
    EXPECT_EQ(params.GetThumbFileName(0), QStringLiteral("holiday.2024"));
}

TEST_F(PageParamsTest, HeaderAndFooterCentredInsideThePrintableArea)
{
    // Printable area runs from 0.25 to 10.75 in down; the header top is 0.25 + 0.059 = 0.309 and
    // the footer bottom 10.75 - 0.059 = 10.691.
    paper.offsetY = 0.25f;
    paper.printableH = 10.5f;
    user.SetHeaderText(QStringLiteral("Page &p of &P"));
    user.SetFooterText(QStringLiteral("Page &p of &P"));
    params.PageCount = 3;
    TPrintRect header, footer;
    params.GetHeaderRect(header);
    params.GetFooterRect(footer);
    EXPECT_NEAR(header.Top, 0.309f, 1e-4);
    EXPECT_NEAR(header.Left + header.Width() / 2, 4.25f, 1e-4);
    EXPECT_GT(header.Width(), 0.5f);
    EXPECT_GT(header.Height(), 0.1f);
    EXPECT_NEAR(footer.Bottom, 0.25f + 10.5f - 0.059f, 1e-4);
    // Both lines expand the same text with the same page numbers, so their widths match.
    EXPECT_NEAR(footer.Width(), header.Width(), 1e-4);
}

TEST_F(PageParamsTest, MissingReferencesAreReportedInCheckOrder)
{
    auto bitmap = SolidBitmap(4, 4, 0);
    // A second object with no references set, so the order in which missing references are checked
    // can be seen one step at a time.
    TGraphicPageParams bare;
    TPrintRect rect;
    // Turns a thrown Exception into its message and a call that returns into "no error", so a
    // missing throw shows up as a mismatch instead of stopping the test.
    auto message = [&](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { bare.GetImageRect(rect); }), "UserParams reference is null.");
    bare.UserParams = &user;
    // The expected text must match the thrown message character for character.
    EXPECT_EQ(message([&] { bare.GetImageRect(rect); }), "PrinerPageParams reference is null.");
    EXPECT_EQ(message([&] { bare.GetHeaderRect(rect); }), "PrinerPageParams reference is null.");
    bare.PrinterPageParams = &paper;
    EXPECT_EQ(message([&] { bare.GetImageRect(rect); }), "Graphic reference is null.");
    EXPECT_EQ(message([&] { bare.GetThumbImageRect(0, rect); }), "Thumbnail collection reference is null.");
    EXPECT_EQ(message([&] { bare.GetThumbCaptionRect(0, rect); }), "Thumbnail collection reference is null.");
    // The footer needs only the settings and the paper, so it works with no graphic and no
    // thumbnails set.
    EXPECT_EQ(message([&] { bare.GetFooterRect(rect); }), "no error");
}

// ---- Macros ------------------------------------------------------------------------------------

TEST_F(PageParamsTest, ExpandMacros)
{
    const QString file = QStringLiteral("/pictures/Rock&Pop.jpg");
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 15));
    // PageIndex counts from 0 while &p shows it from 1, so index 1 prints as 2.
    params.PageIndex = 1;
    params.PageCount = 12;
    // 1025 bytes is just over 1 KB and shows as 2KB, so &fs rounds up to whole kilobytes.
    params.FileInfo = {file, QDateTimeToDateTime(when), 1025};
    const QLocale locale;
    const QMap<QString, QString> cases{
        {QStringLiteral("&fn"), QStringLiteral("Rock&Pop.jpg")}, // inserted text is not expanded again
        {QStringLiteral("&fp"), file},
        {QStringLiteral("[&fs]"), QStringLiteral("[2KB]")},
        {QStringLiteral("&fd"), locale.toString(when.date(), QLocale::ShortFormat)},
        {QStringLiteral("&fD"), locale.toString(when.date(), QLocale::LongFormat)},
        {QStringLiteral("&ft"), locale.toString(when.time(), QLocale::ShortFormat)},
        {QStringLiteral("&fT"), locale.toString(when.time(), QLocale::LongFormat)},
        {QStringLiteral("Page &p of &P"), QStringLiteral("Page 2 of 12")},
        {QStringLiteral("&&p"), QStringLiteral("&2")}, // "&p" goes before "&&"
        {QStringLiteral("A && B"), QStringLiteral("A & B")},
        {QStringLiteral("&x &"), QStringLiteral("&x &")},
    };
    for (auto it = cases.begin(); it != cases.end(); ++it)
        EXPECT_EQ(params.ExpandMacros(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_EQ(params.ExpandMacros(QStringLiteral("&d")), locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    // Checks that the short and long formats give different text for this date, so the two macros
    // are told apart.
    EXPECT_NE(params.ExpandMacros(QStringLiteral("&fd")), params.ExpandMacros(QStringLiteral("&fD")));

    // Without a file name the file macros stay as written.
    params.FileInfo = {};
    const QString fileMacros = QStringLiteral("&fn &fp &fs &fd &ft &fD &fT");
    EXPECT_EQ(params.ExpandMacros(fileMacros), fileMacros);
}

// ---- User settings -----------------------------------------------------------------------------

TEST_F(PageParamsTest, NeverLoadedAgainstLoadedDefaults)
{
    // A TUserParams that was never loaded holds zeros and false, unlike the defaults that a load
    // from an empty key gives below.
    TUserParams fresh;
    EXPECT_EQ(fresh.Mode(), 0);
    EXPECT_EQ(fresh.Zoom(), 0);
    EXPECT_EQ(fresh.FMargins(), 0);
    EXPECT_EQ(fresh.ThumbMargins(), 0);
    EXPECT_FALSE(fresh.CenterHorz());

    TUserParams loaded;
    loaded.LoadFromRegistry(Key);
    EXPECT_EQ(loaded.Mode(), 1);
    EXPECT_EQ(loaded.FMargins(), 1.0f);
    EXPECT_EQ(loaded.Zoom(), 100);
    EXPECT_TRUE(loaded.CenterHorz());
    EXPECT_TRUE(loaded.CenterVert());
    EXPECT_EQ(loaded.Left(), 0.0f);
    EXPECT_EQ(loaded.ThumbZoom(), 100);
    EXPECT_EQ(loaded.ThumbMargins(), 1.0f);
    EXPECT_EQ(loaded.ThumbHorz(), 1.0f);
    EXPECT_EQ(loaded.ThumbVert(), 1.0f);
    EXPECT_TRUE(loaded.ThumbPrintFileNames());
    EXPECT_TRUE(loaded.ThumbPrintExtensions());
    EXPECT_FALSE(loaded.Header());
    EXPECT_FALSE(loaded.Footer());
    EXPECT_FALSE(loaded.AllPages());
    // Units stays 0 when no value is stored.
    EXPECT_EQ(loaded.Units(), 0);
}

TEST_F(PageParamsTest, EventsFireOnChangeAndOnceEachWhileLoading)
{
    // This local TUserParams hides the fixture's params for the rest of the test.
    TUserParams params;
    std::map<std::string, int> fired;
    // Each handler captures a name pointer; the names are string literals in a static array, so
    // the pointers stay valid.
    auto count = [&](const char* name) { return [&fired, name](TObject*) { ++fired[name]; }; };
    TNotifyEvent* events[] = {&params.OnModeChange, &params.OnFMarginsChange, &params.OnZoomChange,
                              &params.OnCenterHorzChange, &params.OnCenterVertChange, &params.OnLeftChange,
                              &params.OnTopChange, &params.OnAllPagesChange, &params.OnThumbMarginsChange,
                              &params.OnThumbZoomChange, &params.OnThumbHorzChange, &params.OnThumbVertChange,
                              &params.OnThumbPrintExtensionsChange, &params.OnThumbPrintFileNamesChange,
                              &params.OnHeaderChange, &params.OnFooterChange, &params.OnHeaderTextChange,
                              &params.OnFooterTextChange, &params.OnHeaderLinesChange, &params.OnFooterLinesChange,
                              &params.OnUnitsChange};
    static const char* names[] = {"Mode", "FMargins", "Zoom", "CenterHorz", "CenterVert", "Left", "Top",
                                  "AllPages", "ThumbMargins", "ThumbZoom", "ThumbHorz", "ThumbVert",
                                  "ThumbPrintExtensions", "ThumbPrintFileNames", "Header", "Footer", "HeaderText",
                                  "FooterText", "HeaderLines", "FooterLines", "Units"};
    for (size_t i = 0; i < std::size(events); ++i)
        *events[i] = count(names[i]);

    // Setting the value a property already holds fires nothing.
    params.SetZoom(0); // the value it has
    params.SetHeaderText(QString());
    EXPECT_TRUE(fired.empty());
    params.SetZoom(50);
    EXPECT_EQ(fired["Zoom"], 1);
    TStringList lines;
    params.SetHeaderLines(&lines); // a list always fires
    EXPECT_EQ(fired["HeaderLines"], 1);

    // Loading an empty key fires every event once, except the texts, which follow non-empty lists.
    fired.clear();
    params.LoadFromRegistry(Key);
    for (const char* name : names) {
        const bool text = std::string(name) == "HeaderText" || std::string(name) == "FooterText";
        EXPECT_EQ(fired[name], text ? 0 : 1) << name;
    }
}

TEST_F(PageParamsTest, HistoryListsGiveTheTextsWhichAreNeverSaved)
{
    {
        TQvRegistryIniFile ini(Key);
        TStringList lines;
        lines.Add(QStringLiteral("A"));
        lines.Add(QStringLiteral("B"));
        ini.WriteStrings(QStringLiteral("Header"), &lines);
        // 7 is not a known unit; the load below reads it as 0.
        ini.WriteInteger(QString(), QStringLiteral("Units"), 7); // no such unit
    }
    TUserParams params;
    params.LoadFromRegistry(Key);
    // HeaderText comes from the first line of the stored Header list; with no Footer list the
    // footer text stays empty.
    EXPECT_EQ(params.HeaderText(), QStringLiteral("A"));
    EXPECT_EQ(params.HeaderLines()->Count(), 2);
    EXPECT_EQ(params.FooterText(), QString());
    EXPECT_EQ(params.Units(), 0);

    params.SetHeaderText(QStringLiteral("Edited"));
    params.SetZoom(150);
    params.SetUnits(2);
    // The save writes no value whose name contains "Text", so the edited header text is lost and a
    // reload takes "A" from the list again.
    params.SaveToRegistry(Key);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(Key, false));
    TStringList names;
    registry.GetValueNames(&names);
    EXPECT_EQ(names.ToStringList().filter(QStringLiteral("Text")).size(), 0);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Zoom")), 150);

    TUserParams again;
    again.LoadFromRegistry(Key);
    EXPECT_EQ(again.HeaderText(), QStringLiteral("A"));
    EXPECT_EQ(again.Zoom(), 150);
    EXPECT_EQ(again.Units(), 2);
}

// ---- Macro window ------------------------------------------------------------------------------

TEST_F(PageParamsTest, MacroWindowListsTheTableOfItsKind)
{
    // Kind 0 lists 14 macros and kind 1 lists 7; in both tables the last row is "&&".
    for (const auto& [kind, rows] : {std::pair{0, 14}, std::pair{1, 7}}) {
        ShowPrintParamInfo(Key, QStringLiteral("Page 1"), QString(), kind);
        TParamInfoForm* form = PrintParamInfoForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->InfoGrid->rowCount(), rows);
        EXPECT_EQ(form->InfoGrid->item(rows - 1, 0)->text(), QStringLiteral("&&"));
        EXPECT_EQ(form->HeaderLabel->text(), QStringLiteral("Page 1"));
        // An empty footer shows as "<no value>" when the window is shown, but SetFooterValue with
        // an empty string leaves the label empty.
        EXPECT_EQ(form->FooterLabel->text(), QStringLiteral("<no value>"));
        // Shown again, the window keeps its table; the labels follow the preview.
        ShowPrintParamInfo(Key, QString(), QString(), 1 - kind);
        EXPECT_EQ(form->InfoGrid->rowCount(), rows);
        SetFooterValue(QString());
        EXPECT_EQ(form->FooterLabel->text(), QString());
        // The form is freed at the end of each pass, so the next kind starts with a new window.
        FreePrintParamInfo();
        EXPECT_EQ(PrintParamInfoForm(), nullptr);
    }
}

// ---- The PDF file printer ----------------------------------------------------------------------

TEST_F(PageParamsTest, PdfPrinterGeometry)
{
    // The PDF printer has 1200 pixels per inch and a Letter sheet with 0.25 in unprintable edges:
    // printable size 8.5 - 0.5 = 8 by 11 - 0.5 = 10.5 in.
    UsePdfPrinter(sandbox.FilePath(QStringLiteral("out.pdf")));
    TPrinterPageParams printer;
    EXPECT_EQ(Printer()->PrinterName(), TPrinter::PdfPrinterName());
    EXPECT_EQ(printer.LogPixelsX(), 1200);
    EXPECT_NEAR(printer.PaperWidth(), 8.5f, 1e-3);
    EXPECT_NEAR(printer.PaperHeight(), 11.0f, 1e-3);
    EXPECT_NEAR(printer.OffsetX(), 0.25f, 1e-3);
    EXPECT_NEAR(printer.OffsetY(), 0.25f, 1e-3);
    EXPECT_NEAR(printer.PrintableWidth(), 8.0f, 1e-3);
    EXPECT_NEAR(printer.PrintableHeight(), 10.5f, 1e-3);
    // Landscape swaps the sheet: 11 in wide, and the printable height becomes 8 in.
    Printer()->SetOrientation(poLandscape);
    EXPECT_NEAR(printer.PaperWidth(), 11.0f, 1e-3);
    EXPECT_NEAR(printer.PrintableHeight(), 8.0f, 1e-3);
    // Orientation is state held by Printer(), not by this test's objects, so it is set back to
    // portrait before the test ends.
    Printer()->SetOrientation(poPortrait);
}
