/*
 * Tests the component-library layer built on Qt and POSIX: Format, number and date conversions,
 * memory and file streams, string lists, collections and assignment, text decoding, the typed
 * reads of an INI base, UTF-8 prefixes and component free notifications. Several tests work in a
 * SandboxTest folder and check the file layer: copying a whole file, replacing files atomically
 * while keeping permissions, links, owner and group, and flushing data and folders in the right
 * order. The ownership test reruns itself in a child process. The flush-order test starts this
 * executable again under strace, and its child test reads the target path from the environment.
 */
#include "platform/vcl/Classes.h"
#include "platform/vcl/FileSync.h"
#include "platform/vcl/IniFiles.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextCodec.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TempFileModes.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::SandboxTest;

TEST(Format, FollowsComponentLibraryRules)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* format;
        QVariantList args;
        const char* expected;
    };
    // With the US locale set above, %n groups by commas. %x prints upper-case hex, %.8x pads with
    // zeros, a minus sign left-aligns, %1:s picks an argument by index, and %% is a literal
    // percent sign.
    const Case cases[] = {
        {"%s=%d", {QStringLiteral("a"), 42}, "a=42"},
        {"%x", {255}, "FF"},
        {"%.8x", {0xBEEF}, "0000BEEF"},
        {"%5d|%-5d|", {7, 7}, "    7|7    |"},
        {"%.0n", {1234567.0}, "1,234,567"},
        {"%.0nKB", {0.0}, "0KB"},
        {"%.2f", {3.14159}, "3.14"},
        {"%1:s %0:s", {QStringLiteral("b"), QStringLiteral("a")}, "a b"},
        {"100%%", {}, "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(QString::fromLatin1(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST(Format, DisplayNumbersUseTheUsersSeparators)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // %n follows the default locale's separators, while %f keeps a dot, as stored values need. The
    // system locale is restored afterwards.
    EXPECT_EQ(Format(QStringLiteral("%.2n"), {1234567.5}), QStringLiteral("1.234.567,50"));
    EXPECT_EQ(Format(QStringLiteral("%.2f"), {1234567.5}), QStringLiteral("1234567.50"));  // stored values keep "."
    QLocale::setDefault(QLocale::system());
}

TEST(Format, MissingOrMistypedArgumentRaises)
{
    // Too few arguments, and a string given for %d, both raise EConvertError rather than printing
    // something.
    EXPECT_THROW(Format(QStringLiteral("%s %s"), {QStringLiteral("one")}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%d"), {QStringLiteral("text")}), EConvertError);
}

TEST(Conversions, IntegersAndFloats)
{
    // Surrounding blanks are trimmed. Both "$" and "0x" mark hex.
    EXPECT_EQ(StrToIntDef(QStringLiteral(" 12 "), -1), 12);
    EXPECT_EQ(StrToIntDef(QStringLiteral("$FF"), -1), 255);
    EXPECT_EQ(StrToIntDef(QStringLiteral("0x10"), -1), 16);
    // $FFFFFFFF fills 32 bits and reads as -1. Eleven decimal digits overflow, so the default
    // comes back.
    EXPECT_EQ(StrToIntDef(QStringLiteral("$FFFFFFFF"), 0), -1);
    EXPECT_EQ(StrToIntDef(QStringLiteral("12a"), -1), -1);
    EXPECT_EQ(StrToIntDef(QStringLiteral("99999999999"), -1), -1);
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(FloatToStr(1e20), QStringLiteral("1E20"));
    EXPECT_EQ(FloatToStr(1.5e-7), QStringLiteral("1.5E-7"));
    // Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(3.5), 4);
    EXPECT_EQ(Round(-2.5), -2);
}

TEST(DateTime, DaysSince1899)
{
    // Day 0 is 30 December 1899, so 1 January 2000 is 36526. The fraction is the time of day.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 0));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(noon), EncodeDate(2024, 2, 29) + 0.5);
    EXPECT_EQ(DateTimeToQDateTime(EncodeDate(2024, 2, 29) + 0.25), QDateTime(QDate(2024, 2, 29), QTime(6, 0)));
    // Negative values count days backwards with the time still running forwards.
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // An impossible date raises rather than rolling over into March.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(Streams, MemoryStreamGrowsAndReadsBack)
{
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    stream.SetPosition(10);
    // Writing at position 10, past the end, grows the stream to 11 bytes and fills the gap with
    // zeros, as byte 7 shows.
    stream.WriteBuffer("!", 1);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Memory()[7], 0);
    stream.SetPosition(0);
    char buffer[5];
    stream.ReadBuffer(buffer, 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("hello"));
    stream.SetPosition(9);
    // Only two bytes remain from position 9, so a five-byte ReadBuffer raises EReadError instead
    // of reading fewer.
    EXPECT_THROW(stream.ReadBuffer(buffer, 5), EReadError);
    stream.SetSize(3);
    // Shrinking below the position pulls the position back to the new size.
    EXPECT_EQ(stream.Position(), 3);
}

TEST_F(SandboxTest, FileStreamErrorsNameTheFile)
{
    const QString missing = sandbox.FilePath(QStringLiteral("missing.bin"));
    try {
        TFileStream stream(missing, fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Cannot open file \"") + missing));
    }
    // A folder cannot be opened as a stream, and creating a file in a missing folder raises
    // EFCreateError.
    EXPECT_THROW(TFileStream(sandbox.Path(), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(sandbox.FilePath(QStringLiteral("no/such/dir/f")), fmCreate), EFCreateError);

    const QString path = sandbox.FilePath(QStringLiteral("f.bin"));
    {
        TFileStream out(path, fmCreate);
        out.WriteBuffer("abcdef", 6);
    }
    TFileStream in(path, fmOpenRead);
    TMemoryStream copy;
    // A count of 0 copies the whole source, 6 bytes here, and leaves the source at its end, so the
    // next Read gets nothing.
    EXPECT_EQ(copy.CopyFrom(&in, 0), 6);
    EXPECT_EQ(copy.ToByteArray(), QByteArray("abcdef"));
    char byte;
    EXPECT_EQ(in.Read(&byte, 1), 0);
}

TEST(StringList, TextSplitsAtEveryLineEnd)
{
    TStringList list;
    // CRLF, a lone CR and a lone LF each end a line. The final line end adds no empty item, but
    // the blank line before it does.
    list.SetText(QStringLiteral("a\r\nb\rc\nd\r\n\r\n"));
    EXPECT_EQ(list.ToStringList(), (QStringList{"a", "b", "c", "d", ""}));
    // Text ends every item with CRLF, whatever the input used.
    EXPECT_EQ(list.Text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\n"));
}

TEST(StringList, SortedFindAndValues)
{
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        list.Add(QString::fromLatin1(s));
    // Duplicates are detected without regard to case, so "apple" is dropped after "Apple".
    EXPECT_EQ(list.ToStringList(), (QStringList{"Apple", "fig", "pear"}));  // duplicates ignored
    int index = -1;
    EXPECT_TRUE(list.Find(QStringLiteral("FIG"), index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find(QStringLiteral("grape"), index));
    // On a miss, Find returns false and sets index to where the string would be inserted: "grape"
    // goes between fig and pear.
    EXPECT_EQ(index, 2);
    // A sorted list refuses insertion at a chosen index.
    EXPECT_THROW(list.Insert(0, QStringLiteral("x")), EStringListError);

    TStringList values;
    values.Add(QStringLiteral("Key=a=b"));
    // The name ends at the first "=", and names match without regard to case, so the value keeps
    // its own "=".
    EXPECT_EQ(values.Values(QStringLiteral("key")), QStringLiteral("a=b"));
    // Setting an empty value removes the line altogether.
    values.SetValues(QStringLiteral("KEY"), QString());
    EXPECT_EQ(values.Count(), 0);
    EXPECT_THROW(values.Get(0), EStringListError);
}

TEST(StringList, ChangeEventsWaitForEndUpdate)
{
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    // While an update is open, changes are held back; EndUpdate then fires a single event for them
    // all.
    list.BeginUpdate();
    list.Add(QStringLiteral("a"));
    list.Add(QStringLiteral("b"));
    EXPECT_EQ(changes, 0);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
}

namespace {

class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    const char* className() const override { return "TNamedItem"; }
    // Copies the name from another TNamedItem; anything else goes to the base, which raises
    // EConvertError naming both classes.
    void Assign(const TPersistent* source) override
    {
        if (const auto* other = dynamic_cast<const TNamedItem*>(source)) {
            name = other->name;
            return;
        }
        TCollectionItem::Assign(source);
    }
    QString name;
};

TCollection::ItemFactory namedItems()
{
    // The collection calls this factory to make each new item with itself as owner.
    return [](TCollection* owner) { return new TNamedItem(owner); };
}

} // namespace

TEST(Collection, AssignCopiesItemsAndMoveKeepsOwnership)
{
    TCollection source(namedItems());
    for (const char* name : {"one", "two", "three"})
        static_cast<TNamedItem*>(source.Add())->name = QString::fromLatin1(name);
    // Moving index 2 to 0 gives three, one, two, and each item's Index follows its new place.
    source.Move(2, 0);
    EXPECT_EQ(static_cast<TNamedItem*>(source.Items(0))->name, QStringLiteral("three"));
    EXPECT_EQ(source.Items(0)->Index(), 0);

    TCollection copy(namedItems());
    copy.Add();
    // Assign discards the item already in copy and makes one item per source item, in the source
    // order.
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(static_cast<TNamedItem*>(copy.Items(2))->name, QStringLiteral("two"));

    // Deleting an item removes it from its collection, so index 2 is out of range afterwards.
    delete copy.Items(1);  // an item leaves its collection when freed
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_THROW(copy.Items(2), EListError);
}

TEST(Persistent, AssignErrorNamesBothClasses)
{
    TCollection collection(namedItems());
    TNamedItem item(nullptr);
    try {
        item.Assign(&collection);
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot assign a TCollection to a TNamedItem"));
    }
    try {
        // A null source is reported as "nil".
        item.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot assign a nil to a TNamedItem"));
    }
}

TEST(TextCodec, Utf8OrWindows1252)
{
    EXPECT_EQ(DecodeText(QByteArray("caf\xC3\xA9")), QStringLiteral(u"café"));
    // Bytes that are not valid UTF-8 are read as Windows-1252, where E9, 80 and 96 are é, € and –.
    EXPECT_EQ(DecodeText(QByteArray("caf\xE9 \x80\x96")), QStringLiteral(u"café €–"));
    // A UTF-8 byte order mark is dropped.
    EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBFok")), QStringLiteral("ok"));
    EXPECT_EQ(EncodeText(QStringLiteral(u"€")), QByteArray("\xE2\x82\xAC"));
}

namespace {

// A minimal concrete INI file to check the typed operations of the base.
class TMapIni : public TCustomIniFile {
public:
    // Keeps values in a map under "section/key". The other overrides do nothing, since only the
    // base's typed reads and writes are tested.
    TMapIni() : TCustomIniFile(QString()) {}
    QString ReadString(const QString& s, const QString& k, const QString& d) override
    {
        return values.contains(s + '/' + k) ? values[s + '/' + k] : d;
    }
    void WriteString(const QString& s, const QString& k, const QString& v) override { values[s + '/' + k] = v; }
    void ReadSection(const QString&, TStrings*) override {}
    void ReadSections(TStrings*) override {}
    void ReadSectionValues(const QString&, TStrings*) override {}
    void EraseSection(const QString&) override {}
    void DeleteKey(const QString&, const QString&) override {}
    void UpdateFile() override {}
    QMap<QString, QString> values;
};

} // namespace

TEST(IniBase, TypedValues)
{
    TMapIni ini;
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("b"), true);
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("f"), 0.25);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("hex"), QStringLiteral("0x1F"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("bad"), QStringLiteral("1.5"));
    // WriteBool stores "1" through WriteString.
    EXPECT_EQ(ini.values[QStringLiteral("S/b")], QStringLiteral("1"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("b"), false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("f"), 0), 0.25);
    // ReadInteger accepts 0x hex. Text that is not an integer, like "1.5", and a missing key both
    // give the default.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("bad"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("none"), 7), 7);
}

TEST(Utf8Prefix, CutsOnlyBetweenCharacters)
{
    // Characters of one, two, three and four bytes: "a", "é", "漢", "😀".
    const QByteArray text("a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80");
    ASSERT_EQ(text.size(), 10);
    const struct {
        qsizetype maxBytes;
        qsizetype kept;
    } cases[] = {
        { -1, 0 },
        { 0, 0 },
        { 1, 1 },
        { 2, 1 },
        { 3, 3 },
        { 4, 3 },
        { 5, 3 },
        { 6, 6 },
        { 7, 6 },
        { 9, 6 },
        { 10, 10 },
        { 11, 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Prefix(text, c.maxBytes), text.left(c.kept)) << c.maxBytes;
}

// A whole file goes, from its start whatever its read position, after what the target holds:
// into a file inside the kernel, into a pipe (which the kernel does not copy into) through the
// buffer, in several rounds.
TEST_F(SandboxTest, CopyFileContentCopiesTheWholeFileFromItsStart)
{
    // A bit over 3 MB, so the copy takes several rounds. The period of 251 matches no power-of-two
    // chunk size, so a chunk that is shifted or repeated would show.
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    const QString source = sandbox.WriteFile(QStringLiteral("source.bin"), content);
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    char skipped[100];
    // Moves the read position on by 100 bytes; the copy must still start from byte 0.
    ASSERT_EQ(::read(from, skipped, sizeof skipped), ssize_t(sizeof skipped));

    const QString copy = sandbox.WriteFile(QStringLiteral("copy.bin"), "head");
    const int to = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(to, 0);
    // The target's position is left after "head", so the content must be appended there.
    ASSERT_EQ(::lseek(to, 0, SEEK_END), 4);
    EXPECT_EQ(CopyFileContent(from, to), 0);
    ::close(to);
    EXPECT_TRUE(testsupport::ReadFileBytes(copy) == "head" + content);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    QByteArray piped;
    // The reader drains the pipe at the same time; otherwise a full pipe buffer would block the
    // copy forever.
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
            piped.append(buffer, n);
    });
    EXPECT_EQ(CopyFileContent(from, pipe[1]), 0);
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    ::close(from);
    EXPECT_TRUE(piped == content) << piped.size();
}

TEST_F(SandboxTest, WholeFileSavesReplaceAtomically)
{
    const QString path = sandbox.WriteFile(QStringLiteral("list.txt"), "old");
    TStringList lines;
    lines.Add(QStringLiteral("new"));
    lines.SaveToFile(path);
    // The list is saved with CRLF line ends.
    EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("new\r\n"));
    // A save into a missing folder fails and creates nothing.
    EXPECT_THROW(lines.SaveToFile(sandbox.FilePath(QStringLiteral("none/list.txt"))), EFCreateError);
    EXPECT_FALSE(QFile::exists(sandbox.FilePath(QStringLiteral("none"))));
}

TEST_F(SandboxTest, AReplacedFileKeepsItsPermissionsAndLinksAndFailuresLeaveNothing)
{
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        SCOPED_TRACE(mode.name);
        // Each mode is one way a replacement file starts; UseTempFileMode selects it for this
        // pass.
        const testsupport::UseTempFileMode useMode(mode);
        const QString folder = sandbox.FilePath(QString::fromLatin1(mode.name));
        const QString path = sandbox.WriteFile(QString::fromLatin1(mode.name) + QStringLiteral("/doc.ss"), "old");
        ASSERT_TRUE(
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QString link = folder + QStringLiteral("/link.ss");
        ASSERT_TRUE(QFile::link(path, link));
        // Writing through the link replaces the file it points to, and the link itself stays a
        // link.
        WriteFileAtomic(link, "new");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("new"));
        // The mask keeps the owner, group and other bits and leaves out Qt's "user" bits, which
        // depend on who runs the test.
        EXPECT_EQ(QFile::permissions(path) & 0x7077,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

        // A rename over a folder fails: the temporary file goes, the folder stays.
        const QString busy = sandbox.WriteFile(QString::fromLatin1(mode.name) + QStringLiteral("/busy.ss/inside"), "x");
        // busy.ss is a folder, and the rename onto it fails.
        EXPECT_THROW(WriteFileAtomic(QFileInfo(busy).absolutePath(), "new"), EFCreateError);
        // Hidden entries are listed too, so a leftover temporary file would show even with a
        // hidden name.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({ QStringLiteral("busy.ss"), QStringLiteral("doc.ss"), QStringLiteral("link.ss") }));
    }
}

namespace {

// Ids that no account here has, for files the super-user gives away.
constexpr uid_t kOtherOwner = 4321;
// Ids with no account on the test system.
constexpr gid_t kOtherGroup = 5432;

// A document for each way a replacement file starts (as kTempFileModes lists them), given to owner
// and group (-1 leaves either as it is); empty when the system refuses, with errno set.
QStringList DocumentsOwnedBy(const testsupport::Sandbox& sandbox, uid_t owner, gid_t group)
{
    QStringList documents;
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        const QString path = sandbox.WriteFile(QString::fromLatin1(mode.name) + QStringLiteral("/doc.ss"), "old");
        // On failure, errno is still the one chown set, and the caller prints it. Documents
        // created before the failure stay.
        if (::chown(QFile::encodeName(path).constData(), owner, group) != 0)
            return {};
        documents << path;
    }
    return documents;
}

// Saves each document anew, its replacement file started in its own way, and expects the owner
// and group it then has.
void ExpectSavedOwner(const QStringList& documents, uid_t owner, gid_t group)
{
    // Documents come in kTempFileModes order, as DocumentsOwnedBy made them, so index i also
    // selects the matching mode.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(testsupport::kTempFileModes[i].name);
        const testsupport::UseTempFileMode useMode(testsupport::kTempFileModes[i]);
        WriteFileAtomic(documents[i], "new");
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(documents[i]).constData(), &info), 0);
        EXPECT_EQ(testsupport::ReadFileBytes(documents[i]), QByteArray("new"));
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
    }
}

} // namespace

// A save keeps the owner and group of the file it replaces as far as the writer may give them:
// the super-user keeps both; a writer who may not give a file away still keeps its group where
// that is one of the writer's own. Run by the super-user, the test plays that second writer in a
// process of its own that belongs to the group and has given up the power to give files away.
TEST_F(SandboxTest, AReplacedFileKeepsItsOwnerAndGroupAsFarAsTheWriterMay)
{
    if (testsupport::RunsInChild()) {
        // Still privileged here, so the files can be given away first.
        const QStringList documents = DocumentsOwnedBy(sandbox, kOtherOwner, kOtherGroup);
        ASSERT_FALSE(documents.isEmpty()) << SysErrorMessage(errno).toStdString();
        // Now the child belongs only to the files' group. Joining it needs privileges, so this
        // comes before CAP_CHOWN is dropped.
        ASSERT_EQ(::setgroups(1, &kOtherGroup), 0);
        ASSERT_TRUE(testsupport::DropCapabilities({ CAP_CHOWN }));
        // Without CAP_CHOWN, the owner becomes the writer itself, but the group stays because the
        // writer belongs to it.
        ExpectSavedOwner(documents, ::geteuid(), kOtherGroup);
        return;
    }
    if (::geteuid() != 0) {
        // A first call with 0 gives the count and a second fills the list. Using max with 0 turns
        // a -1 failure into an empty list.
        std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        // A supplementary group other than the effective one; a save keeping it shows that the
        // group is carried over, not just inherited.
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end())
            GTEST_SKIP() << "the user belongs to no group but the primary one";
        // uid -1 leaves the owner alone, so only the group changes.
        const QStringList documents = DocumentsOwnedBy(sandbox, uid_t(-1), *other);
        ASSERT_FALSE(documents.isEmpty()) << SysErrorMessage(errno).toStdString();
        ExpectSavedOwner(documents, ::geteuid(), *other);
        return;
    }
    const QStringList documents = DocumentsOwnedBy(sandbox, kOtherOwner, kOtherGroup);
    if (documents.isEmpty())
        GTEST_SKIP() << "the super-user cannot give files away here: " << SysErrorMessage(errno).toStdString();
    ExpectSavedOwner(documents, kOtherOwner, kOtherGroup);

    // The child runs this same test and takes the branch at the top.
    testsupport::ChildTest child;
    ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
}

// Run as a process of its own under strace by the test below; skipped in an ordinary run.
TEST(AtomicReplace, WritesTheFileNamedByItsEnvironment)
{
    const QString target = qEnvironmentVariable("TESSARO_TEST_REPLACE_TARGET");
    // Without the variable the run is an ordinary one, and the test has nothing to write.
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as the child of DataReachesTheDiskBeforeAndAfterTheRename";
    const testsupport::UseTempFileMode useMode(
        testsupport::kTempFileModes[qEnvironmentVariableIntValue("TESSARO_TEST_REPLACE_MODE")]);
    WriteFileAtomic(target, "new text");
}

TEST_F(SandboxTest, DataReachesTheDiskBeforeAndAfterTheRename)
{
    if (!testsupport::HasProgram(QStringLiteral("strace")))
        GTEST_SKIP() << "strace is not installed";
    for (int mode = 0; mode < int(std::size(testsupport::kTempFileModes)); ++mode) {
        SCOPED_TRACE(testsupport::kTempFileModes[mode].name);
        const QString target = sandbox.WriteFile(QStringLiteral("docs/show.ss"), "old text");
        const QString log = sandbox.FilePath(QStringLiteral("trace.log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARO_TEST_REPLACE_TARGET"), target);
        env.insert(QStringLiteral("TESSARO_TEST_REPLACE_MODE"), QString::number(mode));
        // The sanitizer's leak check cannot run under a tracer and would end the child with a failure.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        child.setProcessEnvironment(env);
        // -f follows every thread. Only opens, flushes, links and renames are traced. The child is
        // this executable, filtered down to the test above.
        child.start(QStringLiteral("strace"),
            { QStringLiteral("-f"), QStringLiteral("-e"),
                QStringLiteral("trace=openat,fsync,fdatasync,linkat,rename,renameat,renameat2"), QStringLiteral("-o"),
                log, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                QStringLiteral("--gtest_filter=AtomicReplace.WritesTheFileNamedByItsEnvironment") });
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray errors = child.readAllStandardError();
        // Containers often forbid ptrace; the test is skipped there rather than failed.
        if (errors.contains("ptrace") || errors.contains("Operation not permitted"))
            GTEST_SKIP() << "tracing is not permitted here: " << errors.constData();
        ASSERT_EQ(child.exitCode(), 0) << errors.constData();
        ASSERT_EQ(testsupport::ReadFileBytes(target), QByteArray("new text"));
        const QStringList lines = QString::fromUtf8(testsupport::ReadFileBytes(log)).split(u'\n');

        // The file: opened, flushed by its descriptor, renamed over the target; then the folder:
        // opened and flushed. A file opened without a name is known by the name it is linked to.
        const QRegularExpression opened(QStringLiteral("openat\\(AT_FDCWD, \"([^\"]*)\", ([^)]*)\\) += (\\d+)"));
        const QRegularExpression linked(
            QStringLiteral("linkat\\(AT_FDCWD, \"/proc/self/fd/(\\d+)\", AT_FDCWD, \"([^\"]*)\", .*\\) += 0"));
        const QRegularExpression flushed(QStringLiteral("f(?:data)?sync\\((\\d+)\\) += 0"));
        const QRegularExpression renamed(QStringLiteral("rename(?:at2?)?\\(.*\"([^\"]*)\", .*\"([^\"]*)\".*\\) += 0"));
        QHash<QString, qsizetype> openOf; // descriptor -> its open, as last opened
        QStringList names; // open -> the name its file has last
        QStringList steps;
        QList<qsizetype> syncs; // for each step, the open it flushed, or -1
        for (const QString& line : lines) {
            if (const QRegularExpressionMatch m = opened.match(line); m.hasMatch()) {
                // A reused descriptor number is bound to its newest open.
                openOf[m.captured(3)] = names.size();
                names << m.captured(1);
            } else if (const QRegularExpressionMatch m = linked.match(line);
                       m.hasMatch() && openOf.contains(m.captured(1))) {
                names[openOf[m.captured(1)]] = m.captured(2);
            } else if (const QRegularExpressionMatch m = flushed.match(line); m.hasMatch()) {
                steps << QString();
                // Records which open was flushed; a descriptor not seen opened maps to -1.
                syncs << openOf.value(m.captured(1), -1);
            } else if (const QRegularExpressionMatch m = renamed.match(line); m.hasMatch() && m.captured(2) == target) {
                steps << QStringLiteral("rename ") + m.captured(1);
                syncs << -1;
            }
        }
        // Names are resolved only after the whole log is read, so a flush that came before a later
        // linkat still shows the file's final name.
        for (qsizetype i = 0; i < steps.size(); ++i)
            if (syncs[i] >= 0)
                steps[i] = QStringLiteral("sync ") + names[syncs[i]];
        qsizetype rename = 0;
        while (rename < steps.size() && !steps[rename].startsWith(QStringLiteral("rename ")))
            ++rename;
        ASSERT_LT(rename, steps.size()) << qPrintable(steps.join(u'\n'));
        // At least one step must come before the rename, or the temporary file cannot have been
        // flushed.
        ASSERT_GE(rename, 1) << qPrintable(steps.join(u'\n'));
        // Strips the seven characters of "rename " to leave the source path.
        const QString temporary = steps[rename].mid(7);
        EXPECT_TRUE(steps.mid(0, rename).contains(QStringLiteral("sync ") + temporary))
            << qPrintable(steps.join(u'\n'));
        // The folder must be flushed after the rename, so that the new entry itself reaches the
        // disk.
        EXPECT_TRUE(steps.mid(rename).contains(QStringLiteral("sync ") + sandbox.FilePath(QStringLiteral("docs"))))
            << qPrintable(steps.join(u'\n'));
    }
}

// A folder that its file system cannot flush (the kernel's /proc answers EINVAL) counts as
// flushed for every caller; other failures still count, and so does a file that cannot be flushed.
TEST_F(SandboxTest, AFolderTheFileSystemCannotFlushIsNoFailure)
{
    const int folder = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The premise: fsync on a /proc folder answers EINVAL here.
    ASSERT_EQ(SyncFile(folder), EINVAL) << "/proc flushes its folders here";
    ::close(folder);
    // Both SyncFolder and SyncFolderOf, which flushes the file's folder, treat that EINVAL as
    // success; a missing folder still reports ENOENT.
    EXPECT_EQ(SyncFolder(QStringLiteral("/proc/self")), 0);
    EXPECT_EQ(SyncFolderOf(QStringLiteral("/proc/self/status")), 0);
    EXPECT_EQ(SyncFolder(sandbox.FilePath(QStringLiteral("missing"))), ENOENT);
    const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // The same EINVAL on a file still counts as a failure.
    EXPECT_EQ(SyncFile(file), EINVAL);
    ::close(file);
}

namespace {

class TWatcher : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TComponent*> removed;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        // Only removals are recorded, so the vector lists each component whose end was reported.
        if (operation == TOperation::opRemove)
            removed.push_back(component);
    }
};

} // namespace

TEST(Component, FreeNotificationTellsBothSidesOnce)
{
    TWatcher watcher(nullptr);
    auto* watched = new TWatcher(nullptr);
    watcher.FreeNotification(watched);
    // A second FreeNotification on the same component adds no second link; only one notice comes
    // below.
    watcher.FreeNotification(watched);
    // Only the address is compared once the object is gone.
    const auto watchedAddress = reinterpret_cast<std::uintptr_t>(watched);
    delete watched;
    ASSERT_EQ(watcher.removed.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(watcher.removed[0]), watchedAddress);

    // The watched side also learns of the watcher's end, and a dropped link tells nobody.
    TWatcher other(nullptr);
    {
        TWatcher shortLived(nullptr);
        // The link works both ways: when shortLived ends, other is told.
        shortLived.FreeNotification(&other);
    }
    EXPECT_EQ(other.removed.size(), 1u);
    auto* dropped = new TWatcher(nullptr);
    other.FreeNotification(dropped);
    // After RemoveFreeNotification, deleting dropped tells other nothing, and the count stays 1.
    other.RemoveFreeNotification(dropped);
    delete dropped;
    EXPECT_EQ(other.removed.size(), 1u);
}
