#pragma once
// TdfsColorButton: a button that shows a colour and lets the user pick another in the colour
// chooser. GUI thread only.

#include "platform/vclgraphics/GraphicsTypes.h"

#include <QToolButton>

class TdfsColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit TdfsColorButton(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor value);

private:
    void ChooseColor();

    TColor color_ = 0;
};
