#pragma once
// TFolderTreeModel: the folders of the main window's folder tree. Its top level is the user's home
// folder, the file system's root and every mounted volume backed by a device; each folder's
// sub-folders (hidden ones left out) are read when the tree first opens it. GUI thread only.

#include <QStandardItemModel>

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

private:
    static QStandardItem* NewFolderItem(const QString& caption, const QString& path);
};
