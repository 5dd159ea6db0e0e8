// TQvThread destruction in every state, and TQvTimer: when it fires, re-arming, its period and its
// destruction, with real threads and the real event loop.

#include "foundation/threads/QvThread.h"
#include "foundation/threads/QvTimer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// GCC takes deleting a thread, which goes through TThread's destroying delete, for a mismatch with
// the plain new that made it once both are inlined into a test.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// What a worker does until it is told to stop; it keeps a member busy so that using the object
// after its destruction would show under the sanitizers.
enum class WorkerState { NeverResumed, Running, SuspendedAfterRunning, InsideSynchronize };

// Written by the worker thread and read by the test thread, hence atomics. They record whether
// Execute started, whether it ended, and whether it saw Terminated on the way out.
struct Observations {
    std::atomic<bool> started { false };
    std::atomic<bool> sawTerminated { false };
    std::atomic<bool> executeEnded { false };
    std::atomic<int> synchronized { 0 };
};

class Worker : public TQvThread {
public:
    Worker(WorkerState state, Observations& seen)
        : TQvThread(true)
        , state_(state)
        , seen_(seen)
    {
    }
    using TQvThread::CheckSuspended;

protected:
    // Loops until Terminated. Each pass either runs a Synchronize call that counts itself on the
    // main thread, or waits 2 ms. The code after the loop runs only once the destructor's
    // termination has reached the worker.
    void Execute() override
    {
        seen_.started = true;
        while (!Terminated()) {
            history_.push_back(static_cast<int>(history_.size()));
            if (state_ == WorkerState::InsideSynchronize)
                Synchronize([this] { ++seen_.synchronized; });
            else
                WaitTimeout(2ms);
        }
        seen_.sawTerminated = Terminated();
        seen_.executeEnded = true;
    }

private:
    WorkerState state_;
    Observations& seen_;
    std::vector<int> history_;
};

// Runs the destruction test once for each WorkerState, so delete is tried on a thread that never
// ran, one running, one suspended, and one blocked in Synchronize.
class QvThreadDestruction : public ::testing::TestWithParam<WorkerState> { };

TEST_P(QvThreadDestruction, ReturnsOnlyAfterExecuteEndedAndWithinABoundedTime)
{
    Observations seen;
    // The constructor argument is true. Resume is called only in the cases that need the thread
    // running before the delete.
    auto* worker = new Worker(GetParam(), seen);
    switch (GetParam()) {
    case WorkerState::NeverResumed:
        break;
    case WorkerState::Running:
        worker->Resume();
        ASSERT_TRUE(testsupport::WaitFor([&] { return seen.started.load(); }, 5s));
        break;
    case WorkerState::SuspendedAfterRunning:
        worker->Resume();
        ASSERT_TRUE(testsupport::WaitFor([&] { return seen.started.load(); }, 5s));
        // Suspend is called twice, then 20 ms passes before Suspended is checked. The destructor
        // must then cope with a thread suspended twice over.
        worker->Suspend();
        worker->Suspend();
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(worker->Suspended());
        break;
    case WorkerState::InsideSynchronize:
        // Serve a few calls, then stop serving: the worker is left waiting in Synchronize.
        worker->Resume();
        // WaitFor runs the main event loop, which serves the Synchronize calls. Once it returns,
        // nothing serves them, so the worker stays blocked in its next Synchronize.
        ASSERT_TRUE(testsupport::WaitFor([&] { return seen.synchronized >= 3; }, 5s));
        std::this_thread::sleep_for(20ms);
        break;
    }

    const auto start = Clock::now();
    // Delete must terminate, wake and join the worker in any of the four states. Even a
    // never-resumed worker has to have run Execute and seen Terminated by the time delete returns.
    delete worker;
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(seen.started);
    EXPECT_TRUE(seen.executeEnded);
    EXPECT_TRUE(seen.sawTerminated);
}

INSTANTIATE_TEST_SUITE_P(States, QvThreadDestruction,
    ::testing::Values(WorkerState::NeverResumed, WorkerState::Running, WorkerState::SuspendedAfterRunning,
        WorkerState::InsideSynchronize));

// Done is false before the thread runs. It is true once Terminate and WaitFor have let Execute
// return.
TEST(QvThread, DoneIsSetByTheTerminationStep)
{
    Observations seen;
    auto* worker = new Worker(WorkerState::Running, seen);
    EXPECT_FALSE(worker->Done());
    worker->Resume();
    worker->Terminate();
    worker->WaitFor();
    EXPECT_TRUE(worker->Done());
    delete worker;
}

// Counts OnTimer calls and when they came.
struct TimerLog {
    std::vector<Clock::time_point> calls;
    // The handler checks that it runs on the main thread and logs the time of each call. The
    // optional sleep stands for a slow handler, which the period test uses. calls is touched only
    // on the main thread.
    TNotifyEvent Handler(std::chrono::milliseconds work = 0ms)
    {
        return [this, work](TObject*) {
            EXPECT_TRUE(IsMainThread());
            calls.push_back(Clock::now());
            if (work > 0ms)
                std::this_thread::sleep_for(work);
        };
    }
    size_t Count() const { return calls.size(); }
};

// WaitFor with a predicate that never holds runs the event loop for the whole duration. Timer
// expiries reach the main thread only while this runs.
void SpinEventLoop(std::chrono::milliseconds duration)
{
    testsupport::WaitFor([] { return false; }, duration);
}

TEST(QvTimer, DefaultsAreEnabledOneSecondNormalPriority)
{
    TQvTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_EQ(timer.ThreadPriority(), TThreadPriority::tpNormal);
    EXPECT_FALSE(timer.OnTimer());
}

// Any one of these three cases must stop the timer. Otherwise 150 ms at a 10 ms interval would log
// many calls.
TEST(QvTimer, NeverFiresWithoutHandlerWhenDisabledOrWithIntervalZero)
{
    struct Case {
        const char* name;
        bool assignHandler;
        bool enabled;
        uint32_t interval;
    };
    for (const Case& c : { Case { "no handler", false, true, 10 }, Case { "disabled", true, false, 10 },
             Case { "interval 0", true, true, 0 } }) {
        SCOPED_TRACE(c.name);
        TimerLog log;
        TQvTimer timer;
        timer.SetEnabled(c.enabled);
        timer.SetInterval(c.interval);
        if (c.assignHandler)
            timer.SetOnTimer(log.Handler());
        SpinEventLoop(150ms);
        EXPECT_EQ(log.Count(), 0u);
    }
}

TEST(QvTimer, AssigningTheHandlerStartsAnEnabledTimer)
{
    TimerLog log;
    TQvTimer timer;
    timer.SetInterval(10);
    // The timer is enabled by default but has no handler, so nothing fires in 50 ms. Setting the
    // handler is what starts it.
    SpinEventLoop(50ms);
    EXPECT_EQ(log.Count(), 0u);
    timer.SetOnTimer(log.Handler());
    EXPECT_TRUE(testsupport::WaitFor([&] { return log.Count() >= 3; }, 10s));
    timer.SetEnabled(false);
    // The 20 ms lets an expiry already on its way reach the handler. After that the count must
    // stay fixed.
    SpinEventLoop(20ms);
    const size_t stopped = log.Count();
    SpinEventLoop(100ms);
    EXPECT_EQ(log.Count(), stopped);
}

TEST(QvTimer, ChangingTheIntervalTakesEffectAtOnce)
{
    TimerLog log;
    TQvTimer timer;
    timer.SetInterval(60'000);
    timer.SetOnTimer(log.Handler());
    SpinEventLoop(30ms);
    const auto changed = Clock::now();
    // The 60 s wait already in progress must be cut short. The first call comes within 5 s of the
    // change, not after a minute.
    timer.SetInterval(20);
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Count() >= 1; }, 10s));
    EXPECT_LT(log.calls.front() - changed, 5s);
}

TEST(QvTimer, PeriodIsIntervalPlusTheHandlersTime)
{
    TimerLog log;
    TQvTimer timer;
    timer.SetInterval(40);
    timer.SetOnTimer(log.Handler(60ms));
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Count() >= 4; }, 20s));
    timer.SetEnabled(false);
    // A 40 ms interval plus a 60 ms handler gives at least 100 ms between calls. This shows the
    // interval is counted from the end of the handler.
    for (size_t i = 1; i < log.Count(); ++i)
        EXPECT_GE(log.calls[i] - log.calls[i - 1], 100ms) << "period " << i;
}

TEST(QvTimer, DestroyingMidSleepReturnsAtOnceAndNothingFiresAfterwards)
{
    TimerLog log;
    auto* timer = new TQvTimer(nullptr);
    timer->SetInterval(5000);
    timer->SetOnTimer(log.Handler());
    SpinEventLoop(30ms);
    const auto start = Clock::now();
    // The timer thread is asleep in a 5 s wait. Delete must wake it and return within 1 s, and no
    // call may follow.
    delete timer;
    EXPECT_LT(Clock::now() - start, 1s);
    SpinEventLoop(100ms);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(QvTimer, DestroyingWhileAnExpiryWaitsForTheMainThreadDropsIt)
{
    TimerLog log;
    auto* timer = new TQvTimer(nullptr);
    timer->SetInterval(1);
    timer->SetOnTimer(log.Handler());
    // No event loop runs: the thread soon waits in Synchronize for its step.
    std::this_thread::sleep_for(50ms);
    // With a 1 ms interval and no event loop, an expiry is waiting for the main thread. Deleting
    // the timer then must drop it, so spinning the loop afterwards logs nothing.
    delete timer;
    SpinEventLoop(50ms);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(QvTimer, AHandlerMayDestroyItsOwnTimer)
{
    int calls = 0;
    auto* timer = new TQvTimer(nullptr);
    timer->SetInterval(5);
    // The handler deletes its own timer through sender. Over 200 ms at a 5 ms interval, exactly
    // one call must happen and nothing may use the freed timer.
    timer->SetOnTimer([&](TObject* sender) {
        ++calls;
        delete static_cast<TQvTimer*>(sender);
    });
    SpinEventLoop(200ms);
    EXPECT_EQ(calls, 1);
}

TEST(QvTimer, AnOwnerFreesItsTimer)
{
    TimerLog log;
    auto* owner = new TComponent(nullptr);
    auto* timer = new TQvTimer(owner);
    timer->SetInterval(5);
    timer->SetOnTimer(log.Handler());
    EXPECT_EQ(owner->ComponentCount(), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Count() >= 1; }, 10s));
    // Deleting the owner frees the timer it holds, so the count stays the same afterwards.
    delete owner;
    const size_t before = log.Count();
    SpinEventLoop(50ms);
    EXPECT_EQ(log.Count(), before);
}

} // namespace
