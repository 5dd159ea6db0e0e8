// The settings dialog's commands: the sub-dialogs of its buttons, "Default...", the macro help
// window, and the two entry points.

#include "editor/SettingsForm.h"

#include <QPushButton>
#include <QTabWidget>

#include "controls/forms/QvParamInfo.h"
#include "editor/BackgroundEditor.h"
#include "editor/GeneralSettings.h"
#include "editor/LayoutEditor.h"
#include "editor/MouseClickActions.h"
#include "editor/StartScreenEditor.h"
#include "editor/ToolbarEditor.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/TransitionContainer.h"
#include "viewer/Common.h"

namespace {

// Heading text for the macro help window that ShowInfoTemplateHelp opens beside the info template.
const QString ParamInfoText = QStringLiteral(
    "File info template parameters. These parameters will be replaced with actual data during the slide show.");
// Macros and their descriptions alternate, separated by '|'. For example, "&fn|file name" is one
// pair, and "&&|&|" describes the doubled ampersand that stands for a literal "&".
const QString ParamInfoList = QStringLiteral(
    "&fn|file name|&fN|file name w/o extension|&fp|file path|&fs|file size|&fd|short file date|&ft|short file "
    "time|&fD|long file date|&fT|long file time|&d|current short date|&t|current short time|&D|current long "
    "date|&T|current long time|&p|slide number|&P|slide count|&&|&|");

} // namespace

TSettingsForm::~TSettingsForm()
{
    // The preview's effect ends before the pictures and the libraries it works on go.
    try {
        PreviewTransitionContainer->StopTransition();
    } catch (const std::exception&) {
        // A failing stop only beeps, because an exception must not leave the destructor.
        MessageBeep();
    }
}

// ---- Buttons ---------------------------------------------------------------------------------

void TSettingsForm::SaveAsDefaults()
{
    // Any answer but Yes returns without touching the stored defaults.
    if (MessageDlg(QStringLiteral("The program will use the default settings for each new project you create.\r\n"
                                  "Would you like to save the current project settings as the default settings?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // A fresh show receives the controls through the same SaveSlideShow that confirming the dialog
    // uses, so the defaults are exactly what OK would write, and the edited project itself is left
    // alone.
    TSlideShow defaults;
    SaveSlideShow(&defaults);
    try {
        SaveDefaultSlideShowSettings(&defaults);
    } catch (const std::exception& error) {
        // A failed save is only reported, and the dialog stays open.
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

void TSettingsForm::ShowInfoTemplateHelp()
{
    ShowParamInfo(
        RegistryRootKey + QStringLiteral("Settings"), QStringLiteral("ParamInfo"), ParamInfoText, ParamInfoList, 300, 400);
}

void TSettingsForm::EditStartScreen()
{
    // The sub-dialogs edit the form's own copies, which the entry points hand on only after the
    // dialog ends.
    ExecuteStartScreenEditor(FStartScreen.get(), this);
}

void TSettingsForm::EditLayout()
{
    ExecuteLayoutEditor(FLayout.get(), this);
}

void TSettingsForm::EditBackground()
{
    ExecuteBackgroundEditor(FBackground.get(), this);
}

void TSettingsForm::EditToolbar()
{
    ExecuteCommandsEditor(QStringLiteral("Customize Toolbar"), NavigationBarCommands, FToolbarCommands, false,
        FToolbarVertPosition, FToolbarHorzPosition, this);
}

void TSettingsForm::EditPopupMenu()
{
    ExecutePopupMenuEditor(QStringLiteral("Customize Pop-up Menu"), PopupMenuCommandSet, FPopupMenuCommands, this);
}

void TSettingsForm::EditMouseClickActions()
{
    ExecuteMouseClickActions(FLeftMouseClickCommand, FRightMouseClickCommand, this);
}

// ---- Entry points ----------------------------------------------------------------------------

int ExecuteProjectSettings(
    QWidget* owner, const QString& title, TSlideShow* slideShow, ITransitionLibraryList* libraries)
{
    // The form lives on the stack, so its destructor stops the preview once this function returns,
    // after the write-back.
    TSettingsForm form(owner, title, libraries, SettingsGlobalSection);
    form.DefaultButton->show();
    form.ResetButton->hide();
    form.LoadSlideShow(slideShow);
    const int result = form.exec();
    // The help window is freed before writing back, so it never outlives the dialog.
    FreeParamInfo();
    // Only Cancel (2) skips the write-back. OK (1) saves, and so does Reset (5) if it reaches this
    // dialog.
    if (result != SettingsResultCancel)
        form.SaveSlideShow(slideShow);
    return result;
}

int ExecuteSlideSettings(
    QWidget* owner, const QString& title, TSlideProperties* slideProperties, ITransitionLibraryList* libraries)
{
    TSettingsForm form(owner, title, libraries, SettingsSlideSection);
    form.DefaultButton->hide();
    form.ResetButton->show();
    // The tabs are hidden, not removed, so the remaining pages keep their indexes, which the
    // remembered active page relies on.
    form.PageControl->setTabVisible(form.PageControl->indexOf(form.GeneralPage), false);
    form.PageControl->setTabVisible(form.PageControl->indexOf(form.AdvancedPage), false);
    form.LoadSlideProperties(slideProperties);
    const int result = form.exec();
    FreeParamInfo();
    // Reset is returned without writing back, so the caller decides what a reset means.
    if (result == SettingsResultOk)
        form.SaveSlideProperties(slideProperties);
    return result;
}
