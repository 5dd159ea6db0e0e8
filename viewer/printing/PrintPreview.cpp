/*
 * Print preview dialog for one picture (mode 0), whose frames are its pages, or for a thumbnail
 * list spread over pages (mode 1). Settings live in FUserParams, with lengths in inches. A
 * control's signal writes its setting unless FSyncing is set, and the setting's change event
 * writes the value back into its control inside Sync, then redraws through AfterChange.
 * FGraphicPageParams lays the page out from the user and printer parameters, and DrawPreview
 * renders the current page, scaled to PreviewPanel, into FPreviewBitmap for TPreviewPageImage. The
 * constructor loads settings without drawing; Prepare must set the source and draw before exec;
 * the destructor stores the settings.
 */
#include "viewer/printing/PrintPreview.h"

#include "controls/buttons/TbButton97.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/editors/QvHistoryCombo.h"
#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvFormPosition.h"
#include "controls/panels/nfPanel.h"
#include "foundation/QvUtils/QvUtils.h"
#include "imaging/core/QvGraphicUtils.h"
#include "imaging/resample/QvGraphicAntiAliasingNG.h"
#include "platform/vcl/GraphicsQt.h"
#include "viewer/printing/GraphicUtils.h"
#include "viewer/printing/PrintPreviewCommon.h"
#include "viewer/printing/PrintPreviewOut.h"
#include "viewer/printing/PrintPreviewParamInfo.h"
#include "viewer/printing/PrintPreviewStrings.h"
#include "viewer/printing/QvThumbList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QWheelEvent>

#include <cmath>

using namespace PrintPreviewStrings;

namespace {

// Length factors [from][to] between inches, millimetres and centimetres, and per unit the decimals
// a converted value keeps and the spin step of the length edits.
constexpr float LengthFactors[3][3] = {{1, 25.4f, 2.54f}, {0.03937008f, 1, 0.1f}, {0.3937008f, 10, 1}};
// Converting 1 inch keeps 1 decimal in millimetres (25.4) and 2 in centimetres (2.54). Inches keep
// 2, which is also the precision every setting gets when read back from an edit.
constexpr int LengthDecimals[3] = {2, 1, 2};
constexpr double LengthIncrements[3] = {0.1, 1, 0.1};

// Colours of the preview: the bands outside the printable area, and the printable outline's edges.
constexpr TColor BandColor = 0xF1F1F1;
constexpr TColor EdgeInsideColor = 0xFF0000;   // blue: the picture stays inside
constexpr TColor EdgeOnColor = 0x008000;       // green: the picture's edge lies on it
constexpr TColor EdgeBeyondColor = 0x0000FF;   // red: the picture goes beyond it

// Any unit outside 0..2 falls back to inches, so every index into the unit tables and into
// UnitName's names stays in range.
int ValidUnit(int unit) { return unit >= 0 && unit <= 2 ? unit : 0; }

// Null for no graphic or for one without the multi-frame interface; the page functions then treat
// the picture as one page at index 0.
ComPtr<IMultiFrameGraphic> MultiFrameOf(TGraphic* graphic)
{
    return graphic ? QueryGraphicInterface<IMultiFrameGraphic>(GraphicAsUnknown(graphic)) : ComPtr<IMultiFrameGraphic>();
}

// The colour of a printable edge against the picture's edge on that side; outwardIsLess says
// that outside lies towards smaller coordinates (the left and top sides).
TColor EdgeColor(int imageEdge, int printableEdge, bool outwardIsLess)
{
    // Example on the left side (outwardIsLess): picture left 10 and printable left 12 gives 10 <
    // 12, so red. On the right side, picture right 100 and printable right 90 gives 100 > 90, also
    // red. Equal values give green.
    if (imageEdge == printableEdge)
        return EdgeOnColor;
    const bool beyond = outwardIsLess ? imageEdge < printableEdge : imageEdge > printableEdge;
    return beyond ? EdgeBeyondColor : EdgeInsideColor;
}

// Only the list items, in order; the combo's edit text is not among them.
QStringList ItemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

} // namespace

// ---- Page image --------------------------------------------------------------------------------

void TPreviewPageImage::SetImage(const QImage& image)
{
    // paintEvent draws the image unscaled at the widget's top-left, so DrawPreview gives the
    // widget the page's size before handing over the image.
    image_ = image;
    update();
}

void TPreviewPageImage::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

// ---- Creation and end --------------------------------------------------------------------------

TPrintPreviewForm::TPrintPreviewForm(QWidget* Owner, const QString& SettingsKey)
    : QDialog(Owner)
    , FSettingsKey(SettingsKey)
{
    // Every settings load and save below uses this key, so an empty one is refused before anything
    // is built.
    if (SettingsKey.isEmpty())
        throw Exception(SRegistryPathNotSpecified);
    setObjectName(QStringLiteral("PrintPreviewForm"));
    SetDefaultGuiFont(this);
    // The controls must exist before SubscribeToSettings and ConnectControls, which capture their
    // pointers in lambdas.
    CreateComponents();
    FDisplayedUnit = 0;
    FPlacement = std::make_unique<TFormPositionSettings>();
    // The layout reads the form's own parameter objects through these pointers, so later changes
    // to them reach the drawing directly.
    FGraphicPageParams.UserParams = &FUserParams;
    FGraphicPageParams.PrinterPageParams = &FPrinterPageParams;
    FPreviewBitmap.SetPixelFormat(TPixelFormat::pf32bit);
    SubscribeToSettings();
    ConnectControls();

    // The notifications fired by loading bring the controls in line without drawing.
    FLoading = true;
    // Clears FLoading when the constructor ends, even if loading throws. While the flag is set,
    // AfterChange, the units event and the panel's resize filter skip their drawing, so the events
    // fired by loading only set the controls.
    struct ClearLoading {
        bool& flag;
        ~ClearLoading() { flag = false; }
    } clearLoading{FLoading};
    // Placement goes first, so the resize it causes arrives while FLoading still blocks
    // DrawPreview.
    FPlacement->LoadFromRegistry(FSettingsKey, QStringLiteral("Placement"));
    FPlacement->ApplyToForm(this);
    FUserParams.LoadFromRegistry(FSettingsKey);
}

TPrintPreviewForm::~TPrintPreviewForm()
{
    // The controls die after this object's fields: they must not call back into them.
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
    FreePrintParamInfo();
    try {
        // The form's current position is read before saving, so the size and place left at closing
        // are what the next dialog restores.
        FPlacement->ReadFromForm(this);
        FPlacement->SaveToRegistry(FSettingsKey, QStringLiteral("Placement"));
        FUserParams.SaveToRegistry(FSettingsKey);
    } catch (const std::exception&) {
        // Settings that cannot be stored are not worth an error while the window closes.
    }
}

void TPrintPreviewForm::done(int result)
{
    // Every way of closing keeps the texts in their histories.
    for (TQvHistoryComboBox* combo : {HeaderCombo, FooterCombo})
        if (!combo->currentText().isEmpty())
            combo->AddToHistory(combo->currentText());
    QDialog::done(result);
}

// Value 1 selects the thumbnail settings page and every other value the picture page; FMode keeps
// the value as given, and the rest of the code tests it against 0 and 1.
void TPrintPreviewForm::SetMode(int Value)
{
    FMode = Value;
    SettingsPageControl->setCurrentIndex(Value == 1 ? 1 : 0);
}

void TPrintPreviewForm::Prepare(int Mode, TGraphic* Graphic, TPrinterOrientation Orientation, bool SetOrientation,
                                TQvThumbList* Thumbs, const TPrintPreviewFileInfo& FileInfo)
{
    SetMode(Mode);
    // The frame index is copied from the caller's graphic to the form's copy, so the preview opens
    // on the frame the caller was showing. The thumbnail list is only kept as a pointer.
    if (Mode == 0) {
        FPicture.SetGraphic(Graphic);
        ComPtr<IMultiFrameGraphic> source = MultiFrameOf(Graphic);
        ComPtr<IMultiFrameGraphic> copy = MultiFrameOf(FPicture.Graphic());
        if (source && copy)
            copy->SetFrameIndex(source->GetFrameIndex());
        FFileInfo = FileInfo;
    } else {
        FThumbs = Thumbs;
    }
    if (SetOrientation)
        this->SetOrientation(Orientation);
    // The panel takes its size before the first drawing, shown or not.
    layout()->activate();
    // FInitializing makes UnitsChanged run even when the shown unit already matches the setting,
    // so the length edits get their step. Loading skipped that work, and these calls do the first
    // drawing and fill the labels and controls.
    FInitializing = true;
    UpdatePrintButton();
    RefreshPreview();
    UnitsChanged();
    UpdatePageControls();
    UpdateControls();
    FInitializing = false;
}

const QImage& TPrintPreviewForm::PreviewImage() const
{
    return FPreviewBitmap.Image();
}

QRect TPrintPreviewForm::PageRect() const
{
    return PreviewPageImage->geometry();
}

// ---- Settings and controls ---------------------------------------------------------------------

template <class Apply>
void TPrintPreviewForm::Sync(Apply apply)
{
    // The previous value is restored rather than cleared, so a nested Sync does not reopen the
    // handlers early. An exception restores it before being rethrown. While set, the handlers in
    // ConnectControls ignore their signals, so writing a setting into its control does not write
    // it back.
    const bool old = FSyncing;
    FSyncing = true;
    try {
        apply();
    } catch (...) {
        FSyncing = old;
        throw;
    }
    FSyncing = old;
}

void TPrintPreviewForm::AfterChange(bool refresh, bool enable, bool clamp)
{
    // Nothing happens while loading. Clamping comes first, so the redraw never uses a thumbnail
    // page beyond the new count.
    if (FLoading)
        return;
    if (clamp)
        ClampThumbPage();
    if (refresh)
        RefreshPreview();
    if (enable)
        UpdateControls();
}

void TPrintPreviewForm::ClampThumbPage()
{
    // Example: on page index 2 of 3, a larger thumbnail zoom that leaves 2 pages sends the preview
    // back to page 0.
    if (FMode == 1 && GetPreviewPageCount() <= FThumbPage)
        FThumbPage = 0;
}

void TPrintPreviewForm::SubscribeToSettings()
{
    TUserParams& u = FUserParams;
    // The mode's radio button is checked inside Sync, so its toggled handler does not set the mode
    // again. Redraw and re-enable follow, because the mode decides which edits are active.
    u.OnModeChange = [this](TObject*) {
        Sync([&] { (FUserParams.Mode() == 0 ? FitToPageRadio : CustomRadio)->setChecked(true); });
        AfterChange(true, true, false);
    };
    // The three thumbnail lengths clamp the page, because they change how many thumbnails fit on
    // one. The picture lengths only redraw.
    auto length = [this](TQvCxSpinEdit* edit, float (TUserParams::*get)() const, bool clamp) {
        return [this, edit, get, clamp](TObject*) {
            // The edit is rewritten only when its value, read back in inches, differs. An edit the
            // user is typing in thus keeps its text once its value matches the setting it just
            // produced.
            Sync([&] { WriteLengthEditIfChanged(edit, (FUserParams.*get)()); });
            AfterChange(true, false, clamp);
        };
    };
    u.OnFMarginsChange = length(FitToPageMarginsEdit, &TUserParams::FMargins, false);
    u.OnLeftChange = length(LeftPosEdit, &TUserParams::Left, false);
    u.OnTopChange = length(TopPosEdit, &TUserParams::Top, false);
    u.OnThumbMarginsChange = length(ThumbMarginsEdit, &TUserParams::ThumbMargins, true);
    u.OnThumbHorzChange = length(ThumbHorzEdit, &TUserParams::ThumbHorz, true);
    u.OnThumbVertChange = length(ThumbVertEdit, &TUserParams::ThumbVert, true);
    u.OnZoomChange = [this](TObject*) {
        Sync([&] { ZoomEdit->setValue(FUserParams.Zoom()); });
        AfterChange(true, false, false);
    };
    u.OnThumbZoomChange = [this](TObject*) {
        Sync([&] { ThumbZoomEdit->setValue(FUserParams.ThumbZoom()); });
        AfterChange(true, false, true);
    };
    // The centring boxes redraw and re-enable, since they switch the Left and Top edits. AllPages
    // neither redraws nor re-enables. The file-name and extension boxes redraw only.
    auto check = [this](QCheckBox* box, bool (TUserParams::*get)() const, bool refresh, bool enable) {
        return [this, box, get, refresh, enable](TObject*) {
            Sync([&] { box->setChecked((FUserParams.*get)()); });
            AfterChange(refresh, enable, false);
        };
    };
    u.OnCenterHorzChange = check(CenterHorzCheck, &TUserParams::CenterHorz, true, true);
    u.OnCenterVertChange = check(CenterVertCheck, &TUserParams::CenterVert, true, true);
    u.OnAllPagesChange = check(PrintAllPagesCheckBox, &TUserParams::AllPages, false, false);
    u.OnThumbPrintFileNamesChange = check(ThumbPrintFileNamesCheck, &TUserParams::ThumbPrintFileNames, true, false);
    u.OnThumbPrintExtensionsChange = check(ThumbPrintExtensionsCheck, &TUserParams::ThumbPrintExtensions, true, false);
    // The header or footer check box also enables its combo, so the text can only be edited while
    // that line is printed.
    auto line = [this](QCheckBox* box, TQvHistoryComboBox* combo, bool (TUserParams::*get)() const) {
        return [this, box, combo, get](TObject*) {
            Sync([&] {
                box->setChecked((FUserParams.*get)());
                combo->setEnabled((FUserParams.*get)());
            });
            AfterChange(true, false, false);
        };
    };
    u.OnHeaderChange = line(HeaderCheck, HeaderCombo, &TUserParams::Header);
    u.OnFooterChange = line(FooterCheck, FooterCombo, &TUserParams::Footer);
    u.OnHeaderTextChange = [this](TObject*) {
        Sync([&] {
            // The edit text is replaced only when it differs, so typing, which set this text
            // through editTextChanged, is not overwritten.
            if (HeaderCombo->currentText() != FUserParams.HeaderText())
                HeaderCombo->setEditText(FUserParams.HeaderText());
            SetHeaderValue(FGraphicPageParams.ExpandMacros(FUserParams.HeaderText()));
        });
        AfterChange(true, false, false);
    };
    u.OnFooterTextChange = [this](TObject*) {
        Sync([&] {
            if (FooterCombo->currentText() != FUserParams.FooterText())
                FooterCombo->setEditText(FUserParams.FooterText());
            SetFooterValue(FGraphicPageParams.ExpandMacros(FUserParams.FooterText()));
        });
        AfterChange(true, false, false);
    };
    // The list is rebuilt only when its items differ from the setting. clear() also empties the
    // edit text, so the text is saved first and put back. These events do not redraw, since the
    // history does not appear on the page.
    auto history = [this](TQvHistoryComboBox* combo, const TStrings* (TUserParams::*get)() const) {
        return [this, combo, get](TObject*) {
            Sync([&] {
                const QStringList lines = (FUserParams.*get)()->ToStringList();
                if (ItemsOf(combo) == lines)
                    return;
                const QString text = combo->currentText();
                combo->clear();
                combo->addItems(lines);
                combo->setEditText(text);
            });
        };
    };
    u.OnHeaderLinesChange = history(HeaderCombo, &TUserParams::HeaderLines);
    u.OnFooterLinesChange = history(FooterCombo, &TUserParams::FooterLines);
    u.OnUnitsChange = [this](TObject*) {
        // The combo follows the setting even while loading. The labels and the edits' conversion
        // from FDisplayedUnit wait until loading ends or until Prepare.
        Sync([&] { UnitCombo->setCurrentIndex(ValidUnit(FUserParams.Units())); });
        if (FLoading)
            return;
        UpdateInfo();
        UnitsChanged();
    };
}

void TPrintPreviewForm::ConnectControls()
{
    // Only the button being checked sets the mode, so the other button's uncheck does not set it a
    // second time.
    auto radio = [this](QRadioButton* button, uint8_t mode) {
        connect(button, &QRadioButton::toggled, this, [this, mode](bool checked) {
            if (!FSyncing && checked)
                FUserParams.SetMode(mode);
        });
    };
    radio(FitToPageRadio, 0);
    radio(CustomRadio, 1);
    // Each edit shows the displayed unit, and ReadLengthEdit turns it into inches with 2 decimals.
    // Example: 25 mm becomes 25 × 0.03937008 = 0.984…, stored as 0.98.
    auto length = [this](TQvCxSpinEdit* edit, void (TUserParams::*set)(float)) {
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this, edit, set](double) {
            if (!FSyncing)
                (FUserParams.*set)(ReadLengthEdit(edit));
        });
    };
    length(FitToPageMarginsEdit, &TUserParams::SetFMargins);
    length(LeftPosEdit, &TUserParams::SetLeft);
    length(TopPosEdit, &TUserParams::SetTop);
    length(ThumbMarginsEdit, &TUserParams::SetThumbMargins);
    length(ThumbHorzEdit, &TUserParams::SetThumbHorz);
    length(ThumbVertEdit, &TUserParams::SetThumbVert);
    auto percent = [this](TQvCxSpinEdit* edit, void (TUserParams::*set)(int)) {
        // Zoom settings are whole percentages: the edit's value is rounded to an int.
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this, set](double value) {
            if (!FSyncing)
                (FUserParams.*set)(int(Round(value)));
        });
    };
    percent(ZoomEdit, &TUserParams::SetZoom);
    percent(ThumbZoomEdit, &TUserParams::SetThumbZoom);
    auto check = [this](QCheckBox* box, void (TUserParams::*set)(bool)) {
        connect(box, &QCheckBox::toggled, this, [this, set](bool checked) {
            if (!FSyncing)
                (FUserParams.*set)(checked);
        });
    };
    check(CenterVertCheck, &TUserParams::SetCenterVert);
    check(CenterHorzCheck, &TUserParams::SetCenterHorz);
    check(HeaderCheck, &TUserParams::SetHeader);
    check(FooterCheck, &TUserParams::SetFooter);
    check(ThumbPrintFileNamesCheck, &TUserParams::SetThumbPrintFileNames);
    check(ThumbPrintExtensionsCheck, &TUserParams::SetThumbPrintExtensions);
    check(PrintAllPagesCheckBox, &TUserParams::SetAllPages);
    auto text = [this](TQvHistoryComboBox* combo, void (TUserParams::*setText)(const QString&),
                       void (TUserParams::*setLines)(const TStrings*)) {
        // Typing sets the text setting. A history change copies the combo's whole item list into
        // the lines setting, through a temporary TStringList.
        connect(combo, &QComboBox::editTextChanged, this, [this, setText](const QString& value) {
            if (!FSyncing)
                (FUserParams.*setText)(value);
        });
        combo->OnHistoryChanged = [this, combo, setLines](QObject*) {
            if (FSyncing)
                return;
            TStringList lines;
            lines.AddStrings(ItemsOf(combo));
            (FUserParams.*setLines)(&lines);
        };
    };
    text(HeaderCombo, &TUserParams::SetHeaderText, &TUserParams::SetHeaderLines);
    text(FooterCombo, &TUserParams::SetFooterText, &TUserParams::SetFooterLines);
    connect(UnitCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1, as reported for an emptied combo, is ignored.
        if (!FSyncing && index >= 0)
            FUserParams.SetUnits(uint8_t(index));
    });
    // Orientation and copies go to the printer itself, not to FUserParams. Copies cause no redraw;
    // orientation redraws through SetOrientation.
    connect(PortraitBtn, &QAbstractButton::clicked, this, [this] { SetOrientation(poPortrait); });
    connect(LandscapeBtn, &QAbstractButton::clicked, this, [this] { SetOrientation(poLandscape); });
    connect(CopiesEdit, &QSpinBox::valueChanged, this, [](int value) { Printer()->SetCopies(value); });
    // After an accepted setup dialog the printer's paper, orientation and copies may differ, so
    // the preview and the controls, which read them from the printer, are refreshed.
    connect(SetupBtn, &QAbstractButton::clicked, this, [this] {
        if (Printer()->ExecuteSetupDialog(this)) {
            RefreshPreview();
            UpdateControls();
        }
    });
    connect(TitleHelpBtn, &QAbstractButton::clicked, this, [this] {
        ShowPrintParamInfo(FSettingsKey, FGraphicPageParams.ExpandMacros(FUserParams.HeaderText()),
                           FGraphicPageParams.ExpandMacros(FUserParams.FooterText()), FMode);
    });
    // The edit counts pages from 1 and SetPreviewPageIndex from 0. Values set by
    // UpdatePageControls inside Sync are ignored.
    connect(PageIndexEdit, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FSyncing)
            SetPreviewPageIndex(value - 1);
    });
    // Print only accepts the dialog; ShowPrintPreview does the printing after exec returns.
    connect(PrintBtn, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TPrintPreviewForm::SetOrientation(TPrinterOrientation Orientation)
{
    // The printer is set first, so the page count and the layout read the new paper orientation.
    // This bypasses AfterChange, so the clamp and redraw happen even during Prepare.
    Printer()->SetOrientation(Orientation);
    PortraitBtn->SetDown(Orientation == poPortrait);
    LandscapeBtn->SetDown(Orientation == poLandscape);
    ClampThumbPage();
    RefreshPreview();
}

// ---- Lengths -----------------------------------------------------------------------------------

float TPrintPreviewForm::ConvertLength(int FromUnit, int ToUnit, float Value)
{
    // Example: 1.5 inches to millimetres is 1.5 × 25.4 = 38.1, scaled by 10 to 381, rounded and
    // divided back to 38.1. 25 mm to inches is 0.984…, scaled by 100 and rounded to 98, giving
    // 0.98.
    FromUnit = ValidUnit(FromUnit);
    ToUnit = ValidUnit(ToUnit);
    const double scale = std::pow(10.0, LengthDecimals[ToUnit]);
    const float converted = Value * LengthFactors[FromUnit][ToUnit];
    return float(double(Round(double(converted) * scale)) / scale);
}

float TPrintPreviewForm::ReadLengthEdit(TQvCxSpinEdit* Edit) const
{
    return ConvertLength(FUserParams.Units(), 0, float(Edit->value()));
}

void TPrintPreviewForm::WriteLengthEdit(TQvCxSpinEdit* Edit, float Inches)
{
    Edit->setValue(ConvertLength(0, FUserParams.Units(), Inches));
}

void TPrintPreviewForm::WriteLengthEditIfChanged(TQvCxSpinEdit* Edit, float Inches)
{
    // The comparison is made in inches after ReadLengthEdit's rounding to 2 decimals, so
    // differences below that precision do not rewrite the edit.
    if (ReadLengthEdit(Edit) != Inches)
        WriteLengthEdit(Edit, Inches);
}

QString TPrintPreviewForm::UnitName() const
{
    static const QString names[] = {SInches, SMillimeters, SCentimeters};
    return names[ValidUnit(FUserParams.Units())];
}

void TPrintPreviewForm::UnitsChanged()
{
    // Returns unless the unit has changed since it was last shown, except during Prepare. Each
    // edit's value is converted from the previous unit inside Sync, so the settings, still in
    // inches, are not written. Example: 1.00 in shows as 25.4 mm, then changing to centimetres
    // gives 25.4 × 0.1 = 2.54.
    if (!FInitializing && FDisplayedUnit == FUserParams.Units())
        return;
    Sync([&] {
        const int old = FDisplayedUnit;
        FDisplayedUnit = ValidUnit(FUserParams.Units());
        for (TQvCxSpinEdit* edit :
             {FitToPageMarginsEdit, TopPosEdit, LeftPosEdit, ThumbMarginsEdit, ThumbHorzEdit, ThumbVertEdit}) {
            edit->setSingleStep(LengthIncrements[FDisplayedUnit]);
            edit->setValue(ConvertLength(old, FDisplayedUnit, float(edit->value())));
        }
    });
}

// ---- Pages -------------------------------------------------------------------------------------

int TPrintPreviewForm::GetPreviewPageCount()
{
    if (FMode == 0) {
        ComPtr<IMultiFrameGraphic> frames = MultiFrameOf(FPicture.Graphic());
        // A picture shows at least one page, even if it reports zero frames.
        return frames ? std::max(1, frames->GetFrameCount()) : 1;
    }
    if (!FThumbs || FThumbs->Count() == 0)
        return 1;
    // The page params get the thumbnail list first, so the page of the last thumbnail is computed
    // for this list. Pages count from 0. Example: the last thumbnail on page 2 gives 3 pages.
    FGraphicPageParams.Thumbnails = FThumbs;
    return FGraphicPageParams.GetThumbPage(FThumbs->Count() - 1) + 1;
}

int TPrintPreviewForm::GetPreviewPageIndex()
{
    if (FMode == 0) {
        ComPtr<IMultiFrameGraphic> frames = MultiFrameOf(FPicture.Graphic());
        return frames ? frames->GetFrameIndex() : 0;
    }
    return FThumbPage;
}

void TPrintPreviewForm::SetPreviewPageIndex(int Index)
{
    // The current index and anything out of range are ignored, so wheel steps past either end do
    // nothing.
    if (Index == GetPreviewPageIndex() || Index < 0 || Index >= GetPreviewPageCount())
        return;
    if (FMode == 0) {
        // A new frame makes the cached rendering stale; dropping it makes DrawPreview render the
        // new frame.
        FRendered.reset();
        if (ComPtr<IMultiFrameGraphic> frames = MultiFrameOf(FPicture.Graphic()))
            frames->SetFrameIndex(Index);
    } else {
        FThumbPage = Index;
    }
    FGraphicPageParams.PageIndex = Index;
    RefreshPreview();
}

void TPrintPreviewForm::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    // Wheel up (positive delta) goes back a page, wheel down forward. The event is always
    // accepted, so it never reaches the parent.
    if (steps > 0)
        SetPreviewPageIndex(GetPreviewPageIndex() - 1);
    else if (steps < 0)
        SetPreviewPageIndex(GetPreviewPageIndex() + 1);
    event->accept();
}

bool TPrintPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    // The page follows the panel's size. The event still passes to QDialog's filter, so the panel
    // handles it as usual.
    if (watched == PreviewPanel && event->type() == QEvent::Resize && !FLoading)
        DrawPreview();
    return QDialog::eventFilter(watched, event);
}

// ---- Drawing -----------------------------------------------------------------------------------

float TPrintPreviewForm::GetPreviewScale()
{
    // The larger paper side, in screen pixels, must fit the smaller panel side less 10 px, so
    // either orientation fits. Example: a 410 × 600 panel at 96 ppi with 8.5 × 11 in paper gives
    // room 400, paper 1056, scale 0.379.
    const int room = std::min(PreviewPanel->width(), PreviewPanel->height()) - 10;
    const int ppi = ScreenPixelsPerInch();
    const int paperW = int(Round(double(FPrinterPageParams.PaperWidth()) * ppi));
    const int paperH = int(Round(double(FPrinterPageParams.PaperHeight()) * ppi));
    const int paper = std::max(paperW, paperH);
    // A panel too small to show a page draws nothing.
    if (room <= 0 || paper <= 0)
        return 0;
    return float(room) / float(paper);
}

QRect TPrintPreviewForm::GetPageRect()
{
    const float scale = GetPreviewScale();
    const int ppi = ScreenPixelsPerInch();
    // The paper in panel pixels, centred in the panel. Example: 8.5 × 11 in at scale 0.5 and 96
    // ppi is 408 × 528.
    const int w = int(Round(double(FPrinterPageParams.PaperWidth() * scale) * ppi));
    const int h = int(Round(double(FPrinterPageParams.PaperHeight() * scale) * ppi));
    return QRect((PreviewPanel->width() - w) / 2, (PreviewPanel->height() - h) / 2, w, h);
}

QRect TPrintPreviewForm::GetPrintableRect(float Scale)
{
    const int ppi = ScreenPixelsPerInch();
    // Offsets are from the paper's top-left, so the printable rectangle is relative to the page
    // image, not the panel.
    auto pixels = [&](float inches) { return int(Round(double(inches * Scale) * ppi)); };
    return QRect(pixels(FPrinterPageParams.OffsetX()), pixels(FPrinterPageParams.OffsetY()),
                 pixels(FPrinterPageParams.PrintableWidth()), pixels(FPrinterPageParams.PrintableHeight()));
}

void TPrintPreviewForm::DrawPreview()
{
    if (FMode == 0) {
        if (!FPicture.Graphic())
            return;
        // The picture is rendered once and reused for every redraw until the frame changes. The
        // page params then use that rendering and not the original graphic.
        if (!FRendered)
            FRendered = GraphicToPrintBitmap(FPicture.Graphic());
        // A picture that cannot be rendered leaves the preview as it was.
        if (!FRendered)
            return;
        FGraphicPageParams.Graphic = FRendered.get();
        FGraphicPageParams.Thumbnails = nullptr;
    } else {
        if (!FThumbs)
            return;
        FGraphicPageParams.Thumbnails = FThumbs;
    }
    // File info, page count and index are set on each drawing, since the layout and header macros
    // read them.
    FGraphicPageParams.FileInfo = FFileInfo;
    FGraphicPageParams.PageCount = GetPreviewPageCount();
    FGraphicPageParams.PageIndex = GetPreviewPageIndex();

    const float scale = GetPreviewScale();
    if (scale <= 0)
        return;
    const QRect page = GetPageRect();
    const QRect printable = GetPrintableRect(scale);
    if (page.isEmpty())
        return;
    FPreviewBitmap.SetSize(page.width(), page.height());
    TCanvas* canvas = FPreviewBitmap.Canvas();
    canvas->Brush().Color = clWhite;
    canvas->FillRect(Rect(0, 0, page.width(), page.height()));

    QRect image;
    if (FMode == 0) {
        DrawPictureContent(canvas, scale);
        TPrintRect imageRect;
        FGraphicPageParams.GetImageRect(imageRect);
        const TRect device = InchRectToDevice(imageRect, ScreenPixelsPerInch(), ScreenPixelsPerInch(), scale);
        // TRect's right and bottom lie outside the area, while QRect's corner points are
        // inclusive, hence the - 1.
        image = QRect(QPoint(device.Left, device.Top), QPoint(device.Right - 1, device.Bottom - 1));
    } else {
        DrawThumbnailContent(canvas, scale);
    }
    // Margins and bands come last, so they cover any content that reaches beyond the printable
    // area. All edges are blue in thumbnail mode and when the picture's rectangle is empty, since
    // there is then no picture edge to compare.
    DrawHeaderAndFooter(canvas, scale);
    DrawMargins(*canvas->Handle(), QRect(QPoint(0, 0), page.size()), printable, image, FMode != 0 || image.isEmpty());

    PreviewPageImage->setGeometry(page);
    PreviewPageImage->SetImage(FPreviewBitmap.Image());
}

void TPrintPreviewForm::DrawPictureContent(TCanvas* Canvas, float Scale)
{
    TPrintRect imageRect;
    FGraphicPageParams.GetImageRect(imageRect);
    const int ppi = ScreenPixelsPerInch();
    const TRect device = InchRectToDevice(imageRect, ppi, ppi, Scale);
    if (device.Width() <= 0 || device.Height() <= 0)
        return;
    // The layout's inch rectangle is scaled to screen pixels and the rendered picture is drawn
    // into it. A rectangle with no width or height draws nothing.
    auto adapter = MakeComObject<TQvBitmapAdapter>(FRendered.get(), false);
    DrawAntiAliasedFast(Canvas, device, adapter.Get(), false);
}

void TPrintPreviewForm::DrawThumbnailContent(TCanvas* Canvas, float Scale)
{
    const int ppi = ScreenPixelsPerInch();
    TBitmap work;
    // Every thumbnail's page is computed and only those on FThumbPage are drawn. One work bitmap
    // is reloaded for each, and the caption's font height is its inch height scaled to pixels.
    for (int i = 0; i < FThumbs->Count(); ++i) {
        if (FGraphicPageParams.GetThumbPage(i) != FThumbPage)
            continue;
        FThumbs->LoadImage(i, &work);
        work.SetPixelFormat(TPixelFormat::pf32bit);
        TPrintRect imageRect;
        FGraphicPageParams.GetThumbImageRect(i, imageRect);
        const TRect device = InchRectToDevice(imageRect, ppi, ppi, Scale);
        if (device.Width() > 0 && device.Height() > 0) {
            auto adapter = MakeComObject<TQvBitmapAdapter>(&work, false);
            DrawAntiAliasedFast(Canvas, device, adapter.Get(), false);
        }
        if (FUserParams.ThumbPrintFileNames()) {
            TPrintRect captionRect;
            FGraphicPageParams.GetThumbCaptionRect(i, captionRect);
            const int fontHeight =
                int(Round(double(FGraphicPageParams.GetThumbCaptionHeight(i) * Scale) * ppi));
            DrawCaptionText(Canvas, FGraphicPageParams.GetThumbFileName(i),
                            InchRectToDevice(captionRect, ppi, ppi, Scale), fontHeight);
        }
    }
}

void TPrintPreviewForm::DrawHeaderAndFooter(TCanvas* Canvas, float Scale)
{
    const int ppi = ScreenPixelsPerInch();
    TPrintRect rect;
    if (FUserParams.Header()) {
        FGraphicPageParams.GetHeaderRect(rect);
        // Macros are expanded at each drawing, so page-dependent values follow the page shown.
        DrawHeaderText(Canvas, FGraphicPageParams.ExpandMacros(FUserParams.HeaderText()),
                       InchRectToDevice(rect, ppi, ppi, Scale));
    }
    if (FUserParams.Footer()) {
        FGraphicPageParams.GetFooterRect(rect);
        DrawHeaderText(Canvas, FGraphicPageParams.ExpandMacros(FUserParams.FooterText()),
                       InchRectToDevice(rect, ppi, ppi, Scale));
    }
}

void TPrintPreviewForm::DrawMargins(QPainter& Painter, const QRect& Page, const QRect& Printable, const QRect& Image,
                                    bool AllBlue)
{
    const int left = Printable.left(), top = Printable.top();
    const int right = Printable.left() + Printable.width();   // outside, as the component library's
    const int bottom = Printable.top() + Printable.height();  // rectangles are
    // Picture right and bottom lie outside as well, so a picture exactly filling the printable
    // area compares equal on all four sides and shows green.
    const int imageRight = Image.left() + Image.width(), imageBottom = Image.top() + Image.height();
    auto edge = [&](TColor color, QPoint from, QPoint to) {
        Painter.setPen(QPen(ColorToQColor(AllBlue ? EdgeInsideColor : color), 0, Qt::DotLine));
        Painter.drawLine(from, to);
    };
    Painter.save();
    // Edges run on the printable area's own outer pixels (right - 1, bottom - 1). The bands filled
    // next start at top, left, right and bottom outside them, so they do not cover the edges.
    edge(EdgeColor(Image.top(), top, true), {left, top}, {right - 1, top});
    edge(EdgeColor(imageRight, right, false), {right - 1, top}, {right - 1, bottom - 1});
    edge(EdgeColor(imageBottom, bottom, false), {right - 1, bottom - 1}, {left, bottom - 1});
    edge(EdgeColor(Image.left(), left, true), {left, bottom - 1}, {left, top});

    // The unprintable bands, then the page's frame.
    const QColor band = ColorToQColor(BandColor);
    Painter.fillRect(QRect(0, 0, Page.width(), top), band);
    Painter.fillRect(QRect(0, top, left, bottom - top), band);
    Painter.fillRect(QRect(right, top, Page.width() - right, bottom - top), band);
    Painter.fillRect(QRect(0, bottom, Page.width(), Page.height() - bottom), band);
    Painter.setPen(QPen(Qt::black, 0));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(QRect(0, 0, Page.width() - 1, Page.height() - 1));
    Painter.restore();
}

void TPrintPreviewForm::RefreshPreview()
{
    // Drawing comes first, then the labels and the page edit, which read the counts the drawing
    // set into the page params.
    DrawPreview();
    UpdateInfo();
    UpdatePageControls();
}

// ---- Window state ------------------------------------------------------------------------------

void TPrintPreviewForm::UpdateInfo()
{
    TPrinterPageParams& p = FPrinterPageParams;
    PrinterNameLabel->setText(Printer()->PrinterName());
    const double paperW = p.PaperWidth(), paperH = p.PaperHeight();
    // Unprintable margins: left and top are the offsets, right and bottom what remains of the
    // paper. Example: 8.5 in paper, 8.0 in printable width and 0.25 in offset X give a right
    // margin of 0.25 in.
    const double margins[4] = {p.OffsetX(), p.OffsetY(), p.PaperWidth() - p.PrintableWidth() - p.OffsetX(),
                               p.PaperHeight() - p.PrintableHeight() - p.OffsetY()};
    auto marginsIn = [&](const QString& format, double factor) {
        return Format(format, {margins[0] * factor, margins[1] * factor, margins[2] * factor, margins[3] * factor});
    };
    switch (ValidUnit(FUserParams.Units())) {
    case 0:
        PaperSizeLabel->setText(Format(SPaperSizeInches, {paperW, paperH}));
        UnprintableAreaLabel->setText(marginsIn(SMarginsInches, 1));
        break;
    case 1:
        // Millimetre paper sizes are rounded to whole numbers; inches and centimetres pass as
        // fractions to their format strings.
        PaperSizeLabel->setText(Format(SPaperSizeMillimeters, {int(Round(paperW * 25.4)), int(Round(paperH * 25.4))}));
        UnprintableAreaLabel->setText(marginsIn(SMarginsMillimeters, 25.4));
        break;
    default:
        PaperSizeLabel->setText(Format(SPaperSizeCentimeters, {paperW * 2.54, paperH * 2.54}));
        UnprintableAreaLabel->setText(marginsIn(SMarginsCentimeters, 2.54));
        break;
    }
    ResolutionLabel->setText(Format(SResolution, {p.LogPixelsX(), p.LogPixelsY()}));
    const QString unit = UnitName();
    QLabel* const pictureLabels[] = {FitToPageMarginsLabel, TopUnitLabel, LeftUnitLabel};
    QLabel* const thumbLabels[] = {ThumbMarginsUnitLabel, ThumbHorzUnitLabel, ThumbVertUnitLabel};
    // Only the unit labels on the current mode's settings page are updated.
    for (QLabel* label : FMode == 0 ? pictureLabels : thumbLabels)
        label->setText(unit);
}

void TPrintPreviewForm::UpdatePageControls()
{
    // Inside Sync, setting the page edit does not move the page. The maximum stays at least 1 for
    // an empty thumbnail list. Example: 3 pages on index 1 shows 2 of 3.
    Sync([&] {
        const int count = GetPreviewPageCount();
        PageIndexEdit->setMaximum(std::max(1, count));
        PageIndexEdit->setValue(GetPreviewPageIndex() + 1);
        PageCountLabel->setText(Format(SPageCount, {count}));
    });
}

void TPrintPreviewForm::UpdateControls()
{
    // Centring and zoom apply only to the custom mode, and the fit-to-page margins only to the
    // other. Left and Top are enabled only when that axis is not centred.
    const bool custom = FUserParams.Mode() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{CenterVertCheck, CenterHorzCheck, ZoomLabel, ZoomEdit,
                                                      ZoomPercentLabel})
        w->setEnabled(custom);
    for (QWidget* w : std::initializer_list<QWidget*>{LeftLabel, LeftPosEdit, LeftUnitLabel})
        w->setEnabled(custom && !FUserParams.CenterHorz());
    for (QWidget* w : std::initializer_list<QWidget*>{TopLabel, TopPosEdit, TopUnitLabel})
        w->setEnabled(custom && !FUserParams.CenterVert());
    for (QWidget* w : std::initializer_list<QWidget*>{MarginsLabel, FitToPageMarginsEdit, FitToPageMarginsLabel})
        w->setEnabled(!custom);

    PortraitBtn->SetDown(Printer()->Orientation() == poPortrait);
    LandscapeBtn->SetDown(Printer()->Orientation() == poLandscape);
    CopiesEdit->setValue(Printer()->Copies());

    // The page controls need more than one page, and printing all pages is offered only for
    // multi-frame pictures.
    const bool pages = GetPreviewPageCount() > 1;
    for (QWidget* w : std::initializer_list<QWidget*>{PageIndexLabel, PageIndexEdit, PageCountLabel})
        w->setEnabled(pages);
    PrintAllPagesCheckBox->setEnabled(pages && FMode == 0);
    ThumbPrintFileNamesCheck->setVisible(FMode == 1);
    ThumbPrintExtensionsCheck->setVisible(FMode == 1);
}

void TPrintPreviewForm::UpdatePrintButton()
{
    // The thumbnail caption gets the list's count, 0 without a list.
    PrintBtn->setText(FMode == 0 ? SPrint : Format(SPrintThumbnails, {FThumbs ? FThumbs->Count() : 0}));
}

// ---- Entry points ------------------------------------------------------------------------------

bool ShowPrintPreview(const QString& SettingsKey, int Mode, TGraphic* Graphic, TPrinterOrientation Orientation,
                      bool SetOrientation, bool PrintOnOK, TQvThumbList* Thumbs, const TPrintPreviewFileInfo& FileInfo)
{
    // The dialog has no owner and is deleted when this function returns, so its destructor stores
    // the settings after any printing.
    auto form = std::make_unique<TPrintPreviewForm>(nullptr, SettingsKey);
    form->Prepare(Mode, Graphic, Orientation, SetOrientation, Thumbs, FileInfo);
    const bool accepted = form->exec() == QDialog::Accepted;
    if (accepted && PrintOnOK) {
        // The settings are stored under SettingsKey before printing, and the printing functions
        // get the same key. Mode 0 prints the form's picture, which carries the frame chosen in
        // the preview. The result is the dialog's outcome, whether or not anything was printed.
        form->UserParams()->SaveToRegistry(SettingsKey);
        if (Mode == 0)
            PrintGraphic(SettingsKey, form->Graphic(), FileInfo);
        else
            PrintThumbnails(SettingsKey, Thumbs);
    }
    return accepted;
}

bool PrintPreviewGraphic(const QString& SettingsKey, TGraphic* Graphic, const TPrintPreviewFileInfo& FileInfo,
                         TPrinterOrientation Orientation, bool SetOrientation, bool PrintOnOK)
{
    return ShowPrintPreview(SettingsKey, 0, Graphic, Orientation, SetOrientation, PrintOnOK, nullptr, FileInfo);
}

bool PrintPreviewFile(const QString& SettingsKey, const QString& FileName, bool PrintOnOK,
                      TPrinterOrientation Orientation, bool SetOrientation)
{
    // The loaded picture lives until this function returns, which outlasts the dialog that uses
    // it. The file info gives the header macros the file's name, date and size.
    TPicture picture;
    picture.LoadFromFile(FileName);
    const TPrintPreviewFileInfo info{FileName, GetFileDateTime(FileName), FileSizeByName(FileName)};
    return ShowPrintPreview(SettingsKey, 0, picture.Graphic(), Orientation, SetOrientation, PrintOnOK, nullptr, info);
}
