// The platform thread class: start gate and suspension, Synchronize from the event loop and from
// WaitFor, termination events, self-freeing threads and priorities.

#include "platform/threads/Thread.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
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

// Runs a function as its Execute.
class FunctionThread : public TThread {
public:
    // The flag goes straight to TThread. The body is kept for Execute, which passes it the thread
    // itself, so a test body can reach the protected members that the using declarations make
    // public.
    FunctionThread(bool createSuspended, std::function<void(FunctionThread&)> body)
        : TThread(createSuspended)
        , body_(std::move(body))
    {
    }
    using TThread::CheckSuspended;
    using TThread::SetReturnValue;
    using TThread::Synchronize;
    using TThread::WaitTimeout;

protected:
    // Called on the new thread. The body receives *this, so from there it can poll Terminated,
    // wait, set a return value or call Synchronize.
    void Execute() override { body_(*this); }

private:
    std::function<void(FunctionThread&)> body_;
};

// Suspension counts. Being created suspended counts one and Suspend adds one, so the first Resume
// still leaves the thread parked; only the second lets Execute run.
TEST(Thread, CreatedSuspendedStartsOnlyWhenEverySuspensionIsLifted)
{
    std::atomic<bool> ran { false };
    auto* thread = new FunctionThread(true, [&](FunctionThread&) { ran = true; });
    EXPECT_TRUE(thread->Suspended());
    thread->Suspend(); // counts two now
    thread->Resume();
    // Gives a thread that was released too early time to run, so ran still being false after the
    // sleep means something.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(thread->Suspended());
    EXPECT_FALSE(ran);
    thread->Resume();
    thread->WaitFor();
    EXPECT_TRUE(ran);
    delete thread;
}

TEST(Thread, CreatedRunningWaitsForItsObjectToBeComplete)
{
    // The most derived constructor takes its time after the base one made the thread: Execute
    // still sees what it set.
    class SlowToBuild : public TThread {
    public:
        SlowToBuild()
            : TThread(false)
        {
            // The thread object already exists while this sleep runs. An Execute started now would
            // read ready_ as 0, not 42.
            std::this_thread::sleep_for(50ms);
            ready_ = 42;
        }
        std::atomic<int> seen { 0 };

    protected:
        void Execute() override
        {
            seen = ready_;
            SetReturnValue(7);
        }

    private:
        int ready_ = 0;
    };
    auto* thread = NewThread<SlowToBuild>();
    EXPECT_EQ(thread->WaitFor(), 7);
    EXPECT_EQ(thread->seen, 42);
    delete thread;
}

TEST(Thread, SuspendIsCooperativeAndResumeContinues)
{
    std::atomic<int> ticks { 0 };
    auto* thread = NewThread<FunctionThread>(false, [&](FunctionThread& self) {
        // The loop ends only through Terminate. WaitTimeout paces it at roughly one tick per
        // millisecond.
        while (!self.Terminated()) {
            ++ticks;
            self.WaitTimeout(1ms);
        }
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return ticks > 3; }, 5s));
    thread->Suspend();
    std::this_thread::sleep_for(30ms); // lets it reach its suspension point
    const int parked = ticks;
    std::this_thread::sleep_for(100ms);
    // One extra tick is allowed, because ticks may be read just before a last increment lands.
    EXPECT_LE(ticks, parked + 1);
    thread->Resume();
    EXPECT_TRUE(testsupport::WaitFor([&] { return ticks > parked + 3; }, 5s));
    // Resume came first, so the loop is running again and sees Terminated. WaitFor then returns
    // once Execute has ended.
    thread->Terminate();
    thread->WaitFor();
    delete thread;
}

TEST(Thread, SynchronizeRunsOnTheMainThreadFromTheEventLoop)
{
    std::atomic<bool> onMain { false };
    std::atomic<bool> done { false };
    auto* thread = NewThread<FunctionThread>(false, [&](FunctionThread& self) {
        self.Synchronize([&] { onMain = IsMainThread(); });
        done = true;
    });
    // The main thread polls with testsupport::WaitFor rather than waiting on the thread, so the
    // Synchronize call has to be served by the event loop while done is still false.
    EXPECT_TRUE(testsupport::WaitFor([&] { return done.load(); }, 10s));
    EXPECT_TRUE(onMain);
    delete thread;
}

TEST(Thread, SynchronizeRaisesTheMethodsExceptionInTheThread)
{
    std::atomic<bool> caught { false };
    auto* thread = NewThread<FunctionThread>(false, [&](FunctionThread& self) {
        try {
            // The exception is thrown on the main thread and must come back out of Synchronize in
            // the worker.
            self.Synchronize([] { throw std::runtime_error("on main"); });
        } catch (const std::runtime_error& error) {
            caught = std::string(error.what()) == "on main";
        }
    });
    thread->WaitFor();
    EXPECT_TRUE(caught);
    delete thread;
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronizeWithoutAnEventLoop)
{
    // No event loop runs here: only WaitFor can serve the calls, or this never ends.
    std::vector<bool> onMain;
    // Each Synchronize blocks the worker until the main thread has run it, so the plain vector is
    // touched only on the main thread, one call after another.
    auto* thread = NewThread<FunctionThread>(false, [&](FunctionThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] { onMain.push_back(IsMainThread()); });
    });
    const auto start = Clock::now();
    thread->WaitFor();
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(onMain, (std::vector<bool> { true, true, true }));
    delete thread;
}

TEST(Thread, OnTerminateRunsOnTheMainThreadAfterExecute)
{
    std::atomic<bool> executed { false };
    bool sawExecuted = false;
    bool onMain = false;
    TObject* sender = nullptr;
    // Created suspended, so that OnTerminate is set before Execute can run and end.
    auto* thread = new FunctionThread(true, [&](FunctionThread&) { executed = true; });
    thread->OnTerminate = [&](TObject* s) {
        sawExecuted = executed;
        onMain = IsMainThread();
        sender = s;
    };
    thread->Resume();
    // The test expects OnTerminate to have run by the time WaitFor returns, which is why the plain
    // bools are read right after it.
    thread->WaitFor();
    EXPECT_TRUE(sawExecuted);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(sender, thread);
    delete thread;
}

TEST(Thread, FreeOnTerminateFreesTheObjectOnItsOwnThread)
{
    // A local class cannot capture locals, so the destructor and Execute report through statics.
    // destroyed is reset because statics outlive a repeated run.
    static std::atomic<bool> destroyed;
    static std::thread::id executedOn, destroyedOn;
    destroyed = false;
    class SelfFreeing : public TThread {
    public:
        SelfFreeing()
            : TThread(true)
        {
            SetFreeOnTerminate(true);
        }
        ~SelfFreeing() override
        {
            destroyedOn = std::this_thread::get_id();
            destroyed = true;
        }

    protected:
        void Execute() override { executedOn = std::this_thread::get_id(); }
    };
    (new SelfFreeing)->Resume();
    // The object frees itself, so its pointer is never kept; the test can only wait for the
    // destructor's flag.
    ASSERT_TRUE(testsupport::WaitFor([] { return destroyed.load(); }, 10s));
    EXPECT_EQ(destroyedOn, executedOn);
    EXPECT_NE(destroyedOn, std::this_thread::get_id());
}

TEST(Thread, AnExceptionEscapingExecuteIsKeptAsFatalException)
{
    auto* thread = NewThread<FunctionThread>(false, [](FunctionThread&) { throw std::runtime_error("lost"); });
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    // FatalException gives an exception_ptr. Rethrowing it shows that the stored exception is the
    // runtime_error thrown in Execute.
    EXPECT_THROW(std::rethrow_exception(thread->FatalException()), std::runtime_error);
    delete thread;
}

TEST(Thread, WaitingForItselfRaises)
{
    std::atomic<bool> raised { false };
    auto* thread = NewThread<FunctionThread>(false, [&](FunctionThread& self) {
        try {
            // Waiting on itself could never end; the test expects EThread instead.
            self.WaitFor();
        } catch (const EThread&) {
            raised = true;
        }
    });
    thread->WaitFor();
    EXPECT_TRUE(raised);
    delete thread;
}

TEST(Thread, PriorityIsANicenessStepFromTheInheritedOne)
{
    errno = 0;
    // On Linux, niceness is per thread, so the thread id is queried. errno is cleared first
    // because -1 is a valid niceness and only errno tells a failure apart.
    const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(errno, 0);
    // Niceness tops out at 19, so from 15 upward a step of five would be cut short and the check
    // below could not hold.
    if (inherited > 14)
        GTEST_SKIP() << "the process already runs at niceness " << inherited;
    std::atomic<int> seen { -100 };
    auto* thread = new FunctionThread(
        true, [&](FunctionThread&) { seen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    // Set while still suspended. The test expects tpLower to mean five more than the niceness of
    // the creating thread.
    thread->SetPriority(TThreadPriority::tpLower);
    EXPECT_EQ(thread->Priority(), TThreadPriority::tpLower);
    thread->Resume();
    thread->WaitFor();
    EXPECT_EQ(seen, inherited + 5);
    delete thread;
}

} // namespace
