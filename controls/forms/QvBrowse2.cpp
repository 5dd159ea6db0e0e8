/*
 * Implements a modal folder chooser: a file-system model lists only directories and drives in a
 * one-column tree. A change of selection refreshes the buttons through a zero-delay timer. The
 * new-folder button creates a uniquely named folder and opens it for renaming. Delete asks through
 * ConfirmDelete, then moves the folder to the trash. IsProtectedFolder compares cleaned absolute
 * paths and gates both the delete button's enabled state and the delete itself. BrowseForFolder
 * builds the form, preselects a folder and lets a callback adjust it, and writes the choice back
 * only on OK.
 */
#include "controls/forms/QvBrowse2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

#include "controls/buttons/TbButton97.h"

namespace {

QString CleanFolder(const QString& path)
{
    // Makes the path absolute and removes redundant separators and "." or ".." parts, so different
    // spellings of one folder compare equal; symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QImage FolderGlyph(bool cross)
{
    // Small pictures drawn here: a folder, with a plus or a cross.
    QImage image(16, 16, QImage::Format_ARGB32);
    // QImage does not clear its pixels, so without the fill the unused corners would hold
    // arbitrary data.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(240, 200, 80));
    // The folder's body is 12x9 pixels from (1,4), with a 5x2 tab above it at (1,2).
    p.drawRect(1, 4, 12, 9);
    p.drawRect(1, 2, 5, 2);
    p.setPen(QPen(cross ? QColor(200, 0, 0) : QColor(0, 128, 0), 2));
    // The cross is two diagonals in the lower-right corner; the plus is a vertical and a
    // horizontal line crossing near (11,11).
    if (cross) {
        p.drawLine(9, 9, 14, 14);
        p.drawLine(14, 9, 9, 14);
    } else {
        p.drawLine(11, 8, 11, 15);
        p.drawLine(8, 11, 15, 11);
    }
    return image;
}

} // namespace

bool IsProtectedFolder(const QString& path)
{
    // An empty path counts as protected, so nothing is deleted when nothing is selected.
    if (path.isEmpty())
        return true;
    const QString folder = CleanFolder(path);
    if (folder == QDir::rootPath() || folder == CleanFolder(QDir::homePath()))
        return true;
    const QStandardPaths::StandardLocation userFolders[] = {
        QStandardPaths::DesktopLocation,
        QStandardPaths::DocumentsLocation,
        QStandardPaths::MusicLocation,
        QStandardPaths::MoviesLocation,
        QStandardPaths::PicturesLocation,
        QStandardPaths::DownloadLocation,
        QStandardPaths::PublicShareLocation,
        QStandardPaths::TemplatesLocation,
    };
    for (auto location : userFolders) {
        const QString user = QStandardPaths::writableLocation(location);
        // An empty location is skipped, because it would clean to the current working directory's
        // path and protect that folder.
        if (!user.isEmpty() && CleanFolder(user) == folder)
            return true;
    }
    // The root of each mounted volume is protected, so a drive or mount point itself can never be
    // removed.
    const auto volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& volume : volumes)
        if (CleanFolder(volume.rootPath()) == folder)
            return true;
    return false;
}

TBrowseForm2::TBrowseForm2(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Browse for Folder"));
    resize(328, 344);

    TextLabel = new QLabel(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setGeometry(11, 12, 306, 13);

    FModel = new QFileSystemModel(this);
    // AllDirs lists folders and no files, NoDotAndDotDot hides "." and "..", and Drives adds drive
    // roots on platforms that have them.
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Writable, so that mkdir and renaming inside the tree work.
    FModel->setReadOnly(false);
    FModel->setRootPath(QDir::rootPath());
    ShellTree = new QTreeView(this);
    ShellTree->setObjectName(QStringLiteral("ShellTree"));
    ShellTree->setModel(FModel);
    // Only column 0, the name, stays visible; the model's other columns are hidden.
    for (int column = 1; column < FModel->columnCount(); ++column)
        ShellTree->hideColumn(column);
    ShellTree->header()->hide();
    // Renaming starts only with the platform edit key or the explicit edit() after a folder is
    // created, never on a click.
    ShellTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The buttons follow once the tree has finished its change.
        QTimer::singleShot(0, this, [this] { UpdateButtons(); });
    });

    CreateNewBtn = new TQvToolbarButton97(this);
    CreateNewBtn->setObjectName(QStringLiteral("CreateNewBtn"));
    CreateNewBtn->setToolTip(QStringLiteral("Create New Folder"));
    CreateNewBtn->SetGlyph(FolderGlyph(false));
    connect(CreateNewBtn, &QAbstractButton::clicked, this, [this] { CreateNewBtnClick(); });
    DeleteBtn = new TQvToolbarButton97(this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    DeleteBtn->setToolTip(QStringLiteral("Delete Folder"));
    DeleteBtn->SetGlyph(FolderGlyph(true));
    connect(DeleteBtn, &QAbstractButton::clicked, this, [this] { DeleteBtnClick(); });

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The default confirmation; a caller may replace it, and an empty function deletes without
    // asking.
    ConfirmDelete = [this](const QString& folder) {
        return QMessageBox::question(this, windowTitle(),
                   QStringLiteral("Move the folder \"%1\" and everything in it to the trash?").arg(folder))
            == QMessageBox::Yes;
    };
}

void TBrowseForm2::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The designed places, anchored to the dialog's edges.
    const int w = width(), h = height();
    TextLabel->setGeometry(11, 12, w - 22, 13);
    ShellTree->setGeometry(11, 36, w - 22, h - 85);
    CreateNewBtn->setGeometry(11, h - 39, 23, 22);
    DeleteBtn->setGeometry(36, h - 39, 23, 22);
    OKBtn->setGeometry(w - 170, h - 34, 75, 25);
    CancelBtn->setGeometry(w - 86, h - 34, 75, 25);
}

QString TBrowseForm2::SelectedPath() const
{
    const QModelIndex index = ShellTree->currentIndex();
    // An invalid index gives an empty string, and UpdateButtons then disables every button except
    // Cancel.
    return index.isValid() ? FModel->filePath(index) : QString();
}

void TBrowseForm2::SetSelectedPath(const QString& path)
{
    const QModelIndex index = FModel->index(path);
    // A path the model cannot resolve leaves the current selection untouched.
    if (!index.isValid())
        return;
    ShellTree->setCurrentIndex(index);
    ShellTree->scrollTo(index);
}

void TBrowseForm2::UpdateButtons()
{
    const QString path = SelectedPath();
    OKBtn->setEnabled(!path.isEmpty());
    CreateNewBtn->setEnabled(!path.isEmpty());
    // Delete also needs a folder that is not protected.
    DeleteBtn->setEnabled(!path.isEmpty() && !IsProtectedFolder(path));
}

void TBrowseForm2::CreateNewBtnClick()
{
    const QString parentPath = SelectedPath();
    if (parentPath.isEmpty())
        return;
    QDir parentDir(parentPath);
    QString name = QStringLiteral("New Folder");
    // Tries "New Folder", then "New Folder (2)", "New Folder (3)" and so on, until the name is
    // free in the parent.
    for (int n = 2; parentDir.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    // Creating the folder through the model adds the row to the tree at once; on failure the index
    // is invalid and nothing else changes.
    const QModelIndex created = FModel->mkdir(FModel->index(parentPath), name);
    if (!created.isValid())
        return;
    ShellTree->setCurrentIndex(created);
    // Opens the name editor at once; because the model is writable, the new name is applied as a
    // rename when the edit is committed.
    ShellTree->edit(created);
}

void TBrowseForm2::DeleteBtnClick()
{
    const QString path = SelectedPath();
    // Checked again although the button would be disabled, because the method is public and can be
    // called directly.
    if (path.isEmpty() || IsProtectedFolder(path))
        return;
    if (ConfirmDelete && !ConfirmDelete(path))
        return;
    // A failed move leaves the folder in place and only shows a warning.
    if (!QFile::moveToTrash(path))
        QMessageBox::warning(
            this, windowTitle(), QStringLiteral("The folder \"%1\" could not be moved to the trash.").arg(path));
    // The selection may now be a removed row, so the buttons are re-evaluated.
    UpdateButtons();
}

bool BrowseForFolder(
    const QString& caption, const QString& prompt, QString& folder, const TBrowseFormCallback& callback)
{
    TBrowseForm2 form;
    form.setWindowTitle(caption);
    form.TextLabel->setText(prompt);
    // Without a folder to show, the tree opens at the user's own folder; "/" stays above it.
    form.SetSelectedPath(QFileInfo(folder).isDir() ? folder : QDir::homePath());
    form.UpdateButtons();
    // The sender is always null here; the callback may change the form before it is shown.
    if (callback)
        callback(nullptr, &form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The caller's folder is written only on Accept; on Cancel it stays unchanged.
    folder = form.SelectedPath();
    return true;
}
