#pragma once
// TQvTimer: a timer component driven by a thread of its own (TTimerThread) instead of window
// timer messages. OnTimer runs on the main thread; the timer is made, changed and destroyed on the
// main thread. The period is Interval plus the time OnTimer takes, since the next sleep begins
// only after the handler has returned.

#include "foundation/threads/QvThread.h"
#include "platform/vcl/Classes.h"

#include <atomic>
#include <cstdint>

class TQvTimer;

// Sleeps Interval milliseconds, then runs its timer's step on the main thread through
// Synchronize, until terminated. The timer owns it; it never dereferences its timer off the main
// thread (it keeps its own copy of Enabled and the interval).
class TTimerThread : public TQvThread {
public:
    explicit TTimerThread(TQvTimer* timer);
    const char* className() const override { return "TTimerThread"; }

    uint32_t Interval() const { return interval_.load(); }
    void SetInterval(uint32_t value) { interval_.store(value); }
    void SetTimerEnabled(bool value) { timerEnabled_.store(value); }
    // Main thread: forgets the timer; a step already queued then does nothing.
    void ClearTimer() { timer_.store(nullptr); }

protected:
    void Execute() override;

private:
    bool Stopped() const { return Terminated() || timer_.load() == nullptr; }
    void TimerStep();

    std::atomic<TQvTimer*> timer_;
    std::atomic<uint32_t> interval_ { 1000 };
    std::atomic<bool> timerEnabled_ { true };
};

class TQvTimer : public TComponent {
public:
    explicit TQvTimer(TComponent* Owner = nullptr);
    ~TQvTimer() override;
    const char* className() const override { return "TQvTimer"; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Milliseconds; 0 never fires.
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t value);
    TThreadPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TThreadPriority value);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent value);

protected:
    // Main thread, once per period: calls OnTimer while the timer is enabled.
    virtual void Timer();

private:
    friend class TTimerThread;
    void UpdateTimer();

    bool enabled_ = true;
    uint32_t interval_ = 1000;
    TThreadPriority threadPriority_ = TThreadPriority::tpNormal;
    TNotifyEvent onTimer_;
    TTimerThread* timerThread_;
    int inTimerStep_ = 0; // > 0 while the thread's step runs Timer on the main thread
};
