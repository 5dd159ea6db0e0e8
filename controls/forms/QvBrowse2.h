#pragma once
// The modal folder chooser with buttons to create and delete folders. BrowseForFolder is its one
// entry. Deleting asks first and moves the folder to the trash; the root, the home folder, the
// desktop's user folders and mount points cannot be deleted. GUI thread only.

#include <QDialog>

#include <functional>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;
class TQvToolbarButton97;

class TBrowseForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TBrowseForm2(QWidget* parent = nullptr);

    // The selected folder; empty when nothing with a path is selected.
    QString SelectedPath() const;
    void SetSelectedPath(const QString& path);
    // Enables OK, new folder and delete for the selection.
    void UpdateButtons();
    // Makes a folder below the selected one, selects it and starts editing its name.
    void CreateNewBtnClick();
    // Asks, then moves the selected folder to the trash.
    void DeleteBtnClick();

    // Asked before a delete with the folder's path; the default asks the user.
    std::function<bool(const QString& folder)> ConfirmDelete;

    QLabel* TextLabel = nullptr;
    QTreeView* ShellTree = nullptr;
    TQvToolbarButton97* CreateNewBtn = nullptr;
    TQvToolbarButton97* DeleteBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFileSystemModel* FModel = nullptr;
};

// True for folders that must never be deleted: "/", the home folder, the desktop's user folders
// and mount points.
bool IsProtectedFolder(const QString& path);

using TBrowseFormCallback = std::function<void(QObject* sender, TBrowseForm2* form)>;

// Lets the user choose a folder; on OK folder becomes the choice and the result is true, else
// folder stays as it was.
bool BrowseForFolder(
    const QString& caption, const QString& prompt, QString& folder, const TBrowseFormCallback& callback = {});
