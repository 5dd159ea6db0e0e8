// The special streams: buffered reading, memory mapping and the stream over a COM stream.
#include "StorageTestKit.h"

#include "foundation/storage/QvStorageStreams.h"
#include "platform/com/StreamAdapter.h"
#include "platform/storage/Storage.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <unistd.h>

using namespace storagetest;

namespace {

// A memory stream that counts the reads that reach it.
class CountingStream : public TMemoryStream {
public:
    int reads = 0;
    int64_t Read(void* buffer, int64_t count) override
    {
        ++reads;
        return TMemoryStream::Read(buffer, count);
    }
};

std::unique_ptr<CountingStream> Source(const QByteArray& bytes)
{
    auto source = std::make_unique<CountingStream>();
    source->WriteBuffer(bytes.constData(), bytes.size());
    source->SetPosition(0);
    return source;
}

TEST(ReadBufferedStreamTest, SmallReadsComeFromTheBuffer)
{
    const QByteArray bytes = Pattern(1000, 1);
    auto source = Source(bytes);
    TReadBufferedStream stream(source.get(), 100, false);
    char buffer[200];

    // Exactly the buffer size goes through the buffer: one read of the source.
    EXPECT_EQ(stream.Read(buffer, 100), 100);
    EXPECT_EQ(QByteArray(buffer, 100), bytes.left(100));
    EXPECT_EQ(source->reads, 1);
    // Backwards into the buffered range: no new read of the source.
    stream.Seek(40, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Read(buffer, 10), 10);
    EXPECT_EQ(QByteArray(buffer, 10), bytes.mid(40, 10));
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(stream.Position(), 50);
    // A read across the buffer's end refills it once.
    EXPECT_EQ(stream.Read(buffer, 80), 80);
    EXPECT_EQ(QByteArray(buffer, 80), bytes.mid(50, 80));
    EXPECT_EQ(source->reads, 2);
    // One byte more than the buffer bypasses it.
    EXPECT_EQ(stream.Read(buffer, 101), 101);
    EXPECT_EQ(QByteArray(buffer, 101), bytes.mid(130, 101));
    EXPECT_EQ(source->reads, 3);
    // At the end: nothing, and the position stays at the end.
    stream.Seek(0, TSeekOrigin::soEnd);
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    EXPECT_EQ(stream.Position(), 1000);
    EXPECT_EQ(stream.Read(buffer, 0), 0);

    try {
        stream.Write(buffer, 1);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "TReadBufferedStream cannot be used for writing");
    }
}

TEST(ReadBufferedStreamTest, OwnsItsSourceWhenTold)
{
    auto* source = Source(Pattern(10, 1)).release();
    TReadBufferedStream stream(source, 4, true); // freed with the stream (checked by the leak checker)
    char buffer[10];
    EXPECT_EQ(stream.Read(buffer, 10), 10);
}

class MemoryMappedStreamTest : public testsupport::SandboxTest { };

TEST_F(MemoryMappedStreamTest, MapsAFileReadOnlyReadWriteAndCopyOnWrite)
{
    const QByteArray bytes = Pattern(5000, 1);
    const QString path = sandbox.WriteFile("mapped.bin", bytes);
    {
        TMemoryMappedStream stream(path, mmoReadOnly | mmoSequentialScan, 0);
        EXPECT_EQ(stream.Size(), 5000);
        QByteArray back(6000, 0);
        EXPECT_EQ(stream.Read(back.data(), 6000), 5000);
        EXPECT_EQ(back.left(5000), bytes);
        EXPECT_EQ(stream.Seek(9000, TSeekOrigin::soBeginning), 5000);
        EXPECT_EQ(stream.Seek(-9000, TSeekOrigin::soCurrent), 0);
        stream.SetSize(10);
        EXPECT_EQ(stream.Size(), 5000);
        EXPECT_THROW(stream.Write("x", 1), EWriteError);
    }
    {
        TMemoryMappedStream stream(path, mmoWriteCopy, 0);
        EXPECT_EQ(stream.Write("copy", 4), 4);
        stream.Seek(0, TSeekOrigin::soBeginning);
        char back[4];
        EXPECT_EQ(stream.Read(back, 4), 4);
        EXPECT_EQ(QByteArray(back, 4), "copy");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    {
        TMemoryMappedStream stream(path, 0, 0);
        stream.Seek(4998, TSeekOrigin::soBeginning);
        // A write past the end is cut at the end: the stream never grows.
        EXPECT_EQ(stream.Write("abcd", 4), 2);
        EXPECT_EQ(stream.Position(), 5000);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes.left(4998) + "ab");
}

TEST_F(MemoryMappedStreamTest, EmptyFilesSectionsAndErrors)
{
    const QString empty = sandbox.WriteFile("empty.bin", QByteArray());
    TMemoryMappedStream nothing(empty, mmoReadOnly, 0);
    char buffer[8];
    EXPECT_EQ(nothing.Size(), 0);
    EXPECT_EQ(nothing.Read(buffer, 8), 0);

    TMemoryMappedStream section("Shared", 0, 4096);
    EXPECT_EQ(section.Size(), 4096);
    EXPECT_EQ(section.Write("shared", 6), 6);
    section.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(section.Read(buffer, 6), 6);
    EXPECT_EQ(QByteArray(buffer, 6), "shared");

    const QString missing = sandbox.FilePath("missing.bin");
    try {
        TMemoryMappedStream stream(missing, mmoReadOnly, 0);
        FAIL();
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open source file : " + missing);
    }
    // Both read-only and copy-on-write: refused before anything is opened.
    try {
        TMemoryMappedStream stream(missing, mmoReadOnly | mmoWriteCopy, 0);
        FAIL();
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Mapping object cannot be both readonly and writecopy : " + missing);
    }
}

TEST_F(MemoryMappedStreamTest, FileCutUnderTheMappingGivesAReadError)
{
    const QString path = sandbox.WriteFile("shrinks.bin", Pattern(64 * 1024, 1));
    TMemoryMappedStream stream(path, mmoReadOnly, 0);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 100), 0);
    QByteArray buffer(64 * 1024, 0);
    try {
        stream.Read(buffer.data(), buffer.size());
        FAIL() << "read past the file's new end";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error");
    }
}

TEST(QvOleStreamTest, PassesCallsOnAndRaisesFailingCodes)
{
    auto* memory = new TMemoryStream;
    TQvOleStream stream(ComPtr<IStream>::Adopt(new TStreamAdapter(memory, TStreamOwnership::soOwned)));
    stream.WriteBuffer("hello", 5);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.Position(), 5);
    stream.SetPosition(1);
    char buffer[4];
    stream.ReadBuffer(buffer, 4);
    EXPECT_EQ(QByteArray(buffer, 4), "ello");
    stream.SetSize(2);
    EXPECT_EQ(memory->Size(), 2);

    // A compound-file stream opened for reading refuses writes: the code travels in the error.
    testsupport::Sandbox box;
    ComPtr<IStorage> root = CreateCompoundFile(box.FilePath("x.cfb"));
    WriteStream(root.Get(), "s", "data");
    ComPtr<IStream> readOnly;
    ASSERT_EQ(root->OpenStream(u"s", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, readOnly.Receive()), S_OK);
    TQvOleStream wrapper(readOnly);
    try {
        wrapper.Write("x", 1);
        FAIL();
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), STG_E_ACCESSDENIED);
    }
}

} // namespace
