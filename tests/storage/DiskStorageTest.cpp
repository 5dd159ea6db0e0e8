// The folder storage: the same writing code as for a compound file, replacing, destroying,
// enumerating, times, and names that must never reach outside the folder.
#include "StorageTestKit.h"

#include "foundation/storage/QvDiskStorage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace storagetest;

namespace {

class DiskStorageTest : public testsupport::SandboxTest {
protected:
    // Wraps a TDiskStorage around a sandbox path; the folder need not exist beforehand.
    ComPtr<IStorage> Folder(const QString& relative) { return MakeComObject<TDiskStorage>(sandbox.FilePath(relative)); }
};

// The same writes go into a compound file and into a folder, so the two listings can be compared
// line for line.
void WriteTree(IStorage* root)
{
    WriteStream(root, "Autorun.inf", "[autorun]");
    WriteStream(root, "Empty", QByteArray());
    ComPtr<IStorage> images = SubStorage(root, "Images", true);
    WriteStream(images.Get(), "a.jpg", Pattern(70000, 1));
    ComPtr<IStorage> deep = SubStorage(images.Get(), "Deeper", true);
    WriteStream(deep.Get(), "x", Pattern(5, 2));
    SubStorage(root, "Sounds", true);
}

TEST_F(DiskStorageTest, HoldsWhatACompoundFileHolds)
{
    ComPtr<IStorage> compound = CreateCompoundFile(sandbox.FilePath("tree.cfb"));
    WriteTree(compound.Get());
    // The folder is made with every missing level.
    ComPtr<IStorage> folder = Folder("out/set");
    WriteTree(folder.Get());
    EXPECT_EQ(Text(Listing(folder.Get())), Text(Listing(compound.Get())));
    EXPECT_EQ(testsupport::ReadFileBytes(sandbox.FilePath("out/set/Images/Deeper/x")), Pattern(5, 2));
    // The folder storage has no commit step and answers E_NOTIMPL.
    EXPECT_EQ(folder->Commit(STGC_DEFAULT), E_NOTIMPL);

    STATSTG stat;
    ASSERT_EQ(folder->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // The storage's name is the last component of its path, set, not the whole path.
    EXPECT_EQ(QString::fromUtf16(stat.pwcsName), "set");
    EXPECT_EQ(stat.type, STGTY_STORAGE);
    FreeStatStgName(stat);
    ComPtr<IStream> stream;
    ASSERT_EQ(folder->OpenStream(u"Autorun.inf", nullptr, 0x10, 0, stream.Receive()), S_OK);
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(QString::fromUtf16(stat.pwcsName), "Autorun.inf");
    // 9 is the length of "[autorun]".
    EXPECT_EQ(stat.cbSize, 9u);
    FreeStatStgName(stat);
}

TEST_F(DiskStorageTest, ReplacingAndDestroying)
{
    ComPtr<IStorage> folder = Folder("set");
    WriteStream(folder.Get(), "file", "original");
    ComPtr<IStream> stream;
    // With 0x12, which lacks 0x1000, an existing file is refused and its content left as it was.
    EXPECT_EQ(folder->CreateStream(u"file", 0x12, 0, 0, stream.Receive()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(testsupport::ReadFileBytes(sandbox.FilePath("set/file")), "original");
    ASSERT_EQ(folder->CreateStream(u"file", 0x1012, 0, 0, stream.Receive()), S_OK);
    stream.Reset();
    // Once the replacing stream is released, the file on disk is empty.
    EXPECT_EQ(QFileInfo(sandbox.FilePath("set/file")).size(), 0);

    ComPtr<IStorage> sub = SubStorage(folder.Get(), "Sub", true);
    WriteStream(sub.Get(), "kept", "x");
    // An existing folder is refused the same way. Where a compound file drops a replaced storage's
    // content, the folder storage keeps it, as the next calls show.
    EXPECT_EQ(folder->CreateStorage(u"Sub", 0x12, 0, 0, sub.Receive()), STG_E_FILEALREADYEXISTS);
    // Replacing a folder keeps its content.
    ASSERT_EQ(folder->CreateStorage(u"Sub", 0x1012, 0, 0, sub.Receive()), S_OK);
    EXPECT_EQ(ReadStream(sub.Get(), "kept"), "x");

    EXPECT_EQ(folder->DestroyElement(u"Sub"), S_OK);
    EXPECT_TRUE(QFile::exists(sandbox.FilePath("set/Sub/kept")));
    EXPECT_EQ(folder->DestroyElement(u"file"), S_OK);
    EXPECT_FALSE(QFile::exists(sandbox.FilePath("set/file")));
    EXPECT_EQ(folder->DestroyElement(u"file"), STG_E_FILENOTFOUND);
    EXPECT_EQ(folder->OpenStream(u"file", nullptr, 0x12, 0, stream.Receive()), STG_E_FILENOTFOUND);
    EXPECT_EQ(folder->OpenStorage(u"none", nullptr, 0x12, nullptr, 0, sub.Receive()), STG_E_FILENOTFOUND);

    WriteStream(folder.Get(), "a", "1");
    WriteStream(folder.Get(), "b", "2");
    // Renaming onto an existing name is refused, and so is renaming a missing source.
    EXPECT_EQ(folder->RenameElement(u"a", u"b"), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(folder->RenameElement(u"none", u"c"), STG_E_FILENOTFOUND);
    EXPECT_EQ(folder->RenameElement(u"a", u"c"), S_OK);
    EXPECT_EQ(ReadStream(folder.Get(), "c"), "1");
}

TEST_F(DiskStorageTest, EnumerationListsFilesAndFoldersOnce)
{
    ComPtr<IStorage> folder = Folder("set");
    WriteStream(folder.Get(), "one", "12345");
    WriteStream(folder.Get(), "two", "12");
    SubStorage(folder.Get(), "three", true);
    // The link points at a file outside the folder and must not be listed, so exactly three
    // entries are expected.
    ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(sandbox.FilePath("set/link")).constData()), 0);

    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(folder->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    ComPtr<IEnumSTATSTG> later;
    // Cloned before any Next, so later starts again from the first entry.
    ASSERT_EQ(elements->Clone(later.Receive()), S_OK);
    STATSTG records[8];
    uint32_t fetched = 0;
    EXPECT_EQ(elements->Next(8, records, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    QStringList seen;
    for (uint32_t i = 0; i < fetched; ++i) {
        seen << QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf16(records[i].pwcsName))
                    .arg(records[i].type)
                    .arg(records[i].cbSize);
        FreeStatStgName(records[i]);
    }
    // Sorted because the folder gives no fixed order. In each line type 2 is a stream and 1 a
    // storage, and a storage reports size 0.
    seen.sort();
    EXPECT_EQ(seen, QStringList({ "one 2 5", "three 1 0", "two 2 2" }));

    // An entry deleted after the listing is skipped and not counted.
    ASSERT_TRUE(QFile::remove(sandbox.FilePath("set/one")));
    // later lists only after one entry has vanished: 2 are fetched, with S_FALSE for the 3 asked.
    EXPECT_EQ(later->Next(3, records, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (uint32_t i = 0; i < fetched; ++i)
        FreeStatStgName(records[i]);
    EXPECT_EQ(later->Reset(), S_OK);
    // Skipping 10 runs past the 2 remaining entries and returns S_FALSE.
    EXPECT_EQ(later->Skip(10), S_FALSE);
}

TEST_F(DiskStorageTest, NamesNeverReachOutsideTheFolder)
{
    ComPtr<IStorage> folder = Folder("inner/set");
    sandbox.WriteFile("inner/outside", "keep");
    ComPtr<IStream> stream;
    ComPtr<IStorage> sub;
    const char16_t* const bad[]
        = { u"", u".", u"..", u"../outside", u"a/b", u"a\\b", u"c:", u"bang!", u"tab\t", u"\x01x" };
    for (const char16_t* name : bad) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_EQ(folder->CreateStream(name, 0x1012, 0, 0, stream.Receive()), STG_E_INVALIDNAME);
        EXPECT_EQ(folder->OpenStream(name, nullptr, 0x12, 0, stream.Receive()), STG_E_INVALIDNAME);
        EXPECT_EQ(folder->CreateStorage(name, 0x1012, 0, 0, sub.Receive()), STG_E_INVALIDNAME);
        EXPECT_EQ(folder->OpenStorage(name, nullptr, 0x12, nullptr, 0, sub.Receive()), STG_E_INVALIDNAME);
        EXPECT_EQ(folder->DestroyElement(name), STG_E_INVALIDNAME);
        // x does not exist, yet the bad target name is what gets reported, so names are checked
        // before any lookup.
        EXPECT_EQ(folder->RenameElement(u"x", name), STG_E_INVALIDNAME);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(sandbox.FilePath("inner/outside")), "keep");

    // Links inside the folder are not followed.
    ASSERT_EQ(::symlink("../outside", QFile::encodeName(sandbox.FilePath("inner/set/link")).constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(sandbox.FilePath("inner/set/up")).constData()), 0);
    // Neither link is followed, so the file behind link and the folder behind up are both reported
    // as not found.
    EXPECT_EQ(folder->OpenStream(u"link", nullptr, 0x12, 0, stream.Receive()), STG_E_FILENOTFOUND);
    EXPECT_EQ(folder->OpenStorage(u"up", nullptr, 0x12, nullptr, 0, sub.Receive()), STG_E_FILENOTFOUND);
    // The link still counts as an existing name for a create without replacing.
    EXPECT_EQ(folder->CreateStream(u"link", 0x12, 0, 0, stream.Receive()), STG_E_FILEALREADYEXISTS);
    // Replacing the link removes the link itself, never its target.
    WriteStream(folder.Get(), "link", "new");
    EXPECT_EQ(testsupport::ReadFileBytes(sandbox.FilePath("inner/outside")), "keep");
    EXPECT_FALSE(QFileInfo(sandbox.FilePath("inner/set/link")).isSymLink());
}

TEST_F(DiskStorageTest, ElementTimesAreUtc)
{
    ComPtr<IStorage> folder = Folder("set");
    WriteStream(folder.Get(), "f", "x");
    // 2021-06-01 12:00:00 UTC.
    const uint64_t when = 116444736000000000ull + 1622548800ull * 10000000ull;
    const FILETIME time = UInt64ToFileTime(when);
    EXPECT_EQ(folder->SetElementTimes(u"f", &time, &time, &time), S_OK);
    EXPECT_EQ(folder->SetElementTimes(u"none", &time, &time, &time), STG_E_FILENOTFOUND);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(sandbox.FilePath("set/f")).constData(), &info), 0);
    // The stored times equal those UTC seconds exactly, with no local-time shift.
    EXPECT_EQ(info.st_mtime, 1622548800);
    EXPECT_EQ(info.st_atime, 1622548800);

    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(folder->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    STATSTG record;
    // A single record may be fetched with a null count pointer.
    ASSERT_EQ(elements->Next(1, &record, nullptr), S_OK);
    EXPECT_EQ(FileTimeToUInt64(record.mtime), when);
    FreeStatStgName(record);
}

TEST_F(DiskStorageTest, FailedRenameIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the super-user may rename in a read-only folder";
    ComPtr<IStorage> folder = Folder("set");
    WriteStream(folder.Get(), "a", "1");
    // 0500 takes write permission away from the folder, so the rename must fail.
    ASSERT_EQ(::chmod(QFile::encodeName(sandbox.FilePath("set")).constData(), 0500), 0);
    // Write permission is restored afterwards so the sandbox can still be removed.
    EXPECT_EQ(folder->RenameElement(u"a", u"b"), STG_E_ACCESSDENIED);
    ::chmod(QFile::encodeName(sandbox.FilePath("set")).constData(), 0700);
}

} // namespace
