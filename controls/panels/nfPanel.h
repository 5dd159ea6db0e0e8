#pragma once
// TnfPanel: a panel whose four bevel edges each have a colour of their own. It draws no caption.
// GUI thread only.

#include <QWidget>

#include "platform/vcl/GraphicsQt.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class TnfCustomPanel : public QWidget {
    Q_OBJECT
public:
    explicit TnfCustomPanel(QWidget* parent = nullptr);

    // Kept for the forms that set it: Qt never copies a moved widget's old picture anyway.
    bool NoCopyBitsWhenPosChanging() const { return FNoCopyBitsWhenPosChanging; }
    void SetNoCopyBitsWhenPosChanging(bool value) { FNoCopyBitsWhenPosChanging = value; }

    TColor HighlightBevelInnerColor() const { return FHighlightBevelInnerColor; }
    void SetHighlightBevelInnerColor(TColor value);
    TColor ShadowBevelInnerColor() const { return FShadowBevelInnerColor; }
    void SetShadowBevelInnerColor(TColor value);
    TColor HighlightBevelOuterColor() const { return FHighlightBevelOuterColor; }
    void SetHighlightBevelOuterColor(TColor value);
    TColor ShadowBevelOuterColor() const { return FShadowBevelOuterColor; }
    void SetShadowBevelOuterColor(TColor value);

    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool value);
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool value) { FFullRepaint = value; }

    // Draws the panel onto a painter whose origin is the panel's top-left corner.
    void PaintTo(QPainter& canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetBevelColor(TColor& field, TColor value, TPanelBevel bevel);

    bool FNoCopyBitsWhenPosChanging = false;
    TColor FHighlightBevelInnerColor = clBtnHighlight;
    TColor FShadowBevelInnerColor = clBtnShadow;
    TColor FHighlightBevelOuterColor = clBtnHighlight;
    TColor FShadowBevelOuterColor = clBtnShadow;
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TColor FColor = clBtnFace;
    bool FParentBackground = false;
    bool FFullRepaint = true;
};

class TnfPanel : public TnfCustomPanel {
    Q_OBJECT
public:
    using TnfCustomPanel::TnfCustomPanel;
};

// A rectangle as left, top, right, bottom with right and bottom outside it.
// Frame3D draws count nested one-pixel rings: left and top edges in topColor, right and bottom
// edges and the top-right pixel in bottomColor; rect loses count pixels on every side.
struct TFrameRect {
    int Left, Top, Right, Bottom;
};
void Frame3D(QPainter& canvas, TFrameRect& rect, const QColor& topColor, const QColor& bottomColor, int count);
