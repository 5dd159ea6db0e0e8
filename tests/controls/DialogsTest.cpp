/*
 * GoogleTest cases for the parameter-info window, a dialog with a size grip, and the folder
 * browser. Sandbox fixtures give each test its own temporary folders. Modal dialogs are driven
 * from callbacks that queue accept or reject on a zero-delay timer, so the modal loop is running
 * before the dialog closes. The ParamInfo fixture frees the shared window after each test, so no
 * test sees another's window.
 */
#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvBrowse2.h"
#include "controls/forms/QvParamInfo.h"
#include "controls/forms/QvSizeableGripDialog.h"
#include "controls/buttons/TbButton97.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileSystemModel>
#include <QTreeView>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

using testsupport::SandboxTest;

namespace {

// Registry path under which the window stores its placement, in the ParamInfo subkey.
const QString kPath = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\Options");

// A missing item gives an empty string, so a comparison also catches absent cells.
QStringList Row(QTableWidget* grid, int row)
{
    QStringList cells;
    for (int col = 0; col < grid->columnCount(); ++col)
        cells << (grid->item(row, col) ? grid->item(row, col)->text() : QString());
    return cells;
}

} // namespace

class ParamInfo : public SandboxTest {
protected:
    // Freed in TearDown as well, so a failed assertion halfway still leaves no window behind.
    void TearDown() override { FreeParamInfo(); }
};

TEST_F(ParamInfo, ShowsOneWindowFilledOnceAndKeepsItsPlacement)
{
    // The bar-separated text alternates name and description, so four words give two rows.
    ShowParamInfo(kPath, QStringLiteral("ParamInfo"), QStringLiteral("Macros"),
        QStringLiteral("&fn|file name|&fN|file name w/o extension|"), 340, 410);
    TQvParamInfoForm* form = ParamInfoForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(340, 410));
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("Macros"));
    ASSERT_EQ(form->InfoGrid->rowCount(), 2);
    EXPECT_EQ(Row(form->InfoGrid, 0), (QStringList { "&fn", "file name" }));
    EXPECT_EQ(Row(form->InfoGrid, 1), (QStringList { "&fN", "file name w/o extension" }));
    EXPECT_EQ(form->InfoGrid->columnWidth(0), form->InfoGrid->width() / 2);
    EXPECT_EQ(form->CloseBtn->Caption(), QStringLiteral("Close"));

    // A second call only shows the window again.
    form->hide();
    // While the window exists, the new caption, rows and size are ignored.
    ShowParamInfo(kPath, QStringLiteral("ParamInfo"), QStringLiteral("Other"), QStringLiteral("a|b"), 100, 100);
    EXPECT_EQ(ParamInfoForm(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("Macros"));

    // Freeing stores the placement; the next window is built anew and takes it.
    form->resize(360, 420);
    FreeParamInfo();
    EXPECT_EQ(ParamInfoForm(), nullptr);
    TRegistry registry;
    EXPECT_TRUE(registry.OpenKeyReadOnly(kPath + QStringLiteral("\\ParamInfo")));
    ShowParamInfo(kPath, QStringLiteral("ParamInfo"), QStringLiteral("Again"), QStringLiteral("a|b|c"), 100, 100);
    form = ParamInfoForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("Again"));
    EXPECT_EQ(form->size(), QSize(360, 420));
    // An odd last word has no row.
    ASSERT_EQ(form->InfoGrid->rowCount(), 1);
    EXPECT_EQ(Row(form->InfoGrid, 0), (QStringList { "a", "b" }));
}

TEST(GripDialog, HasASizeGripInTheCorner)
{
    TSizeableGripDialogForm dialog;
    dialog.resize(300, 200);
    SetDefaultGuiFont(&dialog);
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    EXPECT_NE(dialog.findChild<QSizeGrip*>(), nullptr);
    const QRect grip = dialog.GripRect();
    const QRect hit = dialog.GripHitRect();
    // QRect's bottomRight is inclusive, so a 300 by 200 dialog ends at (299, 199).
    EXPECT_EQ(grip.bottomRight(), QPoint(299, 199));
    EXPECT_EQ(hit.bottomRight(), QPoint(299, 199));
    EXPECT_TRUE(grip.contains(hit));
    EXPECT_EQ(hit.width(), grip.width() / 2);
}

class BrowseFolder : public SandboxTest { };

TEST_F(BrowseFolder, ProtectedFoldersCannotBeDeleted)
{
    // The root, the home folder with or without a trailing slash, and the empty path are
    // protected; a sandbox path is not, even one that does not exist.
    EXPECT_TRUE(IsProtectedFolder(QStringLiteral("/")));
    EXPECT_TRUE(IsProtectedFolder(QDir::homePath()));
    EXPECT_TRUE(IsProtectedFolder(QDir::homePath() + QStringLiteral("/")));
    EXPECT_TRUE(IsProtectedFolder(QString()));
    EXPECT_FALSE(IsProtectedFolder(sandbox.FilePath(QStringLiteral("photos"))));
}

TEST_F(BrowseFolder, OkReturnsTheChoiceAndCancelLeavesTheFolder)
{
    QDir().mkpath(sandbox.FilePath(QStringLiteral("a/b")));
    const QString start = sandbox.FilePath(QStringLiteral("a"));
    const QString target = sandbox.FilePath(QStringLiteral("a/b"));

    QString folder = start;
    bool sawForm = false;
    // The callback runs with a null sender before the dialog's loop; rejecting leaves folder
    // untouched, while accepting writes the selected path back.
    EXPECT_FALSE(BrowseForFolder(
        QStringLiteral("Pick"), QStringLiteral("Choose a folder"), folder, [&](QObject* sender, TBrowseForm2* form) {
            EXPECT_EQ(sender, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Pick"));
            EXPECT_EQ(form->TextLabel->text(), QStringLiteral("Choose a folder"));
            EXPECT_EQ(form->SelectedPath(), start);
            EXPECT_TRUE(form->OKBtn->isEnabled());
            EXPECT_TRUE(form->DeleteBtn->isEnabled());
            sawForm = true;
            QTimer::singleShot(0, form, &QDialog::reject);
        }));
    EXPECT_TRUE(sawForm);
    EXPECT_EQ(folder, start);

    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Pick"), QString(), folder, [&](QObject*, TBrowseForm2* form) {
        form->SetSelectedPath(target);
        QTimer::singleShot(0, form, &QDialog::accept);
    }));
    EXPECT_EQ(folder, target);
}

TEST_F(BrowseFolder, WithoutAFolderTheTreeOpensAtHomeBelowTheRoot)
{
    const QString home = sandbox.FilePath(QStringLiteral("home/someone"));
    QDir().mkpath(home);
    const QByteArray previousHome = qgetenv("HOME");
    // HOME is redirected to a sandbox folder so the home fallback can be checked, and restored at
    // the end.
    qputenv("HOME", home.toLocal8Bit());
    // Both an empty folder and one that does not exist open at home and, on reject, leave folder
    // as given.
    for (const QString& given : { QString(), sandbox.FilePath(QStringLiteral("gone")) }) {
        QString folder = given;
        EXPECT_FALSE(BrowseForFolder(QStringLiteral("Pick"), QString(), folder, [&](QObject*, TBrowseForm2* form) {
            EXPECT_EQ(form->SelectedPath(), home) << given.toStdString();
            EXPECT_TRUE(form->OKBtn->isEnabled());
            // The whole file system is still there above it.
            const QModelIndex root = form->ShellTree->model()->index(0, 0, form->ShellTree->rootIndex());
            EXPECT_EQ(root.data(QFileSystemModel::FilePathRole).toString(), QStringLiteral("/"));
            QTimer::singleShot(0, form, &QDialog::reject);
        }));
        EXPECT_EQ(folder, given);
    }
    qputenv("HOME", previousHome);
}

TEST_F(BrowseFolder, NewFolderAndDeleteWithConfirmation)
{
    QDir().mkpath(sandbox.FilePath(QStringLiteral("work/old")));
    TBrowseForm2 form;
    form.SetSelectedPath(sandbox.FilePath(QStringLiteral("work")));
    form.UpdateButtons();
    form.CreateNewBtnClick();
    EXPECT_TRUE(QDir(sandbox.FilePath(QStringLiteral("work/New Folder"))).exists());
    EXPECT_EQ(form.SelectedPath(), sandbox.FilePath(QStringLiteral("work/New Folder")));

    QStringList asked;
    bool answer = false;
    // The ConfirmDelete hook stands in for the question: answering false keeps the folder,
    // answering true deletes it.
    form.ConfirmDelete = [&](const QString& path) {
        asked << path;
        return answer;
    };
    const QString old = sandbox.FilePath(QStringLiteral("work/old"));
    form.SetSelectedPath(old);
    form.DeleteBtnClick();
    EXPECT_EQ(asked, QStringList { old });
    EXPECT_TRUE(QDir(old).exists());
    answer = true;
    form.DeleteBtnClick();
    EXPECT_FALSE(QDir(old).exists());

    // The home folder is refused without a question.
    asked.clear();
    // For the home folder the delete button is disabled and DeleteBtnClick returns without calling
    // ConfirmDelete.
    form.SetSelectedPath(QDir::homePath());
    form.UpdateButtons();
    EXPECT_FALSE(form.DeleteBtn->isEnabled());
    form.DeleteBtnClick();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QDir::home().exists());
}
