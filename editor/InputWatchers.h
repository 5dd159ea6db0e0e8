#pragma once
// Small event filters of the main window that watch without taking anything away from the widget
// they watch: TDragOverWatcher follows drags over a list (from outside or from the list itself)
// and the keys held during them; TDoubleClickWatcher runs a call on a left double click.
//
// GUI thread only.

#include <QObject>

#include <functional>

class QWidget;

class TDragOverWatcher : public QObject {
    Q_OBJECT
public:
    // Watches drags over `target` (for an item view, its viewport).
    explicit TDragOverWatcher(QWidget* target);

    // A drag over the target is being handled now: from its enter or move event until the event
    // loop runs again, or until it leaves or drops.
    bool Active() const { return FActive; }
    // ... and Ctrl is held during that drag.
    bool CtrlDragActive() const { return FActive && (FModifiers & Qt::ControlModifier); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void End();

    bool FActive = false;
    bool FEndQueued = false;
    Qt::KeyboardModifiers FModifiers;
};

class TDoubleClickWatcher : public QObject {
    Q_OBJECT
public:
    TDoubleClickWatcher(QWidget* target, std::function<void()> onDoubleClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> FOnDoubleClick;
};
