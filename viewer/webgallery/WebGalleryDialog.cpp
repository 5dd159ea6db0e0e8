/*
 * Runs the dialog that gathers web-gallery options: it extends the output form with a style list,
 * an original-images switch and sheets for thumbnails, banner and colours, each answer exposed as
 * a named property. Answers are kept two ways: four form-wide ones (base folder, sub-folder
 * switch, style, auto date) and the rest per style, read from and written to a style's
 * Settings.ini by section and property name. Choosing a style saves the old style's answers and
 * loads the new one's. Callers construct the form, call Initialize, then exec;
 * GetWebGallerySettings copies the answers out, and the destructor saves both kinds.
 */
#include "viewer/webgallery/WebGalleryDialog.h"

#include "controls/editors/QvCxEditors.h"
#include "controls/panels/QvGridLabel.h"
#include "controls/panels/nfPanel.h"
#include "foundation/persistence/QvPropStorage.h"
#include "platform/dialogs/Dialogs.h"
#include "viewer/Common.h"
#include "viewer/webgallery/ColorButton.h"
#include "viewer/webgallery/WebGalleryBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Upper bound shared by every spin edit made here: thumbnail rows and columns and the custom
// thumbnail width and height.
constexpr int kMaxGridOrSize = 900;

// Builds a whole-number spin edit from minimum to kMaxGridOrSize, starting at value; the rows and
// columns edits start at 4 with 0 allowed, the custom size edits at 120 and 96 with 1 as the
// least.
TQvCxSpinEdit* MakeSpinEdit(QWidget* parent, int minimum, int value)
{
    auto* edit = new TQvCxSpinEdit(parent);
    edit->setDecimals(0);
    edit->setRange(minimum, kMaxGridOrSize);
    edit->setValue(value);
    return edit;
}

QLabel* MakeLabel(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// The spin edit holds a double even with zero decimals, so the value is rounded to the nearest
// whole number before the int cast.
int SpinValue(const TQvCxSpinEdit* edit) { return int(std::nearbyint(edit->value())); }

// The base of the per-user settings: XDG_CONFIG_HOME when it is set and not empty, else the home
// folder with "/.config" added, e.g. "/home/u/.config".
QString ConfigHome()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : home;
}

// One INI section of a style's Settings.ini and the property names stored in it; the names are
// property names registered in StaticClassInfo or by the base form's class info.
struct TSection {
    const char* name;
    std::vector<const char*> keys;
};

// Built once on first call; the constructor turns it into sections_, which LoadStyleSettings and
// StoreStyleSettings walk in this order.
const std::vector<TSection>& StyleSections()
{
    static const std::vector<TSection> sections = {
        {"Images", {"ResizeImages", "ResizeImagesType", "CustomImageWidth", "CustomImageHeight", "UseAntiAliasing",
                       "OriginalImages"}},
        {"Thumbnails", {"ThumbRowCount", "ThumbColumnCount", "ThumbRowCountReadOnly", "ThumbColumnCountReadOnly",
                           "ThumbType", "CustomThumbWidth", "CustomThumbHeight", "ThumbInsertFileNames",
                           "ThumbInsertWithExtensions"}},
        {"Banner", {"SiteTitle", "Author", "ContactInfo"}},
        {"Colors", {"UseCustomColors", "BackgroundColor", "TextColor", "LinkColor", "ActiveLinkColor",
                       "VisitedLinkColor", "BannerBackgroundColor"}},
        {"General", {"UseFrames"}},
    };
    return sections;
}

} // namespace

// stylesFolder_ falls back to the program's web-gallery folder when the caller passes no folder.
TWebGalleryForm::TWebGalleryForm(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
    const QString& StylesFolder, QWidget* parent)
    : TOutputForm(SettingsName, Caption, ProjectFileName, parent)
    , stylesFolder_(StylesFolder.isEmpty() ? GetWebGalleryFolder() : StylesFolder)
{
    // Later code forms paths as stylesFolder_ + style name, so the folder must end in "/";
    // "Styles" plus "Blue" would otherwise give "StylesBlue".
    if (!stylesFolder_.endsWith(u'/'))
        stylesFolder_ += u'/';
    setWindowTitle(QStringLiteral("WebGallery Output"));
    PageControl->setMinimumSize(365, 260);

    // Each section gets its own owned name list, since the INI load and save calls take a list of
    // names per section.
    for (const TSection& section : StyleSections()) {
        auto names = std::make_unique<TStringList>();
        for (const char* key : section.keys)
            names->Add(QLatin1String(key));
        sections_.emplace_back(QLatin1String(section.name), std::move(names));
    }

    StyleCombo = new QComboBox(GeneralSheet);
    StyleCombo->addItems(ListWebGalleryStyles(stylesFolder_));
    StyleCombo->setCurrentIndex(-1);  // no style until one is remembered or chosen
    // busy_ is set while SetWebGalleryStyle moves the list itself, so its own index changes do not
    // start a second style switch.
    connect(StyleCombo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (busy_)
            return;
        SetWebGalleryStyle(text);
    });
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(MakeLabel("Web Gallery Style:", GeneralSheet));
    styleRow->addWidget(StyleCombo, 1);
    AddRow(GeneralLayout, styleRow);

    OriginalImagesCheckBox = new QCheckBox(QStringLiteral("Copy original slide images"), ImagesSheet);
    AddRow(ImagesLayout, OriginalImagesCheckBox);
    // clicked, unlike toggled, fires only on a user click, so SetOriginalImages has to call
    // UpdateResizeControls itself.
    connect(OriginalImagesCheckBox, &QCheckBox::clicked, this, [this] { UpdateResizeControls(); });

    BuildThumbnailsSheet();
    BuildBannerSheet();
    BuildColorsSheet();
}

void TWebGalleryForm::BuildThumbnailsSheet()
{
    ThumbnailsSheet = new QWidget;
    PageControl->addTab(ThumbnailsSheet, QStringLiteral("Thumbnails"));
    QVBoxLayout* rows = NewSheetLayout(ThumbnailsSheet);
    // Rows and columns allow 0 and start at 4 before any style or stored answer sets them.
    RowsEdit = MakeSpinEdit(ThumbnailsSheet, 0, 4);
    ColumnsEdit = MakeSpinEdit(ThumbnailsSheet, 0, 4);
    auto* grid = new QHBoxLayout;
    grid->addWidget(MakeLabel("Rows:", ThumbnailsSheet));
    grid->addWidget(RowsEdit);
    grid->addSpacing(16);
    grid->addWidget(MakeLabel("Columns:", ThumbnailsSheet));
    grid->addWidget(ColumnsEdit);
    grid->addStretch(1);
    AddRow(rows, grid);

    auto* panel = new QWidget(ThumbnailsSheet);
    auto* sizes = new QGridLayout(panel);
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->addWidget(MakeLabel("Thumbnail size", panel), 0, 0, 1, 2);
    const char* const captions[] = {"Small", "Medium", "Large", "Custom"};
    // The buttons are stored at the index of their TResizeType, so ThumbType and SetThumbType can
    // map between button and type by index; the captions must keep the order Small, Medium, Large,
    // Custom.
    for (int i = 0; i < 4; ++i) {
        ThumbButtons[i] = new QRadioButton(QLatin1String(captions[i]), panel);
        sizes->addWidget(ThumbButtons[i], i + 1, 0);
        connect(ThumbButtons[i], &QRadioButton::toggled, this, [this] { UpdateThumbControls(); });
    }
    // This fires toggled before CustomThumbPanel and WithExtensionsCheckBox exist, which is why
    // UpdateThumbControls returns early while they are missing.
    ThumbButtons[rtMedium]->setChecked(true);
    // A 3 by 3 grid beside the first three radio buttons: one row per preset size with width, "x"
    // and height; Initialize fills it.
    ThumbSizeGrid = new TQvGridLabel(panel);
    ThumbSizeGrid->SetRowCount(3);
    ThumbSizeGrid->SetColCount(3);
    ThumbSizeGrid->SetDrawVertLines(false);
    ThumbSizeGrid->SetDrawHorzLines(false);
    sizes->addWidget(ThumbSizeGrid, 1, 1, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    CustomThumbPanel = new QWidget(panel);
    auto* custom = new QHBoxLayout(CustomThumbPanel);
    custom->setContentsMargins(0, 0, 0, 0);
    ThumbWidthEdit = MakeSpinEdit(CustomThumbPanel, 1, 120);
    ThumbHeightEdit = MakeSpinEdit(CustomThumbPanel, 1, 96);
    custom->addWidget(ThumbWidthEdit);
    custom->addWidget(new QLabel(QStringLiteral("x"), CustomThumbPanel));
    custom->addWidget(ThumbHeightEdit);
    custom->addStretch(1);
    sizes->addWidget(CustomThumbPanel, 4, 1);
    sizes->setColumnStretch(2, 1);
    AddRow(rows, panel);

    InsertFileNamesCheckBox = new QCheckBox(QStringLiteral("Insert file names"), ThumbnailsSheet);
    InsertFileNamesCheckBox->setChecked(true);
    AddRow(rows, InsertFileNamesCheckBox);
    WithExtensionsCheckBox = new QCheckBox(QStringLiteral("with file extensions"), ThumbnailsSheet);
    WithExtensionsCheckBox->setChecked(true);
    auto* extensions = new QHBoxLayout;
    extensions->addSpacing(16);
    extensions->addWidget(WithExtensionsCheckBox, 1);
    AddRow(rows, extensions);
    connect(InsertFileNamesCheckBox, &QCheckBox::toggled, this, [this] { UpdateThumbControls(); });
}

void TWebGalleryForm::BuildBannerSheet()
{
    BannerSheet = new QWidget;
    PageControl->addTab(BannerSheet, QStringLiteral("Banner"));
    QVBoxLayout* rows = NewSheetLayout(BannerSheet);
    auto* fields = new QGridLayout;
    // Each call appends a label and an edit in the next free grid row, so the fields appear in
    // call order.
    auto makeEdit = [this, fields](const char* label) {
        const int row = fields->rowCount();
        fields->addWidget(MakeLabel(label, BannerSheet), row, 0);
        auto* edit = new QLineEdit(BannerSheet);
        fields->addWidget(edit, row, 1);
        return edit;
    };
    SiteTitleEdit = makeEdit("Site title:");
    AuthorEdit = makeEdit("Author:");
    ContactInfoEdit = makeEdit("Contact Info:");
    DateEdit = makeEdit("Date:");
    AutoDateButton = new QToolButton(BannerSheet);
    AutoDateButton->setCheckable(true);
    AutoDateButton->setAutoRaise(true);
    AutoDateButton->setToolTip(QStringLiteral("Set date automatically"));
    AutoDateButton->setText(QStringLiteral("A"));
    // rowCount() - 1 is the row just added by makeEdit("Date:"), so the button sits to the right
    // of the date field.
    fields->addWidget(AutoDateButton, fields->rowCount() - 1, 2);
    fields->setColumnStretch(1, 1);
    AddRow(rows, fields);
    // Turning the button on writes today's date at once; turning it off leaves the date text as it
    // is.
    connect(AutoDateButton, &QToolButton::clicked, this, [this] {
        if (AutoDate())
            SetToday();
    });
}

void TWebGalleryForm::BuildColorsSheet()
{
    ColorsSheet = new QWidget;
    PageControl->addTab(ColorsSheet, QStringLiteral("Colors"));
    QVBoxLayout* rows = NewSheetLayout(ColorsSheet);
    UseCustomColorsCheckBox = new QCheckBox(QStringLiteral("Use custom colors"), ColorsSheet);
    AddRow(rows, UseCustomColorsCheckBox);
    connect(UseCustomColorsCheckBox, &QCheckBox::toggled, this, [this](bool on) { ColorPanel->setEnabled(on); });
    ColorPanel = new QWidget(ColorsSheet);
    auto* colors = new QGridLayout(ColorPanel);
    colors->setContentsMargins(0, 0, 0, 0);
    const char* const labels[] = {"Background:", "Text:", "Link:", "Active Link:", "Visited Link:", "Banner:"};
    for (int i = 0; i < 6; ++i) {
        // Two label and button pairs per row: i = 3 (Active Link) gives row 1 with the label in
        // column 2 and the button in column 3.
        const int column = (i % 2) * 2, row = i / 2;
        colors->addWidget(MakeLabel(labels[i], ColorPanel), row, column);
        ColorButtons[i] = new TdfsColorButton(ColorPanel);
        colors->addWidget(ColorButtons[i], row, column + 1);
    }
    colors->setColumnStretch(1, 1);
    colors->setColumnStretch(3, 1);
    AddRow(rows, ColorPanel);
    // Default colours, in force until stored or style settings replace them.
    SetBackgroundColor(0xFFFFFF);
    SetTextColor(0);
    SetLinkColor(0xFF0000);
    SetActiveLinkColor(0x0000FF);
    SetVisitedLinkColor(0x800080);
    SetBannerBackgroundColor(0x808080);
}

// Must run after construction and before exec; the enabled states are set again after
// TOutputForm::Initialize because toggled signals only react to changes, not to a state that was
// already set.
void TWebGalleryForm::Initialize()
{
    UpdateThumbControls();
    TOutputForm::Initialize();
    ColorPanel->setEnabled(UseCustomColors());
    // Grid row r shows the preset thumbnail size of TResizeType(r): 50 x 50, 75 x 75 and 100 x 100
    // for rows 0 to 2.
    for (int row = 0; row < 3; ++row) {
        int width = 0, height = 0;
        GetThumbnailSize(TResizeType(row), width, height);
        ThumbSizeGrid->SetCells(0, row, QString::number(width));
        ThumbSizeGrid->SetCells(1, row, QStringLiteral("x"));
        ThumbSizeGrid->SetCells(2, row, QString::number(height));
    }
    // Sizes the grid rows to the radio button height so each size lines up with its button.
    FitSizeGrid(ThumbSizeGrid, RadioRowHeight(ThumbButtons[0]));
    // With auto date on, the date is refreshed on every opening rather than kept from the last
    // run.
    if (AutoDate())
        SetToday();
    InputChanged();
}

// Runs also when the dialog was cancelled, so the current answers are kept either way; the style's
// answers go to its user file, the form-wide ones through StoreSettings.
TWebGalleryForm::~TWebGalleryForm()
{
    StoreStyleSettings();
    StoreSettings();
}

// ---- The style ----------------------------------------------------------------------------------

void TWebGalleryForm::SetWebGalleryStyle(const QString& value)
{
    // Choosing the style already in force does nothing; in particular the current answers are not
    // reloaded from the file.
    if (value == style_)
        return;
    // Keeps the list's own currentTextChanged handler from calling back in while the index is set
    // below.
    busy_ = true;
    // Only a listed style: a remembered name never reaches another folder.
    if (!ListWebGalleryStyles(stylesFolder_).contains(value)) {
        MessageDlg(QStringLiteral("Web Gallery Style folder not found:\n\"%1\"").arg(stylesFolder_ + value),
            TMsgDlgType::mtError, mbOK);
    } else {
        // The outgoing style's answers are saved before style_ changes, since StoreStyleSettings
        // writes to the file of style_.
        StoreStyleSettings();
        style_ = value;
        LoadStyleSettings();
        StyleCombo->setCurrentIndex(StyleCombo->findText(value, Qt::MatchExactly));
    }
    // The list shows the style in force, also after a refusal.
    StyleCombo->setCurrentIndex(StyleCombo->findText(style_, Qt::MatchExactly));
    busy_ = false;
    // A style change can change validity (IsInputValid needs a style), so the form re-checks its
    // input.
    InputChanged();
}

// The Settings.ini that comes with the style inside the styles folder.
QString TWebGalleryForm::ShippedSettingsFile(const QString& Style) const
{
    return stylesFolder_ + Style + QStringLiteral("/Settings.ini");
}

// The per-user Settings.ini of a style below the configuration home; static, it depends only on
// the style name.
QString TWebGalleryForm::UserSettingsFile(const QString& Style)
{
    return ConfigHome() + QStringLiteral("/tessaro/WebGallery/") + Style + QStringLiteral("/Settings.ini");
}

// Prefers the user's copy and falls back to the shipped file; each section is read on its own, so
// a failure in one still lets the others load.
void TWebGalleryForm::LoadStyleSettings()
{
    const QString user = UserSettingsFile(style_);
    const QString file = QFileInfo::exists(user) ? user : ShippedSettingsFile(style_);
    for (const auto& [section, names] : sections_) {
        try {
            LoadPropsFromIniFile(file, section, this, names.get());
        } catch (const std::exception&) {
            // What cannot be read keeps the form's values.
        }
    }
    // Values set through properties do not update the dependent enabled states by themselves, so
    // they are refreshed after loading.
    UpdateResizeControls();
    UpdateThumbControls();
    ColorPanel->setEnabled(UseCustomColors());
}

void TWebGalleryForm::StoreStyleSettings()
{
    if (style_.isEmpty())
        return;
    // The program's own folder may be read-only: the user's copy takes the answers.
    const QString file = UserSettingsFile(style_);
    // The user file's folder may not exist on first store; mkpath creates every missing level.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The first store starts from a copy of the shipped file, so its keys outside the listed
    // sections survive; an existing user file is never replaced.
    if (!QFileInfo::exists(file))
        QFile::copy(ShippedSettingsFile(style_), file);
    // The copy can carry the shipped file's read-only permission, so owner write is added before
    // saving.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
    for (const auto& [section, names] : sections_) {
        try {
            SavePropsToIniFile(file, section, this, names.get());
        } catch (const std::exception&) {
            // A file that cannot be written loses the answers, not the dialog.
        }
    }
}

// ---- Overrides -----------------------------------------------------------------------------------

void TWebGalleryForm::GetStoredPropertyNames(TStrings* List) const
{
    // Only these four answers are stored with the form's settings; all the others are kept per
    // style.
    for (const char* name : {"BaseFolder", "CreateInSubFolder", "WebGalleryStyle", "AutoDate"})
        List->Add(QLatin1String(name));
}

// The base checks must pass and a style must be in force; with no style chosen the dialog cannot
// be confirmed.
bool TWebGalleryForm::IsInputValid() const { return TOutputForm::IsInputValid() && !style_.isEmpty(); }

void TWebGalleryForm::GetImageSize(TResizeType ResizeType, int& Width, int& Height) const
{
    // Indexed by TResizeType: Small 320 x 200, Medium 640 x 480, Large 800 x 600; Custom gives 0 x
    // 0 because its size comes from the custom edits.
    static const int sizes[][2] = {{320, 200}, {640, 480}, {800, 600}, {0, 0}};
    Width = sizes[ResizeType][0];
    Height = sizes[ResizeType][1];
}

void TWebGalleryForm::GetThumbnailSize(TResizeType ThumbType, int& Width, int& Height) const
{
    // Same indexing for thumbnails: 50, 75 and 100 pixels square for the presets, 0 x 0 for
    // Custom.
    static const int sizes[][2] = {{50, 50}, {75, 75}, {100, 100}, {0, 0}};
    Width = sizes[ThumbType][0];
    Height = sizes[ThumbType][1];
}

void TWebGalleryForm::UpdateResizeControls()
{
    // The base reaches here before this form's controls exist.
    const bool original = OriginalImagesCheckBox && OriginalImagesCheckBox->isChecked();
    // Copying the original images leaves nothing to resize, so the resize switch and everything on
    // the resize panel are disabled.
    ResizeCheckBox->setEnabled(!original);
    const bool on = !original && ResizeImages();
    for (QWidget* child : ResizePanel->findChildren<QWidget*>())
        child->setEnabled(on);
    UpdateCustomSizeControls();
}

// The custom width and height are editable only when resizing is on, the custom type is chosen and
// originals are not copied.
void TWebGalleryForm::UpdateCustomSizeControls()
{
    const bool original = OriginalImagesCheckBox && OriginalImagesCheckBox->isChecked();
    const bool on = !original && ResizeImages() && ResizeImagesType() == rtCustom;
    CustomSizePanel->setEnabled(on);
    WidthEdit->setEnabled(on);
    HeightEdit->setEnabled(on);
}

void TWebGalleryForm::UpdateThumbControls()
{
    // Called from radio button signals during construction, before these controls exist.
    if (!CustomThumbPanel || !WithExtensionsCheckBox)  // still being built
        return;
    const bool custom = ThumbType() == rtCustom;
    CustomThumbPanel->setEnabled(custom);
    // The extension option only matters when file names are inserted.
    WithExtensionsCheckBox->setEnabled(InsertFileNamesCheckBox->isChecked());
}

// Writes today's date in the user's locale, short format.
void TWebGalleryForm::SetToday() { SetDate(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)); }

// ---- Properties ---------------------------------------------------------------------------------

bool TWebGalleryForm::AutoDate() const { return AutoDateButton->isChecked(); }
void TWebGalleryForm::SetAutoDate(bool value) { AutoDateButton->setChecked(value); }
bool TWebGalleryForm::OriginalImages() const { return OriginalImagesCheckBox->isChecked(); }
void TWebGalleryForm::SetOriginalImages(bool value)
{
    OriginalImagesCheckBox->setChecked(value);
    UpdateResizeControls();
}
int TWebGalleryForm::ThumbRowCount() const { return SpinValue(RowsEdit); }
void TWebGalleryForm::SetThumbRowCount(int value) { RowsEdit->setValue(value); }
int TWebGalleryForm::ThumbColumnCount() const { return SpinValue(ColumnsEdit); }
void TWebGalleryForm::SetThumbColumnCount(int value) { ColumnsEdit->setValue(value); }
// Read-only is kept as the edit's enabled state, so a style's Settings.ini can lock the rows or
// columns; nothing else here changes that state.
bool TWebGalleryForm::ThumbRowCountReadOnly() const { return !RowsEdit->isEnabled(); }
void TWebGalleryForm::SetThumbRowCountReadOnly(bool value) { RowsEdit->setEnabled(!value); }
bool TWebGalleryForm::ThumbColumnCountReadOnly() const { return !ColumnsEdit->isEnabled(); }
void TWebGalleryForm::SetThumbColumnCountReadOnly(bool value) { ColumnsEdit->setEnabled(!value); }
// Returns the type of the first checked button; with none checked it falls back to rtCustom.
TResizeType TWebGalleryForm::ThumbType() const
{
    for (int i = 0; i < 4; ++i)
        if (ThumbButtons[i]->isChecked())
            return TResizeType(i);
    return rtCustom;
}
// The radio buttons are exclusive, so checking one unchecks the rest and the toggled handler
// updates the custom size panel.
void TWebGalleryForm::SetThumbType(TResizeType value) { ThumbButtons[value]->setChecked(true); }
int TWebGalleryForm::CustomThumbWidth() const { return SpinValue(ThumbWidthEdit); }
void TWebGalleryForm::SetCustomThumbWidth(int value) { ThumbWidthEdit->setValue(value); }
int TWebGalleryForm::CustomThumbHeight() const { return SpinValue(ThumbHeightEdit); }
void TWebGalleryForm::SetCustomThumbHeight(int value) { ThumbHeightEdit->setValue(value); }
bool TWebGalleryForm::ThumbInsertFileNames() const { return InsertFileNamesCheckBox->isChecked(); }
void TWebGalleryForm::SetThumbInsertFileNames(bool value) { InsertFileNamesCheckBox->setChecked(value); }
bool TWebGalleryForm::ThumbInsertWithExtensions() const { return WithExtensionsCheckBox->isChecked(); }
void TWebGalleryForm::SetThumbInsertWithExtensions(bool value) { WithExtensionsCheckBox->setChecked(value); }
QString TWebGalleryForm::SiteTitle() const { return SiteTitleEdit->text(); }
void TWebGalleryForm::SetSiteTitle(const QString& value) { SiteTitleEdit->setText(value); }
QString TWebGalleryForm::Author() const { return AuthorEdit->text(); }
void TWebGalleryForm::SetAuthor(const QString& value) { AuthorEdit->setText(value); }
QString TWebGalleryForm::ContactInfo() const { return ContactInfoEdit->text(); }
void TWebGalleryForm::SetContactInfo(const QString& value) { ContactInfoEdit->setText(value); }
QString TWebGalleryForm::Date() const { return DateEdit->text(); }
void TWebGalleryForm::SetDate(const QString& value) { DateEdit->setText(value); }
bool TWebGalleryForm::UseCustomColors() const { return UseCustomColorsCheckBox->isChecked(); }
void TWebGalleryForm::SetUseCustomColors(bool value) { UseCustomColorsCheckBox->setChecked(value); }
TColor TWebGalleryForm::BackgroundColor() const { return ColorButtons[0]->Color(); }
void TWebGalleryForm::SetBackgroundColor(TColor value) { ColorButtons[0]->SetColor(value); }
TColor TWebGalleryForm::TextColor() const { return ColorButtons[1]->Color(); }
void TWebGalleryForm::SetTextColor(TColor value) { ColorButtons[1]->SetColor(value); }
TColor TWebGalleryForm::LinkColor() const { return ColorButtons[2]->Color(); }
void TWebGalleryForm::SetLinkColor(TColor value) { ColorButtons[2]->SetColor(value); }
TColor TWebGalleryForm::ActiveLinkColor() const { return ColorButtons[3]->Color(); }
void TWebGalleryForm::SetActiveLinkColor(TColor value) { ColorButtons[3]->SetColor(value); }
TColor TWebGalleryForm::VisitedLinkColor() const { return ColorButtons[4]->Color(); }
void TWebGalleryForm::SetVisitedLinkColor(TColor value) { ColorButtons[4]->SetColor(value); }
TColor TWebGalleryForm::BannerBackgroundColor() const { return ColorButtons[5]->Color(); }
void TWebGalleryForm::SetBannerBackgroundColor(TColor value) { ColorButtons[5]->SetColor(value); }

// Built once; registers every property here under its name on top of the base form's class info,
// and these names are the ones used by the stored form settings and the style sections.
const TTypeInfo* TWebGalleryForm::StaticClassInfo()
{
    using C = TWebGalleryForm;
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TWebGalleryForm", TOutputForm::StaticClassInfo())
              .Property("WebGalleryStyle", &C::WebGalleryStyle, &C::SetWebGalleryStyle)
              .Property("AutoDate", &C::AutoDate, &C::SetAutoDate)
              .Property("OriginalImages", &C::OriginalImages, &C::SetOriginalImages)
              .Property("ThumbRowCount", &C::ThumbRowCount, &C::SetThumbRowCount)
              .Property("ThumbColumnCount", &C::ThumbColumnCount, &C::SetThumbColumnCount)
              .Property("ThumbRowCountReadOnly", &C::ThumbRowCountReadOnly, &C::SetThumbRowCountReadOnly)
              .Property("ThumbColumnCountReadOnly", &C::ThumbColumnCountReadOnly, &C::SetThumbColumnCountReadOnly)
              .Property("ThumbType", &C::ThumbType, &C::SetThumbType)
              .Property("CustomThumbWidth", &C::CustomThumbWidth, &C::SetCustomThumbWidth)
              .Property("CustomThumbHeight", &C::CustomThumbHeight, &C::SetCustomThumbHeight)
              .Property("ThumbInsertFileNames", &C::ThumbInsertFileNames, &C::SetThumbInsertFileNames)
              .Property("ThumbInsertWithExtensions", &C::ThumbInsertWithExtensions, &C::SetThumbInsertWithExtensions)
              .Property("SiteTitle", &C::SiteTitle, &C::SetSiteTitle)
              .Property("Author", &C::Author, &C::SetAuthor)
              .Property("ContactInfo", &C::ContactInfo, &C::SetContactInfo)
              .Property("Date", &C::Date, &C::SetDate)
              .Property("UseCustomColors", &C::UseCustomColors, &C::SetUseCustomColors)
              .Property("BackgroundColor", &C::BackgroundColor, &C::SetBackgroundColor)
              .Property("TextColor", &C::TextColor, &C::SetTextColor)
              .Property("LinkColor", &C::LinkColor, &C::SetLinkColor)
              .Property("ActiveLinkColor", &C::ActiveLinkColor, &C::SetActiveLinkColor)
              .Property("VisitedLinkColor", &C::VisitedLinkColor, &C::SetVisitedLinkColor)
              .Property("BannerBackgroundColor", &C::BannerBackgroundColor, &C::SetBannerBackgroundColor)
              .Property("UseFrames", &C::UseFrames, &C::SetUseFrames)
              .Build();
    return &info;
}

// ---- Entry ----------------------------------------------------------------------------------------

void TWebGalleryForm::GetWebGallerySettings(TWebGallerySettings* Settings) const
{
    // The style is taken from the list text, which SetWebGalleryStyle keeps on the style in force.
    Settings->SetStyle(StyleCombo->currentText());
    TConvertSettings* images = Settings->ImageConvertSettings();
    // Copying originals means the images are not converted.
    images->SetConvertImages(!OriginalImages());
    images->SetResizeImages(ResizeImages());
    int width = 0, height = 0;
    // Without resizing the size stays 0 x 0; with it, a preset comes from GetImageSize (rtLarge
    // gives 800 x 600) and rtCustom takes the custom edits instead of the 0 x 0 table entry.
    if (ResizeImages()) {
        GetImageSize(ResizeImagesType(), width, height);
        if (ResizeImagesType() == rtCustom) {
            width = CustomImageWidth();
            height = CustomImageHeight();
        }
    }
    images->SetImageWidth(width);
    images->SetImageHeight(height);
    images->SetUseAntiAliasing(UseAntiAliasing());
    TConvertSettings* thumbs = Settings->ThumbnailConvertSettings();
    // Thumbnails are always converted and resized: a preset size from GetThumbnailSize, e.g. 75 x
    // 75 for rtMedium, or the custom edits for rtCustom.
    thumbs->SetConvertImages(true);
    thumbs->SetResizeImages(true);
    GetThumbnailSize(ThumbType(), width, height);
    if (ThumbType() == rtCustom) {
        width = CustomThumbWidth();
        height = CustomThumbHeight();
    }
    thumbs->SetImageWidth(width);
    thumbs->SetImageHeight(height);
    // Thumbnails follow the same anti-aliasing choice as the images.
    thumbs->SetUseAntiAliasing(UseAntiAliasing());
    Settings->SetThumbnailColumnCount(ThumbColumnCount());
    Settings->SetThumbnailRowCount(ThumbRowCount());
    Settings->SetThumbnailInsertFileNames(ThumbInsertFileNames());
    Settings->SetThumbnailInsertWithExtensions(ThumbInsertWithExtensions());
    Settings->SetSiteTitle(SiteTitle());
    Settings->SetAuthor(Author());
    Settings->SetContactInfo(ContactInfo());
    Settings->SetDate(Date());
    TWebElementColors* colors = Settings->ElementColors();
    colors->SetUseCustomColors(UseCustomColors());
    colors->SetBackground(BackgroundColor());
    colors->SetText(TextColor());
    colors->SetLink(LinkColor());
    colors->SetActiveLink(ActiveLinkColor());
    colors->SetVisitedLink(VisitedLinkColor());
    colors->SetBannerBackground(BannerBackgroundColor());
    Settings->SetUseFrames(UseFrames());
}

// The form is parented to the active window and Initialize runs before exec; the output folder
// and, when given, the settings and naming are copied out whether the dialog was accepted or not,
// and null Settings or Naming are skipped.
bool ExecuteWebGalleryDialog(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
    TNamingSettings* Naming, TWebGallerySettings* Settings, QString& OutputFolder)
{
    TWebGalleryForm form(SettingsName, Caption, ProjectFileName, QString(), QApplication::activeWindow());
    form.Initialize();
    const bool accepted = form.exec() == QDialog::Accepted;
    OutputFolder = form.OutputFolder();
    if (Settings)
        form.GetWebGallerySettings(Settings);
    if (Naming)
        Naming->Assign(form.NamingSettings());
    return accepted;
}
