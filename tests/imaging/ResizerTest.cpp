/*
 * Tests the image resizers by building small 32-bit bitmaps, running a resize, and reading pixels
 * back through Channel and PixelAt, where channel 0 is blue and channel 2 is red. Two filtered
 * resamplers are exercised side by side: StretchFiltered, wrapped as Program, and
 * StretchFilteredDLL, wrapped as Module, both behind the common Resampler signature. ResizeRow
 * turns a one-row resize into a list of blue values so that expected outputs can be written as
 * small integer tables. ShrinkAreaAverage, the drawing routines and the module's resource binding
 * are checked separately. PlainStretch restates the program resampler tap by tap, and the last
 * test requires StretchFiltered to match it pixel for pixel.
 */
#include "ImagingTestKit.h"

#include "imaging/resample/QvGraphicAntiAliasingNG.h"
#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "imaging/resample/QvGraphicAntiAliasingV2.h"
#include "imaging/resample/QvGraphicAntiAliasingV2DLLVirtual.h"
#include "foundation/modules/VLibrary.h"
#include "platform/resources/Resources.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace imagingtest;

namespace {

using Resampler = std::function<void(IUnknown*, IUnknown*, TResampleFilter)>;

// Passes a fixed trailing 0 to StretchFiltered so the program resampler fits the Resampler
// signature used by ResizeRow and the loops below.
void Program(IUnknown* s, IUnknown* t, TResampleFilter f) { StretchFiltered(s, t, f, 0); }
// Fits StretchFilteredDLL to the same signature and records a fatal failure when it returns false.
void Module(IUnknown* s, IUnknown* t, TResampleFilter f) { ASSERT_TRUE(StretchFilteredDLL(s, t, f, 0)); }

// Resizes a one-row picture whose blue channel holds `values` and returns the blue channel.
std::vector<int> ResizeRow(const Resampler& resample, const std::vector<int>& values, int width, TResampleFilter filter)
{
    // Builds a source one pixel high and values.size() wide, with each value in blue, zero green
    // and red, and opaque alpha.
    auto source = MakeBitmap32(int(values.size()), 1, [&](int x, int) { return Bgra(values[size_t(x)], 0, 0, 255); });
    // Starts the target all zero, so any pixel the resampler does not write reads back as 0.
    auto target = MakeBitmap32(width, 1, [](int, int) { return 0u; });
    resample(source->AsUnknown(), target->AsUnknown(), filter);
    std::vector<int> blue;
    for (int x = 0; x < width; ++x)
        blue.push_back(Channel(PixelAt(*target, x, 0), 0));
    return blue;
}

// The position in this array is the row index f of the expected tables in FilterWeightTables: 0 is
// box and 6 is Mitchell.
constexpr TResampleFilter kFilters[] = {TResampleFilter::rfBox,      TResampleFilter::rfTriangle,
                                        TResampleFilter::rfHermite,  TResampleFilter::rfBell,
                                        TResampleFilter::rfBSpline,  TResampleFilter::rfLanczos3,
                                        TResampleFilter::rfMitchell};

} // namespace

TEST(Resizers, KernelValues)
{
    struct Case {
        TResampleFilter filter;
        float x;
        float expected;
    };
    // Worked values from the kernel formulas: triangle at 0.25 is 1 - 0.25; Hermite at 0.5 is
    // 2·0.125 - 3·0.25 + 1 = 0.5; Bell at 0.25 is 0.75 - 0.0625; B-spline at 1.5 is 0.5³/6 = 1/48.
    // The box is expected to be 0 at -0.5 and 1 at 0.5, so its two ends are treated differently,
    // and Lanczos3 reaches 0 at its support edge 3.
    const Case cases[] = {
        {TResampleFilter::rfBox, -0.5f, 0},       {TResampleFilter::rfBox, 0.5f, 1},
        {TResampleFilter::rfTriangle, 0.25f, 0.75f}, {TResampleFilter::rfHermite, 0.5f, 0.5f},
        {TResampleFilter::rfBell, 0.25f, 0.6875f}, {TResampleFilter::rfBell, 1.0f, 0.125f},
        {TResampleFilter::rfBSpline, 0, 2.0f / 3}, {TResampleFilter::rfBSpline, 1.5f, 1.0f / 48},
        {TResampleFilter::rfLanczos3, 0, 1},      {TResampleFilter::rfLanczos3, 0.5f, 0.607927f},
        {TResampleFilter::rfLanczos3, 1.5f, -0.135095f}, {TResampleFilter::rfLanczos3, 3.0f, 0},
        {TResampleFilter::rfMitchell, 0, 16.0f / 18}, {TResampleFilter::rfMitchell, 1.0f, 1.0f / 18},
        {TResampleFilter::rfMitchell, 1.5f, -0.0347222f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ResampleFilterKernel(c.filter, c.x), c.expected, 1e-5) << int(c.filter) << " at " << c.x;
    // The support is the half-width that PlainStretch uses for its tap window before widening it
    // for shrinks.
    EXPECT_FLOAT_EQ(ResampleFilterSupport(TResampleFilter::rfLanczos3), 3);
    EXPECT_FLOAT_EQ(ResampleFilterSupport(TResampleFilter::rfBox), 0.5f);
}

// Expected outputs follow from each filter's rounded weights (worked out independently from the
// definitions): an impulse of 200 enlarged from 7 to 13 pixels, and a block shrunk from 16 to 6.
TEST(Resizers, FilterWeightTables)
{
    // A single 200 at index 3; with scale 12/6 = 2 it lands on target pixels 6 and 7, which lie
    // inside the compared window 3..9.
    const std::vector<int> impulse = {0, 0, 0, 200, 0, 0, 0};
    // Four 200s at indices 4..7 of 16 columns, shrunk by a scale of 5/15 = 1/3.
    const std::vector<int> block = {0, 0, 0, 0, 200, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0};
    // Traced for the box: target 7 has centre 3.5; tap 3 sits at d = 0.5, weight 1, and tap 4 at d
    // = -0.5, weight 0, so pixels 6 and 7 both copy 200. Traced for the triangle: target 5 has
    // centre 2.5 with two weights of 128 on 0 and 200, which gives 25600 / 256 = 100.
    const std::vector<std::vector<int>> programUp = {
        {0, 0, 0, 200, 200, 0, 0},   {0, 0, 100, 200, 100, 0, 0}, {0, 0, 100, 200, 100, 0, 0},
        {0, 25, 100, 150, 100, 25, 0}, {3, 33, 96, 133, 96, 33, 3}, {0, 0, 122, 200, 122, 0, 0},
        {0, 10, 107, 178, 107, 10, 0}};
    const std::vector<std::vector<int>> moduleUp = {
        {0, 0, 200, 200, 0, 0, 0},   {0, 0, 100, 200, 100, 0, 0}, {0, 0, 100, 200, 100, 0, 0},
        {0, 25, 100, 150, 100, 25, 0}, {4, 33, 95, 133, 95, 33, 4}, {0, 0, 122, 200, 122, 0, 0},
        {0, 11, 106, 177, 106, 11, 0}};
    // Traced for the box: the window widens to 0.5 · 3 = 1.5. Target 1 has centre 3, and only taps
    // 2, 3 and 4 have |d · 1/3| < 0.5, which gives (0 + 0 + 200) / 3 = 66. Target 2 has centre 6
    // and averages 200s only.
    const std::vector<std::vector<int>> programDown = {
        {0, 66, 200, 0, 0, 0},  {0, 66, 177, 22, 0, 0}, {0, 66, 182, 17, 0, 0}, {2, 75, 158, 32, 0, 0},
        {7, 77, 145, 39, 0, 0}, {0, 72, 200, 9, 0, 0},  {0, 71, 177, 22, 0, 0}};
    const std::vector<std::vector<int>> moduleDown = {
        {0, 66, 199, 0, 0, 0},  {0, 66, 177, 22, 0, 0}, {0, 66, 182, 17, 0, 0}, {1, 75, 158, 32, 0, 0},
        {7, 77, 145, 39, 0, 0}, {0, 72, 200, 9, 0, 1},  {0, 71, 176, 23, 0, 0}};
    for (int f = 0; f < 7; ++f) {
        const TResampleFilter filter = kFilters[f];
        auto up = ResizeRow(Program, impulse, 13, filter);
        // Only the seven pixels around the enlarged impulse are compared. Pixels 0..2 and 10..12
        // are left unchecked.
        EXPECT_EQ(std::vector<int>(up.begin() + 3, up.begin() + 10), programUp[size_t(f)]) << "program, filter " << f;
        EXPECT_EQ(ResizeRow(Program, block, 6, filter), programDown[size_t(f)]) << "program, filter " << f;
        // The module's single-row vertical pass may lose one step to its 16-bit weights.
        const auto moduleUpRow = ResizeRow(Module, impulse, 13, filter);
        const auto moduleDownRow = ResizeRow(Module, block, 6, filter);
        // Each module pixel may differ from its table entry by 1, as the comment above explains.
        for (size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(moduleUpRow[i + 3], moduleUp[size_t(f)][i], 1) << "module, filter " << f << " pixel " << i;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(moduleDownRow[i], moduleDown[size_t(f)][i], 1) << "module, filter " << f << " pixel " << i;
    }
}

TEST(Resizers, NegativeLobesClampInsteadOfWrapping)
{
    // A hard edge enlarged with Lanczos3 and Mitchell over- and undershoots: values stay 0..255.
    const std::vector<int> edge = {0, 0, 0, 255, 255, 255};
    for (const Resampler& resample : {Resampler(Program), Resampler(Module)})
        for (auto filter : {TResampleFilter::rfLanczos3, TResampleFilter::rfMitchell}) {
            // Enlarges six pixels to 21, so a single source step spreads over several target
            // pixels and the negative lobes act on both sides of the edge.
            const auto row = ResizeRow(resample, edge, 21, filter);
            // The flat ends of the edge must come through exactly, with no overshoot left at the
            // first or last pixel.
            EXPECT_EQ(row.front(), 0);
            EXPECT_EQ(row.back(), 255);
            // A value below 0 or above 255 stored modulo 256 would show as a drop of more than 40
            // between neighbours. Clamping keeps every step within the bound.
            for (size_t i = 1; i < row.size(); ++i)
                EXPECT_GE(row[i], row[i - 1] - 40) << "no wrap-around at " << i;
        }
}

TEST(Resizers, CornersFollowTheSourceCorners)
{
    // A grey 128 field with one dark pixel at the top-left corner and one bright pixel at the
    // bottom-right corner.
    auto source = MakeBitmap32(100, 100, [](int x, int y) {
        if (x == 0 && y == 0)
            return Bgra(10, 10, 10, 255);
        if (x == 99 && y == 99)
            return Bgra(250, 250, 250, 255);
        return Bgra(128, 128, 128, 255);
    });
    for (const Resampler& resample : {Resampler(Program), Resampler(Module)}) {
        auto target = MakeBitmap32(10, 10, [](int, int) { return 0u; });
        resample(source->AsUnknown(), target->AsUnknown(), TResampleFilter::rfLanczos3);
        // With scale 9/99, target pixel 0 centres on source 0 and target 9 on source 99, so each
        // corner target takes the weight of the matching odd corner pixel.
        EXPECT_LT(Channel(PixelAt(*target, 0, 0), 0), 128);
        EXPECT_GT(Channel(PixelAt(*target, 9, 9), 0), 128);
        // Target 5 centres on source 55, far from both corners, so only grey 128 contributes,
        // within 1.
        EXPECT_NEAR(Channel(PixelAt(*target, 5, 5), 0), 128, 1);
    }
}

TEST(Resizers, RowsAreReachedOnlyThroughScanLines)
{
    // The same pixels in a packed top-down bitmap and in a padded bottom-up picture resize alike,
    // and a picture one row high works too.
    for (auto [w, h] : {std::pair{40, 30}, std::pair{40, 1}}) {
        auto plain = MakeBitmap32(w, h, [&](int x, int y) { return PhotoLikePixel(x, y, w, h); });
        auto padded = MakeComObject<TPaddedPicture>(w, h, 7);
        // Fills the padded picture row by row through GetScanLine, so its pixels are placed only
        // by the picture's own row addressing.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<uint32_t*>(padded->GetScanLine(y))[x] = PhotoLikePixel(x, y, w, h);
        // 30 rows give a 10-row target, and a one-row picture keeps a one-row target instead of h
        // / 3 = 0.
        const int th = std::max(1, h / 3);
        // Resizes both copies to 13 × th with the same routine and requires identical pixels.
        // ASSERT_EQ leaves the lambda at the first mismatch.
        auto check = [&](const std::function<void(IUnknown*, IUnknown*)>& resize, const char* name) {
            auto fromPlain = MakeBitmap32(13, th, [](int, int) { return 0u; });
            auto fromPadded = MakeComObject<TPaddedPicture>(13, th, 3);
            resize(plain->AsUnknown(), fromPlain->AsUnknown());
            resize(padded.Get(), fromPadded.Get());
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < 13; ++x)
                    ASSERT_EQ(PixelAt(*fromPlain, x, y), PixelAt(fromPadded.Get(), x, y)) << name << " " << w << "x" << h;
        };
        check([](IUnknown* s, IUnknown* t) { Program(s, t, TResampleFilter::rfLanczos3); }, "program");
        check([](IUnknown* s, IUnknown* t) { Module(s, t, TResampleFilter::rfLanczos3); }, "module");
        // The area-average shrinker runs with sharpening on, so its neighbour pass must also reach
        // rows only through scan lines.
        check([](IUnknown* s, IUnknown* t) { ShrinkAreaAverage(s, t, true); }, "area average");
    }
}

TEST(Resizers, TinySourcesAndTargets)
{
    // Sources narrower than the filter window and one-pixel targets stay inside the pictures.
    for (const Resampler& resample : {Resampler(Program), Resampler(Module)})
        for (TResampleFilter filter : kFilters) {
            // Enlarges one pixel to 5 × 5, so every tap mirrors or clamps back onto the single
            // source pixel and the result should stay 90.
            auto one = MakeBitmap32(1, 1, [](int, int) { return Bgra(90, 90, 90, 255); });
            auto big = MakeBitmap32(5, 5, [](int, int) { return 0u; });
            resample(one->AsUnknown(), big->AsUnknown(), filter);
            // Each of the module's two passes may lose one step to its 16-bit weights.
            EXPECT_NEAR(Channel(PixelAt(*big, 4, 4), 0), 90, 2) << int(filter);

            // Left column 100, right column 200. The middle row of the 7 × 7 result may over- or
            // undershoot, but only within 60..240.
            auto two = MakeBitmap32(2, 2, [](int x, int) { return x ? Bgra(200, 0, 0, 255) : Bgra(100, 0, 0, 255); });
            auto seven = MakeBitmap32(7, 7, [](int, int) { return 0u; });
            resample(two->AsUnknown(), seven->AsUnknown(), filter);
            for (int x = 0; x < 7; ++x) {
                const int b = Channel(PixelAt(*seven, x, 3), 0);
                EXPECT_TRUE(b >= 60 && b <= 240) << "filter " << int(filter) << " x " << x << " value " << b;
            }

            // Blue rises as x · 2 from 0 to 198. When shrinking to one pixel, the scale becomes t
            // / s = 1 / 100 and the window spans the whole row.
            auto wide = MakeBitmap32(100, 3, [](int x, int) { return Bgra(x * 2, 0, 0, 255); });
            auto dot = MakeBitmap32(1, 1, [](int, int) { return 0u; });
            resample(wide->AsUnknown(), dot->AsUnknown(), filter);
            // A single averaged pixel may not exceed the brightest source value, 198.
            EXPECT_LE(Channel(PixelAt(*dot, 0, 0), 0), 198);
        }
}

TEST(Resizers, ModuleMatchesProgramWithinItsDocumentedDifferences)
{
    // The module quantises filter phases to 1/100 pixel and mirrors without repeating the edge. The
    // last picture is big enough for the module to resample it in bands on several threads.
    struct Case {
        int w, h, tw, th;
    };
    // Covers a shrink, an enlargement, and a large shrink that the comment above says is processed
    // in bands.
    for (const Case& c : {Case{300, 200, 75, 50}, Case{300, 200, 480, 320}, Case{1100, 1000, 733, 667}}) {
        // Copies the target size before the loops because the channel loop below reuses the name c
        // for an int.
        const int tw = c.tw, th = c.th;
        auto source = MakeBitmap32(c.w, c.h, [&](int x, int y) { return PhotoLikePixel(x, y, c.w, c.h); });
        auto a = MakeBitmap32(tw, th, [](int, int) { return 0u; });
        auto b = MakeBitmap32(tw, th, [](int, int) { return 0u; });
        StretchFiltered(source->AsUnknown(), a->AsUnknown(), TResampleFilter::rfLanczos3, 0);
        ASSERT_TRUE(StretchFilteredDLL(source->AsUnknown(), b->AsUnknown(), TResampleFilter::rfLanczos3, 0));
        double total = 0;
        int worst = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Compares blue, green and red only. Alpha is not part of the mean or the
                    // worst case.
                    const int d = std::abs(Channel(PixelAt(*a, x, y), c) - Channel(PixelAt(*b, x, y), c));
                    total += d;
                    worst = std::max(worst, d);
                }
        // Mean absolute difference per colour channel, so 1.0 means one step of 255 on average.
        const double mean = total / (double(tw) * th * 3);
        EXPECT_LT(mean, 1.0) << tw << "x" << th;
        // The worst single channel may differ by up to 24, which leaves room for the documented
        // edge and phase differences.
        EXPECT_LE(worst, 24) << tw << "x" << th;
    }
}

TEST(Resizers, ModuleBindsBothExports)
{
    // Both exports in the shared function table must be bound.
    const auto& functions = QvGraphicAntiAliasingV2DLLVirtual::Functions();
    EXPECT_NE(functions.StretchGraphic_32to32, nullptr);
    EXPECT_NE(functions.StretchGraphic_1to8, nullptr);
}

TEST(AreaAverage, WhiteBecomes254AndUpsamplingFails)
{
    // Every channel, alpha included, is 255 in all 16 pixels.
    auto white = MakeBitmap32(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    auto half = MakeBitmap32(2, 2, [](int, int) { return 0u; });
    ShrinkAreaAverage(white->AsUnknown(), half->AsUnknown(), false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(PixelAt(*half, x, y), 0xFEFEFEFEu);

    auto larger = MakeBitmap32(5, 2, [](int, int) { return 0u; });
    try {
        // A target 5 wide from a 4-wide source must throw before producing anything. FAIL runs
        // only if no exception arrives.
        ShrinkAreaAverage(white->AsUnknown(), larger->AsUnknown(), false);
        FAIL() << "up-sampling must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("QvGraphicAntiAliasingNG does not support up-sampling"));
    }
}

TEST(AreaAverage, BlocksAndSharpening)
{
    // 6 -> 4 columns: spans Round(1.5)-0 = 2, Round(3)-2 = 1, Round(4.5)-3 = 1, 6-4 = 2.
    auto row = MakeBitmap32(6, 1, [](int x, int) { return Bgra(x * 40, 0, 0, 0); });
    auto four = MakeBitmap32(4, 1, [](int, int) { return 0u; });
    ShrinkAreaAverage(row->AsUnknown(), four->AsUnknown(), false);
    // Block 0 holds 0 + 40 = 40 with factor 65535 div 2 = 32767, so 1310680 >> 16 = 19.
    // Single-pixel blocks use 65535, so 80 becomes 79 and 120 becomes 119.
    const int expected[] = {(40 * 32767) >> 16, (80 * 65535) >> 16, (120 * 65535) >> 16, (360 * 32767) >> 16};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Channel(PixelAt(*four, x, 0), 0), expected[x]) << x;

    // 3 x 3, one pixel per block: centre 100, corners 20, edges 50 -> averages 99, 19, 49;
    // sharpened centre (12 * 99 - 4 * 19) div 8 = 139, the border untouched.
    auto source = MakeBitmap32(3, 3, [](int x, int y) {
        // Centre 100, the four corners 20 and the four edge pixels 50.
        const int v = (x == 1 && y == 1) ? 100 : (x != 1 && y != 1) ? 20 : 50;
        return Bgra(v, v, v, 255);
    });
    auto target = MakeBitmap32(3, 3, [](int, int) { return 0u; });
    ShrinkAreaAverage(source->AsUnknown(), target->AsUnknown(), true);
    EXPECT_EQ(Channel(PixelAt(*target, 1, 1), 0), 139);
    // Edge and corner pixels keep their plain averages; sharpening changes only the interior
    // centre.
    EXPECT_EQ(Channel(PixelAt(*target, 0, 1), 0), 49);
    EXPECT_EQ(Channel(PixelAt(*target, 0, 0), 0), 19);
}

TEST(Resizers, DrawingRoutinesFillTheRectangle)
{
    // Bgra takes blue, green, red, alpha, so the drawn picture reads back as red 90, green 60,
    // blue 30.
    auto picture = MakeBitmap32(64, 48, [](int, int) { return Bgra(30, 60, 90, 255); });
    using Draw = std::function<void(TCanvas*, const TRect&)>;
    const Draw draws[] = {
        [&](TCanvas* c, const TRect& r) { DrawAntiAliased(c, r, picture.get(), TResampleFilter::rfLanczos3); },
        [&](TCanvas* c, const TRect& r) { DrawAntiAliasedQuality(c, r, picture.get(), TResampleFilter::rfLanczos3); },
        [&](TCanvas* c, const TRect& r) { DrawAntiAliasedFast(c, r, picture.get(), false); },
        [&](TCanvas* c, const TRect& r) { DrawGraphicAntiAliased(c, r, picture.get(), TResampleFilter::rfLanczos3); },
    };
    for (const Draw& draw : draws)
        for (TRect rect : {Rect(2, 3, 18, 15), Rect(0, 0, 3, 3), Rect(0, 0, 40, 40)}) {
            QImage target(40, 40, QImage::Format_ARGB32);
            target.fill(qRgb(255, 255, 255));
            {
                // The canvas exists only inside this block, so it is destroyed before the target's
                // pixels are read.
                TCanvas canvas(&target);
                draw(&canvas, rect);
            }
            // The area average may lose one step per channel (its 65535 div n factor).
            for (QPoint p : {QPoint(rect.Left + 1, rect.Top + 1), QPoint(rect.Right - 1, rect.Bottom - 1)}) {
                const QRgb got = target.pixel(p);
                EXPECT_NEAR(qRed(got), 90, 1);
                EXPECT_NEAR(qGreen(got), 60, 1);
                EXPECT_NEAR(qBlue(got), 30, 1);
            }
        }
}

namespace {

void WritePpm(const QString& path, IScanLineSupport* picture)
{
    const int w = picture->GetWidth(), h = picture->GetHeight();
    // Binary PPM header: magic, width, height and maximum value 255, followed by one
    // red-green-blue triple per pixel.
    QByteArray bytes = QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = PixelAt(picture, x, y);
            // Writes channel 2, then 1, then 0, which is red, green, blue order. Alpha is dropped.
            bytes.append(char(Channel(p, 2))).append(char(Channel(p, 1))).append(char(Channel(p, 0)));
        }
    QFile file(path);
    // A failed open ends only this helper, and the caller goes on to run convert.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Resizers, Lanczos3AgreesWithImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    testsupport::Sandbox sandbox;
    const int w = 800, h = 600, tw = 200, th = 150;
    auto source = MakeBitmap32(w, h, [&](int x, int y) { return PhotoLikePixel(x, y, w, h); });
    const QString input = sandbox.FilePath(QStringLiteral("photo.ppm"));
    const QString output = sandbox.FilePath(QStringLiteral("reference.ppm"));
    WritePpm(input, source.get());
    QProcess convert;
    // The trailing ! in the geometry makes convert produce exactly 200 × 150 instead of keeping
    // the aspect ratio.
    convert.start(QStringLiteral("convert"), {input, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                                              QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(tw).arg(th), output});
    // Waits up to 60000 ms for convert to finish.
    ASSERT_TRUE(convert.waitForFinished(60000));
    QImage reference(output);
    // Requires both a zero exit code and a readable output image. convert's error output goes into
    // the failure message.
    ASSERT_TRUE(convert.exitCode() == 0 && !reference.isNull())
        << "convert could not resize: " << convert.readAllStandardError().toStdString();
    ASSERT_EQ(reference.size(), QSize(tw, th));

    auto ours = MakeBitmap32(tw, th, [](int, int) { return 0u; });
    ASSERT_TRUE(StretchFilteredDLL(source->AsUnknown(), ours->AsUnknown(), TResampleFilter::rfLanczos3, 0));
    double total = 0;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const QRgb r = reference.pixel(x, y);
            const uint32_t p = PixelAt(*ours, x, y);
            // Sums red, green and blue differences, mapping QImage channels onto channels 2, 1 and
            // 0.
            total += std::abs(qRed(r) - Channel(p, 2)) + std::abs(qGreen(r) - Channel(p, 1)) + std::abs(qBlue(r) - Channel(p, 0));
        }
    const double mean = total / (double(tw) * th * 3);
    std::printf("Lanczos3 downscale by 4 against ImageMagick: mean absolute error %.2f of 255\n", mean);
    // The mean must stay under 6 of 255 against the external Lanczos result.
    EXPECT_LT(mean, 6.0);
}

TEST(Resizers, ModuleIsCarriedAsAResourceAndMappedPerBinding)
{
    // The test program carries the module as the program does; every mapping is a copy of its own
    // and binding requires the exports by name.
    ASSERT_TRUE(ResourceNames().contains(QStringLiteral("QVGRAPHICDLL")));
    TStretchGraphic_32to32 first = nullptr, second = nullptr;
    // Each TVirtualLib maps the resource and writes the named export into the pointer paired with
    // it.
    TVirtualLib one(QStringLiteral("QvGraphicDLL"), {{first, "StretchGraphic_32to32"}});
    TVirtualLib two(QStringLiteral("QvGraphicDLL"), {{second, "StretchGraphic_32to32"}});
    EXPECT_NE(first, second);
    // The pointer from a fresh mapping must also differ from the one in the shared Functions
    // table.
    EXPECT_NE(first, QvGraphicAntiAliasingV2DLLVirtual::Functions().StretchGraphic_32to32);
    try {
        // An export name that the module lacks makes construction throw, with the missing name in
        // the message.
        TVirtualLib missing(QStringLiteral("QvGraphicDLL"), {{first, "StretchGraphic_64to64"}});
        FAIL() << "a missing export must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("vLibrary.GetProcAddressX failed: StretchGraphic_64to64"));
    }
}

namespace {

// The program's resampler written the plain way, tap by tap into a work array stored column by
// column: the vectorised one must give the same pixels to the bit.
std::vector<uint32_t> PlainStretch(const std::vector<uint32_t>& source, int sw, int sh, int tw, int th,
                                   TResampleFilter filter)
{
    // For each target index, taps lists pairs of source index and 8-bit integer weight, and sums
    // holds the total of those weights.
    struct Axis {
        std::vector<std::vector<std::pair<int, int>>> taps;
        std::vector<int> sums;
    };
    auto build = [filter](int s, int t) {
        const float support = ResampleFilterSupport(filter);
        // Aligns the end pixels: 7 to 13 gives 12 / 6 = 2, so target 12 maps to source 6. A side
        // of 1 falls back to t / s to avoid dividing by zero.
        const double scale = s == 1 || t == 1 ? double(t) / s : double(t - 1) / double(s - 1);
        // When shrinking, the window widens by 1 / scale. For example, Lanczos3 from 16 to 6 spans
        // 3 · 3 = 9 source pixels each way.
        const double width = scale < 1 ? support / scale : support;
        Axis axis;
        axis.taps.resize(size_t(t));
        axis.sums.assign(size_t(t), 0);
        for (int i = 0; i < t; ++i) {
            const double center = i / scale;
            // The window runs inclusively from floor to ceil of centre ± width and may reach
            // outside 0..s-1.
            for (int j = int(std::floor(center - width)); j <= int(std::ceil(center + width)); ++j) {
                const double d = center - j;
                // When shrinking, the kernel is stretched by evaluating it at d · scale. The
                // weight is round(k · 256) in the current rounding mode, which is ties to even by
                // default.
                const int w = int(std::nearbyint(double(ResampleFilterKernel(filter, float(scale < 1 ? d * scale : d))) * 256));
                // A zero weight changes neither the taps nor the sum.
                if (w == 0)
                    continue;
                // Mirrors outside indices: with s = 7, -1 becomes 1 without repeating the edge,
                // while 7 becomes 6 and 8 becomes 5. The clamp catches windows wider than the
                // source, such as s = 1, where -3 mirrors to 3 and clamps to 0.
                const int n = std::clamp(j < 0 ? -j : j >= s ? 2 * s - j - 1 : j, 0, s - 1);
                axis.taps[size_t(i)].push_back({n, w});
                axis.sums[size_t(i)] += w;
            }
        }
        return axis;
    };
    // Filters each of the four bytes, alpha included, independently with the same taps.
    auto filterOne = [](const std::vector<std::pair<int, int>>& taps, int sum, auto pixelAt) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            int total = 0;
            for (const auto& [n, w] : taps)
                total += int((pixelAt(n) >> (8 * c)) & 0xFF) * w;
            // Negative lobes can make the total negative. It becomes 0 before dividing, so no byte
            // wraps.
            total = std::max(total, 0);
            // Divides by the actual weight sum, so rounding drift in the weights does not shift
            // brightness. A zero sum falls back to >> 8, the nominal 256, and results clamp at
            // 255.
            out |= uint32_t(std::min(sum != 0 ? total / sum : total >> 8, 255)) << (8 * c);
        }
        return out;
    };
    const Axis columns = build(sw, tw), rows = build(sh, th);
    // Work holds the horizontal result column by column (index i · sh + y), so the vertical pass
    // reads one contiguous column per target column.
    std::vector<uint32_t> work(size_t(sh) * size_t(tw)), target(size_t(th) * size_t(tw));
    // Horizontal pass first: every source row is filtered into tw columns.
    for (int y = 0; y < sh; ++y)
        for (int i = 0; i < tw; ++i)
            work[size_t(i) * size_t(sh) + size_t(y)] = filterOne(columns.taps[size_t(i)], columns.sums[size_t(i)],
                [&](int n) { return source[size_t(y) * size_t(sw) + size_t(n)]; });
    // Vertical pass second: each work column is filtered down to th rows.
    for (int i = 0; i < tw; ++i)
        for (int y = 0; y < th; ++y)
            target[size_t(y) * size_t(tw) + size_t(i)] = filterOne(rows.taps[size_t(y)], rows.sums[size_t(y)],
                [&](int n) { return work[size_t(i) * size_t(sh) + size_t(n)]; });
    return target;
}

} // namespace

TEST(Resizers, ProgramResamplerGivesThePlainPixels)
{
    struct Case {
        int sw, sh, tw, th;
    };
    // Covers a shrink, an enlargement, the same size, a shrink on one axis with an enlargement on
    // the other, and a tiny source.
    const Case cases[] = {{301, 207, 97, 61}, {64, 48, 150, 101}, {40, 30, 40, 30}, {500, 20, 7, 33}, {3, 2, 11, 9}};
    for (const Case& c : cases)
        for (const TResampleFilter filter : kFilters) {
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th << ", filter "
                                            << int(filter));
            // Photo-like colours with a noisy alpha, and hard edges that drive the lobes past 0 and 255.
            auto source = MakeBitmap32(c.sw, c.sh, [&](int x, int y) {
                const uint32_t p = PhotoLikePixel(x, y, c.sw, c.sh);
                // Every third 7 × 5 block turns white while keeping its alpha. The rest keep their
                // colour and get a varying alpha, so hard edges and alpha filtering are both
                // exercised.
                return (x / 7 + y / 5) % 3 == 0 ? p | 0x00FFFFFFu : (p & 0x00FFFFFFu) | uint32_t((x * 31 + y * 17) & 0xFF) << 24;
            });
            // Copies the source row by row, the layout PlainStretch indexes as y · sw + x.
            std::vector<uint32_t> pixels;
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x)
                    pixels.push_back(PixelAt(*source, x, y));
            auto target = MakeBitmap32(c.tw, c.th, [](int, int) { return 0u; });
            StretchFiltered(source->AsUnknown(), target->AsUnknown(), filter, 0);
            const std::vector<uint32_t> expected = PlainStretch(pixels, c.sw, c.sh, c.tw, c.th, filter);
            int differing = 0;
            for (int y = 0; y < c.th; ++y)
                for (int x = 0; x < c.tw; ++x)
                    differing += PixelAt(*target, x, y) != expected[size_t(y) * size_t(c.tw) + size_t(x)];
            // Counts whole-pixel mismatches, so any single byte differing in any channel fails the
            // case.
            EXPECT_EQ(differing, 0);
        }
}
