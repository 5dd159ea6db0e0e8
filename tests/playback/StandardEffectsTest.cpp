// Every standard effect run as the player runs it: Initialize on this thread, Execute on another,
// drawing under the site's lock.

#include "playback/TransitionHelpers.h"
#include "playback/TransitionLibs.h"
#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A site that counts what the effect does to it and lets the test look at the work picture.
class TRecordingSite : public ComObject<ITransitionSite> {
public:
    HRESULT Notify1() override { return S_OK; }
    HRESULT Notify2() override { return S_OK; }
    HRESULT InvalidateRect(TRect) override
    {
        ++invalidations;
        return S_OK;
    }
    // Counts the nesting depth under the mutex and records its maximum, so a test can see whether
    // the effect ever takes the lock twice or leaves it held.
    HRESULT Lock() override
    {
        mutex.lock();
        ++depth;
        maxDepth = std::max(maxDepth.load(), depth.load());
        return S_OK;
    }
    HRESULT Unlock() override
    {
        // The depth drops before the mutex is released, so no one holding the mutex sees a stale
        // count.
        --depth;
        mutex.unlock();
        return S_OK;
    }
    // Also taken by snapshot, so the test copies the work picture only between the effect's
    // drawing steps.
    std::mutex mutex;
    std::atomic<int> depth{0}, maxDepth{0}, invalidations{0};
};

struct Picture {
    static constexpr int kWidth = 64, kHeight = 40;
    // Declared before bitmap, so the vector is allocated when bitmap takes its data pointer; four
    // bytes a pixel give a row stride of 256.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight * 4);
    TTransitionBitmap bitmap{pixels.data(), kWidth, kHeight, kWidth * 4};
    explicit Picture(int seed)
    {
        // A seed-dependent pattern keeps the three pictures apart: byte 0 is 91 for seed 1, 182
        // for seed 2 and 17 (273 wrapped) for seed 3.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * (seed + 3) + seed * 91);
    }
};

class StandardEffectsTest : public testsupport::SandboxTest {
protected:
    StandardEffectsTest()
    {
        const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
        LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
    }
    ~StandardEffectsTest() override
    {
        // The list is released before the libraries are unloaded, so it is let go while the
        // libraries are still loaded.
        libraries = nullptr;
        UnloadTransitionLibraries();
    }

    ComPtr<ITransitionEffect> effect(const QString& path)
    {
        ComPtr<ITransitionEffect> result;
        FindTransitionEffect(libraries.Get(), path, result);
        return result;
    }

    void initialize(ITransitionEffect* effect, int durationMs)
    {
        ComPtr<ITransitionEffectDuration> duration = ComPtr<ITransitionEffect>::Retain(effect).As<ITransitionEffectDuration>();
        ASSERT_TRUE(duration);
        duration->SetDuration(durationMs);
        const TRect rect{0, 0, Picture::kWidth, Picture::kHeight};
        ASSERT_EQ(effect->Initialize(site.Get(), nullptr, &oldPicture.bitmap, &newPicture.bitmap, &work.bitmap, rect, rect), S_OK);
    }

    std::vector<uint8_t> snapshot()
    {
        // Copies under the site's lock so the copy never catches a half-drawn frame.
        std::lock_guard lock(site->mutex);
        return work.pixels;
    }

    ComPtr<ITransitionLibraryList> libraries;
    ComPtr<TRecordingSite> site = MakeComObject<TRecordingSite>();
    Picture oldPicture{1}, newPicture{2}, work{3};
};

} // namespace

TEST_F(StandardEffectsTest, EveryEffectRunsItsDurationAndEndsOnTheNewPicture)
{
    const auto names = GetTransitionEffectNames(libraries.Get());
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        SCOPED_TRACE(name.path.toStdString());
        // Each effect ends with the work picture equal to the new one, so it is reset to the old
        // picture before the next effect runs.
        work.pixels = oldPicture.pixels;
        auto fx = effect(name.path);
        ASSERT_TRUE(fx);
        initialize(fx.Get(), 400);
        QElapsedTimer clock;
        clock.start();
        std::thread runner([&] { EXPECT_EQ(fx->Execute(), S_OK); });
        // 200 ms is halfway through the 400 ms run, so the snapshot should differ from both
        // pictures.
        std::this_thread::sleep_for(200ms);
        const auto middle = snapshot();
        runner.join();
        const qint64 elapsed = clock.elapsed();
        EXPECT_GE(elapsed, 390);
        EXPECT_LT(elapsed, 3000);  // generous: a loaded two-core machine
        EXPECT_NE(middle, oldPicture.pixels);
        EXPECT_NE(middle, newPicture.pixels);
        EXPECT_EQ(work.pixels, newPicture.pixels);
        EXPECT_EQ(site->depth, 0);
        // A maximum of 1 shows the lock was never nested; a depth of 0 shows that every Lock had
        // its Unlock.
        EXPECT_EQ(site->maxDepth, 1);
        // More than two invalidations shows several frames were drawn in between.
        EXPECT_GT(site->invalidations, 2);
        EXPECT_EQ(fx->Finalize(), S_OK);
    }
}

TEST_F(StandardEffectsTest, PauseFreezesAndTerminateEndsAtOnce)
{
    auto fx = effect(QStringLiteral("Standard.Fades.Cross fade"));
    ASSERT_TRUE(fx);
    auto pause = fx.As<ITransitionEffectPause>();
    ASSERT_TRUE(pause);
    // A minute: a terminate that let the effect run on would be plain to see.
    initialize(fx.Get(), 60000);
    std::thread runner([&] { fx->Execute(); });
    std::this_thread::sleep_for(150ms);
    // Pauses with -1, the value GetPaused is then expected to report.
    pause->SetPaused(-1);
    WordBool paused = 0;
    pause->GetPaused(&paused);
    EXPECT_EQ(paused, -1);
    std::this_thread::sleep_for(50ms);
    const auto frozen = snapshot();
    const int invalidations = site->invalidations;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(snapshot(), frozen);
    EXPECT_EQ(site->invalidations, invalidations);

    QElapsedTimer clock;
    clock.start();
    // Terminated while still paused; Execute must return and leave the new picture in place.
    fx->Terminate();
    runner.join();
    EXPECT_LT(clock.elapsed(), 5000);  // at once, even while paused, with room for a loaded machine
    EXPECT_EQ(work.pixels, newPicture.pixels);
    fx->Finalize();
}

TEST_F(StandardEffectsTest, OptionalInterfacesSitInOneChainAfterTheEffect)
{
    // The host may call the optional methods through the effect pointer at their fixed slots.
    auto fx = effect(QStringLiteral("Standard.Shapes.Iris"));
    ASSERT_TRUE(fx);
    for (const GUID& iid : {ITransitionEffectDuration::IID, ITransitionEffectPause::IID, ITransitionEffectRandom::IID}) {
        void* object = nullptr;
        ASSERT_EQ(fx->QueryInterface(iid, &object), S_OK);
        // Every optional interface yields the effect pointer itself, and the reference
        // QueryInterface added is released on the next line.
        EXPECT_EQ(object, static_cast<void*>(fx.Get()));
        fx->Release();
    }
    // Because of that one pointer, a single cast reaches methods of all three interfaces through
    // one table.
    auto* chained = reinterpret_cast<ITransitionEffectRandom*>(fx.Get());
    WordBool value = 0;
    EXPECT_EQ(chained->GetRandomSelection(&value), S_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(chained->SetDuration(10), S_OK);
    EXPECT_EQ(chained->SetPaused(-1), S_OK);
    EXPECT_EQ(chained->GetPaused(&value), S_OK);
    EXPECT_EQ(value, -1);
    chained->SetPaused(0);
    EXPECT_EQ(chained->Reserved10(), E_NOTIMPL);
}
