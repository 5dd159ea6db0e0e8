// The plug-in host's and the help's windows drawn and saved as pictures for a person to look at:
// the "&Tools" menu with plug-in buttons, the "Plug-ins" window and the about box. Saved to
// $TESSARO_SCREENSHOT_DIR when it is set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_editor --gtest_filter=ShowcasePlugins.*

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "editor/About.h"
#include "editor/Main.h"
#include "editor/PluginInfo.h"
#include "editor/TessaroPlugins.h"
#include "platform/com/ComModules.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "tests/editor/modules/TestPluginClasses.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using editortest::SaveShot;

// Writes the plug-in's CLSID and description under its own key in the plug-in section and
// registers the test module as its in-process server. A failed OpenKey ends only this helper, not
// the test.
void RegisterPlugin(const QString& keyName, REFCLSID clsid, const QString& description)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(RegistryRootKey + PluginsSection + QLatin1Char('\\') + keyName, true));
    registry.WriteString(QStringLiteral("CLSID"), GUIDToString(clsid));
    registry.WriteString(QStringLiteral("Description"), description);
    RegisterInprocServer(clsid, QStringLiteral(TESSARO_TEST_PLUGIN_MODULE));
}

// Runs `show` and lets `shoot` picture the modal window it opens, then closes that window.
void ShootModal(const std::function<void()>& show, const std::function<void(QWidget*)>& shoot)
{
    // The zero-time shot fires inside the modal loop that show() starts, so the active modal
    // widget is then the window that show opened.
    QTimer::singleShot(0, [shoot] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        // The short wait lets the window lay itself out and paint before it is pictured.
        QTest::qWait(100);
        shoot(window);
        // Only QDialog windows are accepted here, and any other kind of window is left for show()
        // to deal with.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->accept();
    });
    show();
}

TEST(ShowcasePlugins, ToolsMenuPluginsWindowAndAboutBox)
{
    testsupport::Sandbox sandbox;
    // Every message is answered with mrOk so that none can block, and the previous hook is put
    // back at the end.
    const TMessageHook previous = SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
    RegisterPlugin(QStringLiteral("1 Reverse"), CLSID_TestReverse, QStringLiteral("Reverse the slide order"));
    RegisterPlugin(QStringLiteral("2 Command"), CLSID_TestCommandOnly, QStringLiteral("Command without a button"));
    RegisterPlugin(QStringLiteral("3 Untouched"), CLSID_TestUntouched, QStringLiteral("Look at the project"));
    {
        TRegistry registry;
        // The help home page address is written before the main window is created.
        ASSERT_TRUE(registry.OpenKey(RegistryRootKey + HelpSettingsSection, true));
        registry.WriteString(QStringLiteral("HomePageAddress"), QStringLiteral("https://example.com/tessaro"));
    }
    TMainForm form;
    form.resize(700, 480);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QMenu* tools = nullptr;
    // The menu is found by its text, ampersand included.
    for (QAction* action : form.menuBar()->actions())
        if (action->text() == QLatin1String("&Tools"))
            tools = action->menu();
    ASSERT_NE(tools, nullptr);
    tools->popup(form.mapToGlobal(QPoint(120, 30)));
    // Making the Reverse entry active highlights it in the picture.
    tools->setActiveAction(form.Action(QStringLiteral("Reverse")));
    QTest::qWait(150);
    SaveShot(tools, QStringLiteral("editor-tools-plugins.png"));
    // The menu is hidden before the modal windows open, so it is not left showing behind them.
    tools->hide();

    ShootModal([&] { form.Action(QStringLiteral("Plug-ins..."))->trigger(); },
        [](QWidget* window) {
            // The EXPECT_TRUE checks that the "Plug-ins..." action opened a TPluginInfoForm and
            // not some other modal window.
            EXPECT_TRUE(qobject_cast<TPluginInfoForm*>(window));
            SaveShot(window, QStringLiteral("editor-plugins-window.png"));
        });
    ShootModal([&] { form.Action(QStringLiteral("About"))->trigger(); },
        [](QWidget* window) {
            EXPECT_TRUE(qobject_cast<TAboutForm*>(window));
            SaveShot(window, QStringLiteral("editor-about.png"));
        });
    SetMessageHook(previous);
}

} // namespace
