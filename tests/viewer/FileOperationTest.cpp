// File operations on real files in a sandbox: copy, move, rename, delete, collisions.

#include "foundation/shell/QvFileOp.h"
#include "platform/dialogs/Dialogs.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

class FileOperationTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        previous_ = SetMessageHook([this](const TMessageRequest& request) {
            questions << request.text;
            return answer;
        });
    }
    void TearDown() override { SetMessageHook(previous_); }
    QByteArray Read(const QString& relative) { return testsupport::ReadFileBytes(sandbox.FilePath(relative)); }
    bool Exists(const QString& relative) { return QFile::exists(sandbox.FilePath(relative)); }

    QStringList questions;
    int answer = mrYes;

private:
    TMessageHook previous_;
};

TEST_F(FileOperationTest, CopyWithRenameOnCollisionReportsTheNewNames)
{
    const QString a = sandbox.WriteFile(QStringLiteral("src/x.jpg"), "new");
    const QString b = sandbox.WriteFile(QStringLiteral("src/y"), "why");
    sandbox.WriteFile(QStringLiteral("dst/x.jpg"), "old");
    sandbox.WriteFile(QStringLiteral("dst/x (2).jpg"), "older");
    sandbox.WriteFile(QStringLiteral("dst/y"), "y0");
    TQvFileOperation op;
    op.Operation = foCopy;
    op.Flags = fofRenameOnCollision | fofWantMappingHandle;
    op.FilesFrom()->Add(a);
    op.FilesFrom()->Add(b);
    op.FilesTo()->Add(sandbox.FilePath(QStringLiteral("dst")));
    op.NameMappings().push_back({ "kept", "kept" });
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(Read("dst/x.jpg"), "old");
    EXPECT_EQ(Read("dst/x (2).jpg"), "older");
    EXPECT_EQ(Read("dst/x (3).jpg"), "new");
    EXPECT_EQ(Read("dst/y (2)"), "why");
    ASSERT_EQ(op.NameMappings().size(), 3u);
    EXPECT_EQ(op.NameMappings()[1].NewPath, sandbox.FilePath(QStringLiteral("dst/x (3).jpg")));
    EXPECT_EQ(op.NameMappings()[2].OldPath, b);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(FileOperationTest, MoveAndRenameNeverReplaceWithoutAYes)
{
    struct Case {
        TFileOp op;
        unsigned flags;
        int answer;
        bool replaced;
        bool asked;
    };
    for (const Case& c : { Case { foMove, 0, mrNo, false, true }, Case { foRename, 0, mrNo, false, true },
             Case { foRename, 0, mrYes, true, true }, Case { foMove, fofNoConfirmation, mrNo, true, false } }) {
        questions.clear();
        answer = c.answer;
        const QString from = sandbox.WriteFile(QStringLiteral("a.txt"), "A");
        const QString to = sandbox.WriteFile(QStringLiteral("b.txt"), "B");
        TQvFileOperation op;
        op.Operation = c.op;
        op.Flags = c.flags;
        op.FilesFrom()->Add(from);
        op.FilesTo()->Add(to);
        EXPECT_EQ(op.Execute(), c.replaced);
        EXPECT_EQ(op.OperationAborted(), !c.replaced);
        EXPECT_EQ(Read("b.txt"), c.replaced ? "A" : "B");
        EXPECT_EQ(Exists("a.txt"), !c.replaced);
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        QFile::remove(from);
        QFile::remove(to);
    }
}

TEST_F(FileOperationTest, MoveIntoAFolderAndMultipleDestinations)
{
    const QString a = sandbox.WriteFile(QStringLiteral("a"), "1");
    const QString b = sandbox.WriteFile(QStringLiteral("b"), "2");
    QDir().mkpath(sandbox.FilePath(QStringLiteral("into")));
    TQvFileOperation op;
    op.Operation = foMove;
    op.FilesFrom()->Add(a);
    op.FilesTo()->Add(sandbox.FilePath(QStringLiteral("into")));
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(Read("into/a"), "1");

    TQvFileOperation multi;
    multi.Operation = foCopy;
    multi.Flags = fofMultiDestFiles;
    multi.FilesFrom()->Add(b);
    multi.FilesFrom()->Add(sandbox.FilePath(QStringLiteral("into")));
    multi.FilesTo()->Add(sandbox.FilePath(QStringLiteral("c")));
    multi.FilesTo()->Add(sandbox.FilePath(QStringLiteral("into2")));
    EXPECT_TRUE(multi.Execute());
    EXPECT_EQ(Read("c"), "2");
    EXPECT_EQ(Read("into2/a"), "1");
}

TEST_F(FileOperationTest, DeleteAsksAndMayGoToTheTrash)
{
    const QString a = sandbox.WriteFile(QStringLiteral("d/a"), "1");
    TQvFileOperation op;
    op.Operation = foDelete;
    op.FilesFrom()->Add(sandbox.FilePath(QStringLiteral("d")));
    answer = mrNo;
    EXPECT_FALSE(op.Execute());
    EXPECT_TRUE(op.OperationAborted());
    EXPECT_TRUE(QFile::exists(a));
    answer = mrYes;
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(Exists("d"));

    const QString t = sandbox.WriteFile(QStringLiteral("t.txt"), "trash me");
    TQvFileOperation undo;
    undo.Operation = foDelete;
    undo.Flags = fofAllowUndo | fofNoConfirmation;
    undo.FilesFrom()->Add(t);
    EXPECT_TRUE(undo.Execute());
    EXPECT_FALSE(QFile::exists(t));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/t.txt";
    EXPECT_EQ(testsupport::ReadFileBytes(trash), "trash me");
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(FileOperationTest, MissingSourceFails)
{
    TQvFileOperation op;
    op.Operation = foCopy;
    op.Flags = fofSilent;
    op.FilesFrom()->Add(sandbox.FilePath(QStringLiteral("none")));
    op.FilesTo()->Add(sandbox.FilePath(QStringLiteral("x")));
    EXPECT_FALSE(op.Execute());
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
