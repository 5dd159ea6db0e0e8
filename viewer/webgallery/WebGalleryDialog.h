#pragma once
// TWebGalleryForm: the output dialog of a web gallery: output folder, style, picture and
// thumbnail sizes, thumbnail grid, banner texts and colours. The folder, the style and the
// automatic date are remembered in the registry ("WebGalleryOutput"); everything else belongs to
// the chosen style and lives in its "Settings.ini", read from the user's copy
// ($XDG_CONFIG_HOME/tessaro/WebGallery/<style>/Settings.ini) when there is one, else from the
// shipped style, and always written to the user's copy. GUI thread only.

#include "viewer/output/OutputDialog.h"

#include <array>
#include <memory>

class QComboBox;
class QRadioButton;
class QToolButton;
class TdfsColorButton;

class TWebGalleryForm : public TOutputForm {
    Q_OBJECT
    TESSARO_PUBLISHED
public:
    // StylesFolder holds one folder per style (the program's "WebGallery" folder when empty).
    TWebGalleryForm(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
        const QString& StylesFolder = QString(), QWidget* parent = nullptr);
    // Stores the style's "Settings.ini", then the registry settings.
    ~TWebGalleryForm() override;
    const char* className() const override { return "TWebGalleryForm"; }
    void Initialize() override;

    QString WebGalleryStyle() const { return style_; }
    void SetWebGalleryStyle(const QString& value);
    bool AutoDate() const;
    void SetAutoDate(bool value);
    bool OriginalImages() const;
    void SetOriginalImages(bool value);
    int ThumbRowCount() const;
    void SetThumbRowCount(int value);
    int ThumbColumnCount() const;
    void SetThumbColumnCount(int value);
    bool ThumbRowCountReadOnly() const;
    void SetThumbRowCountReadOnly(bool value);
    bool ThumbColumnCountReadOnly() const;
    void SetThumbColumnCountReadOnly(bool value);
    TResizeType ThumbType() const;
    void SetThumbType(TResizeType value);
    int CustomThumbWidth() const;
    void SetCustomThumbWidth(int value);
    int CustomThumbHeight() const;
    void SetCustomThumbHeight(int value);
    bool ThumbInsertFileNames() const;
    void SetThumbInsertFileNames(bool value);
    bool ThumbInsertWithExtensions() const;
    void SetThumbInsertWithExtensions(bool value);
    QString SiteTitle() const;
    void SetSiteTitle(const QString& value);
    QString Author() const;
    void SetAuthor(const QString& value);
    QString ContactInfo() const;
    void SetContactInfo(const QString& value);
    QString Date() const;
    void SetDate(const QString& value);
    bool UseCustomColors() const;
    void SetUseCustomColors(bool value);
    TColor BackgroundColor() const;
    void SetBackgroundColor(TColor value);
    TColor TextColor() const;
    void SetTextColor(TColor value);
    TColor LinkColor() const;
    void SetLinkColor(TColor value);
    TColor ActiveLinkColor() const;
    void SetActiveLinkColor(TColor value);
    TColor VisitedLinkColor() const;
    void SetVisitedLinkColor(TColor value);
    TColor BannerBackgroundColor() const;
    void SetBannerBackgroundColor(TColor value);
    bool UseFrames() const { return useFrames_; }
    void SetUseFrames(bool value) { useFrames_ = value; }

    void GetStoredPropertyNames(TStrings* List) const override;
    bool IsInputValid() const override;
    void GetImageSize(TResizeType ResizeType, int& Width, int& Height) const override;
    void UpdateResizeControls() override;
    void UpdateCustomSizeControls() override;
    virtual void GetThumbnailSize(TResizeType ThumbType, int& Width, int& Height) const;

    // Fills the gallery settings from the answers.
    void GetWebGallerySettings(TWebGallerySettings* Settings) const;
    // The shipped "Settings.ini" of a style and the user's copy.
    QString ShippedSettingsFile(const QString& Style) const;
    static QString UserSettingsFile(const QString& Style);

    QWidget* ThumbnailsSheet = nullptr;
    QWidget* BannerSheet = nullptr;
    QWidget* ColorsSheet = nullptr;
    QComboBox* StyleCombo = nullptr;
    QCheckBox* OriginalImagesCheckBox = nullptr;
    TQvCxSpinEdit* RowsEdit = nullptr;
    TQvCxSpinEdit* ColumnsEdit = nullptr;
    std::array<QRadioButton*, 4> ThumbButtons {};
    TQvGridLabel* ThumbSizeGrid = nullptr;
    QWidget* CustomThumbPanel = nullptr;
    TQvCxSpinEdit* ThumbWidthEdit = nullptr;
    TQvCxSpinEdit* ThumbHeightEdit = nullptr;
    QCheckBox* InsertFileNamesCheckBox = nullptr;
    QCheckBox* WithExtensionsCheckBox = nullptr;
    QLineEdit* SiteTitleEdit = nullptr;
    QLineEdit* AuthorEdit = nullptr;
    QLineEdit* ContactInfoEdit = nullptr;
    QLineEdit* DateEdit = nullptr;
    QToolButton* AutoDateButton = nullptr;
    QCheckBox* UseCustomColorsCheckBox = nullptr;
    QWidget* ColorPanel = nullptr;
    std::array<TdfsColorButton*, 6> ColorButtons {};

private:
    void BuildThumbnailsSheet();
    void BuildBannerSheet();
    void BuildColorsSheet();
    void LoadStyleSettings();
    void StoreStyleSettings();
    void UpdateThumbControls();
    void SetToday();

    QString stylesFolder_;
    QString style_;
    bool busy_ = false;
    bool useFrames_ = false;
    bool styleStored_ = false;
    // The properties of each "Settings.ini" section, by section name.
    std::vector<std::pair<QString, std::unique_ptr<TStringList>>> sections_;
};

// Shows the dialog; whatever the answer, fills the outputs and stores the settings. True on
// "Start".
bool ExecuteWebGalleryDialog(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
    TNamingSettings* Naming, TWebGallerySettings* Settings, QString& OutputFolder);
