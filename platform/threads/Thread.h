#pragma once
// The component library's thread class on std::thread, and the queue of calls that background
// threads hand to the main (GUI) thread.
//
// A TThread object is made and destroyed on one controlling thread (as a rule the main thread);
// Execute runs on the thread it starts. Terminate, Suspend, Resume, Wake and the getters may be
// called from any thread.
//
// Calls handed over with Synchronize run on the main thread: from its Qt event loop, from
// CheckSynchronize, and while the main thread waits in WaitFor. So the main thread that stops a
// worker never deadlocks with a worker that is inside Synchronize.
//
// Destruction: `delete` on a thread first terminates it, wakes it and waits for Execute to end,
// and only then runs the destructors (a destroying operator delete), so a derived class's members
// are never destroyed under its running Execute. Thread objects therefore live on the heap.

#include "platform/vcl/SysUtils.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

TESSARO_DECLARE_EXCEPTION(EThread, Exception);

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public TObject {
public:
    // The operating-system thread is made here; it waits before Execute until it is resumed (a
    // thread created suspended counts one suspension) and, when created running, until
    // AfterConstruction (see NewThread) says the object is complete.
    explicit TThread(bool CreateSuspended);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    const char* className() const override { return "TThread"; }

    // Stops the thread (BeforeDestruction) before any destructor runs; see the header comment.
    void operator delete(TThread* thread, std::destroying_delete_t);

    // Lets a thread created running start its Execute, once the most derived constructor ended.
    void AfterConstruction();

    // Sets Terminated; Execute is expected to look at it and return.
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    // Suspension is cooperative: Suspend counts one more suspension and takes effect at the
    // thread's next suspension point (before Execute, or inside WaitTimeout); Resume takes one
    // away. Suspending a thread from itself parks it at once.
    void Suspend();
    void Resume();
    bool Suspended() const;

    // Waits until Execute and the termination step have ended and returns ReturnValue. On the
    // main thread it serves Synchronize calls meanwhile. Waiting for itself raises EThread.
    int WaitFor();
    bool Finished() const { return finished_.load(std::memory_order_acquire); }

    // Interrupts a WaitTimeout of the thread, so that it looks at its state again.
    void Wake();

    bool FreeOnTerminate() const { return freeOnTerminate_.load(); }
    void SetFreeOnTerminate(bool value) { freeOnTerminate_.store(value); }

    // Niceness of the thread through setpriority: best effort, since raising it above normal
    // needs a privilege that a desktop program does not have.
    TThreadPriority Priority() const { return priority_.load(); }
    void SetPriority(TThreadPriority value);

    int ReturnValue() const { return returnValue_.load(); }
    // The exception that escaped Execute, if any.
    std::exception_ptr FatalException() const;

    // Runs on the main thread after Execute has returned (set before the thread can end).
    std::function<void(TObject* Sender)> OnTerminate;

    // Runs `method` on the main thread and waits for it; an exception it raises is raised again
    // here. Called on the main thread, it runs `method` at once.
    static void Synchronize(TThread* thread, const std::function<void()>& method);

protected:
    virtual void Execute() = 0;
    // Called on the thread after Execute: runs OnTerminate on the main thread.
    virtual void DoTerminate();
    // Called by Terminate; the base wakes a WaitTimeout in progress.
    virtual void TerminatedSet();
    // The stop step of destruction, before any destructor: when the thread has not finished,
    // Terminate, wake it when it waits for its start, and WaitFor.
    virtual void BeforeDestruction();

    void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }
    void SetReturnValue(int value) { returnValue_.store(value); }

    // Sleeps for `duration`, interruptibly: returns true when the whole time has passed, false
    // when Terminate, Wake or a suspension cut it short (after a suspension, once resumed).
    bool WaitTimeout(std::chrono::nanoseconds duration);
    // A suspension point: parks while the thread is suspended.
    void CheckSuspended();

private:
    void Run();
    void ParkWhileSuspended(std::unique_lock<std::mutex>& lock);
    void ApplyPriority();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int suspendCount_ = 0;
    bool constructed_ = false;
    bool woken_ = false;

    std::atomic<bool> terminated_ { false };
    std::atomic<bool> finished_ { false };
    std::atomic<bool> freeOnTerminate_ { false };
    std::atomic<TThreadPriority> priority_ { TThreadPriority::tpNormal };
    std::atomic<int> kernelId_ { 0 };
    std::atomic<int> baseNice_ { 0 };
    std::atomic<int> returnValue_ { 0 };
    std::exception_ptr fatalException_;
    bool createSuspended_;
    std::thread thread_;
};

// Makes a thread object and, when it was created running, lets it start.
template <class T, class... Args> T* NewThread(Args&&... args)
{
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
}

// Main thread only: runs the pending Synchronize calls. Returns whether it ran any.
bool CheckSynchronize();
// Whether the caller is the program's main thread (the one that ran static initialisation).
bool IsMainThread();
