// Plug-ins in the test's own registry, headless through the main window's menu: the "&Tools"
// buttons, running plug-ins on the project, set-up errors, the "Plug-ins" window, the same module
// from the other compiler, and the extension module beside a program folder.

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>

#include <dlfcn.h>

#include "editor/Main.h"
#include "editor/PluginInfo.h"
#include "editor/TessaroPlugins.h"
#include "platform/com/ComModules.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "tests/editor/modules/TestPluginClasses.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TestSupport.h"

namespace {

// The registry path that holds one subkey per plug-in; RegisterPlugin writes below it, and the
// test without plug-ins checks that the main window creates it when it is absent.
const QString PluginsKey = RegistryRootKey + PluginsSection;

// Opens or creates the subkey keyName below PluginsKey and stores the class text and the
// description as strings. The class text is written as given, so a malformed identifier such as
// "{not-a-guid}" can be registered. A failed ASSERT_TRUE here returns from this helper only, not
// from the calling test.
void RegisterPlugin(const QString& keyName, const QString& classText, const QString& description)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(PluginsKey + QLatin1Char('\\') + keyName, true));
    registry.WriteString(QStringLiteral("CLSID"), classText);
    registry.WriteString(QStringLiteral("Description"), description);
}

// Writes the entry with the identifier's text form, then registers module as the class's
// in-process server so that creating the class loads it. The other overload registers no server,
// which is how the "Class not registered" case is made.
void RegisterPlugin(const QString& keyName, REFCLSID clsid, const QString& description, const QString& module)
{
    RegisterPlugin(keyName, GUIDToString(clsid), description);
    RegisterInprocServer(clsid, module);
}

// The captions of the "&Tools" menu's entries, "-" for a separator.
QStringList ToolsEntries(const TMainForm& form)
{
    // Matches the menu by its caption with the mnemonic ampersand; if no menu is captioned
    // "&Tools", the list stays empty.
    QStringList entries;
    for (QAction* menuAction : form.menuBar()->actions())
        if (menuAction->text() == QLatin1String("&Tools"))
            for (QAction* action : menuAction->menu()->actions())
                entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

// Lists the rows' file names without their folders, in row order, so the expected lists do not
// depend on where the sandbox lies.
QStringList RowFiles(const TMainForm& form)
{
    QStringList files;
    for (int i = 0; i < form.SlideList->Count(); ++i)
        files.append(QFileInfo(form.SlideList->Node(i)->GetFileName()).fileName());
    return files;
}

// Adds the message hook to the sandbox fixture: message boxes are recorded, not shown, and
// WriteShow saves a three-slide show.
class PluginsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // Each message box's text is appended and the box is answered with OK. The hook that was
        // set before is kept so that TearDown can put it back.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return int(mrOk);
        });
    }
    void TearDown() override { SetMessageHook(previousHook); }

    // A show with the slides a.jpg, b.jpg and c.jpg (the pictures need not exist).
    QString WriteShow()
    {
        TSlideShow show;
        for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
            show.Add()->SetFileName(sandbox.FilePath(QLatin1String(name)));
        const QString path = sandbox.FilePath(QStringLiteral("holiday.ss"));
        // The name holiday.ss appears in every window caption the tests expect.
        show.SaveToFile(path);
        return path;
    }

    // The texts of all message boxes since SetUp or the last clear, in the order they came.
    QStringList messages;
    TMessageHook previousHook;
};

// ---- Plug-ins at work, from either compiler's module -----------------------------------------------

class PluginModuleTest : public PluginsTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(PluginModuleTest, ButtonsFollowTheToolsItemsAndRunOnTheProject)
{
    // Each instantiation passes one module path, the build compiler's or the other compiler's.
    const QString module = QString::fromUtf8(GetParam());
    // A missing module fails here, not later as set-up errors that would be harder to read.
    ASSERT_TRUE(QFileInfo(module).isFile()) << GetParam();
    // Key names decide the order; the command-only class and the failing one have no button / a button.
    RegisterPlugin(QStringLiteral("b Reverse"), CLSID_TestReverse, QStringLiteral("Reverse slides"), module);
    RegisterPlugin(QStringLiteral("a Untouched"), CLSID_TestUntouched, QStringLiteral("Untouched"), module);
    RegisterPlugin(QStringLiteral("c Command"), CLSID_TestCommandOnly, QStringLiteral("Command only"), module);
    RegisterPlugin(QStringLiteral("d Garbage"), CLSID_TestGarbage, QStringLiteral("Garbage"), module);
    RegisterPlugin(QStringLiteral("e Failing"), CLSID_TestFailing, QStringLiteral("Failing"), module);

    // Building the window loads the registered plug-ins and makes their buttons. With all five set
    // up, no message is expected.
    TMainForm form({ WriteShow() });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const QStringList tools = ToolsEntries(form);
    // The plug-in entries close the menu: one separator, then four buttons. "c Command" has no
    // button, so only four of the five keys appear. Reverse shows the caption "&Reverse" rather
    // than its description "Reverse slides".
    ASSERT_GE(tools.size(), 5);
    EXPECT_EQ(tools.mid(tools.size() - 5),
        (QStringList { QStringLiteral("-"), QStringLiteral("Untouched"), QStringLiteral("&Reverse"),
            QStringLiteral("Garbage"), QStringLiteral("Failing") }));
    EXPECT_EQ(tools.count(QStringLiteral("-")), 1) << "one separator, above the first plug-in button only";
    EXPECT_FALSE(form.Action(QStringLiteral("Reverse"))->icon().isNull()) << "the glyph from the plug-in's bitmap";
    EXPECT_EQ(form.Action(QStringLiteral("Reverse"))->statusTip(), QStringLiteral("Test plug-in"));
    // A caption with " - " after the program name marks an unmodified project and " * " a modified
    // one; compare the Reverse case's expected caption.
    const QStringList abc = { QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg") };
    const QString unchangedCaption = QStringLiteral("Tessaro - holiday.ss - 3 slide(s)");
    ASSERT_EQ(RowFiles(form), abc);

    // One press of a plug-in button: the expected rows, the expected caption and the single
    // expected message, left empty when none is expected.
    struct Case {
        const char* button;
        QStringList rows;
        QString caption;
        QString message;
    } cases[] = {
        // Modified false: the project stays although the plug-in wrote another one.
        { "Untouched", abc, unchangedCaption, {} },
        // Text that is no show changes nothing.
        { "Garbage", abc, unchangedCaption,
            QStringLiteral("Plug-in \"Garbage\" returned a project of unknown format.") },
        { "Failing", abc, unchangedCaption, QStringLiteral("Unspecified error") },
        { "Reverse", { QStringLiteral("c.jpg"), QStringLiteral("b.jpg"), QStringLiteral("a.jpg") },
            QStringLiteral("Tessaro * holiday.ss - 3 slide(s)"), {} },
    };
    // The cases share one window and run in order. Reverse comes last, so each earlier case starts
    // from a, b, c.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        messages.clear();
        // The third row is made current before each press, so the selection checks after the loop
        // show where a run leaves it.
        form.SlideList->SlideTreeList->setCurrentItem(form.SlideList->Node(2));
        form.Action(QLatin1String(c.button))->trigger();
        EXPECT_EQ(RowFiles(form), c.rows);
        EXPECT_EQ(form.windowTitle(), c.caption);
        // A case expects either no message at all or exactly its one message.
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList { c.message });
    }
    // After the final Reverse run the first row is current, selected, and the only selected row,
    // whichever row was current before.
    EXPECT_EQ(form.SlideList->SlideTreeList->currentItem(), form.SlideList->Node(0)) << "the first row is selected";
    EXPECT_TRUE(form.SlideList->Node(0)->isSelected());
    EXPECT_EQ(form.SlideList->SlideTreeList->selectedItems().size(), 1);
    // The document follows the rows.
    form.TransferSlides(1);
    // After the transfer the document's first item is c.jpg, the order Reverse left in the rows.
    EXPECT_EQ(QFileInfo(form.Document()->Items(0)->FileName()).fileName(), QStringLiteral("c.jpg"));
    // Leaves the project unmodified before the window is destroyed, as the other fixtures here do.
    form.SetModified(false);
}

// The build's module always runs. The other compiler's module is added only when the build defines
// it. The name generator calls index 0 BuildCompiler and any other index OtherCompiler.
INSTANTIATE_TEST_SUITE_P(Compilers, PluginModuleTest,
    ::testing::Values(TESSARO_TEST_PLUGIN_MODULE
#ifdef TESSARO_TEST_PLUGIN_MODULE_OTHER
        ,
        TESSARO_TEST_PLUGIN_MODULE_OTHER
#endif
        ),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string(info.index == 0 ? "BuildCompiler" : "OtherCompiler");
    });

// Without a second module this fails outright, so a missing compiler is reported instead of
// silently dropping an instantiation. Otherwise it checks that the module file exists and prints
// the other compiler's name on failure.
TEST(PluginModuleOtherCompiler, IsBuilt)
{
#ifndef TESSARO_TEST_PLUGIN_MODULE_OTHER
    GTEST_FAIL() << "no second compiler (clang++ or g++) for the test plug-in module; scripts/setup.sh installs both";
#else
    EXPECT_TRUE(QFileInfo(QStringLiteral(TESSARO_TEST_PLUGIN_MODULE_OTHER)).isFile()) << TESSARO_TEST_OTHER_COMPILER;
#endif
}

// ---- Set-up errors --------------------------------------------------------------------------------------

TEST_F(PluginsTest, EachPluginThatCannotBeSetUpIsOneLineOfOneMessageAndTheOthersWork)
{
    const QString module = QStringLiteral(TESSARO_TEST_PLUGIN_MODULE);
    // A text file with a .so name: the dynamic loader refuses it, which gives the "Broken module"
    // line made of the path and ": ".
    const QString notAModule = sandbox.WriteFile(QStringLiteral("plugins/broken.so"), "not a shared object");
    // Fresh identifiers, so no earlier registration can match them; unregistered never gets a
    // server.
    const GUID unregistered = CreateGUID(), broken = CreateGUID(), noEntry = CreateGUID(), relative = CreateGUID();
    // Keys "1" to "7" fix the order of the error lines. Only key "2", Reverse, sets up, so six of
    // the seven entries give a line.
    RegisterPlugin(QStringLiteral("1"), QStringLiteral("{not-a-guid}"), QStringLiteral("Bad id"));
    RegisterPlugin(QStringLiteral("2"), CLSID_TestReverse, QStringLiteral("Reverse slides"), module);
    RegisterPlugin(QStringLiteral("3"), CLSID_TestNotAPlugin, QStringLiteral("Stranger"), module);
    // Only the module's bare file name is registered. The expected line shows that a name which is
    // not absolute is refused.
    RegisterPlugin(QStringLiteral("4"), relative, QStringLiteral("Relative"), QFileInfo(module).fileName());
    RegisterPlugin(QStringLiteral("5"), GUIDToString(unregistered), QStringLiteral("Unregistered"));
    RegisterPlugin(QStringLiteral("6"), broken, QStringLiteral("Broken module"), notAModule);
    // A real shared object which, going by the expected message, has no DllGetClassObject entry.
    RegisterPlugin(
        QStringLiteral("7"), noEntry, QStringLiteral("No entry"), QStringLiteral(TESSARO_TEST_COUNTER_MODULE));
    // The relative name would find the module from the current folder, were it honoured.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(QFileInfo(module).path());

    // The plug-ins are set up while the window is built, so the folder can be put back straight
    // after.
    TMainForm form({ WriteShow() });
    QDir::setCurrent(previousFolder);
    // All the failures arrive in one message, one line per plug-in, with the lines joined by CR
    // LF.
    ASSERT_EQ(messages.size(), 1);
    const QStringList lines = messages.first().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << messages.first().toStdString();
    const QString starts[] = {
        QStringLiteral("Plug-in \"Bad id\": '{not-a-guid}' is not a valid GUID value"),
        QStringLiteral("Plug-in \"Stranger\" does not support ITessaroPlugin interface"),
        QStringLiteral("Plug-in \"Relative\": \"%1\" is not an absolute path").arg(QFileInfo(module).fileName()),
        QStringLiteral("Plug-in \"Unregistered\": Class not registered"),
        QStringLiteral("Plug-in \"Broken module\": %1: ").arg(notAModule),
        QStringLiteral("Plug-in \"No entry\": %1::DllGetClassObject: ")
            .arg(QStringLiteral(TESSARO_TEST_COUNTER_MODULE)),
    };
    // Only the start of each line is compared, because for some entries the loader's own text
    // follows.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].startsWith(starts[i])) << lines[i].toStdString();

    // The failing entries do not stop the one good plug-in from working.
    form.Action(QStringLiteral("Reverse"))->trigger();
    EXPECT_EQ(
        RowFiles(form), (QStringList { QStringLiteral("c.jpg"), QStringLiteral("b.jpg"), QStringLiteral("a.jpg") }));
    // Seven keys give six items; only the entry whose identifier does not parse is left out.
    EXPECT_EQ(form.Plugins()->Count(), 6) << "every plug-in with a class identifier is listed";
    form.SetModified(false);
}

// ---- The "Plug-ins" window ---------------------------------------------------------------------------------

QList<QStringList> PluginInfoRows(TMainForm& form)
{
    // The window is modal, so the zero-delay timer must be queued before the trigger below. Its
    // lambda then runs inside the modal loop and reads the window. If no TPluginInfoForm is the
    // active modal widget, the lambda returns and rows stays empty. Row 0 is the header; each
    // later row holds a plug-in's first two columns.
    QList<QStringList> rows;
    QTimer::singleShot(0, [&] {
        auto* info = qobject_cast<TPluginInfoForm*>(QApplication::activeModalWidget());
        if (!info)
            return;
        EXPECT_EQ(info->windowTitle(), QStringLiteral("Plug-ins"));
        QStringList header;
        for (int column = 0; column < info->PluginList->columnCount(); ++column)
            header.append(info->PluginList->headerItem()->text(column));
        rows.append(header);
        for (int i = 0; i < info->PluginList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = info->PluginList->topLevelItem(i);
            rows.append({ item->text(0), item->text(1) });
        }
        // Accepting ends the modal loop; without it the trigger below would not return.
        info->accept();
    });
    // The trigger returns only after the window is closed, so rows is complete when it is
    // returned.
    form.Action(QStringLiteral("Plug-ins..."))->trigger();
    return rows;
}

TEST_F(PluginsTest, PluginsWindowListsDescriptionsAndModuleVersions)
{
    RegisterPlugin(QStringLiteral("a"), CLSID_TestReverse, QStringLiteral("Reverse slides"),
        QStringLiteral(TESSARO_TEST_PLUGIN_MODULE));
    RegisterPlugin(QStringLiteral("b"), CLSID_TestCommandOnly, QStringLiteral("Command only"),
        QStringLiteral(TESSARO_TEST_PLUGIN_MODULE));
    // An entry without a server still gets a row in the window, with an empty version.
    RegisterPlugin(QStringLiteral("c"), GUIDToString(CreateGUID()), QStringLiteral("Unregistered"));
    TMainForm form;
    // Building the window reported the unregistered entry; only the rows matter to this test.
    messages.clear();
    const QList<QStringList> rows = PluginInfoRows(form);
    const QList<QStringList> expected = {
        { QStringLiteral("Description"), QStringLiteral("Version") },
        { QStringLiteral("Reverse slides"), QLatin1String(TestPluginModuleVersion) },
        { QStringLiteral("Command only"), QLatin1String(TestPluginModuleVersion) },
        { QStringLiteral("Unregistered"), QString() },
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(PluginsTest, WithoutPluginsKeyTheKeyIsMadeAndNothingIsAdded)
{
    TMainForm form;
    EXPECT_TRUE(messages.isEmpty());
    TRegistry registry;
    // No plug-in was registered, so the key exists only because the main window made it.
    EXPECT_TRUE(registry.KeyExists(PluginsKey));
    // The Tools menu gets no separator when there are no plug-ins.
    EXPECT_FALSE(ToolsEntries(form).contains(QStringLiteral("-")));
    EXPECT_EQ(PluginInfoRows(form).size(), 1) << "only the header";
}

// ---- Module lifetime -----------------------------------------------------------------------------------

bool ModuleResident(const char* path)
{
    // RTLD_NOLOAD returns a handle only if the library is already loaded, and never loads it. The
    // extra reference is dropped at once, so the check itself keeps nothing in memory.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST_F(PluginsTest, ModulesStayLoadedUntilTheCollectionIsFreed)
{
    const char* module = TESSARO_TEST_PLUGIN_MODULE;
    RegisterPlugin(QStringLiteral("a"), CLSID_TestReverse, QStringLiteral("Reverse"), QString::fromUtf8(module));
    RegisterPlugin(QStringLiteral("b"), CLSID_TestUntouched, QStringLiteral("Untouched"), QString::fromUtf8(module));
    // The module must be absent at the start, or the final check would prove nothing.
    ASSERT_FALSE(ModuleResident(module));
    {
        TPluginCollection plugins;
        QStringList errors;
        plugins.LoadPlugins(errors, RegistryRootKey);
        ASSERT_EQ(plugins.Count(), 2);
        for (int i = 0; i < plugins.Count(); ++i)
            plugins.CreatePluginInstance(plugins.Items(i));
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(ModuleResident(module));
        // Copies carry the class and the description, never the object.
        TPluginItem copy(nullptr);
        // Item 0 is the entry under key "a", the Reverse class registered with the description
        // "Reverse".
        copy.Assign(plugins.Items(0));
        EXPECT_EQ(copy.ClassID, CLSID_TestReverse);
        EXPECT_EQ(copy.Description, QStringLiteral("Reverse"));
        EXPECT_EQ(copy.Plugin(), nullptr);
    }
    // Leaving the scope destroyed the collection, its objects and its hold on the module.
    EXPECT_FALSE(ModuleResident(module)) << "the objects were released and the module unloaded";
}

// ---- The extension module ----------------------------------------------------------------------------

class ExLibTest : public PluginsTest {
protected:
    void SetUp() override
    {
        PluginsTest::SetUp();
        log = sandbox.FilePath(QStringLiteral("exlib.log"));
        // Names the log file which, going by the Log checks, the test extension module writes its
        // Initialize and Finalize lines to. It is set before any Load.
        qputenv("TESSARO_TEST_EXLIB_LOG", QFile::encodeName(log));
    }
    void TearDown() override
    {
        // Removed so that later tests in this process do not inherit the log path.
        qunsetenv("TESSARO_TEST_EXLIB_LOG");
        PluginsTest::TearDown();
    }
    // A folder holding ExLib.so, a copy of `module`.
    QString FolderWithModule(const QString& name, const QString& module = QStringLiteral(TESSARO_TEST_EXLIB_MODULE))
    {
        // The copy must be called ExLib.so, the name that is looked for beside the program, as the
        // error texts in the last test show. QFile::copy refuses an existing target, so each
        // folder name is used once per test.
        const QString folder = sandbox.FilePath(name);
        QDir().mkpath(folder);
        EXPECT_TRUE(QFile::copy(module, folder + QStringLiteral("/ExLib.so")));
        return folder;
    }
    QStringList Log() const
    {
        QFile file(log);
        // No log file means the module was never initialized; that gives an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the final newline.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString log;
};

TEST_F(ExLibTest, TheModuleBesideTheProgramGetsItsPathAndFinalizeAtTheEnd)
{
    const QString program = FolderWithModule(QStringLiteral("program"));
    const QString exe = program + QStringLiteral("/tessaro");
    {
        TExLib exLib;
        // The program folder and the program's path go in separately; the path is what the module
        // logs with Initialize.
        exLib.Load(program, exe);
        EXPECT_TRUE(exLib.Loaded());
        EXPECT_EQ(Log(), QStringList { QStringLiteral("Initialize ") + exe });
    }
    // Destroying the TExLib called Finalize and, as the next check shows, unloaded the module.
    EXPECT_EQ(Log(), (QStringList { QStringLiteral("Initialize ") + exe, QStringLiteral("Finalize") }));
    EXPECT_FALSE(ModuleResident(QFile::encodeName(program + QStringLiteral("/ExLib.so")).constData()));
}

TEST_F(ExLibTest, NoModuleBesideTheProgramLoadsNothingWhereverOneLies)
{
    const QString elsewhere = FolderWithModule(QStringLiteral("elsewhere"));
    const QString program = sandbox.FilePath(QStringLiteral("program"));
    QDir().mkpath(program);
    // The same test runs twice. The parent starts a child with LD_LIBRARY_PATH pointing at the
    // module's folder, and RunsInChild picks the child's branch, which returns after its own
    // checks.
    if (testsupport::RunsInChild()) {
        // The child run: the module lies only on the loader's search path.
        TExLib exLib;
        exLib.Load(program, program + QStringLiteral("/tessaro"));
        EXPECT_FALSE(exLib.Loaded());
        EXPECT_TRUE(Log().isEmpty());
        return;
    }
    // In the current folder.
    const QString previousFolder = QDir::currentPath();
    // With the module only in the current folder, neither the program folder nor "." loads it.
    QDir::setCurrent(elsewhere);
    {
        TExLib exLib;
        exLib.Load(program, program + QStringLiteral("/tessaro"));
        EXPECT_FALSE(exLib.Loaded());
        exLib.Load(QStringLiteral("."), program + QStringLiteral("/tessaro"));
        EXPECT_FALSE(exLib.Loaded()) << "a relative program folder is none";
    }
    QDir::setCurrent(previousFolder);
    EXPECT_TRUE(Log().isEmpty());

    // On LD_LIBRARY_PATH, which the loader reads only at a process's start: in a child run of this test.
    testsupport::ChildTest child({ QStringLiteral("LD_LIBRARY_PATH=") + elsewhere });
    // The child's output is printed if it does not finish or does not pass.
    ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    // Nothing reached this process's log through either search path.
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(ExLibTest, AModuleThatDoesNotLoadRaisesTheLoadersMessage)
{
    // Each case is a module that fails to load, and the text expected right after its path in the
    // thrown message.
    struct Case {
        const char* name;
        QString module;
        const char* after;
    } cases[] = {
        { "no shared object", sandbox.WriteFile(QStringLiteral("text.so"), "not a module"), ": " },
        { "no entry point", QStringLiteral(TESSARO_TEST_COUNTER_MODULE), "::DllGetClassObject: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as the folder name, so each case gets its own folder holding its
        // ExLib.so.
        const QString program = FolderWithModule(QLatin1String(c.name), c.module);
        TExLib exLib;
        // Load must throw an Exception; if it returns normally, the case is recorded as a failure.
        try {
            exLib.Load(program, program + QStringLiteral("/tessaro"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().startsWith(program + QStringLiteral("/ExLib.so") + QLatin1String(c.after)))
                << error.Message().toStdString();
        }
        // A failed load leaves the object unloaded, and no Initialize is logged.
        EXPECT_FALSE(exLib.Loaded());
    }
    EXPECT_TRUE(Log().isEmpty());
}

} // namespace
