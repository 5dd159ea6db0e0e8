/*
 * Drives a transition container through its start, customise and end events, using scripted
 * effects that block, fail or paint known colours, and the standard cross fade loaded from the
 * build's effects folder. A fixture builds a 100 by 60 container holding a label and records each
 * event it raises, in order. useEffect swaps the effect the container asks for on its next
 * StartTransition. Since StartTransition returns while a scripted Execute is still blocked,
 * effects run away from the test thread: tests poll with WaitFor, and effects share state with the
 * test through atomics or a mutex and condition variable.
 */
#include "playback/TransitionContainer.h"
#include "playback/TransitionHelpers.h"
#include "playback/TransitionLibs.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// An effect that runs until it is told to stop, or fails at once, and counts its calls.
class TScriptedEffect : public ComObject<ITransitionEffect> {
public:
    // failExecute makes Execute return E_FAIL without waiting; failFinalize makes every Finalize
    // return E_FAIL, which the container lets out of StopTransition.
    explicit TScriptedEffect(bool failExecute = false, bool failFinalize = false)
        : failExecute_(failExecute), failFinalize_(failFinalize) {}
    // Records the work bitmap's width and the new rectangle's right edge so tests can check the
    // sizes the container hands over; for a 100-pixel-wide container these are 128 and 100.
    HRESULT Initialize(ITransitionSite*, IUnknown*, const TTransitionBitmap*, const TTransitionBitmap*,
                       const TTransitionBitmap* work, TRect, TRect newRect) override
    {
        ++initialized;
        workWidth = work->Width;
        clientWidth = newRect.Right;
        return S_OK;
    }
    HRESULT Finalize() override
    {
        ++finalized;
        return failFinalize_ ? E_FAIL : S_OK;
    }
    HRESULT Execute() override
    {
        if (failExecute_)
            return E_FAIL;
        // Blocks until Terminate sets terminated_; the flag is never cleared, so after one
        // Terminate a later Execute on the same object returns at once.
        std::unique_lock lock(mutex_);
        stop_.wait(lock, [this] { return terminated_; });
        return S_OK;
    }
    HRESULT Terminate() override
    {
        // Counts the call first, then sets the flag and notifies under the mutex so the waiting
        // Execute cannot miss the change.
        ++terminates;
        std::lock_guard lock(mutex_);
        terminated_ = true;
        stop_.notify_all();
        return S_OK;
    }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override { *name = SysAllocString(u"Scripted"); return S_OK; }
    HRESULT GetDescription(BSTR* text) override { *text = nullptr; return S_OK; }

    // Atomic so the test thread can read them while the effect runs on another thread.
    std::atomic<int> initialized{0}, finalized{0}, terminates{0};
    // Plain ints, read by the tests only after StartTransition has returned.
    int workWidth = 0, clientWidth = 0;

private:
    bool failExecute_;
    bool failFinalize_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool terminated_ = false;
};

class TransitionContainerTest : public testsupport::SandboxTest {
protected:
    // Loaded is called before show and before the handlers are set; the label, though created on
    // the container, is expected to end up in the container's site, as the first test checks.
    TransitionContainerTest()
    {
        container.resize(100, 60);
        label = new QLabel(QStringLiteral("old"), &container);
        label->setGeometry(0, 0, 100, 60);
        container.Loaded();
        container.show();
        container.OnTransitionStart = [this](QObject*) { events << QStringLiteral("start"); };
        // Checks that the widget handed over is the container's site and changes the label, so its
        // text shows whether the new slide was customised.
        container.OnCustomizeNewSlide = [this](QObject*, QWidget* site) {
            events << QStringLiteral("customize");
            EXPECT_EQ(site, container.Site());
            label->setText(QStringLiteral("new"));
        };
        container.OnTransitionEnd = [this](QObject*) { events << QStringLiteral("end"); };
    }

    void useEffect(ComPtr<ITransitionEffect> effect)
    {
        // The lambda holds its own reference to the effect, which stays alive until the handler is
        // replaced or cleared.
        container.OnGetTransitionEffect = [effect](QObject*, ComPtr<ITransitionEffect>& chosen) { chosen = effect; };
    }

    TTransitionContainer container;
    QLabel* label = nullptr;
    QStringList events;
};

} // namespace

TEST_F(TransitionContainerTest, WithoutAnEffectTheEventsFireAtOnceInOrder)
{
    EXPECT_EQ(label->parentWidget(), container.Site());
    // No effect handler is set, so all three events fire inside StartTransition itself.
    container.StartTransition();
    EXPECT_EQ(events, (QStringList{"start", "customize", "end"}));
    EXPECT_FALSE(container.InTransitionEffect());
    EXPECT_EQ(label->text(), QStringLiteral("new"));
}

TEST_F(TransitionContainerTest, ASecondStartEndsTheFirstTransition)
{
    auto first = MakeComObject<TScriptedEffect>();
    useEffect(first);
    container.StartTransition();
    EXPECT_TRUE(container.InTransitionEffect());
    EXPECT_EQ(first->initialized, 1);
    EXPECT_EQ(first->workWidth, 128);  // rounded up to 32 pixels
    EXPECT_EQ(first->clientWidth, 100);

    // Replacing the handler only affects the next start; the first effect is still blocked in
    // Execute.
    auto second = MakeComObject<TScriptedEffect>();
    useEffect(second);
    // Starting while the first effect blocks forces the container to end it before beginning the
    // second.
    container.StartTransition();
    // The first one was asked to stop, waited for and finalised, and its end event fired.
    EXPECT_EQ(first->terminates, 1);
    EXPECT_EQ(first->finalized, 1);
    EXPECT_EQ(events, (QStringList{"start", "customize", "end", "start", "customize"}));
    EXPECT_TRUE(container.InTransitionEffect());

    // StopTransition finalises the running effect and raises end before it returns.
    container.StopTransition();
    EXPECT_EQ(second->finalized, 1);
    EXPECT_FALSE(container.InTransitionEffect());
    EXPECT_EQ(events.last(), QStringLiteral("end"));
}

TEST_F(TransitionContainerTest, AFailingEffectBeepsAndTheShowGoesOn)
{
    const int beeps = MessageBeepCount();
    // Execute fails at once, so the transition ends without Terminate; the container beeps once,
    // still raises end and puts the site back over the whole container.
    useEffect(MakeComObject<TScriptedEffect>(true));
    container.StartTransition();
    // Polled because the end follows Execute's failure, not StartTransition's return.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !container.InTransitionEffect(); }));
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_EQ(events, (QStringList{"start", "customize", "end"}));
    EXPECT_EQ(container.Site()->geometry(), container.rect());
}

TEST_F(TransitionContainerTest, ResizingRecreatesThePicturesAtTheNewSize)
{
    auto effect = MakeComObject<TScriptedEffect>();
    useEffect(effect);
    container.resize(130, 40);
    container.StartTransition();
    // 130 rounds up to the next multiple of 32: 130 / 32 is just over 4, so 5 × 32 = 160.
    EXPECT_EQ(effect->workWidth, 160);
    container.StopTransition();
    // The bitmaps keep that size, with the height 40 unchanged, after the transition stops.
    EXPECT_EQ(container.BitmapSize(), QSize(160, 40));
}

TEST_F(TransitionContainerTest, StandardCrossFadeRunsToTheNewView)
{
    ComPtr<ITransitionLibraryList> libraries;
    const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
    // With false, modules are loaded by file name, not through a COM registration, as the library
    // tests show.
    LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
    {
        ComPtr<ITransitionEffect> effect;
        FindTransitionEffect(libraries.Get(), QStringLiteral("Standard.Fades.Cross fade"), effect);
        ASSERT_TRUE(effect);
        // A set duration lets the fade end by itself, so the test can wait for it.
        effect.As<ITransitionEffectDuration>()->SetDuration(200);
        useEffect(effect);
        container.StartTransition();
        EXPECT_TRUE(container.CanPauseTransitionEffect());
        EXPECT_FALSE(container.TransitionEffectPaused());
        ASSERT_TRUE(testsupport::WaitFor([&] { return !container.InTransitionEffect(); }));
        EXPECT_EQ(events, (QStringList{"start", "customize", "end"}));
        container.StopTransition();
        // Clearing the handler drops the lambda's copy of the effect and the scope drops the
        // other, so no effect object is left when the modules are unloaded.
        container.OnGetTransitionEffect = nullptr;
    }
    // The list is released before UnloadTransitionLibraries for the same reason.
    libraries = nullptr;
    UnloadTransitionLibraries();
}

namespace {

// An effect that paints the whole work picture in one colour, then, on cue, a part of it in another,
// telling the site only of the part it changed.
class TTwoFramesEffect : public ComObject<ITransitionEffect> {
public:
    // Opaque 32-bit pixel values that the test later compares with what the screen shows.
    static constexpr uint32_t kFirst = 0xFF3060A0u, kSecond = 0xFFE0C020u;
    explicit TTwoFramesEffect(TRect part) : part_(part) {}

    HRESULT Initialize(ITransitionSite* site, IUnknown*, const TTransitionBitmap*, const TTransitionBitmap*,
                       const TTransitionBitmap* work, TRect, TRect newRect) override
    {
        // Keeps a reference to the site for painting until Finalize drops it; the work bitmap is
        // only borrowed.
        site_ = ComPtr<ITransitionSite>::Retain(site);
        work_ = work;
        whole_ = newRect;
        return S_OK;
    }
    HRESULT Finalize() override
    {
        site_ = nullptr;
        return S_OK;
    }
    // The mutex is released while painting the part so that Terminate and Cue, which take it, are
    // never held up by the site calls; if Terminate comes before the cue, the part is never
    // painted.
    HRESULT Execute() override
    {
        paint(whole_, kFirst);
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return cue_ || terminated_; });
        if (terminated_)
            return S_OK;
        lock.unlock();
        paint(part_, kSecond);
        lock.lock();
        wake_.wait(lock, [this] { return terminated_; });
        return S_OK;
    }
    HRESULT Terminate() override { return signal(terminated_); }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override { *name = SysAllocString(u"Two frames"); return S_OK; }
    HRESULT GetDescription(BSTR* text) override { *text = nullptr; return S_OK; }

    void Cue() { signal(cue_); }

private:
    HRESULT signal(bool& flag)
    {
        std::lock_guard lock(mutex_);
        flag = true;
        wake_.notify_all();
        return S_OK;
    }
    // Writes rows from r.Top to r.Bottom and columns from r.Left to r.Right, both ends exclusive,
    // straight into the work bitmap at Bits + y × Stride, holding the site's lock while writing
    // and invalidating only r afterwards.
    void paint(TRect r, uint32_t colour)
    {
        site_->Lock();
        for (int y = r.Top; y < r.Bottom; ++y)
            std::fill(reinterpret_cast<uint32_t*>(work_->Bits + y * work_->Stride) + r.Left,
                      reinterpret_cast<uint32_t*>(work_->Bits + y * work_->Stride) + r.Right, colour);
        site_->Unlock();
        site_->InvalidateRect(r);
    }

    const TRect part_;
    ComPtr<ITransitionSite> site_;
    const TTransitionBitmap* work_ = nullptr;
    TRect whole_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cue_ = false, terminated_ = false;
};

// What the window shows: its backing store as the platform hands it to the screen.
QImage Shown(QWidget* window)
{
    // Reads back what the screen shows for the window rather than what the widget would render,
    // converted to RGB32 so each pixel compares as one 32-bit colour.
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The frames reach the window where the container lies in it, a changed part alone included.
TEST(TransitionContainer, TheWindowShowsTheEffectsFramesWhereTheContainerLies)
{
    QWidget window;
    window.resize(200, 150);
    TTransitionContainer* container = new TTransitionContainer(&window);
    // The container sits at offset 13,21 in a larger window, so a frame drawn in the wrong place
    // would show.
    container->setGeometry(13, 21, 150, 100);
    new QLabel(QStringLiteral("slide"), container);
    container->Loaded();
    const TRect part{40, 30, 70, 55};
    auto effect = MakeComObject<TTwoFramesEffect>(part);
    container->OnGetTransitionEffect = [effect](QObject*, ComPtr<ITransitionEffect>& chosen) { chosen = effect; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    container->StartTransition();
    const QColor first = QColor::fromRgb(TTwoFramesEffect::kFirst), second = QColor::fromRgb(TTwoFramesEffect::kSecond);
    // Maps container coordinates to window ones by adding the offset: at(0, 0) is window pixel
    // 13,21.
    const auto at = [&](int x, int y) { return QColor(Shown(&window).pixel(13 + x, 21 + y)); };
    // Opposite corners of the 150 by 100 container must both show the first colour, so the whole
    // frame has arrived.
    ASSERT_TRUE(testsupport::WaitFor([&] { return at(0, 0) == first && at(149, 99) == first; }));
    EXPECT_NE(QColor(Shown(&window).pixel(12, 20)), first);  // outside the container
    // From here only the part is painted and invalidated.
    effect->Cue();
    ASSERT_TRUE(testsupport::WaitFor([&] { return at(part.Left, part.Top) == second; }));
    // One grab for all the checks below, so they all see the same frame.
    const QImage shown = Shown(&window);
    const auto pixel = [&](int x, int y) { return QColor(shown.pixel(13 + x, 21 + y)); };
    EXPECT_EQ(pixel(part.Right - 1, part.Bottom - 1), second);
    // Each point lies one pixel outside one edge of the part, plus the container's corner; keeping
    // the first colour shows that only the invalidated part changed and that its right and bottom
    // edges are exclusive.
    for (const QPoint& outside : {QPoint(part.Left - 1, part.Top), QPoint(part.Right, part.Bottom - 1),
                                  QPoint(part.Left, part.Top - 1), QPoint(part.Right - 1, part.Bottom), QPoint(0, 0)})
        EXPECT_EQ(pixel(outside.x(), outside.y()), first) << outside.x() << "," << outside.y();
    container->StopTransition();
}

TEST(TransitionContainer, AFailingFinaliseRaisesFromStopButNotFromDestruction)
{
    auto effect = MakeComObject<TScriptedEffect>(false, true);
    const int beeps = MessageBeepCount();
    {
        TTransitionContainer container;
        container.Loaded();
        container.OnGetTransitionEffect = [effect](QObject*, ComPtr<ITransitionEffect>& chosen) { chosen = effect; };
        container.StartTransition();
        // The failed Finalize comes out of StopTransition as an EOleSysError, yet the container
        // has still left the transition.
        EXPECT_THROW(container.StopTransition(), EOleSysError);
        EXPECT_FALSE(container.InTransitionEffect());
        // This second transition is left running for the destructor to end.
        container.StartTransition();
    }
    // Destruction stopped the thread and finalised the effect; the failure only beeped.
    EXPECT_EQ(effect->terminates, 2);
    EXPECT_EQ(effect->finalized, 2);
    // Only one beep, from the destructor's failed Finalize; the throw from StopTransition added
    // none.
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}
