#pragma once
// TFolderTreeModel: the folders of the main window's folder tree. Its top level is the user's home
// folder, the file system's root and every mounted volume backed by a device; each folder's
// sub-folders (hidden ones left out) are read when the tree first opens it, and read again when
// the tree expands it, on F5 in the tree and whenever an expanded folder changes on the disk.
// GUI thread only.

#include <QFileSystemWatcher>
#include <QMultiHash>
#include <QPersistentModelIndex>
#include <QStandardItemModel>

class QTreeView;

class TFolderTreeModel : public QStandardItemModel {
public:
    explicit TFolderTreeModel(QObject* parent = nullptr);

    // The folder's absolute path; empty for an invalid index.
    QString FilePath(const QModelIndex& index) const;
    // The folder's row, reached from the top-level entry that holds it most closely (the home
    // folder before the root), reading the folders on the way; invalid when the folder is gone.
    QModelIndex Index(const QString& path);

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The tree that shows this model: the folders it expands are read again and watched while
    // they stay expanded, and F5 in it reads them all again.
    void FollowTree(QTreeView* tree);

private:
    static QStandardItem* NewFolderItem(const QString& caption, const QString& path);
    // Reads the folder's sub-folders again: rows of folders gone from the disk go, new folders come
    // in their sorted places, and the rows that stay keep what was read below them.
    void Reread(const QModelIndex& index);
    // Reads every expanded folder again.
    void Refresh();
    void ReadSubFolders(QStandardItem* item);
    void SetExpanded(const QModelIndex& index, bool expanded);
    void FolderChanged(const QString& path);
    // Expanded rows that a re-read removed are no longer watched.
    void ForgetRemovedRows();

    QFileSystemWatcher FWatcher;
    QMultiHash<QString, QPersistentModelIndex> FExpanded; // by folder path
};
