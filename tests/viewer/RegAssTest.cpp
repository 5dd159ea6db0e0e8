// Document types in the class registry and on the desktop, with the test's own XDG folders.

#include "foundation/shell/QvRegAss.h"
#include "platform/registry/Registry.h"
#include "platform/shell/DesktopTypes.h"
#include "viewer/Common.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Reads the default (unnamed) value of a key under HKEY_CLASSES_ROOT. It returns the marker
// "<missing>" when the key cannot be opened, so a test can tell an absent key from one whose
// default value is empty.
QString ReadDefault(const QString& key)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly(key))
        return QStringLiteral("<missing>");
    return registry.ReadString(QString());
}

// Opens the key, creating it if needed (second argument true), and writes its default value.
// ASSERT_TRUE returns only from this helper, so a failed open skips the write while the calling
// test goes on.
void WriteDefault(const QString& key, const QString& value)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(QString(), value);
}

// Checks that the key exists without opening it, so a check never creates the key it looks for.
bool KeyExists(const QString& key)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    return registry.KeyExists(key);
}

// Waits up to 30 seconds for the tool and returns its stdout followed by its stderr as one string.
// Checks with contains() therefore see messages from either stream.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

class RegAssTest : public testsupport::SandboxTest {
protected:
    // The macro path holds a space, so the expected values show its quoting. The {app_path},1 icon
    // becomes "/opt/my app/tessaro,1", and the Open command wraps both path and %1 in quotes.
    // TearDown clears the path so later tests start without it.
    void SetUp() override { TQvRegAssociations::SetProgramPathForMacros(QStringLiteral("/opt/my app/tessaro")); }
    void TearDown() override { TQvRegAssociations::SetProgramPathForMacros(QString()); }
    // Registers (reg true) or unregisters .ss under the class QvSlideShowFile. The tests expect a
    // throw when the type is already in the requested state.
    void RegisterShow(bool reg)
    {
        RegisterFileType(QStringLiteral("ss"), reg, QStringLiteral("QvSlideShowFile"), QStringLiteral("{app_path},1"),
            QStringLiteral("Slide Show File"));
    }
    // Path of a file in the XDG config folder that QStandardPaths reports. One test asserts that
    // this folder lies inside the sandbox.
    QString ConfigFile(const QString& name) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
    }
};

TEST_F(RegAssTest, RegistryLayoutAndTheUndoClass)
{
    // Gives .ss an earlier owner class with its own shell verb, so that registering has a class to
    // save and unregistering has one to restore.
    WriteDefault(QStringLiteral("\\.ss"), QStringLiteral("OtherClass"));
    WriteDefault(QStringLiteral("\\OtherClass\\shell\\Edit"), QStringLiteral("Edit it"));
    RegisterShow(true);
    EXPECT_EQ(ReadDefault(QStringLiteral("\\.ss")), QStringLiteral("QvSlideShowFile"));
    // The earlier class name is kept as the default of .ss\Tessaro_UndoClass, and unregistering
    // reads it back from there.
    EXPECT_EQ(ReadDefault(QStringLiteral("\\.ss\\Tessaro_UndoClass")), QStringLiteral("OtherClass"));
    EXPECT_EQ(ReadDefault(QStringLiteral("\\QvSlideShowFile")), QStringLiteral("Slide Show File"));
    EXPECT_EQ(ReadDefault(QStringLiteral("\\QvSlideShowFile\\DefaultIcon")), QStringLiteral("/opt/my app/tessaro,1"));
    EXPECT_EQ(ReadDefault(QStringLiteral("\\QvSlideShowFile\\shell")), QStringLiteral("Open"));
    EXPECT_EQ(ReadDefault(QStringLiteral("\\QvSlideShowFile\\shell\\Open\\Command")),
        QStringLiteral("\"/opt/my app/tessaro\" \"%1\""));
    EXPECT_EQ(ReadDefault(QStringLiteral("\\QvSlideShowFile\\shell\\Play\\Command")),
        QStringLiteral("\"/opt/my app/tessaro\" /play:\"%1\""));
    // The old class's keys were copied; the old class stays.
    EXPECT_EQ(ReadDefault(QStringLiteral("\\QvSlideShowFile\\shell\\Edit")), QStringLiteral("Edit it"));

    // Registering a type that is already associated throws, and the message names the class key
    // rather than the extension.
    try {
        RegisterShow(true);
        FAIL() << "registered twice";
    } catch (const EFileTypeAssociated& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File type \"QvSlideShowFile\" is already associated with the program"));
    }

    // Unregistering restores .ss to OtherClass and drops both the undo key and the whole
    // QvSlideShowFile class, but OtherClass keeps its own keys.
    RegisterShow(false);
    EXPECT_EQ(ReadDefault(QStringLiteral("\\.ss")), QStringLiteral("OtherClass"));
    EXPECT_FALSE(KeyExists(QStringLiteral("\\.ss\\Tessaro_UndoClass")));
    EXPECT_FALSE(KeyExists(QStringLiteral("\\QvSlideShowFile")));
    EXPECT_TRUE(KeyExists(QStringLiteral("\\OtherClass\\shell\\Edit")));

    try {
        RegisterShow(false);
        FAIL() << "unregistered twice";
    } catch (const EFileTypeNotAssociated& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File type \"QvSlideShowFile\" is not associated with the program"));
    }
}

TEST_F(RegAssTest, NoExtensionsAndAnEmptyPreviousClass)
{
    TQvRegAssociations associations;
    TFileType* type = associations.FileTypes()->Add();
    type->SetKey(QStringLiteral("K"));
    // A type with a key but no extensions throws EFileTypeAssociated when asked to associate.
    EXPECT_THROW(type->Associate(true), EFileTypeAssociated);
    // Extensions split on semicolons except inside double quotes: "a;\"b;c\";d" gives a, b;c and
    // d.
    type->SetExtensions(QStringLiteral("a;\"b;c\";d"));
    EXPECT_EQ(type->ExtensionList(), (QStringList { "a", "b;c", "d" }));

    RegisterShow(true);
    RegisterShow(false);
    // With no earlier class for .ss, unregistering restores an empty default. The key stays, so it
    // reads as empty rather than "<missing>".
    EXPECT_EQ(ReadDefault(QStringLiteral("\\.ss")), QString());
}

TEST_F(RegAssTest, AFailedDesktopStepLeavesNothingAssociated)
{
    // The desktop's MIME folder cannot be made: a file stands at its place.
    sandbox.WriteFile(QStringLiteral("data/mime"), "not a folder");
    // The registry and desktop steps fail together: after the throw, neither .ss nor the class key
    // exists, so a retry is not refused as already associated.
    EXPECT_THROW(RegisterShow(true), Exception);
    EXPECT_EQ(ReadDefault(QStringLiteral("\\.ss")), QStringLiteral("<missing>"));
    EXPECT_FALSE(KeyExists(QStringLiteral("\\QvSlideShowFile")));

    // Once the folder can be made, registering works rather than finding the type "already associated".
    ASSERT_TRUE(QFile::remove(sandbox.FilePath(QStringLiteral("data/mime"))));
    RegisterShow(true);
    EXPECT_EQ(ReadDefault(QStringLiteral("\\.ss")), QStringLiteral("QvSlideShowFile"));
    RegisterShow(false);
    // Unregistering leaves no group of ours behind, empty or not.
    const QByteArray apps = testsupport::ReadFileBytes(ConfigFile(QStringLiteral("mimeapps.list")));
    EXPECT_FALSE(apps.contains("[Added Associations]")) << apps.constData();
    EXPECT_FALSE(apps.contains("[Default Applications]")) << apps.constData();
}

TEST_F(RegAssTest, ExecArgumentsAreQuotedForTheDesktop)
{
    // Quoting adds a backslash before ", `, $ and \, then doubles every backslash once more for
    // the desktop entry's string escaping, and turns % into %%. For example, $ becomes \$ and then
    // \\$.
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("/opt/a b/t")), QStringLiteral("\"/opt/a b/t\""));
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("/x/$HOME`id`\"q\"")), QStringLiteral("\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\"\""));
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("/a\\b%c")), QStringLiteral("\"/a\\\\\\\\b%%c\""));
}

TEST_F(RegAssTest, DesktopKnowsTheTypeAndOpensItWithTheProgram)
{
    TESSARO_REQUIRE_PROGRAM("gio");
    TESSARO_REQUIRE_PROGRAM("update-mime-database");
    // The program is a recorder of its arguments, at a path that needs quoting. The record
    // appears whole, so that the test can wait for it.
    const QString record = sandbox.FilePath(QStringLiteral("args.txt"));
    // The recorder's path holds a space, $, ` and ", which exercises the quoting in the generated
    // entry. The script writes each argument on its own line to record.part, then renames that to
    // record.
    const QString recorder = sandbox.WriteFile(QStringLiteral("bin $`x/rec\"order"),
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part' && mv '%1.part' '%1'\n")
            .arg(record)
            .toUtf8());
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    TQvRegAssociations::SetProgramPathForMacros(recorder);
    // A default for another MIME type must survive both registering and unregistering.
    sandbox.WriteFile(QStringLiteral("config/mimeapps.list"), "[Default Applications]\ntext/plain=other.desktop;\n");
    ASSERT_EQ(ConfigFile(QStringLiteral("mimeapps.list")), sandbox.FilePath(QStringLiteral("config/mimeapps.list")));
    const QString doc = sandbox.WriteFile(QStringLiteral("My Trip.ss"), "[Slides]\r\n");

    RegisterShow(true);
    // The MIME type is application/x-tessaro- followed by the lowercased class key, and gio
    // resolves it from the sandbox's MIME database.
    EXPECT_TRUE(RunTool(QStringLiteral("gio"), { "info", "-a", "standard::content-type", doc })
                    .contains(QLatin1String("application/x-tessaro-qvslideshowfile")));
    // The program's icon, in the theme at the size the icon file holds, under the name the type's
    // icon is looked up by.
    const QString iconName = DesktopIconName(QStringLiteral("QvSlideShowFile"));
    EXPECT_EQ(iconName, QStringLiteral("application-x-tessaro-qvslideshowfile"));
    EXPECT_TRUE(RunTool(QStringLiteral("gio"), { "info", "-a", "standard::icon", doc }).contains(iconName));
    const QString icon = sandbox.FilePath(QStringLiteral("data/icons/hicolor/32x32/mimetypes/") + iconName + QStringLiteral(".png"));
    EXPECT_EQ(QImage(icon, "PNG").size(), QSize(32, 32));
    if (testsupport::HasProgram(QStringLiteral("desktop-file-validate"))) {
        const QString entry = sandbox.FilePath(QStringLiteral("data/applications/") + DesktopEntryName(QStringLiteral("QvSlideShowFile")));
        EXPECT_EQ(RunTool(QStringLiteral("desktop-file-validate"), { entry }).trimmed(), QString());
    }
    // Opening through gio starts the recorder via the desktop entry. The record must be exactly
    // the document path and a newline, which shows the path arrived as one argument.
    RunTool(QStringLiteral("gio"), { "open", doc });
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(record); }));
    EXPECT_EQ(testsupport::ReadFileBytes(record), (doc + QLatin1Char('\n')).toUtf8());

    RegisterShow(false);
    // Once unregistered, the document falls back to the desktop's own guess for .ss. The icon and
    // its now-empty size folder are removed too.
    EXPECT_TRUE(RunTool(QStringLiteral("gio"), { "info", "-a", "standard::content-type", doc }).contains(QLatin1String("text/x-scheme")));
    EXPECT_FALSE(QFile::exists(icon));
    EXPECT_FALSE(QFile::exists(sandbox.FilePath(QStringLiteral("data/icons/hicolor/32x32"))));
    const QByteArray apps = testsupport::ReadFileBytes(ConfigFile(QStringLiteral("mimeapps.list")));
    EXPECT_TRUE(apps.contains("text/plain=other.desktop;"));
    EXPECT_FALSE(apps.contains("tessaro"));
}

TEST_F(RegAssTest, AnotherProgramsDefaultComesBack)
{
    TESSARO_REQUIRE_PROGRAM("update-mime-database");
    // Our MIME type's existing default is replaced on registering and restored on unregistering.
    sandbox.WriteFile(QStringLiteral("config/mimeapps.list"),
        "[Default Applications]\napplication/x-tessaro-qvslideshowfile=viewer.desktop;\n");
    RegisterShow(true);
    EXPECT_TRUE(testsupport::ReadFileBytes(ConfigFile(QStringLiteral("mimeapps.list")))
                    .contains("application/x-tessaro-qvslideshowfile=tessaro-qvslideshowfile.desktop;"));
    RegisterShow(false);
    EXPECT_TRUE(testsupport::ReadFileBytes(ConfigFile(QStringLiteral("mimeapps.list")))
                    .contains("application/x-tessaro-qvslideshowfile=viewer.desktop;"));
}

} // namespace
