// The settings dialog on each page, for a project and for slides, and each of its sub-dialogs,
// drawn and saved as pictures for a person to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is
// set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_editor --gtest_filter=ShowcaseSettings.*

#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "TessaroConfig.h"
#include "controls/treelist/QvDxTL.h"
#include "editor/BackgroundEditor.h"
#include "editor/LayoutEditor.h"
#include "editor/MouseClickActions.h"
#include "editor/SettingsForm.h"
#include "editor/StartScreenEditor.h"
#include "editor/ToolbarEditor.h"
#include "imaging/core/GraphicLib.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionLibs.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/SettingsTestKit.h"

namespace {

using settingstest::WhenModal;

// Every picture in this file goes through this wrapper, so all of them pass the same last argument
// to editortest::SaveShot.
void SaveShot(QWidget* widget, const QString& name)
{
    editortest::SaveShot(widget, name, 50);
}

// Every page of the form, in order, as "<prefix>-<page>.png".
void ShootPages(TSettingsForm* form, const QString& prefix)
{
    // Tabs hidden for this kind of dialog are skipped, so they produce no file. The lowercased tab
    // text forms the name: prefix "settings-slide" and a tab titled "Effects" give
    // "settings-slide-effects.png".
    for (int i = 0; i < form->PageControl->count(); ++i) {
        if (!form->PageControl->isTabVisible(i))
            continue;
        form->PageControl->setCurrentIndex(i);
        SaveShot(form, QStringLiteral("%1-%2.png").arg(prefix, form->PageControl->tabText(i).toLower()));
    }
}

} // namespace

TEST(ShowcaseSettings, SettingsDialogsAndSubDialogs)
{
    testsupport::Sandbox sandbox;
    RegisterAllFormats();
    ComPtr<ITransitionLibraryList> libraries;
    const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
    // The transition libraries are loaded from the build's Effects.ini. The resulting list is
    // handed to both settings dialogs and is released at the end, before the libraries are
    // unloaded.
    LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
    {
        TSlideShow show;
        // Non-default values are set so that the toolbar, info text and effect pages have content
        // in the pictures: a random effect with a fallback path and two disabled effects.
        show.SetShowToolbar(true);
        show.SetInfo(true);
        show.SetInfoTextTemplate(QStringLiteral("&fn - &p of &P"));
        TSlideProperties* global = show.GlobalSlideProperties();
        global->SetEffectType(etRandom);
        global->SetEffectPath(QStringLiteral("Standard.Wipes.Wipe left"));
        TStringList disabled;
        disabled.Add(QStringLiteral("Standard.Pushes.Push up"));
        disabled.Add(QStringLiteral("Standard.Pushes.Push down"));
        global->SetDisabledEffects(&disabled);
        // The callback is armed before the Execute call that opens the dialog. It photographs each
        // page and then rejects, so the Execute call returns.
        WhenModal<TSettingsForm>([](TSettingsForm* form) {
            // A fixed size keeps the pictures the same size from run to run.
            form->resize(560, 440);
            // Hidden tabs are skipped by ShootPages, so only the pages this project dialog shows
            // are saved.
            ShootPages(form, QStringLiteral("settings-project"));
            form->reject();
        });
        ExecuteProjectSettings(nullptr, QStringLiteral("Slide Show"), &show, libraries.Get());

        TSlideProperties slide;
        slide.SetEffectType(etCustom);
        WhenModal<TSettingsForm>([](TSettingsForm* form) {
            form->resize(560, 440);
            ShootPages(form, QStringLiteral("settings-slide"));
            // Half-way through a preview.
            form->PageControl->setCurrentWidget(form->EffectsPage);
            // Picking an effect node on the effects page starts its preview. The 250 ms wait below
            // lands the picture part-way through the transition.
            form->EffectTree->setCurrentItem(form->FindEffectNode(QStringLiteral("Standard.Shapes.Iris")));
            QTest::qWait(250);
            SaveShot(form, QStringLiteral("settings-slide-preview.png"));
            // This waits until the preview transition has ended before rejecting, so the dialog is
            // not closed while an effect is still running.
            testsupport::WaitFor([form] { return !form->PreviewTransitionContainer->InTransitionEffect(); });
            form->reject();
        });
        ExecuteSlideSettings(nullptr, QStringLiteral("3 slides"), &slide, libraries.Get());
    }

    TFormLayoutProperties layout;
    layout.SetLayoutMode(lmWindowed);
    // Each sub-dialog gets its own WhenModal armed just before its Execute call. Each one saves
    // one picture and rejects.
    WhenModal<TLayoutEditorForm>([](TLayoutEditorForm* form) {
        SaveShot(form, QStringLiteral("settings-layout.png"));
        form->reject();
    });
    ExecuteLayoutEditor(&layout);

    SlideShow4::TBackgroundProperties background;
    background.SetBackgroundType(SlideShow4::btGradient);
    WhenModal<TBackgroundEditorForm>([](TBackgroundEditorForm* form) {
        SaveShot(form, QStringLiteral("settings-background.png"));
        form->reject();
    });
    ExecuteBackgroundEditor(&background);

    TStartScreenProperties start;
    WhenModal<TStartScreenEditorForm>([](TStartScreenEditorForm* form) {
        SaveShot(form, QStringLiteral("settings-startscreen.png"));
        form->reject();
    });
    ExecuteStartScreenEditor(&start);

    // Four commands are given so the toolbar and pop-up menu editors show a filled list. The same
    // list is used for both.
    TFullScreenCommands commands { fcNext, fcPrev, fcPause, fcClose };
    TVertPosition vert = vpBottom;
    THorzPosition horz = hpCenter;
    WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* form) {
        SaveShot(form, QStringLiteral("settings-toolbar.png"));
        form->reject();
    });
    // The toolbar and the pop-up menu editors both open a TToolbarEditorForm, so each needs its
    // own callback armed before its call.
    ExecuteCommandsEditor(QStringLiteral("Customize Toolbar"), NavigationBarCommands, commands, false, vert, horz);
    WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* form) {
        SaveShot(form, QStringLiteral("settings-popupmenu.png"));
        form->reject();
    });
    ExecutePopupMenuEditor(QStringLiteral("Customize Pop-up Menu"), PopupMenuCommandSet, commands);

    TMouseClickCommand left = mcNext, right = mcPopupMenu;
    WhenModal<TMouseClickActionsForm>([](TMouseClickActionsForm* form) {
        SaveShot(form, QStringLiteral("settings-mouseclick.png"));
        form->reject();
    });
    ExecuteMouseClickActions(left, right);

    // The library list is released first, then the libraries are unloaded, then the formats are
    // unregistered. This is the reverse of the order they were set up in.
    libraries = nullptr;
    UnloadTransitionLibraries();
    UnregisterAllFormats();
}
