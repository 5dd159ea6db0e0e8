#pragma once
// TRenameForm: asks for a new name of a file within its folder. ExecuteRenameDialog only asks;
// RenameSlideFile asks and then gives the file on disk its new name. GUI thread only.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TRenameForm : public QDialog {
    Q_OBJECT
public:
    explicit TRenameForm(QWidget* parent = nullptr);

    // Shows the file's folder and name; the new name starts as the old one.
    void SetFileName(const QString& fileName);
    // The old folder + the typed name with the old extension in place of the typed one; empty
    // while the typed name cannot name a file in that folder.
    QString NewFileName() const;
    // OK follows the typed name.
    void UpdateOKButton();

    QLabel* FolderLabel;
    QLineEdit* OldNameEdit;
    QLabel* NewNameLabel;
    QLineEdit* NewNameEdit;
    QDialogButtonBox* Buttons;

private:
    QString FFileName;
};

// True for a name that stays inside its folder: not empty, not "." or "..", without "/" or NUL.
bool IsPlainFileName(const QString& name);
// The name with its extension (from the last "." on) replaced by ext ("" or ".jpg"); a name
// without one gets ext appended.
QString ChangeFileExtension(const QString& name, const QString& ext);

// True when a new name was confirmed; FileName is then the new full name. The file is not touched.
bool ExecuteRenameDialog(QString& FileName, QWidget* parent = nullptr);
// Asks for a new name, then renames the file without ever replacing another one. True when the
// file now carries the new name, which FileName then holds; a refusal or failure is shown and
// leaves both the file and FileName as they were.
bool RenameSlideFile(QString& FileName, QWidget* parent = nullptr);
