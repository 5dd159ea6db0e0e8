#include "playback/TransitionContainer.h"
#include "playback/TransitionHelpers.h"
#include "playback/TransitionLibs.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QLabel>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// An effect that runs until it is told to stop, or fails at once, and counts its calls.
class TScriptedEffect : public ComObject<ITransitionEffect> {
public:
    explicit TScriptedEffect(bool failExecute = false, bool failFinalize = false)
        : failExecute_(failExecute), failFinalize_(failFinalize) {}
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
        std::unique_lock lock(mutex_);
        stop_.wait(lock, [this] { return terminated_; });
        return S_OK;
    }
    HRESULT Terminate() override
    {
        ++terminates;
        std::lock_guard lock(mutex_);
        terminated_ = true;
        stop_.notify_all();
        return S_OK;
    }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override { *name = SysAllocString(u"Scripted"); return S_OK; }
    HRESULT GetDescription(BSTR* text) override { *text = nullptr; return S_OK; }

    std::atomic<int> initialized{0}, finalized{0}, terminates{0};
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
    TransitionContainerTest()
    {
        container.resize(100, 60);
        label = new QLabel(QStringLiteral("old"), &container);
        label->setGeometry(0, 0, 100, 60);
        container.Loaded();
        container.show();
        container.OnTransitionStart = [this](QObject*) { events << QStringLiteral("start"); };
        container.OnCustomizeNewSlide = [this](QObject*, QWidget* site) {
            events << QStringLiteral("customize");
            EXPECT_EQ(site, container.Site());
            label->setText(QStringLiteral("new"));
        };
        container.OnTransitionEnd = [this](QObject*) { events << QStringLiteral("end"); };
    }

    void useEffect(ComPtr<ITransitionEffect> effect)
    {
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

    auto second = MakeComObject<TScriptedEffect>();
    useEffect(second);
    container.StartTransition();
    // The first one was asked to stop, waited for and finalised, and its end event fired.
    EXPECT_EQ(first->terminates, 1);
    EXPECT_EQ(first->finalized, 1);
    EXPECT_EQ(events, (QStringList{"start", "customize", "end", "start", "customize"}));
    EXPECT_TRUE(container.InTransitionEffect());

    container.StopTransition();
    EXPECT_EQ(second->finalized, 1);
    EXPECT_FALSE(container.InTransitionEffect());
    EXPECT_EQ(events.last(), QStringLiteral("end"));
}

TEST_F(TransitionContainerTest, AFailingEffectBeepsAndTheShowGoesOn)
{
    const int beeps = MessageBeepCount();
    useEffect(MakeComObject<TScriptedEffect>(true));
    container.StartTransition();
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
    EXPECT_EQ(effect->workWidth, 160);
    container.StopTransition();
    EXPECT_EQ(container.BitmapSize(), QSize(160, 40));
}

TEST_F(TransitionContainerTest, StandardCrossFadeRunsToTheNewView)
{
    ComPtr<ITransitionLibraryList> libraries;
    const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
    LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
    {
        ComPtr<ITransitionEffect> effect;
        FindTransitionEffect(libraries.Get(), QStringLiteral("Standard.Fades.Cross fade"), effect);
        ASSERT_TRUE(effect);
        effect.As<ITransitionEffectDuration>()->SetDuration(200);
        useEffect(effect);
        container.StartTransition();
        EXPECT_TRUE(container.CanPauseTransitionEffect());
        EXPECT_FALSE(container.TransitionEffectPaused());
        ASSERT_TRUE(testsupport::WaitFor([&] { return !container.InTransitionEffect(); }));
        EXPECT_EQ(events, (QStringList{"start", "customize", "end"}));
        container.StopTransition();
        container.OnGetTransitionEffect = nullptr;
    }
    libraries = nullptr;
    UnloadTransitionLibraries();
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
        EXPECT_THROW(container.StopTransition(), EOleSysError);
        EXPECT_FALSE(container.InTransitionEffect());
        container.StartTransition();
    }
    // Destruction stopped the thread and finalised the effect; the failure only beeped.
    EXPECT_EQ(effect->terminates, 2);
    EXPECT_EQ(effect->finalized, 2);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}
