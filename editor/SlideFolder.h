#pragma once
// TSlideFolderForm: moves the files of several slides to one folder, by name only (the files stay
// where they are). Lists the slides' current folders and asks for the new one, typed or browsed
// for. ExecuteSlideFolderDialog is its entry. GUI thread only.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class TQvCxButtonEdit;

class TSlideFolderForm : public QDialog {
    Q_OBJECT
public:
    explicit TSlideFolderForm(QWidget* parent = nullptr);

    // OK is enabled only while the typed text names an existing folder.
    void UpdateOKButton();
    // The folder browser, starting at the typed folder.
    void BrowseFolder();

    QLabel* CurrentFoldersLabel;
    QListWidget* CurrentFoldersList;
    QLabel* NewFolderLabel;
    TQvCxButtonEdit* NewFolderEdit;
    QDialogButtonBox* Buttons;
};

// Folders: the current folders to list. True on OK; Folder is then the chosen folder.
bool ExecuteSlideFolderDialog(const QStringList& Folders, QString& Folder, QWidget* parent = nullptr);
