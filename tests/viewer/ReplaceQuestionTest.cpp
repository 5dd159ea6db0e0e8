// The question an editor's output build asks before it replaces files of the user's: asked on a
// real work thread under its progress window, answered through the message hook, and answered as
// the program answers its boxes, on stderr or by the user at the box.

#include "viewer/output/ReplaceQuestion.h"
#include "editor/Main.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/threads/Thread.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/QvWorkThreadProgress.h"
#include "viewer/StartUp.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// A build's stand-in: asks the question once, on its work thread.
class TAskingTask : public ComObject<IExecutableCode> {
public:
    TAskingTask(TReplaceQuestion question, QStringList paths)
        : question_(std::move(question))
        , paths_(std::move(paths))
    {
    }
    void Terminate() override { }
    bool Terminated() override { return false; }
    TTaskProgressEvent GetOnProgress() override { return onProgress_; }
    void SetOnProgress(TTaskProgressEvent value) override { onProgress_ = std::move(value); }
    void Execute() override
    {
        askedOnWorkThread = !IsMainThread();
        answer = question_(paths_);
    }

    // Written on the work thread, read once the progress window has waited for it.
    bool askedOnWorkThread = false;
    std::optional<bool> answer;

private:
    TReplaceQuestion question_;
    QStringList paths_;
    TTaskProgressEvent onProgress_;
};

// Asks the question of a build into folder as a build does, under its progress window; none when
// the task failed.
std::optional<bool> AskFromWorkThread(const QString& folder, const QStringList& paths)
{
    auto task = MakeComObject<TAskingTask>(ReplaceQuestionBox(folder), paths);
    EXPECT_EQ(ExecuteWithProgress(QStringLiteral("Creating output slide show"), task, 3), 0);
    EXPECT_TRUE(task->askedOnWorkThread);
    return task->answer;
}

// The files of the user's in an output folder, as a build names them.
QStringList UserFiles(const QString& folder, int count)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i)
        paths << QStringLiteral("%1/Images/p%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
    return paths;
}

class ReplaceQuestionTest : public testsupport::SandboxTest {
protected:
    const QString folder = sandbox.FilePath(QStringLiteral("Trip"));
};

TEST_F(ReplaceQuestionTest, OneBoxOnTheGuiThreadWhileTheWorkThreadWaitsForItsAnswer)
{
    const QStringList paths = UserFiles(folder, 3);
    for (const auto& [answer, replace] : { std::pair { mrYes, true }, std::pair { mrCancel, false } }) {
        SCOPED_TRACE(testing::Message() << "answer " << answer);
        QList<TMessageRequest> requests;
        bool onGuiThread = false;
        bool overProgressWindow = false;
        const TMessageHook previous = SetMessageHook([&](const TMessageRequest& request) {
            requests << request;
            onGuiThread = IsMainThread();
            overProgressWindow = qobject_cast<TWorkThreadProgressForm*>(QApplication::activeModalWidget()) != nullptr;
            return int(answer);
        });
        const std::optional<bool> answered = AskFromWorkThread(folder + u'/', paths);
        SetMessageHook(previous);
        EXPECT_EQ(answered, replace);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_TRUE(onGuiThread);
        EXPECT_TRUE(overProgressWindow);
        const TMessageRequest& box = requests.front();
        EXPECT_EQ(box.text,
            QStringLiteral("This build would replace 3 files in \"%1\" that no earlier build of it wrote:\n"
                           "%2\n%3\n%4\nReplace them?")
                .arg(folder, paths[0], paths[1], paths[2]));
        EXPECT_EQ(box.type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(box.buttons, TMsgDlgButtons(mbYes | mbCancel));
        EXPECT_EQ(box.captions, (QMap<TMsgDlgBtn, QString> { { mbYes, QStringLiteral("Replace") } }));
        EXPECT_EQ(box.defaultButton, std::optional(mbCancel));
    }
}

TEST_F(ReplaceQuestionTest, TheBoxCountsEveryFileAndListsTheFirstFive)
{
    const struct {
        int files;
        QString listed; // after the first line
    } cases[] = {
        { 1, QStringLiteral("%1/Images/p01.jpg\nReplace it?") },
        { 5,
            QStringLiteral("%1/Images/p01.jpg\n%1/Images/p02.jpg\n%1/Images/p03.jpg\n%1/Images/p04.jpg\n"
                           "%1/Images/p05.jpg\nReplace them?") },
        { 7,
            QStringLiteral("%1/Images/p01.jpg\n%1/Images/p02.jpg\n%1/Images/p03.jpg\n%1/Images/p04.jpg\n"
                           "%1/Images/p05.jpg\nand 2 more\nReplace them?") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.files << " files");
        QString text;
        const TMessageHook previous = SetMessageHook([&](const TMessageRequest& request) {
            text = request.text;
            return int(mrCancel);
        });
        EXPECT_FALSE(ReplaceQuestionBox(folder)(UserFiles(folder, c.files)));
        SetMessageHook(previous);
        const QString count = c.files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(c.files);
        EXPECT_EQ(text,
            QStringLiteral("This build would replace %1 in \"%2\" that no earlier build of it wrote:\n")
                    .arg(count, folder)
                + c.listed.arg(folder));
    }
}

// How the program's boxes are answered: printed on stderr (TESSARO_DIALOGS=stderr), or by the
// user at the box, who presses Enter or clicks Replace.
enum class TBoxAnswer { baStderr, baEnter, baReplace };

struct TEditorRun {
    std::optional<bool> answer;
    QString err; // what the run printed on stderr
    QStringList buttons; // of the modal box, sorted
    QString defaultButton;
};

// Runs the editor as the program does (RunRoles, its boxes passing the program's hook) and asks
// the question from a work thread while the editor is up.
TEditorRun AskInTheEditor(TBoxAnswer how, const QString& folder, const QStringList& paths, const QString& errFile)
{
    const QByteArray oldDialogs = qgetenv("TESSARO_DIALOGS");
    qputenv("TESSARO_DIALOGS", how == TBoxAnswer::baStderr ? "stderr" : "");
    QStringList oldParams;
    for (int i = 0; i <= ParamCount(); ++i)
        oldParams << ParamStr(i);
    SetCommandLineParams({ QCoreApplication::applicationFilePath() });

    TEditorRun run;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        user.stop();
        for (QAbstractButton* button : box->buttons())
            run.buttons << button->text();
        std::sort(run.buttons.begin(), run.buttons.end());
        if (box->defaultButton())
            run.defaultButton = box->defaultButton()->text();
        if (how == TBoxAnswer::baReplace) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == u"Replace")
                    button->click();
        } else {
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    user.start(20);
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMainForm*>(widget); form && form->isVisible()) {
                editor.stop();
                run.answer = AskFromWorkThread(folder, paths);
                form->close();
            }
    });
    editor.start(50);
    // Bounded: an editor that never shows, or a box nobody answers, ends the run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QCoreApplication::exit(7);
    });
    guard.start(30000);

    const int status = testsupport::WithStderrInto(errFile, [] { return RunRoles(); });
    SetCommandLineParams(oldParams);
    qputenv("TESSARO_DIALOGS", oldDialogs);
    EXPECT_EQ(status, 0);
    run.err = QString::fromUtf8(testsupport::ReadFileBytes(errFile));
    return run;
}

TEST_F(ReplaceQuestionTest, TheProgramsBoxesTakeCancelUnlessTheUserChoosesReplace)
{
    const QStringList paths = UserFiles(folder, 2);
    const QString text
        = QStringLiteral("This build would replace 2 files in \"%1\" that no earlier build of it wrote:\n"
                         "%2\n%3\nReplace them?")
              .arg(folder, paths[0], paths[1]);
    const struct {
        TBoxAnswer how;
        bool replace;
    } cases[] = { { TBoxAnswer::baStderr, false }, { TBoxAnswer::baEnter, false }, { TBoxAnswer::baReplace, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answered by " << int(c.how));
        const TEditorRun run = AskInTheEditor(c.how, folder, paths, sandbox.FilePath(QStringLiteral("err.txt")));
        EXPECT_EQ(run.answer, c.replace);
        if (c.how == TBoxAnswer::baStderr) {
            EXPECT_TRUE(run.err.contains(text + u'\n')) << qPrintable(run.err);
            EXPECT_TRUE(run.buttons.isEmpty());
        } else {
            EXPECT_EQ(run.buttons, (QStringList { "Cancel", "Replace" }));
            EXPECT_EQ(run.defaultButton, QStringLiteral("Cancel"));
        }
    }
}

} // namespace
