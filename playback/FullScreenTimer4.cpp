/*
 * Start ends any earlier thread and runs a new one carrying the current interval and generation.
 * The thread measures on a mutex-guarded stopwatch, stops it while the owner is paused, and at
 * expiry goes through Synchronize to PostExpiry, which queues Expired on window_. Expired fires
 * OnTimer only while its generation still matches, so a Stop or Start in between drops the expiry.
 */
#include "playback/FullScreenTimer4.h"

#include <QMetaObject>

#include <chrono>

TIntervalThread::TIntervalThread(TIntervalTimer* owner, int intervalMs, uint64_t generation)
    : TQvThread(true)
    , owner_(owner)
    , interval_(intervalMs)
    , generation_(generation)
{
}

double TIntervalThread::Elapsed() const
{
    std::lock_guard lock(stopwatchMutex_);
    return stopwatch_.Elapsed();
}

void TIntervalThread::StartStopwatch()
{
    std::lock_guard lock(stopwatchMutex_);
    stopwatch_.Start();
}

void TIntervalThread::PauseStopwatch()
{
    std::lock_guard lock(stopwatchMutex_);
    stopwatch_.Pause();
}

void TIntervalThread::Execute()
{
    using namespace std::chrono;
    running_.store(true);
    StartStopwatch();
    // Waits are cut short by Terminate and by the owner's pause changes (Wake).
    while (!Terminated()) {
        if (owner_->Paused()) {
            PauseStopwatch();
            // While paused it re-checks once a second until unpaused or terminated, with the
            // stopwatch standing still.
            while (owner_->Paused() && !Terminated())
                WaitTimeout(seconds(1));
            StartStopwatch();
        }
        if (Terminated())
            break;
        // With -1 it only idles a second at a time, so pause and Terminate are still noticed.
        if (interval_ == -1) {
            WaitTimeout(seconds(1));
            continue;
        }
        const double remainingMs = static_cast<double>(interval_) - Elapsed();
        if (remainingMs <= 0.0) {
            running_.store(false);
            Synchronize([this] {
                // Skipped when the thread was told to stop by the time this runs.
                if (!Terminated())
                    owner_->PostExpiry(generation_);
            });
            break;
        }
        WaitTimeout(duration_cast<nanoseconds>(duration<double, std::milli>(remainingMs)));
    }
    running_.store(false);
}

TIntervalTimer::TIntervalTimer()
    : window_(std::make_unique<QObject>())
{
}

TIntervalTimer::~TIntervalTimer()
{
    Stop();
}

void TIntervalTimer::Start()
{
    Q_ASSERT(IsMainThread());
    Stop();
    thread_ = new TIntervalThread(this, interval_, generation_);
    thread_->Resume();
}

void TIntervalTimer::Stop()
{
    Q_ASSERT(IsMainThread());
    // Bumped before the delete: a thread of generation 3 may already have queued Expired(3), which
    // then finds 4 and does nothing.
    ++generation_;
    delete std::exchange(thread_, nullptr);
}

void TIntervalTimer::SetPaused(bool value)
{
    paused_.store(value);
    if (thread_)
        thread_->Wake();
}

double TIntervalTimer::Elapsed() const
{
    return thread_ ? thread_->Elapsed() : 0.0;
}

void TIntervalTimer::PostExpiry(uint64_t generation)
{
    QMetaObject::invokeMethod(
        window_.get(), [this, generation] { Expired(generation); }, Qt::QueuedConnection);
}

void TIntervalTimer::Expired(uint64_t generation)
{
    if (generation == generation_ && onTimer_)
        onTimer_(this);
}
