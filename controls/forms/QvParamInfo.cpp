/*
 * Implements a tool window that lists pairs of macros and meanings in a two-column table, in the
 * tooltip background colour. A single instance is held in a guarded pointer. ShowParamInfo creates
 * and fills it once; later calls only show it and ignore new text, list, size and registry
 * location. FreeParamInfo deletes it. The constructor loads and applies the saved placement, and
 * the destructor reads and stores it.
 */
#include "controls/forms/QvParamInfo.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>

#include "controls/forms/QvFormPosition.h"
#include "controls/buttons/TbButton97.h"
#include "foundation/QvUtils/QvUtils.h"
#include "controls/panels/nfPanel.h"

namespace {

// A QPointer becomes null by itself when the window is destroyed, so the next ShowParamInfo
// creates a new one.
QPointer<TQvParamInfoForm> paramInfoForm;

// Even rows are a lighter shade of the tooltip colour.
constexpr TColor EvenRowColor = 0x00F4FFFF;

} // namespace

TQvParamInfoForm::TQvParamInfoForm(
    QWidget* owner, int width, int height, const QString& registryPath, const QString& key)
    : QDialog(owner, Qt::Tool | Qt::WindowCloseButtonHint)
    , FRegistryPath(registryPath)
    , FKey(key)
{
    resize(width, height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(clInfoBk, &pal));
    setPalette(pal);

    BkPanel = new TnfPanel(this);
    BkPanel->setObjectName(QStringLiteral("BkPanel"));
    // A lowered bevel with black inner and outer colours frames the panel with a thin dark edge.
    BkPanel->SetBevelOuter(bvLowered);
    BkPanel->SetHighlightBevelInnerColor(clBlack);
    BkPanel->SetShadowBevelInnerColor(clBlack);
    BkPanel->SetHighlightBevelOuterColor(clBlack);
    BkPanel->SetShadowBevelOuterColor(clBlack);
    BkPanel->SetColor(clInfoBk);
    BkPanel->SetFullRepaint(false);

    InfoLabel = new QLabel(BkPanel);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* bevel = new QFrame(BkPanel);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    // Starts with no rows and two columns; Fill sets the row count.
    InfoGrid = new QTableWidget(0, 2, BkPanel);
    InfoGrid->setObjectName(QStringLiteral("InfoGrid"));
    InfoGrid->setFrameShape(QFrame::NoFrame);
    InfoGrid->horizontalHeader()->hide();
    InfoGrid->verticalHeader()->hide();
    // Rows are 16 pixels high, with no headers, scroll bars, focus, editing or selection, so the
    // table only displays.
    InfoGrid->verticalHeader()->setDefaultSectionSize(16);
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
    // close() hides the dialog; the object and its filled table stay for the next ShowParamInfo.
    connect(CloseBtn, &QAbstractButton::clicked, this, &QWidget::close);

    // Stored before PlaceControls, which positions it.
    FBevel = bevel;
    PlaceControls();

    FFormPosition = std::make_unique<TFormPositionSettings>();
    // Loaded after the controls exist, because setGeometry in ApplyToForm triggers resizeEvent,
    // which places them.
    FFormPosition->LoadFromRegistry(FRegistryPath, FKey);
    FFormPosition->ApplyToForm(this);
}

TQvParamInfoForm::~TQvParamInfoForm()
{
    // Read in the destructor body, while the widget's geometry is still valid.
    FFormPosition->ReadFromForm(this);
    // Save failures are swallowed, so the destructor never throws.
    try {
        FFormPosition->SaveToRegistry(FRegistryPath, FKey);
    } catch (const std::exception&) {
        // A placement that cannot be stored is not worth an error at close.
    }
}

void TQvParamInfoForm::PlaceControls()
{
    // The places of the designed layout, anchored to the window's edges.
    const int w = width(), h = height();
    BkPanel->setGeometry(rect());
    // Uses 13-pixel side margins, and max(0, ...) avoids negative sizes in a tiny window; the grid
    // leaves 69 pixels above and 44 below, so a height of 300 gives a grid 187 high.
    InfoLabel->setGeometry(13, 12, std::max(0, w - 26), 33);
    FBevel->setGeometry(13, 52, std::max(0, w - 26), 2);
    InfoGrid->setGeometry(13, 69, std::max(0, w - 26), std::max(0, h - 69 - 44));
    CloseBtn->setGeometry(w - 71, h - 37, 58, 21);
}

void TQvParamInfoForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceControls();
}

void TQvParamInfoForm::Fill(const QString& text, const QString& list)
{
    InfoLabel->setText(text);
    // With two columns, n words give n/2 rows: "a|b|c|d|e" is 5 words and 2 rows, and "e" is
    // dropped.
    const int n = QuotedWordCount(list, u"|", QLatin1Char('"'));
    const int colCount = InfoGrid->columnCount();
    InfoGrid->setRowCount(n / colCount);
    for (int i = 1; i <= n; ++i) {
        // Word i goes to row (i-1)/2 and column (i-1)%2, so word 3 lands in row 1, column 0.
        const int col = (i - 1) % 2, row = (i - 1) / 2;
        if (row >= InfoGrid->rowCount())
            break; // an odd last word has no row
        auto* item = new QTableWidgetItem(ExtractQuotedWord(i, list, u"|", QLatin1Char('"')));
        // Rows 0, 2, 4 and so on get the lighter colour, and odd rows the plain tooltip colour.
        item->setBackground(ColorToQColor(row % 2 == 0 ? EvenRowColor : clInfoBk));
        InfoGrid->setItem(row, col, item);
    }
}

void TQvParamInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Splits the columns evenly once the grid has its shown width; an odd width leaves one pixel
    // unused.
    const int half = InfoGrid->width() / 2;
    InfoGrid->setColumnWidth(0, half);
    InfoGrid->setColumnWidth(1, half);
}

void TQvParamInfoForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Brings the window to the front whenever it becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        raise();
}

void ShowParamInfo(
    const QString& registryPath, const QString& key, const QString& text, const QString& list, int width, int height)
{
    // Only the first call uses width, height, registry path, key, text and list.
    if (!paramInfoForm) {
        paramInfoForm = new TQvParamInfoForm(nullptr, width, height, registryPath, key);
        paramInfoForm->Fill(text, list);
    }
    paramInfoForm->show();
}

void FreeParamInfo()
{
    // Deleting a null pointer does nothing; otherwise the destructor saves the placement.
    delete paramInfoForm.data();
    paramInfoForm = nullptr;
}

TQvParamInfoForm* ParamInfoForm()
{
    return paramInfoForm.data();
}
