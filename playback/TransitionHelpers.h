#pragma once
// TTransitionTimer: a stopwatch in milliseconds that can be paused and resumed without losing the
// time already run. A plain object for one thread at a time.

#include <chrono>

class TTransitionTimer {
public:
    TTransitionTimer() = default;

    // Starts, or resumes after Pause; does nothing while running. The time run so far is kept.
    void Start();
    // Stops counting while running; the time run so far is kept.
    void Pause();
    // Milliseconds run: the time before the last pause, plus the current run.
    double Elapsed() const;

    bool Stopped() const { return stopped_; }
    bool Paused() const { return paused_; }
    // The monotonic clock always has a high resolution here.
    bool HighResolution() const { return true; }

private:
    using Clock = std::chrono::steady_clock;

    double accumulated_ = 0.0;
    bool paused_ = false;
    bool stopped_ = true;
    Clock::time_point startCount_ {};
};
