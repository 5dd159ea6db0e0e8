/*
 * Runs the tool-bar button as a small state machine over FState (up, mouse-in, down, exclusive,
 * disabled), driven by mouse, key, shortcut and enable events. The file-scope hot-button pointer
 * lets only one button at a time show the hover look, and an application-state handler shared by
 * all live buttons clears that look when the program goes inactive. Latching passes between direct
 * siblings that share a non-zero group index, and a linked QAction is kept in step both ways under
 * the FUpdatingAction guard. Click is where latching, the modal result, the action, the clicked
 * signal and the drop-down menu meet. The font button runs that click first and then offers a font
 * dialog.
 */
#include "controls/buttons/TbButton97.h"

#include "controls/buttons/FontDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

namespace {

// At most one button shows the hot look at a time.
QPointer<TQvToolbarButton97> gHotButton;
// Counts constructed buttons, so the first one connects the shared application-state handler and
// the last one to be destroyed disconnects it.
int gLiveButtons = 0;
QMetaObject::Connection gAppStateLink;

// Only Shift, Control and Alt count here; other modifiers such as Meta do not stop a dialog key.
bool NoModifiers(const QKeyEvent* event)
{
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

// No focus policy keeps keyboard focus away from the button, which is why dialog keys come through
// the window filter instead. Mouse tracking sends moves with no button held, and mouseMoveEvent
// uses those to claim the hot look.
TQvToolbarButton97::TQvToolbarButton97(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    resize(23, 22);
    FGlyph.OnChange = [this] { update(); };

    // The post-increment sees 0 only for the first live button, so exactly one connection exists
    // while any button lives.
    if (gLiveButtons++ == 0) {
        // Leaving the program removes the hot look unless the button keeps it.
        gAppStateLink = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
            if (s != Qt::ApplicationActive && gHotButton && !gHotButton->ShowBorderWhenInactive())
                gHotButton->MouseLeft();
        });
    }
    // The button has no window of its own yet when it has no parent; WatchWindow then installs
    // nothing, and event() calls it again on ParentChange and Show.
    WatchWindow();
}

TQvToolbarButton97::~TQvToolbarButton97()
{
    // A QPointer is only nulled once the QObject base is destroyed, so it is cleared here so that
    // the application-state handler cannot call MouseLeft on a button being torn down.
    if (gHotButton == this)
        gHotButton = nullptr;
    if (--gLiveButtons == 0)
        QObject::disconnect(gAppStateLink);
}

TQvToolbarButton97* TQvToolbarButton97::HotButton()
{
    return gHotButton;
}

// The setters whose change can move the glyph or caption inside the button go through here; at
// present it only repaints.
void TQvToolbarButton97::Changed()
{
    update();
}

void TQvToolbarButton97::SetCaption(const QString& value)
{
    setText(value);
    update();
}

void TQvToolbarButton97::SetAlignment(TAlignment value)
{
    if (FAlignment != value) {
        FAlignment = value;
        Changed();
    }
}

void TQvToolbarButton97::SetAllowAllUp(bool value)
{
    if (FAllowAllUp != value) {
        FAllowAllUp = value;
        UpdateExclusive();
    }
}

void TQvToolbarButton97::SetButtonTheme(TButtonTheme value)
{
    if (FButtonTheme != value) {
        FButtonTheme = value;
        update();
    }
}

void TQvToolbarButton97::SetColor(TColor value)
{
    if (FColor == value)
        return;
    FColor = value;
    // Cached glyph pictures are dropped on a colour change only in opaque mode; SetOpaque drops
    // them on every switch.
    if (FOpaque)
        FGlyph.DropPictures();
    update();
}

void TQvToolbarButton97::SetDisplayMode(TButtonDisplayMode value)
{
    if (FDisplayMode != value) {
        FDisplayMode = value;
        Changed();
    }
}

void TQvToolbarButton97::SetDown(bool value)
{
    // Outside a group (index 0) a button can never stay down, so every request becomes false. A
    // down button refuses release unless AllowAllUp; for example, group 1, AllowAllUp false, down,
    // SetDown(false) returns here unchanged.
    if (FGroupIndex == 0)
        value = false;
    if (value == FDown || (FDown && !value && !FAllowAllUp))
        return;
    FDown = value;
    FState = !isEnabled() ? bsDisabled : value ? bsExclusive : bsUp;
    update();
    // FUpdatingAction stops the action's changed signal from running ActionChanged back into
    // SetDown, and stops this block from running while ActionChanged is itself the caller.
    if (FAction && FAction->isCheckable() && FAction->isChecked() != value && !FUpdatingAction) {
        FUpdatingAction = true;
        FAction->setChecked(value);
        FUpdatingAction = false;
    }
    // Only going down releases the group's other down buttons; going up needs nothing from them.
    if (value)
        UpdateExclusive();
}

// Released directly by a latching sibling: no click, but a linked action
// follows so menu item and button agree.
void TQvToolbarButton97::ReleaseFromGroup()
{
    // FDown is written directly, so the AllowAllUp refusal in SetDown and its UpdateExclusive call
    // are both skipped; there is no recursion across the group.
    FDown = false;
    FState = isEnabled() ? bsUp : bsDisabled;
    update();
    if (FAction && FAction->isCheckable() && FAction->isChecked() && !FUpdatingAction) {
        FUpdatingAction = true;
        FAction->setChecked(false);
        FUpdatingAction = false;
    }
}

// Looks only at direct children of the same parent that have the same non-zero group index. Each
// of them takes this button's AllowAllUp, so the whole group shares one setting. A sibling that is
// down is released when this one is down. Index 0 or no parent does nothing.
void TQvToolbarButton97::UpdateExclusive()
{
    if (FGroupIndex == 0 || !parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<TQvToolbarButton97*>(Qt::FindDirectChildrenOnly);
    for (TQvToolbarButton97* other : siblings) {
        if (other == this || other->FGroupIndex != FGroupIndex)
            continue;
        if (other->FDown && FDown)
            other->ReleaseFromGroup();
        other->FAllowAllUp = FAllowAllUp;
    }
}

void TQvToolbarButton97::SetDropdownAlways(bool value)
{
    if (FDropdownAlways == value)
        return;
    // Repaints only when the effective UsesDropdown flips and an arrow would be drawn. For
    // example, with a menu already set, toggling DropdownAlways changes nothing visible.
    const bool before = UsesDropdown();
    FDropdownAlways = value;
    if (before != UsesDropdown() && (FDropdownArrow || FDropdownCombo))
        Changed();
}

void TQvToolbarButton97::SetDropdownArrow(bool value)
{
    if (FDropdownArrow != value) {
        FDropdownArrow = value;
        Changed();
    }
}

void TQvToolbarButton97::SetDropdownArrowWidth(int value)
{
    // 7 is the smallest width accepted. In combo mode the arrow part sits beside the main part, so
    // the button widens by the difference: 9 to 12 on a 40-wide button gives 43.
    value = std::max(value, 7);
    if (value == FDropdownArrowWidth)
        return;
    const int diff = value - FDropdownArrowWidth;
    FDropdownArrowWidth = value;
    if (FDropdownCombo)
        resize(std::max(1, width() + diff), height());
    Changed();
}

void TQvToolbarButton97::SetDropdownCombo(bool value)
{
    if (FDropdownCombo == value)
        return;
    FDropdownCombo = value;
    // The arrow part is the arrow width plus a 2-pixel gutter, 11 by default, so a 23-wide button
    // becomes 34 wide, and 23 again when combo is turned off.
    const int part = FDropdownArrowWidth + 2;
    resize(std::max(1, value ? width() + part : width() - part), height());
    Changed();
}

void TQvToolbarButton97::SetDropdownMenu(QMenu* value)
{
    if (FDropdownMenu == value)
        return;
    const bool before = UsesDropdown();
    FDropdownMenu = value;
    if (before != UsesDropdown() && (FDropdownArrow || FDropdownCombo))
        Changed();
}

void TQvToolbarButton97::SetFlat(bool value)
{
    if (FFlat != value) {
        FFlat = value;
        update();
    }
}

void TQvToolbarButton97::SetGlyph(const QImage& value)
{
    FGlyph.SetGlyph(value);
}
void TQvToolbarButton97::SetGlyphMask(const QImage& value)
{
    FGlyph.SetGlyphMask(value);
}
void TQvToolbarButton97::SetGlyph32A(const QImage& value)
{
    FGlyph.SetGlyph32A(value);
}
void TQvToolbarButton97::SetUseGlyph32A(bool value)
{
    FGlyph.SetUseGlyph32A(value);
}
void TQvToolbarButton97::SetImageIndex(int value)
{
    FGlyph.SetImageIndex(value);
}
void TQvToolbarButton97::SetImages(TCustomImageList* value)
{
    FGlyph.SetImages(value);
}
void TQvToolbarButton97::SetNumGlyphs(int value)
{
    // Values outside 1..5 are clamped, not rejected.
    FGlyph.SetNumGlyphs(std::clamp(value, 1, 5));
}
void TQvToolbarButton97::SetOldDisabledStyle(bool value)
{
    FGlyph.SetOldDisabledStyle(value);
}

void TQvToolbarButton97::SetGroupIndex(int value)
{
    if (FGroupIndex == value)
        return;
    FGroupIndex = value;
    // Leaving every group releases a down button directly, since SetDown would now refuse to
    // change anything. On joining a group, this button's AllowAllUp is spread to its new mates.
    if (value == 0 && FDown) {
        FDown = false;
        FState = isEnabled() ? bsUp : bsDisabled;
        update();
    }
    UpdateExclusive();
}

void TQvToolbarButton97::SetHighlightWhenDown(bool value)
{
    if (FHighlightWhenDown == value)
        return;
    FHighlightWhenDown = value;
    if (FDown)
        update();
}

void TQvToolbarButton97::SetLayout(TButtonLayout value)
{
    if (FLayout != value) {
        FLayout = value;
        Changed();
    }
}

void TQvToolbarButton97::SetMargin(int value)
{
    // Values below -1 are ignored without notice.
    if (value < -1 || value == FMargin)
        return;
    FMargin = value;
    Changed();
}

void TQvToolbarButton97::SetNoBorder(bool value)
{
    if (FNoBorder != value) {
        FNoBorder = value;
        update();
    }
}

void TQvToolbarButton97::SetAlwaysBorder(bool value)
{
    if (FAlwaysBorder != value) {
        FAlwaysBorder = value;
        update();
    }
}

void TQvToolbarButton97::SetOpaque(bool value)
{
    if (FOpaque == value)
        return;
    FOpaque = value;
    FGlyph.DropPictures();
    update();
}

void TQvToolbarButton97::SetSpacing(int value)
{
    if (FSpacing != value) {
        FSpacing = value;
        Changed();
    }
}

void TQvToolbarButton97::SetUseThemes(bool value)
{
    if (FUseThemes != value) {
        FUseThemes = value;
        update();
    }
}

void TQvToolbarButton97::SetWordWrap(bool value)
{
    if (FWordWrap != value) {
        FWordWrap = value;
        Changed();
    }
}

void TQvToolbarButton97::SetAction(QAction* action)
{
    if (FAction == action)
        return;
    // The old link is always cut first; a null action leaves the button unlinked, with its current
    // caption and state.
    QObject::disconnect(FActionLink);
    FAction = action;
    if (!action)
        return;
    FActionLink = connect(action, &QAction::changed, this, &TQvToolbarButton97::ActionChanged);
    // Pulls the new action's state into the button at once instead of waiting for its first
    // change.
    ActionChanged();
}

void TQvToolbarButton97::ActionChanged()
{
    if (!FAction || FUpdatingAction)
        return;
    FUpdatingAction = true;
    // An empty action text keeps the current caption.
    if (!FAction->text().isEmpty())
        setText(FAction->text());
    setEnabled(FAction->isEnabled());
    setVisible(FAction->isVisible());
    setToolTip(FAction->toolTip());
    // A checked action only puts the button down when it has a group index, because SetDown forces
    // false at index 0.
    if (FAction->isCheckable())
        SetDown(FAction->isChecked());
    FUpdatingAction = false;
    update();
}

bool TQvToolbarButton97::PointInMainPart(const QPoint& point) const
{
    // With a combo arrow of width 9 on a 34-wide button, the main part is x 0..22.
    const int arrowPart = (FDropdownCombo && UsesDropdown()) ? FDropdownArrowWidth + 2 : 0;
    return point.x() >= 0 && point.x() < width() - arrowPart && point.y() >= 0 && point.y() < height();
}

void TQvToolbarButton97::MouseEntered()
{
    // FMouseInControl makes repeated entries harmless. Only the up look turns into mouse-in, so a
    // pressed or latched look is kept.
    if (!isEnabled() || FMouseInControl)
        return;
    FMouseInControl = true;
    if (FState == bsUp)
        FState = bsMouseIn;
    update();
    emit MouseEnter();
}

void TQvToolbarButton97::MouseLeft()
{
    if (!isEnabled() || !FMouseInControl)
        return;
    FMouseInControl = false;
    if (gHotButton == this)
        gHotButton = nullptr;
    // FInClick keeps bsDown while Click runs, so the pressed look set for a drop-down menu
    // survives Click's own calls to this method.
    if (FState == bsMouseIn || (FState == bsDown && !FInClick))
        FState = (FDown && FGroupIndex != 0) ? bsExclusive : bsUp;
    update();
    emit MouseExit();
}

void TQvToolbarButton97::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    if (gHotButton == this)
        return;
    if (gHotButton)
        gHotButton->MouseLeft();
    // A button only becomes hot while some application window is active, unless
    // ShowBorderWhenInactive is set.
    if (FShowBorderWhenInactive || QApplication::activeWindow()) {
        gHotButton = this;
        MouseEntered();
    }
}

void TQvToolbarButton97::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    // While the left button is held the button keeps its hover state; mouseMoveEvent follows the
    // pointer and the release ends it.
    if (!FMouseIsDown)
        MouseLeft();
}

void TQvToolbarButton97::LeftPress(const QPoint& pos)
{
    MouseEntered();
    // Without combo the whole button is the drop-down part; with combo only the arrow part counts,
    // where x >= width - (arrow width + 2).
    FDropdownPressed = UsesDropdown() && (!FDropdownCombo || pos.x() >= width() - (FDropdownArrowWidth + 2));
    if (!FDown) {
        FState = bsDown;
        update();
    } else if (FAllowAllUp) {
        update();
    }
    // A drop-down press never marks the mouse as down, so its release does not click a second
    // time. The menu runs inside Click, which is called right away.
    if (!FDropdownPressed)
        FMouseIsDown = true;
    QPointer<TQvToolbarButton97> self(this);
    if (FDropdownPressed) {
        Click();
    } else if (FRepeating) {
        Click();
        // Click may delete the button. A repeating button clicks once at the press, then after
        // RepeatDelay; RepeatTick switches the timer to RepeatInterval.
        if (!self)
            return;
        if (!FRepeatTimer) {
            FRepeatTimer = new QTimer(this);
            connect(FRepeatTimer, &QTimer::timeout, this, &TQvToolbarButton97::RepeatTick);
        }
        FRepeatTimer->start(FRepeatDelay);
    }
    if (self)
        FDropdownPressed = false;
}

void TQvToolbarButton97::mousePressEvent(QMouseEvent* event)
{
    // The press that closed this button's menu reaches the button too on
    // window systems that pass it on; it must not open the menu again.
    if (FMenuClosingPress && event->timestamp() == *FMenuClosingPress) {
        FMenuClosingPress.reset();
        return;
    }
    // The position is kept even when disabled, for RepeatTick and PointInMainPart. A disabled
    // button ignores the press so that it reaches the parent, and any button other than the left
    // only gives the hover look.
    FLastMousePos = event->position().toPoint();
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton)
        LeftPress(FLastMousePos);
    else
        MouseEntered();
}

void TQvToolbarButton97::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Treats the second press like any press; DblClick fires only when the button is latched down
    // afterwards.
    mousePressEvent(event);
    if (isEnabled() && FDown)
        emit DblClick();
}

void TQvToolbarButton97::mouseMoveEvent(QMouseEvent* event)
{
    FLastMousePos = event->position().toPoint();
    if (!isEnabled())
        return;
    if (!FMouseIsDown) {
        // This claims the hot look when enterEvent did not, for example when no window was active
        // at entry and one became active later.
        if (gHotButton != this && rect().contains(FLastMousePos)) {
            if (gHotButton)
                gHotButton->MouseLeft();
            if (FShowBorderWhenInactive || QApplication::activeWindow()) {
                gHotButton = this;
                MouseEntered();
            }
        }
        return;
    }
    const bool inside = PointInMainPart(FLastMousePos);
    // The timer was only stopped by RepeatTick, which had already set RepeatInterval, so
    // re-entering resumes at the repeat rate.
    if (inside && FRepeatTimer && !FRepeatTimer->isActive())
        FRepeatTimer->start();
    // Previews the release: a latched button stays exclusive, otherwise it looks pressed inside
    // the main part and up outside it.
    const TButtonState97 state = FDown ? bsExclusive : inside ? bsDown : bsUp;
    if (state != FState) {
        FState = state;
        update();
    }
}

void TQvToolbarButton97::RepeatTick()
{
    // The first timeout comes after RepeatDelay; every later one uses RepeatInterval.
    FRepeatTimer->setInterval(FRepeatInterval);
    // Checking the real mouse buttons catches a release the button never received. When the check
    // fails the timer is only stopped, not deleted, so mouseMoveEvent can restart it.
    if (FRepeating && FMouseIsDown && (QGuiApplication::mouseButtons() & Qt::LeftButton)
        && PointInMainPart(FLastMousePos))
        Click();
    else
        FRepeatTimer->stop();
}

void TQvToolbarButton97::StopRepeat()
{
    // The timer is deleted, not stopped; LeftPress creates a new one for the next repeating press.
    delete FRepeatTimer;
    FRepeatTimer = nullptr;
}

void TQvToolbarButton97::mouseReleaseEvent(QMouseEvent* event)
{
    FLastMousePos = event->position().toPoint();
    // The repeat timer is stopped first, even when the button is disabled.
    StopRepeat();
    if (!isEnabled())
        return;
    if (event->button() == Qt::RightButton) {
        FMouseIsDown = false;
        MouseLeft();
        return;
    }
    if (event->button() == Qt::LeftButton && FMouseIsDown) {
        FMouseIsDown = false;
        // Clicks only when the press began on this button, the release is on the main part, and
        // the button does not repeat. A repeating button already clicked at the press and on each
        // tick.
        if (PointInMainPart(FLastMousePos) && !FRepeating)
            Click();
        else
            MouseLeft();
    }
}

void TQvToolbarButton97::BaseClick()
{
    QPointer<TQvToolbarButton97> self(this);
    if (FAction) {
        // Down has already been handed to a checkable action; triggering it
        // would toggle it a second time.
        if (FAction->isCheckable())
            emit FAction->triggered(FAction->isChecked());
        else
            FAction->trigger();
    }
    // The action's handlers may have deleted the button.
    if (self)
        emit clicked(FDown);
}

void TQvToolbarButton97::Click()
{
    // Auto-repeat clicks skip latching, menus and the modal result.
    if (FRepeating && !FDropdownPressed) {
        BaseClick();
        return;
    }
    QPointer<TQvToolbarButton97> self(this);
    FInClick = true;
    // Pressing the combo arrow does not toggle the latch; only the main part does.
    if (FGroupIndex != 0 && !FDropdownPressed)
        SetDown(!FDown);
    const bool dropping = UsesDropdown() && (!FDropdownCombo || FDropdownPressed);
    if (dropping) {
        if (FState == bsUp || FState == bsMouseIn) {
            FState = bsDown;
            // repaint() paints the pressed look at once, before the menu's modal loop starts.
            repaint();
        }
    } else if (FState == bsDown) {
        FState = (FDown && FGroupIndex != 0) ? bsExclusive : bsUp;
        update();
    }
    MouseLeft();

    if (dropping) {
        // A whole-button drop-down both clicks and opens the menu; the combo arrow part only opens
        // the menu.
        if (!FDropdownCombo)
            BaseClick();
        if (self)
            DropMenu();
    } else {
        // A modal result of 0 leaves the dialog open; any other value ends it through done()
        // before the clicked signal is sent.
        if (auto* form = qobject_cast<QDialog*>(window()); form && FModalResult != 0)
            form->done(FModalResult);
        BaseClick();
    }
    if (!self)
        return;
    FInClick = false;
    if (FState == bsDown)
        FState = bsUp;
    update();
    MouseLeft();
}

void TQvToolbarButton97::DropMenu()
{
    bool showMenu = FDropdownMenu != nullptr;
    bool removeClicks = true;
    // The handler may veto the menu or let a closing press through; the menu pointer is tested
    // again because the handler may also clear it.
    if (OnDropdown)
        OnDropdown(this, showMenu, removeClicks);
    if (!showMenu || !FDropdownMenu)
        return;
    QPointer<TQvToolbarButton97> self(this);
    QPointer<QMenu> menu = FDropdownMenu;
    FRemoveClicks = removeClicks;
    FMenuClosingPress.reset();
    FOpenMenu = menu;
    // A press on this button that closes the menu is noted while the menu
    // is open and dropped when it reaches the button, so it does not open
    // the menu again.
    qApp->installEventFilter(this);
    // exec blocks in its own event loop, opening below the button's bottom-left corner, and the
    // button may be deleted before it returns.
    menu->exec(mapToGlobal(QPoint(0, height())));
    if (!self)
        return;
    qApp->removeEventFilter(this);
    if (menu)
        menu->setAttribute(Qt::WA_NoMouseReplay, false);
    FOpenMenu = nullptr;
}

void TQvToolbarButton97::WatchWindow()
{
    // Follows re-parenting so that Enter and Escape are caught on the current top-level window. A
    // button with no parent is its own window and gets no filter.
    QWidget* win = window();
    if (win == FWatchedWindow)
        return;
    if (FWatchedWindow)
        FWatchedWindow->removeEventFilter(this);
    FWatchedWindow = win;
    if (win && win != this)
        win->installEventFilter(this);
}

bool TQvToolbarButton97::HandleDialogKey(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    // Default answers Return and Enter, Cancel answers Escape, and only when Shift, Control and
    // Alt are all up.
    if (!((enter && FDefault) || (escape && FCancel)) || !NoModifiers(event))
        return false;
    QWidget* parent = parentWidget();
    // The key is passed on when the button or its parent is disabled or hidden.
    if (!parent || !parent->isEnabled() || !parent->isVisible() || !isEnabled() || !isVisible())
        return false;
    Click();
    return true;
}

bool TQvToolbarButton97::eventFilter(QObject* watched, QEvent* event)
{
    // While this button's menu is open, a press anywhere over the button marks the menu not to
    // replay it and keeps its timestamp for mousePressEvent. The event itself still goes on.
    if (FOpenMenu && FRemoveClicks && watched->isWindowType()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint local = mapFromGlobal(mouse->globalPosition().toPoint());
        if (rect().contains(local)) {
            FOpenMenu->setAttribute(Qt::WA_NoMouseReplay, true);
            FMenuClosingPress = mouse->timestamp();
        }
    } else if (watched == FWatchedWindow && event->type() == QEvent::KeyPress) {
        if (HandleDialogKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QToolButton::eventFilter(watched, event);
}

void TQvToolbarButton97::keyPressEvent(QKeyEvent* event)
{
    // Keys are ignored so that they go on to the parent.
    event->ignore();
}

void TQvToolbarButton97::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void TQvToolbarButton97::ApplyEnabled(bool enabled)
{
    // Disabling drops the hot look, the held-mouse tracking and the repeat timer. Enabling
    // restores a state only when the button was shown disabled.
    if (!enabled) {
        FState = bsDisabled;
        if (gHotButton == this)
            gHotButton = nullptr;
        FMouseInControl = false;
        FMouseIsDown = false;
        StopRepeat();
    } else if (FState == bsDisabled) {
        FState = (FDown && FGroupIndex != 0) ? bsExclusive : bsUp;
    }
    update();
}

void TQvToolbarButton97::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        ApplyEnabled(isEnabled());
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Palette and style changes make the cached glyph pictures stale.
        FGlyph.DropPictures();
        update();
        break;
    case QEvent::FontChange:
        update();
        break;
    default:
        break;
    }
    QToolButton::changeEvent(event);
}

bool TQvToolbarButton97::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
        // The caption's accelerator.
        if (FDisplayMode != dmGlyphOnly && isEnabled() && isVisible() && parentWidget()
            && parentWidget()->isEnabled()) {
            Click();
            return true;
        }
        return false;
    case QEvent::ParentChange:
    case QEvent::Show:
        WatchWindow();
        break;
    default:
        break;
    }
    return QToolButton::event(event);
}

QSize TQvToolbarButton97::sizeHint() const
{
    QSize content(0, 0);
    if (FDisplayMode != dmTextOnly)
        content = FGlyph.GlyphSize();
    if (FDisplayMode != dmGlyphOnly && !text().isEmpty()) {
        // For example, a 16x16 glyph with a 30x14 caption on the left gives 16 + 4 + 30 = 50 by
        // 16, so the hint is 58 by 22, or 69 by 22 with a drop-down of width 9.
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
        if (FLayout == blGlyphLeft || FLayout == blGlyphRight)
            content = QSize(content.width() + (content.width() ? 4 : 0) + textSize.width(),
                std::max(content.height(), textSize.height()));
        else
            content = QSize(std::max(content.width(), textSize.width()),
                content.height() + (content.height() ? 4 : 0) + textSize.height());
    }
    if (UsesDropdown())
        content.rwidth() += FDropdownArrowWidth + 2;
    return QSize(std::max(23, content.width() + 8), std::max(22, content.height() + 6));
}

QSize TQvToolbarButton97::minimumSizeHint() const
{
    return QSize(1, 1);
}

void TQvToolbarButton97::paintEvent(QPaintEvent*)
{
    const QPalette pal = palette();
    // Opaque or raised buttons draw into a buffer filled with Color and copy it whole; a flat
    // see-through button draws straight onto the widget, so the parent shows through.
    const bool buffered = FOpaque || !FFlat;
    QImage buffer;
    QPainter widgetPainter(this);
    QPainter bufferPainter;
    if (buffered) {
        buffer = QImage(size(), QImage::Format_ARGB32);
        buffer.fill(ColorToQColor(FColor, &pal));
        bufferPainter.begin(&buffer);
        bufferPainter.setFont(font());
    }
    QPainter& p = buffered ? bufferPainter : widgetPainter;

    const bool pushed = FState == bsDown || FState == bsExclusive;
    const bool comboArrow = FDropdownCombo && UsesDropdown();
    // With the combo arrow pressed, only the arrow part looks sunken and the main part stays
    // raised.
    const bool pressedLook = FState == bsExclusive || (FState == bsDown && !(comboArrow && FDropdownPressed));
    const bool border
        = FAlwaysBorder || (!FNoBorder && (!FFlat || pushed || (FMouseInControl && FState != bsDisabled)));

    auto drawEdge = [&](const QRect& r, bool sunken) {
        if (FFlat)
            qDrawShadePanel(&p, r, pal, sunken, 1);
        else
            qDrawWinButton(&p, r, pal, sunken);
    };

    QRect r = rect();
    if (comboArrow) {
        const QRect arrowRect(width() - 2 - FDropdownArrowWidth, 0, FDropdownArrowWidth, height());
        if (border)
            drawEdge(arrowRect, pushed && FDropdownPressed);
        r.setRight(r.right() - (FDropdownArrowWidth + 2));
    }
    if (border)
        drawEdge(r, pressedLook);
    // The inner rectangle is inset by 1 when flat and 2 when raised, whether or not the border is
    // drawn this time, so the content does not shift when the hover border appears.
    if (!FNoBorder)
        r.adjust(FFlat ? 1 : 2, FFlat ? 1 : 2, FFlat ? -1 : -2, FFlat ? -1 : -2);

    QPoint offset(0, 0);
    if (pressedLook) {
        // A latched button gets the dithered highlight, except while it is hot in flat mode.
        if (FState == bsExclusive && !(FFlat && FMouseInControl) && !(comboArrow && FDropdownPressed)
            && FHighlightWhenDown) {
            p.fillRect(r, ColorToQColor(clBtnFace, &pal));
            p.fillRect(r, QBrush(ColorToQColor(clBtnHighlight, &pal), Qt::Dense4Pattern));
        }
        // Pressed content moves 1 pixel right and down.
        offset = QPoint(1, 1);
    }

    TButtonGlyph::TDrawParams params;
    params.Rect = r;
    params.Offset = offset;
    params.State = FState;
    params.DrawGlyph = FDisplayMode != dmTextOnly;
    params.DrawCaption = FDisplayMode != dmGlyphOnly;
    params.Caption = text();
    params.DrawArrow = FDropdownArrow && !FDropdownCombo && UsesDropdown();
    params.ArrowWidth = FDropdownArrowWidth;
    params.Layout = FLayout;
    params.Margin = FMargin;
    params.Spacing = FSpacing;
    params.Alignment = FAlignment;
    params.WordWrap = FWordWrap;
    params.FontColor = pal.color(QPalette::ButtonText);
    FGlyph.Draw(p, params, pal);

    if (comboArrow)
        DrawDropdownArrow97(p, width() - FDropdownArrowWidth - 2, height() / 2 - 1, FDropdownArrowWidth,
            FState != bsDisabled, params.FontColor, pal);

    if (buffered) {
        bufferPainter.end();
        widgetPainter.drawImage(0, 0, buffer);
    }
}

TQvFontButton97::TQvFontButton97(QWidget* parent)
    : TQvToolbarButton97(parent)
    , FCustomFont(font())
{
}

void TQvFontButton97::SetCustomFont(const QFont& value)
{
    FCustomFont = value;
    // Emits on every call, even for the same font; the colour setter only emits on a change.
    emit CustomFontChanged();
}

void TQvFontButton97::Click()
{
    QPointer<TQvFontButton97> self(this);
    // The base click (latching, action, clicked signal) runs first, and the button may be gone
    // afterwards.
    TQvToolbarButton97::Click();
    if (!self)
        return;
    TFontDialog dialog(FCustomFont, FCustomFontColor, this);
    // Font and colour are both taken only when the dialog is accepted; the button may also be
    // deleted while the dialog runs.
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    SetCustomFont(dialog.selectedFont());
    SetCustomFontColor(dialog.SelectedColor());
}

void TQvFontButton97::SetCustomFontColor(TColor value)
{
    if (value == FCustomFontColor)
        return;
    FCustomFontColor = value;
    emit CustomFontColorChanged();
}
