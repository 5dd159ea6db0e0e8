/*
 * Shows a tool window that lists the header and footer macros with their meanings and the current
 * expanded header and footer values. One form at a time is kept in `paramInfoForm`:
 * ShowPrintParamInfo creates, fills and shows it on first use and only shows it afterwards,
 * SetHeaderValue and SetFooterValue update it while it exists, and FreePrintParamInfo deletes it.
 * The form reads its placement from the settings key when made and writes it back when destroyed.
 */
#include "viewer/printing/PrintPreviewParamInfo.h"

#include "controls/buttons/TbButton97.h"
#include "controls/forms/QvFormPosition.h"
#include "controls/panels/nfPanel.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/vcl/GraphicsQt.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A QPointer clears itself when the form is deleted, so every check here sees a deleted form as
// absent.
QPointer<TParamInfoForm> paramInfoForm;

// Pairs separated by "|": a macro, then its meaning, one pair per table row.
const QString PictureMacros = QStringLiteral(
    "&fn|file name|&fp|file path|&fs|file size|&fd|file date in short format|&ft|file time in short format|"
    "&fD|file date in long format|&fT|file time in long format|&p|current page number|&P|page count|"
    "&d|current date in short format|&t|current time in short format|&D|current date in long format|"
    "&T|current time in long format|&&|&|");
// Only the page and date/time macros, without the file ones.
const QString ThumbnailMacros = QStringLiteral(
    "&p|current page number|&P|page count|&d|current date in short format|&t|current time in short format|"
    "&D|current date in long format|&T|current time in long format|&&|&|");

// Even rows are a lighter shade of the tooltip colour.
constexpr TColor EvenRowColor = 0x00F4FFFF;

// Plain text, so an expanded value is shown as written and never read as rich text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TParamInfoForm::TParamInfoForm(QWidget* Owner, const QString& SettingsKey)
    : QDialog(Owner, Qt::Tool | Qt::WindowCloseButtonHint)
    , FSettingsKey(SettingsKey)
{
    setObjectName(QStringLiteral("ParamInfoForm"));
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
    BkPanel->SetBevelOuter(bvLowered);
    BkPanel->SetColor(clInfoBk);
    BkPanel->SetFullRepaint(false);
    BkPanel->SetHighlightBevelInnerColor(clBlack);
    BkPanel->SetShadowBevelInnerColor(clBlack);
    BkPanel->SetHighlightBevelOuterColor(clBlack);
    BkPanel->SetShadowBevelOuterColor(clBlack);

    InfoLabel = MakeLabel(BkPanel, "InfoLabel",
                          QStringLiteral("Header and Footer parameters. These parameters will be replaced with the "
                                         "actual data before printing. Current values:"));
    InfoLabel->setWordWrap(true);
    HeaderInfoLabel = MakeLabel(BkPanel, "HeaderInfoLabel", QStringLiteral("Header:"));
    FooterInfoLabel = MakeLabel(BkPanel, "FooterInfoLabel", QStringLiteral("Footer:"));
    // Stays on screen when ShowPrintParamInfo is given an empty value.
    HeaderLabel = MakeLabel(BkPanel, "HeaderLabel", QStringLiteral("<no value>"));
    FooterLabel = MakeLabel(BkPanel, "FooterLabel", QStringLiteral("<no value>"));
    // A long expanded header must not widen the window.
    for (QLabel* value : { HeaderLabel, FooterLabel })
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* bevel = new QFrame(BkPanel);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    // The 4 rows are replaced by FillMacroTable's row count, and the column widths by
    // FitToContents.
    InfoGrid = new QTableWidget(4, 2, BkPanel);
    InfoGrid->setObjectName(QStringLiteral("InfoGrid"));
    InfoGrid->setFrameShape(QFrame::NoFrame);
    InfoGrid->horizontalHeader()->hide();
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(16);
    InfoGrid->setColumnWidth(0, 154);
    InfoGrid->setColumnWidth(1, 156);
    InfoGrid->setShowGrid(false);
    InfoGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InfoGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without scroll bars every row and every text must fit: the grid asks for its contents.
    InfoGrid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    InfoGrid->setFocusPolicy(Qt::NoFocus);
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->setSelectionMode(QAbstractItemView::NoSelection);

    CloseBtn = new TQvToolbarButton97(BkPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->SetCaption(QStringLiteral("Close"));
    CloseBtn->SetDefault(true);
    CloseBtn->SetCancel(true);
    CloseBtn->SetModalResult(1);
    CloseBtn->setMinimumSize(58, 21);
    // Closing hides the window; it lives on until the print preview frees it.
    connect(CloseBtn, &QAbstractButton::clicked, this, &QWidget::hide);

    auto* values = new QGridLayout;
    values->addWidget(HeaderInfoLabel, 0, 0);
    values->addWidget(HeaderLabel, 0, 1);
    values->addWidget(FooterInfoLabel, 1, 0);
    values->addWidget(FooterLabel, 1, 1);
    values->setColumnStretch(1, 1);
    auto* close = new QHBoxLayout;
    close->addStretch(1);
    close->addWidget(CloseBtn);
    auto* rows = new QVBoxLayout(BkPanel);
    rows->setContentsMargins(13, 12, 10, 9);
    rows->addWidget(InfoLabel);
    rows->addLayout(values);
    rows->addWidget(bevel);
    rows->addWidget(InfoGrid, 1);
    rows->addLayout(close);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(BkPanel);
    FitToContents();

    // Made after FitToContents; the destructor writes to the same "ParamInfo" entry under the
    // settings key.
    FFormPosition = std::make_unique<TFormPositionSettings>();
    FFormPosition->LoadFromRegistry(FSettingsKey, QStringLiteral("ParamInfo"));
    FFormPosition->ApplyToForm(this);
}

TParamInfoForm::~TParamInfoForm()
{
    // The current placement is read before the save, so a save that fails still leaves nothing
    // half written in the form.
    FFormPosition->ReadFromForm(this);
    try {
        FFormPosition->SaveToRegistry(FSettingsKey, QStringLiteral("ParamInfo"));
    } catch (const std::exception&) {
        // A placement that cannot be stored is not worth an error while closing.
    }
}

// Kind 0 fills the picture macros, 1 the thumbnail ones; any other value leaves the table as it
// was. Word i goes to row (i-1)/2, column (i-1)%2: in PictureMacros word 1, "&fn", lands at row 0
// column 0 and word 2, "file name", at row 0 column 1.
void TParamInfoForm::FillMacroTable(int Kind)
{
    if (Kind != 0 && Kind != 1)
        return;
    const QString& table = Kind == 0 ? PictureMacros : ThumbnailMacros;
    const QChar quote(QLatin1Char('"'));
    const int n = QuotedWordCount(table, u"|", quote);
    // An odd word count rounds down here; its last word would fall on row n/2, which the break
    // below skips.
    InfoGrid->setRowCount(n / 2);
    for (int i = 1; i <= n; ++i) {
        const int column = (i - 1) % 2, row = (i - 1) / 2;
        if (row >= InfoGrid->rowCount())
            break;
        auto* item = new QTableWidgetItem(ExtractQuotedWord(i, table, u"|", quote));
        // Shading alternates by row, so both cells of a row share a colour.
        item->setBackground(ColorToQColor(row % 2 == 0 ? EvenRowColor : clInfoBk));
        InfoGrid->setItem(row, column, item);
    }
    // New texts change the widths the grid and window need.
    FitToContents();
}

// Sizes the grid to its texts and the window to the grid; called after building and after each
// refill.
void TParamInfoForm::FitToContents()
{
    InfoGrid->resizeColumnsToContents();
    // Some room after each text, and the two columns fill the grid's width.
    for (int column = 0; column < InfoGrid->columnCount(); ++column)
        InfoGrid->setColumnWidth(column, InfoGrid->columnWidth(column) + 8);
    InfoGrid->horizontalHeader()->setStretchLastSection(true);
    // With scroll bars off, the grid may never be smaller than all its rows and columns.
    InfoGrid->setMinimumSize(InfoGrid->sizeHint());
    // The designed size at least, and whatever the texts and the table need.
    layout()->activate();
    // 337 x 388 is a floor; a larger layout need raises it.
    setMinimumSize(QSize(337, 388).expandedTo(layout()->minimumSize()));
    resize(size().expandedTo(minimumSize()));
}

// Kind and the two values are applied only when the form is created; later calls show the existing
// form unchanged. The form has no owner, so it is a top-level window.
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
    // Deleting runs the destructor, which stores the placement; with no form this deletes null and
    // does nothing.
    delete paramInfoForm.data();
    paramInfoForm = nullptr;
}

// Null while no form exists.
TParamInfoForm* PrintParamInfoForm()
{
    return paramInfoForm.data();
}

// Does nothing while no form exists; SetFooterValue below works the same way.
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
