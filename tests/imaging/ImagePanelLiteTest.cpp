#include "imaging/panel/ImagePanelLite.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/core/QvGraphicUtils.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace ImagePanelLite;

namespace {

constexpr TColor kRed = 0x0000FF; // $00BBGGRR
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGreen = 0x00FF00;

// A 32-bit picture that counts how often it draws itself and answers IGraphicAnimation.
class TProbeGraphic : public TQvBitmap, public IGraphicAnimation {
public:
    const char* className() const override { return "TProbeGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TProbeGraphic>(); }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IGraphicAnimation::IID) {
            *object = static_cast<IGraphicAnimation*>(this);
            return S_OK;
        }
        return TQvBitmap::QueryInterface(iid, object);
    }
    TESSARO_UNCOUNTED_IUNKNOWN
    bool GetAnimate() override { return animate; }
    void SetAnimate(bool Value) override
    {
        animate = Value;
        ++animateCalls;
    }
    void Draw(TCanvas* Canvas, const TRect& Rect) override
    {
        ++draws;
        TQvBitmap::Draw(Canvas, Rect);
    }
    // A progress report as a decoder makes it.
    void Report(TProgressStage Stage, uint8_t Percent, bool RedrawNow)
    {
        Progress(this, Stage, Percent, RedrawNow, Rect(0, 0, 4, 4), QStringLiteral("decoding"));
    }

    int draws = 0;
    bool animate = false;
    int animateCalls = 0;
};

// Fills a probe picture: the left half one colour, the right half another.
TProbeGraphic* MakeProbe(int w, int h, QRgb left = qRgb(0, 0, 255), QRgb right = qRgb(0, 255, 0))
{
    auto* graphic = new TProbeGraphic;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? left : right);
    graphic->SetImage(image);
    return graphic;
}

class ImagePanelTest : public ::testing::Test {
protected:
    // A panel without border, so that its client area is its size.
    void Make(int w, int h)
    {
        panel = std::make_unique<TImagePanelLite>();
        panel->SetBorderStyle(bsNone);
        panel->resize(w, h);
        panel->SetColor(kRed);
        // Shown, so that resizing lays the panel out at once.
        panel->show();
    }
    TProbeGraphic* Show(TProbeGraphic* graphic)
    {
        panel->Picture()->AdoptGraphic(graphic);
        return graphic;
    }
    QImage Grab() { return panel->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<TImagePanelLite> panel;
};

// Colours equal within a tolerance per channel.
bool Near(QRgb a, QRgb b, int tolerance = 8)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

static std::ostream& operator<<(std::ostream& out, const TRect& r)
{
    return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

TEST_F(ImagePanelTest, DefaultsOfANewPanel)
{
    TImagePanelLite fresh;
    EXPECT_EQ(fresh.size(), QSize(185, 100));
    EXPECT_EQ(fresh.Color(), clBtnFace);
    EXPECT_EQ(fresh.BorderStyle(), bsSingle);
    EXPECT_TRUE(fresh.Center());
    EXPECT_FALSE(fresh.Fit() || fresh.Stretch() || fresh.Tile() || fresh.Animate() || fresh.Transparent());
    EXPECT_TRUE(fresh.KeepZoomCenter());
    EXPECT_EQ(fresh.Scale(), -1); // no picture
    EXPECT_EQ(fresh.HorzScrollBar()->Increment(), 8);
    EXPECT_TRUE(fresh.VertScrollBar()->Tracking() && fresh.VertScrollBar()->Visible());
    EXPECT_EQ(fresh.BackgroundProperties()->BackgroundType(), btColor);
    EXPECT_EQ(fresh.BackgroundProperties()->GradientBeginColor(), 0xFF0000);
    EXPECT_EQ(fresh.BackgroundProperties()->GradientEndColor(), 0);
    EXPECT_EQ(fresh.BackgroundProperties()->GradientFillStyle(), gfHorz);
    IGraphicSite* site = nullptr;
    EXPECT_EQ(fresh.QueryInterface(IGraphicSite::IID, reinterpret_cast<void**>(&site)), S_OK);
    EXPECT_EQ(site->GetBackgroundColor(), clBtnFace);
}

TEST_F(ImagePanelTest, PictureRectangleAndScaleOfEachMode)
{
    struct Case {
        const char* name;
        int pw, ph;
        bool center, fit, stretch, tile;
        int scale;
        TRect rect;
        int effectiveScale;
    };
    const Case cases[] = {
        { "natural, centred", 100, 50, true, false, false, false, 100, Rect(50, 75, 150, 125), 100 },
        { "natural, top left", 100, 50, false, false, false, false, 100, Rect(0, 0, 100, 50), 100 },
        { "zoom 50, centred", 100, 50, true, false, false, false, 50, Rect(75, 87, 125, 112), 50 },
        { "fit shrinks", 1000, 500, true, true, false, false, 100, Rect(0, 50, 200, 150), 20 },
        { "fit never enlarges", 100, 50, true, true, false, false, 100, Rect(50, 75, 150, 125), 100 },
        { "fit and stretch enlarge", 100, 50, true, true, true, false, 100, Rect(0, 50, 200, 150), -1 },
        { "fit tall picture", 50, 400, false, true, false, false, 100, Rect(0, 0, 25, 200), 50 },
        { "stretch fills", 100, 50, true, false, true, false, 100, Rect(0, 0, 200, 200), -1 },
        { "tile covers", 30, 20, true, false, false, true, 100, Rect(0, 0, 200, 200), -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(200, 200);
        Show(MakeProbe(c.pw, c.ph));
        panel->SetCenter(c.center);
        panel->SetScale(c.scale);
        panel->SetFit(c.fit);
        panel->SetStretch(c.stretch);
        panel->SetTile(c.tile);
        EXPECT_EQ(panel->PictureRect(), c.rect);
        EXPECT_EQ(panel->Scale(), c.effectiveScale);
        EXPECT_FALSE(panel->horizontalScrollBar()->isVisibleTo(panel.get()));
        EXPECT_FALSE(panel->verticalScrollBar()->isVisibleTo(panel.get()));
    }
}

TEST_F(ImagePanelTest, FitAndScaleSwitchEachOther)
{
    Make(200, 200);
    Show(MakeProbe(100, 100));
    panel->SetScale(300);
    EXPECT_EQ(panel->Scale(), 300);
    panel->SetFit(true);
    EXPECT_TRUE(panel->Fit());
    EXPECT_EQ(panel->Scale(), 100); // the zoom went back to 100, and the picture fits at that
    panel->SetScale(50);
    EXPECT_FALSE(panel->Fit());
    EXPECT_EQ(panel->Scale(), 50);
    panel->SetStretch(true);
    EXPECT_EQ(panel->Scale(), -1);
    panel->SetScale(120);
    EXPECT_FALSE(panel->Stretch());
    EXPECT_EQ(panel->Scale(), 120);
}

TEST_F(ImagePanelTest, ZoomedPictureGetsScrollBars)
{
    Make(300, 200);
    Show(MakeProbe(400, 300));
    panel->SetScale(200);
    const int barWidth = panel->verticalScrollBar()->sizeHint().width();
    const int barHeight = panel->horizontalScrollBar()->sizeHint().height();
    const QSize available(300 - barWidth, 200 - barHeight);
    EXPECT_EQ(panel->AvailableExtent(), available);
    EXPECT_EQ(panel->viewport()->size(), available);
    EXPECT_TRUE(panel->horizontalScrollBar()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->verticalScrollBar()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->PictureRect(), Rect(0, 0, 800, 600));
    // The zoom kept the middle of the view: the view's middle (at 100 per cent) was picture
    // point (W / 2, H / 2) of the unscrolled picture.
    EXPECT_EQ(panel->HorzScrollBar()->Position(),
        int(std::nearbyint(std::nearbyint(available.width() / 2.0) * 2 - available.width() / 2.0)));

    // To the bottom, a line down and up, a page up.
    panel->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(panel->VertScrollBar()->Position(), 600 - available.height());
    panel->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(panel->VertScrollBar()->Position(), 600 - available.height() - 8);
    panel->HorzScrollBar()->SetPosition(0);
    panel->HorzScrollBar()->SetIncrement(20);
    panel->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(panel->HorzScrollBar()->Position(), 20);
    panel->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(panel->HorzScrollBar()->Position(), 20 + available.width());

    // Positions are clamped to the picture.
    panel->HorzScrollBar()->SetPosition(100000);
    EXPECT_EQ(panel->HorzScrollBar()->Position(), 800 - available.width());
    panel->HorzScrollBar()->SetPosition(-5);
    EXPECT_EQ(panel->HorzScrollBar()->Position(), 0);

    // A bar that may not appear leaves its extent to the picture.
    panel->HorzScrollBar()->SetVisible(false);
    EXPECT_FALSE(panel->horizontalScrollBar()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->AvailableExtent(), QSize(300 - barWidth, 200));

    // While fitting there are no bars and positions stay 0.
    panel->SetFit(true);
    EXPECT_FALSE(panel->verticalScrollBar()->isVisibleTo(panel.get()));
    panel->VertScrollBar()->SetPosition(50);
    EXPECT_EQ(panel->VertScrollBar()->Position(), 0);
}

TEST_F(ImagePanelTest, ZoomKeepsTheMiddleOfTheView)
{
    Make(300, 200);
    Show(MakeProbe(1000, 800));
    const QSize before = panel->AvailableExtent();
    panel->HorzScrollBar()->SetPosition(100);
    panel->VertScrollBar()->SetPosition(60);
    const QPointF middle(100 + before.width() / 2.0, 60 + before.height() / 2.0);
    panel->SetScale(200);
    const QSize after = panel->AvailableExtent();
    EXPECT_EQ(
        panel->HorzScrollBar()->Position(), int(std::nearbyint(std::nearbyint(middle.x()) * 2 - after.width() / 2.0)));
    EXPECT_EQ(
        panel->VertScrollBar()->Position(), int(std::nearbyint(std::nearbyint(middle.y()) * 2 - after.height() / 2.0)));

    panel->SetKeepZoomCenter(false);
    panel->SetScale(150);
    EXPECT_EQ(panel->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(panel->VertScrollBar()->Position(), 0);

    // A new picture starts at the top left.
    panel->SetKeepZoomCenter(true);
    panel->HorzScrollBar()->SetPosition(70);
    Show(MakeProbe(1200, 900));
    EXPECT_EQ(panel->HorzScrollBar()->Position(), 0);
}

TEST_F(ImagePanelTest, PaintsEachModeOverItsBackground)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
    // Natural size, centred over the colour.
    Make(100, 80);
    Show(MakeProbe(20, 10));
    QImage image = Grab();
    EXPECT_EQ(image.pixel(0, 0), red);
    EXPECT_EQ(image.pixel(99, 79), red);
    EXPECT_EQ(image.pixel(41, 36), blue); // left half of the picture at (40, 35)
    EXPECT_EQ(image.pixel(58, 44), green);
    EXPECT_EQ(image.pixel(61, 40), red);

    // Stretched over the whole client area.
    panel->SetStretch(true);
    image = Grab();
    EXPECT_EQ(image.pixel(0, 0), blue);
    EXPECT_EQ(image.pixel(99, 79), green);

    // Tiled at twice the size: tiles of 40 x 20 from the top left.
    panel->SetStretch(false);
    panel->SetScale(200);
    panel->SetTile(true);
    image = Grab();
    EXPECT_EQ(image.pixel(5, 5), blue);
    EXPECT_EQ(image.pixel(25, 5), green);
    EXPECT_EQ(image.pixel(45, 25), blue);
    EXPECT_EQ(image.pixel(79, 79), green);

    // Zoomed to 1000 per cent and scrolled by 60 pixels: view x 10 shows picture x 7, view x 50
    // picture x 11.
    panel->SetTile(false);
    panel->SetCenter(false);
    panel->SetScale(1000);
    panel->HorzScrollBar()->SetPosition(60);
    image = Grab();
    EXPECT_EQ(image.pixel(10, 10), blue);
    EXPECT_EQ(image.pixel(50, 10), green);
}

TEST_F(ImagePanelTest, PaintsGradientAndPictureBackgrounds)
{
    Make(64, 32);
    TBackgroundProperties* background = panel->BackgroundProperties();
    background->SetGradientBeginColor(kBlue);
    background->SetGradientEndColor(kGreen);
    background->SetBackgroundType(btGradient);
    QImage image = Grab();
    EXPECT_TRUE(Near(image.pixel(0, 16), qRgb(0, 0, 255)));
    EXPECT_TRUE(Near(image.pixel(63, 16), qRgb(0, 255, 0)));
    EXPECT_TRUE(Near(image.pixel(32, 16), qRgb(0, 128, 128), 12));
    EXPECT_EQ(image.pixel(40, 0), image.pixel(40, 31)); // horizontal: each column one colour
    background->SetGradientFillStyle(gfVert);
    image = Grab();
    EXPECT_TRUE(Near(image.pixel(32, 0), qRgb(0, 0, 255)));
    EXPECT_TRUE(Near(image.pixel(32, 31), qRgb(0, 255, 0)));

    // A picture background without a picture is the plain colour.
    background->SetBackgroundType(btPicture);
    image = Grab();
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(63, 31), qRgb(255, 0, 0));

    // With one it is tiled at its own size.
    TPicture tile;
    tile.AdoptGraphic(MakeProbe(8, 4));
    background->SetPicture(&tile);
    image = Grab();
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(5, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(9, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(61, 30), qRgb(0, 255, 0));

    // Assigning copies all the values.
    TBackgroundProperties copy;
    copy.Assign(background);
    EXPECT_EQ(copy.BackgroundType(), btPicture);
    EXPECT_EQ(copy.GradientFillStyle(), gfVert);
    EXPECT_EQ(copy.GradientBeginColor(), kBlue);
    EXPECT_EQ(copy.Picture()->Width(), 8);
}

TEST_F(ImagePanelTest, RepaintsReuseTheScaledPicture)
{
    Make(100, 100);
    TProbeGraphic* graphic = Show(MakeProbe(400, 200));
    panel->SetFit(true);
    Grab();
    Grab();
    panel->VertScrollBar()->SetPosition(10); // ignored while fitting, repaints
    Grab();
    EXPECT_EQ(graphic->draws, 1);

    // A new size, a change of the picture and a change of the zoom scale it again.
    panel->resize(120, 100);
    Grab();
    EXPECT_EQ(graphic->draws, 2);
    panel->Changed();
    Grab();
    EXPECT_EQ(graphic->draws, 3);
    panel->SetFit(false);
    panel->SetScale(50);
    Grab();
    Grab();
    EXPECT_EQ(graphic->draws, 4);

    // The whole client area is kept as well when asked.
    panel->SetUseCacheBitmap(true);
    panel->SetStretch(true);
    Grab();
    const QImage first = Grab();
    EXPECT_EQ(graphic->draws, 5);
    EXPECT_EQ(first.pixel(0, 0), qRgb(0, 0, 255));
}

TEST_F(ImagePanelTest, ThePanelIsThePicturesSite)
{
    Make(100, 100);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    TProbeGraphic* graphic = Show(MakeProbe(20, 20));
    EXPECT_EQ(graphic->GetSite(), static_cast<IGraphicSite*>(panel.get()));
    EXPECT_EQ(graphic->GetSite()->GetBackgroundColor(), kRed);
    ASSERT_TRUE(testsupport::WaitFor([&] { return graphic->draws == 1; }));

    // The picture reports a change (a new animation frame): the panel paints it again.
    graphic->GetSite()->Changed();
    ASSERT_TRUE(testsupport::WaitFor([&] { return graphic->draws == 2; }));

    // Animate goes to a picture that answers IGraphicAnimation.
    panel->SetAnimate(true);
    EXPECT_TRUE(graphic->animate);
    panel->SetAnimate(false);
    EXPECT_FALSE(graphic->animate);

    // A copy assigned into the panel becomes its picture, with the panel as its site.
    TPicture other;
    other.AdoptGraphic(MakeProbe(30, 30));
    panel->SetAnimate(true);
    panel->SetPicture(&other);
    auto* shown = dynamic_cast<TProbeGraphic*>(panel->Picture()->Graphic());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, other.Graphic());
    EXPECT_EQ(shown->GetSite(), static_cast<IGraphicSite*>(panel.get()));
    EXPECT_TRUE(shown->animate);

    // A picture without the interface is unaffected.
    TPicture plain;
    plain.Bitmap()->SetSize(5, 5);
    panel->SetPicture(&plain);
    panel->SetAnimate(false);
    EXPECT_EQ(panel->Picture()->Width(), 5);
}

TEST_F(ImagePanelTest, LoadsFilesThroughIPersistFile)
{
    testsupport::Sandbox sandbox;
    Make(50, 50);
    IPersistFile* persist = nullptr;
    ASSERT_EQ(panel->QueryInterface(IPersistFile::IID, reinterpret_cast<void**>(&persist)), S_OK);
    CLSID classID;
    EXPECT_EQ(persist->GetClassID(&classID), S_OK);
    EXPECT_EQ(classID, MakeGUID("{A3219EBE-EF47-4CAF-BCD3-AF2DF547C9BB}"));
    EXPECT_EQ(persist->IsDirty(), S_OK);
    EXPECT_EQ(persist->Save(u"x.bmp", 1), E_NOTIMPL);
    EXPECT_EQ(persist->SaveCompleted(u"x.bmp"), E_NOTIMPL);

    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString file = sandbox.FilePath(QStringLiteral("pic.bmp"));
    ASSERT_TRUE(image.save(file, "BMP"));
    EXPECT_EQ(persist->Load(reinterpret_cast<const char16_t*>(file.utf16()), 0), S_OK);
    EXPECT_EQ(panel->Picture()->Width(), 6);
    char16_t* current = nullptr;
    ASSERT_EQ(persist->GetCurFile(&current), S_OK);
    EXPECT_EQ(QString::fromUtf16(current), file);
    CoTaskMemFree(current);

    try {
        persist->Load(u"/a/photo.xyz", 0);
        FAIL() << "no error";
    } catch (const EUnknownFileType& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Couldn't load: /a/photo.xyz\r\nunknown file type"));
    }
    EXPECT_EQ(persist->Load(u"", 0), S_OK);
    EXPECT_EQ(panel->Picture()->Graphic(), nullptr);
}

// The picture's progress reports reach OnProgress unchanged; those that ask to redraw repaint the
// panel before the report returns, the others leave the painting to the event loop.
TEST_F(ImagePanelTest, ForwardsPictureProgressAndRedrawsWhenAsked)
{
    Make(50, 50);
    TProbeGraphic* graphic = Show(MakeProbe(20, 20));
    QCoreApplication::processEvents();
    struct Report {
        TObject* sender;
        TProgressStage stage;
        int percent;
        bool redraw;
        TRect rect;
        QString message;
    };
    std::vector<Report> reports;
    panel->OnProgress = [&](TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                            const QString& Msg) { reports.push_back({Sender, Stage, PercentDone, RedrawNow, R, Msg}); };

    const int drawsBefore = graphic->draws;
    graphic->Report(TProgressStage::psStarting, 0, false);
    graphic->Report(TProgressStage::psRunning, 50, false);
    EXPECT_EQ(graphic->draws, drawsBefore);
    graphic->Report(TProgressStage::psRunning, 70, true);
    EXPECT_GT(graphic->draws, drawsBefore);
    graphic->Report(TProgressStage::psEnding, 100, false);

    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].sender, graphic);
    EXPECT_EQ(reports[0].stage, TProgressStage::psStarting);
    EXPECT_EQ(reports[1].percent, 50);
    EXPECT_TRUE(reports[2].redraw);
    EXPECT_EQ(reports[2].rect, Rect(0, 0, 4, 4));
    EXPECT_EQ(reports[2].message, QStringLiteral("decoding"));
    EXPECT_EQ(reports[3].stage, TProgressStage::psEnding);

    // A new picture in the panel reports through the same event.
    graphic = Show(MakeProbe(10, 10));
    graphic->Report(TProgressStage::psRunning, 10, false);
    EXPECT_EQ(reports.size(), 5u);
}

namespace {

// A DIB picture with a usable alpha channel, as a PNG with transparency is.
class TAlphaGraphic : public TQvDibGraphic {
public:
    const char* className() const override { return "TAlphaGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TAlphaGraphic>(); }
    TGraphicCapabilities GetCapabilities() override { return GraphicCapabilitySet(gcAlphaChannel); }
};

} // namespace

TEST_F(ImagePanelTest, SettingsReachThePictureAndAlphaBlendsOverTheBackground)
{
    Make(40, 40);
    auto* graphic = new TAlphaGraphic;
    graphic->NewImage(20, 20, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    for (int y = 0; y < 20; ++y) {
        auto* row = static_cast<uint32_t*>(graphic->ScanLine(y));
        for (int x = 0; x < 20; ++x)
            row[x] = 0x800000FFu; // blue, half transparent
    }
    panel->Picture()->AdoptGraphic(graphic);
    EXPECT_FALSE(graphic->GetTransparent());
    QImage image = Grab();
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 255)); // drawn opaque
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));

    panel->SetTransparent(true);
    panel->SetAntiAliasingType(TAntiAliasingType::atQuality);
    EXPECT_TRUE(graphic->GetTransparent());
    EXPECT_EQ(graphic->AntiAliasingType(), TAntiAliasingType::atQuality);
    image = Grab();
    EXPECT_TRUE(Near(image.pixel(20, 20), qRgb(127, 0, 128), 2));
    // Over another background the blend follows it.
    panel->SetColor(kGreen);
    image = Grab();
    EXPECT_TRUE(Near(image.pixel(20, 20), qRgb(0, 127, 128), 2));
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 255, 0));
}
