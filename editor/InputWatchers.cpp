#include "editor/InputWatchers.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QWidget>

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

TDoubleClickWatcher::TDoubleClickWatcher(QWidget* target, std::function<void()> onDoubleClick)
    : QObject(target)
    , FOnDoubleClick(std::move(onDoubleClick))
{
    target->installEventFilter(this);
}

bool TDoubleClickWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        FOnDoubleClick();
        return true;
    }
    return false;
}
