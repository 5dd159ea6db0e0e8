/*
 * Builds a modal settings dialog with four tabs (General, Slide, Effects, Advanced) and moves
 * values between its widgets and either a slide show or one set of slide properties. LoadSlideShow
 * fills the widgets and ends in LoadSlideProperties; after the dialog closes through done with one
 * of three result codes, SaveSlideShow or SaveSlideProperties writes the values back. Fonts,
 * background, start screen, layout, toolbar and menu commands, and mouse actions live in member
 * copies between load and save. Each toggle of the listed buttons recomputes which controls are
 * enabled, and the open tab is stored in the registry under the given section.
 */
#include "editor/SettingsForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "controls/buttons/TbButton97.h"
#include "controls/editors/OneLineValidator.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "controls/treelist/QvDxTL.h"
#include "editor/FontButtonLink.h"
#include "editor/GeneralSettings.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/resources/Resources.h"
#include "platform/vcl/GraphicsQt.h"
#include "playback/TransitionContainer.h"

const TTypeInfo* TDialogSettings::StaticClassInfo()
{
    using S = TDialogSettings;
    // Describes TDialogSettings to the property loader with one property, ActivePageIndex, which
    // the constructor reads from the registry and done writes back. The static is built on the
    // first call.
    static const TTypeInfo info = TClassInfoBuilder<S>("TDialogSettings")
                                      .Property("ActivePageIndex", &S::ActivePageIndex, &S::SetActivePageIndex)
                                      .Build();
    return &info;
}

namespace {

// Upper bound in seconds for both duration spins and for every shown value: 600 s is 600000 ms.
constexpr double MaxSeconds = 600;

QCheckBox* NewCheckBox(const QString& caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QPushButton* NewButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Without auto-default, a focused push button would take the Enter key; OK alone is the
    // default button.
    button->setAutoDefault(false);
    return button;
}

QRadioButton* NewRadio(const QString& caption, const char* name, QWidget* parent)
{
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(QLatin1String(name));
    return radio;
}

TQvCxSpinEdit* NewSecondsEdit(const char* name, QWidget* parent)
{
    auto* edit = new TQvCxSpinEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetValueType(vtFloat);
    // Three decimals give millisecond steps, so any whole millisecond value up to the limit can be
    // shown and typed.
    edit->SetDigitsAfterDecimalPoint(3);
    // The spin clamps values outside 0 to 600 s; ShowMilliseconds clamps before handing a value
    // over.
    edit->setRange(0, MaxSeconds);
    edit->setSingleStep(0.1);
    return edit;
}

// A picture of three text lines aligned left, right or centred, for the alignment buttons.
QImage AlignmentGlyph(TAlignment alignment)
{
    // The bottom-left pixel's colour is the glyph's transparent colour.
    QImage glyph(16, 16, QImage::Format_ARGB32);
    glyph.fill(qRgb(255, 0, 255));
    const int widths[] = { 12, 8, 10, 6 };
    for (int line = 0; line < 4; ++line) {
        const int width = widths[line];
        // Each bar is one pixel high, at y = 3, 6, 9 and 12. For width 8, a left bar starts at x
        // 2, a right one at 14 - 8 = 6, and a centred one at (16 - 8) / 2 = 4.
        const int left = alignment == taLeftJustify ? 2 : alignment == taRightJustify ? 14 - width : (16 - width) / 2;
        for (int x = left; x < left + width; ++x)
            glyph.setPixel(x, 3 + line * 3, qRgb(32, 32, 32));
    }
    return glyph;
}

TQvToolbarButton97* NewAlignmentButton(TAlignment alignment, const char* name, const QString& hint, QWidget* parent)
{
    auto* button = new TQvToolbarButton97(parent);
    button->setObjectName(QLatin1String(name));
    button->SetGlyph(AlignmentGlyph(alignment));
    button->SetDisplayMode(dmGlyphOnly);
    // All three alignment buttons share group index 1; SaveSlideProperties reads which of them is
    // down.
    button->SetGroupIndex(1);
    button->setToolTip(hint);
    button->setFixedSize(24, 22);
    return button;
}

void LoadPicture(const QString& resourceName, TPicture& picture)
{
    // Decodes the named resource as JPEG and hands the graphic to picture.
    TResourceStream stream(resourceName);
    TQvJpegGraphic graphic;
    graphic.LoadFromStream(&stream);
    picture.SetGraphic(&graphic);
}

// Sets edited once the user changes the spin's value or types into it, even the value it shows.
void WatchUserEdits(TQvCxSpinEdit* edit, bool& edited)
{
    // The lambdas hold a reference to a member flag and are tied to the edit, so Qt disconnects
    // them when the edit is destroyed. setValue from code also fires valueChanged when the value
    // changes, which is why the loaders clear the flag after showing a value. textEdited catches
    // typing that leaves the number unchanged.
    QObject::connect(edit, &QDoubleSpinBox::valueChanged, edit, [&edited] { edited = true; });
    if (auto* line = edit->findChild<QLineEdit*>())
        QObject::connect(line, &QLineEdit::textEdited, edit, [&edited] { edited = true; });
}

// Shows seconds of a millisecond value without letting the spin round it away.
void ShowMilliseconds(TQvCxSpinEdit* edit, int milliseconds)
{
    // Example: 2500 ms shows 2.5, and 900000 ms shows the 600 s limit, while the exact value stays
    // in the form's stored field.
    edit->setValue(std::clamp(milliseconds / 1000.0, 0.0, MaxSeconds));
}

} // namespace

int SecondsToMilliseconds(double seconds)
{
    // Rounds to the nearest whole millisecond in the current rounding mode: 2.5 s gives 2500,
    // 0.0004 s gives 0.
    return int(std::nearbyint(seconds * 1000));
}

// ---- Form ------------------------------------------------------------------------------------

TSettingsForm::TSettingsForm(
    QWidget* owner, const QString& title, ITransitionLibraryList* libraries, const QString& section)
    : QDialog(owner)
    , FLibraries(ComPtr<ITransitionLibraryList>::Retain(libraries))
    , FSection(section)
    , FDialogSettings(std::make_unique<TDialogSettings>())
    , FStartScreen(std::make_unique<TStartScreenProperties>())
    , FLayout(std::make_unique<TFormLayoutProperties>())
    , FBackground(std::make_unique<SlideShow4::TBackgroundProperties>())
    , FCaptionFont(std::make_unique<TFont>())
    , FInfoTextFont(std::make_unique<TFont>())
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings - %1").arg(title));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The build order fixes the tab indexes 0 to 3 that the stored page number refers to.
    BuildGeneralPage();
    BuildSlidePage();
    BuildEffectsPage();
    BuildAdvancedPage();
    BuildButtons();
    // Runs after all four pages exist, since the rules span widgets of several pages.
    ConnectEnableRules();

    SetDefaultGuiFont(this);
    // Needs PreviewImagePanel, which BuildEffectsPage makes.
    LoadPreviewPictures();
    BuildEffectTree();
    try {
        LoadPropsFromRegistry(RegistryRootKey, FSection, FDialogSettings.get());
    } catch (const std::exception&) {
        // An unreadable page number opens the first page.
    }
    // Kept for showEvent, which picks the page again once the tabs' visibility is known. An index
    // out of range here leaves the tab widget on its first tab.
    FStoredPage = FDialogSettings->ActivePageIndex();
    if (FStoredPage >= 0 && FStoredPage < PageControl->count())
        PageControl->setCurrentIndex(FStoredPage);
    UpdateEnabledStates();
}

void TSettingsForm::BuildGeneralPage()
{
    // Made without a parent; addTab gives it the tab widget as parent.
    GeneralPage = new QWidget;
    GeneralPage->setObjectName(QStringLiteral("GeneralPage"));
    RepeatCheckBox = NewCheckBox(QStringLiteral("&Repeat"), "RepeatCheckBox", GeneralPage);
    RandomOrderCheckBox = NewCheckBox(QStringLiteral("Random &order"), "RandomOrderCheckBox", GeneralPage);
    TransparentTextCheckBox
        = NewCheckBox(QStringLiteral("&Transparent text"), "TransparentTextCheckBox", GeneralPage);
    HideMouseCheckBox = NewCheckBox(QStringLiteral("&Hide mouse pointer"), "HideMouseCheckBox", GeneralPage);
    CloseAfterFinishCheckBox
        = NewCheckBox(QStringLiteral("&Close after finish"), "CloseAfterFinishCheckBox", GeneralPage);
    ShowTimerCheckBox = NewCheckBox(QStringLiteral("Show ti&mer"), "ShowTimerCheckBox", GeneralPage);
    ShowStartScreenCheckBox = NewCheckBox(QStringLiteral("Show Start Screen"), "ShowStartScreenCheckBox", GeneralPage);
    StartScreenCustomizeButton = NewButton(QStringLiteral("Customize..."), "StartScreenCustomizeButton", GeneralPage);

    auto* volumes = new QGroupBox(QStringLiteral(" Volume "), GeneralPage);
    auto* volumeGrid = new QGridLayout(volumes);
    auto newTrackBar = [volumes](const char* name) {
        auto* bar = new QSlider(Qt::Horizontal, volumes);
        bar->setObjectName(QLatin1String(name));
        // Values are percentages, passed to and from the show as they are; ticks fall every 10.
        bar->setRange(0, 100);
        bar->setPageStep(10);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setTickInterval(10);
        return bar;
    };
    BackgroundVolumeTrackBar = newTrackBar("BackgroundVolumeTrackBar");
    SlideVolumeTrackBar = newTrackBar("SlideVolumeTrackBar");
    volumeGrid->addWidget(new QLabel(QStringLiteral("Background sound"), volumes), 0, 0);
    volumeGrid->addWidget(BackgroundVolumeTrackBar, 0, 1);
    volumeGrid->addWidget(new QLabel(QStringLiteral("Slide-specific sound"), volumes), 1, 0);
    volumeGrid->addWidget(SlideVolumeTrackBar, 1, 1);

    auto* sync = new QGroupBox(QStringLiteral("Synchronize slides with audio:"), GeneralPage);
    auto* syncLayout = new QHBoxLayout(sync);
    SyncNoneRadio = NewRadio(QStringLiteral("None"), "SyncNoneRadio", sync);
    SyncBackgroundRadio = NewRadio(QStringLiteral("Background playlist"), "SyncBackgroundRadio", sync);
    SyncSlideRadio = NewRadio(QStringLiteral("Slide playlists"), "SyncSlideRadio", sync);
    FSyncGroup = new QButtonGroup(this);
    // Button ids are the synchronization values, so checkedId and button() convert directly
    // between a radio and the setting.
    FSyncGroup->addButton(SyncNoneRadio, snNone);
    FSyncGroup->addButton(SyncBackgroundRadio, snBackgroundPlaylist);
    FSyncGroup->addButton(SyncSlideRadio, snSlidePlaylists);
    // The slide dialog never loads a show: its advance controls follow "None".
    SyncNoneRadio->setChecked(true);
    for (QRadioButton* radio : { SyncNoneRadio, SyncBackgroundRadio, SyncSlideRadio })
        syncLayout->addWidget(radio);

    LayoutCustomizeButton = NewButton(QStringLiteral("Customize..."), "LayoutCustomizeButton", GeneralPage);

    auto* grid = new QGridLayout(GeneralPage);
    grid->addWidget(RepeatCheckBox, 0, 0);
    grid->addWidget(TransparentTextCheckBox, 0, 1);
    grid->addWidget(RandomOrderCheckBox, 1, 0);
    grid->addWidget(HideMouseCheckBox, 1, 1);
    grid->addWidget(CloseAfterFinishCheckBox, 2, 0);
    grid->addWidget(ShowTimerCheckBox, 2, 1);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(ShowStartScreenCheckBox, 1);
    startRow->addWidget(StartScreenCustomizeButton);
    grid->addLayout(startRow, 3, 0, 1, 2);
    grid->addWidget(volumes, 4, 0, 1, 2);
    grid->addWidget(sync, 5, 0, 1, 2);
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(new QLabel(QStringLiteral("Slide show screen layout"), GeneralPage), 1);
    layoutRow->addWidget(LayoutCustomizeButton);
    grid->addLayout(layoutRow, 6, 0, 1, 2);
    // The empty row 7 takes all spare height, which keeps the rows above at the top of the tab.
    grid->setRowStretch(7, 1);
    PageControl->addTab(GeneralPage, QStringLiteral("General"));

    connect(StartScreenCustomizeButton, &QPushButton::clicked, this, &TSettingsForm::EditStartScreen);
    connect(LayoutCustomizeButton, &QPushButton::clicked, this, &TSettingsForm::EditLayout);
}

void TSettingsForm::BuildSlidePage()
{
    SlidePage = new QWidget;
    SlidePage->setObjectName(QStringLiteral("SlidePage"));
    CaptionFontButton = new TQvFontButton97(SlidePage);
    CaptionFontButton->setObjectName(QStringLiteral("CaptionFontButton"));
    CaptionFontButton->SetCaption(QStringLiteral("Caption font"));
    CaptionFontButton->SetButtonTheme(tbmPushButton);
    CaptionFontButton->SetFlat(false);
    InfoTextFontButton = new TQvFontButton97(SlidePage);
    InfoTextFontButton->setObjectName(QStringLiteral("InfoTextFontButton"));
    InfoTextFontButton->SetCaption(QStringLiteral("Info text font"));
    InfoTextFontButton->SetButtonTheme(tbmPushButton);
    InfoTextFontButton->SetFlat(false);

    AdvanceGroup = new QGroupBox(QStringLiteral(" Advance "), SlidePage);
    AdvanceGroup->setObjectName(QStringLiteral("AdvanceGroup"));
    ManualAdvanceCheckBox = NewCheckBox(
        QStringLiteral("&Manually (control with keyboard or mouse)"), "ManualAdvanceCheckBox", AdvanceGroup);
    AutomaticAdvanceCheckBox
        = NewCheckBox(QStringLiteral("&Automatically after:"), "AutomaticAdvanceCheckBox", AdvanceGroup);
    IntervalRadio = NewRadio(QStringLiteral("Interval:"), "IntervalRadio", AdvanceGroup);
    PlaylistFinishRadio = NewRadio(QStringLiteral("Slide playlist finish"), "PlaylistFinishRadio", AdvanceGroup);
    FAdvanceModeGroup = new QButtonGroup(this);
    // Ids follow the advance modes. Saving reads PlaylistFinishRadio directly and treats anything
    // else as interval.
    FAdvanceModeGroup->addButton(IntervalRadio, amInterval);
    FAdvanceModeGroup->addButton(PlaylistFinishRadio, amPlaylist);
    IntervalEdit = NewSecondsEdit("IntervalEdit", AdvanceGroup);
    IntervalUnitLabel = new QLabel(QStringLiteral("second(s)"), AdvanceGroup);
    PreTimerCheckBox
        = NewCheckBox(QStringLiteral("Start timer before image loading"), "PreTimerCheckBox", AdvanceGroup);
    auto* advance = new QGridLayout(AdvanceGroup);
    advance->addWidget(ManualAdvanceCheckBox, 0, 0, 1, 4);
    advance->addWidget(AutomaticAdvanceCheckBox, 1, 0, 1, 4);
    // An empty 16-pixel first column indents the mode rows under the two check boxes.
    advance->setColumnMinimumWidth(0, 16);
    advance->addWidget(IntervalRadio, 2, 1);
    advance->addWidget(IntervalEdit, 2, 2);
    advance->addWidget(IntervalUnitLabel, 2, 3);
    advance->addWidget(PlaylistFinishRadio, 3, 1, 1, 3);
    advance->addWidget(PreTimerCheckBox, 4, 1, 1, 3);

    auto* caption = new QGroupBox(QStringLiteral(" Caption position "), SlidePage);
    HorzPositionCombo = new QComboBox(caption);
    HorzPositionCombo->setObjectName(QStringLiteral("HorzPositionCombo"));
    HorzPositionCombo->addItems({ QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right") });
    VertPositionCombo = new QComboBox(caption);
    VertPositionCombo->setObjectName(QStringLiteral("VertPositionCombo"));
    VertPositionCombo->addItems({ QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom") });
    AlignLeftButton = NewAlignmentButton(taLeftJustify, "AlignLeftButton", QStringLiteral("Align left"), caption);
    AlignRightButton = NewAlignmentButton(taRightJustify, "AlignRightButton", QStringLiteral("Align right"), caption);
    AlignCenterButton = NewAlignmentButton(taCenter, "AlignCenterButton", QStringLiteral("Center"), caption);
    auto* captionGrid = new QGridLayout(caption);
    captionGrid->addWidget(new QLabel(QStringLiteral("Horizontal:"), caption), 0, 0);
    captionGrid->addWidget(HorzPositionCombo, 0, 1);
    captionGrid->addWidget(new QLabel(QStringLiteral("Vertical:"), caption), 1, 0);
    captionGrid->addWidget(VertPositionCombo, 1, 1);
    auto* alignRow = new QHBoxLayout;
    alignRow->addWidget(AlignLeftButton);
    alignRow->addWidget(AlignCenterButton);
    alignRow->addWidget(AlignRightButton);
    alignRow->addStretch(1);
    captionGrid->addLayout(alignRow, 2, 0, 1, 2);

    StretchCheckBox = NewCheckBox(QStringLiteral("Stretch image"), "StretchCheckBox", SlidePage);
    FitCheckBox = NewCheckBox(QStringLiteral("Fit image"), "FitCheckBox", SlidePage);
    CenterCheckBox = NewCheckBox(QStringLiteral("Center image"), "CenterCheckBox", SlidePage);
    // Hidden, yet still loaded and saved, so the stored centre setting goes back unchanged.
    CenterCheckBox->hide();
    BackgroundButton = NewButton(QStringLiteral("Background..."), "BackgroundButton", SlidePage);

    auto* grid = new QGridLayout(SlidePage);
    auto* fonts = new QHBoxLayout;
    fonts->addWidget(CaptionFontButton);
    fonts->addWidget(InfoTextFontButton);
    fonts->addStretch(1);
    grid->addLayout(fonts, 0, 0, 1, 2);
    grid->addWidget(AdvanceGroup, 1, 0, 1, 2);
    // The caption group spans rows 2 to 4, beside the stretch, fit and background items in the
    // right column.
    grid->addWidget(caption, 2, 0, 3, 1);
    grid->addWidget(StretchCheckBox, 2, 1);
    grid->addWidget(FitCheckBox, 3, 1);
    grid->addWidget(BackgroundButton, 4, 1);
    grid->setRowStretch(5, 1);
    PageControl->addTab(SlidePage, QStringLiteral("Slide"));

    // The buttons edit the form's own font copies, which LoadSlideProperties fills and
    // SaveSlideProperties writes out.
    LinkFontButton(CaptionFontButton, FCaptionFont.get());
    LinkFontButton(InfoTextFontButton, FInfoTextFont.get());
    connect(BackgroundButton, &QPushButton::clicked, this, &TSettingsForm::EditBackground);
    WatchUserEdits(IntervalEdit, FIntervalEdited);
}

void TSettingsForm::BuildEffectsPage()
{
    EffectsPage = new QWidget;
    EffectsPage->setObjectName(QStringLiteral("EffectsPage"));
    auto* effect = new QGroupBox(QStringLiteral(" Effect "), EffectsPage);
    EffectNoneRadio = NewRadio(QStringLiteral("None"), "EffectNoneRadio", effect);
    EffectRandomRadio = NewRadio(QStringLiteral("Random"), "EffectRandomRadio", effect);
    EffectCustomRadio = NewRadio(QStringLiteral("Custom"), "EffectCustomRadio", effect);
    FEffectGroup = new QButtonGroup(this);
    FEffectGroup->addButton(EffectNoneRadio, etNone);
    FEffectGroup->addButton(EffectRandomRadio, etRandom);
    FEffectGroup->addButton(EffectCustomRadio, etCustom);
    auto* effectLayout = new QVBoxLayout(effect);
    for (QRadioButton* radio : { EffectNoneRadio, EffectRandomRadio, EffectCustomRadio })
        effectLayout->addWidget(radio);

    EffectDurationEdit = NewSecondsEdit("EffectDurationEdit", EffectsPage);
    // Same seconds spin as the interval, with its own edit flag.
    WatchUserEdits(EffectDurationEdit, FEffectDurationEdited);

    EffectTree = new TQvTreeList(EffectsPage);
    EffectTree->setObjectName(QStringLiteral("EffectTree"));
    EffectTree->setHeaderHidden(true);
    EffectTree->setColumnCount(1);
    // Every node the tree creates through this hook is a TEffectNode; SaveSlideProperties casts
    // each tree item to that type.
    EffectTree->OnCreateNode = [](QObject*, TdxTreeListNode*& node) { node = new TEffectNode; };
    EffectTree->setContextMenuPolicy(Qt::CustomContextMenu);
    EffectTreeMenu = new QMenu(EffectTree);
    // A checkable item; triggering it runs ToggleFocusedNodeEnabled on the node the right click
    // focused.
    DisableAction = EffectTreeMenu->addAction(QStringLiteral("Disable"));
    DisableAction->setCheckable(true);
    connect(DisableAction, &QAction::triggered, this, &TSettingsForm::ToggleFocusedNodeEnabled);
    // A right click first focuses the node under the cursor, so PrepareTreeMenu and the menu act
    // on that node. The position arrives in viewport coordinates and is mapped to the screen for
    // exec.
    connect(EffectTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (QTreeWidgetItem* node = EffectTree->itemAt(position))
            EffectTree->setCurrentItem(node);
        PrepareTreeMenu();
        EffectTreeMenu->exec(EffectTree->viewport()->mapToGlobal(position));
    });
    // Fires for any change of the focused node, including the one a right click makes.
    connect(EffectTree, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current) { EffectNodeFocused(current); });

    auto* preview = new QGroupBox(QStringLiteral("Preview"), EffectsPage);
    PreviewTransitionContainer = new TTransitionContainer(preview);
    PreviewTransitionContainer->setObjectName(QStringLiteral("PreviewTransitionContainer"));
    PreviewTransitionContainer->setFixedSize(125, 100);
    PreviewImagePanel = new TImagePanelLite(PreviewTransitionContainer);
    PreviewImagePanel->setObjectName(QStringLiteral("PreviewImagePanel"));
    // The image panel fills the 125 x 100 container it sits in; Loaded is called once the panel is
    // its child.
    PreviewImagePanel->setGeometry(0, 0, 125, 100);
    PreviewImagePanel->SetFit(true);
    PreviewImagePanel->SetAntiAliasingType(TAntiAliasingType::atQuality);
    PreviewTransitionContainer->Loaded();
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(PreviewTransitionContainer, 0, Qt::AlignCenter);

    auto* grid = new QGridLayout(EffectsPage);
    grid->addWidget(effect, 0, 0);
    auto* duration = new QHBoxLayout;
    duration->addWidget(new QLabel(QStringLiteral("Effect duration:"), EffectsPage));
    duration->addWidget(EffectDurationEdit);
    duration->addWidget(new QLabel(QStringLiteral("second(s)"), EffectsPage));
    grid->addLayout(duration, 1, 0);
    grid->addWidget(preview, 2, 0);
    grid->setRowStretch(3, 1);
    // The tree spans rows 0 to 3 of column 1, and column 1 takes all spare width.
    grid->addWidget(EffectTree, 0, 1, 4, 1);
    grid->setColumnStretch(1, 1);
    PageControl->addTab(EffectsPage, QStringLiteral("Effects"));
}

void TSettingsForm::BuildAdvancedPage()
{
    AdvancedPage = new QWidget;
    AdvancedPage->setObjectName(QStringLiteral("AdvancedPage"));
    ShowToolbarCheckBox = NewCheckBox(
        QStringLiteral("Show Navigation Bar during slide show"), "ShowToolbarCheckBox", AdvancedPage);
    ToolbarCustomizeButton = NewButton(QStringLiteral("Customize..."), "ToolbarCustomizeButton", AdvancedPage);
    PopupMenuCustomizeButton = NewButton(QStringLiteral("Customize..."), "PopupMenuCustomizeButton", AdvancedPage);
    InfoCheckBox = NewCheckBox(
        QStringLiteral("Show file &information for each slide during slide show"), "InfoCheckBox", AdvancedPage);
    auto* templateLabel = new QLabel(QStringLiteral("File i&nfo text template:"), AdvancedPage);
    InfoTemplateEdit = new QLineEdit(AdvancedPage);
    InfoTemplateEdit->setObjectName(QStringLiteral("InfoTemplateEdit"));
    InfoTemplateEdit->setValidator(new TOneLineValidator(InfoTemplateEdit));
    templateLabel->setBuddy(InfoTemplateEdit);
    InfoTemplateHelpButton = new TQvToolbarButton97(AdvancedPage);
    InfoTemplateHelpButton->setObjectName(QStringLiteral("InfoTemplateHelpButton"));
    InfoTemplateHelpButton->SetCaption(QStringLiteral("?"));
    InfoTemplateHelpButton->SetDisplayMode(dmTextOnly);
    InfoTemplateHelpButton->setToolTip(QStringLiteral("Template parameters"));
    MouseClickButton = NewButton(QStringLiteral("Mouse Click Actions..."), "MouseClickButton", AdvancedPage);

    auto* grid = new QGridLayout(AdvancedPage);
    grid->addWidget(ShowToolbarCheckBox, 0, 0, 1, 2);
    grid->addWidget(ToolbarCustomizeButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Pop-up Menu "), AdvancedPage), 1, 0, 1, 2);
    grid->addWidget(PopupMenuCustomizeButton, 1, 2);
    grid->addWidget(InfoCheckBox, 2, 0, 1, 3);
    grid->addWidget(templateLabel, 3, 0, 1, 3);
    grid->addWidget(InfoTemplateEdit, 4, 0, 1, 2);
    grid->addWidget(InfoTemplateHelpButton, 4, 2, Qt::AlignLeft);
    grid->addWidget(MouseClickButton, 5, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);
    PageControl->addTab(AdvancedPage, QStringLiteral("Advanced"));

    connect(ToolbarCustomizeButton, &QPushButton::clicked, this, &TSettingsForm::EditToolbar);
    connect(PopupMenuCustomizeButton, &QPushButton::clicked, this, &TSettingsForm::EditPopupMenu);
    connect(MouseClickButton, &QPushButton::clicked, this, &TSettingsForm::EditMouseClickActions);
    connect(InfoTemplateHelpButton, &QToolButton::clicked, this, &TSettingsForm::ShowInfoTemplateHelp);
}

void TSettingsForm::BuildButtons()
{
    OkButton = NewButton(QStringLiteral("OK"), "OkButton", this);
    // Enter in the dialog presses OK, which ends it with SettingsResultOk.
    OkButton->setDefault(true);
    CancelButton = NewButton(QStringLiteral("Cancel"), "CancelButton", this);
    ResetButton = NewButton(QStringLiteral("Reset"), "ResetButton", this);
    DefaultButton = NewButton(QStringLiteral("Default..."), "DefaultButton", this);
    // Hidden, but still connected to SaveAsDefaults.
    DefaultButton->hide();
    // Each button ends the dialog through done, so the page is saved whatever the outcome. Reset
    // has its own result code, apart from Cancel.
    connect(OkButton, &QPushButton::clicked, this, [this] { done(SettingsResultOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(SettingsResultCancel); });
    connect(ResetButton, &QPushButton::clicked, this, [this] { done(SettingsResultReset); });
    connect(DefaultButton, &QPushButton::clicked, this, &TSettingsForm::SaveAsDefaults);

    auto* buttons = new QHBoxLayout;
    // "Default..." stands at the page control's left edge.
    buttons->addWidget(DefaultButton);
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(ResetButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);
}

void TSettingsForm::ConnectEnableRules()
{
    // toggled fires for the radio turned off as well as the one turned on, so one choice runs
    // UpdateEnabledStates twice. It recomputes everything from the current checks, so the second
    // run gives the same states.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*> { SyncNoneRadio, SyncBackgroundRadio,
             SyncSlideRadio, AutomaticAdvanceCheckBox, IntervalRadio, PlaylistFinishRadio, RepeatCheckBox,
             ShowToolbarCheckBox, ShowStartScreenCheckBox, EffectNoneRadio, EffectRandomRadio, EffectCustomRadio })
        connect(button, &QAbstractButton::toggled, this, &TSettingsForm::UpdateEnabledStates);
}

void TSettingsForm::LoadPreviewPictures()
{
    // Resources PREVIEWPIC1 and PREVIEWPIC2 fill slots 0 and 1.
    for (int i = 0; i < 2; ++i) {
        FPreviewPictures[i] = std::make_unique<TPicture>();
        LoadPicture(QStringLiteral("PREVIEWPIC%1").arg(i + 1), *FPreviewPictures[i]);
    }
    // Slot 0 is shown first, and FPreviewIndex records which slot is showing.
    FPreviewIndex = 0;
    PreviewImagePanel->SetPicture(FPreviewPictures[0].get());
}

const TPicture* TSettingsForm::PreviewPicture(int index) const
{
    // Valid indexes are 0 and 1, the slots LoadPreviewPictures fills.
    return FPreviewPictures[index].get();
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so only the first show picks the page; later shows keep
    // whatever tab is current.
    if (std::exchange(FShown, true))
        return;
    // The stored page, unless it is hidden (General or Advanced of the slide dialog): then the
    // first visible one. Hiding a tab has moved the tab widget to a neighbour on its own.
    int page = FStoredPage;
    if (page < 0 || page >= PageControl->count() || !PageControl->isTabVisible(page)) {
        page = 0;
        // The loop stops at the last tab even when it is hidden, so the index stays in range. With
        // General hidden and Slide visible, stored page 0 becomes 1.
        while (page < PageControl->count() - 1 && !PageControl->isTabVisible(page))
            ++page;
    }
    PageControl->setCurrentIndex(page);
}

void TSettingsForm::done(int result)
{
    // OK, Cancel, Reset, Escape and closing the window all pass here, so the open tab is
    // remembered on every close.
    FDialogSettings->SetActivePageIndex(PageControl->currentIndex());
    try {
        SavePropsToRegistry(RegistryRootKey, FSection, FDialogSettings.get());
    } catch (const std::exception&) {
        // The page to open next time is a convenience; the dialog's result matters more.
    }
    QDialog::done(result);
}

void TSettingsForm::reject()
{
    // Routes Escape and the window's close button through done, with the Cancel code.
    done(SettingsResultCancel);
}

// ---- Enabled states --------------------------------------------------------------------------

void TSettingsForm::UpdateEnabledStates()
{
    // Advance settings and random order apply only without audio sync. Choosing "Background
    // playlist" disables the whole Advance group and Random order.
    const bool noSync = SyncNoneRadio->isChecked();
    const bool automatic = noSync && AutomaticAdvanceCheckBox->isChecked();
    AdvanceGroup->setEnabled(noSync);
    // The mode radios and the pre-timer need automatic advance; the interval edit and its label
    // also need the interval mode.
    IntervalRadio->setEnabled(automatic);
    PlaylistFinishRadio->setEnabled(automatic);
    PreTimerCheckBox->setEnabled(automatic);
    const bool interval = automatic && IntervalRadio->isChecked();
    IntervalEdit->setEnabled(interval);
    IntervalUnitLabel->setEnabled(interval);
    RandomOrderCheckBox->setEnabled(noSync);
    // Close after finish can be changed only while Repeat is off.
    CloseAfterFinishCheckBox->setEnabled(!RepeatCheckBox->isChecked());
    ToolbarCustomizeButton->setEnabled(ShowToolbarCheckBox->isChecked());
    StartScreenCustomizeButton->setEnabled(ShowStartScreenCheckBox->isChecked());

    const bool effects = ChosenEffectType() != etNone;
    EffectTree->setEnabled(effects);
    QPalette palette = EffectTree->palette();
    // Besides being disabled, the tree's text turns grey while no effect is chosen, and takes the
    // application's text colour again otherwise.
    palette.setColor(QPalette::Text, effects ? QApplication::palette().color(QPalette::Text) : QColor(Qt::gray));
    EffectTree->setPalette(palette);
    UpdateEffectImages();
}

TEffectType TSettingsForm::ChosenEffectType() const
{
    const int id = FEffectGroup->checkedId();
    // checkedId is -1 while no effect radio is checked, which counts as no effect.
    return id < 0 ? etNone : TEffectType(id);
}

// ---- Loading and saving ----------------------------------------------------------------------

void TSettingsForm::LoadSlideProperties(const TSlideProperties* p)
{
    ManualAdvanceCheckBox->setChecked(p->ManualAdvance());
    AutomaticAdvanceCheckBox->setChecked(p->AutomaticAdvance());
    (p->AutomaticMode() == amPlaylist ? PlaylistFinishRadio : IntervalRadio)->setChecked(true);
    FStoredInterval = p->Interval();
    ShowMilliseconds(IntervalEdit, p->Interval());
    // ShowMilliseconds fired valueChanged, so the flag is cleared afterwards. Unless the user
    // touches the spin, saving writes FStoredInterval back exactly: 900000 ms stays 900000, though
    // the spin shows 600.
    FIntervalEdited = false;
    PreTimerCheckBox->setChecked(p->PreTimer());
    // Combo indexes equal the position values (0 left or top, 1 center, 2 right or bottom), and
    // saving casts them back the same way.
    HorzPositionCombo->setCurrentIndex(p->CaptionHorzPosition());
    VertPositionCombo->setCurrentIndex(p->CaptionVertPosition());
    // Any alignment other than left and right shows as centred.
    TQvToolbarButton97* alignment = p->CaptionAlignment() == taLeftJustify ? AlignLeftButton
        : p->CaptionAlignment() == taRightJustify                          ? AlignRightButton
                                                                           : AlignCenterButton;
    alignment->SetDown(true);
    StretchCheckBox->setChecked(p->StretchImage());
    FitCheckBox->setChecked(p->FitImage());
    CenterCheckBox->setChecked(p->CenterImage());
    // Copies into form-owned objects, so nothing in p changes before SaveSlideProperties.
    FBackground->Assign(p->BackgroundProperties());
    FCaptionFont->Assign(p->CaptionFont());
    FInfoTextFont->Assign(p->InfoTextFont());
    ShowFontOnButton(CaptionFontButton, *FCaptionFont);
    ShowFontOnButton(InfoTextFontButton, *FInfoTextFont);

    // An effect type with no radio leaves the current choice as it is.
    QAbstractButton* effect = FEffectGroup->button(p->EffectType());
    if (effect)
        effect->setChecked(true);
    FStoredEffectDuration = p->EffectDuration();
    ShowMilliseconds(EffectDurationEdit, p->EffectDuration());
    FEffectDurationEdited = false;
    FocusEffectPath(p->EffectPath());
    DisableEffectPaths(p->DisabledEffects());
    // Sets the enabled states and the tree's look from the values just loaded.
    UpdateEnabledStates();
}

void TSettingsForm::SaveSlideProperties(TSlideProperties* p)
{
    // interpretText turns text that was typed but not yet committed into value(), so the last
    // typing counts. The edit flags then decide whether value() or the stored millisecond value is
    // written.
    IntervalEdit->interpretText();
    EffectDurationEdit->interpretText();
    p->SetManualAdvance(ManualAdvanceCheckBox->isChecked());
    p->SetAutomaticAdvance(AutomaticAdvanceCheckBox->isChecked());
    p->SetAutomaticMode(PlaylistFinishRadio->isChecked() ? amPlaylist : amInterval);
    // Example: loading 1234 ms and leaving the spin alone writes 1234 back; typing 2.5 writes
    // 2500.
    p->SetInterval(FIntervalEdited ? SecondsToMilliseconds(IntervalEdit->value()) : FStoredInterval);
    p->SetPreTimer(PreTimerCheckBox->isChecked());
    p->SetBackgroundProperties(FBackground.get());
    p->SetCaptionFont(FCaptionFont.get());
    p->SetInfoTextFont(FInfoTextFont.get());
    p->SetStretchImage(StretchCheckBox->isChecked());
    p->SetFitImage(FitCheckBox->isChecked());
    p->SetCenterImage(CenterCheckBox->isChecked());
    // currentIndex is -1 for an empty combo, which becomes the first position.
    p->SetCaptionHorzPosition(THorzPosition(std::max(0, HorzPositionCombo->currentIndex())));
    p->SetCaptionVertPosition(TVertPosition(std::max(0, VertPositionCombo->currentIndex())));
    p->SetCaptionAlignment(AlignLeftButton->Down() ? taLeftJustify
            : AlignRightButton->Down()             ? taRightJustify
                                                   : taCenter);
    p->SetEffectType(ChosenEffectType());
    // Same rule as the interval: the stored duration is written unless the spin was edited.
    p->SetEffectDuration(
        FEffectDurationEdited ? SecondsToMilliseconds(EffectDurationEdit->value()) : FStoredEffectDuration);
    const TEffectNode* focused = FocusedEffectNode();
    // With no focused node, the effect path is written empty.
    p->SetEffectPath(focused ? focused->EffectPath() : QString());
    TStringList disabled;
    QTreeWidgetItemIterator it(EffectTree);
    // Collects the paths of disabled effect nodes; nodes that are no effect are skipped even when
    // disabled.
    for (; *it; ++it) {
        const auto* node = static_cast<const TEffectNode*>(*it);
        if (node->IsEffect() && !node->Enabled())
            disabled.Add(node->EffectPath());
    }
    p->SetDisabledEffects(&disabled);
}

void TSettingsForm::LoadSlideShow(const TSlideShow* show)
{
    RepeatCheckBox->setChecked(show->AutoRepeat());
    RandomOrderCheckBox->setChecked(show->AutoShuffle());
    TransparentTextCheckBox->setChecked(show->TransparentLabels());
    HideMouseCheckBox->setChecked(show->HideMouseCursor());
    CloseAfterFinishCheckBox->setChecked(show->AutoClose());
    ShowTimerCheckBox->setChecked(show->ShowTimer());
    ShowStartScreenCheckBox->setChecked(show->ShowStartScreen());
    // QSlider clamps to its 0 to 100 range, so a larger stored percent saves back as 100.
    BackgroundVolumeTrackBar->setValue(show->BackgroundVolumePercent());
    SlideVolumeTrackBar->setValue(show->SlideVolumePercent());
    // A synchronization value with no radio keeps the previous check, which is None after
    // construction.
    if (QAbstractButton* sync = FSyncGroup->button(show->Synchronization()))
        sync->setChecked(true);
    ShowToolbarCheckBox->setChecked(show->ShowToolbar());
    // Held in members and written back by SaveSlideShow, so the values survive between load and
    // save.
    FToolbarCommands = show->ToolbarCommands();
    FToolbarVertPosition = show->ToolbarVertPosition();
    FToolbarHorzPosition = show->ToolbarHorzPosition();
    FPopupMenuCommands = show->PopupMenuCommands();
    InfoCheckBox->setChecked(show->Info());
    InfoTemplateEdit->setText(show->InfoTextTemplate());
    FLeftMouseClickCommand = show->LeftMouseClickCommand();
    FRightMouseClickCommand = show->RightMouseClickCommand();
    // Copied into form-owned objects that SaveSlideShow hands back to the show.
    FStartScreen->Assign(show->StartScreenProperties());
    FLayout->Assign(show->FormLayoutProperties());
    // Must come last: LoadSlideProperties ends in UpdateEnabledStates, which reads the sync radio
    // and the Repeat, toolbar and start-screen boxes set above.
    LoadSlideProperties(show->GlobalSlideProperties());
}

void TSettingsForm::SaveSlideShow(TSlideShow* show)
{
    show->SetAutoRepeat(RepeatCheckBox->isChecked());
    show->SetAutoShuffle(RandomOrderCheckBox->isChecked());
    show->SetTransparentLabels(TransparentTextCheckBox->isChecked());
    show->SetHideMouseCursor(HideMouseCheckBox->isChecked());
    show->SetAutoClose(CloseAfterFinishCheckBox->isChecked());
    show->SetShowTimer(ShowTimerCheckBox->isChecked());
    show->SetShowStartScreen(ShowStartScreenCheckBox->isChecked());
    show->SetBackgroundVolumePercent(BackgroundVolumeTrackBar->value());
    show->SetSlideVolumePercent(SlideVolumeTrackBar->value());
    // No choice keeps the show's own value (the radio buttons always hold one after loading).
    if (FSyncGroup->checkedId() >= 0)
        show->SetSynchronization(TSynchronization(FSyncGroup->checkedId()));
    show->SetShowToolbar(ShowToolbarCheckBox->isChecked());
    // Writes back the member copies held since LoadSlideShow.
    show->SetToolbarCommands(FToolbarCommands);
    show->SetToolbarVertPosition(FToolbarVertPosition);
    show->SetToolbarHorzPosition(FToolbarHorzPosition);
    show->SetPopupMenuCommands(FPopupMenuCommands);
    show->SetInfo(InfoCheckBox->isChecked());
    show->SetInfoTextTemplate(InfoTemplateEdit->text());
    show->SetLeftMouseClickCommand(FLeftMouseClickCommand);
    show->SetRightMouseClickCommand(FRightMouseClickCommand);
    // Passes the form's own objects, filled by LoadSlideShow.
    show->SetStartScreenProperties(FStartScreen.get());
    show->SetFormLayoutProperties(FLayout.get());
    // The show's global slide properties receive the values of the Slide and Effects tabs.
    SaveSlideProperties(show->GlobalSlideProperties());
}

