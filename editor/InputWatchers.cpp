#include "editor/InputWatchers.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

TDragOverWatcher::TDragOverWatcher(QWidget* target)
    : QObject(target)
{
    target->installEventFilter(this);
}

bool TDragOverWatcher::eventFilter(QObject*, QEvent* event)
{
    // Seen before the target handles the event, so the state holds while it reacts.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        FActive = true;
        FModifiers = static_cast<QDropEvent*>(event)->modifiers();
        // Qt sends no leave to a target that refused the drag: the state ends with the event.
        if (!std::exchange(FEndQueued, true))
            QMetaObject::invokeMethod(this, &TDragOverWatcher::End, Qt::QueuedConnection);
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        FActive = false;
        FModifiers = {};
        break;
    default:
        break;
    }
    return false;
}

void TDragOverWatcher::End()
{
    FEndQueued = false;
    FActive = false;
    FModifiers = {};
}

TDoubleClickWatcher::TDoubleClickWatcher(QWidget* target, std::function<void()> onDoubleClick)
    : QObject(target)
    , FOnDoubleClick(std::move(onDoubleClick))
{
    target->installEventFilter(this);
}

bool TDoubleClickWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        FOnDoubleClick();
        return true;
    }
    return false;
}
