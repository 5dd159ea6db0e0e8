/*
 * Exercises TRegistryStore, a tab-separated text file of keys and values, and the TRegistry and
 * TRegistryIniFile front ends built on it, all inside a sandbox directory. Most tests write
 * through one store object and read back through a fresh one from NewStore, so each check covers
 * both the in-memory tree and what was saved. Two tests start the test program again as a child
 * process, one of them under strace, to get a second writer or a failing flock call. RegistryLog
 * captures the store's log lines so tests can check what was reported.
 */
#include "platform/registry/Registry.h"
#include "platform/vcl/Classes.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <chrono>
#include <thread>
#include <vector>

using testsupport::SandboxTest;
using namespace std::chrono_literals;

namespace {

// Every call builds a new store object on the same file, so a read through it shows only what an
// earlier store actually saved. The shared pointer lets an existing store and a fresh one sit in
// one initializer list, as NamesAreFoundAfterEveryKindOfChange loops over.
std::shared_ptr<TRegistryStore> NewStore(const QString& fileName)
{
    return std::make_shared<TRegistryStore>(fileName);
}

// A store whose file cannot be replaced, as on a full disk.
class FailingRenameStore : public TRegistryStore {
public:
    using TRegistryStore::TRegistryStore;

protected:
    // Every save through this store throws, so a test can check that the file on disk keeps its
    // old bytes and that the store drops the change it could not save.
    void WriteStoreFile(const QString& fileName, const QByteArray&) override
    {
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". No space left on device").arg(fileName));
    }
};

// Collects what the registry layer logs while it lives.
class RegistryLog {
public:
    // The handler is installed first and the shared list cleared after, so each new RegistryLog
    // starts empty, even when declared again inside a loop; the previous handler is kept for the
    // destructor to restore.
    RegistryLog() : previous_(qInstallMessageHandler(&Collect)) { Lines().clear(); }
    ~RegistryLog() { qInstallMessageHandler(previous_); }
    // Copies are refused so that only one object restores the saved handler.
    RegistryLog(const RegistryLog&) = delete;
    RegistryLog& operator=(const RegistryLog&) = delete;

    static QStringList& Lines()
    {
        // A function-local static, so the list exists before Collect first runs and is shared by
        // every RegistryLog.
        static QStringList lines;
        return lines;
    }

private:
    static void Collect(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Only messages of the registry's logging category are kept; all others are dropped here
        // rather than passed on, and a message with no category is skipped before the comparison.
        if (context.category && QByteArrayView(context.category) == "tessaro.registry") Lines().append(message);
    }

    QtMessageHandler previous_;
};

// A store body with no header: one key line for HKEY_CURRENT_USER\K and one string value named
// kept holding 1. Tests put different header lines in front of it.
const QByteArray kStoreText = "K\tHKEY_CURRENT_USER\tK\nS\tkept\t1\n";

}  // namespace

class RegistryStoreTest : public SandboxTest {
protected:
    // The store file inside the sandbox; the TRegistry tests below find their file at this same
    // sandbox path.
    QString file = sandbox.FilePath(QStringLiteral("config/tessaro/registry"));
};

TEST_F(RegistryStoreTest, ValuesOfEveryTypeSurviveAFreshRead)
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tab\tKey");
    const QString awkward = QStringLiteral("line1\r\nline2\n\ttab \\ back\\slash \x01 ünïcödé =[]\"");
    const QByteArray binary("\x00\x01\xFF\n\r", 5);
    {
        // This first store lives only inside the block, so everything below reads through a second
        // store that must load the saved file.
        auto store = NewStore(file);
        store->WriteValue(key, TRegValue::String(QStringLiteral("Text"), awkward));
        // A null name writes the key's default value, which is listed as an empty name.
        store->WriteValue(key, TRegValue::String(QString(), QStringLiteral("default value")));
        // 0xFFFFFFFF is the largest 32-bit value; it must read back whole and keep rdInteger.
        store->WriteValue(key, TRegValue::Integer(QStringLiteral("Max"), 0xFFFFFFFFu));
        store->WriteValue(key, TRegValue::Binary(QStringLiteral("Bin"), binary));
        // An empty byte array must still come back as rdBinary, not as a missing or string value.
        store->WriteValue(key, TRegValue::Binary(QStringLiteral("Empty"), QByteArray()));
        TRegValue expand = TRegValue::String(QStringLiteral("Line\nName"), QStringLiteral("%HOME%"));
        // rdExpandString has no factory here, so the type is set on a string value after it is
        // built.
        expand.Type = rdExpandString;
        store->WriteValue(key, expand);
    }
    auto store = NewStore(file);
    // Names come back in the order they were written, not sorted.
    EXPECT_EQ(store->ValueNames(key),
              QStringList({QStringLiteral("Text"), QString(), QStringLiteral("Max"), QStringLiteral("Bin"),
                           QStringLiteral("Empty"), QStringLiteral("Line\nName")}));
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("Text"))->Text, awkward);
    EXPECT_EQ(store->ReadValue(key, QString())->Text, QStringLiteral("default value"));
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("Max"))->Number, 0xFFFFFFFFu);
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("Max"))->Type, rdInteger);
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("Bin"))->Data, binary);
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("Empty"))->Type, rdBinary);
    // The lower-case lookup finds the value written as "Line\nName", so value names match without
    // regard to case even with an embedded newline.
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("line\nname"))->Type, rdExpandString);
    // The file holds one line per key and per value: no value can break a line.
    const QByteArray text = testsupport::ReadFileBytes(file);
    // The tab in the key name and the line breaks in names and values must all be escaped; if any
    // were written raw, the count would rise above ten.
    EXPECT_EQ(text.count('\n'), 1 + 3 + 6);  // header, three keys, six values
}

TEST_F(RegistryStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    auto store = NewStore(file);
    store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quorvel"), TRegValue::String(QStringLiteral("Name"), QStringLiteral("a")));
    // Key and value are spelled in other case here; the write reaches the same key and the same
    // value, replacing the string with the integer 7 while the stored name stays "Name".
    store->WriteValue(QStringLiteral("hkey_current_user\\SOFTWARE\\quorvel"), TRegValue::Integer(QStringLiteral("NAME"), 7));
    store->CreateKey(QStringLiteral("HKEY_CURRENT_USER\\software\\beta"));

    auto fresh = NewStore(file);
    // Only one Software key exists although three spellings of it were used.
    EXPECT_EQ(fresh->SubKeyNames(QStringLiteral("HKEY_CURRENT_USER")), QStringList{QStringLiteral("Software")});
    // Sub-keys enumerate sorted without regard to case.
    EXPECT_EQ(fresh->SubKeyNames(QStringLiteral("HKEY_CURRENT_USER\\Software")),
              QStringList({QStringLiteral("beta"), QStringLiteral("Quorvel")}));
    // Leading, doubled and trailing backslashes are ignored when the path is split, so this
    // reaches HKEY_CURRENT_USER\Software\Quorvel.
    EXPECT_EQ(fresh->ValueNames(QStringLiteral("\\HKEY_CURRENT_USER\\\\Software\\QUORVEL\\")), QStringList{QStringLiteral("Name")});
    const std::optional<TRegValue> value = fresh->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quorvel"), QStringLiteral("name"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->Name, QStringLiteral("Name"));
    EXPECT_EQ(value->Type, rdInteger);
    EXPECT_EQ(value->Number, 7u);
}

TEST_F(RegistryStoreTest, DeletingAKeyRemovesItsWholeTree)
{
    // Builds A with children B (holding C) and D; deleting a\b must take C with it and leave D.
    auto store = NewStore(file);
    store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\A\\B\\C"), TRegValue::String(QStringLiteral("v"), QStringLiteral("1")));
    store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\A\\B"), TRegValue::String(QStringLiteral("v"), QStringLiteral("2")));
    store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\A\\D"), TRegValue::String(QStringLiteral("v"), QStringLiteral("3")));

    EXPECT_TRUE(store->DeleteKey(QStringLiteral("HKEY_CURRENT_USER\\a\\b")));
    // A second delete of the same key reports false, as does deleting a value that does not exist.
    EXPECT_FALSE(store->DeleteKey(QStringLiteral("HKEY_CURRENT_USER\\A\\B")));
    EXPECT_FALSE(store->DeleteValue(QStringLiteral("HKEY_CURRENT_USER\\A\\D"), QStringLiteral("missing")));

    auto fresh = NewStore(file);
    EXPECT_FALSE(fresh->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\A\\B")));
    EXPECT_FALSE(fresh->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\A\\B\\C")));
    EXPECT_EQ(fresh->SubKeyNames(QStringLiteral("HKEY_CURRENT_USER\\A")), QStringList{QStringLiteral("D")});
    // "V" matches the value written as "v"; the deletion is saved, as the fresh store below
    // confirms.
    EXPECT_TRUE(fresh->DeleteValue(QStringLiteral("HKEY_CURRENT_USER\\A\\D"), QStringLiteral("V")));
    EXPECT_TRUE(NewStore(file)->ValueNames(QStringLiteral("HKEY_CURRENT_USER\\A\\D")).isEmpty());
}

TEST_F(RegistryStoreTest, TwoStoresWritingAtOnceLoseNothing)
{
    // Each writer has its own store object on the same file, as two processes would.
    constexpr int kWriters = 4;
    // Four writers with 25 distinct names each must leave 100 values. A writer that saved from a
    // stale copy of the file would drop values another writer had added, and the count would fall
    // short.
    constexpr int kValuesEach = 25;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w] {
            auto store = NewStore(file);
            for (int i = 0; i < kValuesEach; ++i)
                store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\Shared"),
                                  TRegValue::Integer(QStringLiteral("w%1_%2").arg(w).arg(i), quint32(i)));
        });
    }
    // Join before counting so that all 100 writes have finished.
    for (std::thread& writer : writers) writer.join();

    EXPECT_EQ(NewStore(file)->ValueNames(QStringLiteral("HKEY_CURRENT_USER\\Shared")).size(), kWriters * kValuesEach);
}

// The other writer is the test program started again. Each side waits for the other's first
// value before it writes the rest, so that the two write at once.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kValuesEach = 20;
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Shared");
    // Writes prefix+from up to prefix+19; the child starts at 1 because it wrote child0 before
    // waiting.
    auto writeValues = [&](TRegistryStore& store, const QString& prefix, int from) {
        for (int i = from; i < kValuesEach; ++i)
            store.WriteValue(key, TRegValue::Integer(prefix + QString::number(i), quint32(i)));
    };
    auto hasValue = [&](TRegistryStore& store, const QString& name) { return store.ReadValue(key, name).has_value(); };
    // In the child run the store file comes from the environment value the parent set.
    if (testsupport::RunsInChild()) {
        TRegistryStore store(testsupport::ChildValue("TESSARO_TEST_REGISTRY_FILE"));
        store.WriteValue(key, TRegValue::Integer(QStringLiteral("child0"), 0));
        // The child holds back its remaining values until the parent's first value appears, so
        // each side knows the other is running.
        ASSERT_TRUE(testsupport::WaitFor([&] { return hasValue(store, QStringLiteral("parent0")); }, 60s));
        writeValues(store, QStringLiteral("child"), 1);
        return;
    }
    // Starts this same test as a child process, with the store's path in
    // TESSARO_TEST_REGISTRY_FILE.
    testsupport::ChildTest child({QStringLiteral("TESSARO_TEST_REGISTRY_FILE=") + file});
    TRegistryStore store(file);
    ASSERT_TRUE(testsupport::WaitFor([&] { return hasValue(store, QStringLiteral("child0")); }, 60s))
        << qPrintable(child.Output());
    // Writing parent0 releases the child, so from here both processes write to the same key at the
    // same time.
    writeValues(store, QStringLiteral("parent"), 0);
    ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    // Twenty values from each side, child0 to child19 and parent0 to parent19, must all be
    // present.
    EXPECT_EQ(NewStore(file)->ValueNames(key).size(), 2 * kValuesEach);
}

// Where the file system offers no locks (flock answers ENOLCK), settings are still written and read
// back, and nothing is left beside them.
TEST_F(RegistryStoreTest, SettingsAreWrittenWhereTheFileSystemHasNoLocks)
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\NoLocks");
    // Runs only inside the child, which strace starts with every flock call failing.
    if (testsupport::RunsInChild()) {
        TRegistryStore store(testsupport::ChildValue("TESSARO_TEST_REGISTRY_FILE"));
        store.WriteValue(key, TRegValue::String(QStringLiteral("a"), QStringLiteral("1")));
        store.WriteValue(key, TRegValue::String(QStringLiteral("b"), QStringLiteral("2")));
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    // Skips rather than fails where the system does not let strace trace the child.
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    // The strace injection makes every flock call in the child answer ENOLCK, so the writes there
    // must succeed without a lock.
    testsupport::ChildTest child({ QStringLiteral("TESSARO_TEST_REGISTRY_FILE=") + file, testsupport::WithoutLeakCheck() },
        {}, testsupport::StraceInjecting({ QStringLiteral("flock:error=ENOLCK") }));
    ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    auto store = NewStore(file);
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("a"))->Text, QStringLiteral("1"));
    EXPECT_EQ(store->ReadValue(key, QStringLiteral("b"))->Text, QStringLiteral("2"));
    // Lists every dot-named entry in the store's directory; a leftover hidden temporary file would
    // show up here.
    const QStringList hidden = QDir(QFileInfo(file).absolutePath()).entryList({ QStringLiteral(".*") },
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(hidden, QStringList());
}

TEST_F(RegistryStoreTest, AReaderSeesAnotherStoresLaterChange)
{
    // Both stores exist before any write, so the reader's later reads must notice that the file
    // changed under it rather than keep what it first saw.
    auto reader = NewStore(file);
    auto writer = NewStore(file);
    EXPECT_FALSE(reader->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\K")));
    writer->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(reader->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\K"), QStringLiteral("a"))->Text, QStringLiteral("1"));
    // The second change overwrites the same value; the reader must return 22, not the 1 it read
    // before.
    writer->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("a"), QStringLiteral("22")));
    EXPECT_EQ(reader->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\K"), QStringLiteral("a"))->Text, QStringLiteral("22"));
}

TEST_F(RegistryStoreTest, AFailedSaveLeavesThePreviousFileIntact)
{
    // A normal store saves the first value, and the exact bytes are kept for comparison.
    NewStore(file)->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("kept"), QStringLiteral("1")));
    const QByteArray before = testsupport::ReadFileBytes(file);

    FailingRenameStore failing(file);
    // Both a value write and a key deletion reach the failing save and must throw.
    EXPECT_THROW(failing.WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("lost"), QStringLiteral("2"))),
                 ERegistryException);
    EXPECT_THROW(failing.DeleteKey(QStringLiteral("HKEY_CURRENT_USER\\K")), ERegistryException);

    EXPECT_EQ(testsupport::ReadFileBytes(file), before);
    // The store that failed forgets the unsaved change, and no temporary file is left behind.
    EXPECT_FALSE(failing.ReadValue(QStringLiteral("HKEY_CURRENT_USER\\K"), QStringLiteral("lost")));
    // The rejected DeleteKey left K in place in the failing store's own tree as well.
    EXPECT_TRUE(failing.KeyExists(QStringLiteral("HKEY_CURRENT_USER\\K")));
    const QStringList leftovers = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files);
    // Only the store file and its lock file stay in the directory; the lock file is expected to
    // remain after saves.
    EXPECT_EQ(leftovers, QStringList({QStringLiteral("registry"), QStringLiteral("registry.lock")}));
}

TEST_F(RegistryStoreTest, AMarkAtTheStartOfANameIsPartOfTheName)
{
    // U+FEFF begins names and values as any other character would; only the file's first bytes
    // may be an encoding mark.
    const QString mark = QStringLiteral("\uFEFF");
    {
        auto store = NewStore(file);
        // The marked key and the plain key "A" must stay two keys under HKEY_CURRENT_USER; the
        // count of two below shows the mark was not stripped.
        store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\") + mark + QStringLiteral("A"),
                          TRegValue::String(mark + QStringLiteral("v"), mark + QStringLiteral("text")));
        store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\A"), TRegValue::String(QStringLiteral("v"), QStringLiteral("plain")));
    }
    auto fresh = NewStore(file);
    EXPECT_EQ(fresh->SubKeyNames(QStringLiteral("HKEY_CURRENT_USER")).size(), 2);
    const std::optional<TRegValue> marked =
        fresh->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\") + mark + QStringLiteral("A"), mark + QStringLiteral("v"));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->Name, mark + QStringLiteral("v"));
    EXPECT_EQ(marked->Text, mark + QStringLiteral("text"));
    EXPECT_EQ(fresh->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\A"), QStringLiteral("v"))->Text, QStringLiteral("plain"));
    // Looking up the marked name under the plain key finds nothing, so the mark is not ignored on
    // lookup either.
    EXPECT_FALSE(fresh->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\A"), mark + QStringLiteral("v")));
}

TEST_F(RegistryStoreTest, AFifoOrAnOversizedFileIsRefusedUnread)
{
    // Opening a FIFO for reading can wait until a writer appears, so the read runs under
    // FinishesWithin and must end instead of waiting.
    testsupport::MakeFifo(file);
    bool refused = false;
    EXPECT_TRUE(testsupport::FinishesWithin(
        [&] {
            try {
                NewStore(file)->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\K"));
            } catch (const ERegistryException& error) {
                // Only an ERegistryException whose message names the cause counts as a refusal.
                refused = error.Message().contains(QStringLiteral("not a regular file"));
            }
        },
        file));
    EXPECT_TRUE(refused);
    // Nothing replaced the FIFO either.
    EXPECT_TRUE(QFileInfo(file).exists() && !QFileInfo(file).isFile());

    QFile::remove(file);
    {
        QFile big(file);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // A valid header, so the refusal below comes from the size alone and not from the content.
        ASSERT_TRUE(big.write("TESSARO-REGISTRY\t1\n"));
        ASSERT_TRUE(big.resize(kMaxDocumentFileSize + 1));  // sparse: takes no room on disk
    }
    auto store = NewStore(file);
    try {
        store->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\K"));
        ADD_FAILURE() << "an oversized registry file was read";
    } catch (const ERegistryException& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("larger than 64 MB"))) << qPrintable(error.Message());
    }
    // A write is refused too, and the size check shows the oversized file was not replaced by an
    // empty store.
    EXPECT_THROW(store->CreateKey(QStringLiteral("HKEY_CURRENT_USER\\K")), ERegistryException);
    EXPECT_EQ(QFileInfo(file).size(), kMaxDocumentFileSize + 1);
}

TEST_F(RegistryStoreTest, AnUpdateBracketSavesOnce)
{
    auto store = NewStore(file);
    // Between BeginUpdate and EndUpdate the writes stay in memory: the file does not exist yet,
    // though the store itself already lists both values.
    store->BeginUpdate();
    store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("a"), QStringLiteral("1")));
    store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(store->ValueNames(QStringLiteral("HKEY_CURRENT_USER\\K")).size(), 2);
    // EndUpdate saves both values together; a fresh store then reads two.
    store->EndUpdate();
    EXPECT_EQ(NewStore(file)->ValueNames(QStringLiteral("HKEY_CURRENT_USER\\K")).size(), 2);
}

TEST_F(RegistryStoreTest, EditorsLeftoversAroundTheHeaderAreRead)
{
    const QByteArray headers[] = {
        "\xEF\xBB\xBFTESSARO-REGISTRY\t1\n",        // byte-order mark
        "\n\r\n  \nTESSARO-REGISTRY\t1\n",          // blank lines before the header
        "\xEF\xBB\xBF\nTESSARO-REGISTRY\t1 \t\r\n\n",  // both, blanks after it, CR LF
    };
    for (const QByteArray& header : headers) {
        // Declared inside the loop so each header starts with an empty log.
        RegistryLog log;
        sandbox.WriteFile(QStringLiteral("config/tessaro/registry"), header + kStoreText);
        auto store = NewStore(file);
        ASSERT_TRUE(store->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\K"), QStringLiteral("kept"))) << header.toStdString();
        store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\K"), TRegValue::String(QStringLiteral("new"), QStringLiteral("2")));
        // Both the old value and the new one survive, in write order, so the header was accepted
        // and the file rewritten without moving the original aside.
        EXPECT_EQ(NewStore(file)->ValueNames(QStringLiteral("HKEY_CURRENT_USER\\K")), QStringList({"kept", "new"})) << header.toStdString();
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".unreadable"))) << header.toStdString();
        // An accepted header logs nothing at all.
        EXPECT_TRUE(log.Lines().isEmpty()) << header.toStdString();
    }
    // A file of nothing but blanks is an empty store, not an unreadable one.
    sandbox.WriteFile(QStringLiteral("config/tessaro/registry"), "\xEF\xBB\xBF\n \n");
    // Writing to the blank file must not move it aside as unreadable.
    NewStore(file)->CreateKey(QStringLiteral("HKEY_CURRENT_USER\\K"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".unreadable")));
}

TEST_F(RegistryStoreTest, AFileWithAnUnknownHeaderIsKeptAsideOnceBeforeAFreshOne)
{
    const QString aside = file + QStringLiteral(".unreadable");
    // Version 2 is not accepted, so the store treats this file as unreadable.
    const QByteArray newer = "TESSARO-REGISTRY\t2\n" + kStoreText;
    sandbox.WriteFile(QStringLiteral("config/tessaro/registry"), newer);
    {
        RegistryLog log;
        auto store = NewStore(file);
        // The unreadable file reads as an empty store: K is not found although the text contains
        // it.
        EXPECT_FALSE(store->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\K")));
        EXPECT_EQ(testsupport::ReadFileBytes(file), newer);  // reading changes nothing
        // Exactly one log line is expected, naming the path the file would be moved to.
        ASSERT_EQ(log.Lines().size(), 1);
        EXPECT_TRUE(log.Lines().first().contains(aside)) << log.Lines().first().toStdString();

        // The first write moves the unreadable file unchanged to the .unreadable path and saves a
        // fresh file in its place.
        store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\New"), TRegValue::String(QStringLiteral("a"), QStringLiteral("1")));
        EXPECT_EQ(testsupport::ReadFileBytes(aside), newer);
        EXPECT_TRUE(log.Lines().last().contains(aside)) << log.Lines().last().toStdString();
        EXPECT_TRUE(NewStore(file)->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\New")));
        // The fresh file is the store's own: the next change moves nothing.
        const qsizetype logged = log.Lines().size();
        store->WriteValue(QStringLiteral("HKEY_CURRENT_USER\\New"), TRegValue::String(QStringLiteral("b"), QStringLiteral("2")));
        // No new log line and an unchanged aside copy show the second write took the file as the
        // store's own.
        EXPECT_EQ(log.Lines().size(), logged);
        EXPECT_EQ(testsupport::ReadFileBytes(aside), newer);
    }

    // Another unreadable file later never replaces the copy kept first, and says so.
    RegistryLog log;
    // A different unreadable text arrives later; the write still succeeds, the first copy keeps
    // its bytes, and the log reports that the aside path already exists.
    sandbox.WriteFile(QStringLiteral("config/tessaro/registry"), "another program's file\n");
    NewStore(file)->CreateKey(QStringLiteral("HKEY_CURRENT_USER\\Again"));
    EXPECT_EQ(testsupport::ReadFileBytes(aside), newer);
    EXPECT_TRUE(NewStore(file)->KeyExists(QStringLiteral("HKEY_CURRENT_USER\\Again")));
    ASSERT_FALSE(log.Lines().isEmpty());
    EXPECT_TRUE(log.Lines().last().contains(QStringLiteral("already exists"))) << log.Lines().last().toStdString();
}

TEST_F(RegistryStoreTest, NamesAreFoundAfterEveryKindOfChange)
{
    // Keys in no order at all, as another program may write them, come out sorted.
    sandbox.WriteFile(QStringLiteral("config/tessaro/registry"),
                      "TESSARO-REGISTRY\t1\nK\tHKEY_CURRENT_USER\tzeta\nK\tHKEY_CURRENT_USER\tAlpha\n"
                      "K\tHKEY_CURRENT_USER\tbeta\tInner\nK\tHKEY_CURRENT_USER\tBeta\nS\tv\t1\n");
    auto store = NewStore(file);
    // The key line for beta\Inner creates "beta" before the line for "Beta" is read, so the first
    // spelling is kept and value v lands in that same key; beta appears once, between Alpha and
    // zeta.
    EXPECT_EQ(store->SubKeyNames(QStringLiteral("HKEY_CURRENT_USER")), QStringList({"Alpha", "beta", "zeta"}));
    EXPECT_EQ(store->ReadValue(QStringLiteral("HKEY_CURRENT_USER\\BETA"), QStringLiteral("V"))->Text, QStringLiteral("1"));

    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Values");
    for (const char* name : {"a", "b", "c", "d"})
        store->WriteValue(key, TRegValue::String(QString::fromLatin1(name), QString::fromLatin1(name).toUpper()));
    // Deleting B and writing b again puts b at the end of the value list, giving a, c, d, b.
    EXPECT_TRUE(store->DeleteValue(key, QStringLiteral("B")));
    store->WriteValue(key, TRegValue::String(QStringLiteral("b"), QStringLiteral("again")));
    EXPECT_TRUE(store->DeleteKey(QStringLiteral("HKEY_CURRENT_USER\\alpha")));
    // Deleting alpha and creating ALPHA gives the key its new spelling, sorted as ALPHA, beta,
    // Values, zeta.
    store->CreateKey(QStringLiteral("HKEY_CURRENT_USER\\ALPHA"));
    // Each check runs on the store that made the changes and on a store that reads the saved file.
    for (auto& reader : {store, NewStore(file)}) {
        EXPECT_EQ(reader->ValueNames(key), QStringList({"a", "c", "d", "b"}));
        EXPECT_EQ(reader->ReadValue(key, QStringLiteral("C"))->Text, QStringLiteral("C"));
        EXPECT_EQ(reader->ReadValue(key, QStringLiteral("d"))->Text, QStringLiteral("D"));
        EXPECT_EQ(reader->ReadValue(key, QStringLiteral("b"))->Text, QStringLiteral("again"));
        EXPECT_EQ(reader->SubKeyNames(QStringLiteral("HKEY_CURRENT_USER")), QStringList({"ALPHA", "beta", "Values", "zeta"}));
    }

    // Large keys look names up through an index, which must follow removals too.
    const QString large = QStringLiteral("HKEY_CURRENT_USER\\Large");
    // One update bracket, so the 40 values and 40 sub-keys cost a single save.
    store->BeginUpdate();
    for (int i = 0; i < 40; ++i) {
        store->WriteValue(large, TRegValue::Integer(QStringLiteral("v%1").arg(i), quint32(i)));
        store->CreateKey(large + QStringLiteral("\\k%1").arg(i));
    }
    store->EndUpdate();
    // Upper-case names remove v5 and k5, so each removal must go through the case-insensitive
    // lookup.
    EXPECT_TRUE(store->DeleteValue(large, QStringLiteral("V5")));
    EXPECT_TRUE(store->DeleteKey(large + QStringLiteral("\\K5")));
    for (auto& reader : {store, NewStore(file)}) {
        EXPECT_EQ(reader->ValueNames(large).size(), 39);
        EXPECT_EQ(reader->SubKeyNames(large).size(), 39);
        EXPECT_FALSE(reader->ReadValue(large, QStringLiteral("v5")));
        EXPECT_FALSE(reader->KeyExists(large + QStringLiteral("\\k5")));
        // The neighbours of the removed entries and both ends must still be found, under other
        // spellings.
        for (int i : {0, 4, 6, 39}) {
            EXPECT_EQ(reader->ReadValue(large, QStringLiteral("V%1").arg(i))->Number, quint32(i));
            EXPECT_TRUE(reader->KeyExists(large + QStringLiteral("\\K%1").arg(i)));
        }
    }
}

TEST_F(RegistryStoreTest, BadPathsAreRefused)
{
    auto store = NewStore(file);
    // A path of nothing but backslashes leaves no key names and is refused.
    EXPECT_THROW(store->CreateKey(QStringLiteral("\\\\")), ERegistryException);
    // A path 600 levels deep is refused as well; neither refusal writes the file.
    EXPECT_THROW(store->CreateKey(QStringLiteral("K\\").repeated(600)), ERegistryException);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(RegistryStoreParse, DamagedTextKeepsWhatIsReadable)
{
    // Each bad value line is dropped alone, while a bad key line also drops the value lines after
    // it up to the next key line. The last key line names Good again in other case, so S NAME
    // replaces the text of "name" in place. What remains under Good is name holding "replaced" and
    // small holding 42.
    const QByteArray text =
        "TESSARO-REGISTRY\t1\r\n"
        "K\tHKEY_CURRENT_USER\tGood\n"
        "S\tname\tvalue\\twith tab\n"
        "D\tnumber\t4294967296\n"      // too large: dropped
        "D\tsmall\t42\n"
        "B\tbin\t0g\n"                  // not hex: dropped
        "S\tbad\tescape\\q\n"           // unknown escape: dropped
        "Z\tunknown\tline\n"
        "K\tHKEY_CURRENT_USER\t\n"      // empty key name: the key and its values are dropped
        "S\torphan\tx\n"
        "K\tHKEY_CURRENT_USER\ta\\\\b\n"  // a key name with "\" is refused
        "S\torphan2\tx\n"
        "K\tHKEY_CURRENT_USER\tgood\n"  // the same key again, other spelling
        "S\tNAME\treplaced\n";
    std::unique_ptr<TRegKeyNode> root = TRegistryStore::Parse(text);
    // Only HKEY_CURRENT_USER is left at the top and only Good beneath it; the empty and
    // backslashed key names created nothing.
    ASSERT_EQ(root->SubKeys.size(), 1u);
    TRegKeyNode* user = root->SubKeys.front().get();
    ASSERT_EQ(user->SubKeys.size(), 1u);
    TRegKeyNode* good = user->SubKeys.front().get();
    EXPECT_EQ(good->Name, QStringLiteral("Good"));
    ASSERT_EQ(good->Values.size(), 2u);
    EXPECT_EQ(good->Values[0].Name, QStringLiteral("name"));
    EXPECT_EQ(good->Values[0].Text, QStringLiteral("replaced"));
    EXPECT_EQ(good->Values[1].Number, 42u);

    // Text without the header line gives an empty tree, as does empty input; neither throws.
    EXPECT_TRUE(TRegistryStore::Parse("not a registry\nK\tA\n")->SubKeys.empty());
    EXPECT_TRUE(TRegistryStore::Parse(QByteArray())->SubKeys.empty());
}

// ---- TRegistry and TRegistryIniFile ----

class RegistryTest : public SandboxTest {};

TEST_F(RegistryTest, KeysOpenRelativeOrFromTheRoot)
{
    TRegistry registry;
    // A new TRegistry starts at HKEY_CURRENT_USER.
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    // With create set to false a missing key is not made, and OpenKey returns false.
    EXPECT_FALSE(registry.OpenKey(QStringLiteral("Software\\Missing"), false));
    // A leading backslash opens from the root key; CurrentPath then holds the path without that
    // backslash.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Quorvel Software"), true));
    EXPECT_EQ(registry.CurrentPath(), QStringLiteral("Software\\Quorvel Software"));
    // Without a leading backslash the path is taken relative to the key already open.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Tessaro 2"), true));
    EXPECT_EQ(registry.CurrentPath(), QStringLiteral("Software\\Quorvel Software\\Tessaro 2"));
    registry.WriteString(QStringLiteral("Text"), QStringLiteral("hello"));
    // A negative integer must read back as -5.
    registry.WriteInteger(QStringLiteral("Number"), -5);
    registry.WriteBool(QStringLiteral("Flag"), true);
    registry.WriteBinaryData(QStringLiteral("Bytes"), QByteArray("\x01\x02", 2));

    EXPECT_EQ(registry.ReadString(QStringLiteral("text")), QStringLiteral("hello"));
    // A missing value reads as an empty string, while ReadInteger on a missing value throws below.
    EXPECT_EQ(registry.ReadString(QStringLiteral("missing")), QString());
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Number")), -5);
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(registry.ReadBinaryData(QStringLiteral("Bytes")), QByteArray("\x01\x02", 2));
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Number")), rdInteger);
    // GetDataSize gives the byte count of a value, and -1 when it does not exist.
    EXPECT_EQ(registry.GetDataSize(QStringLiteral("Bytes")), 2);
    EXPECT_EQ(registry.GetDataSize(QStringLiteral("missing")), -1);
    // Reading a value as a type other than the one stored throws.
    EXPECT_THROW(registry.ReadString(QStringLiteral("Number")), ERegistryException);
    EXPECT_THROW(registry.ReadInteger(QStringLiteral("Text")), ERegistryException);
    EXPECT_THROW(registry.ReadInteger(QStringLiteral("missing")), ERegistryException);

    // The file is the user's, under XDG_CONFIG_HOME.
    EXPECT_TRUE(QFile::exists(sandbox.FilePath(QStringLiteral("config/tessaro/registry"))));

    TRegistry reader;
    // Opens read-only through a differently cased path; the write below throws and DeleteKey
    // returns false.
    ASSERT_TRUE(reader.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\quorvel software")));
    TStringList names;
    reader.GetKeyNames(&names);
    EXPECT_EQ(names.ToStringList(), QStringList{QStringLiteral("Tessaro 2")});
    EXPECT_TRUE(reader.HasSubKeys());
    EXPECT_THROW(reader.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException);
    EXPECT_FALSE(reader.DeleteKey(QStringLiteral("Tessaro 2")));

    TRegistry classes;
    // HKEY_CLASSES_ROOT does not see keys written under HKEY_CURRENT_USER, and under
    // HKEY_LOCAL_MACHINE no key can be created.
    classes.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(classes.KeyExists(QStringLiteral("Software")));
    classes.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(classes.OpenKey(QStringLiteral("Software"), true));

    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software"), false));
    // Deleting Quorvel Software also removes Tessaro 2 beneath it.
    EXPECT_TRUE(registry.DeleteKey(QStringLiteral("Quorvel Software")));
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("Quorvel Software\\Tessaro 2")));
}

TEST_F(RegistryTest, IniFileSectionsAreSubKeys)
{
    const QString keyPath = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\Test");
    {
        // This first TRegistryIniFile lives only inside the block; the reads below go through a
        // second one on the same key.
        TRegistryIniFile ini(keyPath);
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("Text"), QStringLiteral("a=b"));
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Number"), 12);
        ini.WriteBool(QStringLiteral("Main"), QStringLiteral("Flag"), true);
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("TextNumber"), QStringLiteral("34"));
        // A section with backslashes becomes nested keys, which TRegistry opens below.
        ini.WriteString(QStringLiteral("Main\\Sub\\Deeper"), QStringLiteral("x"), QStringLiteral("y"));
        // An empty section writes into the key at keyPath itself.
        ini.WriteString(QString(), QStringLiteral("Top"), QStringLiteral("level"));
    }
    TRegistryIniFile ini(keyPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("main"), QStringLiteral("text"), QString()), QStringLiteral("a=b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("missing"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Nowhere"), QStringLiteral("Text"), QStringLiteral("def")), QStringLiteral("def"));
    // Numbers read as text give their decimal form; text read as a number parses.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Number"), QString()), QStringLiteral("12"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("TextNumber"), 0), 34);
    // Text that does not parse as a number gives the default, 99.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Text"), 99), 99);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Main"), QStringLiteral("Flag"), false));
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("Top"), QString()), QStringLiteral("level"));

    TStringList list;
    ini.ReadSection(QStringLiteral("Main"), &list);
    // Value names come back in the order they were written.
    EXPECT_EQ(list.ToStringList(), QStringList({QStringLiteral("Text"), QStringLiteral("Number"), QStringLiteral("Flag"),
                                                QStringLiteral("TextNumber")}));
    ini.ReadSections(&list);
    // Only Main is a section: Top is a value of keyPath itself, and Sub lies inside Main.
    EXPECT_EQ(list.ToStringList(), QStringList{QStringLiteral("Main")});
    ini.ReadSectionValues(QStringLiteral("Main"), &list);
    // Each entry is name=value, and the value's own "=" is kept, giving "Text=a=b".
    EXPECT_EQ(list.Strings(0), QStringLiteral("Text=a=b"));
    EXPECT_EQ(list.Strings(1), QStringLiteral("Number=12"));

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(keyPath + QStringLiteral("\\Main\\Sub\\Deeper"), false));
    EXPECT_EQ(registry.ReadString(QStringLiteral("x")), QStringLiteral("y"));

    ini.DeleteKey(QStringLiteral("Main"), QStringLiteral("Flag"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Main"), QStringLiteral("Flag")));
    // EraseSection removes Main with every key under it, so Main\Sub is gone and reads fall back
    // to their default.
    ini.EraseSection(QStringLiteral("Main"));
    EXPECT_FALSE(registry.KeyExists(keyPath + QStringLiteral("\\Main\\Sub")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Text"), QStringLiteral("gone")), QStringLiteral("gone"));
}
