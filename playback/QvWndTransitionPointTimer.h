#pragma once
// TQvWndTransitionPointTimer: watches a media position and fires OnTransitionPoint each time the position
// passes the next of a list of points (milliseconds, ascending), at most one point per 50 ms tick, so that
// points already passed fire one per tick, in order, none skipped. Lives on the main thread: its timer is a
// main-thread timer and the position is read there.

#include "platform/vcl/Classes.h"
#include "playback/QvMediaPosition.h"

#include <QList>

#include <functional>
#include <memory>

class QTimer;

using TTransitionPointEvent = std::function<void(TObject* Sender, int TransitionPointIndex, int TransitionPointValue)>;

class TQvWndTransitionPointTimer : public TComponent {
public:
    explicit TQvWndTransitionPointTimer(TComponent* Owner);
    ~TQvWndTransitionPointTimer() override;
    const char* className() const override { return "TQvWndTransitionPointTimer"; }

    // Stops first; runs the 50 ms timer only when OnTransitionPoint is assigned.
    void Start();
    // Stops the timer; the next start begins at the first point.
    void Stop();
    bool Running() const;

    // The points in milliseconds, ascending; filled by the owner.
    QList<int>& TransitionPoints() { return transitionPoints_; }
    // The index of the next point to fire.
    int PointIndex() const { return pointIndex_; }

    const TTransitionPointEvent& OnTransitionPoint() const { return onTransitionPoint_; }
    // Stops the timer first.
    void SetOnTransitionPoint(TTransitionPointEvent value);
    IQvMediaPosition* MediaPosition() const { return mediaPosition_; }
    // Stops the timer first. When a component implements the position, the timer forgets it as that
    // component goes away.
    void SetMediaPosition(IQvMediaPosition* value);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // One timer tick.
    void Tick();

private:
    std::unique_ptr<QTimer> timer_;
    TTransitionPointEvent onTransitionPoint_;
    QList<int> transitionPoints_;
    int pointIndex_ = 0;
    unsigned run_ = 0; // counts stops, so a tick sees whether its handler stopped the timer
    IQvMediaPosition* mediaPosition_ = nullptr;
    TComponent* mediaPositionComponent_ = nullptr;
};

// Spreads Count slides over Duration seconds: Count - 1 points, the k-th at Round(k * step * 1000) with the
// step and its running sum kept in single precision (halves to even); none at 0 and none at the end.
void SetTransitionPoints(TQvWndTransitionPointTimer* timer, double duration, int count);
