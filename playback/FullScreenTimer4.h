#pragma once
// TIntervalTimer: the player's one-shot slide timer. Each Start runs a TIntervalThread that
// measures the interval on its own stopwatch, holds while the timer is paused, and at expiry hands
// the expiry to the main thread, where OnTimer fires from the event loop. An interval of -1 never
// expires (a pausable stopwatch). Made, used and destroyed on the main thread.

#include "foundation/threads/QvThread.h"
#include "platform/vcl/Classes.h"
#include "playback/TransitionHelpers.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TIntervalTimer;

class TIntervalThread : public TQvThread {
public:
    TIntervalThread(TIntervalTimer* owner, int intervalMs, uint64_t generation);
    const char* className() const override { return "TIntervalThread"; }

    // Any thread: milliseconds on the thread's stopwatch.
    double Elapsed() const;
    bool Running() const { return running_.load(); }

protected:
    void Execute() override;

private:
    void StartStopwatch();
    void PauseStopwatch();

    TIntervalTimer* owner_;
    const int interval_;
    const uint64_t generation_;
    std::atomic<bool> running_ { false };
    mutable std::mutex stopwatchMutex_;
    TTransitionTimer stopwatch_;
};

class TIntervalTimer : public TObject {
public:
    TIntervalTimer();
    ~TIntervalTimer() override;
    TIntervalTimer(const TIntervalTimer&) = delete;
    TIntervalTimer& operator=(const TIntervalTimer&) = delete;
    const char* className() const override { return "TIntervalTimer"; }

    // Stops a running thread, then starts a new one with the current Interval, from zero.
    void Start();
    // Ends the thread and waits for it. An expiry not yet delivered is dropped.
    void Stop();

    // Milliseconds; -1 never expires, 0 or any other negative value expires at once.
    int Interval() const { return interval_; }
    void SetInterval(int value) { interval_ = value; }
    // A paused timer's stopwatch stands still; the running thread reacts at once.
    bool Paused() const { return paused_.load(); }
    void SetPaused(bool value);
    // Milliseconds on the running thread's stopwatch, 0 without a thread.
    double Elapsed() const;

    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent value) { onTimer_ = std::move(value); }

private:
    friend class TIntervalThread;
    // Main thread, from the thread's synchronised step: queues the expiry for the event loop.
    void PostExpiry(uint64_t generation);
    void Expired(uint64_t generation);

    std::unique_ptr<QObject> window_; // receives the queued expiries; dropping it drops them
    int interval_ = 0;
    std::atomic<bool> paused_ { false };
    TIntervalThread* thread_ = nullptr;
    TNotifyEvent onTimer_;
    // Counts starts and stops; an expiry of an earlier count is stale and never fires.
    uint64_t generation_ = 0;
};
