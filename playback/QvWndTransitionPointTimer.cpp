/*
 * Polls an IQvMediaPosition every 50 ms on a Qt timer and fires the handler for the next
 * transition point once the position in milliseconds reaches it. Stop resets the index and counts
 * a run, and Tick compares that count around the handler call to notice a stop or restart made
 * from inside it. When the position belongs to a component, a free notification clears it as that
 * component goes away.
 */
#include "playback/QvWndTransitionPointTimer.h"

#include <QTimer>

#include <cmath>

namespace {
constexpr int kTickMs = 50;
}

TQvWndTransitionPointTimer::TQvWndTransitionPointTimer(TComponent* Owner)
    : TComponent(Owner)
    , timer_(std::make_unique<QTimer>())
{
    timer_->setInterval(kTickMs);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
}

TQvWndTransitionPointTimer::~TQvWndTransitionPointTimer()
{
    // Marks destruction so a late Tick skips the handler, and drops the free notification so the
    // media component never notifies a freed timer.
    Destroying();
    onTransitionPoint_ = nullptr;
    Stop();
    if (mediaPositionComponent_)
        RemoveFreeNotification(mediaPositionComponent_);
}

void TQvWndTransitionPointTimer::Start()
{
    Stop();
    if (onTransitionPoint_)
        timer_->start();
}

void TQvWndTransitionPointTimer::Stop()
{
    timer_->stop();
    pointIndex_ = 0;
    // A handler that calls Stop or Start changes run_, which Tick checks before advancing.
    ++run_;
}

bool TQvWndTransitionPointTimer::Running() const
{
    return timer_->isActive();
}

void TQvWndTransitionPointTimer::SetOnTransitionPoint(TTransitionPointEvent value)
{
    Stop();
    onTransitionPoint_ = std::move(value);
}

void TQvWndTransitionPointTimer::SetMediaPosition(IQvMediaPosition* value)
{
    Stop();
    if (mediaPositionComponent_)
        RemoveFreeNotification(mediaPositionComponent_);
    mediaPosition_ = value;
    // Null when the position is not a component; then no free notification is registered.
    mediaPositionComponent_ = dynamic_cast<TComponent*>(value);
    if (mediaPositionComponent_)
        FreeNotification(mediaPositionComponent_);
}

void TQvWndTransitionPointTimer::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == mediaPositionComponent_) {
        Stop();
        mediaPosition_ = nullptr;
        mediaPositionComponent_ = nullptr;
    }
}

void TQvWndTransitionPointTimer::Tick()
{
    if (pointIndex_ >= transitionPoints_.size()) {
        Stop();
        return;
    }
    // Without a position nothing can pass; the owner never runs the timer so.
    if (!mediaPosition_)
        return;
    // Seconds to whole milliseconds: 2.0004 s gives 2000.
    const double now = std::nearbyint(mediaPosition_->GetPosition() * 1000.0);
    const int index = pointIndex_;
    const int value = transitionPoints_.at(index);
    // One point per tick: with points 1000 and 2000 and a position of 2500, the first tick fires
    // index 0 and the next fires index 1.
    if (value <= now) {
        const unsigned run = run_;
        if (!IsDestroying() && onTransitionPoint_)
            onTransitionPoint_(this, index, value);
        // A handler that stopped or restarted the timer began a new run, which starts at the first point.
        if (run == run_)
            ++pointIndex_;
    }
}

void SetTransitionPoints(TQvWndTransitionPointTimer* timer, double duration, int count)
{
    QList<int>& points = timer->TransitionPoints();
    points.clear();
    // Zero or fewer slides leave no points, so the first tick stops the timer.
    if (count <= 0)
        return;
    // Example: 10 s and 4 slides give a step of 2.5 s and the points 2500, 5000 and 7500.
    const float step = static_cast<float>(duration / count);
    float acc = step;
    for (int k = 1; k < count; ++k) {
        points.append(static_cast<int>(std::nearbyint(static_cast<double>(acc) * 1000.0)));
        acc += step;
    }
}
