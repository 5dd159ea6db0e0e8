#pragma once
// TOutputForm: the base of the output dialogs: where the output goes (a base folder and an
// optional sub-folder named after the project) and whether pictures are resized. Each dialog
// loads its remembered answers when made and stores them when destroyed, accepted or not, under
// "\Software\Quorvel Software\Tessaro 2\" + its settings name. GUI thread only.

#include "platform/vcl/TypInfo.h"
#include "viewer/output/Deploy.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TFileLabel;
class TQvCxButtonEdit;
class TQvCxSpinEdit;
class TQvGridLabel;
class TnfPanel;

enum TResizeType { rtSmall, rtMedium, rtLarge, rtCustom };
TESSARO_ENUM_TYPEINFO(TResizeType, "rtSmall", "rtMedium", "rtLarge", "rtCustom")

class TOutputForm : public QDialog, public TObject {
    Q_OBJECT
    TESSARO_PUBLISHED
public:
    // Call Initialize right after construction (it reaches the descendants' overrides).
    TOutputForm(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
        QWidget* parent = nullptr);
    // Stores the settings (when a descendant's destructor has not yet done so).
    ~TOutputForm() override;
    const char* className() const override { return "TOutputForm"; }
    virtual void Initialize();

    QString BaseFolder() const;
    void SetBaseFolder(const QString& value);
    bool CreateInSubfolder() const;
    void SetCreateInSubfolder(bool value);
    bool ResizeImages() const;
    void SetResizeImages(bool value);
    TResizeType ResizeImagesType() const;
    void SetResizeImagesType(TResizeType value);
    int CustomImageWidth() const;
    void SetCustomImageWidth(int value);
    int CustomImageHeight() const;
    void SetCustomImageHeight(int value);
    bool UseAntiAliasing() const;
    void SetUseAntiAliasing(bool value);
    TNamingSettings* NamingSettings() const { return namingSettings_.get(); }
    void SetNamingSettings(const TNamingSettings* value) { namingSettings_->Assign(value); }

    // The folder the output goes to: the base folder, with the sub-folder when asked for.
    QString OutputFolder() const;
    // Stores the remembered answers once. Descendants that publish more call it from their own
    // destructor, while the object still has their property table.
    void StoreSettings();
    // Fills the conversion settings from the resize answers (BkColor stays).
    void GetConvertSettings(TConvertSettings* Convert) const;

    virtual QString GetSettingsName() const { return settingsName_; }
    virtual void GetStoredPropertyNames(TStrings* List) const;
    virtual bool IsInputValid() const;
    virtual void GetImageSize(TResizeType ResizeType, int& Width, int& Height) const;
    virtual void UpdateResizeControls();
    virtual void UpdateCustomSizeControls();

    QTabWidget* PageControl = nullptr;
    QWidget* GeneralSheet = nullptr;
    QWidget* ImagesSheet = nullptr;
    QLabel* BaseFolderLabel = nullptr;
    TQvCxButtonEdit* BaseFolderEdit = nullptr;
    QCheckBox* CreateInCheckBox = nullptr;
    QLineEdit* ProjectSubFolderEdit = nullptr;
    TFileLabel* PathLabel = nullptr;
    QCheckBox* ResizeCheckBox = nullptr;
    TnfPanel* ResizePanel = nullptr;
    std::array<QRadioButton*, 4> SizeButtons {};
    TQvGridLabel* SizeGrid = nullptr;
    QWidget* CustomSizePanel = nullptr;
    TQvCxSpinEdit* WidthEdit = nullptr;
    TQvCxSpinEdit* HeightEdit = nullptr;
    QCheckBox* AntiAliasingCheckBox = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // The sheets' rows, top down; descendants add theirs with AddRow.
    QVBoxLayout* GeneralLayout = nullptr;
    QVBoxLayout* ImagesLayout = nullptr;
    // The layout of a sheet's rows, which stay at its top.
    static QVBoxLayout* NewSheetLayout(QWidget* sheet);
    // Adds a row below the sheet's other rows.
    static void AddRow(QVBoxLayout* sheet, QWidget* row);
    static void AddRow(QVBoxLayout* sheet, QLayout* row);
    // Sizes a filled grid of preset sizes to its texts, rows of the given height.
    static void FitSizeGrid(TQvGridLabel* grid, int rowHeight);
    // The height of a radio button's row in its panel's grid layout.
    static int RadioRowHeight(const QWidget* button);

    // Re-evaluates "Start" and the path label.
    void InputChanged();
    // Opens the folder chooser; OK there replaces the base folder.
    void BrowseBaseFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString settingsName_;
    std::unique_ptr<TNamingSettings> namingSettings_;
    std::unique_ptr<TStringList> storedNames_;
    bool loaded_ = false;
    bool stored_ = false;
};

// The registry key the output dialogs store under.
QString OutputSettingsKey(const QString& SettingsName);
