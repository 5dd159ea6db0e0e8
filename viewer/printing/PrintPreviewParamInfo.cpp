#include "viewer/printing/PrintPreviewParamInfo.h"

#include "controls/buttons/TbButton97.h"
#include "controls/forms/QvFormPosition.h"
#include "controls/panels/nfPanel.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/vcl/GraphicsQt.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>

namespace {

QPointer<TParamInfoForm> paramInfoForm;

const QString PictureMacros = QStringLiteral(
    "&fn|file name|&fp|file path|&fs|file size|&fd|file date in short format|&ft|file time in short format|"
    "&fD|file date in long format|&fT|file time in long format|&p|current page number|&P|page count|"
    "&d|current date in short format|&t|current time in short format|&D|current date in long format|"
    "&T|current time in long format|&&|&|");
const QString ThumbnailMacros = QStringLiteral(
    "&p|current page number|&P|page count|&d|current date in short format|&t|current time in short format|"
    "&D|current date in long format|&T|current time in long format|&&|&|");

// Even rows are a lighter shade of the tooltip colour.
constexpr TColor EvenRowColor = 0x00F4FFFF;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

} // namespace

TParamInfoForm::TParamInfoForm(QWidget* Owner, const QString& SettingsKey)
    : QDialog(Owner, Qt::Tool | Qt::WindowCloseButtonHint)
    , FSettingsKey(SettingsKey)
{
    setObjectName(QStringLiteral("ParamInfoForm"));
    setFixedSize(337, 388);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(clInfoBk, &pal));
    pal.setColor(QPalette::Base, ColorToQColor(clInfoBk, &pal));
    setPalette(pal);
    setAutoFillBackground(true);

    BkPanel = new TnfPanel(this);
    BkPanel->setObjectName(QStringLiteral("BkPanel"));
    BkPanel->setGeometry(rect());
    BkPanel->SetBevelOuter(bvLowered);
    BkPanel->SetColor(clInfoBk);
    BkPanel->SetFullRepaint(false);
    BkPanel->SetHighlightBevelInnerColor(clBlack);
    BkPanel->SetShadowBevelInnerColor(clBlack);
    BkPanel->SetHighlightBevelOuterColor(clBlack);
    BkPanel->SetShadowBevelOuterColor(clBlack);

    InfoLabel = MakeLabel(BkPanel, "InfoLabel",
                          QStringLiteral("Header and Footer parameters. These parameters will be replaced with the "
                                         "actual data before printing. Current values:"),
                          QRect(13, 12, 296, 26));
    InfoLabel->setWordWrap(true);
    HeaderInfoLabel = MakeLabel(BkPanel, "HeaderInfoLabel", QStringLiteral("Header:"), QRect(13, 44, 60, 13));
    FooterInfoLabel = MakeLabel(BkPanel, "FooterInfoLabel", QStringLiteral("Footer:"), QRect(13, 64, 60, 13));
    HeaderLabel = MakeLabel(BkPanel, "HeaderLabel", QStringLiteral("<no value>"), QRect(80, 44, 245, 13));
    FooterLabel = MakeLabel(BkPanel, "FooterLabel", QStringLiteral("<no value>"), QRect(80, 64, 245, 13));

    auto* bevel = new QFrame(BkPanel);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(13, 87, 314, 3);

    InfoGrid = new QTableWidget(4, 2, BkPanel);
    InfoGrid->setObjectName(QStringLiteral("InfoGrid"));
    InfoGrid->setGeometry(13, 104, 314, 243);
    InfoGrid->setFrameShape(QFrame::NoFrame);
    InfoGrid->horizontalHeader()->hide();
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(16);
    InfoGrid->setColumnWidth(0, 154);
    InfoGrid->setColumnWidth(1, 156);
    InfoGrid->setShowGrid(false);
    InfoGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InfoGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InfoGrid->setFocusPolicy(Qt::NoFocus);
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->setSelectionMode(QAbstractItemView::NoSelection);

    CloseBtn = new TQvToolbarButton97(BkPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->SetCaption(QStringLiteral("Close"));
    CloseBtn->SetDefault(true);
    CloseBtn->SetCancel(true);
    CloseBtn->SetModalResult(1);
    CloseBtn->setGeometry(269, 358, 58, 21);
    // Closing hides the window; it lives on until the print preview frees it.
    connect(CloseBtn, &QAbstractButton::clicked, this, &QWidget::hide);

    FFormPosition = std::make_unique<TFormPositionSettings>();
    FFormPosition->LoadFromRegistry(FSettingsKey, QStringLiteral("ParamInfo"));
    FFormPosition->ApplyToForm(this);
}

TParamInfoForm::~TParamInfoForm()
{
    FFormPosition->ReadFromForm(this);
    try {
        FFormPosition->SaveToRegistry(FSettingsKey, QStringLiteral("ParamInfo"));
    } catch (const std::exception&) {
        // A placement that cannot be stored is not worth an error while closing.
    }
}

void TParamInfoForm::FillMacroTable(int Kind)
{
    if (Kind != 0 && Kind != 1)
        return;
    const QString& table = Kind == 0 ? PictureMacros : ThumbnailMacros;
    const QChar quote(QLatin1Char('"'));
    const int n = QuotedWordCount(table, u"|", quote);
    InfoGrid->setRowCount(n / 2);
    for (int i = 1; i <= n; ++i) {
        const int column = (i - 1) % 2, row = (i - 1) / 2;
        if (row >= InfoGrid->rowCount())
            break;
        auto* item = new QTableWidgetItem(ExtractQuotedWord(i, table, u"|", quote));
        item->setBackground(ColorToQColor(row % 2 == 0 ? EvenRowColor : clInfoBk));
        InfoGrid->setItem(row, column, item);
    }
}

void ShowPrintParamInfo(const QString& SettingsKey, const QString& HeaderValue, const QString& FooterValue, int Kind)
{
    if (!paramInfoForm) {
        paramInfoForm = new TParamInfoForm(nullptr, SettingsKey);
        paramInfoForm->FillMacroTable(Kind);
        if (!HeaderValue.isEmpty())
            paramInfoForm->HeaderLabel->setText(HeaderValue);
        if (!FooterValue.isEmpty())
            paramInfoForm->FooterLabel->setText(FooterValue);
    }
    paramInfoForm->show();
}

void FreePrintParamInfo()
{
    delete paramInfoForm.data();
    paramInfoForm = nullptr;
}

TParamInfoForm* PrintParamInfoForm()
{
    return paramInfoForm.data();
}

void SetHeaderValue(const QString& Text)
{
    if (paramInfoForm)
        paramInfoForm->HeaderLabel->setText(Text);
}

void SetFooterValue(const QString& Text)
{
    if (paramInfoForm)
        paramInfoForm->FooterLabel->setText(Text);
}
