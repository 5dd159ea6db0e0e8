#include "playback/TransitionHelpers.h"

void TTransitionTimer::Start()
{
    if (!stopped_ && !paused_)
        return;
    startCount_ = Clock::now();
    stopped_ = false;
    paused_ = false;
}

void TTransitionTimer::Pause()
{
    if (stopped_ || paused_)
        return;
    accumulated_ = Elapsed();
    paused_ = true;
}

double TTransitionTimer::Elapsed() const
{
    if (stopped_ || paused_)
        return accumulated_;
    return accumulated_ + std::chrono::duration<double, std::milli>(Clock::now() - startCount_).count();
}
