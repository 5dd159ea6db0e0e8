#pragma once
// Tells a control once the cursor has left a rectangle of it. Built on the control's own mouse
// move and leave events (no timer): tracking ends with the first move outside the rectangle or
// the cursor leaving the control. GUI thread only.

#include <QRect>

class QWidget;

class IQvMouseTrackingCaller {
public:
    // The cursor has left the tracked rectangle; tracking for this caller has ended.
    virtual void MouseTrackingLeave() = 0;

protected:
    ~IQvMouseTrackingCaller() = default;
};

// Starts tracking rect (in the control's coordinates) for the caller; nothing when the caller is
// tracked already.
void StartMouseTracking(QWidget* control, const QRect& rect, IQvMouseTrackingCaller* caller);
void StopMouseTracking(IQvMouseTrackingCaller* caller);
bool IsMouseTracked(IQvMouseTrackingCaller* caller);
// The number of running trackers (trackers left at program end are freed quietly).
int MouseTrackingCount();
