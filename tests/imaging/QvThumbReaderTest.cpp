#include "imaging/thumbnails/QvThumbReader.h"
#include "imaging/thumbnails/QvThumbUtils.h"

#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "platform/vcl/GraphicsQt.h"
#include "tests/support/MemoryThumbItem.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr TColor clRed = 0x0000FF;

// ---- A list of rows, as a list view would keep them --------------------------------------------

class FakeItem : public testsupport::MemoryThumbItem {
public:
    using MemoryThumbItem::MemoryThumbItem;

    void SaveThumbnail(TBitmap* Bitmap) override
    {
        MemoryThumbItem::SaveThumbnail(Bitmap);
        ++saves_;
    }
    bool GetInvalid() override { return invalid_; }
    void Changed() override
    {
        invalid_ = false;
        if (onChanged)
            onChanged(this);
    }

    void SetInvalid(bool value) { invalid_ = value; }
    int Saves() const { return saves_; }

    std::function<void(FakeItem*)> onChanged; // GUI thread

private:
    bool invalid_ = false;
    int saves_ = 0;
};

class FakeList : public IThumbList {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return FindListedInterface<IThumbList>(this, iid, object) ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    int GetCount() override
    {
        EXPECT_TRUE(IsMainThread());
        return int(items.size());
    }
    void GetItem(int Index, ComPtr<IThumbItem>& Item) override
    {
        EXPECT_TRUE(IsMainThread());
        Item = ComPtr<IThumbItem>::Retain(items.at(size_t(Index)).get());
    }

    // Adds a row per file; the rows record the order of their Changed calls.
    void AddFiles(const QStringList& files)
    {
        for (const QString& file : files) {
            auto item = std::make_unique<FakeItem>(file);
            const int index = int(items.size());
            item->onChanged = [this, index](FakeItem*) { changedOrder.push_back(index); };
            items.push_back(std::move(item));
        }
    }

    std::vector<std::unique_ptr<FakeItem>> items;
    std::vector<int> changedOrder;
};

// ---- Picture files and the owner's callbacks ---------------------------------------------------

// Every test runs with one worker, which walks in a fixed order, and with four, which share it.
class ThumbReaderTest : public testsupport::SandboxTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override { RegisterQvBmpGraphic(); }
    void TearDown() override { UnregisterQvBmpGraphic(); }

    // Writes `count` BMP pictures of w x h, each of its own colour.
    QStringList MakePictures(int count, int w = 90, int h = 45)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            QImage image(w, h, QImage::Format_RGB32);
            image.fill(QColor((i * 37) % 256, (i * 91) % 256, (i * 13) % 256));
            const QString file = sandbox.FilePath(QStringLiteral("p%1.bmp").arg(i, 3, 10, QLatin1Char('0')));
            EXPECT_TRUE(image.save(file, "BMP"));
            files << file;
        }
        return files;
    }

    // Loads the whole picture; records the order of loads (worker thread).
    TLoadThumbnailEvent LoadWhole()
    {
        return [this](TObject* Sender, const QString& FileName, TPicture* Picture, const TSize& Size, int Index) {
            EXPECT_FALSE(IsMainThread());
            EXPECT_EQ(Size, reader->ThumbSize());
            EXPECT_EQ(Sender, reader.get());
            {
                std::lock_guard lock(loadMutex);
                loadOrder.push_back(Index);
            }
            if (onLoad)
                onLoad(Index);
            TGraphicClass graphicClass = GraphicClassForFile(FileName);
            ASSERT_NE(graphicClass, nullptr);
            std::unique_ptr<TGraphic> graphic(graphicClass->Create());
            graphic->LoadFromFile(FileName);
            Picture->AdoptGraphic(graphic.release());
        };
    }

    static TGetFileInfoEvent FileInfo()
    {
        return [](TObject*, const QString& FileName, int64_t& FileSize, TDateTime& FileDate) {
            const QFileInfo info(FileName);
            FileSize = info.size();
            FileDate = QDateTimeToDateTime(info.lastModified());
        };
    }

    void MakeReader(TLoadThumbnailEvent onLoadThumbnail, TGetFileInfoEvent onGetFileInfo = FileInfo())
    {
        reader = std::make_unique<TThumbReader>(&list, std::move(onLoadThumbnail), std::move(onGetFileInfo));
        reader->SetThreadCount(Threads());
    }

    static int Threads() { return GetParam(); }
    static bool OneWorker() { return GetParam() == 1; }

    // Runs the event loop until the worker's walk has ended.
    bool WaitForWalk()
    {
        return testsupport::WaitFor([this] { return !reader->IsRunning(); }, 60s);
    }

    std::vector<int> LoadOrder()
    {
        std::lock_guard lock(loadMutex);
        return loadOrder;
    }

    FakeList list;
    std::unique_ptr<TThumbReader> reader;
    std::mutex loadMutex;
    std::vector<int> loadOrder;
    std::function<void(int)> onLoad; // worker thread
};

std::vector<int> Range(int from, int to)
{
    std::vector<int> result;
    for (int i = from; i < to; ++i)
        result.push_back(i);
    return result;
}

std::vector<int> Sorted(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// With several workers the rows are taken in the walk's order but finish in any order: the row
// finished k-th was taken at most `workers - 1` places after k, since every row taken before it
// and not yet finished is in the hands of another worker.
void ExpectWalkOrder(const std::vector<int>& actual, const std::vector<int>& expected, int workers)
{
    ASSERT_EQ(Sorted(actual), Sorted(expected));
    for (size_t k = 0; k < actual.size(); ++k) {
        const auto place = size_t(std::find(expected.begin(), expected.end(), actual[k]) - expected.begin());
        EXPECT_LE(place, k + size_t(workers - 1)) << "row " << actual[k] << " finished " << k << "th";
    }
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> result;
    for (const auto& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// A handshake between the worker (which stops at a row) and the test on the GUI thread, which
// keeps serving the worker's synchronised calls while it waits.
class Gate {
public:
    void ArriveAndWait()
    {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.wait(lock, [this] { return released_; });
        released_ = false;
    }
    bool WaitArrived()
    {
        return testsupport::WaitFor(
            [this] {
                std::lock_guard lock(mutex_);
                return arrived_;
            },
            20s);
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        arrived_ = false;
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

// Fails the test program instead of hanging when a step does not return in time.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds budget)
        : thread_([this, budget] {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, budget, [this] { return done_; })) {
                fprintf(stderr, "watchdog: the reader did not stop in time\n");
                std::_Exit(3);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

// ---- The walk ----------------------------------------------------------------------------------

TEST_P(ThumbReaderTest, EveryRowGetsItsThumbnailCurrentRowFirst)
{
    list.AddFiles(MakePictures(200));
    MakeReader(LoadWhole());
    reader->SetBackgroundColor(clWindow);
    // Given while no worker exists: the next worker starts there.
    reader->SetCurrentIndex(150);
    reader->Start();
    ASSERT_TRUE(WaitForWalk());

    ExpectWalkOrder(list.changedOrder, Concat({ Range(150, 200), Range(0, 150) }), Threads());
    // The row the user looks at shows first, whatever the number of workers.
    EXPECT_EQ(list.changedOrder.front(), 150);
    const TColor window = ColorToRGB(clWindow);
    for (size_t i = 0; i < list.items.size(); ++i) {
        FakeItem& item = *list.items[i];
        ASSERT_FALSE(item.IsEmpty()) << i;
        EXPECT_EQ(item.Thumb().size(), QSize(64, 32)) << i;
        EXPECT_EQ(item.GetThumbSize(), (TSize { 64, 64 }));
        // The worker got the colour resolved on the GUI thread.
        EXPECT_EQ(item.GetBackgroundColor(), window);
        EXPECT_EQ(item.GetFileDate(), QDateTimeToDateTime(QFileInfo(item.GetFileName()).lastModified()));
        EXPECT_EQ(item.Saves(), 1);
    }
    const QColor expected((int(149) * 37) % 256, (149 * 91) % 256, (149 * 13) % 256);
    EXPECT_EQ(QColor(list.items[149]->Thumb().pixel(10, 10)), expected);
    // A finished walk leaves the worker in place, not running.
    EXPECT_NE(reader->Thread(), nullptr);
    EXPECT_FALSE(reader->IsRunning());
}

TEST_P(ThumbReaderTest, EmptyListEndsAtOnce)
{
    MakeReader(LoadWhole());
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    EXPECT_TRUE(LoadOrder().empty());
}

TEST_P(ThumbReaderTest, CurrentIndexChangesServeFromTheNewRow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> jumps; // at the load of row .first, the user moves to .second
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        { "jump ahead", { { 10, 50 } }, Concat({ Range(0, 11), Range(50, 100), Range(11, 50) }) },
        { "jump again during the sweep", { { 10, 50 }, { 60, 30 } },
            Concat({ Range(0, 11), Range(50, 61), Range(30, 50), Range(61, 100), Range(11, 30) }) },
        { "outside the list", { { 10, 500 } }, Range(0, 100) },
    };
    const QStringList files = MakePictures(100, 20, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.items.clear();
        list.changedOrder.clear();
        loadOrder.clear();
        list.AddFiles(files);
        MakeReader(LoadWhole());
        // Other workers go on while one waits at the gate, and may load a later jump's row before
        // the jump, or the whole list: with several workers only the first jump waits for its row.
        const size_t gated = OneWorker() ? c.jumps.size() : 1;
        Gate gate;
        std::atomic<size_t> next { 0 };
        onLoad = [&](int index) {
            const size_t n = next.load();
            if (n < gated && c.jumps[n].first == index)
                gate.ArriveAndWait();
        };
        reader->Start();
        for (size_t n = 0; n < c.jumps.size(); ++n) {
            if (n < gated) {
                ASSERT_TRUE(gate.WaitArrived());
            }
            reader->SetCurrentIndex(c.jumps[n].second);
            ++next;
            if (n < gated)
                gate.Release();
        }
        ASSERT_TRUE(WaitForWalk());
        // Rows served out of order are visited again by the main sweep, but not loaded again.
        // Other workers go on while one waits at the gate, so only one worker's order is fixed.
        if (OneWorker()) {
            EXPECT_EQ(LoadOrder(), c.expected);
            EXPECT_EQ(list.changedOrder, c.expected);
        } else {
            EXPECT_EQ(Sorted(LoadOrder()), Range(0, 100));
            EXPECT_EQ(Sorted(list.changedOrder), Range(0, 100));
        }
        reader.reset();
        onLoad = nullptr;
    }
}

TEST_P(ThumbReaderTest, OnlyStaleRowsAreRedone)
{
    list.AddFiles(MakePictures(7, 30, 30));
    MakeReader(LoadWhole());
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    ASSERT_EQ(LoadOrder().size(), 7u);

    loadOrder.clear();
    list.items[1]->SetThumbSize(TSize { 32, 64 });
    list.items[2]->SetBackgroundColor(clRed);
    QFile file(list.items[3]->GetFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    list.items[4]->SetInvalid(true);
    list.items[5]->Clear();
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    EXPECT_EQ(Sorted(LoadOrder()), (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_FALSE(list.items[4]->GetInvalid());
    EXPECT_EQ(
        list.items[3]->GetFileDate(), QDateTimeToDateTime(QFileInfo(list.items[3]->GetFileName()).lastModified()));

    // A new colour or size makes every row stale.
    loadOrder.clear();
    reader->SetThumbSize(TSize { 16, 16 });
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    EXPECT_EQ(LoadOrder().size(), 7u);
    EXPECT_EQ(list.items[0]->Thumb().size(), QSize(16, 16));
}

TEST_P(ThumbReaderTest, PictureThatFailsLeavesItsRowUnchanged)
{
    list.AddFiles(MakePictures(4));
    MakeReader([this](TObject* Sender, const QString& FileName, TPicture* Picture, const TSize& Size, int Index) {
        if (Index == 1)
            throw Exception("Bitmap image is not valid");
        if (Index == 2) {
            // Filled before it raised: still nothing is stored.
            LoadWhole()(Sender, FileName, Picture, Size, Index);
            throw Exception("late error");
        }
        LoadWhole()(Sender, FileName, Picture, Size, Index);
    });
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    EXPECT_EQ(Sorted(list.changedOrder), (std::vector<int> { 0, 3 }));
    EXPECT_TRUE(list.items[1]->IsEmpty());
    EXPECT_TRUE(list.items[2]->IsEmpty());
    EXPECT_EQ(list.items[1]->GetBackgroundColor(), clNone);
    EXPECT_EQ(reader->Thread()->FatalException(), nullptr);

    // No loader and no file facts: nothing is stored, the walk still ends.
    list.changedOrder.clear();
    reader = std::make_unique<TThumbReader>(&list, nullptr, nullptr);
    reader->SetThreadCount(Threads());
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    EXPECT_TRUE(list.changedOrder.empty());
}

// ---- Stopping ----------------------------------------------------------------------------------

// Start, stop, sort and jump, as a user clicking through a folder does.
TEST_P(ThumbReaderTest, StopWhileTheWorkerWaitsForTheGuiThreadReturns)
{
    list.AddFiles(MakePictures(30, 20, 10));
    MakeReader(LoadWhole());
    Watchdog watchdog(120s);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // The owner sorts its rows while the reader is stopped.
        if (round % 10 == 9)
            std::shuffle(list.items.begin(), list.items.end(), random);
        reader->SetCurrentIndex(int(random() % 30));
        reader->Start();
        // Sometimes let the worker get somewhere, serving a few of its calls; then stop it while
        // it may be waiting in a synchronised call that nobody serves.
        if (round % 3 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        if (round % 3 == 2)
            QCoreApplication::processEvents();
        reader->Stop();
        EXPECT_FALSE(reader->IsRunning());
        EXPECT_EQ(reader->Thread(), nullptr);
    }
    // Whatever was stored is whole, and the lists can go on.
    for (auto& item : list.items) {
        if (!item->IsEmpty()) {
            EXPECT_EQ(item->Thumb().size(), QSize(20, 10));
        }
    }
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    // Every row holds the thumbnail of its own file.
    for (auto& item : list.items) {
        ASSERT_FALSE(item->IsEmpty());
        const int i = QFileInfo(item->GetFileName()).baseName().mid(1).toInt();
        EXPECT_EQ(QColor(item->Thumb().pixel(5, 5)), QColor((i * 37) % 256, (i * 91) % 256, (i * 13) % 256));
    }
}

TEST_P(ThumbReaderTest, StopFromInsideASynchronisedCallReturns)
{
    list.AddFiles(MakePictures(10, 20, 10));
    MakeReader(LoadWhole());
    Watchdog watchdog(60s);
    // A row's repaint changes the rows of the list: the owner stops the reader right there, and
    // restarts it afterwards.
    int stops = 0;
    list.items[3]->onChanged = [&](FakeItem*) {
        list.changedOrder.push_back(3);
        reader->Stop();
        ++stops;
    };
    reader->Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return stops == 1; }, 20s));
    EXPECT_FALSE(reader->IsRunning());
    EXPECT_EQ(reader->Thread(), nullptr);
    if (OneWorker()) {
        EXPECT_EQ(list.changedOrder, Range(0, 4));
    }
    // The abandoned worker, and every other, loads nothing more.
    const size_t loadsAtStop = LoadOrder().size();
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(LoadOrder().size(), loadsAtStop);
    if (OneWorker()) {
        EXPECT_EQ(LoadOrder(), Range(0, 4));
    }

    list.items[3]->onChanged = [&](FakeItem*) { list.changedOrder.push_back(3); };
    reader->Start();
    ASSERT_TRUE(WaitForWalk());
    if (OneWorker()) {
        EXPECT_EQ(list.changedOrder, Range(0, 10));
    }
    // Rows stored by workers that were stopped before their Changed are fresh and not redone.
    for (auto& item : list.items)
        EXPECT_FALSE(item->IsEmpty());
    const std::vector<int> changed = Sorted(list.changedOrder);
    EXPECT_EQ(std::adjacent_find(changed.begin(), changed.end()), changed.end());

    // The owner may also go away from inside such a call.
    bool destroyed = false;
    list.items[5]->Clear();
    list.items[5]->onChanged = [&](FakeItem*) {
        reader.reset();
        destroyed = true;
    };
    reader = std::make_unique<TThumbReader>(&list, LoadWhole(), FileInfo());
    reader->SetThreadCount(Threads());
    reader->Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return destroyed; }, 20s));
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
}

TEST_P(ThumbReaderTest, PriorityReachesTheRunningWorker)
{
    list.AddFiles(MakePictures(3));
    MakeReader(LoadWhole());
    Gate gate;
    onLoad = [&](int index) {
        if (index == 0)
            gate.ArriveAndWait();
    };
    reader->SetPriority(TThreadPriority::tpLower);
    reader->Start();
    ASSERT_TRUE(gate.WaitArrived());
    EXPECT_TRUE(reader->IsRunning());
    EXPECT_EQ(reader->Thread()->Priority(), TThreadPriority::tpLower);
    reader->SetPriority(TThreadPriority::tpIdle);
    EXPECT_EQ(reader->Thread()->Priority(), TThreadPriority::tpIdle);
    gate.Release();
    ASSERT_TRUE(WaitForWalk());
}

INSTANTIATE_TEST_SUITE_P(Workers, ThumbReaderTest, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST(ThumbInfo, AssignAndClear)
{
    TThumbInfo info;
    EXPECT_EQ(info.BackgroundColor, TColor(0x1FFFFFFF));
    EXPECT_TRUE(info.IsEmpty);
    EXPECT_TRUE(info.Invalid);
    FakeItem item(QStringLiteral("a.bmp"));
    item.SetThumbSize(TSize { 5, 6 });
    item.SetBackgroundColor(clRed);
    item.SetFileDate(3.5);
    info.Assign(&item);
    EXPECT_EQ(info.FileName, QStringLiteral("a.bmp"));
    EXPECT_EQ(info.ThumbSize, (TSize { 5, 6 }));
    EXPECT_EQ(info.BackgroundColor, clRed);
    EXPECT_EQ(info.FileDate, 3.5);
    EXPECT_TRUE(info.IsEmpty);
    EXPECT_FALSE(info.Invalid);
    info.Assign(nullptr);
    EXPECT_TRUE(info.FileName.isEmpty());
    EXPECT_EQ(info.ThumbSize, (TSize { 0, 0 }));
    EXPECT_TRUE(info.Invalid);
}
