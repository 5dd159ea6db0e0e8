/*
 * Declares the panel's state and its two pane widgets. The panel keeps both panes in FPanes, and
 * each pane keeps a pointer back to its panel and its slot index. Because the pane declares the
 * panel a friend, the panel can set a pane's private close-button state and margins. The committed
 * split is held in FPosition and FRatio, and a drag in progress is held in FDragging, FDragButton,
 * FGrabOffset, FLineCoord and FDragLine. Owners hook in through std::function members, which are
 * empty until they are assigned.
 */
#pragma once
// TQvSplitPanel: exactly two panes separated by a draggable bar, side by side (stVertical) or one
// above the other (stHorizontal). TQvPane: its pane, optionally with a title bar that follows the
// active state of its window and a close button. GUI thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "controls/panels/QvMouseTracking.h"
#include "platform/vcl/GraphicsQt.h"

// Declared ahead because each pane holds a pointer back to its panel.
class TQvSplitPanel;

enum TQvSplitterStyle { stVertical, stHorizontal };
// fdUser leaves the live-resize choice to the style, as LiveResizing describes.
enum TQvFullDragMode { fdOff, fdOn, fdUser };

using TQvSplitterDragEvent = std::function<void(QObject* aSender, int aPosition)>;

// As an IQvMouseTrackingCaller the pane must provide MouseTrackingLeave, which it declares below.
class TQvPane : public QWidget, public IQvMouseTrackingCaller {
    Q_OBJECT
public:
    // The index is kept in FIndex and is returned by Index.
    TQvPane(TQvSplitPanel* panel, int index);
    ~TQvPane() override;

    int Index() const { return FIndex; }
    int MinSize() const { return FMinSize; }
    // Only stores the value: it neither clamps it nor lays the panes out again.
    void SetMinSize(int value) { FMinSize = value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool ShowTitleBar() const { return FShowTitleBar; }
    void SetShowTitleBar(bool value);
    bool ShowCloseButton() const { return FShowCloseButton; }
    void SetShowCloseButton(bool value);
    bool FlatCloseButton() const { return FFlatCloseButton; }
    void SetFlatCloseButton(bool value);
    TColor TitleBarActiveColor() const { return FTitleBarActiveColor; }
    void SetTitleBarActiveColor(TColor value);
    TColor TitleBarActiveTextColor() const { return FTitleBarActiveTextColor; }
    void SetTitleBarActiveTextColor(TColor value);
    TColor TitleBarInactiveColor() const { return FTitleBarInactiveColor; }
    void SetTitleBarInactiveColor(TColor value);
    TColor TitleBarInactiveTextColor() const { return FTitleBarInactiveTextColor; }
    void SetTitleBarInactiveTextColor(TColor value);
    bool GradientTitle() const { return FGradientTitle; }
    void SetGradientTitle(bool value);
    int GradientColorCount() const { return FGradientColorCount; }
    void SetGradientColorCount(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    int TitleHeight() const { return FTitleHeight; }
    QRect TitleRect() const;
    QRect CloseButtonRect() const;
    // 0 normal, 1 hot, 2 pressed.
    int CloseButtonState() const { return FCloseButtonState; }
    // The parent window is active and the focus is in this pane.
    bool IsActive() const;

    // Both callbacks are empty std::function objects until they are assigned, so calling one needs
    // a check first.
    std::function<void(QObject* sender)> OnCloseButtonClick;
    std::function<void(QObject* sender)> OnTitleBarClick;

    void MouseTrackingLeave() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Gives the panel access to SetCloseButtonState, UpdateMargins and the pane's fields.
    friend class TQvSplitPanel;
    void SetCloseButtonState(int state);
    void UpdateMargins();
    void DrawTitle(QPainter& canvas);
    void DrawCloseButton(QPainter& canvas, const QColor& textColor);

    TQvSplitPanel* FPanel;
    int FIndex;
    // Starts at 20 pixels.
    int FMinSize = 20;
    QString FCaption;
    bool FShowTitleBar = false;
    bool FShowCloseButton = false;
    bool FFlatCloseButton = false;
    TColor FTitleBarActiveColor = clActiveCaption;
    TColor FTitleBarActiveTextColor = clCaptionText;
    TColor FTitleBarInactiveColor = clInactiveCaption;
    TColor FTitleBarInactiveTextColor = clInactiveCaptionText;
    bool FGradientTitle = true;
    // Starts at 256.
    int FGradientColorCount = 256;
    TColor FColor = clWindow;
    int FTitleHeight;
    int FCloseButtonState = 0;
    // Set while the pane holds the mouse after a press.
    bool FCaptured = false;
};

class TQvSplitPanel : public QWidget {
    Q_OBJECT
public:
    explicit TQvSplitPanel(QWidget* parent = nullptr);
    ~TQvSplitPanel() override;

    TQvSplitterStyle Style() const { return FStyle; }
    void SetStyle(TQvSplitterStyle value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    int SplitterWidth() const { return FSplitterWidth; }
    void SetSplitterWidth(int value);
    bool Proportional() const { return FProportional; }
    // Both setters only store the value: nothing is laid out or repainted here.
    void SetProportional(bool value) { FProportional = value; }
    TQvFullDragMode FullDragMode() const { return FFullDragMode; }
    void SetFullDragMode(TQvFullDragMode value) { FFullDragMode = value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    // Pane1 reads FPanes[0] and Pane2 reads FPanes[1]; the array starts as two null pointers.
    TQvPane* Pane1() const { return FPanes[0]; }
    TQvPane* Pane2() const { return FPanes[1]; }
    float PositionRatio() const { return FRatio; }
    // Width for stVertical, height for stHorizontal.
    int Extent() const;
    // The bar's rectangle.
    QRect SplitterRect() const;
    // The drag line's coordinate, -1 when there is none.
    int LineCoord() const { return FLineCoord; }
    bool Dragging() const { return FDragging; }
    // Live resizing while dragging (FullDragMode, fdUser follows the style's setting).
    bool LiveResizing() const;
    // Ends a drag without applying it further (window lost the mouse, Escape).
    void CancelDrag();
    // Places the panes by Position and their visibility.
    void LayoutPanes();

    std::function<void(QObject* sender)> OnChange;
    std::function<void(QObject* sender)> OnResize;
    // Both drag events carry the sender and a position.
    TQvSplitterDragEvent OnSplitterDrag;
    TQvSplitterDragEvent OnSplitterDrop;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    int ClampPosition(int value) const;
    void ApplyPosition(int value, bool updateRatio);
    void UpdateRatio();
    int LineCoordFor(int coord) const;
    void MoveLine(int coord);
    void EndDrag();
    void UpdateCursor();

    TQvSplitterStyle FStyle = stVertical;
    // The split starts at 65 pixels.
    int FPosition = 65;
    int FSplitterWidth = 3;
    bool FProportional = true;
    TQvFullDragMode FFullDragMode = fdUser;
    TColor FColor = clWindow;
    // Starts as 65/200, that is 0.325; PositionRatio returns it.
    float FRatio = 65.0f / 200.0f;
    bool FUpdating = false;
    bool FDragging = false;
    // Qt::NoButton when no button is driving a drag.
    Qt::MouseButton FDragButton = Qt::NoButton;
    int FGrabOffset = 0;
    // -1 means no drag line, as LineCoord's comment states.
    int FLineCoord = -1;
    TQvPane* FPanes[2] = { nullptr, nullptr };
    // Null until a drag line widget is assigned.
    QWidget* FDragLine = nullptr;
};
