/*
 * Exercises TPictureLoader, which loads a picture file away from the calling thread and hands the
 * result to OnLoaded once the Qt event loop runs, so each test waits with WaitFor or Settle before
 * checking deliveries. Two test-only graphic classes are registered under their own extensions and
 * give loads a chosen length; one of them can be stopped through ITerminable. Their shared
 * counters record how many loads began and how many were stopped. The tests check that a newer
 * Load, a Cancel or the loader's destruction drops older results, that unreadable files deliver an
 * empty picture, and that OnLoaded may start the next load.
 */
#include "imaging/thumbnails/QvPictureLoader.h"
#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvGraphicUtils.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A picture whose file holds "steps width height": loading takes `steps` pauses of 2 ms, then
// gives a width x height picture. The terminable kind stops at the next pause when asked.
class TSlowGraphic : public TGraphic {
public:
    const char* className() const override { return "TSlowGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TSlowGraphic>(); }
    void Draw(TCanvas*, const TRect&) override { }
    // Width stays zero until a load completes, so a stopped or unread picture counts as empty.
    bool GetEmpty() const override { return width_ == 0; }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    void SetWidth(int) override { }
    void SetHeight(int) override { }
    void SaveToStream(TStream*) override { }
    void LoadFromStream(TStream* Stream) override
    {
        // The whole stream is split on spaces. Anything but exactly three fields fails before
        // started is counted, so a malformed file never shows up in the counters.
        const QList<QByteArray> fields = Stream->ReadAll().split(' ');
        if (fields.size() != 3)
            throw EInvalidGraphic(QStringLiteral("Not a slow picture"));
        // This counts only well-formed files, which is why tests can require stopped to equal
        // started once every slow load has been cut short.
        ++started;
        // A non-numeric step count converts to 0 and gives no pauses, as does i % 3 == 0 in the
        // rapid-load test.
        for (int i = fields[0].toInt(); i > 0; --i) {
            // The stop flag is polled before every pause, so a stop takes effect within about 2
            // ms; 1000 steps would otherwise take at least 2 s.
            if (StopRequested()) {
                ++stopped;
                throw EQvTerminateException(QStringLiteral("stopped"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The size is set only after the last pause, so a stopped load leaves the picture 0 x 0.
        width_ = fields[1].toInt();
        height_ = fields[2].toInt();
    }
    // The plain class never asks to stop, so a load of it always runs to the end.
    virtual bool StopRequested() { return false; }

    // These counters are shared by every instance on every thread, hence atomic; SetUp resets both
    // before each test.
    static inline std::atomic<int> started { 0 };
    static inline std::atomic<int> stopped { 0 };

private:
    int width_ = 0;
    int height_ = 0;
};

class TTerminableSlowGraphic : public TSlowGraphic, public ITerminable {
public:
    const char* className() const override { return "TTerminableSlowGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TTerminableSlowGraphic>(); }
    // Only IUnknown and ITerminable are answered, both with the ITerminable base. Any other id
    // clears the out pointer and fails.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IUnknown::IID || iid == ITerminable::IID) {
            *object = static_cast<ITerminable*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    TESSARO_UNCOUNTED_IUNKNOWN
    void Terminate() override { terminated_ = true; }
    bool Terminated() override { return terminated_; }
    // This ties the pause loop to Terminate, so a Terminate call ends the load at its next step.
    bool StopRequested() override { return terminated_; }

private:
    // The flag is atomic because the thread that cancels sets it while the loading thread reads
    // it.
    std::atomic<bool> terminated_ { false };
};

// These are distinct ids for the two registered slow formats.
constexpr GUID kSlowFormat = MakeGUID("{5A1E0001-0000-4000-8000-000000000001}");
constexpr GUID kPlainSlowFormat = MakeGUID("{5A1E0001-0000-4000-8000-000000000002}");

class QvPictureLoaderTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        RegisterQvBmpGraphic();
        // The slowpic extension maps to the terminable class and plainslow to the plain one; the
        // returned items are deleted in TearDown.
        slowItem_ = GraphicFormats()->InsertFormat(
            GraphicClassOf<TTerminableSlowGraphic>(), kSlowFormat, QStringLiteral("slowpic"), QStringLiteral("Slow"));
        plainItem_ = GraphicFormats()->InsertFormat(GraphicClassOf<TSlowGraphic>(), kPlainSlowFormat,
            QStringLiteral("plainslow"), QStringLiteral("Plain slow"));
        TSlowGraphic::started = 0;
        TSlowGraphic::stopped = 0;
        // Each delivery is checked to come from this loader with its own picture, then the file
        // name and width are recorded in order.
        loader.OnLoaded = [this](TObject* Sender, const QString& FileName, TPicture* Picture) {
            EXPECT_EQ(Sender, &loader);
            EXPECT_EQ(Picture, loader.Picture());
            delivered.append(FileName);
            deliveredWidths.append(Picture->Width());
        };
    }
    void TearDown() override
    {
        // Cancel runs before the format items and the BMP registration are removed, so no load is
        // left using them.
        loader.Cancel();
        delete slowItem_;
        delete plainItem_;
        UnregisterQvBmpGraphic();
    }

    // Writes the text the slow classes parse; for example, Slow("a", 1000, 10, 10) writes "1000 10
    // 10" to a.slowpic.
    QString Slow(const QString& name, int steps, int width, int height, const QString& ext = QStringLiteral("slowpic"))
    {
        return sandbox.WriteFile(name + QLatin1Char('.') + ext,
            QByteArray::number(steps) + ' ' + QByteArray::number(width) + ' ' + QByteArray::number(height));
    }
    QString Bmp(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = sandbox.FilePath(name + QStringLiteral(".bmp"));
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }
    // Lets queued deliveries that should not come have their chance.
    static void Settle()
    {
        // Ten rounds of event processing with 5 ms pauses, about 50 ms in all, give a stray
        // delivery time to show up.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    TGraphicFormatItem* slowItem_ = nullptr;
    TGraphicFormatItem* plainItem_ = nullptr;
    TPictureLoader loader;
    QStringList delivered;
    QList<int> deliveredWidths;
};

} // namespace

TEST_F(QvPictureLoaderTest, LoadsAPictureAndDeliversIt)
{
    const QString file = Bmp(QStringLiteral("one"), 7, 5);
    loader.SetPriority(TThreadPriority::tpLower);
    loader.Load(file);
    // FileName changes at once, before the picture arrives.
    EXPECT_EQ(loader.FileName(), file);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList { file });
    EXPECT_EQ(loader.Picture()->Width(), 7);
    EXPECT_EQ(loader.Picture()->Height(), 5);
    // The .bmp extension selected the BMP class for the loaded graphic.
    EXPECT_NE(dynamic_cast<TQvBmpGraphic*>(loader.Picture()->Graphic()), nullptr);
}

TEST_F(QvPictureLoaderTest, RapidLoadsDeliverOnlyTheLastPicture)
{
    // The slow loads are stopped through ITerminable, long before their 2 seconds have passed.
    loader.Load(Slow(QStringLiteral("a"), 1000, 10, 10));
    loader.Load(Slow(QStringLiteral("b"), 1000, 20, 20));
    const QString last = Bmp(QStringLiteral("c"), 30, 3);
    const auto start = std::chrono::steady_clock::now();
    loader.Load(last);
    // Each new Load must not wait out the slow one before it, so three loads return well within a
    // second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !delivered.isEmpty(); }));
    Settle();
    EXPECT_EQ(delivered, QStringList { last });
    EXPECT_EQ(deliveredWidths, QList<int> { 30 });
    // Every slow load that got into its pause loop was stopped; none finished.
    EXPECT_EQ(TSlowGraphic::stopped.load(), TSlowGraphic::started.load());

    // Loads of the same class one after another, each finishing or not.
    delivered.clear();
    deliveredWidths.clear();
    for (int i = 0; i < 20; ++i)
        loader.Load(Slow(QStringLiteral("r%1").arg(i), i % 3, i + 1, 1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !delivered.isEmpty(); }));
    Settle();
    EXPECT_EQ(deliveredWidths, QList<int> { 20 });
}

TEST_F(QvPictureLoaderTest, UnknownExtensionRaisesAndKeepsThePicture)
{
    const QString file = Bmp(QStringLiteral("kept"), 4, 4);
    loader.Load(file);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !delivered.isEmpty(); }));
    try {
        // Load throws for an extension with no registered class, yet FileName has already changed
        // and the earlier picture stays.
        loader.Load(QStringLiteral("/somewhere/photo.xyz"));
        FAIL() << "no error";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unknown picture file extension (.xyz)"));
    }
    EXPECT_EQ(loader.FileName(), QStringLiteral("/somewhere/photo.xyz"));
    EXPECT_EQ(loader.Picture()->Width(), 4);
}

TEST_F(QvPictureLoaderTest, UnreadableFilesDeliverAnEmptyPicture)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "corrupt.bmp", QByteArray("BM\x10\0\0\0garbage garbage", 22) },
        { "empty.bmp", QByteArray() },
        { "wrong.slowpic", QByteArray("no fields") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A picture from before must go.
        loader.Picture()->Bitmap()->SetSize(3, 3);
        delivered.clear();
        const QString file = sandbox.WriteFile(QString::fromLatin1(c.name), c.bytes);
        loader.Load(file);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !delivered.isEmpty(); }));
        EXPECT_EQ(delivered, QStringList { file });
        // Each failure still calls OnLoaded, with the file name and an emptied picture.
        EXPECT_EQ(loader.Picture()->Graphic(), nullptr);
    }
    // A file that is not there at all.
    delivered.clear();
    loader.Load(sandbox.FilePath(QStringLiteral("missing.bmp")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(loader.Picture()->Graphic(), nullptr);
}

TEST_F(QvPictureLoaderTest, CancelStopsASlowLoadWithoutDelivering)
{
    loader.Load(Slow(QStringLiteral("slow"), 5000, 10, 10));
    // Waiting until the load is inside its pause loop makes Cancel hit a running load.
    ASSERT_TRUE(testsupport::WaitFor([] { return TSlowGraphic::started.load() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    loader.Cancel();
    // 5000 steps would take at least 10 s; the terminable load has to be cut short to pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(TSlowGraphic::stopped.load(), 1);
    loader.Cancel(); // nothing left to cancel

    // A picture without ITerminable is waited for; its result is dropped all the same.
    loader.Load(Slow(QStringLiteral("plain"), 25, 10, 10, QStringLiteral("plainslow")));
    ASSERT_TRUE(testsupport::WaitFor([] { return TSlowGraphic::started.load() == 2; }));
    loader.Cancel();
    Settle();
    EXPECT_TRUE(delivered.isEmpty());
    // The count is still one, because the plain load finished rather than being stopped.
    EXPECT_EQ(TSlowGraphic::stopped.load(), 1);
    EXPECT_EQ(loader.Picture()->Graphic(), nullptr);
}

TEST_F(QvPictureLoaderTest, AnEndedLoadIsNotDeliveredAfterCancel)
{
    // The load ends and posts its result; a cancel before the GUI thread sees it drops it.
    loader.Load(Slow(QStringLiteral("quick"), 0, 5, 5));
    // This pause is long enough for a 0-step load to end and post its result before Cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loader.Cancel();
    Settle();
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(QvPictureLoaderTest, DestroyingTheLoaderStopsItsLoad)
{
    int calls = 0;
    {
        TPictureLoader local;
        local.OnLoaded = [&](TObject*, const QString&, TPicture*) { ++calls; };
        // Leaving the block destroys the loader while this 10-second load runs; the stopped count
        // later shows it was terminated.
        local.Load(Slow(QStringLiteral("long"), 5000, 10, 10));
        ASSERT_TRUE(testsupport::WaitFor([] { return TSlowGraphic::started.load() == 1; }));
    }
    {
        TPictureLoader local;
        local.OnLoaded = [&](TObject*, const QString&, TPicture*) { ++calls; };
        // Here the load has ended before destruction, and its posted result must not reach the
        // handler.
        local.Load(Slow(QStringLiteral("quick"), 0, 5, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(TSlowGraphic::stopped.load(), 1);
}

TEST_F(QvPictureLoaderTest, OnLoadedMayStartTheNextLoad)
{
    const QString first = Bmp(QStringLiteral("first"), 2, 2);
    const QString second = Bmp(QStringLiteral("second"), 6, 6);
    // This replaces the SetUp handler. Starting the next Load from inside a delivery must work,
    // with both deliveries arriving in order.
    loader.OnLoaded = [&](TObject*, const QString& FileName, TPicture* Picture) {
        delivered.append(FileName);
        deliveredWidths.append(Picture->Width());
        if (FileName == first)
            loader.Load(second);
    };
    loader.Load(first);
    ASSERT_TRUE(testsupport::WaitFor([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered, (QStringList { first, second }));
    EXPECT_EQ(deliveredWidths, (QList<int> { 2, 6 }));
}
