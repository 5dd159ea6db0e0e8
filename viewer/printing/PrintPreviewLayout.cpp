// The components of the print preview and where they stand: the preview panel on the left, the
// settings, page, orientation, copies, unit and printer facts on the right, the buttons below.

#include "viewer/printing/PrintPreview.h"

#include "controls/buttons/TbButton97.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/editors/QvHistoryCombo.h"
#include "controls/panels/nfPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds a caption label. With a buddy, the ampersand mnemonic in the text moves focus to that
// edit. Without one, the label only shows its text.
QLabel* Label(const QString& text, QWidget* buddy = nullptr)
{
    auto* label = new QLabel(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

// Every length setting uses this edit: a float value with two decimals, at most 1000, stepped by
// 0.1 by the arrows. The lower bound is left to the edit's own default.
TQvCxSpinEdit* LengthEdit(const char* name)
{
    auto* edit = new TQvCxSpinEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetValueType(vtFloat);
    edit->SetDigitsAfterDecimalPoint(2);
    edit->setMaximum(1000);
    edit->setSingleStep(0.1);
    return edit;
}

// The zoom edits are whole percentages from 1 to 1000, which match the "(1...1000%)" labels beside
// them. The starting value is the minimum, so the edit holds a valid zoom before any setting is
// written into it.
TQvCxSpinEdit* PercentEdit(const char* name)
{
    auto* edit = new TQvCxSpinEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimum(1);
    edit->setMaximum(1000);
    edit->setValue(1);
    return edit;
}

// A sheet of paper on the button: upright or lying.
QImage OrientationGlyph(bool landscape)
{
    // 20 x 20 pixels on a transparent ground, so only the sheet shows on the button. The portrait
    // sheet QRect(5,2,11,16) runs from y 2 to 17, so grey lines fall at y 5, 7 … 15 (six lines, x
    // 7 to 13). The landscape sheet QRect(2,5,16,11) runs from y 5 to 15, which gives three lines
    // at y 8, 10 and 12 (x 4 to 15).
    QImage glyph(20, 20, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    const QRect sheet = landscape ? QRect(2, 5, 16, 11) : QRect(5, 2, 11, 16);
    painter.fillRect(sheet, Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(sheet);
    painter.setPen(Qt::gray);
    for (int y = sheet.top() + 3; y < sheet.bottom() - 1; y += 2)
        painter.drawLine(sheet.left() + 2, y, sheet.right() - 2, y);
    return glyph;
}

// The button shows only the glyph, so the tooltip is the only place the orientation is named. The
// fixed 30 x 30 size keeps both buttons equal whatever the layout offers.
TQvToolbarButton97* OrientationButton(const char* name, const QString& hint, bool landscape)
{
    auto* button = new TQvToolbarButton97;
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->SetGlyph(OrientationGlyph(landscape));
    button->SetDisplayMode(dmGlyphOnly);
    button->setFixedSize(30, 30);
    return button;
}

} // namespace

// Builds the widget tree once. The object names let the widgets be found by name. Widgets are
// created before their labels so that each label can take its edit as buddy.
void TPrintPreviewForm::CreateComponents()
{
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(588, 459);
    // The minimum size equals the starting size, so the form can grow but never shrink below its
    // first layout.
    setMinimumSize(588, 459);

    PreviewPanel = new TnfPanel;
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    PreviewPanel->SetBevelOuter(bvLowered);
    PreviewPanel->SetColor(clGray);
    PreviewPanel->setMinimumSize(200, 200);
    // The page picture is a child of the panel but sits in no layout. Its geometry therefore is
    // not managed by any layout.
    PreviewPageImage = new TPreviewPageImage(PreviewPanel);
    PreviewPageImage->setObjectName(QStringLiteral("PreviewPageImage"));
    // Events of the preview panel reach this form's eventFilter before the panel handles them.
    PreviewPanel->installEventFilter(this);

    MainPageControl = new QTabWidget;
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    LayoutSheet = new QWidget;
    LayoutSheet->setObjectName(QStringLiteral("LayoutSheet"));
    SettingsPageControl = new QStackedWidget;
    SettingsPageControl->setObjectName(QStringLiteral("SettingsPageControl"));
    // The image sheet takes stack index 0 and the thumbnail sheet index 1. Switching the visible
    // settings means picking one of these two indices.
    SettingsPageControl->addWidget(CreateImageSheet());
    SettingsPageControl->addWidget(CreateThumbSheet());
    auto* layoutBox = new QVBoxLayout(LayoutSheet);
    layoutBox->setContentsMargins(4, 4, 4, 4);
    layoutBox->addWidget(SettingsPageControl);
    MainPageControl->addTab(LayoutSheet, QStringLiteral("Layout"));
    MainPageControl->addTab(CreateCaptionsSheet(), QStringLiteral("Captions"));

    auto* side = new QVBoxLayout;
    side->addWidget(MainPageControl);
    side->addWidget(CreateSideControls());
    auto* buttons = new QHBoxLayout;
    SetupBtn = new QPushButton(QStringLiteral("Setup..."));
    SetupBtn->setObjectName(QStringLiteral("SetupBtn"));
    PrintBtn = new QPushButton(QStringLiteral("Print"));
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    // As the default button of the dialog, Print is pressed by Enter.
    PrintBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(SetupBtn);
    buttons->addStretch();
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CloseBtn);
    side->addLayout(buttons);

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    // The preview panel gets stretch 1 and the side column 0. Any extra width from resizing or
    // maximizing goes to the preview only.
    main->addWidget(PreviewPanel, 1);
    main->addLayout(side, 0);
}

QWidget* TPrintPreviewForm::CreateImageSheet()
{
    ImageSheet = new QWidget;
    ImageSheet->setObjectName(QStringLiteral("ImageSheet"));
    // Both radios end up children of ImageSheet, so Qt's auto-exclusivity lets only one be checked
    // at a time.
    FitToPageRadio = new QRadioButton(QStringLiteral("&Fit to page"));
    FitToPageRadio->setObjectName(QStringLiteral("FitToPageRadio"));
    CustomRadio = new QRadioButton(QStringLiteral("&Custom"));
    CustomRadio->setObjectName(QStringLiteral("CustomRadio"));
    // The edit is made before its label because the label needs it as buddy for the "&Margins"
    // mnemonic.
    FitToPageMarginsEdit = LengthEdit("FitToPageMarginsEdit");
    MarginsLabel = Label(QStringLiteral("&Margins:"), FitToPageMarginsEdit);
    FitToPageMarginsLabel = Label(QStringLiteral("inches"));
    ZoomEdit = PercentEdit("ZoomEdit");
    ZoomLabel = Label(QStringLiteral("&Zoom:"), ZoomEdit);
    ZoomPercentLabel = Label(QStringLiteral("(1...1000%)"));
    CenterVertCheck = new QCheckBox(QStringLiteral("Center &vertically"));
    CenterVertCheck->setObjectName(QStringLiteral("CenterVertCheck"));
    CenterHorzCheck = new QCheckBox(QStringLiteral("Center &horizontally"));
    CenterHorzCheck->setObjectName(QStringLiteral("CenterHorzCheck"));
    TopPosEdit = LengthEdit("TopPosEdit");
    TopLabel = Label(QStringLiteral("&Top:"), TopPosEdit);
    TopUnitLabel = Label(QStringLiteral("inches"));
    LeftPosEdit = LengthEdit("LeftPosEdit");
    LeftLabel = Label(QStringLiteral("&Left:"), LeftPosEdit);
    LeftUnitLabel = Label(QStringLiteral("inches"));

    // Three columns: caption, edit, unit text. The radios and check boxes span all three. The
    // stretch on row 8 pushes the rows to the top of the sheet.
    auto* grid = new QGridLayout(ImageSheet);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(FitToPageRadio, 0, 0, 1, 3);
    grid->addWidget(MarginsLabel, 1, 0);
    grid->addWidget(FitToPageMarginsEdit, 1, 1);
    grid->addWidget(FitToPageMarginsLabel, 1, 2);
    grid->addWidget(CustomRadio, 2, 0, 1, 3);
    grid->addWidget(ZoomLabel, 3, 0);
    grid->addWidget(ZoomEdit, 3, 1);
    grid->addWidget(ZoomPercentLabel, 3, 2);
    grid->addWidget(CenterVertCheck, 4, 0, 1, 3);
    grid->addWidget(CenterHorzCheck, 5, 0, 1, 3);
    grid->addWidget(TopLabel, 6, 0);
    grid->addWidget(TopPosEdit, 6, 1);
    grid->addWidget(TopUnitLabel, 6, 2);
    grid->addWidget(LeftLabel, 7, 0);
    grid->addWidget(LeftPosEdit, 7, 1);
    grid->addWidget(LeftUnitLabel, 7, 2);
    grid->setRowStretch(8, 1);
    return ImageSheet;
}

QWidget* TPrintPreviewForm::CreateThumbSheet()
{
    ThumbSheet = new QWidget;
    ThumbSheet->setObjectName(QStringLiteral("ThumbSheet"));
    // Only the edits and unit labels are stored in fields. The caption labels below are created
    // inline and cannot be reached afterwards.
    ThumbMarginsEdit = LengthEdit("ThumbMarginsEdit");
    ThumbMarginsUnitLabel = Label(QStringLiteral("inches"));
    ThumbHorzEdit = LengthEdit("ThumbHorzEdit");
    ThumbHorzUnitLabel = Label(QStringLiteral("inches"));
    ThumbVertEdit = LengthEdit("ThumbVertEdit");
    ThumbVertUnitLabel = Label(QStringLiteral("inches"));
    ThumbZoomEdit = PercentEdit("ThumbZoomEdit");

    auto* grid = new QGridLayout(ThumbSheet);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Label(QStringLiteral("&Margins:"), ThumbMarginsEdit), 0, 0);
    grid->addWidget(ThumbMarginsEdit, 0, 1);
    grid->addWidget(ThumbMarginsUnitLabel, 0, 2);
    // "Thumbnail interval" is a heading over the two spacing edits, so it has no buddy and spans
    // the row.
    grid->addWidget(Label(QStringLiteral("Thumbnail interval")), 1, 0, 1, 3);
    grid->addWidget(Label(QStringLiteral("&Horizontal:"), ThumbHorzEdit), 2, 0);
    grid->addWidget(ThumbHorzEdit, 2, 1);
    grid->addWidget(ThumbHorzUnitLabel, 2, 2);
    grid->addWidget(Label(QStringLiteral("&Vertical:"), ThumbVertEdit), 3, 0);
    grid->addWidget(ThumbVertEdit, 3, 1);
    grid->addWidget(ThumbVertUnitLabel, 3, 2);
    grid->addWidget(Label(QStringLiteral("&Zoom:"), ThumbZoomEdit), 4, 0);
    grid->addWidget(ThumbZoomEdit, 4, 1);
    grid->addWidget(Label(QStringLiteral("(1...1000%)")), 4, 2);
    grid->setRowStretch(5, 1);
    return ThumbSheet;
}

QWidget* TPrintPreviewForm::CreateCaptionsSheet()
{
    CaptionsSheet = new QWidget;
    CaptionsSheet->setObjectName(QStringLiteral("CaptionsSheet"));
    HeaderCheck = new QCheckBox(QStringLiteral("Hea&der:"));
    HeaderCheck->setObjectName(QStringLiteral("HeaderCheck"));
    FooterCheck = new QCheckBox(QStringLiteral("Foot&er:"));
    FooterCheck->setObjectName(QStringLiteral("FooterCheck"));
    HeaderCombo = new TQvHistoryComboBox;
    HeaderCombo->setObjectName(QStringLiteral("HeaderCombo"));
    FooterCombo = new TQvHistoryComboBox;
    FooterCombo->setObjectName(QStringLiteral("FooterCombo"));
    TitleHelpBtn = new TQvToolbarButton97;
    TitleHelpBtn->setObjectName(QStringLiteral("TitleHelpBtn"));
    TitleHelpBtn->SetCaption(QStringLiteral("?"));
    TitleHelpBtn->setToolTip(QStringLiteral("Header and Footer parameters"));
    ThumbPrintFileNamesCheck = new QCheckBox(QStringLiteral("Print File Names"));
    ThumbPrintFileNamesCheck->setObjectName(QStringLiteral("ThumbPrintFileNamesCheck"));
    ThumbPrintExtensionsCheck = new QCheckBox(QStringLiteral("with Extensions"));
    ThumbPrintExtensionsCheck->setObjectName(QStringLiteral("ThumbPrintExtensionsCheck"));

    // The header check shares row 0 with the help button, which is aligned right. Each combo spans
    // both columns on its own row below its check box.
    auto* grid = new QGridLayout(CaptionsSheet);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(HeaderCheck, 0, 0);
    grid->addWidget(TitleHelpBtn, 0, 1, Qt::AlignRight);
    grid->addWidget(HeaderCombo, 1, 0, 1, 2);
    grid->addWidget(FooterCheck, 2, 0, 1, 2);
    grid->addWidget(FooterCombo, 3, 0, 1, 2);
    grid->addWidget(ThumbPrintFileNamesCheck, 4, 0, 1, 2);
    grid->addWidget(ThumbPrintExtensionsCheck, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    return CaptionsSheet;
}

QWidget* TPrintPreviewForm::CreateSideControls()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);

    PageIndexEdit = new QSpinBox;
    PageIndexEdit->setObjectName(QStringLiteral("PageIndexEdit"));
    // Page numbers are one-based, from 1 to 1000.
    PageIndexEdit->setRange(1, 1000);
    // Stepped with the arrows only, never typed.
    if (auto* text = PageIndexEdit->findChild<QLineEdit*>())
        text->setReadOnly(true);
    // The count label starts as "of 1" and the spin box at its minimum, so the page controls read
    // "1 of 1" until they are changed.
    PageIndexLabel = Label(QStringLiteral("Current page:"), PageIndexEdit);
    PageCountLabel = Label(QStringLiteral("of 1"));
    PrintAllPagesCheckBox = new QCheckBox(QStringLiteral("Print all pages"));
    PrintAllPagesCheckBox->setObjectName(QStringLiteral("PrintAllPagesCheckBox"));
    grid->addWidget(PageIndexLabel, 0, 0);
    grid->addWidget(PageIndexEdit, 0, 1);
    grid->addWidget(PageCountLabel, 0, 2);
    grid->addWidget(PrintAllPagesCheckBox, 1, 0, 1, 3);

    // Both orientation buttons come from the same helper and differ only in name, tooltip and
    // glyph.
    PortraitBtn = OrientationButton("PortraitBtn", QStringLiteral("Portrait"), false);
    LandscapeBtn = OrientationButton("LandscapeBtn", QStringLiteral("Landscape"), true);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(PortraitBtn);
    orientation->addWidget(LandscapeBtn);
    orientation->addStretch();
    grid->addWidget(Label(QStringLiteral("Orientation:")), 2, 0);
    grid->addLayout(orientation, 2, 1, 1, 2);

    CopiesEdit = new QSpinBox;
    CopiesEdit->setObjectName(QStringLiteral("CopiesEdit"));
    // The number of copies has the same 1 to 1000 bounds as the page index.
    CopiesEdit->setRange(1, 1000);
    grid->addWidget(Label(QStringLiteral("C&opies:"), CopiesEdit), 3, 0);
    grid->addWidget(CopiesEdit, 3, 1);

    UnitCombo = new QComboBox;
    UnitCombo->setObjectName(QStringLiteral("UnitCombo"));
    // The combo index of each unit follows this order: 0 inches, 1 mm, 2 cm.
    UnitCombo->addItems({QStringLiteral("inches"), QStringLiteral("mm"), QStringLiteral("cm")});
    grid->addWidget(Label(QStringLiteral("&Units:"), UnitCombo), 4, 0);
    grid->addWidget(UnitCombo, 4, 1);

    InfoPanel = new TnfPanel;
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->SetBevelOuter(bvLowered);
    auto* info = new QGridLayout(InfoPanel);
    info->setContentsMargins(6, 4, 6, 4);
    info->setVerticalSpacing(1);
    // Three parallel arrays of four entries: the caption, the field to fill and its object name.
    // The loop writes each new label into its field through the pointer-to-pointer.
    const QString names[] = {QStringLiteral("Printer:"), QStringLiteral("Resolution:"), QStringLiteral("Paper size:"),
                             QStringLiteral("Unprintable area:")};
    QLabel** values[] = {&PrinterNameLabel, &ResolutionLabel, &PaperSizeLabel, &UnprintableAreaLabel};
    const char* valueNames[] = {"PrinterNameLabel", "ResolutionLabel", "PaperSizeLabel", "UnprintableAreaLabel"};
    for (int i = 0; i < 4; ++i) {
        *values[i] = new QLabel;
        (*values[i])->setObjectName(QString::fromLatin1(valueNames[i]));
        (*values[i])->setTextFormat(Qt::PlainText);
        // Caption in column 0 and value in column 1 on row i, so the four facts line up as a small
        // table.
        info->addWidget(Label(names[i]), i, 0);
        info->addWidget(*values[i], i, 1);
    }
    // The info panel spans all three columns on row 5, below the unit combo.
    grid->addWidget(InfoPanel, 5, 0, 1, 3);
    return box;
}
