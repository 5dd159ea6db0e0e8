// Storages appended to program files: trailer, runtime marker, the three ways to open, finished
// and unfinished builds, and the 2 GB limit.
#include "StorageTestKit.h"

#include "foundation/storage/QvStgExeStorage.h"
#include "platform/com/StreamAdapter.h"
#include "platform/storage/Storage.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storagetest;

namespace {

// Fixture for storages appended to program files; the inherited `sandbox` supplies the temporary
// files that each test writes and reads back.
class ExeStorageTest : public testsupport::SandboxTest {
protected:
    // A stand-in program file of `size` bytes.
    QString MakeProgram(const QString& name, int size = 10000) { return sandbox.WriteFile(name, Pattern(size, 99)); }

    // Fills a root with the sample tree used across these tests: two root streams, an `Images`
    // storage holding a 150000-byte stream and a 4096-byte stream, and an empty `Sounds` storage.
    // Listings therefore cover nesting, large streams and an empty storage.
    static void WriteSample(IStorage* root)
    {
        WriteStream(root, "Autorun.inf", "[autorun]\r\nOpen=Trip.exe \"Trip.ssr\"\r\nIcon=lumo.ico");
        WriteStream(root, "Trip.ssr", Pattern(3000, 1));
        ComPtr<IStorage> images = SubStorage(root, "Images", true);
        WriteStream(images.Get(), "a.jpg", Pattern(150000, 2));
        WriteStream(images.Get(), "b.jpg", Pattern(4096, 3));
        SubStorage(root, "Sounds", true);
    }

    // Decodes the trailer from the final 20 bytes of a file image. Precondition: `bytes` holds at
    // least 20 bytes, otherwise the pointer lands before the buffer.
    static TExeStorageTrailer LastTwenty(const QByteArray& bytes)
    {
        return TExeStorageTrailer::FromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size() - 20);
    }
};

// A 10000-byte program gets a storage. The file must then read as program, storage, trailer, and
// open the same through every access mode.
TEST_F(ExeStorageTest, StorageIsAppendedWithItsTrailerAndOpensEveryWay)
{
    const QString program = MakeProgram("Trip.exe");
    EXPECT_FALSE(HasExeStorage(program));
    QStringList written;
    {
        ComPtr<IStorage> root;
        // The storage is built over the existing file; the program's own bytes are left as they
        // are.
        CreateExeStorage(program, root);
        WriteSample(root.Get());
        // The final Commit is what writes the storage and its trailer. The later checks on the
        // file depend on it returning S_OK.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        written = Listing(root.Get());
    }
    const QByteArray bytes = testsupport::ReadFileBytes(program);
    const TExeStorageTrailer trailer = LastTwenty(bytes);
    // The storage starts exactly where the program ended, so its base offset equals the program's
    // size of 10000.
    EXPECT_EQ(trailer.BaseOffset, 10000u);
    // For example, a storage of N bytes gives a file of 10000 + N + 20 bytes, with no padding
    // between the parts.
    EXPECT_EQ(bytes.size(), 10000 + qsizetype(trailer.StorageSize) + 20);
    // The stored size is a whole number of 512-byte units.
    EXPECT_EQ(trailer.StorageSize % 512, 0u);
    EXPECT_EQ(trailer.Reserved, 0u);
    EXPECT_EQ(QByteArray(trailer.Signature.data(), 4), QByteArray("QVXT"));
    EXPECT_EQ(trailer.TrailerSize, 20u);
    EXPECT_EQ(bytes.left(10000), Pattern(10000, 99));
    EXPECT_TRUE(HasExeStorage(program));
    EXPECT_FALSE(HasRuntimeMarker(program));

    // Each access mode must yield the same listing that was taken before the storage was released.
    for (TExeStorageAccess access : { esaFileStream, esaReadBuffered, esaMemoryMapped }) {
        SCOPED_TRACE(int(access));
        ComPtr<IStorage> root;
        OpenExeStorage(program, access, 524288, root);
        EXPECT_EQ(Text(Listing(root.Get())), Text(written));
    }

    // The compound file itself is one that other tools read.
    const QString part = sandbox.WriteFile("part.cfb", bytes.mid(10000, trailer.StorageSize));
    // The embedded part, cut out by base offset and size, is also listed by the olefile module.
    // That listing must match the one taken through the storage itself.
    const QStringList ole = OlefileListing(part);
    EXPECT_EQ(Text(ole), Text(written));
}

// A storage that is released without its final Commit, or that is written to after that Commit,
// must leave no trace in the program file.
TEST_F(ExeStorageTest, UnfinishedBuildLeavesTheProgramAsItWas)
{
    const QString program = MakeProgram("Cancelled.exe");
    {
        ComPtr<IStorage> root;
        CreateExeStorage(program, root);
        WriteSample(root.Get());
        // Released without the final Commit, as a failed or cancelled build does.
    }
    // The file must be byte for byte the original pattern, so nothing was appended and nothing was
    // truncated.
    EXPECT_EQ(testsupport::ReadFileBytes(program), Pattern(10000, 99));
    EXPECT_FALSE(HasExeStorage(program));
    {
        // Writing after the final Commit undoes it as well.
        ComPtr<IStorage> root;
        CreateExeStorage(program, root);
        WriteSample(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // This write comes after the Commit that appended the storage. It still discards the whole
        // storage when the root is released.
        WriteStream(root.Get(), "Late", "x");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(program), Pattern(10000, 99));
}

// A program that already carries a storage can be neither given a second one nor modified through
// an opened storage.
TEST_F(ExeStorageTest, ExistingStorageIsNeitherReplacedNorChanged)
{
    const QString program = MakeProgram("Twice.exe");
    {
        ComPtr<IStorage> root;
        CreateExeStorage(program, root);
        WriteSample(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const QByteArray before = testsupport::ReadFileBytes(program);
    ComPtr<IStorage> root;
    try {
        // The second create throws before it hands out a root. That is why `root` stays empty and
        // the file bytes match `before`.
        CreateExeStorage(program, root);
        FAIL() << "a second storage was created";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Stream already contains executable storage");
    }
    EXPECT_FALSE(root);
    EXPECT_EQ(testsupport::ReadFileBytes(program), before);

    // Writes through an opened storage are refused and change nothing.
    OpenExeStorage(program, esaFileStream, 0, root);
    ComPtr<IStream> stream;
    ASSERT_EQ(root->OpenStream(u"Trip.ssr", nullptr, 0x12, 0, stream.Receive()), S_OK);
    // The storage was opened through OpenExeStorage, so it refuses writes to existing streams and
    // the creation of new ones with STG_E_ACCESSDENIED.
    EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStream(u"New", 0x1012, 0, 0, stream.Receive()), STG_E_ACCESSDENIED);
    root.Reset();
    stream.Reset();
    EXPECT_EQ(testsupport::ReadFileBytes(program), before);

    // Bytes appended after the trailer hide it: only the last 20 bytes count.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    // After four bytes are appended, the last 20 bytes no longer end in the signature. Detection
    // and opening both fail, even though the storage bytes are still in the file.
    EXPECT_FALSE(HasExeStorage(program));
    try {
        OpenExeStorage(program, esaFileStream, 0, root);
        FAIL() << "opened without a trailer";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Stream does not contain executable storage");
    }
}

// Trailers whose offsets do not fit the 5000-byte file must be refused when opened, even though
// the signature alone makes HasExeStorage answer true.
TEST_F(ExeStorageTest, TrailersThatPointOutsideTheFileAreRefused)
{
    const QString program = MakeProgram("Bad.exe", 5000);
    const QByteArray plain = testsupport::ReadFileBytes(program);
    struct Case {
        uint32_t base, size;
    };
    // Cases: a base past the file's end with size 0; base 100 with size 4900; a base at
    // 0x80000000; and a size of 0xFFFFFFF0 from base 10, far beyond the file.
    for (const Case c : { Case { 6000, 0 }, Case { 100, 4900 }, Case { 0x80000000u, 10 }, Case { 10, 0xFFFFFFF0u } }) {
        TExeStorageTrailer trailer;
        trailer.BaseOffset = c.base;
        trailer.StorageSize = c.size;
        std::memcpy(trailer.Signature.data(), "QVXT", 4);
        const auto record = trailer.ToBytes();
        const QString path
            = sandbox.WriteFile("bad.exe", plain + QByteArray(reinterpret_cast<const char*>(record.data()), 20));
        // Detection looks only at the trailer's signature, not at whether its offsets fit.
        EXPECT_TRUE(HasExeStorage(path));
        ComPtr<IStorage> root;
        EXPECT_THROW(OpenExeStorage(path, esaFileStream, 0, root), Exception) << c.base << " " << c.size;
    }
    // A trailer that points at bytes which are no compound file.
    TExeStorageTrailer trailer;
    trailer.BaseOffset = 1000;
    trailer.StorageSize = 2048;
    std::memcpy(trailer.Signature.data(), "QVXT", 4);
    const auto record = trailer.ToBytes();
    const QString path
        = sandbox.WriteFile("junk.exe", plain + QByteArray(reinterpret_cast<const char*>(record.data()), 20));
    ComPtr<IStorage> root;
    try {
        OpenExeStorage(path, esaFileStream, 0, root);
        FAIL();
    } catch (const EOleSysError& error) {
        // The failure surfaces as an EOleSysError carrying STG_E_FILEALREADYEXISTS, not as the
        // generic Exception raised for a missing trailer.
        EXPECT_EQ(error.ErrorCode(), STG_E_FILEALREADYEXISTS);
    }
}

// The runtime marker and a storage trailer share the last-20-bytes slot but carry different
// signatures. Files too short to hold a trailer simply answer false.
TEST_F(ExeStorageTest, RuntimeMarkerAndShortFiles)
{
    const QString program = MakeProgram("lumo.exe");
    WriteRuntimeMarker(program);
    const QByteArray bytes = testsupport::ReadFileBytes(program);
    ASSERT_EQ(bytes.size(), 10020);
    // The marker appends exactly one 20-byte record, which is why the file grows from 10000 to
    // 10020 bytes.
    EXPECT_EQ(bytes.right(20), QByteArray("\0\0\0\0\0\0\0\0\0\0\0\0QVRT\x14\0\0\0", 20));
    EXPECT_TRUE(HasRuntimeMarker(program));
    EXPECT_FALSE(HasExeStorage(program));

    // Sizes 0, 1 and 19 are all under the 20 bytes a trailer needs. Both checks must answer false
    // rather than raise an error.
    for (int size : { 0, 1, 19 }) {
        const QString tiny = sandbox.WriteFile(QStringLiteral("tiny%1").arg(size), QByteArray(size, 'Q'));
        EXPECT_FALSE(HasExeStorage(tiny));
        EXPECT_FALSE(HasRuntimeMarker(tiny));
    }
    // A path that does not exist is an error, unlike a file that is merely too short.
    EXPECT_THROW(HasExeStorage(sandbox.FilePath("missing.exe")), EFOpenError);
}

// Only a regular file has a storage: a FIFO is answered at once, never waited on for a writer, and
// a folder or a device is no program either.
TEST_F(ExeStorageTest, AnythingButARegularFileHasNoStorage)
{
    const QString fifo = sandbox.FilePath("pipe.exe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The check runs on its own thread so that an open blocking on the FIFO can be timed out
    // instead of stopping the test.
    std::packaged_task<bool()> task([&] { return HasExeStorage(fifo) || HasRuntimeMarker(fifo); });
    std::future<bool> answer = task.get_future();
    std::thread asker(std::move(task));
    // Ten seconds is the limit allowed for an answer.
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) {
        // Release the blocked open so the test ends with its failure instead of hanging.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        ::close(writer);
    }
    // The join succeeds in both outcomes: either the check returned, or the writer opened above
    // has released the blocked open.
    asker.join();
    ASSERT_TRUE(answered) << "HasExeStorage waited on a FIFO";
    EXPECT_FALSE(answer.get());

    // A directory answers false instead of raising an error.
    EXPECT_FALSE(HasExeStorage(sandbox.Path()));
    EXPECT_FALSE(HasRuntimeMarker(QStringLiteral("/dev/null")));
}

// Opens the lock bytes directly on a program carrying a 3-byte stream, and checks what they report
// and how their reads are bounded.
TEST_F(ExeStorageTest, ByteSourceStatistics)
{
    const QString program = MakeProgram("Stat.exe");
    {
        ComPtr<IStorage> root;
        CreateExeStorage(program, root);
        WriteStream(root.Get(), "s", "abc");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStream> stream
        = ComPtr<IStream>::Adopt(new TStreamAdapter(new TFileStream(program, fmOpenRead), TStreamOwnership::soOwned));
    // The signature selects which trailer to look for; kExeStorageSignature picks the storage
    // trailer rather than the runtime marker.
    ComPtr<TFilePartLockBytes> bytes = TFilePartLockBytes::Open(stream, kExeStorageSignature);
    STATSTG stat;
    ASSERT_EQ(bytes->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, STGTY_LOCKBYTES);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.cbSize, uint64_t(bytes->StorageSize()));
    EXPECT_EQ(bytes->BaseOffset(), 10000);
    // Region locking is not supported and is answered with STG_E_INVALIDFUNCTION.
    EXPECT_EQ(bytes->LockRegion(0, 1, 0), STG_E_INVALIDFUNCTION);
    // Reads stop at the end of the storage: the trailer is not part of it.
    char buffer[64];
    uint32_t read = 0;
    // Asking for 64 bytes from 10 bytes before the storage's end yields only those 10 bytes and
    // STG_E_READFAULT. The trailer bytes that follow are never handed out.
    EXPECT_EQ(bytes->ReadAt(uint64_t(bytes->StorageSize()) - 10, buffer, 64, &read), STG_E_READFAULT);
    EXPECT_EQ(read, 10u);
}

// A storage cannot pass 2 GB. The failure must come back as an error code, and the program must be
// left untouched.
TEST_F(ExeStorageTest, StorageBeyondTwoGigabytesFailsClearly)
{
    const QString program = MakeProgram("Huge.exe");
    {
        ComPtr<IStorage> root;
        CreateExeStorage(program, root);
        ComPtr<IStream> stream;
        ASSERT_EQ(root->CreateStream(u"huge", 0x1012, 0, 0, stream.Receive()), S_OK);
        // 0x80000000 bytes is exactly 2 GB, the first size over the limit.
        const HRESULT grown = stream->SetSize(0x80000000ull);
        const HRESULT committed = root->Commit(STGC_DEFAULT);
        // The limit shows at the latest when the storage's size is set.
        EXPECT_TRUE(grown == STG_E_MEDIUMFULL || committed == STG_E_MEDIUMFULL);
        EXPECT_EQ(HResultMessage(STG_E_MEDIUMFULL), "The output exceeds 2 GB, the largest size a storage can hold");
    }
    // No Commit succeeded, so nothing was appended to the program.
    EXPECT_EQ(testsupport::ReadFileBytes(program), Pattern(10000, 99));
}

// Appends a storage to a copy of the real built program and starts that copy. The check is that
// the copy still runs, finds its storage and exits normally.
TEST_F(ExeStorageTest, ProgramCopyWithStorageStillStarts)
{
    // The program is built into bin/ beside the tests' folder.
    const QString built = QCoreApplication::applicationDirPath() + "/../bin/tessaro";
    ASSERT_TRUE(QFile::exists(built)) << "needs the built program at " << built.toStdString();
    const QString copy = sandbox.FilePath("Show.exe");
    ASSERT_TRUE(QFile::copy(built, copy));
    {
        ComPtr<IStorage> root;
        CreateExeStorage(copy, root);
        WriteSample(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_TRUE(HasExeStorage(copy));
    // The copy starts as the viewer of its storage. The sample holds no show to play: what counts
    // here is that the appended storage left the program able to start, find it and end.
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dialogs go to stderr, Qt runs without a display, and info logging for the program's
    // categories is turned on, so the runner's log line can be read from stderr.
    env.insert(QStringLiteral("TESSARO_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaro.*.info=true"));
    run.setProcessEnvironment(env);
    run.start(copy, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    // This log line shows that the copy took the path that runs from its appended storage.
    EXPECT_TRUE(err.contains(QLatin1String("runner: RunFromExeStorage"))) << err.toStdString();
    ComPtr<IStorage> root;
    // After the run, the storage must still open and hold the sample's `Trip.ssr` unchanged.
    OpenExeStorage(copy, esaFileStream, 524288, root);
    EXPECT_EQ(ReadStream(root.Get(), "Trip.ssr"), Pattern(3000, 1));
}

} // namespace
