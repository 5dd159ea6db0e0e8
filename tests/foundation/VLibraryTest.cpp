// Resources of the program file, modules loaded from them, and COM modules loaded from disk. The
// test program carries the counter module as the resource "TestCounterDLL" and a text file as
// "NotAModule" (see this folder's CMakeLists.txt).

#include "foundation/modules/VLibrary.h"
#include "foundation/modules/QvComUtils.h"
#include "tests/foundation/modules/TestComInterfaces.h"
#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {

using CounterFunc = int();

// Runs action and returns the message of an E it throws. Other exception types pass through, and a
// fixed text comes back when nothing is thrown, so an expected-message check then fails visibly.
template <class E, class F> QString MessageOf(F&& action)
{
    try {
        action();
    } catch (const E& error) {
        return error.Message();
    }
    return QStringLiteral("<nothing raised>");
}

// The line of /proc/self/maps whose range holds `address`.
QString MappingOf(const void* address)
{
    // Returns an empty string when the maps file can't be opened or no line's range holds the
    // address.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const auto target = reinterpret_cast<quintptr>(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // Each line starts with "start-end" in hex, and the end is exclusive; for example
        // "1000-2000 r-xp ..." holds 0x1000 through 0x1fff.
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= target
            && target < range[1].toULongLong(nullptr, 16))
            return QString::fromLocal8Bit(line);
    }
    return {};
}

TEST(Resources, AreFoundByNameInAnyLetterCase)
{
    std::span<const uint8_t> exact, lower, upper;
    ASSERT_TRUE(FindResourceData(QStringLiteral("TestCounterDLL"), exact));
    ASSERT_TRUE(FindResourceData(QStringLiteral("testcounterdll"), lower));
    ASSERT_TRUE(FindResourceData(QStringLiteral("TESTCOUNTERDLL"), upper));
    // All three spellings give the same pointer, so lookup finds one stored resource whatever the
    // letter case.
    EXPECT_EQ(exact.data(), lower.data());
    EXPECT_EQ(exact.data(), upper.data());
    ASSERT_GT(exact.size(), 4u);
    // The literal is split so that \x7f stops before "E"; otherwise the hex escape would swallow
    // the letter. The four bytes are the ELF magic.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(exact.data()), 4),
        QByteArray("\x7f"
                   "ELF"));
    EXPECT_TRUE(ResourceNames().contains(QStringLiteral("TestCounterDLL")));
}

TEST(Resources, StreamHoldsTheFilesExactBytesAndIsReadOnly)
{
    TResourceStream stream(QStringLiteral("notamodule"));
    const QByteArray expected
        = testsupport::ReadFileBytes(QStringLiteral(TESSARO_SOURCE_DIR "/tests/foundation/modules/NotAModule.txt"));
    // Guards against an unreadable source file making the size and content checks pass trivially.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(stream.Size(), expected.size());
    EXPECT_EQ(stream.ReadAll(), expected);
    // Writing raises EStreamError rather than failing quietly.
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.WriteBuffer("x", 1); }),
        QStringLiteral("Can't write to a read-only resource stream"));
}

TEST(Resources, AMissingResourceRaisesResNotFound)
{
    // A stream and a library both raise EResNotFound naming the resource.
    EXPECT_EQ(MessageOf<EResNotFound>([] { TResourceStream stream(QStringLiteral("NoSuchThing")); }),
        QStringLiteral("Resource NoSuchThing not found"));
    EXPECT_EQ(MessageOf<EResNotFound>([] { TVirtualLib lib(QStringLiteral("NoSuchThing")); }),
        QStringLiteral("Resource NoSuchThing not found"));
}

TEST(VirtualLib, EachInstanceIsItsOwnCopyWithItsOwnData)
{
    CounterFunc* next1 = nullptr;
    CounterFunc* value1 = nullptr;
    CounterFunc* next2 = nullptr;
    // The import list fills each function pointer by export name during construction.
    auto lib1 = std::make_unique<TVirtualLib>(QStringLiteral("TestCounterDLL"),
        std::initializer_list<TVirtualLibImport> { { next1, "CounterNext" }, { value1, "CounterValue" } });
    TVirtualLib lib2(QStringLiteral("testcounterdll"), { { next2, "CounterNext" } });
    ASSERT_TRUE(next1 && value1 && next2);
    // Different addresses show that the two instances are separate loaded copies.
    EXPECT_NE(next1, next2);
    next1();
    next1();
    EXPECT_EQ(next1(), 3);
    EXPECT_EQ(value1(), 3);
    // After next1 three times, its own copy reads 3, while lib2's counter starts at 1 and leaves
    // lib1's at 3.
    EXPECT_EQ(next2(), 1);
    EXPECT_EQ(value1(), 3);

    // A copy loaded after another was freed starts afresh, whatever descriptor it gets.
    lib1.reset();
    TVirtualLib lib3(QStringLiteral("TestCounterDLL"));
    auto next3 = reinterpret_cast<CounterFunc*>(lib3.GetProcAddressX(QStringLiteral("CounterNext")));
    EXPECT_EQ(next3(), 1);
    EXPECT_EQ(next2(), 2);
}

TEST(VirtualLib, AModuleThatStaysResidentIsNotHandedOutAgain)
{
    // The loader keeps this module after it is freed, under the name it was opened by; the next
    // copy is likely to get the same descriptor number and must still be a copy of its own.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        CounterFunc* next = nullptr;
        // Each round expects 1 and then 2; a copy left over from an earlier round would give
        // higher numbers.
        TVirtualLib lib(QStringLiteral("TestNoDeleteDLL"), { { next, "CounterNext" } });
        EXPECT_EQ(next(), 1);
        EXPECT_EQ(next(), 2);
    }
}

TEST(VirtualLib, TheImageLivesInAnAnonymousFileNotOnAPath)
{
    TVirtualLib lib(QStringLiteral("TestCounterDLL"));
    void* next = lib.GetProcAddressX(QStringLiteral("CounterNext"));
    EXPECT_TRUE(lib.ImagePath().startsWith(QStringLiteral("/proc/self/fd/"))) << lib.ImagePath().toStdString();
    const QString mapping = MappingOf(next);
    // The mapping of the exported code names a memfd called after the resource, not a file on
    // disk.
    EXPECT_TRUE(mapping.contains(QStringLiteral("/memfd:TestCounterDLL"))) << mapping.toStdString();
}

TEST(VirtualLib, AMissingExportNamesIt)
{
    const QString expected = QStringLiteral("vLibrary.GetProcAddressX failed: NoSuchExport");
    CounterFunc* next = nullptr;
    CounterFunc* missing = nullptr;
    // Construction fails on the second import, and the message names the missing export.
    EXPECT_EQ(MessageOf<Exception>([&] {
        TVirtualLib lib(QStringLiteral("TestCounterDLL"), { { next, "CounterNext" }, { missing, "NoSuchExport" } });
    }),
        expected);
    // A failed import leaves its pointer null.
    EXPECT_EQ(missing, nullptr);
    TVirtualLib lib(QStringLiteral("TestCounterDLL"));
    EXPECT_EQ(MessageOf<Exception>([&] { lib.GetProcAddressX(QStringLiteral("NoSuchExport")); }), expected);
    // Names are compared exactly.
    EXPECT_EQ(MessageOf<Exception>([&] { lib.GetProcAddressX(QStringLiteral("counternext")); }),
        QStringLiteral("vLibrary.GetProcAddressX failed: counternext"));
}

TEST(VirtualLib, AResourceThatIsNoModuleRaisesAnOperatingSystemError)
{
    // Only the prefix is checked, since the code after it comes from the system.
    const QString message = MessageOf<EOSError>([] { TVirtualLib lib(QStringLiteral("NotAModule")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("System Error.  Code: "))) << message.toStdString();
}

// The fixture supplies the sandbox folder used below.
class VirtualLibFallback : public testsupport::SandboxTest { };

TEST_F(VirtualLibFallback, PrivateFolderLoadsASeparateCopyAndLeavesNothingBehind)
{
    std::span<const uint8_t> image;
    ASSERT_TRUE(FindResourceData(QStringLiteral("TestCounterDLL"), image));
    const QString folder = sandbox.FilePath(QStringLiteral("modules"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    // The same image bytes are loaded twice, once from a memfd and once through a file in the
    // private folder.
    auto fromMemfd = TSharedModule::LoadImage(QStringLiteral("TestCounterDLL"), image, error);
    auto fromFolder = TSharedModule::LoadImageViaPrivateFolder(image, error, folder);
    ASSERT_TRUE(fromMemfd && fromFolder) << error.toStdString();
    auto next1 = reinterpret_cast<CounterFunc*>(fromMemfd->Symbol("CounterNext"));
    auto next2 = reinterpret_cast<CounterFunc*>(fromFolder->Symbol("CounterNext"));
    ASSERT_TRUE(next1 && next2);
    next1();
    // Two calls on the memfd copy reach 2 while the folder copy starts at 1, so the copies keep
    // separate state.
    EXPECT_EQ(next1(), 2);
    EXPECT_EQ(next2(), 1);
    // The file was unlinked and its folder removed as soon as it was mapped.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The kernel marks the mapping of an unlinked file with "(deleted)", showing the module stays
    // mapped after its file is gone.
    EXPECT_TRUE(MappingOf(reinterpret_cast<void*>(next2)).endsWith(QStringLiteral("(deleted)")));
}

const QString comModule = QStringLiteral(TESSARO_TEST_COM_MODULE);

TEST(ComLibraryLoader, CreatesObjectsOfTheModulesClass)
{
    TComLibraryLoader loader(comModule, CLSID_TestCounter);
    ComPtr<ITestCounter> first = loader.CreateInstance<ITestCounter>();
    // Two objects from the same loader each count on their own.
    ComPtr<ITestCounter> second = loader.CreateInstance<ITestCounter>();
    ASSERT_TRUE(first.Get() && second.Get());
    EXPECT_EQ(first->Next(), 1);
    EXPECT_EQ(first->Next(), 2);
    EXPECT_EQ(second->Next(), 1);
}

TEST(ComLibraryLoader, ReportsEachFailureWithItsMessage)
{
    const QString missingFile = QStringLiteral("/nonexistent/folder/Missing.so");
    // A file that can't be opened gives a message starting with its path.
    EXPECT_TRUE(MessageOf<Exception>([&] {
        TComLibraryLoader loader(missingFile, CLSID_TestCounter);
    }).startsWith(missingFile + QStringLiteral(": ")));

    // The counter module exports no DllGetClassObject, so loading it as a COM module fails at that
    // symbol.
    const QString noEntry = QStringLiteral(TESSARO_TEST_COUNTER_MODULE);
    const QString message = MessageOf<Exception>([&] { TComLibraryLoader loader(noEntry, CLSID_TestCounter); });
    EXPECT_TRUE(message.startsWith(noEntry + QStringLiteral("::DllGetClassObject: "))) << message.toStdString();

    try {
        // An interface ID passed as the class ID is refused by DllGetClassObject with
        // CLASS_E_CLASSNOTAVAILABLE.
        TComLibraryLoader loader(comModule, ITestCounter::IID); // not a class the module serves
        ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), CLASS_E_CLASSNOTAVAILABLE);
    }

    TComLibraryLoader loader(comModule, CLSID_TestCounter);
    // Seeded non-null so the check after the catch proves a failed creation clears the output.
    void* object = reinterpret_cast<void*>(1);
    try {
        // The counter object doesn't serve IClassFactory, so the query fails with E_NOINTERFACE.
        loader.CreateInstance(IClassFactory::IID, &object);
        ADD_FAILURE() << "no error raised";
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), E_NOINTERFACE);
    }
    EXPECT_EQ(object, nullptr);
}

} // namespace
