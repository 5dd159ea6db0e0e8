#include "controls/panels/QvMouseTracking.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace {

class TMouseTracker : public QObject {
public:
    TMouseTracker(QWidget* control, const QRect& rect, IQvMouseTrackingCaller* caller)
        : control_(control)
        , rect_(rect)
        , caller_(caller)
    {
        control->setMouseTracking(true);
        control->installEventFilter(this);
    }
    ~TMouseTracker() override { Finish(); }

    // Stops watching at once; the object itself may be freed later.
    void Finish()
    {
        done_ = true;
        if (control_)
            control_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> control_;
    QRect rect_;
    IQvMouseTrackingCaller* caller_;
    bool done_ = false;
};

// Running trackers by caller. Freed quietly when the program ends with some left.
std::map<IQvMouseTrackingCaller*, std::unique_ptr<TMouseTracker>>& Trackers()
{
    static std::map<IQvMouseTrackingCaller*, std::unique_ptr<TMouseTracker>> list;
    return list;
}

bool TMouseTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (done_)
        return false;
    bool left = false;
    if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
        left = true;
    else if (event->type() == QEvent::MouseMove)
        left = !rect_.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (event->type() == QEvent::Destroy && watched == control_)
        left = true;
    if (left) {
        IQvMouseTrackingCaller* caller = caller_;
        // Ending tracking frees this object: nothing of it is used afterwards.
        StopMouseTracking(caller);
        caller->MouseTrackingLeave();
    }
    return false;
}

} // namespace

void StartMouseTracking(QWidget* control, const QRect& rect, IQvMouseTrackingCaller* caller)
{
    if (!control || !caller || IsMouseTracked(caller))
        return;
    Trackers()[caller] = std::make_unique<TMouseTracker>(control, rect, caller);
}

void StopMouseTracking(IQvMouseTrackingCaller* caller)
{
    auto& list = Trackers();
    auto it = list.find(caller);
    if (it == list.end())
        return;
    // Deleted later: the tracker may be inside its own event filter.
    TMouseTracker* tracker = it->second.release();
    tracker->Finish();
    tracker->deleteLater();
    list.erase(it);
}

bool IsMouseTracked(IQvMouseTrackingCaller* caller)
{
    return Trackers().count(caller) != 0;
}

int MouseTrackingCount()
{
    return int(Trackers().size());
}
