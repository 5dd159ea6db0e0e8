/*
 * Checks RenameNoReplace, which renames a file or folder only when nothing stands at the new path
 * and answers rrRenamed, rrTargetExists or rrFailed, filling the reason text only on failure. The
 * cases run in order and build on each other: c.txt exists only after the first case, and C.TXT is
 * the folder renamed from dir.
 */
#include "platform/shell/Shell.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

using testsupport::ReadFileBytes;
using testsupport::SandboxTest;

class RenameNoReplaceTest : public SandboxTest { };

TEST_F(RenameNoReplaceTest, RenamesButNeverReplacesWhatStandsAtTheNewPath)
{
    sandbox.WriteFile(QStringLiteral("f/a.txt"), "A");
    sandbox.WriteFile(QStringLiteral("f/b.txt"), "B");
    QDir().mkpath(sandbox.FilePath(QStringLiteral("f/dir")));
    const auto path = [&](const char* name) { return sandbox.FilePath(QStringLiteral("f/") + QLatin1String(name)); };

    const struct {
        const char* from;
        const char* to;
        TRenameResult expected;
    } cases[] = {
        { "a.txt", "c.txt", TRenameResult::rrRenamed }, { "c.txt", "b.txt", TRenameResult::rrTargetExists },
        { "c.txt", "dir", TRenameResult::rrTargetExists }, { "dir", "b.txt", TRenameResult::rrTargetExists },
        { "dir", "C.TXT", TRenameResult::rrRenamed }, // names differing in case are two names
        { "missing.txt", "d.txt", TRenameResult::rrFailed },
        { "C.TXT", "C.TXT/inside", TRenameResult::rrFailed }, // a folder into itself
    };
    // Each case checks the result and that the reason is empty exactly when the result is not
    // rrFailed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        QString reason;
        EXPECT_EQ(RenameNoReplace(path(c.from), path(c.to), &reason), c.expected);
        EXPECT_EQ(reason.isEmpty(), c.expected != TRenameResult::rrFailed) << reason.toStdString();
    }
    // Nothing was lost or overwritten.
    EXPECT_FALSE(QFile::exists(path("a.txt")));
    EXPECT_EQ(ReadFileBytes(path("c.txt")), "A");
    EXPECT_EQ(ReadFileBytes(path("b.txt")), "B");
    EXPECT_TRUE(QFileInfo(path("C.TXT")).isDir());
    EXPECT_FALSE(QFile::exists(path("dir")));
    EXPECT_FALSE(QFile::exists(path("d.txt")));
}
