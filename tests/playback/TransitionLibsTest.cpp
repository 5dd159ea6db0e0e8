/*
 * Checks how effect libraries are loaded from an Effects.ini list, how each list line is parsed,
 * and how effects are found by path or drawn at random. The fixture copies the standard library
 * into a sandbox Effects folder and collects every message shown while loading through a message
 * hook. Its destructor releases the list before unloading all modules, then restores the previous
 * hook. Lines are built with stdLibLine, and count and paths read the loaded list.
 */
#include "playback/TransitionHelpers.h"
#include "playback/TransitionLibs.h"
#include "platform/com/ComModules.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QFile>

namespace {

// The class ID written into every line that refers to the standard library.
const QString kStdLibClsid = QStringLiteral("{5A1D6F3E-7C2B-4E8A-9D41-3B6C8E2F7A15}");

// An Effects folder in the sandbox with the standard library, the messages shown while loading,
// and the unloading of every module at the end.
class TransitionLibsTest : public testsupport::SandboxTest {
protected:
    TransitionLibsTest()
    {
        folder = sandbox.FilePath(QStringLiteral("Effects"));
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(TESSARO_TEST_STDLIB), folder + QStringLiteral("/StdLib.ell"));
        // Answers every message with OK so loading never waits for a user, and keeps each text in
        // order.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages << request.text;
            return int(mrOk);
        });
    }
    ~TransitionLibsTest() override
    {
        // The list must be released before the modules are unloaded.
        libraries = nullptr;
        UnloadTransitionLibraries();
        SetMessageHook(previousHook);
    }

    // Writes the text as the sandbox's Effects.ini and loads it against the folder holding the
    // copied library.
    void load(const QByteArray& ini, bool forceUseCom = false)
    {
        const QString iniFile = sandbox.WriteFile(QStringLiteral("Effects/Effects.ini"), ini);
        LoadTransitionLibraries(iniFile, folder, forceUseCom, libraries);
    }
    int32_t count() const
    {
        // -1 stays if GetCount fails, so a broken list does not read as empty.
        int32_t n = -1;
        libraries->GetCount(&n);
        return n;
    }
    QStringList paths() const
    {
        QStringList result;
        for (const auto& name : GetTransitionEffectNames(libraries.Get()))
            result << name.path;
        return result;
    }

    QString folder;
    QStringList messages;
    TMessageHook previousHook;
    ComPtr<ITransitionLibraryList> libraries;
};

QByteArray stdLibLine(const QString& fileName = QStringLiteral("StdLib.ell"))
{
    // One Libraries line naming the file and the standard class ID, ended by CRLF.
    return "FileName:" + fileName.toUtf8() + ";CLSID:" + kStdLibClsid.toUtf8() + "\r\n";
}

} // namespace

TEST_F(TransitionLibsTest, ShippedListLoadsTheStandardLibrary)
{
    const QString shipped = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR) + QStringLiteral("/Effects.ini");
    LoadTransitionLibraries(shipped, folder, false, libraries);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_EQ(count(), 1);
    const QStringList names = paths();
    // Twelve effects, each path of the form Library.Group.Effect.
    EXPECT_EQ(names.size(), 12);
    EXPECT_EQ(names.first(), QStringLiteral("Standard.Fades.Cross fade"));
    EXPECT_TRUE(names.contains(QStringLiteral("Standard.Pushes.Push up")));
    for (const QString& name : names)
        EXPECT_EQ(name.count('.'), 2) << name.toStdString();  // no name holds a full stop
}

TEST_F(TransitionLibsTest, BadLinesShowTheirMessageAndTheRestLoad)
{
    QFile::copy(QStringLiteral(TESSARO_TEST_COUNTER_MODULE), folder + QStringLiteral("/NoEntry.ell"));
    // Seven lines: a missing file, a module without DllGetClassObject, a bad GUID, a name leading
    // out of the folder, an absolute path, a lower-case key, and a valid line with its fields
    // reversed, spaced and quoted.
    load("[Libraries]\r\n" + stdLibLine("Missing.ell") + stdLibLine("NoEntry.ell")
         + "FileName:StdLib.ell;CLSID:{not-a-guid}\r\n" + stdLibLine("../StdLib.ell") + stdLibLine("/tmp/StdLib.ell")
         + "filename:StdLib.ell;CLSID:" + kStdLibClsid.toUtf8() + "\r\n"  // keys are case-sensitive
         + "CLSID:" + kStdLibClsid.toUtf8() + "; FileName : \"StdLib.ell\" \r\n");  // either order, quoted
    // Only the last line loads.
    EXPECT_EQ(count(), 1);
    // The sixth message, from the lower-case key line, is counted but its text is not checked.
    ASSERT_EQ(messages.size(), 6) << messages.join('\n').toStdString();
    // Missing modules are reported with the folder joined to the name, while names leaving the
    // folder are reported as written.
    EXPECT_TRUE(messages[0].startsWith(folder + QStringLiteral("/Missing.ell: ")));
    EXPECT_TRUE(messages[1].startsWith(folder + QStringLiteral("/NoEntry.ell::DllGetClassObject: ")));
    EXPECT_EQ(messages[2], QStringLiteral("'{not-a-guid}' is not a valid GUID value"));
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("../StdLib.ell: ")));
    EXPECT_TRUE(messages[4].startsWith(QStringLiteral("/tmp/StdLib.ell: ")));
}

TEST_F(TransitionLibsTest, MissingListGivesAnEmptyListSilently)
{
    // A list file that does not exist still yields a list, empty and without a message.
    LoadTransitionLibraries(sandbox.FilePath(QStringLiteral("none.ini")), folder, false, libraries);
    ASSERT_TRUE(libraries);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TransitionLibsTest, ComRegistrationOnlyOnTheSwitch)
{
    // The list's own UseCom is not honoured: without a registration it still loads directly.
    load("[Libraries]\r\n" + stdLibLine() + "\r\n[General]\r\nUseCom=1\r\n");
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(messages.isEmpty());
    libraries = nullptr;

    // With the switch the file name is ignored and the registered module is used.
    load("[Libraries]\r\n" + stdLibLine("Ignored.ell"), true);
    // The class is not registered yet, so nothing loads and the COM error text is shown.
    EXPECT_EQ(count(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Class not registered"));
    // Registers the sandbox copy as the class's in-process server; the line's file name still
    // plays no part.
    RegisterInprocServer(StringToGUID(kStdLibClsid), folder + QStringLiteral("/StdLib.ell"));
    load("[Libraries]\r\n" + stdLibLine("Ignored.ell"), true);
    EXPECT_EQ(count(), 1);
}

TEST(TransitionLibraryLine, FieldsAndQuotes)
{
    struct Case {
        const char* line;
        const char* fileName;
        const char* classId;
    };
    // Fields split on ';' with surrounding spaces trimmed and in any order; a quoted value may
    // hold ';'; a repeated key keeps its last value; unknown keys are skipped and keys match
    // case-sensitively, so 'fileName' yields nothing.
    const Case cases[] = {
        {"FileName:a.ell;CLSID:{X}", "a.ell", "{X}"},
        {"  CLSID:{X} ; FileName:a.ell  ", "a.ell", "{X}"},
        {"FileName:\"C:\\fx;1.ell\";CLSID:{X}", "C:\\fx;1.ell", "{X}"},
        {"FileName:a.ell;FileName:b.ell", "b.ell", ""},
        {"Other:1;fileName:a.ell", "", ""},
    };
    for (const Case& c : cases) {
        const TTransitionLibraryLine entry = ParseTransitionLibraryLine(QString::fromLatin1(c.line));
        EXPECT_EQ(entry.fileName, QString::fromLatin1(c.fileName)) << c.line;
        EXPECT_EQ(entry.classId, QString::fromLatin1(c.classId)) << c.line;
    }
}

TEST_F(TransitionLibsTest, FindAndRandomChoice)
{
    load("[Libraries]\r\n" + stdLibLine());
    ComPtr<ITransitionEffect> effect;
    // The effect's own name is the last part of its path.
    FindTransitionEffect(libraries.Get(), QStringLiteral("Standard.Wipes.Wipe up"), effect);
    ASSERT_TRUE(effect);
    BSTR name = nullptr;
    effect->GetName(&name);
    EXPECT_EQ(BSTRToQString(name), QStringLiteral("Wipe up"));
    SysFreeString(name);

    // A wrong library, a group in other case, a path without its effect and an empty path find
    // nothing, and each clears the effect found before.
    for (const char* path : {"Other.Wipes.Wipe up", "Standard.wipes.Wipe up", "Standard.Wipes", ""}) {
        FindTransitionEffect(libraries.Get(), QString::fromLatin1(path), effect);
        EXPECT_FALSE(effect) << path;
    }

    // Disabled entries are removed without regard to case; with all disabled nothing is chosen.
    TStringList disabled;
    // Every path is disabled in upper case, then Iris is re-enabled, leaving it the only choice,
    // so all five draws must pick it.
    const QStringList all = paths();
    for (const QString& path : all)
        disabled.Add(path.toUpper());
    disabled.Delete(disabled.IndexOf(QStringLiteral("STANDARD.SHAPES.IRIS")));
    for (int i = 0; i < 5; ++i) {
        GetRandomTransitionEffect(libraries.Get(), true, &disabled, effect);
        ASSERT_TRUE(effect);
        effect->GetName(&name);
        EXPECT_EQ(BSTRToQString(name), QStringLiteral("Iris"));
        SysFreeString(name);
    }
    // Lower case disables Iris again, leaving no enabled effect.
    disabled.Add(QStringLiteral("standard.shapes.iris"));
    GetRandomTransitionEffect(libraries.Get(), true, &disabled, effect);
    EXPECT_FALSE(effect);
    // A null list gives no effect rather than failing.
    GetRandomTransitionEffect(nullptr, true, nullptr, effect);
    EXPECT_FALSE(effect);
}
