#pragma once
// TPrintPreviewForm: the modal window in which the user lays out a page before printing: fit the
// picture to the page or place it at a zoom and position of their own, choose the unit of lengths,
// the orientation and the number of copies, add a header and a footer line with macros, and look
// at a scaled picture of the printed page that marks the printer's unprintable margins. It edits
// the user print settings kept under the settings key, loading them when it is made and storing
// them when it ends (also after "Close"). Two modes: one picture (0; a picture with several frames
// gives one page per frame) and a thumbnail collection (1).
//
// GUI thread only.

#include "viewer/printing/PrintPreviewParams.h"
#include "viewer/printing/PrintPreviewUserParams.h"
#include "platform/printing/Printers.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class TFormPositionSettings;
class TnfPanel;
class TQvCxSpinEdit;
class TQvHistoryComboBox;
class TQvThumbList;
class TQvToolbarButton97;

// The page picture inside the preview panel.
class TPreviewPageImage : public QWidget {
public:
    using QWidget::QWidget;
    void SetImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class TPrintPreviewForm : public QDialog {
    Q_OBJECT
public:
    // Raises Exception "PrintPreview: registry path is not specified." for an empty key.
    TPrintPreviewForm(QWidget* Owner, const QString& SettingsKey);
    ~TPrintPreviewForm() override;

    // Steps 1 to 4 of the entry point: the mode, the picture (copied) or the collection, the
    // orientation when asked, and the first drawing.
    void Prepare(int Mode, TGraphic* Graphic, TPrinterOrientation Orientation, bool SetOrientation,
                 TQvThumbList* Thumbs, const TPrintPreviewFileInfo& FileInfo);

    int Mode() const { return FMode; }
    void SetMode(int Value);
    TUserParams* UserParams() { return &FUserParams; }
    TGraphic* Graphic() const { return FPicture.Graphic(); }
    // The drawn page (empty until a page could be drawn).
    const QImage& PreviewImage() const;
    // Where the page lies in the preview panel.
    QRect PageRect() const;

    int GetPreviewPageIndex();
    void SetPreviewPageIndex(int Index);
    int GetPreviewPageCount();
    float GetPreviewScale();
    void DrawPreview();
    void RefreshPreview();
    void UpdateInfo();
    void UnitsChanged();
    void UpdatePageControls();
    void UpdateControls();
    void UpdatePrintButton();

    // Value x factor[FromUnit][ToUnit], rounded to the target unit's decimals.
    static float ConvertLength(int FromUnit, int ToUnit, float Value);

    TnfPanel* PreviewPanel = nullptr;
    TPreviewPageImage* PreviewPageImage = nullptr;
    QTabWidget* MainPageControl = nullptr;
    QWidget* LayoutSheet = nullptr;
    QWidget* CaptionsSheet = nullptr;
    QStackedWidget* SettingsPageControl = nullptr;
    QWidget* ImageSheet = nullptr;
    QWidget* ThumbSheet = nullptr;
    QRadioButton* FitToPageRadio = nullptr;
    QRadioButton* CustomRadio = nullptr;
    QLabel* MarginsLabel = nullptr;
    TQvCxSpinEdit* FitToPageMarginsEdit = nullptr;
    QLabel* FitToPageMarginsLabel = nullptr;
    QLabel* ZoomLabel = nullptr;
    TQvCxSpinEdit* ZoomEdit = nullptr;
    QLabel* ZoomPercentLabel = nullptr;
    QCheckBox* CenterVertCheck = nullptr;
    QCheckBox* CenterHorzCheck = nullptr;
    QLabel* TopLabel = nullptr;
    TQvCxSpinEdit* TopPosEdit = nullptr;
    QLabel* TopUnitLabel = nullptr;
    QLabel* LeftLabel = nullptr;
    TQvCxSpinEdit* LeftPosEdit = nullptr;
    QLabel* LeftUnitLabel = nullptr;
    TQvCxSpinEdit* ThumbMarginsEdit = nullptr;
    QLabel* ThumbMarginsUnitLabel = nullptr;
    TQvCxSpinEdit* ThumbHorzEdit = nullptr;
    QLabel* ThumbHorzUnitLabel = nullptr;
    TQvCxSpinEdit* ThumbVertEdit = nullptr;
    QLabel* ThumbVertUnitLabel = nullptr;
    TQvCxSpinEdit* ThumbZoomEdit = nullptr;
    QCheckBox* HeaderCheck = nullptr;
    QCheckBox* FooterCheck = nullptr;
    TQvHistoryComboBox* HeaderCombo = nullptr;
    TQvHistoryComboBox* FooterCombo = nullptr;
    TQvToolbarButton97* TitleHelpBtn = nullptr;
    QCheckBox* ThumbPrintFileNamesCheck = nullptr;
    QCheckBox* ThumbPrintExtensionsCheck = nullptr;
    TQvToolbarButton97* PortraitBtn = nullptr;
    TQvToolbarButton97* LandscapeBtn = nullptr;
    QSpinBox* CopiesEdit = nullptr;
    QLabel* PageIndexLabel = nullptr;
    QSpinBox* PageIndexEdit = nullptr;
    QLabel* PageCountLabel = nullptr;
    QCheckBox* PrintAllPagesCheckBox = nullptr;
    QComboBox* UnitCombo = nullptr;
    TnfPanel* InfoPanel = nullptr;
    QLabel* PrinterNameLabel = nullptr;
    QLabel* ResolutionLabel = nullptr;
    QLabel* PaperSizeLabel = nullptr;
    QLabel* UnprintableAreaLabel = nullptr;
    QPushButton* SetupBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // PrintPreviewLayout.cpp
    void CreateComponents();
    QWidget* CreateImageSheet();
    QWidget* CreateThumbSheet();
    QWidget* CreateCaptionsSheet();
    QWidget* CreateSideControls();
    void ConnectControls();

    // The notifications of the settings.
    void SubscribeToSettings();
    template <class Apply>
    void Sync(Apply apply);
    void AfterChange(bool refresh, bool enable, bool clamp);
    void ClampThumbPage();

    float ReadLengthEdit(TQvCxSpinEdit* Edit) const;
    void WriteLengthEdit(TQvCxSpinEdit* Edit, float Inches);
    void WriteLengthEditIfChanged(TQvCxSpinEdit* Edit, float Inches);
    QRect GetPageRect();
    QRect GetPrintableRect(float Scale);
    QString UnitName() const;
    void SetOrientation(TPrinterOrientation Orientation);
    void DrawPictureContent(TCanvas* Canvas, float Scale);
    void DrawThumbnailContent(TCanvas* Canvas, float Scale);
    void DrawHeaderAndFooter(TCanvas* Canvas, float Scale);
    void DrawMargins(QPainter& Painter, const QRect& Page, const QRect& Printable, const QRect& Image, bool AllBlue);

    QString FSettingsKey;
    std::unique_ptr<TFormPositionSettings> FPlacement;
    TUserParams FUserParams;
    TPrinterPageParams FPrinterPageParams;
    TGraphicPageParams FGraphicPageParams;
    TPicture FPicture;
    std::unique_ptr<TBitmap> FRendered;
    TQvThumbList* FThumbs = nullptr;
    int FThumbPage = 0;
    TPrintPreviewFileInfo FFileInfo;
    TBitmap FPreviewBitmap;
    int FMode = 0;
    int FDisplayedUnit = 0;
    bool FInitializing = false;
    bool FLoading = false;
    bool FSyncing = false;
};

// The whole dialog; True when the user pressed "Print". With PrintOnOK the settings are stored and
// the picture or the sheets printed before it returns.
bool ShowPrintPreview(const QString& SettingsKey, int Mode, TGraphic* Graphic, TPrinterOrientation Orientation,
                      bool SetOrientation, bool PrintOnOK, TQvThumbList* Thumbs, const TPrintPreviewFileInfo& FileInfo);
bool PrintPreviewGraphic(const QString& SettingsKey, TGraphic* Graphic, const TPrintPreviewFileInfo& FileInfo,
                         TPrinterOrientation Orientation, bool SetOrientation, bool PrintOnOK);
// Loads the file (its format by extension; a load failure passes to the caller) and previews it.
bool PrintPreviewFile(const QString& SettingsKey, const QString& FileName, bool PrintOnOK,
                      TPrinterOrientation Orientation, bool SetOrientation);
