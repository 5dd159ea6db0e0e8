/*
 * Splits a widget into two panes along a draggable bar of fixed width, and gives each pane an
 * optional title bar with a caption and a close button. The panel keeps FPosition as the first
 * pane's size along the split axis, clamps it to the panes' minimum sizes, and places both panes
 * in LayoutPanes. Mouse handlers drag the bar either live or as a hatched line that is applied on
 * release. Proportional mode reapplies the stored ratio on every resize. A pane's close button
 * changes state through its mouse events and through mouse tracking, which reports when the cursor
 * leaves the button; showing or hiding a pane lays the panel out again.
 */
#include "controls/panels/QvSplitPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

// ---- Pane ---------------------------------------------------------------------------------------

TQvPane::TQvPane(TQvSplitPanel* panel, int index)
    : QWidget(panel)
    , FPanel(panel)
    , FIndex(index)
{
    // The small-caption height of the desktop: the title font's line plus a little air.
    FTitleHeight = std::max(fontMetrics().height() + 4, 16);
    // The pane sets its own cursor; otherwise it would inherit the panel's split cursor.
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(false);
    // paintEvent fills the whole pane, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events must arrive with no button held so that the close button can turn hot.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Focus moving into or out of the pane changes its title colours.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // Only the title bar depends on focus, so only it is repainted.
        if (FShowTitleBar)
            update(TitleRect());
    });
}

TQvPane::~TQvPane()
{
    // The tracker keeps a raw pointer to this pane and calls MouseTrackingLeave on it; stopping
    // here keeps it from calling a freed pane.
    StopMouseTracking(this);
}

void TQvPane::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TQvPane::SetShowTitleBar(bool value)
{
    FShowTitleBar = value;
    // Moves the client area up or down by the title height.
    UpdateMargins();
    update();
}

void TQvPane::SetShowCloseButton(bool value)
{
    FShowCloseButton = value;
    update();
}

void TQvPane::SetFlatCloseButton(bool value)
{
    FFlatCloseButton = value;
    update();
}

#define TESSARO_PANE_SETTER(Name, Field)                                                                               \
    void TQvPane::Set##Name(decltype(Field) value)                                                                     \
    {                                                                                                                  \
        if (Field != value) {                                                                                          \
            Field = value;                                                                                             \
            update();                                                                                                  \
        }                                                                                                              \
    }
TESSARO_PANE_SETTER(TitleBarActiveColor, FTitleBarActiveColor)
TESSARO_PANE_SETTER(TitleBarActiveTextColor, FTitleBarActiveTextColor)
TESSARO_PANE_SETTER(TitleBarInactiveColor, FTitleBarInactiveColor)
TESSARO_PANE_SETTER(TitleBarInactiveTextColor, FTitleBarInactiveTextColor)
TESSARO_PANE_SETTER(GradientTitle, FGradientTitle)
TESSARO_PANE_SETTER(GradientColorCount, FGradientColorCount)
TESSARO_PANE_SETTER(Color, FColor)
#undef TESSARO_PANE_SETTER

void TQvPane::UpdateMargins()
{
    // The client area starts below the title bar.
    setContentsMargins(0, FShowTitleBar ? FTitleHeight : 0, 0, 0);
}

QRect TQvPane::TitleRect() const
{
    return QRect(0, 0, width(), FTitleHeight);
}

QRect TQvPane::CloseButtonRect() const
{
    // A square of title height at the right end of the title. For a width of 200 and a title of 20
    // it covers x 180 to 199, and the flat style starts it at 181.
    QRect r(width() - FTitleHeight, 0, FTitleHeight, FTitleHeight);
    if (FFlatCloseButton)
        r.setLeft(r.left() + 1);
    return r;
}

bool TQvPane::IsActive() const
{
    // An inactive window shows inactive title colours even when focus lies inside the pane.
    if (!window()->isActiveWindow())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void TQvPane::SetCloseButtonState(int state)
{
    // The mouse handlers set the state to 0 for plain, 1 for hot and 2 for pressed; repainting is
    // skipped when nothing changes.
    if (FCloseButtonState == state)
        return;
    FCloseButtonState = state;
    if (FShowTitleBar)
        update(TitleRect());
}

void TQvPane::MouseTrackingLeave()
{
    // The tracker calls this when the cursor has left the close button. A pressed button stays hot
    // while the press is held.
    SetCloseButtonState(FCaptured ? 1 : 0);
}

void TQvPane::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A left press on a visible close button captures it and shows it pressed.
    if (FShowTitleBar && FShowCloseButton && event->button() == Qt::LeftButton && CloseButtonRect().contains(p)) {
        FCaptured = true; // Qt grabs the mouse for the pressed widget
        SetCloseButtonState(2);
    }
    QWidget::mousePressEvent(event);
}

void TQvPane::mouseMoveEvent(QMouseEvent* event)
{
    if (FShowTitleBar && FShowCloseButton) {
        const QPoint p = event->position().toPoint();
        if (CloseButtonRect().contains(p)) {
            // StartMouseTracking ignores a caller that is already tracked, so repeated moves
            // inside the button start a single tracker.
            StartMouseTracking(this, CloseButtonRect(), this);
            SetCloseButtonState(FCaptured ? 2 : 1);
        } else {
            SetCloseButtonState(FCaptured ? 1 : 0);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void TQvPane::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool inButton = FShowCloseButton && CloseButtonRect().contains(p);
    // A release on the title outside the close button counts as a title click.
    if (FShowTitleBar && TitleRect().contains(p) && !inButton) {
        if (OnTitleBarClick)
            OnTitleBarClick(this);
        // The first control of the pane takes the focus.
        const auto children = findChildren<QWidget*>();
        // Focus goes to the first child in findChildren order that accepts focus and is visible.
        for (QWidget* child : children)
            if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(this)) {
                child->setFocus(Qt::MouseFocusReason);
                break;
            }
    }
    if (FShowTitleBar && FShowCloseButton) {
        // The close event fires only when both the press and the release happen on the button; in
        // every case the capture ends here.
        const bool wasCaptured = FCaptured;
        FCaptured = false;
        if (inButton) {
            SetCloseButtonState(1);
            if (wasCaptured && OnCloseButtonClick)
                OnCloseButtonClick(this);
        } else {
            SetCloseButtonState(0);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void TQvPane::changeEvent(QEvent* event)
{
    // The window's activation switches the title between active and inactive colours.
    if (event->type() == QEvent::ActivationChange && FShowTitleBar)
        update(TitleRect());
    QWidget::changeEvent(event);
}

bool TQvPane::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent: {
        // The base handler runs first so that isHidden already shows the new state when the panel
        // lays the panes out.
        const bool result = QWidget::event(event);
        if (FPanel)
            FPanel->LayoutPanes();
        return result;
    }
    case QEvent::FontChange:
        // The title follows the font: a 13-pixel line gives 17, and smaller fonts keep the
        // 16-pixel minimum.
        FTitleHeight = std::max(fontMetrics().height() + 4, 16);
        UpdateMargins();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

namespace {

// Integer blend per channel from a at i=0 to b at i=count-1. From red 0 to 200 over 5 steps, step
// 2 gives 0+200*2/4=100.
QColor Interpolate(const QColor& a, const QColor& b, int i, int count)
{
    if (count <= 1)
        return a;
    auto mix = [&](int x, int y) { return x + (y - x) * i / (count - 1); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Weights are percentages and may be negative; each term is rounded on its own and the sum is
// clamped. In the hot case, face 240, highlight 0 and window 255 give -5+0+184=179.
int MixChannel(int face, int highlight, int window, int pFace, int pHighlight, int pWindow)
{
    const int v = int(std::lround(face * pFace / 100.0)) + int(std::lround(highlight * pHighlight / 100.0))
        + int(std::lround(window * pWindow / 100.0));
    return std::clamp(v, 0, 255);
}

} // namespace

void TQvPane::DrawCloseButton(QPainter& canvas, const QColor& textColor)
{
    const QRect button = CloseButtonRect();
    const QRect inner = button.adjusted(1, 1, -1, -1);
    // The styled button draws a bevel, sunken while pressed, and the style's close icon, at least
    // 4 pixels, centred in the button.
    if (!FFlatCloseButton) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = inner;
        option.state |= FCloseButtonState == 2 ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &canvas, this);
        const QIcon icon = style()->standardIcon(QStyle::SP_TitleBarCloseButton, &option, this);
        const int side = std::max(4, inner.height() - 4);
        icon.paint(&canvas, QRect(inner.center() - QPoint(side / 2, side / 2), QSize(side, side)));
        return;
    }
    const QPalette& pal = palette();
    QColor crossColor = textColor;
    if (FCloseButtonState != 0) {
        const QColor face = ColorToQColor(clBtnFace, &pal);
        const QColor highlight = ColorToQColor(clHighlight, &pal);
        const QColor window = ColorToQColor(clWindow, &pal);
        QColor fill;
        // A pure black or white face colour uses the highlight colour as the fill instead of a
        // mix.
        if (face == QColor(Qt::black) || face == QColor(Qt::white)) {
            fill = highlight;
        } else {
            const bool hot = FCloseButtonState == 1;
            // Hot mixes mostly window colour, and pressed takes more highlight and some face.
            const int pf = hot ? -2 : 14, ph = hot ? 30 : 44, pw = hot ? 72 : 40;
            fill = QColor(MixChannel(face.red(), highlight.red(), window.red(), pf, ph, pw),
                MixChannel(face.green(), highlight.green(), window.green(), pf, ph, pw),
                MixChannel(face.blue(), highlight.blue(), window.blue(), pf, ph, pw));
        }
        canvas.fillRect(inner, fill);
        canvas.setPen(highlight);
        canvas.drawRect(inner.adjusted(0, 0, -1, -1));
        if (FCloseButtonState == 1)
            crossColor = ColorToQColor(clBtnText, &pal);
    }
    // The cross: two two-pixel diagonals in a square inside the button.
    QRect cross = button.adjusted(3, 4, -3, -4);
    if (cross.width() % 2 == 1)
        cross.setWidth(cross.width() - 1);
    const int side = std::min(cross.width(), cross.height());
    cross = QRect(cross.left() + (cross.width() - side) / 2, cross.top() + (cross.height() - side) / 2, side, side);
    QPen pen(crossColor, 2);
    pen.setCapStyle(Qt::FlatCap);
    canvas.setPen(pen);
    // QRect's right and bottom are the last pixel inside, so each end gets one more pixel to reach
    // the corner.
    canvas.drawLine(cross.topLeft(), cross.bottomRight() + QPoint(1, 1));
    canvas.drawLine(QPoint(cross.right() + 1, cross.top()), QPoint(cross.left(), cross.bottom() + 1));
}

void TQvPane::DrawTitle(QPainter& canvas)
{
    const QPalette& pal = palette();
    const bool active = IsActive();
    const QColor color = ColorToQColor(active ? FTitleBarActiveColor : FTitleBarInactiveColor, &pal);
    const QColor textColor = ColorToQColor(active ? FTitleBarActiveTextColor : FTitleBarInactiveTextColor, &pal);
    const QRect title = TitleRect();
    if (FGradientTitle && FGradientColorCount > 1) {
        // From the title colour on the left to the window colour on the right.
        const QColor end = pal.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Window);
        // No more bands than pixels, so each band is at least one pixel wide.
        const int count = std::min(FGradientColorCount, std::max(1, title.width()));
        for (int i = 0; i < count; ++i) {
            // Integer division spreads the remainder over the bands: 100 pixels in 8 bands start
            // at 0, 12, 25, 37 and so on, without gaps.
            const int x0 = title.width() * i / count;
            const int x1 = title.width() * (i + 1) / count;
            canvas.fillRect(QRect(x0, 0, x1 - x0, title.height()), Interpolate(color, end, i, count));
        }
    } else {
        canvas.fillRect(title, color);
    }
    canvas.setFont(font());
    canvas.setPen(textColor);
    // Clipping keeps a long caption inside the title bar, where the close button is drawn over it.
    canvas.setClipRect(title);
    canvas.drawText(title.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FCaption);
    canvas.setClipping(false);
    if (FShowCloseButton)
        DrawCloseButton(canvas, textColor);
}

void TQvPane::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // The background is filled first and the title is painted over it.
    canvas.fillRect(rect(), ColorToQColor(FColor, &palette()));
    if (FShowTitleBar)
        DrawTitle(canvas);
}

// ---- Split panel --------------------------------------------------------------------------------

TQvSplitPanel::TQvSplitPanel(QWidget* parent)
    : QWidget(parent)
{
    resize(200, 140);
    // The panel creates and owns both panes; index 0 is the left or top pane.
    for (int i = 0; i < 2; ++i)
        FPanes[i] = new TQvPane(this, i);
    // The panes take the panel's name plus _pane1 or _pane2, or no name when the panel has none.
    auto namePanes = [this] {
        for (int i = 0; i < 2; ++i)
            FPanes[i]->setObjectName(
                objectName().isEmpty() ? QString() : objectName() + QStringLiteral("_pane%1").arg(i + 1));
    };
    connect(this, &QObject::objectNameChanged, this, namePanes);
    FDragLine = new QWidget(this);
    // The drag line ignores the mouse, so the panel keeps receiving move and release events while
    // it lies under the cursor.
    FDragLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    FDragLine->hide();
    FDragLine->setAutoFillBackground(true);
    QPalette linePalette = FDragLine->palette();
    // Black Dense4Pattern hatching makes a dotted bar rather than a solid one.
    linePalette.setBrush(QPalette::Window, QBrush(Qt::black, Qt::Dense4Pattern));
    FDragLine->setPalette(linePalette);
    UpdateCursor();
    LayoutPanes();
}

TQvSplitPanel::~TQvSplitPanel()
{
    // The panes go with the panel; stop them laying the panel out on the way.
    for (TQvPane*& pane : FPanes) {
        pane->FPanel = nullptr;
        // With null pane pointers, LayoutPanes and ClampPosition return early while the children
        // are destroyed.
        pane = nullptr;
    }
}

int TQvSplitPanel::Extent() const
{
    // Vertical style places the panes side by side, so the position runs along the width.
    return FStyle == stVertical ? width() : height();
}

QRect TQvSplitPanel::SplitterRect() const
{
    // The bar fills the gap from FPosition to FPosition+FSplitterWidth across the whole other
    // axis.
    return FStyle == stVertical ? QRect(FPosition, 0, FSplitterWidth, height())
                                : QRect(0, FPosition, width(), FSplitterWidth);
}

void TQvSplitPanel::SetStyle(TQvSplitterStyle value)
{
    if (FStyle == value)
        return;
    FStyle = value;
    UpdateCursor();
    LayoutPanes();
}

void TQvSplitPanel::SetSplitterWidth(int value)
{
    if (FSplitterWidth == value)
        return;
    // Negative widths become zero, which places the panes edge to edge.
    FSplitterWidth = std::max(0, value);
    LayoutPanes();
}

void TQvSplitPanel::SetColor(TColor value)
{
    FColor = value;
    update();
}

void TQvSplitPanel::UpdateCursor()
{
    // The cursor shows the direction the bar can move; panes set their own cursor.
    setCursor(FStyle == stVertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

int TQvSplitPanel::ClampPosition(int value) const
{
    // Without panes the value is left as it is.
    if (!FPanes[0])
        return value;
    const int extent = Extent();
    // The first pane's minimum comes first, then the room the second pane needs. With extent 200
    // and minimums 30 and 50, 10 becomes 30 and 180 becomes 150.
    if (value < FPanes[0]->MinSize())
        value = FPanes[0]->MinSize();
    const int max = extent - (FPanes[1] ? FPanes[1]->MinSize() : 0);
    if (value > max)
        value = max;
    // Neither pane may get a negative size, whatever the minimum sizes ask for.
    return std::clamp(value, 0, std::max(0, extent - FSplitterWidth));
}

void TQvSplitPanel::UpdateRatio()
{
    const int extent = Extent();
    // Stores the position as a share of the extent and falls back to one half when the extent is
    // zero.
    FRatio = extent == 0 ? 0.5f : float(FPosition) / float(extent);
}

void TQvSplitPanel::ApplyPosition(int value, bool updateRatio)
{
    value = ClampPosition(value);
    // No layout or OnChange when clamping leaves the position where it was.
    if (value == FPosition)
        return;
    FPosition = value;
    LayoutPanes();
    // Resizes pass false so that the ratio chosen by the user does not drift through clamping and
    // rounding.
    if (updateRatio)
        UpdateRatio();
    if (OnChange)
        OnChange(this);
}

void TQvSplitPanel::SetPosition(int value)
{
    ApplyPosition(value, true);
}

void TQvSplitPanel::LayoutPanes()
{
    // FUpdating blocks re-entry while the panes are placed.
    if (!FPanes[0] || !FPanes[1] || FUpdating)
        return;
    FUpdating = true;
    const bool visible1 = !FPanes[0]->isHidden();
    const bool visible2 = !FPanes[1]->isHidden();
    const int w = width(), h = height();
    if (visible1 && visible2) {
        if (FStyle == stVertical) {
            FPanes[0]->setGeometry(0, 0, FPosition, h);
            // The second pane takes what remains after the bar, never less than zero.
            FPanes[1]->setGeometry(FPosition + FSplitterWidth, 0, std::max(0, w - FPosition - FSplitterWidth), h);
        } else {
            FPanes[0]->setGeometry(0, 0, w, FPosition);
            FPanes[1]->setGeometry(0, FPosition + FSplitterWidth, w, std::max(0, h - FPosition - FSplitterWidth));
        }
    } else if (visible1) {
        FPanes[0]->setGeometry(rect());
    } else if (visible2) {
        FPanes[1]->setGeometry(rect());
    }
    FUpdating = false;
}

void TQvSplitPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (FProportional)
        ApplyPosition(int(std::nearbyint(double(Extent()) * double(FRatio))), false);
    if (OnResize)
        OnResize(this);
    // Always runs, because the extent changed even when the position did not.
    LayoutPanes();
}

void TQvSplitPanel::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    canvas.fillRect(rect(), ColorToQColor(FColor, &palette()));
}

bool TQvSplitPanel::LiveResizing() const
{
    // fdUser follows the style's opaque-resize hint.
    switch (FFullDragMode) {
    case fdOff:
        return false;
    case fdOn:
        return true;
    case fdUser:
        break;
    }
    return style()->styleHint(QStyle::SH_Splitter_OpaqueResize, nullptr, this) != 0;
}

int TQvSplitPanel::LineCoordFor(int coord) const
{
    // Line coordinates follow the mouse, which differs from the position by the grab offset. With
    // offset 2 and a minimum of 30, a mouse at 20 gives 30+2=32.
    return ClampPosition(coord - FGrabOffset) + FGrabOffset;
}

void TQvSplitPanel::MoveLine(int coord)
{
    // Without live resizing only the hatched line moves; a negative coordinate hides it.
    if (!LiveResizing()) {
        FLineCoord = coord;
        if (coord < 0) {
            FDragLine->hide();
        } else {
            const int at = coord - FGrabOffset;
            FDragLine->setGeometry(
                FStyle == stVertical ? QRect(at, 0, FSplitterWidth, height()) : QRect(0, at, width(), FSplitterWidth));
            FDragLine->raise();
            FDragLine->show();
        }
    } else if (coord >= 0) {
        FLineCoord = coord;
        // Live resizing moves the panes at once and fires OnChange with each move.
        SetPosition(coord - FGrabOffset);
    }
    // The drag callback gets -1 when the drag ends.
    if (OnSplitterDrag)
        OnSplitterDrag(this, FLineCoord);
}

void TQvSplitPanel::EndDrag()
{
    // Hides the line before the drag state is cleared.
    MoveLine(-1);
    FDragging = false;
    FDragButton = Qt::NoButton;
    FLineCoord = -1;
}

void TQvSplitPanel::CancelDrag()
{
    if (FDragging)
        EndDrag();
}

void TQvSplitPanel::mousePressEvent(QMouseEvent* event)
{
    // Any press while dragging ends the drag without a final release step.
    if (FDragging) {
        // A second press ends the drag.
        EndDrag();
        return;
    }
    if (event->button() != Qt::LeftButton || !SplitterRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int c = FStyle == stVertical ? int(event->position().x()) : int(event->position().y());
    FDragging = true;
    FDragButton = event->button();
    // Keeps the point under the cursor fixed, so the bar does not jump to put its edge under the
    // mouse.
    FGrabOffset = c - FPosition;
    // -1 means no line yet, so the first MoveLine always shows it.
    FLineCoord = -1;
    MoveLine(LineCoordFor(c));
}

void TQvSplitPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int c = FStyle == stVertical ? int(event->position().x()) : int(event->position().y());
    const int line = LineCoordFor(c);
    if (line != FLineCoord)
        MoveLine(line);
}

void TQvSplitPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the release of the button that started the drag ends it.
    if (!FDragging || event->button() != FDragButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int c = FStyle == stVertical ? int(event->position().x()) : int(event->position().y());
    const int line = LineCoordFor(c);
    if (line != FLineCoord)
        MoveLine(line);
    // With live resizing the moves have stored and announced the position already.
    const int before = FPosition;
    // Computed before EndDrag, which resets FLineCoord to -1.
    const int newPosition = ClampPosition(FLineCoord - FGrabOffset);
    EndDrag();
    // Set directly, not through ApplyPosition, so that OnChange fires once at most. In live mode
    // before already holds the new position, so it does not fire again.
    FPosition = newPosition;
    LayoutPanes();
    UpdateRatio();
    if (OnSplitterDrop)
        OnSplitterDrop(this, FPosition);
    if (FPosition != before && OnChange)
        OnChange(this);
}

void TQvSplitPanel::keyPressEvent(QKeyEvent* event)
{
    if (FDragging && event->key() == Qt::Key_Escape) {
        // Escape hides the line without applying it; in live mode the panes stay where the last
        // move put them.
        CancelDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TQvSplitPanel::event(QEvent* event)
{
    // Losing the mouse grab or the window's activation cancels a running drag.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate)
        CancelDrag();
    return QWidget::event(event);
}
