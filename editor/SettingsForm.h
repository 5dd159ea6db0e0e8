#pragma once
// TSettingsForm: the settings dialog of a project (the show-wide settings of a TSlideShow and its
// GlobalSlideProperties) or of one or more slides (a TSlideProperties). One form serves both; for
// slides it hides "General" and "Advanced" and offers "Reset". The "Effects" page lists every
// effect of the loaded effect libraries as a tree with a live preview. ExecuteProjectSettings and
// ExecuteSlideSettings make the form, run it modally and free it; the form remembers its last
// page per use through TDialogSettings.
//
// GUI thread only; the preview's effect runs on the transition container's thread.

#include <QDialog>
#include <QTreeWidgetItem>

#include <memory>

#include "foundation/documents/SlideShow4.h"
#include "foundation/persistence/QvPropStorage.h"
#include "playback/TransitionInterfaces.h"
#include "platform/vcl/Classes.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class TImagePanelLite;
class TQvCxSpinEdit;
class TQvFontButton97;
class TQvToolbarButton97;
class TQvTreeList;
class TTransitionContainer;

// Modal results of the settings dialog.
constexpr int SettingsResultOk = 1;
constexpr int SettingsResultCancel = 2;
constexpr int SettingsResultReset = 5;

inline const QString SettingsGlobalSection = QStringLiteral("Settings\\Global");
inline const QString SettingsSlideSection = QStringLiteral("Settings\\Slide");

// The page that was active when the dialog closed, kept per use of the dialog.
class TDialogSettings : public TPersistent {
    TESSARO_PUBLISHED
public:
    TDialogSettings() = default;
    const char* className() const override { return "TDialogSettings"; }

    int ActivePageIndex() const { return FActivePageIndex; }
    void SetActivePageIndex(int value) { FActivePageIndex = value; }

private:
    int FActivePageIndex = 0;
};

// One node of the effect tree: an effect library (level 0), a group (1) or an effect (2). The
// node shows the element's description and keeps its name.
class TEffectNode : public QTreeWidgetItem {
public:
    TEffectNode() = default;

    QString Name;
    // Eligible for the player's random choice (effects only).
    bool RandomEligible = true;

    int Level() const;
    bool IsEffect() const { return Level() == 2; }
    // An effect's own flag; a library or group counts as enabled when any node below it is.
    bool Enabled() const;
    // On a library or group, sets every node below it.
    void SetEnabled(bool value);
    // "library.group.effect" of an effect node.
    QString EffectPath() const;

private:
    bool FEnabled = true;
};

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    TSettingsForm(QWidget* owner, const QString& title, ITransitionLibraryList* libraries, const QString& section);
    ~TSettingsForm() override;

    // Controls and show: the General and Advanced pages, then the global slide settings.
    void LoadSlideShow(const TSlideShow* show);
    void SaveSlideShow(TSlideShow* show);
    void LoadSlideProperties(const TSlideProperties* properties);
    void SaveSlideProperties(TSlideProperties* properties);

    // Enables and disables the controls after the rules of the dialog.
    void UpdateEnabledStates();
    // "Default..." of the project dialog: asks, then saves the controls as the new-project defaults.
    void SaveAsDefaults();
    // The help button beside the info template: the macro help window.
    void ShowInfoTemplateHelp();
    // Toggles the focused node, as the "Disable" item of the tree's pop-up menu does.
    void ToggleFocusedNodeEnabled();
    // The tree's pop-up menu, prepared for the focused node (for the tests' eyes).
    void PrepareTreeMenu();

    // Sub-dialogs of the buttons.
    void EditStartScreen();
    void EditLayout();
    void EditBackground();
    void EditToolbar();
    void EditPopupMenu();
    void EditMouseClickActions();

    TEffectNode* FindEffectNode(const QString& path) const;
    TEffectNode* FocusedEffectNode() const;
    // Icon index of an effect node: 0 enabled, 1 disabled, +2 when not eligible for random.
    int EffectImageIndex(const TEffectNode* node) const;
    const TPicture* PreviewPicture(int index) const;
    int ShownPreviewPicture() const { return FPreviewIndex; }

    void done(int result) override;
    void reject() override;

    // The dialog's own copies, edited by the sub-dialogs.
    TStartScreenProperties* StartScreenCopy() const { return FStartScreen.get(); }
    TFormLayoutProperties* LayoutCopy() const { return FLayout.get(); }
    SlideShow4::TBackgroundProperties* BackgroundCopy() const { return FBackground.get(); }
    TFont* CaptionFontCopy() const { return FCaptionFont.get(); }
    TFont* InfoTextFontCopy() const { return FInfoTextFont.get(); }
    TFullScreenCommands ToolbarCommands() const { return FToolbarCommands; }
    TFullScreenCommands PopupMenuCommands() const { return FPopupMenuCommands; }
    TVertPosition ToolbarVertPosition() const { return FToolbarVertPosition; }
    THorzPosition ToolbarHorzPosition() const { return FToolbarHorzPosition; }
    TMouseClickCommand LeftMouseClickCommand() const { return FLeftMouseClickCommand; }
    TMouseClickCommand RightMouseClickCommand() const { return FRightMouseClickCommand; }

    QTabWidget* PageControl;
    QWidget* GeneralPage;
    QWidget* SlidePage;
    QWidget* EffectsPage;
    QWidget* AdvancedPage;

    // General
    QCheckBox* RepeatCheckBox;
    QCheckBox* RandomOrderCheckBox;
    QCheckBox* TransparentTextCheckBox;
    QCheckBox* HideMouseCheckBox;
    QCheckBox* CloseAfterFinishCheckBox;
    QCheckBox* ShowTimerCheckBox;
    QCheckBox* ShowStartScreenCheckBox;
    QPushButton* StartScreenCustomizeButton;
    QSlider* BackgroundVolumeTrackBar;
    QSlider* SlideVolumeTrackBar;
    QRadioButton* SyncNoneRadio;
    QRadioButton* SyncBackgroundRadio;
    QRadioButton* SyncSlideRadio;
    QPushButton* LayoutCustomizeButton;

    // Slide
    TQvFontButton97* CaptionFontButton;
    TQvFontButton97* InfoTextFontButton;
    QGroupBox* AdvanceGroup;
    QCheckBox* ManualAdvanceCheckBox;
    QCheckBox* AutomaticAdvanceCheckBox;
    QRadioButton* IntervalRadio;
    QRadioButton* PlaylistFinishRadio;
    TQvCxSpinEdit* IntervalEdit;
    QLabel* IntervalUnitLabel;
    QCheckBox* PreTimerCheckBox;
    QComboBox* HorzPositionCombo;
    QComboBox* VertPositionCombo;
    TQvToolbarButton97* AlignLeftButton;
    TQvToolbarButton97* AlignRightButton;
    TQvToolbarButton97* AlignCenterButton;
    QCheckBox* StretchCheckBox;
    QCheckBox* FitCheckBox;
    QCheckBox* CenterCheckBox;
    QPushButton* BackgroundButton;

    // Effects
    QRadioButton* EffectNoneRadio;
    QRadioButton* EffectRandomRadio;
    QRadioButton* EffectCustomRadio;
    TQvCxSpinEdit* EffectDurationEdit;
    TQvTreeList* EffectTree;
    QMenu* EffectTreeMenu;
    QAction* DisableAction;
    TTransitionContainer* PreviewTransitionContainer;
    TImagePanelLite* PreviewImagePanel;

    // Advanced
    QCheckBox* ShowToolbarCheckBox;
    QPushButton* ToolbarCustomizeButton;
    QPushButton* PopupMenuCustomizeButton;
    QCheckBox* InfoCheckBox;
    QLineEdit* InfoTemplateEdit;
    TQvToolbarButton97* InfoTemplateHelpButton;
    QPushButton* MouseClickButton;

    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* ResetButton;
    QPushButton* DefaultButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildGeneralPage();
    void BuildSlidePage();
    void BuildEffectsPage();
    void BuildAdvancedPage();
    void BuildButtons();
    void ConnectEnableRules();
    void LoadPreviewPictures();

    // Effect tree and preview (SettingsFormEffects.cpp).
    void BuildEffectTree();
    void AddLibraryNodes(ITransitionLibrary* library);
    void FocusEffectPath(const QString& path);
    void DisableEffectPaths(const TStrings* paths);
    void UpdateEffectImages();
    void EffectNodeFocused(QTreeWidgetItem* node);
    void StartPreview();
    TEffectType ChosenEffectType() const;

    ComPtr<ITransitionLibraryList> FLibraries;
    QString FSection;
    std::unique_ptr<TDialogSettings> FDialogSettings;
    std::unique_ptr<TStartScreenProperties> FStartScreen;
    std::unique_ptr<TFormLayoutProperties> FLayout;
    std::unique_ptr<SlideShow4::TBackgroundProperties> FBackground;
    std::unique_ptr<TFont> FCaptionFont;
    std::unique_ptr<TFont> FInfoTextFont;
    TFullScreenCommands FToolbarCommands;
    TFullScreenCommands FPopupMenuCommands;
    TVertPosition FToolbarVertPosition = vpTop;
    THorzPosition FToolbarHorzPosition = hpCenter;
    TMouseClickCommand FLeftMouseClickCommand = mcDefault;
    TMouseClickCommand FRightMouseClickCommand = mcDefault;
    // The stored milliseconds: written back unchanged unless the user edits the field, so a value
    // the spin cannot show (above its maximum) survives a confirmation for another reason.
    int FStoredInterval = 0;
    int FStoredEffectDuration = 0;
    bool FIntervalEdited = false;
    bool FEffectDurationEdited = false;
    bool FFillingTree = false;
    int FStoredPage = 0;
    bool FShown = false;
    std::unique_ptr<TPicture> FPreviewPictures[2];
    int FPreviewIndex = 0;
    QButtonGroup* FSyncGroup = nullptr;
    QButtonGroup* FEffectGroup = nullptr;
    QButtonGroup* FAdvanceModeGroup = nullptr;
};

// Both return the modal result (1 OK, 2 Cancel, 5 Reset) and free the info template's macro help
// window when the dialog ends. The project dialog writes back after every result but Cancel; the
// slide dialog only after OK, and its caller reacts to Reset.
int ExecuteProjectSettings(
    QWidget* owner, const QString& title, TSlideShow* slideShow, ITransitionLibraryList* libraries);
int ExecuteSlideSettings(
    QWidget* owner, const QString& title, TSlideProperties* slideProperties, ITransitionLibraryList* libraries);

// Seconds of a spin edit as whole milliseconds, rounded (32.3 s is 32300 ms).
int SecondsToMilliseconds(double seconds);
