// Saving a show document over an earlier one: a save that dies part-way, the temporary files of
// writers that died and of writers still running, and the longest names a folder takes. Each
// case runs with replacement files that start unnamed and with the named fallback.

#include "foundation/documents/SlideShow4.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TempFileModes.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::ReadFileBytes;

namespace {

// What a stopped writer has written of its document.
constexpr qint64 kWrittenBytes = 64 * 1024;

class DocumentSaveTest : public testsupport::SandboxTest {
protected:
    // Saves a show of one slide to path; returns the file's bytes.
    static QByteArray SaveShow(const QString& path, const QString& slide)
    {
        TSlideShow show;
        show.AddFile(slide);
        show.SaveToFile(path);
        return ReadFileBytes(path);
    }

    static QStringList Entries(const QString& folder, QDir::Filters hidden)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | hidden, QDir::Name);
    }
    static QStringList HiddenEntries(const QString& folder)
    {
        return Entries(folder, QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
    }

    // Starts a child that saves a large show to document and waits until it stands stopped
    // part-way through writing it; none when it does not.
    static std::unique_ptr<testsupport::ChildTest> StartStoppedWriter(
        const QString& document, const testsupport::TempFileMode& mode)
    {
        auto writer = std::make_unique<testsupport::ChildTest>(QStringList {
            QStringLiteral("TESSARO_DOCUMENT=") + document,
            QStringLiteral("TESSARO_UNNAMED=") + QString::number(int(mode.unnamed)),
        });
        testsupport::WaitFor([&] { return writer->Stopped() || writer->Pid() == 0; }, 60s);
        if (writer->Stopped() && writer->HoldsFileIn(QFileInfo(document).absolutePath(), kWrittenBytes))
            return writer;
        ADD_FAILURE() << "the writer did not stop part-way: " << qPrintable(writer->Output());
        return nullptr;
    }
};

} // namespace

// A save killed while it writes leaves the earlier document whole and nothing visible beside it.
// What a dead writer left goes with the next save of the same document, while the file of a writer
// that still runs stays.
TEST_F(DocumentSaveTest, ASaveKilledPartWayLeavesTheEarlierDocument)
{
    if (testsupport::RunsInChild()) {
        AllowUnnamedTempFiles = testsupport::ChildValue("TESSARO_UNNAMED") == u"1";
        TSlideShow show;
        for (int i = 0; i < 5000; ++i)
            show.AddFile(QStringLiteral("slide-%1.jpg").arg(i));
        testsupport::StopOnWritingPast(kWrittenBytes);
        show.SaveToFile(testsupport::ChildValue("TESSARO_DOCUMENT"));
        ADD_FAILURE() << "the save was not stopped";
        return;
    }
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        SCOPED_TRACE(mode.name);
        const testsupport::UseTempFileMode useMode(mode);
        const QString folder = sandbox.FilePath(QString::fromLatin1(mode.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString document = folder + QStringLiteral("/show.ss");
        const QByteArray earlier = SaveShow(document, QStringLiteral("earlier.jpg"));

        QStringList dead;
        {
            auto killed = StartStoppedWriter(document, mode);
            ASSERT_TRUE(killed);
            killed->Kill();
            EXPECT_EQ(ReadFileBytes(document), earlier);
            EXPECT_EQ(Entries(folder, {}), QStringList { QStringLiteral("show.ss") });
            dead = HiddenEntries(folder);
            EXPECT_EQ(dead.size(), mode.unnamed ? 0 : 1) << qPrintable(dead.join(u' '));
        }

        auto running = StartStoppedWriter(document, mode);
        ASSERT_TRUE(running);
        const QStringList held = HiddenEntries(folder);
        EXPECT_EQ(held.size(), mode.unnamed ? 0 : 1) << qPrintable(held.join(u' '));
        for (const QString& name : dead)
            EXPECT_FALSE(held.contains(name)) << qPrintable(name);
        const QByteArray saved = SaveShow(document, QStringLiteral("saved.jpg"));
        EXPECT_EQ(HiddenEntries(folder), held);

        running->Kill();
        EXPECT_EQ(ReadFileBytes(document), saved);
        SaveShow(document, QStringLiteral("last.jpg"));
        EXPECT_EQ(Entries(folder, QDir::Hidden), QStringList { QStringLiteral("show.ss") });
    }
}

// A name of 255 bytes (the most a folder takes) in characters of three bytes each: the temporary
// name made from it still fits, cut between two characters.
TEST_F(DocumentSaveTest, TheLongestNameSaves)
{
    const QString name = QString(84, QChar(0x8A66)) + QStringLiteral(".ss");
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        SCOPED_TRACE(mode.name);
        const testsupport::UseTempFileMode useMode(mode);
        const QString folder = sandbox.FilePath(QString::fromLatin1(mode.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString document = folder + u'/' + name;
        SaveShow(document, QStringLiteral("first.jpg"));
        SaveShow(document, QStringLiteral("second.jpg"));
        TSlideShow loaded;
        loaded.LoadFromFile(document);
        ASSERT_EQ(loaded.Count(), 1);
        EXPECT_EQ(loaded.Items(0)->FileName(), QStringLiteral("second.jpg"));
        EXPECT_EQ(Entries(folder, QDir::Hidden), QStringList { name });
    }
}

// Where the file system has no locks (flock answers ENOLCK) or no /proc to name an unnamed file
// through (linkat fails), saves still work, and the content and permissions of the document are
// whole, and so are its owner and group where the super-user runs the tests; where a new temporary
// cannot be locked for another reason, the save fails and leaves nothing. A lockless file system
// cannot tell a live writer's file from a dead one's: it stays.
TEST_F(DocumentSaveTest, SavesWithoutLocksOrProcLeaveNoTemporaries)
{
    if (testsupport::RunsInChild()) {
        const QString document = testsupport::ChildValue("TESSARO_DOCUMENT");
        const bool saves = testsupport::ChildValue("TESSARO_SAVES") == u"1";
        for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
            SCOPED_TRACE(mode.name);
            const testsupport::UseTempFileMode useMode(mode);
            const QString slide = QString::fromLatin1(mode.name) + QStringLiteral(".jpg");
            try {
                SaveShow(document, slide);
                EXPECT_TRUE(saves) << "saved";
            } catch (const Exception& error) {
                EXPECT_FALSE(saves) << qPrintable(error.Message());
            }
        }
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    const struct {
        const char* what;
        QStringList injections;
        bool saves;
    } cases[] = {
        { "no locks", { "flock:error=ENOLCK" }, true },
        { "locks failing", { "flock:error=EIO" }, false },
        { "no /proc", { "linkat:error=ENOENT" }, true },
        { "no /proc, no copy in the kernel", { "linkat:error=ENOENT", "copy_file_range:error=EXDEV" }, true },
    };
    const QString live = QStringLiteral(".show.ss.tessaro-Live1234");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = sandbox.FilePath(QString::fromLatin1(c.what));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString document = folder + QStringLiteral("/show.ss");
        const QByteArray earlier = SaveShow(document, QStringLiteral("earlier.jpg"));
        ASSERT_EQ(::chmod(QFile::encodeName(document).constData(), 0604), 0);
        const bool givenAway = ::geteuid() == 0 && ::chown(QFile::encodeName(document).constData(), 4321, 5432) == 0;
        const bool lockless = c.injections.first().startsWith(u"flock");
        if (lockless)
            sandbox.WriteFile(QString::fromLatin1(c.what) + u'/' + live, "a live writer's");

        testsupport::ChildTest child(
            { QStringLiteral("TESSARO_DOCUMENT=") + document,
                QStringLiteral("TESSARO_SAVES=") + QString::number(int(c.saves)), testsupport::WithoutLeakCheck() },
            {}, testsupport::StraceInjecting(c.injections));
        ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());

        QStringList expected = { QStringLiteral("show.ss") };
        if (lockless)
            expected.prepend(live);
        EXPECT_EQ(Entries(folder, QDir::Hidden), expected);
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(document).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        if (givenAway) {
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 5432u);
        }
        if (!c.saves) {
            EXPECT_EQ(ReadFileBytes(document), earlier);
            continue;
        }
        TSlideShow saved;
        saved.LoadFromFile(document);
        ASSERT_EQ(saved.Count(), 1);
        EXPECT_EQ(saved.Items(0)->FileName(), QStringLiteral("named.jpg"));
    }
}
