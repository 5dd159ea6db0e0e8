#include "controls/buttons/FontDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "controls/buttons/ColorButton.h"
#include "platform/vcl/GraphicsQt.h"

TFontDialog::TFontDialog(const QFont& font, TColor color, QWidget* parent)
    : QFontDialog(font, parent)
{
    // Our own widgets go into the dialog, so it must be Qt's, never a native one.
    setOption(QFontDialog::DontUseNativeDialog);
    auto* colorRow = new QWidget;
    ColorButton = new TColorButton(colorRow);
    ColorButton->setObjectName(QStringLiteral("ColorButton"));
    ColorButton->SetColor(color);
    auto* label = new QLabel(QStringLiteral("&Color:"), colorRow);
    label->setBuddy(ColorButton);
    auto* row = new QHBoxLayout(colorRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(ColorButton);
    row->addStretch();
    // Beside strike-out and underline when the effects box is there, else below the choices.
    QGroupBox* effects = nullptr;
    for (QGroupBox* box : findChildren<QGroupBox*>())
        if (box->title().remove(u'&') == QStringLiteral("Effects"))
            effects = box;
    if (effects && effects->layout())
        effects->layout()->addWidget(colorRow);
    else if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(colorRow, grid->rowCount(), 0, 1, grid->columnCount());
    else if (layout())
        layout()->addWidget(colorRow);
    else
        colorRow->setParent(this);
    connect(ColorButton, &TColorButton::ColorChanged, this, &TFontDialog::ShowSampleColor);
    ShowSampleColor();
}

void TFontDialog::ShowSampleColor()
{
    // Qt's sample is drawn in the text colour of its palette.
    auto* sample = findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
    if (!sample)
        return;
    QPalette colours = sample->palette();
    const QColor text = ColorToQColor(ColorButton->Color(), &colours);
    colours.setColor(QPalette::Text, text);
    // A colour as light (or as dark) as the box would vanish in it, as white captions do on a white
    // box: such a sample is drawn on a box of the other kind, as on a slide.
    const QColor box = palette().color(QPalette::Base);
    const bool lightText = IsLight(text);
    const bool sameKind = lightText == IsLight(box);
    colours.setColor(QPalette::Base, !sameKind ? box : lightText ? QColor(Qt::black) : QColor(Qt::white));
    sample->setPalette(colours);
}

bool TFontDialog::IsLight(const QColor& colour)
{
    return qGray(colour.rgb()) >= 128;
}

TColor TFontDialog::SelectedColor() const
{
    return ColorButton->Color();
}
