#include "editor/FolderTreeModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

constexpr int PathRole = Qt::UserRole + 1;
constexpr int FetchedRole = Qt::UserRole + 2;

}

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QStandardItemModel(parent)
{
    const QString home = QDir::homePath();
    const QString root = QDir::rootPath();
    QStringList shown;
    if (home != root && QFileInfo(home).isDir()) {
        appendRow(NewFolderItem(QDir(home).dirName(), home));
        shown.append(home);
    }
    appendRow(NewFolderItem(root, root));
    shown.append(root);
    // Volumes of a device only: the kernel's and memory file systems are no places for pictures.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString path = volume.rootPath();
        if (!volume.isValid() || !volume.isReady() || !volume.device().startsWith("/dev/") || shown.contains(path))
            continue;
        const QString name = volume.displayName();
        appendRow(NewFolderItem(name.isEmpty() || name == path ? path : name, path));
        shown.append(path);
    }
}

QStandardItem* TFolderTreeModel::NewFolderItem(const QString& caption, const QString& path)
{
    auto* item = new QStandardItem(caption);
    item->setEditable(false);
    item->setData(path, PathRole);
    item->setData(false, FetchedRole);
    return item;
}

QString TFolderTreeModel::FilePath(const QModelIndex& index) const
{
    return index.isValid() ? index.data(PathRole).toString() : QString();
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    // An unread folder may have sub-folders; reading shows.
    if (parent.isValid() && !parent.data(FetchedRole).toBool())
        return true;
    return QStandardItemModel::hasChildren(parent);
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return parent.isValid() && !parent.data(FetchedRole).toBool();
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    QStandardItem* item = itemFromIndex(parent);
    if (item == nullptr || item->data(FetchedRole).toBool())
        return;
    item->setData(true, FetchedRole);
    const QDir folder(item->data(PathRole).toString());
    const QFileInfoList entries = folder.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    QList<QStandardItem*> rows;
    rows.reserve(entries.size());
    for (const QFileInfo& entry : entries)
        rows.append(NewFolderItem(entry.fileName(), entry.absoluteFilePath()));
    if (!rows.isEmpty())
        item->appendRows(rows);
    else
        emit dataChanged(parent, parent); // no arrow any more
}

QModelIndex TFolderTreeModel::Index(const QString& path)
{
    const QString wanted = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(wanted) || !QFileInfo(wanted).isDir())
        return {};
    // The closest top-level entry: the longest path that holds the folder.
    QStandardItem* best = nullptr;
    qsizetype bestLength = -1;
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem* top = item(row);
        const QString topPath = top->data(PathRole).toString();
        const bool holds = wanted == topPath
            || wanted.startsWith(topPath.endsWith('/') ? topPath : topPath + '/');
        if (holds && topPath.size() > bestLength) {
            best = top;
            bestLength = topPath.size();
        }
    }
    if (best == nullptr)
        return {};
    const QString topPath = best->data(PathRole).toString();
    const QStringList names = wanted.mid(topPath.size()).split('/', Qt::SkipEmptyParts);
    QStandardItem* current = best;
    for (const QString& name : names) {
        fetchMore(current->index());
        QStandardItem* next = nullptr;
        for (int row = 0; row < current->rowCount() && next == nullptr; ++row)
            if (current->child(row)->text() == name)
                next = current->child(row);
        if (next == nullptr) {
            // A hidden folder on the way is shown once it is asked for by name.
            next = NewFolderItem(name, QDir(current->data(PathRole).toString()).filePath(name));
            current->appendRow(next);
        }
        current = next;
    }
    return current->index();
}
