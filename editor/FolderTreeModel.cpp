/*
 * Presents a lazily read folder tree on a QStandardItemModel. The top rows are the home folder,
 * the root and mounted device volumes, and each item carries its path and a fetched flag in custom
 * roles. Sub-folders are read when a view calls fetchMore or when a folder is expanded. FollowTree
 * ties a view's expand and collapse events and its F5 key to the model. Expanded rows are kept in
 * a multi-map from path to persistent index, and their folders are watched; a change rereads each
 * row showing that path. A reread merges rather than rebuilds, so the items that stay keep their
 * expanded subtrees.
 */
#include "editor/FolderTreeModel.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QShortcut>
#include <QStorageInfo>
#include <QTreeView>

namespace {

// The roles are placed above Qt::UserRole so they cannot clash with Qt's display roles. PathRole
// holds the folder's path and FetchedRole records whether its sub-folders have been read.
constexpr int PathRole = Qt::UserRole + 1;
constexpr int FetchedRole = Qt::UserRole + 2;

}

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QStandardItemModel(parent)
{
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFolderTreeModel::FolderChanged);
    const QString home = QDir::homePath();
    const QString root = QDir::rootPath();
    QStringList shown;
    // Home is skipped when it is the root itself or not a folder. The shown list keeps a volume
    // whose mount point is already listed from appearing twice.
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
        // A volume with no display name, or one equal to its path, is captioned with its path.
        appendRow(NewFolderItem(name.isEmpty() || name == path ? path : name, path));
        shown.append(path);
    }
}

QStandardItem* TFolderTreeModel::NewFolderItem(const QString& caption, const QString& path)
{
    auto* item = new QStandardItem(caption);
    item->setEditable(false);
    item->setData(path, PathRole);
    // New items start unread, so hasChildren gives them an expand arrow before anything has been
    // read.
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
    // The invisible root never fetches. Once an item is marked fetched it stays that way, and
    // later updates come only through Reread.
    return parent.isValid() && !parent.data(FetchedRole).toBool();
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        Reread(parent);
}

void TFolderTreeModel::Reread(const QModelIndex& index)
{
    QStandardItem* item = itemFromIndex(index);
    if (item == nullptr)
        return;
    // The item is marked before reading, so an unreadable or empty folder does not trigger another
    // fetch.
    item->setData(true, FetchedRole);
    ReadSubFolders(item);
    // A sub-folder read empty before gets its arrow once it has sub-folders of its own.
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row);
        if (child->data(FetchedRole).toBool() && child->rowCount() == 0)
            ReadSubFolders(child);
    }
    if (item->rowCount() == 0)
        emit dataChanged(index, index); // no arrow any more
}

void TFolderTreeModel::ReadSubFolders(QStandardItem* item)
{
    // Without QDir::Hidden, hidden folders are left out of the listing; the names are sorted
    // case-insensitively in locale order.
    const QDir folder(item->data(PathRole).toString());
    const QFileInfoList entries = folder.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    // A row stays while its folder exists: a hidden one asked for by name is not listed.
    QSet<QString> listed;
    for (const QFileInfo& entry : entries)
        listed.insert(entry.fileName());
    bool removed = false;
    // The loop runs backwards so that removing a row does not shift the rows still to be checked.
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        const QStandardItem* child = item->child(row);
        if (!listed.contains(child->text()) && !QFileInfo(child->data(PathRole).toString()).isDir()) {
            item->removeRow(row);
            removed = true;
        }
    }
    // Removing rows invalidates the persistent indexes of any expanded rows beneath them, and
    // ForgetRemovedRows drops those entries.
    if (removed)
        ForgetRemovedRows();
    QSet<QString> shown;
    for (int row = 0; row < item->rowCount(); ++row)
        shown.insert(item->child(row)->text());
    // New folders go in before the first row that sorts after them, as the listing sorts.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    int row = 0;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Because the listing is sorted, the row cursor only moves forward. With rows "a","c" and
        // entries "a","b","c", "a" moves the cursor to 1 and is skipped. "b" stops before "c" and
        // is inserted at 1. "c" moves the cursor to 3 and is skipped. The result is a,b,c.
        while (row < item->rowCount() && collator.compare(item->child(row)->text(), name) <= 0)
            ++row;
        if (shown.contains(name))
            continue;
        item->insertRow(row++, NewFolderItem(name, entry.absoluteFilePath()));
    }
}

void TFolderTreeModel::Refresh()
{
    // The indexes are copied first, because Reread can erase entries from FExpanded through
    // ForgetRemovedRows while the loop runs.
    const QList<QPersistentModelIndex> expanded = FExpanded.values();
    for (const QPersistentModelIndex& index : expanded)
        if (index.isValid())
            Reread(index);
}

void TFolderTreeModel::FollowTree(QTreeView* tree)
{
    connect(tree, &QTreeView::expanded, this, [this](const QModelIndex& index) { SetExpanded(index, true); });
    connect(tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) { SetExpanded(index, false); });
    // With Qt::WidgetShortcut, F5 refreshes only while the tree itself has focus.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(refreshKey, &QShortcut::activated, this, &TFolderTreeModel::Refresh);
}

// The map allows several rows per path, because one folder can appear more than once, such as home
// as a top row and again under the root. The folder is watched from its first expanded row until
// its last one collapses. An index without a path, such as the invisible root, is ignored.
void TFolderTreeModel::SetExpanded(const QModelIndex& index, bool expanded)
{
    const QString path = FilePath(index);
    if (path.isEmpty())
        return;
    if (expanded) {
        Reread(index);
        if (!FExpanded.contains(path))
            FWatcher.addPath(path);
        if (!FExpanded.contains(path, index))
            FExpanded.insert(path, index);
        return;
    }
    // Removing by key and value leaves the other expanded rows of the same path in place.
    FExpanded.remove(path, QPersistentModelIndex(index));
    if (!FExpanded.contains(path))
        FWatcher.removePath(path);
}

void TFolderTreeModel::FolderChanged(const QString& path)
{
    // The list is copied first, because Reread can erase entries from FExpanded while the loop
    // runs.
    const QList<QPersistentModelIndex> rows = FExpanded.values(path);
    for (const QPersistentModelIndex& index : rows)
        if (index.isValid())
            Reread(index);
}

void TFolderTreeModel::ForgetRemovedRows()
{
    // erase returns the next iterator, so an invalid entry is dropped without skipping the one
    // after it.
    for (auto it = FExpanded.begin(); it != FExpanded.end();) {
        if (it.value().isValid()) {
            ++it;
            continue;
        }
        const QString path = it.key();
        it = FExpanded.erase(it);
        if (!FExpanded.contains(path))
            FWatcher.removePath(path);
    }
}

QModelIndex TFolderTreeModel::Index(const QString& path)
{
    const QString wanted = QDir::cleanPath(path);
    // A relative path, or one that is not an existing folder, gives an invalid index.
    if (!QDir::isAbsolutePath(wanted) || !QFileInfo(wanted).isDir())
        return {};
    // The closest top-level entry: the longest path that holds the folder.
    QStandardItem* best = nullptr;
    qsizetype bestLength = -1;
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem* top = item(row);
        const QString topPath = top->data(PathRole).toString();
        // The added slash stops "/home/u" from matching "/home/user2". The endsWith test keeps "/"
        // from becoming "//". For "/home/u/Pictures", both "/home/u" and "/" hold the folder, and
        // the longer one wins.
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
        // fetchMore reads a level only if it has not been read yet, so the search sees the level's
        // sub-folders without rereading levels already loaded.
        fetchMore(current->index());
        QStandardItem* next = nullptr;
        for (int row = 0; row < current->rowCount() && next == nullptr; ++row)
            if (current->child(row)->text() == name)
                next = current->child(row);
        if (next == nullptr) {
            // A hidden folder on the way is shown once it is asked for by name.
            next = NewFolderItem(name, QDir(current->data(PathRole).toString()).filePath(name));
            // The row is appended at the end, not in sorted order. Later rereads keep it because
            // the folder still exists.
            current->appendRow(next);
        }
        current = next;
    }
    return current->index();
}
