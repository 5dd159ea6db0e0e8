// The compound-file engine: round trips, interoperability with olefile and gsf, names, modes,
// streams crossing the mini-stream cut-off, read-only byte sources, damaged files and threads.
#include "StorageTestKit.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cstring>
#include <thread>

using namespace storagetest;

namespace {

// Each test gets the sandbox member from SandboxTest and puts its files only under
// sandbox.FilePath.
class CompoundFileTest : public testsupport::SandboxTest { };

// Views the QString's UTF-16 buffer as the char16_t names the storage calls take; the pointer is
// valid only while that QString lives, so each caller passes a named variable that outlives the
// call.
const char16_t* W(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// A tree with every kind of element the engine must get right.
void WriteSampleTree(IStorage* root)
{
    WriteStream(root, "Autorun.inf", "[autorun]\r\nOpen=a.exe \"Trip.ssr\"\r\nIcon=lumo.ico");
    WriteStream(root, "Empty", QByteArray());
    // Sizes 4095, 4096 and 4097 sit just below, at and just above the 4096-byte mini-stream
    // cut-off.
    WriteStream(root, "Below", Pattern(4095, 1));
    WriteStream(root, "Exact", Pattern(4096, 2));
    WriteStream(root, "Above", Pattern(4097, 3));
    // Replaced is written first with 10000 bytes, and REPLACED then replaces it; kSampleListing
    // keeps only REPLACED with its 100 bytes, so the later spelling and content win.
    WriteStream(root, "Replaced", Pattern(10000, 4));
    WriteStream(root, "REPLACED", Pattern(100, 5)); // STGM_CREATE replaces, whatever the case
    ComPtr<IStorage> images = SubStorage(root, "Images", true);
    WriteStream(images.Get(), "P1.jpg", Pattern(70000, 6));
    WriteStream(images.Get(), "p2.jpg", Pattern(300, 7));
    ComPtr<IStorage> deep = SubStorage(images.Get(), "Deeper", true);
    WriteStream(deep.Get(), "x", Pattern(1, 8));
    // Sounds stays an empty storage and appears in the listing as a bare D line.
    SubStorage(root, "Sounds", true);
    // A storage replaced by a new one of the same name loses its old content.
    ComPtr<IStorage> effects = SubStorage(root, "Effects", true);
    WriteStream(effects.Get(), "old.so", Pattern(5000, 9));
    // The assignment releases the first Effects object; the expected listing holds effects with
    // new.so only.
    effects = SubStorage(root, "effects", true);
    WriteStream(effects.Get(), "new.so", Pattern(5000, 10));
}

// The listing WriteSampleTree must produce: one S line per stream with path, size and SHA-1 hex,
// and one D line per storage. Replaced, Effects and old.so are absent because later calls replaced
// them.
const QStringList kSampleListing = [] {
    auto line = [](const QString& path, const QByteArray& bytes) {
        return QStringLiteral("S %1 %2 %3")
            .arg(path)
            .arg(bytes.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    };
    QStringList lines {
        line("Autorun.inf", "[autorun]\r\nOpen=a.exe \"Trip.ssr\"\r\nIcon=lumo.ico"),
        line("Empty", QByteArray()),
        line("Below", Pattern(4095, 1)),
        line("Exact", Pattern(4096, 2)),
        line("Above", Pattern(4097, 3)),
        line("REPLACED", Pattern(100, 5)),
        "D Images",
        line("Images/P1.jpg", Pattern(70000, 6)),
        line("Images/p2.jpg", Pattern(300, 7)),
        "D Images/Deeper",
        line("Images/Deeper/x", Pattern(1, 8)),
        "D Sounds",
        "D effects",
        line("effects/new.so", Pattern(5000, 10)),
    };
    // Sorted, so the expected order does not depend on the order of the initialiser above.
    lines.sort();
    return lines;
}();

TEST_F(CompoundFileTest, TreeRoundTripsAndOtherToolsReadIt)
{
    const QString path = sandbox.FilePath("tree.cfb");
    {
        // Created in its own block, so root is released before the file is reopened for reading.
        ComPtr<IStorage> root = CreateCompoundFile(path);
        ASSERT_TRUE(root);
        WriteSampleTree(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // A 512-byte header followed by whole 512-byte sectors makes any well-formed file a multiple
    // of 512 bytes.
    EXPECT_EQ(QFileInfo(path).size() % 512, 0);
    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    ASSERT_TRUE(root);
    EXPECT_EQ(Text(Listing(root.Get())), Text(kSampleListing));

    // olefile and gsf each read the file on their own. gsf's listing has its own form, so the
    // expected lines are converted with AsGsfListsIt first.
    EXPECT_EQ(Text(OlefileListing(path)), Text(kSampleListing));
    EXPECT_EQ(Text(GsfListing(path)), Text(AsGsfListsIt(kSampleListing)));
}

TEST_F(CompoundFileTest, FileBeyondOneHundredNineFatSectorsUsesTheDifat)
{
    // 9 MB of streams need about 145 FAT sectors: 36 of them are listed in DIFAT sectors.
    const QString path = sandbox.FilePath("big.cfb");
    QStringList expected;
    {
        ComPtr<IStorage> root = CreateCompoundFile(path);
        for (int i = 0; i < 3; ++i) {
            // The sizes are 3145728, 3145729 and 3145730 bytes. The +i keeps the three from all
            // ending on a sector boundary, and the second Pattern argument gives each its own
            // content.
            const QByteArray bytes = Pattern(3 * 1024 * 1024 + i, 20 + i);
            WriteStream(root.Get(), QStringLiteral("s%1").arg(i), bytes);
        }
        // One stream under the cut-off, so a mini stream and mini FAT exist alongside the DIFAT.
        WriteStream(root.Get(), "small", Pattern(10, 30));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Taken from the writing storage after its commit, so the reopened file and olefile are
        // both compared with what was written.
        expected = Listing(root.Get());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(512);
    uint32_t fatSectors = 0, difatSectors = 0;
    // fatSectors is read from header offset 0x2C and difatSectors from 0x48. More than 109 FAT
    // sectors cannot all be listed in the header, so at least one DIFAT sector must hold the rest.
    std::memcpy(&fatSectors, header.constData() + 0x2C, 4);
    std::memcpy(&difatSectors, header.constData() + 0x48, 4);
    EXPECT_GT(fatSectors, 109u);
    EXPECT_GE(difatSectors, 1u);

    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    EXPECT_EQ(Text(Listing(root.Get())), Text(expected));
    const QStringList ole = OlefileListing(path);
    EXPECT_EQ(Text(ole), Text(expected));
}

TEST_F(CompoundFileTest, ReadsFilesThatGsfWrote)
{
    // A folder tree for gsf createole to pack. The sizes straddle 4096, one file is empty, and sub
    // nests a second level.
    sandbox.WriteFile("src/big", Pattern(70000, 1));
    sandbox.WriteFile("src/small", Pattern(4095, 2));
    sandbox.WriteFile("src/edge", Pattern(4096, 3));
    sandbox.WriteFile("src/empty", QByteArray());
    sandbox.WriteFile("src/sub/inner", Pattern(10, 4));
    sandbox.WriteFile("src/sub/deep/leaf", Pattern(9000, 5));
    const QString path = sandbox.FilePath("gsf.ole");
    QProcess gsf;
    gsf.setWorkingDirectory(sandbox.FilePath("src"));
    // Run from inside src, so the names on the command line are relative to it.
    gsf.start("gsf", { "createole", path, "big", "small", "edge", "empty", "sub" });
    // Waits up to 60 s; a non-zero exit shows gsf's error output.
    ASSERT_TRUE(gsf.waitForFinished(60000));
    ASSERT_EQ(gsf.exitCode(), 0) << gsf.readAllStandardError().toStdString();

    // gsf's own listing is the reference, and the engine's listing is put into gsf's form before
    // the comparison.
    const QStringList expected = GsfListing(path);
    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    ASSERT_TRUE(root);
    EXPECT_EQ(Text(AsGsfListsIt(Listing(root.Get()))), Text(expected));
}

TEST_F(CompoundFileTest, NamesAreCheckedAndComparedWithoutCase)
{
    ComPtr<IStorage> root = CreateCompoundFile(sandbox.FilePath("names.cfb"));
    ComPtr<IStream> stream;
    // 31 characters is accepted here while the 32-character name below is refused, so 31 is the
    // longest name allowed.
    const QString longest(31, u'n');
    EXPECT_EQ(root->CreateStream(W(longest), 0x1012, 0, 0, stream.Receive()), S_OK);
    // Each name is refused for streams and storages alike: empty, dot names, both path separators,
    // a colon, '!', one character too long, a tab, and a control character in front of Summary.
    const QString bad[] = { "", ".", "..", "a/b", "a\\b", "c:", "wow!", QString(32, u'n'), QStringLiteral("tab\there"),
        QString(QChar(5)) + "Summary" };
    for (const QString& name : bad) {
        EXPECT_EQ(root->CreateStream(W(name), 0x1012, 0, 0, stream.Receive()), STG_E_INVALIDNAME) << name.toStdString();
        ComPtr<IStorage> sub;
        EXPECT_EQ(root->CreateStorage(W(name), 0x1012, 0, 0, sub.Receive()), STG_E_INVALIDNAME) << name.toStdString();
    }
    // Case folding reaches beyond ASCII: Ärger.txt is found as äRGER.TXT.
    WriteStream(root.Get(), QStringLiteral("Ärger.txt"), "x");
    EXPECT_EQ(ReadStream(root.Get(), QStringLiteral("äRGER.TXT")), QByteArray("x"));
    // Without STGM_CREATE an existing name, in any case, is refused.
    EXPECT_EQ(root->CreateStream(u"ärger.txt", 0x12, 0, 0, stream.Receive()), STG_E_FILEALREADYEXISTS);
    ComPtr<IStorage> sub;
    EXPECT_EQ(root->CreateStorage(u"ÄRGER.txt", 0x12, 0, 0, sub.Receive()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->OpenStream(u"missing", nullptr, 0x12, 0, stream.Receive()), STG_E_FILENOTFOUND);
    // Opening a stream's name as a storage answers not found, rather than any type error.
    EXPECT_EQ(root->OpenStorage(u"ärger.txt", nullptr, 0x12, nullptr, 0, sub.Receive()), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement(u"ärger.txt", u"bad/name"), STG_E_INVALIDNAME);
    // The target is the existing 31-character name, so the rename is refused before anything
    // changes.
    EXPECT_EQ(root->RenameElement(u"ärger.txt", W(longest)), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->RenameElement(u"ärger.txt", u"Calm.txt"), S_OK);
    EXPECT_EQ(ReadStream(root.Get(), "calm.TXT"), QByteArray("x"));
}

TEST_F(CompoundFileTest, StreamsMoveAcrossTheMiniStreamCutOff)
{
    const QString path = sandbox.FilePath("grow.cfb");
    const QByteArray big = Pattern(9000, 1);
    {
        ComPtr<IStorage> root = CreateCompoundFile(path);
        ComPtr<IStream> stream;
        ASSERT_EQ(root->CreateStream(u"grow", 0x1012, 0, 0, stream.Receive()), S_OK);
        // Many small writes: the stream starts in the mini stream and moves out at 4096 bytes.
        for (int at = 0; at < big.size(); at += 700)
            ASSERT_EQ(stream->Write(big.constData() + at, uint32_t(std::min<qsizetype>(700, big.size() - at)), nullptr),
                S_OK);
        // Thirteen 700-byte writes (the last only 600) took the size past 4096 at the sixth write,
        // from 3500 to 4200. Shrinking to 5000 stays above the cut-off, and the next shrink to
        // 3000 falls below it.
        ASSERT_EQ(stream->SetSize(5000), S_OK);
        ASSERT_EQ(stream->SetSize(3000), S_OK); // back into the mini stream
        // A write past the end leaves a gap and grows the stream.
        uint64_t position = 0;
        // Writing at 6000 after the shrink to 3000 leaves a 3000-byte gap whose content is never
        // checked; only the first 3000 bytes and the tail are compared.
        ASSERT_EQ(stream->Seek(6000, STREAM_SEEK_SET, &position), S_OK);
        ASSERT_EQ(stream->Write("tail", 4, nullptr), S_OK);
        ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &position), S_OK);
        EXPECT_EQ(position, 6004u);
        // From 6004, moving back 7000 would give a negative position, and the call refuses it.
        EXPECT_EQ(stream->Seek(-7000, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
        QByteArray all(6004, 0);
        uint32_t read = 0;
        ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        // Asking for 10000 bytes still returns S_OK, with only the 6004 bytes that exist.
        ASSERT_EQ(stream->Read(all.data(), 10000, &read), S_OK);
        EXPECT_EQ(read, 6004u);
        EXPECT_EQ(all.left(3000), big.left(3000));
        EXPECT_EQ(all.right(4), QByteArray("tail"));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    const QByteArray back = ReadStream(root.Get(), "grow");
    ASSERT_EQ(back.size(), 6004);
    EXPECT_EQ(back.left(3000), big.left(3000));
    const QStringList ole = OlefileListing(path);
    EXPECT_EQ(Text(ole), Text(Listing(root.Get())));
}

TEST_F(CompoundFileTest, EditsAfterReopeningForWriting)
{
    const QString path = sandbox.FilePath("edit.cfb");
    {
        ComPtr<IStorage> root = CreateCompoundFile(path);
        WriteSampleTree(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const qint64 sizeBefore = QFileInfo(path).size();
    {
        ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbReadWrite);
        ASSERT_TRUE(root);
        // The lower-case name finds Images; passing false opens the existing storage instead of
        // creating one.
        ComPtr<IStorage> images = SubStorage(root.Get(), "images", false); // a sub-storage reopens for writing
        EXPECT_EQ(images->DestroyElement(u"p1.JPG"), S_OK);
        // A second destroy of the same name finds nothing.
        EXPECT_EQ(images->DestroyElement(u"p1.JPG"), STG_E_FILENOTFOUND);
        WriteStream(images.Get(), "P3.jpg", Pattern(20000, 40));
        // Effects finds the stored name effects, and destroying it takes new.so with it.
        EXPECT_EQ(root->DestroyElement(u"Effects"), S_OK);
        EXPECT_EQ(root->DestroyElement(u"Sounds"), S_OK);
        // Released without an explicit commit: the structure is still written.
    }
    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    QStringList expected = kSampleListing;
    // Drops both effects lines, the Sounds line and the P1.jpg line. contains is case-sensitive
    // here, so Images and p2.jpg stay.
    expected.removeIf([](const QString& line) {
        return line.contains("effects") || line.contains("Sounds") || line.contains("P1.jpg");
    });
    expected << QStringLiteral("S Images/P3.jpg 20000 %1")
                    .arg(QString::fromLatin1(
                        QCryptographicHash::hash(Pattern(20000, 40), QCryptographicHash::Sha1).toHex()));
    expected.sort();
    EXPECT_EQ(Text(Listing(root.Get())), Text(expected));
    // The new stream went into the space the destroyed one left.
    EXPECT_LE(QFileInfo(path).size(), sizeBefore);
    const QStringList ole = OlefileListing(path);
    EXPECT_EQ(Text(ole), Text(expected));
}

TEST_F(CompoundFileTest, ElementStatisticsEnumerationAndTimes)
{
    ComPtr<IStorage> root = CreateCompoundFile(sandbox.FilePath("stat.cfb"));
    WriteStream(root.Get(), "b", Pattern(5000, 1));
    WriteStream(root.Get(), "aa", Pattern(10, 2));
    ComPtr<IStorage> sub = SubStorage(root.Get(), "c", true);
    // Two distinct FILETIME values that must come back unchanged from Stat below.
    const FILETIME created = UInt64ToFileTime(132000000000000000ull);
    const FILETIME written = UInt64ToFileTime(133000000000000000ull);
    // C finds the storage c regardless of case.
    EXPECT_EQ(root->SetElementTimes(u"C", &created, nullptr, &written), S_OK);
    EXPECT_EQ(root->SetElementTimes(u"b", &created, nullptr, &written), S_OK); // streams keep no times
    EXPECT_EQ(root->SetElementTimes(u"none", &created, nullptr, &written), STG_E_FILENOTFOUND);

    STATSTG stat;
    ASSERT_EQ(sub->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(QString::fromUtf16(stat.pwcsName), "c");
    EXPECT_EQ(stat.type, STGTY_STORAGE);
    EXPECT_EQ(FileTimeToUInt64(stat.ctime), 132000000000000000ull);
    EXPECT_EQ(FileTimeToUInt64(stat.mtime), 133000000000000000ull);
    FreeStatStgName(stat);
    ASSERT_EQ(root->Stat(&stat, STATFLAG_NONAME), S_OK);
    // With STATFLAG_NONAME no name is allocated, so nothing has to be freed.
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.type, STGTY_STORAGE);

    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    STATSTG records[4];
    uint32_t fetched = 0;
    // Asking for 4 records when 3 elements exist gives S_FALSE and fetched = 3.
    EXPECT_EQ(elements->Next(4, records, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    // Directory order: shorter names first.
    EXPECT_EQ(QString::fromUtf16(records[0].pwcsName), "b");
    EXPECT_EQ(records[0].type, STGTY_STREAM);
    EXPECT_EQ(records[0].cbSize, 5000u);
    EXPECT_EQ(QString::fromUtf16(records[1].pwcsName), "c");
    EXPECT_EQ(records[1].type, STGTY_STORAGE);
    // aa is the longest of the three names, so it comes last even though it sorts first
    // alphabetically.
    EXPECT_EQ(QString::fromUtf16(records[2].pwcsName), "aa");
    // Every fetched record carries an allocated name, and each one is freed here.
    for (uint32_t i = 0; i < fetched; ++i)
        FreeStatStgName(records[i]);
    EXPECT_EQ(elements->Reset(), S_OK);
    // After Reset, skipping 2 of the 3 succeeds. The next Skip(2) finds only 1 left and returns
    // S_FALSE, leaving the enumerator at the end.
    EXPECT_EQ(elements->Skip(2), S_OK);
    EXPECT_EQ(elements->Skip(2), S_FALSE);
    ComPtr<IEnumSTATSTG> clone;
    // The clone starts where elements stands, at the end, so its first Next fetches nothing.
    EXPECT_EQ(elements->Clone(clone.Receive()), S_OK);
    EXPECT_EQ(clone->Next(1, records, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // An element destroyed behind an open object leaves that object reverted.
    ComPtr<IStream> stream;
    ASSERT_EQ(root->OpenStream(u"b", nullptr, 0x12, 0, stream.Receive()), S_OK);
    ASSERT_EQ(root->DestroyElement(u"b"), S_OK);
    char byte;
    EXPECT_EQ(stream->Read(&byte, 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(stream->Write(&byte, 1, nullptr), STG_E_REVERTED);
}

TEST_F(CompoundFileTest, ReadOnlyByteSourceRefusesOnlyRealWrites)
{
    const QString path = sandbox.FilePath("ro.cfb");
    {
        ComPtr<IStorage> root = CreateCompoundFile(path);
        WriteSampleTree(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const QByteArray before = testsupport::ReadFileBytes(path);
    {
        // Read-write flags are accepted on a byte source that cannot write.
        ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead, 0x12);
        ASSERT_TRUE(root);
        ComPtr<IStorage> images = SubStorage(root.Get(), "Images", false);
        ComPtr<IStream> stream;
        // 0x12 asks for write access on the stream as well, and the open still succeeds.
        ASSERT_EQ(images->OpenStream(u"p2.jpg", nullptr, 0x12, 0, stream.Receive()), S_OK);
        char byte = 0;
        uint32_t read = 0;
        EXPECT_EQ(stream->Read(&byte, 1, &read), S_OK);
        EXPECT_EQ(read, 1u);
        // Reads go through, but each real change is refused with STG_E_ACCESSDENIED: a write, a
        // resize, a creation and a destruction.
        EXPECT_EQ(stream->Write(&byte, 1, nullptr), STG_E_ACCESSDENIED);
        EXPECT_EQ(stream->SetSize(1), STG_E_ACCESSDENIED);
        EXPECT_EQ(images->CreateStream(u"new", 0x1012, 0, 0, stream.Receive()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(u"Images"), STG_E_ACCESSDENIED);
        // Nothing was changed, so the commit has nothing to write and succeeds.
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    {
        // A storage opened for reading only refuses writes through it.
        ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbReadWrite, 0x10);
        ComPtr<IStream> stream;
        // Through a root opened with 0x10, the 0x12 request is refused at open, before any write
        // is tried.
        EXPECT_EQ(root->OpenStream(u"Below", nullptr, 0x12, 0, stream.Receive()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->CreateStream(u"new", 0x1012, 0, 0, stream.Receive()), STG_E_ACCESSDENIED);
    }
    // Neither pass may have changed a single byte of the file.
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

// A byte source in memory that counts its reads.
class CountingLockBytes final : public ComObject<ILockBytes> {
public:
    // The whole file, held in memory. ReadAt serves from it, while WriteAt and SetSize grow or cut
    // it.
    QByteArray bytes;
    // Counts ReadAt calls. It is atomic so the count stays exact even if calls come from several
    // threads, and tests set it to 0 just before the read they measure.
    std::atomic<int> reads { 0 };
    HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) override
    {
        ++reads;
        // The bytes left from offset, or 0 when offset is at or past the end. With 100 bytes,
        // offset 90 and count 20 give 10; offset 150 gives 0 and still returns S_OK.
        const uint64_t available = offset < uint64_t(bytes.size()) ? bytes.size() - offset : 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
        if (n)
            std::memcpy(buffer, bytes.constData() + offset, n);
        if (read)
            *read = n;
        return S_OK;
    }
    HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) override
    {
        // A write past the end grows the buffer before the copy, so the memcpy always stays inside
        // it.
        if (offset + count > uint64_t(bytes.size()))
            bytes.resize(qsizetype(offset + count));
        if (count)
            std::memcpy(bytes.data() + offset, buffer, count);
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(uint64_t size) override
    {
        bytes.resize(qsizetype(size));
        return S_OK;
    }
    // Region locks are refused, and the tests that use this source create and open storages on it
    // all the same.
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    // Reports only the type and the current size; the name stays null.
    HRESULT Stat(STATSTG* stat, uint32_t) override
    {
        *stat = STATSTG {};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize = uint64_t(bytes.size());
        return S_OK;
    }
};

TEST_F(CompoundFileTest, StreamWrittenInOneGoIsReadInOneCall)
{
    auto bytes = MakeComObject<CountingLockBytes>();
    const QByteArray first = Pattern(600000, 1), second = Pattern(300000, 2);
    {
        ComPtr<IStorage> root;
        // The compound file is built inside the counting source, not on disk.
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), 0x1012, 0, root.Receive()), S_OK);
        WriteStream(root.Get(), "small", "tiny");
        WriteStream(root.Get(), "first", first);
        WriteStream(root.Get(), "second", second);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, 0x12, nullptr, 0, root.Receive()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(root->OpenStream(u"second", nullptr, 0x12, 0, stream.Receive()), S_OK);
    QByteArray back(second.size(), 0);
    // Reset after the open, so only the reads of the single Read call below are counted.
    bytes->reads = 0;
    uint32_t read = 0;
    ASSERT_EQ(stream->Read(back.data(), uint32_t(back.size()), &read), S_OK);
    // 300000 bytes must arrive in exactly one ReadAt, because the stream was written in one go.
    EXPECT_EQ(bytes->reads.load(), 1);
    EXPECT_EQ(back, second);
}

// Two streams written in turn, a piece each, share the file's sectors in stretches: each stream
// then lies in many runs, which reads, a shrink and a regrowth must follow across their seams.
TEST_F(CompoundFileTest, StreamsWrittenInTurnLieInPiecesAndReadBack)
{
    const QString path = sandbox.FilePath("turns.cfb");
    // The sizes are 61007 and 45003 bytes; neither they nor the 5000-byte pieces are multiples of
    // 512, so the seams fall inside sectors.
    const QByteArray first = Pattern(61 * 1000 + 7, 1), second = Pattern(45 * 1000 + 3, 2);
    // The expected content of first after the shrink and regrowth: its first 20000 bytes plus 9000
    // new ones, 29000 in all.
    QByteArray grown = first.left(20000) + Pattern(9000, 3);
    {
        ComPtr<IStorage> root = CreateCompoundFile(path);
        ComPtr<IStream> a, b;
        ASSERT_EQ(root->CreateStream(u"first", 0x1012, 0, 0, a.Receive()), S_OK);
        ASSERT_EQ(root->CreateStream(u"second", 0x1012, 0, 0, b.Receive()), S_OK);
        // Above the mini-stream cut-off from the start, so that the pieces take regular sectors.
        for (int at = 0; at < first.size() || at < second.size(); at += 5000) {
            for (auto [stream, bytes] : { std::pair { a.Get(), &first }, std::pair { b.Get(), &second } }) {
                // What is left of this stream at this offset, capped at 5000 and 0 once the stream
                // is used up. first's last piece, at 60000, is 1007 bytes and second's, at 45000,
                // is 3; from 50000 on only first is written.
                const int piece = std::min<int>(5000, std::max<int>(0, int(bytes->size()) - at));
                uint32_t written = 0;
                if (piece > 0) {
                    ASSERT_EQ(stream->Write(bytes->constData() + at, uint32_t(piece), &written), S_OK);
                }
            }
        }
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Slices that start and end inside sectors and cross the seams between pieces.
        for (const auto& [offset, length] :
            { std::pair { 0, 61007 }, std::pair { 4990, 20 }, std::pair { 5119, 10242 }, std::pair { 59999, 1008 } }) {
            // The slices: the whole stream; 4990+20 crosses the seam at 5000; 5119+10242 ends at
            // 15361, crossing 10000 and 15000; 59999+1008 crosses 60000 and ends on the last byte,
            // 61007.
            QByteArray slice(length, 0);
            uint32_t read = 0;
            ASSERT_EQ(a->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
            ASSERT_EQ(a->Read(slice.data(), uint32_t(length), &read), S_OK);
            EXPECT_EQ(slice, first.mid(offset, length)) << offset;
        }
        // Shrunk across several pieces and grown again: the new end follows the old sectors.
        ASSERT_EQ(a->SetSize(20000), S_OK);
        // Seeks to the new end first, so the 9000 bytes continue the stream right where it was
        // cut.
        ASSERT_EQ(a->Seek(20000, STREAM_SEEK_SET, nullptr), S_OK);
        uint32_t written = 0;
        ASSERT_EQ(a->Write(grown.constData() + 20000, 9000, &written), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    ASSERT_TRUE(root);
    // Only after reopening is the whole 29000-byte result checked, along with second, which the
    // changes must not have touched.
    EXPECT_EQ(ReadStream(root.Get(), "first"), grown);
    EXPECT_EQ(ReadStream(root.Get(), "second"), second);
    EXPECT_EQ(Text(OlefileListing(path)), Text(Listing(root.Get())));
}

TEST_F(CompoundFileTest, SeveralThreadsReadOneStorage)
{
    const QString path = sandbox.FilePath("threads.cfb");
    {
        ComPtr<IStorage> root = CreateCompoundFile(path);
        for (int i = 0; i < 8; ++i)
            WriteStream(root.Get(), QStringLiteral("s%1").arg(i), Pattern(3000 + i * 20000, i));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root = OpenCompoundFile(path, TFileLockBytesMode::flbRead);
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Thread t starts at stream t and moves on by one each round. At any moment the 8
                // threads are on 8 different streams, and over the run each stream is opened 20
                // times.
                const int i = (t + round) % 8;
                const std::u16string name = u"s" + std::u16string(1, char16_t(u'0' + i));
                ComPtr<IStream> stream;
                // A failed open counts as a mismatch, and the thread skips the round rather than
                // read through an empty pointer.
                if (root->OpenStream(name.c_str(), nullptr, 0x12, 0, stream.Receive()) != S_OK) {
                    ++mismatches;
                    continue;
                }
                QByteArray bytes(3000 + i * 20000, 0);
                uint32_t read = 0;
                if (stream->Read(bytes.data(), uint32_t(bytes.size()), &read) != S_OK
                    || bytes != Pattern(bytes.size(), i))
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Damaged files: each must fail to open or fail to read, never crash, hang or read outside.
TEST_F(CompoundFileTest, DamagedFilesFailCleanly)
{
    auto make = [this] {
        auto bytes = MakeComObject<CountingLockBytes>();
        ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), 0x1012, 0, root.Receive()), S_OK);
        WriteStream(root.Get(), "big", Pattern(5000, 1));
        WriteStream(root.Get(), "small", Pattern(100, 2));
        ComPtr<IStorage> sub = SubStorage(root.Get(), "sub", true);
        WriteStream(sub.Get(), "inner", Pattern(10, 3));
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Released before the bytes are copied, because releasing a storage can still write
        // structure, as EditsAfterReopeningForWriting relies on.
        root.Reset();
        return bytes->bytes;
    };
    const QByteArray good = make();
    // Layout of this file: sector 0 = "big" (10 sectors), then the mini stream, directory,
    // mini FAT and FAT; the header gives the places.
    auto u32 = [](const QByteArray& b, int at) {
        uint32_t v;
        std::memcpy(&v, b.constData() + at, 4);
        return v;
    };
    auto put = [](QByteArray& b, qsizetype at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Read from the header: the first directory sector and the first FAT sector. Sector n begins
    // at byte 512 + 512·n, just after the 512-byte header.
    const uint32_t dirSector = u32(good, 0x30);
    const uint32_t fatSector = u32(good, 0x4C);
    const qsizetype dirAt = 512 + qsizetype(dirSector) * 512;
    const qsizetype fatAt = 512 + qsizetype(fatSector) * 512;

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    };
    // fatAt + 4·n addresses FAT entry n. Pointing entry 5 at 2 makes big's chain loop 2→3→4→5→2;
    // marking entry 3 as the end cuts big's 10 sectors to 4, only 2048 bytes for its 5000.
    const Case cases[] = {
        { "empty file", [](QByteArray& b) { b.clear(); } },
        { "cut inside the header", [](QByteArray& b) { b.truncate(300); } },
        { "cut before the FAT", [&](QByteArray& b) { b.truncate(fatAt); } },
        { "wrong signature", [](QByteArray& b) { b[0] = 'X'; } },
        { "sector size 4096 claimed", [](QByteArray& b) { b[0x1E] = 12; } },
        { "FAT count beyond the file", [&](QByteArray& b) { put(b, 0x2C, 0x7FFFFFFF); } },
        { "FAT sector outside the file", [&](QByteArray& b) { put(b, 0x4C, 0x00FFFFFF); } },
        { "DIFAT loop",
            [&](QByteArray& b) {
                // Claiming 200 FAT sectors forces the reader past the 109 listed in the header and
                // into the DIFAT, whose first sector is set to the FAT sector itself.
                put(b, 0x2C, 200);
                put(b, 0x44, fatSector);
            } },
        { "FAT chain loops back", [&](QByteArray& b) { put(b, fatAt + 4 * 5, 2); } },
        { "FAT chain points outside", [&](QByteArray& b) { put(b, fatAt + 4 * 5, 0x00FFFFF0); } },
        { "FAT chain ends early", [&](QByteArray& b) { put(b, fatAt + 4 * 3, 0xFFFFFFFE); } },
        { "two chains share a sector", [&](QByteArray& b) { put(b, dirAt + 0x74, dirSector); } },
        { "directory child is itself", [&](QByteArray& b) { put(b, dirAt + 0x4C, 0); } },
        { "directory sibling cycle",
            [&](QByteArray& b) {
                // Entries 1 to 3 each get sibling 1 + i % 3, that is 1→2, 2→3 and 3→1, a cycle of
                // three.
                for (int i = 1; i < 4; ++i) {
                    put(b, dirAt + i * 128 + 0x44, uint32_t(1 + i % 3));
                }
            } },
        { "directory index outside", [&](QByteArray& b) { put(b, dirAt + 0x4C, 9999); } },
        { "name length odd", [&](QByteArray& b) { b[dirAt + 128 + 0x40] = 7; } },
        { "stream size beyond its chain",
            [&](QByteArray& b) {
                // Every entry whose type byte is 2, a stream by the case's label, claims
                // 0x7FFFFFFF bytes, far more than its chain holds.
                for (int i = 1; i < 8; ++i)
                    if (b[dirAt + i * 128 + 0x42] == 2)
                        put(b, dirAt + i * 128 + 0x78, 0x7FFFFFFF);
            } },
        { "mini stream points past the mini stream",
            [&](QByteArray& b) {
                // Streams under 4096 bytes live in the mini stream; their start moves to mini
                // sector 500, far past what small and inner fill.
                for (int i = 1; i < 8; ++i)
                    if (b[dirAt + i * 128 + 0x42] == 2 && u32(b, dirAt + i * 128 + 0x78) < 4096)
                        put(b, dirAt + i * 128 + 0x74, 500);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = good;
        c.damage(damaged);
        // Guards against a case whose damage writes back the value already there and so tests
        // nothing.
        ASSERT_NE(damaged, good);
        auto bytes = MakeComObject<CountingLockBytes>();
        bytes->bytes = damaged;
        ComPtr<IStorage> root;
        // Each damaged copy goes into its own fresh source. The open itself must fail and leave
        // root empty.
        const HRESULT hr = StgOpenStorageOnILockBytes(bytes.Get(), nullptr, 0x12, nullptr, 0, root.Receive());
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(root);
    }
}

} // namespace
