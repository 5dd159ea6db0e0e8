// The settings dialog for the project and for slides, driven through its controls on real shows:
// the properties each control sets and the ".ss" text they give, Cancel, the millisecond rounding
// and values beyond the spins, the enable rules, the effect tree over the standard effect library
// with its preview, "Default...", the macro help window and the main window's two commands.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "TessaroConfig.h"
#include "controls/buttons/ColorButton.h"
#include "controls/buttons/FontDialog.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvParamInfo.h"
#include "controls/treelist/QvDxTL.h"
#include "editor/BackgroundEditor.h"
#include "editor/LayoutEditor.h"
#include "editor/Main.h"
#include "editor/MouseClickActions.h"
#include "editor/StartScreenEditor.h"
#include "editor/ToolbarEditor.h"
#include "editor/SettingsForm.h"
#include "foundation/persistence/QvExMemIni.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionLibs.h"
#include "tests/editor/SettingsTestKit.h"
#include "viewer/Common.h"

namespace {

using settingstest::WhenModal;

class SettingsFormTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // Image formats are registered before anything opens the dialog, because the effect
        // preview draws pictures; TearDown unregisters them last.
        RegisterAllFormats();
        const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
        LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);
        // The hook captures this, so the hook it replaces is kept and put back in TearDown before
        // the fixture goes away.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return answer;
        });
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of SetUp: the old hook comes back first, then the
        // fixture's reference to the list is dropped before the libraries are unloaded.
        SetMessageHook(previousHook);
        libraries = nullptr;
        UnloadTransitionLibraries();
        UnregisterAllFormats();
    }

    // Runs the project dialog on the show; act drives the form and closes it.
    int RunProject(TSlideShow& show, std::function<void(TSettingsForm*)> act)
    {
        // The callback has to be queued before the Execute call, because that call only returns
        // once the dialog closes. act must therefore end by clicking Ok, Cancel or Reset, and the
        // return value reports which one was clicked.
        WhenModal<TSettingsForm>(std::move(act));
        return ExecuteProjectSettings(nullptr, QStringLiteral("Slide Show"), &show, libraries.Get());
    }
    int RunSlide(TSlideProperties& properties, std::function<void(TSettingsForm*)> act)
    {
        WhenModal<TSettingsForm>(std::move(act));
        // "b1.jpg" is the name the slide dialog shows in its title, as in "Settings - b1.jpg".
        return ExecuteSlideSettings(nullptr, QStringLiteral("b1.jpg"), &properties, libraries.Get());
    }

    QByteArray SavedBytes(TSlideShow& show)
    {
        // Every call writes the same sandbox file and reads it back. Two results can then be
        // compared byte for byte to prove that a dialog left the whole saved show unchanged.
        const QString path = sandbox.FilePath(QStringLiteral("show.ss"));
        show.SaveToFile(path);
        return testsupport::ReadFileBytes(path);
    }

    // The value of a key in a section of the show's saved text; "<none>" when absent.
    QString SavedValue(TSlideShow& show, const QString& section, const QString& key)
    {
        // The saved text is split on CRLF. Each "[...]" header turns inSection on only when it
        // matches the wanted section exactly, so a key of the same name in another section is
        // ignored. For example, section Global and key "Interval" turn the line "Interval=32300"
        // into "32300".
        const QString text = QString::fromUtf8(SavedBytes(show));
        bool inSection = false;
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
            // The "key=" prefix keeps "Interval" from matching a longer key that merely starts
            // with it.
            if (line.startsWith(u'['))
                inSection = line == u'[' + section + u']';
            else if (inSection && line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        }
        return QStringLiteral("<none>");
    }

    ComPtr<ITransitionLibraryList> libraries;
    TMessageHook previousHook;
    QStringList messages;
    // The default answer mrYes accepts any confirmation; a test sets mrNo to refuse one.
    int answer = mrYes;
};

const QString Settings = QStringLiteral("Settings");
// The global slide properties are written as a subsection, with a backslash in the section header.
const QString Global = QStringLiteral("Settings\\GlobalSlideProperties");

void Click(QAbstractButton* button)
{
    // QAbstractButton::click toggles a check box or radio and emits clicked the way a user's click
    // does, so the form's click handlers run. A plain setChecked would not emit clicked.
    button->click();
}

// A click on one of the form's own tool-bar buttons, shown on its page first.
void ClickToolButton(TSettingsForm* form, QWidget* page, const char* name)
{
    // The page is made current first so that the button is shown and can take the mouse click. If
    // the button is missing, the ASSERT only leaves this helper, not the test.
    form->PageControl->setCurrentWidget(page);
    auto* button = form->findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

TEST(SettingsForm, SecondsRoundToWholeMilliseconds)
{
    // 2.5 s must give exactly 2500 ms, and 32.3 s, which a double cannot hold exactly, must still
    // give 32300.
    EXPECT_EQ(SecondsToMilliseconds(2.5), 2500);
    EXPECT_EQ(SecondsToMilliseconds(32.3), 32300);
    // Every tenth of a second from 0 to 600 s, the spin's range, has to land on a whole multiple
    // of 100 ms. Plain truncation could come out one millisecond short on values that the double
    // type stores slightly low.
    for (int tenths = 0; tenths <= 6000; ++tenths)
        ASSERT_EQ(SecondsToMilliseconds(tenths / 10.0), tenths * 100) << tenths;
}

TEST_F(SettingsFormTest, EachControlSetsItsPropertyInTheShowText)
{
    // One row per control: what it does to the form, and the section, key and text it must leave
    // in the saved show.
    struct Case {
        const char* what;
        std::function<void(TSettingsForm*)> act;
        QString section, key, value;
    };
    const std::vector<Case> cases = {
        { "repeat", [](TSettingsForm* f) { Click(f->RepeatCheckBox); }, Settings, "AutoRepeat", "False" },
        { "random order", [](TSettingsForm* f) { Click(f->RandomOrderCheckBox); }, Settings, "AutoShuffle", "True" },
        { "transparent", [](TSettingsForm* f) { Click(f->TransparentTextCheckBox); }, Settings, "TransparentLabels",
            "True" },
        { "hide mouse", [](TSettingsForm* f) { Click(f->HideMouseCheckBox); }, Settings, "HideMouseCursor", "True" },
        { "timer", [](TSettingsForm* f) { Click(f->ShowTimerCheckBox); }, Settings, "ShowTimer", "True" },
        { "start screen", [](TSettingsForm* f) { Click(f->ShowStartScreenCheckBox); }, Settings, "ShowStartScreen",
            "True" },
        { "background volume", [](TSettingsForm* f) { f->BackgroundVolumeTrackBar->setValue(35); }, Settings,
            "BackgroundVolumePercent", "35" },
        { "slide volume", [](TSettingsForm* f) { f->SlideVolumeTrackBar->setValue(60); }, Settings,
            "SlideVolumePercent", "60" },
        { "synchronisation", [](TSettingsForm* f) { Click(f->SyncSlideRadio); }, Settings, "Synchronization",
            "snSlidePlaylists" },
        { "navigation bar", [](TSettingsForm* f) { Click(f->ShowToolbarCheckBox); }, Settings, "ShowToolbar", "True" },
        { "info", [](TSettingsForm* f) { Click(f->InfoCheckBox); }, Settings, "Info", "True" },
        { "template", [](TSettingsForm* f) { f->InfoTemplateEdit->setText(QStringLiteral("&fn (&p/&P)")); }, Settings,
            "InfoTextTemplate", "&fn (&p/&P)" },
        { "manual", [](TSettingsForm* f) { Click(f->ManualAdvanceCheckBox); }, Global, "ManualAdvance", "False" },
        { "automatic", [](TSettingsForm* f) { Click(f->AutomaticAdvanceCheckBox); }, Global, "AutomaticAdvance",
            "False" },
        { "playlist finish", [](TSettingsForm* f) { Click(f->PlaylistFinishRadio); }, Global, "AutomaticMode",
            "amPlaylist" },
        { "interval", [](TSettingsForm* f) { f->IntervalEdit->setValue(32.3); }, Global, "Interval", "32300" },
        { "pre-timer", [](TSettingsForm* f) { Click(f->PreTimerCheckBox); }, Global, "PreTimer", "True" },
        { "horizontal", [](TSettingsForm* f) { f->HorzPositionCombo->setCurrentIndex(0); }, Global,
            "CaptionHorzPosition", "hpLeft" },
        { "vertical", [](TSettingsForm* f) { f->VertPositionCombo->setCurrentIndex(0); }, Global,
            "CaptionVertPosition", "vpTop" },
        { "align right", [](TSettingsForm* f) { ClickToolButton(f, f->SlidePage, "AlignRightButton"); }, Global, "CaptionAlignment",
            "taRightJustify" },
        { "stretch", [](TSettingsForm* f) { Click(f->StretchCheckBox); }, Global, "StretchImage", "True" },
        { "fit", [](TSettingsForm* f) { Click(f->FitCheckBox); }, Global, "FitImage", "False" },
        { "effect random", [](TSettingsForm* f) { Click(f->EffectRandomRadio); }, Global, "EffectType", "etRandom" },
        { "effect duration", [](TSettingsForm* f) { f->EffectDurationEdit->setValue(2.5); }, Global, "EffectDuration",
            "2500" },
        { "effect path",
            [](TSettingsForm* f) {
                // Custom is chosen first because the effect tree is only enabled in Custom mode.
                // The node is looked up by its library.group.effect path.
                Click(f->EffectCustomRadio);
                f->EffectTree->setCurrentItem(f->FindEffectNode(QStringLiteral("Standard.Wipes.Wipe up")));
            },
            Global, "EffectPath", "Standard.Wipes.Wipe up" },
    };
    // Each case gets a fresh show, so a check box click flips the new show's default value. For
    // example, "repeat" expects "False" because AutoRepeat starts out true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSlideShow show;
        // etNone gives the "effect random" and "effect path" cases a known starting type.
        show.GlobalSlideProperties()->SetEffectType(etNone);
        // The case only counts if the dialog reports Ok; the key is then read back from the saved
        // text.
        EXPECT_EQ(RunProject(show,
                      [&](TSettingsForm* form) {
                          c.act(form);
                          Click(form->OkButton);
                      }),
            SettingsResultOk);
        EXPECT_EQ(SavedValue(show, c.section, c.key), c.value);
    }
}

TEST_F(SettingsFormTest, CancelLeavesTheShowByteForByteAndOkKeepsWhatWasNotTouched)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("/pictures/b1.jpg"));
    // 900000 ms is 900 s, above the interval spin's 600 s maximum, so the spin can only show a
    // clamped value.
    show.GlobalSlideProperties()->SetInterval(900000); // beyond the spin's 600 seconds
    show.GlobalSlideProperties()->SetEffectDuration(2345);
    show.GlobalSlideProperties()->SetEffectPath(QStringLiteral("Standard.Fades.Cross fade"));
    show.SetSynchronization(snBackgroundPlaylist);
    show.SetAutoShuffle(true);
    // Snapshot of the whole saved show, taken before any dialog runs.
    const QByteArray before = SavedBytes(show);
    EXPECT_EQ(RunProject(show,
                  [](TSettingsForm* form) {
                      Click(form->RepeatCheckBox);
                      // These changes are made only to be thrown away by Cancel.
                      form->IntervalEdit->setValue(1);
                      Click(form->CancelButton);
                  }),
        SettingsResultCancel);
    EXPECT_EQ(SavedBytes(show), before);

    // Confirming for nothing writes the same values back, the long interval and the disabled
    // advance and random-order controls included.
    EXPECT_EQ(RunProject(show, [](TSettingsForm* form) { Click(form->OkButton); }), SettingsResultOk);
    // Ok with nothing touched must not write the clamped 600 s or the disabled controls' states
    // back into the show.
    EXPECT_EQ(SavedBytes(show), before);

    // Confirming after another change keeps the interval; editing it takes the spin's value.
    RunProject(show, [](TSettingsForm* form) {
        // A change elsewhere on the form must not let the untouched, clamped spin overwrite the
        // 900 s interval.
        Click(form->ShowTimerCheckBox);
        Click(form->OkButton);
    });
    EXPECT_EQ(show.GlobalSlideProperties()->Interval(), 900000);
    // Typing the value the spin already shows counts as the user's choice.
    RunProject(show, [](TSettingsForm* form) {
        // Background synchronisation, set above, disables the interval control, so None is chosen
        // to make it editable.
        Click(form->SyncNoneRadio);
        form->PageControl->setCurrentWidget(form->SlidePage);
        auto* line = form->IntervalEdit->findChild<QLineEdit*>();
        // Selecting everything makes the typed "600" replace the shown text instead of being
        // appended to it.
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("600"));
        Click(form->OkButton);
    });
    // 600 s becomes 600000 ms, because an edited value is taken from the spin.
    EXPECT_EQ(show.GlobalSlideProperties()->Interval(), 600000);
    RunProject(show, [](TSettingsForm* form) {
        // Reopened, the spin shows the stored 600 s. The new 12.5 s becomes 12500 ms.
        EXPECT_EQ(form->IntervalEdit->value(), 600);
        form->IntervalEdit->setValue(12.5);
        Click(form->OkButton);
    });
    EXPECT_EQ(show.GlobalSlideProperties()->Interval(), 12500);
}

TEST_F(SettingsFormTest, SubDialogsEditTheDialogsCopiesWhichReachTheShowOnlyOnOk)
{
    // Each sub-dialog's callback is queued right before the click that opens it. The start screen
    // and toolbar check boxes are checked first, because their Customize buttons are disabled
    // while those boxes are off.
    auto editEverything = [](TSettingsForm* form) {
        WhenModal<TBackgroundEditorForm>([](TBackgroundEditorForm* dialog) {
            dialog->GradientRadio->click();
            dialog->accept();
        });
        Click(form->BackgroundButton);
        WhenModal<TMouseClickActionsForm>([](TMouseClickActionsForm* dialog) {
            dialog->RightClickCombo->setCurrentIndex(mcPopupMenu);
            dialog->accept();
        });
        Click(form->MouseClickButton);
        WhenModal<TLayoutEditorForm>([](TLayoutEditorForm* dialog) {
            dialog->WindowedRadio->click();
            dialog->accept();
        });
        Click(form->LayoutCustomizeButton);
        form->ShowStartScreenCheckBox->setChecked(true);
        WhenModal<TStartScreenEditorForm>([](TStartScreenEditorForm* dialog) {
            dialog->ActiveViewCombo->setCurrentIndex(svPreviews);
            dialog->accept();
        });
        Click(form->StartScreenCustomizeButton);
        form->ShowToolbarCheckBox->setChecked(true);
        WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* dialog) {
            dialog->CommandsList->item(0)->setCheckState(Qt::Checked);
            dialog->VertCombo->setCurrentIndex(vpBottom);
            dialog->accept();
        });
        Click(form->ToolbarCustomizeButton);
        // The pop-up menu editor is the same toolbar editor form under a different title.
        WhenModal<TToolbarEditorForm>([](TToolbarEditorForm* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Customize Pop-up Menu"));
            dialog->CommandsList->item(16)->setCheckState(Qt::Checked);
            dialog->accept();
        });
        Click(form->PopupMenuCustomizeButton);
    };
    TSlideShow show;
    const QByteArray before = SavedBytes(show);
    // The first pass ends with Cancel. The saved bytes stay unchanged, so the sub-dialogs only
    // wrote into the form's own copies.
    RunProject(show, [&](TSettingsForm* form) {
        editEverything(form);
        Click(form->CancelButton);
    });
    EXPECT_EQ(SavedBytes(show), before);
    // The same edits confirmed with Ok; every one of them must now be found in the show.
    RunProject(show, [&](TSettingsForm* form) {
        editEverything(form);
        Click(form->OkButton);
    });
    EXPECT_EQ(show.GlobalSlideProperties()->BackgroundProperties()->BackgroundType(), SlideShow4::btGradient);
    EXPECT_EQ(show.RightMouseClickCommand(), mcPopupMenu);
    EXPECT_EQ(show.FormLayoutProperties()->LayoutMode(), lmWindowed);
    EXPECT_EQ(show.StartScreenProperties()->ActiveView(), svPreviews);
    EXPECT_TRUE(show.ToolbarCommands().Contains(fcNext));
    EXPECT_EQ(show.ToolbarVertPosition(), vpBottom);
    EXPECT_TRUE(show.PopupMenuCommands().Contains(fcClose));
}

TEST_F(SettingsFormTest, EnableRulesFollowTheControlsAndDisabledControlsKeepTheirValues)
{
    // A rule performs an action, then names a control and the enabled state that control must have
    // afterwards.
    struct Rule {
        const char* what;
        std::function<void(TSettingsForm*)> act;
        std::function<QWidget*(TSettingsForm*)> control;
        bool enabled;
    };
    auto advance = [](TSettingsForm* f) -> QWidget* { return f->ManualAdvanceCheckBox; };
    auto interval = [](TSettingsForm* f) -> QWidget* { return f->IntervalEdit; };
    auto modes = [](TSettingsForm* f) -> QWidget* { return f->PlaylistFinishRadio; };
    // All rules run in order on one open dialog, so each rule starts from the state the previous
    // ones left. For example, "playlist finish: interval" relies on automatic advance having just
    // been switched on.
    const std::vector<Rule> rules = {
        { "sync none: advance", [](TSettingsForm* f) { Click(f->SyncNoneRadio); }, advance, true },
        { "sync background: advance", [](TSettingsForm* f) { Click(f->SyncBackgroundRadio); }, advance, false },
        { "sync slides: random order", [](TSettingsForm* f) { Click(f->SyncSlideRadio); },
            [](TSettingsForm* f) -> QWidget* { return f->RandomOrderCheckBox; }, false },
        { "automatic off: modes",
            [](TSettingsForm* f) {
                // Background synchronisation from the rule before would disable the advance
                // controls, so None is chosen first. Only then can the automatic check box decide
                // whether the modes are enabled.
                Click(f->SyncNoneRadio);
                f->AutomaticAdvanceCheckBox->setChecked(false);
            }, modes,
            false },
        { "automatic on: modes", [](TSettingsForm* f) { f->AutomaticAdvanceCheckBox->setChecked(true); }, modes, true },
        { "playlist finish: interval", [](TSettingsForm* f) { Click(f->PlaylistFinishRadio); }, interval, false },
        { "interval: interval", [](TSettingsForm* f) { Click(f->IntervalRadio); }, interval, true },
        { "sync background: interval", [](TSettingsForm* f) { Click(f->SyncBackgroundRadio); }, interval, false },
        { "repeat on: close", [](TSettingsForm* f) { f->RepeatCheckBox->setChecked(true); },
            [](TSettingsForm* f) -> QWidget* { return f->CloseAfterFinishCheckBox; }, false },
        { "repeat off: close", [](TSettingsForm* f) { f->RepeatCheckBox->setChecked(false); },
            [](TSettingsForm* f) -> QWidget* { return f->CloseAfterFinishCheckBox; }, true },
        { "navigation bar off", [](TSettingsForm* f) { f->ShowToolbarCheckBox->setChecked(false); },
            [](TSettingsForm* f) -> QWidget* { return f->ToolbarCustomizeButton; }, false },
        { "navigation bar on", [](TSettingsForm* f) { f->ShowToolbarCheckBox->setChecked(true); },
            [](TSettingsForm* f) -> QWidget* { return f->ToolbarCustomizeButton; }, true },
        { "start screen off", [](TSettingsForm* f) { f->ShowStartScreenCheckBox->setChecked(false); },
            [](TSettingsForm* f) -> QWidget* { return f->StartScreenCustomizeButton; }, false },
        { "start screen on", [](TSettingsForm* f) { f->ShowStartScreenCheckBox->setChecked(true); },
            [](TSettingsForm* f) -> QWidget* { return f->StartScreenCustomizeButton; }, true },
        { "effect none: tree", [](TSettingsForm* f) { Click(f->EffectNoneRadio); },
            [](TSettingsForm* f) -> QWidget* { return f->EffectTree; }, false },
        { "effect custom: tree", [](TSettingsForm* f) { Click(f->EffectCustomRadio); },
            [](TSettingsForm* f) -> QWidget* { return f->EffectTree; }, true },
    };
    TSlideShow show;
    RunProject(show, [&](TSettingsForm* form) {
        for (const Rule& rule : rules) {
            rule.act(form);
            EXPECT_EQ(rule.control(form)->isEnabled(), rule.enabled) << rule.what;
        }
        // The last rule left Custom on, so the enabled tree uses the application palette's text
        // colour. Choosing None greys the text.
        EXPECT_EQ(form->EffectTree->palette().color(QPalette::Text), QColor(QApplication::palette().color(QPalette::Text)));
        Click(form->EffectNoneRadio);
        EXPECT_EQ(form->EffectTree->palette().color(QPalette::Text), QColor(Qt::gray));
        Click(form->CancelButton);
    });
}

TEST_F(SettingsFormTest, SlideDialogNeverShowsGeneralOrAdvancedAndWritesOnlyOnOk)
{
    // Whatever page index is stored, 0 or 3 here, the slide dialog must open on the Slide page,
    // because it hides General and Advanced.
    for (int stored : { 0, 3 }) {
        TDialogSettings settings;
        settings.SetActivePageIndex(stored);
        // The stored index is written to the slide dialog's registry section before the dialog
        // opens.
        SavePropsToRegistry(RegistryRootKey, SettingsSlideSection, &settings);
        TSlideProperties properties;
        properties.SetInterval(4000);
        const int result = RunSlide(properties, [](TSettingsForm* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Settings - b1.jpg"));
            EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->GeneralPage)));
            EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->AdvancedPage)));
            EXPECT_EQ(form->PageControl->currentWidget(), form->SlidePage);
            EXPECT_TRUE(form->ResetButton->isVisible());
            EXPECT_FALSE(form->DefaultButton->isVisible());
            // No show, no synchronisation: the advance controls are live.
            EXPECT_TRUE(form->IntervalEdit->isEnabled());
            form->IntervalEdit->setValue(7);
            // After Reset the interval edit is not applied: the result is SettingsResultReset and
            // the properties keep 4000.
            Click(form->ResetButton);
        });
        EXPECT_EQ(result, SettingsResultReset);
        EXPECT_EQ(properties.Interval(), 4000);
    }
    TSlideProperties properties;
    RunSlide(properties, [](TSettingsForm* form) {
        form->PageControl->setCurrentWidget(form->EffectsPage);
        form->IntervalEdit->setValue(7);
        Click(form->OkButton);
    });
    // Ok applies 7 s as 7000 ms.
    EXPECT_EQ(properties.Interval(), 7000);
    // The page is remembered for the next slide dialog; the project dialog keeps its own.
    TDialogSettings settings;
    LoadPropsFromRegistry(RegistryRootKey, SettingsSlideSection, &settings);
    // The Effects page was current on Ok, and its index 2 is stored in the slide section.
    EXPECT_EQ(settings.ActivePageIndex(), 2);
    TSlideShow show;
    RunProject(show, [](TSettingsForm* form) {
        // The project dialog opens on General, whatever the slide section remembered.
        EXPECT_EQ(form->PageControl->currentWidget(), form->GeneralPage);
        EXPECT_TRUE(form->DefaultButton->isVisible());
        EXPECT_FALSE(form->ResetButton->isVisible());
        Click(form->CancelButton);
    });
}

TEST_F(SettingsFormTest, EffectTreeListsTheLibraryFocusesTheStoredEffectAndListsDisabledEffectsInTreeOrder)
{
    TSlideShow show;
    TSlideProperties* global = show.GlobalSlideProperties();
    global->SetEffectType(etRandom);
    global->SetEffectPath(QStringLiteral("Standard.Pushes.Push up"));
    TStringList disabled;
    disabled.Add(QStringLiteral("Standard.Fades.Cross fade"));
    // This path names no installed library. The final check shows that writing the list back drops
    // it.
    disabled.Add(QStringLiteral("Gone.Group.Effect"));
    global->SetDisabledEffects(&disabled);
    RunProject(show, [](TSettingsForm* form) {
        TQvTreeList* tree = form->EffectTree;
        // The fixture loaded a single library, so the tree has one root whose text is the
        // library's description and whose Name is "Standard".
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        auto* library = static_cast<TEffectNode*>(tree->topLevelItem(0));
        EXPECT_EQ(library->Name, QStringLiteral("Standard"));
        EXPECT_EQ(library->text(0), QStringLiteral("Fades, wipes, pushes and shapes"));
        ASSERT_EQ(library->childCount(), 4);
        auto* fades = static_cast<TEffectNode*>(library->child(0));
        EXPECT_EQ(fades->Name, QStringLiteral("Fades"));
        auto* crossFade = static_cast<TEffectNode*>(fades->child(0));
        auto* throughBlack = static_cast<TEffectNode*>(fades->child(1));
        EXPECT_EQ(crossFade->text(0), QStringLiteral("The new picture fades in over the old one"));
        EXPECT_FALSE(crossFade->Enabled());
        // A group counts as enabled while at least one of its effects is enabled.
        EXPECT_TRUE(fades->Enabled()); // one effect below is still enabled
        // Image index 1 marks a disabled effect and 0 an enabled one.
        EXPECT_EQ(form->EffectImageIndex(crossFade), 1);
        EXPECT_EQ(form->EffectImageIndex(throughBlack), 0);

        // Focused without a preview.
        EXPECT_EQ(form->FocusedEffectNode(), form->FindEffectNode(QStringLiteral("Standard.Pushes.Push up")));
        // Focusing the stored effect while the dialog opens must not start a preview; the
        // container stays on picture 0.
        EXPECT_FALSE(form->PreviewTransitionContainer->InTransitionEffect());
        EXPECT_EQ(form->ShownPreviewPicture(), 0);

        // "Disable" on the "Wipes" group in "Random" mode.
        tree->setCurrentItem(library->child(1));
        // PrepareTreeMenu sets the Disable action's state for the current item, here the "Wipes"
        // group in Random mode.
        form->PrepareTreeMenu();
        EXPECT_TRUE(form->DisableAction->isEnabled());
        EXPECT_FALSE(form->DisableAction->isChecked());
        // Disabling a group disables each effect under it, which is why all four wipes appear in
        // the final list.
        form->DisableAction->trigger();
        EXPECT_FALSE(static_cast<TEffectNode*>(library->child(1))->Enabled());
        form->PrepareTreeMenu();
        EXPECT_TRUE(form->DisableAction->isChecked());
        // In "Custom" mode the item is off and every effect shows as enabled.
        Click(form->EffectCustomRadio);
        // In Custom mode the Disable action is off and each effect is drawn with the enabled
        // image, even the disabled cross fade.
        form->PrepareTreeMenu();
        EXPECT_FALSE(form->DisableAction->isEnabled());
        EXPECT_EQ(form->EffectImageIndex(crossFade), 0);
        Click(form->EffectRandomRadio);
        tree->setCurrentItem(form->FindEffectNode(QStringLiteral("Standard.Shapes.Iris")));
        // Random is chosen again before Ok, so that Iris is saved as the focused path together
        // with the disabled list.
        Click(form->OkButton);
    });
    EXPECT_EQ(global->EffectPath(), QStringLiteral("Standard.Shapes.Iris"));
    // Text ends every line with CRLF. The list follows tree order, with Fades before Wipes, and
    // the unknown "Gone" path is gone.
    EXPECT_EQ(global->DisabledEffects()->Text(),
        QStringLiteral("Standard.Fades.Cross fade\r\nStandard.Wipes.Wipe left\r\nStandard.Wipes.Wipe right\r\n"
                       "Standard.Wipes.Wipe up\r\nStandard.Wipes.Wipe down\r\n"));
}

namespace {

// A library that names itself and then fails to list its groups.
class TBrokenLibrary final : public ComObject<ITransitionLibrary> {
public:
    // Both group calls fail while GetName succeeds, so the library is named but cannot be listed;
    // its description is null.
    HRESULT GetGroupCount(int32_t*) override { return E_FAIL; }
    HRESULT GetGroup(int32_t, ITransitionEffectGroup**) override { return E_FAIL; }
    HRESULT GetName(BSTR* name) override
    {
        *name = SysAllocString(u"Broken");
        return S_OK;
    }
    HRESULT GetDescription(BSTR* text) override
    {
        *text = nullptr;
        return S_OK;
    }
};

// One group with one effect that records the duration it is given and ends at once.
class TRecordingEffect final : public ComObject<ITransitionEffectDuration> {
public:
    // Each step of the effect succeeds at once without drawing, so a preview of it ends
    // immediately.
    HRESULT Initialize(ITransitionSite*, IUnknown*, const TTransitionBitmap*, const TTransitionBitmap*,
        const TTransitionBitmap*, TRect, TRect) override
    {
        return S_OK;
    }
    HRESULT Finalize() override { return S_OK; }
    HRESULT Execute() override { return S_OK; }
    HRESULT Terminate() override { return S_OK; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override
    {
        *name = SysAllocString(u"Recorder");
        return S_OK;
    }
    HRESULT GetDescription(BSTR* text) override { return GetName(text); }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    // Records the duration the preview passes in; it stays 0 until a preview runs.
    HRESULT SetDuration(int32_t milliseconds) override
    {
        duration = milliseconds;
        return S_OK;
    }
    int32_t duration = 0;

protected:
    bool QueryOtherInterface(REFIID iid, void** object) override
    {
        // ComObject is built on the derived duration interface, so a query for the base
        // ITransitionEffect is answered here with the same object.
        if (!(iid == ITransitionEffect::IID))
            return false;
        *object = static_cast<ITransitionEffect*>(this);
        return true;
    }
};

// The object is both the library and its only group, so the one effect's path is
// "Rec.Rec.Recorder": library name, group name, effect name.
class TRecordingLibrary final : public ComObject<ITransitionLibrary, ITransitionEffectGroup> {
public:
    ComPtr<TRecordingEffect> effect = MakeComObject<TRecordingEffect>();
    HRESULT GetGroupCount(int32_t* count) override
    {
        *count = 1;
        return S_OK;
    }
    // COM out parameters hand the caller its own reference, so this returns itself with one extra
    // AddRef.
    HRESULT GetGroup(int32_t, ITransitionEffectGroup** group) override
    {
        *group = this;
        AddRef();
        return S_OK;
    }
    HRESULT GetEffectCount(int32_t* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT GetEffect(int32_t, ITransitionEffect** chosen) override
    {
        *chosen = effect.Get();
        // The same effect object comes back every time, each time with a reference for the caller,
        // so the test can read effect->duration.
        effect->AddRef();
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override
    {
        *name = SysAllocString(u"Rec");
        return S_OK;
    }
    HRESULT GetDescription(BSTR* text) override { return GetName(text); }
};

} // namespace

TEST_F(SettingsFormTest, ThePreviewRunsTheFocusedEffectForHalfASecond)
{
    // A custom list holding only the recording library, passed to ExecuteSlideSettings in place of
    // the fixture's libraries.
    auto library = MakeComObject<TRecordingLibrary>();
    auto list = MakeComObject<TTransitionLibraryList>();
    list->Add(ComPtr<ITransitionLibrary>(library));
    TSlideProperties properties;
    properties.SetEffectType(etCustom);
    properties.SetEffectPath(QStringLiteral("Rec.Rec.Recorder"));
    WhenModal<TSettingsForm>([&](TSettingsForm* form) {
        // Focused from the settings: no preview yet.
        EXPECT_EQ(library->effect->duration, 0);
        // Clearing first makes the next line a real change of the current item, which starts a 500
        // ms preview. The focus made at opening time did not start one.
        form->EffectTree->setCurrentItem(nullptr);
        form->EffectTree->setCurrentItem(form->FindEffectNode(QStringLiteral("Rec.Rec.Recorder")));
        EXPECT_EQ(library->effect->duration, 500);
        // The preview is allowed to finish before Ok.
        testsupport::WaitFor([form] { return !form->PreviewTransitionContainer->InTransitionEffect(); });
        Click(form->OkButton);
    });
    ExecuteSlideSettings(nullptr, QStringLiteral("b1.jpg"), &properties, list.Get());
    EXPECT_EQ(properties.EffectPath(), QStringLiteral("Rec.Rec.Recorder"));
}

TEST_F(SettingsFormTest, ALibraryThatFailsToListItsEffectsIsLeftOutOfTheTree)
{
    auto list = MakeComObject<TTransitionLibraryList>();
    list->Add(MakeComObject<TBrokenLibrary>());
    ComPtr<ITransitionLibrary> standard;
    // The Standard library is taken from the fixture's list and added after the broken one.
    ASSERT_EQ(libraries->GetItem(0, standard.Receive()), S_OK);
    list->Add(standard);
    // Leaving the broken library out costs exactly one message beep, counted from here.
    const int beeps = MessageBeepCount();
    TSlideProperties properties;
    WhenModal<TSettingsForm>([](TSettingsForm* form) {
        ASSERT_EQ(form->EffectTree->topLevelItemCount(), 1);
        EXPECT_EQ(static_cast<TEffectNode*>(form->EffectTree->topLevelItem(0))->Name, QStringLiteral("Standard"));
        Click(form->CancelButton);
    });
    EXPECT_EQ(ExecuteSlideSettings(nullptr, QStringLiteral("b1.jpg"), &properties, list.Get()), SettingsResultCancel);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(SettingsFormTest, AnUnknownStoredEffectFocusesNothingAndIsWrittenBackEmpty)
{
    TSlideProperties properties;
    properties.SetEffectType(etCustom);
    // A path to a library that is not installed.
    properties.SetEffectPath(QStringLiteral("Uninstalled.Group.Effect"));
    RunSlide(properties, [](TSettingsForm* form) {
        // No node matches, so nothing is focused, and Ok writes an empty path back.
        EXPECT_EQ(form->EffectTree->currentItem(), nullptr);
        Click(form->OkButton);
    });
    EXPECT_EQ(properties.EffectPath(), QString());
}

TEST_F(SettingsFormTest, FocusingAnEffectRunsAPreviewInTheContainerThatEndsOnTheOtherPicture)
{
    TSlideProperties properties;
    properties.SetEffectType(etCustom);
    RunSlide(properties, [](TSettingsForm* form) {
        form->PageControl->setCurrentWidget(form->EffectsPage);
        TTransitionContainer* container = form->PreviewTransitionContainer;
        // The preview container is 125 by 100 pixels, and (60, 5) lies in the top rows, in the sky
        // of the pictures.
        EXPECT_EQ(container->size(), QSize(125, 100));
        const QImage first = container->grab().toImage();
        // Before any effect the first picture shows, with an orange sky, so red beats blue.
        EXPECT_GT(first.pixelColor(60, 5).red(), first.pixelColor(60, 5).blue());
        form->EffectTree->setCurrentItem(form->FindEffectNode(QStringLiteral("Standard.Wipes.Wipe left")));
        EXPECT_TRUE(container->InTransitionEffect());
        // Focusing an effect starts the preview towards picture 1.
        EXPECT_EQ(form->ShownPreviewPicture(), 1);
        // ASSERT_TRUE ends the callback if the preview never finishes, before the final picture is
        // read.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !container->InTransitionEffect(); }));
        const QImage last = container->grab().toImage();
        EXPECT_NE(first, last);
        // The sky of the second picture is blue, that of the first orange.
        const QColor sky = last.pixelColor(60, 5);
        EXPECT_GT(sky.blue(), sky.red());
        Click(form->CancelButton);
    });
}

TEST_F(SettingsFormTest, DefaultSavesTheControlsForNewProjectsOnlyAfterYes)
{
    TSlideShow show;
    // With mrNo the question is asked once and nothing reaches the registry.
    answer = mrNo;
    RunProject(show, [](TSettingsForm* form) {
        Click(form->RepeatCheckBox);
        Click(form->DefaultButton);
        Click(form->CancelButton);
    });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
        QStringLiteral("The program will use the default settings for each new project you create.\r\n"
                       "Would you like to save the current project settings as the default settings?"));
    // The defaults live under the "Defaults\\SlideShows" key below kRegistryBaseKey; it must not
    // even exist after a refusal.
    EXPECT_FALSE(TRegistry().KeyExists(kRegistryBaseKey + QStringLiteral("Defaults\\SlideShows")));

    answer = mrYes;
    RunProject(show, [](TSettingsForm* form) {
        Click(form->RepeatCheckBox);
        form->IntervalEdit->setValue(8);
        // A change to the form's layout copy must also reach the saved defaults, not only the
        // controls on the pages.
        form->LayoutCopy()->SetLayoutMode(lmWindowed);
        Click(form->DefaultButton);
        Click(form->CancelButton);
    });
    // Default writes only the registry defaults; Cancel still leaves the project as it was.
    EXPECT_TRUE(show.AutoRepeat()); // Cancel: the project itself is untouched
    TSlideShow fresh;
    // A new show takes the defaults: repeat off, 8 s as 8000 ms, windowed layout.
    LoadDefaultSlideShowSettings(&fresh);
    EXPECT_FALSE(fresh.AutoRepeat());
    EXPECT_EQ(fresh.GlobalSlideProperties()->Interval(), 8000);
    EXPECT_EQ(fresh.FormLayoutProperties()->LayoutMode(), lmWindowed);

    // An opened project keeps its own settings.
    const QString path = sandbox.FilePath(QStringLiteral("opened.ss"));
    // This show was saved without loading the defaults, so it holds AutoRepeat true and a 3000 ms
    // interval, and loading it must keep both.
    TSlideShow saved;
    saved.SaveToFile(path);
    TMainForm main;
    ASSERT_TRUE(main.LoadProject(path));
    EXPECT_TRUE(main.Document()->AutoRepeat());
    EXPECT_EQ(main.Document()->GlobalSlideProperties()->Interval(), 3000);
}

TEST_F(SettingsFormTest, TheHelpButtonShowsTheTemplateMacrosUntilTheDialogEnds)
{
    TSlideShow show;
    RunProject(show, [](TSettingsForm* form) {
        // The help button sits on the Advanced page, next to the template edit.
        ClickToolButton(form, form->AdvancedPage, "InfoTemplateHelpButton");
        TQvParamInfoForm* help = ParamInfoForm();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->InfoLabel->text(),
            QStringLiteral("File info template parameters. These parameters will be replaced with actual data during "
                           "the slide show."));
        // 15 rows, each pairing a macro with its meaning. The last row shows "&&" standing for a
        // literal "&".
        ASSERT_EQ(help->InfoGrid->rowCount(), 15);
        EXPECT_EQ(help->InfoGrid->item(0, 0)->text(), QStringLiteral("&fn"));
        EXPECT_EQ(help->InfoGrid->item(1, 1)->text(), QStringLiteral("file name w/o extension"));
        EXPECT_EQ(help->InfoGrid->item(14, 0)->text(), QStringLiteral("&&"));
        EXPECT_EQ(help->InfoGrid->item(14, 1)->text(), QStringLiteral("&"));
        Click(form->OkButton);
    });
    // Closing the settings dialog also closes the help window, so no help form is left over.
    EXPECT_EQ(ParamInfoForm(), nullptr);
}

TEST_F(SettingsFormTest, OneLineValuesRefuseLineBreaksAsTypedOrPasted)
{
    TSlideShow show;
    show.SetInfoTextTemplate(QStringLiteral("&fn"));
    RunProject(show, [](TSettingsForm* form) {
        QLineEdit* edit = form->InfoTemplateEdit;
        // end(false) moves the cursor to the end without selecting, so each insert appends.
        edit->end(false);
        // Text with CR/LF or a tab, and pasted text with a line break, is refused as a whole; the
        // edit still holds "&fn".
        edit->insert(QStringLiteral(" a\r\nb"));
        edit->insert(QStringLiteral("\t"));
        QApplication::clipboard()->setText(QStringLiteral("x\ny"));
        edit->paste();
        EXPECT_EQ(edit->text(), QStringLiteral("&fn"));
        // Text without line breaks is accepted, which gives "&fn (&p)".
        edit->insert(QStringLiteral(" (&p)"));
        Click(form->OkButton);
    });
    EXPECT_EQ(show.InfoTextTemplate(), QStringLiteral("&fn (&p)"));
}

TEST_F(SettingsFormTest, FontButtonsTakeTheChosenFaceAndKeepWhatTheDialogDoesNotShow)
{
    TSlideProperties properties;
    properties.CaptionFont()->SetName(QStringLiteral("Tahoma"));
    properties.CaptionFont()->SetHeight(-13);
    properties.CaptionFont()->SetColor(TColor(0x00FFFF));
    properties.InfoTextFont()->SetName(QStringLiteral("Tahoma"));
    properties.InfoTextFont()->SetHeight(-11);
    // A copy of the info font, to prove it comes through unchanged.
    TFont infoBefore;
    infoBefore.Assign(properties.InfoTextFont());
    QFont chosen;
    RunSlide(properties, [&](TSettingsForm* form) {
        WhenModal<QFontDialog>([&](QFontDialog* dialog) {
            // The first installed family is used, so the test does not rely on any particular font
            // being present.
            QFont font(QFontDatabase::families().value(0));
            font.setPointSize(15);
            font.setBold(true);
            dialog->setCurrentFont(font);
            // The font is read back from the dialog, which may adjust what it was given; the
            // checks compare against that.
            chosen = dialog->currentFont();
            dialog->accept();
        });
        ClickToolButton(form, form->SlidePage, "CaptionFontButton");
        Click(form->OkButton);
    });
    const TFont* caption = properties.CaptionFont();
    EXPECT_EQ(caption->Name(), chosen.family());
    // The height is stored as negative pixels at 96 DPI. For example, 15 pt gives 15 * 96 / 72 =
    // 20, so -20.
    EXPECT_EQ(caption->Height(), -int(std::lround(chosen.pointSizeF() * 96 / 72)));
    EXPECT_EQ(caption->Style().Contains(fsBold), chosen.bold());
    // The plain font dialog has no colour, so the caption keeps its yellow value.
    EXPECT_EQ(caption->Color(), TColor(0x00FFFF));
    EXPECT_TRUE(properties.InfoTextFont()->IsEqual(&infoBefore));
}

TEST_F(SettingsFormTest, TheFontDialogChoosesTheFontsColour)
{
    TSlideProperties properties;
    properties.CaptionFont()->SetColor(clWhite);
    properties.InfoTextFont()->SetColor(clWhite);
    TColor offered = clBlack;
    // ModalRun stands in for running the colour dialog: it picks a colour and accepts without
    // showing anything.
    TColorButton::ModalRun = [](QColorDialog& dialog) {
        // In TColor the red byte is the lowest, so red 0x20, green 0x40, blue 0xE0 is stored as
        // 0xE04020.
        dialog.setCurrentColor(QColor(0x20, 0x40, 0xE0));
        dialog.accept();
        return dialog.result();
    };
    RunSlide(properties, [&](TSettingsForm* form) {
        WhenModal<TFontDialog>([&](TFontDialog* dialog) {
            // The font dialog's colour button starts at the font's current colour, white.
            offered = dialog->ColorButton->Color();
            dialog->ColorButton->click();
            dialog->accept();
        });
        ClickToolButton(form, form->SlidePage, "InfoTextFontButton");
        Click(form->OkButton);
    });
    // The hook is cleared so that later tests run the colour dialog normally.
    TColorButton::ModalRun = nullptr;
    EXPECT_EQ(offered, clWhite);
    EXPECT_EQ(properties.InfoTextFont()->Color(), TColor(0xE04020));
    // Only the info text font was edited; the caption colour stays white.
    EXPECT_EQ(properties.CaptionFont()->Color(), clWhite);
}

// ---- The main window's commands ------------------------------------------------------------

TEST_F(SettingsFormTest, SlideSettingsGoToEverySelectedRowAndResetDropsThemAgain)
{
    TSlideShow show;
    for (int i = 1; i <= 4; ++i)
        show.AddFile(QStringLiteral("/pictures/b%1.jpg").arg(i));
    // Row 3 is never selected; its caption shows that the document around the edited rows
    // survives.
    show.Items(3)->SetCaption(QStringLiteral("kept"));
    const QString path = sandbox.FilePath(QStringLiteral("four.ss"));
    show.SaveToFile(path);
    TMainForm main;
    ASSERT_TRUE(main.LoadProject(path));
    QTreeWidget* list = main.SlideList->SlideTreeList;
    list->clearSelection();
    for (int i = 0; i < 3; ++i)
        main.SlideList->Node(i)->setSelected(true);
    // NoUpdate makes row 1 current without changing the selection of rows 0 to 2.
    list->setCurrentItem(main.SlideList->Node(1), 0, QItemSelectionModel::NoUpdate);

    WhenModal<TSettingsForm>([](TSettingsForm* form) {
        // With several rows selected the title counts them instead of naming a file.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Settings - 3 slides"));
        form->IntervalEdit->setValue(9);
        Click(form->OkButton);
    });
    // The command is found by its action text.
    main.Action(QStringLiteral("Slide Settings..."))->trigger();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(main.SlideList->Node(i)->SlideItem()->SlideProperties(), nullptr) << i;
        EXPECT_EQ(main.SlideList->Node(i)->SlideItem()->SlideProperties()->Interval(), 9000);
        // The properties column reports "True" for a row that now has its own settings.
        EXPECT_EQ(main.SlideList->Node(i)->data(TSlideList::PropertiesInfoColumnIndex, Qt::EditRole).toString(),
            QStringLiteral("True"));
    }
    // The unselected row gets no settings of its own.
    EXPECT_EQ(main.SlideList->Node(3)->SlideItem()->SlideProperties(), nullptr);
    EXPECT_TRUE(main.Modified());

    // Reset on two of them: their own settings and marks go, nothing else changes.
    list->clearSelection();
    // clearSelection keeps row 1 as the current item, so the dialog loads row 1's own 9 s.
    main.SlideList->Node(0)->setSelected(true);
    main.SlideList->Node(1)->setSelected(true);
    WhenModal<TSettingsForm>([](TSettingsForm* form) {
        EXPECT_EQ(form->IntervalEdit->value(), 9); // the focused row's own settings
        Click(form->ResetButton);
    });
    // Reset drops the selected rows' own settings; row 2 keeps its settings, and row 0's column
    // goes back to "False".
    main.Action(QStringLiteral("Slide Settings..."))->trigger();
    EXPECT_EQ(main.SlideList->Node(0)->SlideItem()->SlideProperties(), nullptr);
    EXPECT_EQ(main.SlideList->Node(1)->SlideItem()->SlideProperties(), nullptr);
    EXPECT_NE(main.SlideList->Node(2)->SlideItem()->SlideProperties(), nullptr);
    EXPECT_EQ(main.SlideList->Node(0)->data(TSlideList::PropertiesInfoColumnIndex, Qt::EditRole).toString(),
        QStringLiteral("False"));
    // After TransferSlides(1) the document still has four slides, row 3 keeps its caption, and the
    // project's global interval is still the 3000 ms it started with.
    main.TransferSlides(1);
    EXPECT_EQ(main.Document()->Count(), 4);
    EXPECT_EQ(main.Document()->Items(3)->Caption(), QStringLiteral("kept"));
    EXPECT_EQ(main.Document()->GlobalSlideProperties()->Interval(), 3000);
    // The modified flag is cleared before main goes out of scope.
    main.SetModified(false);
}

TEST_F(SettingsFormTest, ProjectSettingsCommandIsTitledSlideShowAndMarksTheProjectOnlyOnOk)
{
    TMainForm main;
    WhenModal<TSettingsForm>([](TSettingsForm* form) {
        // The project command names the show "Slide Show" in the title.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Settings - Slide Show"));
        Click(form->ShowTimerCheckBox);
        Click(form->CancelButton);
    });
    // Cancel leaves both the document and its modified flag unchanged.
    main.Action(QStringLiteral("Settings..."))->trigger();
    EXPECT_FALSE(main.Modified());
    EXPECT_FALSE(main.Document()->ShowTimer());
    WhenModal<TSettingsForm>([](TSettingsForm* form) {
        Click(form->ShowTimerCheckBox);
        Click(form->OkButton);
    });
    main.Action(QStringLiteral("Settings..."))->trigger();
    // Ok both applies the timer and marks the project modified.
    EXPECT_TRUE(main.Modified());
    EXPECT_TRUE(main.Document()->ShowTimer());
    main.SetModified(false);
}
