// The player's stopwatch and slide interval timer, on real threads and the real event loop. The
// intervals are long beside the steps the test takes within them and the upper bounds loose, so
// that a loaded machine still passes; the lower bounds are exact, since an early expiry is the
// fault that matters.

#include "playback/FullScreenTimer4.h"
#include "playback/TransitionHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

void SpinEventLoop(std::chrono::milliseconds duration)
{
    testsupport::WaitFor([] { return false; }, duration);
}

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double MsSince(Clock::time_point start)
{
    return MsBetween(start, Clock::now());
}

TEST(TransitionTimer, PausesAndResumesWithoutLosingTime)
{
    TTransitionTimer watch;
    EXPECT_TRUE(watch.Stopped());
    EXPECT_EQ(watch.Elapsed(), 0.0);
    watch.Pause(); // not running: nothing happens
    EXPECT_FALSE(watch.Paused());

    watch.Start();
    std::this_thread::sleep_for(30ms);
    watch.Start(); // already running: keeps counting from the first start
    std::this_thread::sleep_for(30ms);
    watch.Pause();
    const double atPause = watch.Elapsed();
    EXPECT_GE(atPause, 60.0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(watch.Elapsed(), atPause);

    watch.Start();
    std::this_thread::sleep_for(30ms);
    EXPECT_GE(watch.Elapsed(), atPause + 30.0);
    EXPECT_LT(watch.Elapsed(), atPause + 30.0 + 2000.0);
}

// Waits until the thread has taken note of a pause: its stopwatch stands still.
double WaitUntilStopwatchHolds(const TIntervalTimer& timer)
{
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        const double before = timer.Elapsed();
        std::this_thread::sleep_for(5ms);
        if (timer.Elapsed() == before)
            return before;
    }
    ADD_FAILURE() << "the stopwatch never held";
    return timer.Elapsed();
}

// Records OnTimer calls of one timer.
struct Expiries {
    int count = 0;
    Clock::time_point last;
    void Attach(TIntervalTimer& timer)
    {
        timer.SetOnTimer([this, &timer](TObject* sender) {
            EXPECT_EQ(sender, &timer);
            EXPECT_TRUE(IsMainThread());
            ++count;
            last = Clock::now();
        });
    }
};

TEST(IntervalTimer, ExpiresOnceAfterItsInterval)
{
    TIntervalTimer timer;
    Expiries fired;
    fired.Attach(timer);
    timer.SetInterval(300);
    const auto start = Clock::now();
    timer.Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.count > 0; }, 10s));
    const double ms = MsBetween(start, fired.last);
    EXPECT_GE(ms, 300.0);
    EXPECT_LT(ms, 300.0 + 1500.0);
    SpinEventLoop(100ms);
    EXPECT_EQ(fired.count, 1);
}

TEST(IntervalTimer, ZeroAndNegativeIntervalsExpireAtOnce)
{
    for (int interval : { 0, -5, -1000 }) {
        SCOPED_TRACE(interval);
        TIntervalTimer timer;
        Expiries fired;
        fired.Attach(timer);
        timer.SetInterval(interval);
        const auto start = Clock::now();
        timer.Start();
        ASSERT_TRUE(testsupport::WaitFor([&] { return fired.count > 0; }, 10s));
        EXPECT_LT(MsSince(start), 1000.0);
    }
}

TEST(IntervalTimer, PausingInTheMiddleAddsThePauseToTheInterval)
{
    // A 2000 ms interval paused for 200 ms after 150 ms expires at about 2200 ms. The interval
    // is long beside the first step, so that a slow machine still pauses the timer in time.
    TIntervalTimer timer;
    Expiries fired;
    fired.Attach(timer);
    timer.SetInterval(2000);
    const auto start = Clock::now();
    timer.Start();
    SpinEventLoop(150ms);
    timer.SetPaused(true);
    const double pausedAt = WaitUntilStopwatchHolds(timer);
    ASSERT_LT(pausedAt, 2000.0);
    SpinEventLoop(180ms);
    EXPECT_EQ(timer.Elapsed(), pausedAt); // the stopwatch holds while paused
    EXPECT_EQ(fired.count, 0);
    timer.SetPaused(false);
    const auto resumed = Clock::now();
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.count > 0; }, 10s));
    // What was left of the interval ran after the pause, and the whole took about 2200 ms (the
    // thread notices a pause change a little late, both ways).
    EXPECT_GE(MsBetween(resumed, fired.last), 2000.0 - pausedAt - 1.0);
    EXPECT_LT(MsBetween(resumed, fired.last), 2000.0 - pausedAt + 1500.0);
    EXPECT_GE(MsBetween(start, fired.last), 2180.0);
}

TEST(IntervalTimer, MinusOneNeverExpiresAndIsAPausableStopwatch)
{
    TIntervalTimer timer;
    Expiries fired;
    fired.Attach(timer);
    EXPECT_EQ(timer.Elapsed(), 0.0);
    timer.SetInterval(-1);
    timer.Start();
    // The thread's stopwatch starts a little after Start.
    EXPECT_TRUE(testsupport::WaitFor([&] { return timer.Elapsed() >= 100.0; }));
    timer.SetPaused(true);
    const double paused = WaitUntilStopwatchHolds(timer);
    SpinEventLoop(100ms);
    EXPECT_EQ(timer.Elapsed(), paused);
    timer.SetPaused(false);
    EXPECT_TRUE(testsupport::WaitFor([&] { return timer.Elapsed() >= paused + 50.0; }, 5s));
    EXPECT_EQ(fired.count, 0);
    timer.Stop();
    EXPECT_EQ(timer.Elapsed(), 0.0);
}

TEST(IntervalTimer, StartWhileRunningRestartsFromZero)
{
    TIntervalTimer timer;
    Expiries fired;
    fired.Attach(timer);
    timer.SetInterval(1000);
    timer.Start();
    SpinEventLoop(200ms);
    const auto restart = Clock::now();
    timer.Start();
    EXPECT_LE(timer.Elapsed(), MsSince(restart));
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired.count > 0; }, 10s));
    EXPECT_GE(MsBetween(restart, fired.last), 1000.0);
    SpinEventLoop(100ms);
    EXPECT_EQ(fired.count, 1);
}

// Serves the main thread's side of an expiry without running the event loop, so the expiry is
// posted but not yet delivered.
void PostExpiryWithoutDelivering()
{
    const auto deadline = Clock::now() + 10s;
    while (!CheckSynchronize() && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

TEST(IntervalTimer, AnExpiryPostedBeforeStopOrRestartNeverFires)
{
    for (bool restart : { false, true }) {
        SCOPED_TRACE(restart ? "restart" : "stop");
        TIntervalTimer timer;
        Expiries fired;
        fired.Attach(timer);
        timer.SetInterval(0);
        timer.Start();
        PostExpiryWithoutDelivering();
        if (restart) {
            timer.SetInterval(-1);
            timer.Start();
        } else {
            timer.Stop();
        }
        SpinEventLoop(100ms);
        EXPECT_EQ(fired.count, 0);
    }
}

TEST(IntervalTimer, StopWhileTheThreadWaitsForTheMainThreadIsBoundedAndSilent)
{
    TIntervalTimer timer;
    Expiries fired;
    fired.Attach(timer);
    timer.SetInterval(1);
    timer.Start();
    // No event loop: the expired thread waits in Synchronize until Stop serves it.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    timer.Stop();
    EXPECT_LT(MsSince(start), 2000.0);
    SpinEventLoop(100ms);
    EXPECT_EQ(fired.count, 0);
}

TEST(IntervalTimer, DestroyingARunningTimerDropsItsExpiry)
{
    Expiries fired;
    {
        TIntervalTimer timer;
        fired.Attach(timer);
        timer.SetInterval(0);
        timer.Start();
        PostExpiryWithoutDelivering();
    }
    SpinEventLoop(100ms);
    EXPECT_EQ(fired.count, 0);
}

} // namespace
