/*
 * Declares a container panel whose bevel, border and colour properties match a bevelled panel's,
 * while its painting is a solid fill. TQvExPanel is the concrete class and takes the custom
 * panel's constructors.
 */
#pragma once
// TQvExPanel: a plain container that only fills its background with Color; with ParentBackground
// it paints nothing and the parent's background shows through. GUI thread only.

#include <QWidget>

#include "controls/panels/nfPanel.h"
#include "platform/vcl/GraphicsQt.h"

enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };

class TQvExCustomPanel : public QWidget {
    Q_OBJECT
public:
    explicit TQvExCustomPanel(QWidget* parent = nullptr);

    TBevelKind BevelKind() const { return FBevelKind; }
    // The bevel and border setters only store the value and do not repaint, unlike SetColor and
    // SetParentBackground.
    void SetBevelKind(TBevelKind value) { FBevelKind = value; }
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value) { FBevelInner = value; }
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value) { FBevelOuter = value; }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value) { FBevelWidth = value; }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value) { FBorderWidth = value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelKind FBevelKind = bkFlat;
    TPanelBevel FBevelInner = bvRaised;
    TPanelBevel FBevelOuter = bvLowered;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    // Resolved against the widget's palette at paint time.
    TColor FColor = clBtnFace;
    // While false, the panel paints its own background and is marked opaque.
    bool FParentBackground = false;
};

// Adds nothing to the custom panel and inherits its constructors.
class TQvExPanel : public TQvExCustomPanel {
    Q_OBJECT
public:
    using TQvExCustomPanel::TQvExCustomPanel;
};
