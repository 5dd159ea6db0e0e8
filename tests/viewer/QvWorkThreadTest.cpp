// The work thread under its progress window: results, the error box, Cancel and the close test.

#include "platform/dialogs/Dialogs.h"
#include "viewer/QvWorkThread.h"
#include "viewer/QvWorkThreadProgress.h"

#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// A task of `items` steps of `itemMs` each, reporting progress and checking its stop flag between
// steps; it may throw after its steps, and may wait for `release` before ending.
class StepTask : public ComObject<IExecutableCode> {
public:
    // Step count and length are read by Execute on the work thread; tests set them before
    // starting.
    int items = 3;
    int itemMs = 10;
    bool throwBoom = false;
    bool throwForeign = false;
    std::atomic<bool>* release = nullptr;
    // Atomic because the test thread reads it while Execute increments it.
    std::atomic<int> done { 0 };

    void Terminate() override { stop_ = true; }
    bool Terminated() override { return stop_; }
    TTaskProgressEvent GetOnProgress() override { return onProgress_; }
    void SetOnProgress(TTaskProgressEvent value) override { onProgress_ = std::move(value); }
    void Execute() override
    {
        for (int i = 0; i < items; ++i) {
            // The stop flag is checked before each step, so a stop set mid-step lets at most that
            // one step finish.
            if (stop_)
                RaiseTerminate(QString());
            std::this_thread::sleep_for(std::chrono::milliseconds(itemMs));
            ++done;
            if (onProgress_)
                onProgress_(nullptr, 1, uint8_t((i + 1) * 100 / items), QStringLiteral("item %1").arg(i + 1));
        }
        // Holds the task open until the test releases it or stops it.
        while (release && !release->load() && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (throwBoom)
            throw Exception(QStringLiteral("boom"));
        // Throws something other than Exception, which the failure test expects to be reported as
        // "Unknown error".
        if (throwForeign)
            throw 42;
    }

private:
    std::atomic<bool> stop_ { false };
    TTaskProgressEvent onProgress_;
};

struct BoxLog {
    BoxLog()
    {
        // Records each message box's text and type and answers mrOk, so no box blocks the test.
        // The destructor restores the previous hook, which makes each BoxLog scoped to one test or
        // one loop pass.
        previous = SetMessageHook([this](const TMessageRequest& request) {
            texts << request.text;
            types.push_back(request.type);
            return int(mrOk);
        });
    }
    ~BoxLog() { SetMessageHook(previous); }
    QStringList texts;
    std::vector<TMsgDlgType> types;
    TMessageHook previous;
};

TEST(WorkThreadProgress, TaskEndsAndTheWindowClosesItself)
{
    BoxLog boxes;
    auto task = MakeComObject<StepTask>();
    TWorkThreadProgressForm* shown = nullptr;
    const uint8_t result = ExecuteWithProgress(QStringLiteral("Creating output slide show"), task, 3,
        [&](TObject*, QDialog* form) { shown = static_cast<TWorkThreadProgressForm*>(form); });
    ASSERT_NE(shown, nullptr);
    // 0 is the result when the task ends without a stop or failure.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(task->done.load(), 3);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(WorkThreadProgress, LastReportIsShownAndOptionsPickControls)
{
    auto task = MakeComObject<StepTask>();
    task->items = 7;
    task->itemMs = 1;
    TWorkThreadProgressForm form(task);
    form.ProgressBar->setVisible(false);
    form.CancelButton->setVisible(false);
    form.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(form.MsgLabel->text(), QStringLiteral("item 7"));
    // 7 * 100 / 7 gives 100 for the last report, and the label keeps that report's text.
    EXPECT_EQ(form.ProgressBar->value(), 100);
    EXPECT_FALSE(form.Failed());
}

TEST(WorkThreadProgress, FailureShowsOneBoxAndGivesTwo)
{
    struct Case {
        bool boom;
        QString text;
    };
    for (const Case& c : { Case { true, QStringLiteral("boom") }, Case { false, QStringLiteral("Unknown error") } }) {
        BoxLog boxes;
        auto task = MakeComObject<StepTask>();
        task->throwBoom = c.boom;
        task->throwForeign = !c.boom;
        // A failure gives 2 and exactly one error box, whose text is the Exception's message or
        // "Unknown error".
        EXPECT_EQ(ExecuteWithProgress(QStringLiteral("t"), task, 3), 2);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.front(), c.text);
        EXPECT_EQ(boxes.types.front(), TMsgDlgType::mtError);
    }
}

TEST(WorkThreadProgress, CancelMidTaskGivesOneAndNoBoxWithinOneItem)
{
    BoxLog boxes;
    auto task = MakeComObject<StepTask>();
    task->items = 1000;
    task->itemMs = 20;
    // The stop is checked before the throw, so a cancel ends the task before reaching it.
    task->throwBoom = true;  // a stop wins over the failure that would follow
    int doneAtCancel = -1;
    const uint8_t result = ExecuteWithProgress(QStringLiteral("t"), task, 3, [&](TObject*, QDialog* dialog) {
        auto* form = static_cast<TWorkThreadProgressForm*>(dialog);
        QTimer::singleShot(100, form, [form, &task, &doneAtCancel] {
            EXPECT_TRUE(form->CancelButton->isVisible());
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
            doneAtCancel = task->done.load();
            EXPECT_FALSE(form->CancelButton->isEnabled());
        });
    });
    ASSERT_GE(doneAtCancel, 0);
    // Cancel gives 1 and no box, and the button is disabled once clicked.
    EXPECT_EQ(result, 1);
    // At most the item under way when the cancel came was finished.
    EXPECT_LE(task->done.load(), doneAtCancel + 1);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(WorkThreadProgress, StopWithoutCancelCountsAsFailedWithoutABox)
{
    BoxLog boxes;
    auto task = MakeComObject<StepTask>();
    // Stopped before it starts, the task ends at its first check. With no Cancel this counts as 2,
    // with no box.
    task->Terminate();
    EXPECT_EQ(ExecuteWithProgress(QStringLiteral("t"), task, 0), 2);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(WorkThreadProgress, WindowRefusesToCloseWhileTheTaskRuns)
{
    std::atomic<bool> release { false };
    auto task = MakeComObject<StepTask>();
    task->release = &release;
    bool stayedOpen = false;
    const uint8_t result = ExecuteWithProgress(QStringLiteral("t"), task, 1, [&](TObject*, QDialog* dialog) {
        auto* form = static_cast<TWorkThreadProgressForm*>(dialog);
        // With option 1 the bar shows and Cancel is hidden.
        EXPECT_TRUE(form->ProgressBar->isVisibleTo(form));
        EXPECT_FALSE(form->CancelButton->isVisibleTo(form));
        QTimer::singleShot(50, form, [form, &stayedOpen, &release] {
            // Escape, close and reject all leave the window open while the task waits. Setting
            // release then lets it finish with 0.
            QTest::keyClick(form, Qt::Key_Escape);
            form->close();
            form->reject();
            stayedOpen = form->isVisible();
            release = true;
        });
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, 0);
}

TEST(WorkThreadProgress, DestroyingARunningThreadStopsTheTask)
{
    auto task = MakeComObject<StepTask>();
    task->items = 100000;
    task->itemMs = 1;
    auto* thread = new TWorkThread(task);
    thread->Start();
    // Waits for one finished step so the thread is surely running when it is deleted.
    ASSERT_TRUE(testsupport::WaitFor([&] { return task->done.load() > 0; }));
    delete thread;
    EXPECT_TRUE(task->Terminated());
}

} // namespace
