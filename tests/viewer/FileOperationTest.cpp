// File operations on real files in a sandbox: copy, move, rename, delete, collisions.

#include "foundation/shell/QvFileOp.h"
#include "platform/dialogs/Dialogs.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Fixture over a sandbox folder that swaps in a message hook: each question an operation asks is
// appended to questions and answered with answer. TearDown puts the previous hook back, so later
// tests do not inherit this one.
class FileOperationTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        // The hook reads answer when each question is asked, not when it is installed. A test can
        // therefore change answer between two Execute calls on the same operation, as the delete
        // test does.
        previous_ = SetMessageHook([this](const TMessageRequest& request) {
            questions << request.text;
            return answer;
        });
    }
    void TearDown() override { SetMessageHook(previous_); }
    // Read and Exists take paths relative to the sandbox, such as "dst/x.jpg".
    QByteArray Read(const QString& relative) { return testsupport::ReadFileBytes(sandbox.FilePath(relative)); }
    bool Exists(const QString& relative) { return QFile::exists(sandbox.FilePath(relative)); }

    QStringList questions;
    // Defaults to yes; cases that need a refusal set it before Execute.
    int answer = mrYes;

private:
    TMessageHook previous_;
};

// x.jpg meets both x.jpg and x (2).jpg in dst, so the copy is expected at x (3).jpg. y has no
// extension, so the suffix goes at the end: y (2). The files already in dst keep their contents.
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
    // The entry pushed before Execute is expected to stay at index 0. The two new mappings follow
    // in source order, so the size is 3, entry 1 belongs to x.jpg and entry 2 to y.
    op.NameMappings().push_back({ "kept", "kept" });
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(Read("dst/x.jpg"), "old");
    EXPECT_EQ(Read("dst/x (2).jpg"), "older");
    EXPECT_EQ(Read("dst/x (3).jpg"), "new");
    EXPECT_EQ(Read("dst/y (2)"), "why");
    ASSERT_EQ(op.NameMappings().size(), 3u);
    EXPECT_EQ(op.NameMappings()[1].NewPath, sandbox.FilePath(QStringLiteral("dst/x (3).jpg")));
    EXPECT_EQ(op.NameMappings()[2].OldPath, b);
    // Renaming on a collision must not ask anything.
    EXPECT_TRUE(questions.isEmpty());
}

// Cases: move and rename answered no keep both files. Rename answered yes replaces b.txt. With
// fofNoConfirmation the move replaces b.txt without asking, even though the answer is no.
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
        // The fixture's state is shared by every iteration, so the recorded questions and the
        // answer are reset for each case.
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
        // OperationAborted is expected to be true exactly when the target was left alone.
        EXPECT_EQ(op.OperationAborted(), !c.replaced);
        EXPECT_EQ(Read("b.txt"), c.replaced ? "A" : "B");
        EXPECT_EQ(Exists("a.txt"), !c.replaced);
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        // Both files are removed so that the next case writes a fresh a.txt and b.txt. After a
        // replacing case, a.txt is already gone and that remove does nothing.
        QFile::remove(from);
        QFile::remove(to);
    }
}

// When the single destination is an existing folder, the moved file lands inside it under its own
// name.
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
    // With fofMultiDestFiles, each FilesTo entry pairs by position with a FilesFrom entry: b goes
    // to the file c, and the folder into goes to into2. into2/a therefore holds the file moved in
    // the first half.
    multi.Flags = fofMultiDestFiles;
    multi.FilesFrom()->Add(b);
    multi.FilesFrom()->Add(sandbox.FilePath(QStringLiteral("into")));
    multi.FilesTo()->Add(sandbox.FilePath(QStringLiteral("c")));
    multi.FilesTo()->Add(sandbox.FilePath(QStringLiteral("into2")));
    EXPECT_TRUE(multi.Execute());
    EXPECT_EQ(Read("c"), "2");
    EXPECT_EQ(Read("into2/a"), "1");
}

// The same operation runs twice: the first Execute is refused, so it aborts and d/a survives. The
// second is answered yes and removes the whole folder d.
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
    // fofNoConfirmation means this delete asks nothing, so the two questions counted at the end
    // both come from the first operation. fofAllowUndo is expected to put the file in the
    // Trash/files folder under the writable generic data location.
    undo.Flags = fofAllowUndo | fofNoConfirmation;
    undo.FilesFrom()->Add(t);
    EXPECT_TRUE(undo.Execute());
    EXPECT_FALSE(QFile::exists(t));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/t.txt";
    EXPECT_EQ(testsupport::ReadFileBytes(trash), "trash me");
    EXPECT_EQ(questions.size(), 2);
}

// With fofSilent and a source that does not exist, Execute fails without asking anything.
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

// A zero-interval timer samples the top-level widgets and records the title and label of any
// QProgressDialog. Its timeouts only arrive while Execute runs the event loop, so the window is
// seen only if the operation processes events while it is up.
TEST_F(FileOperationTest, TheProgressWindowHasItsTitleAndNamesFilesUnlessAskedNotTo)
{
    struct Case {
        unsigned flags;
        bool window;
        QString label;
    };
    const QString a = sandbox.WriteFile(QStringLiteral("src/a.jpg"), "A");
    for (const Case& c : { Case { 0, true, QStringLiteral("Copying \"a.jpg\"") },
             Case { fofSimpleProgress, true, QStringLiteral("Copying...") }, Case { fofSilent, false, QString() } }) {
        QStringList titles, labels;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(widget)) {
                    titles << progress->windowTitle();
                    labels << progress->labelText();
                }
        });
        watch.start(0);
        TQvFileOperation op;
        op.Operation = foCopy;
        // fofRenameOnCollision keeps the second and third cases from being asked about the dst.jpg
        // left by the first case.
        op.Flags = c.flags | fofRenameOnCollision;
        op.ProgressTitle = QStringLiteral("Saving the pictures");
        op.FilesFrom()->Add(a);
        op.FilesTo()->Add(sandbox.FilePath(QStringLiteral("dst.jpg")));
        EXPECT_TRUE(op.Execute());
        watch.stop();
        // A window is expected for each case except the fofSilent one. The flags are printed to
        // tell which case failed.
        EXPECT_EQ(!titles.isEmpty(), c.window) << c.flags;
        if (c.window) {
            EXPECT_EQ(titles.front(), QStringLiteral("Saving the pictures"));
            EXPECT_EQ(labels.front(), c.label);
        }
    }
}

TEST_F(FileOperationTest, AWildcardTakesFilesOnlyWhenAskedTo)
{
    sandbox.WriteFile(QStringLiteral("src/a.jpg"), "A");
    sandbox.WriteFile(QStringLiteral("src/b.png"), "B");
    sandbox.WriteFile(QStringLiteral("src/folder.jpg/c"), "C");
    for (const unsigned flags : { unsigned(fofFilesOnly), 0u }) {
        const QString target = sandbox.FilePath(QStringLiteral("dst%1").arg(flags));
        QDir().mkpath(target);
        TQvFileOperation op;
        op.Operation = foCopy;
        op.Flags = flags | fofSilent;
        op.FilesFrom()->Add(sandbox.FilePath(QStringLiteral("src/*.jpg")));
        op.FilesTo()->Add(target);
        EXPECT_TRUE(op.Execute());
        const QStringList expected = flags ? QStringList { "a.jpg" } : QStringList { "a.jpg", "folder.jpg" };
        // entryList sorts by name by default, so the folder case compares against a.jpg then
        // folder.jpg.
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
    }
}

// Each case copies into its own new<n>/deeper, so the folder is always missing. With no flag, one
// question decides the copy: no aborts and yes creates the folders. fofNoConfirmMkDir creates them
// without asking.
TEST_F(FileOperationTest, AMissingTargetFolderIsMadeOnlyWithAYesOrTheFlag)
{
    const QString a = sandbox.WriteFile(QStringLiteral("a.txt"), "A");
    struct Case {
        unsigned flags;
        int answer;
        bool copied;
        int questions;
    };
    int n = 0;
    for (const Case& c : { Case { 0, mrNo, false, 1 }, Case { 0, mrYes, true, 1 }, Case { fofNoConfirmMkDir, mrNo, true, 0 } }) {
        questions.clear();
        answer = c.answer;
        const QString target = sandbox.FilePath(QStringLiteral("new%1/deeper/a.txt").arg(n++));
        TQvFileOperation op;
        op.Operation = foCopy;
        op.Flags = c.flags | fofSilent;
        op.FilesFrom()->Add(a);
        op.FilesTo()->Add(target);
        EXPECT_EQ(op.Execute(), c.copied);
        EXPECT_EQ(QFile::exists(target), c.copied);
        EXPECT_EQ(op.OperationAborted(), !c.copied);
        EXPECT_EQ(questions.size(), c.questions);
    }
}

} // namespace
