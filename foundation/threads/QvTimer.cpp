#include "foundation/threads/QvTimer.h"

#include <chrono>

TTimerThread::TTimerThread(TQvTimer* timer)
    : TQvThread(true)
    , timer_(timer)
{
}

void TTimerThread::Execute()
{
    while (!Terminated()) {
        if (Stopped()) {
            // Only a terminate follows: wait for it without spinning.
            WaitTimeout(std::chrono::hours(1));
            continue;
        }
        // A wait cut short (re-armed, suspended, terminated) starts over with the new interval.
        if (!WaitTimeout(std::chrono::milliseconds(Interval())))
            continue;
        if (!Stopped() && timerEnabled_.load())
            Synchronize([this] { TimerStep(); });
    }
}

void TTimerThread::TimerStep()
{
    TQvTimer* timer = timer_.load();
    if (Terminated() || !timer)
        return;
    ++timer->inTimerStep_;
    struct Leave {
        TTimerThread* thread;
        TQvTimer* timer;
        // The handler may have destroyed its timer: then the thread is told so by ClearTimer.
        ~Leave()
        {
            if (thread->timer_.load() == timer)
                --timer->inTimerStep_;
        }
    } leave { this, timer };
    timer->Timer();
}

TQvTimer::TQvTimer(TComponent* Owner)
    : TComponent(Owner)
    , timerThread_(new TTimerThread(this))
{
    UpdateTimer();
}

TQvTimer::~TQvTimer()
{
    Destroying();
    enabled_ = false;
    onTimer_ = nullptr;
    timerThread_->SetTimerEnabled(false);
    timerThread_->ClearTimer();
    timerThread_->Terminate();
    if (inTimerStep_ > 0) {
        // Destroyed by its own OnTimer: the thread waits in Synchronize for the very call that is
        // running now, so it cannot be waited for here. It ends as soon as that call returns and
        // frees itself; it no longer knows this timer.
        timerThread_->SetFreeOnTerminate(true);
        while (timerThread_->Suspended())
            timerThread_->Resume();
        return;
    }
    // The thread's sleep is interruptible, so this returns at once.
    delete timerThread_;
}

void TQvTimer::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TQvTimer::SetInterval(uint32_t value)
{
    if (value == interval_)
        return;
    interval_ = value;
    UpdateTimer();
}

void TQvTimer::SetThreadPriority(TThreadPriority value)
{
    if (value == threadPriority_)
        return;
    threadPriority_ = value;
    UpdateTimer();
}

void TQvTimer::SetOnTimer(TNotifyEvent value)
{
    const bool wasAssigned = static_cast<bool>(onTimer_);
    onTimer_ = std::move(value);
    if (wasAssigned != static_cast<bool>(onTimer_))
        UpdateTimer();
}

void TQvTimer::Timer()
{
    if (enabled_ && !IsDestroying() && onTimer_)
        onTimer_(this);
}

void TQvTimer::UpdateTimer()
{
    Q_ASSERT(IsMainThread());
    if (!timerThread_->Suspended())
        timerThread_->Suspend();
    timerThread_->SetInterval(interval_);
    timerThread_->SetTimerEnabled(enabled_);
    // A sleep in progress starts over with the new settings.
    timerThread_->Wake();
    if (interval_ != 0 && enabled_ && onTimer_) {
        timerThread_->SetPriority(threadPriority_);
        while (timerThread_->Suspended())
            timerThread_->Resume();
    }
}
