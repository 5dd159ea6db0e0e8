#pragma once
// TQvThread: the base of every background thread of the system. Its destruction may come at any
// time, also while the thread runs or is suspended, and returns only once the thread has stopped;
// a thread that waits in Synchronize meanwhile is served, so destruction never deadlocks.
// Made and destroyed on the main thread as a rule; see TThread for who calls what.

#include "platform/threads/Thread.h"

#include <atomic>

class TQvThread : public TThread {
public:
    using TThread::TThread;
    const char* className() const override { return "TQvThread"; }

    // Set once the termination step after Execute has ended.
    bool Done() const { return done_.load(std::memory_order_acquire); }

protected:
    void DoTerminate() override;
    // Terminate; wake the thread when it is suspended at this moment (whether or not it was
    // created suspended); wait for it.
    void BeforeDestruction() override;

private:
    std::atomic<bool> done_ { false };
};
