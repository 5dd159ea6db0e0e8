/*
 * Builds the folder dialog and runs it for ExecuteSlideFolderDialog. The caller's folders fill the
 * list, and the caller's folder is typed into the edit; the folder is handed back only when the
 * dialog ends with OK. Text changes in the edit drive UpdateOKButton. The edit's button opens the
 * folder browser, whose choice is written back into the edit and so re-checks OK.
 */
#include "editor/SlideFolder.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvBrowse2.h"
#include "viewer/DesignHandlers.h"

TSlideFolderForm::TSlideFolderForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SlideFolderForm"));
    setWindowTitle(QStringLiteral("Slide Folder"));
    CurrentFoldersList = new QListWidget(this);
    CurrentFoldersList->setObjectName(QStringLiteral("CurrentFoldersList"));
    CurrentFoldersLabel = new QLabel(QStringLiteral("Current folder(s):"), this);
    CurrentFoldersLabel->setBuddy(CurrentFoldersList);
    NewFolderEdit = new TQvCxButtonEdit(this);
    NewFolderEdit->setObjectName(QStringLiteral("NewFolderEdit"));
    NewFolderEdit->AddButton(style()->standardIcon(QStyle::SP_DirOpenIcon));
    NewFolderLabel = new QLabel(QStringLiteral("New folder:"), this);
    NewFolderLabel->setBuddy(NewFolderEdit);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(NewFolderEdit, &QLineEdit::textChanged, this, &TSlideFolderForm::UpdateOKButton);
    connect(NewFolderEdit, &TQvCxButtonEdit::ButtonClick, this, &TSlideFolderForm::BrowseFolder);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CurrentFoldersLabel);
    layout->addWidget(CurrentFoldersList, 1);
    layout->addWidget(NewFolderLabel);
    layout->addWidget(NewFolderEdit);
    layout->addWidget(Buttons);
    resize(400, 260);
    SetDefaultGuiFont(this);
    // Run once here so OK starts disabled for an empty edit; after that, textChanged keeps it
    // current, including for the text ExecuteSlideFolderDialog sets.
    UpdateOKButton();
}

void TSlideFolderForm::UpdateOKButton()
{
    const QString folder = NewFolderEdit->text();
    // The empty check comes first, so an empty edit never reaches QFileInfo; a path naming a file
    // rather than a folder also leaves OK disabled.
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
}

void TSlideFolderForm::BrowseFolder()
{
    QString folder = NewFolderEdit->text();
    // folder goes in as the starting point and comes back as the choice; the edit changes only
    // when the browser returns true, so cancelling keeps the typed text.
    if (BrowseForFolder(QStringLiteral("Browse for Folder"), QString(), folder,
            [](QObject*, TBrowseForm2* form) { TDesignHandlerObject::CustomizeForm(nullptr, form); }))
        NewFolderEdit->setText(folder);
}

bool ExecuteSlideFolderDialog(const QStringList& Folders, QString& Folder, QWidget* parent)
{
    TSlideFolderForm form(parent);
    form.CurrentFoldersList->addItems(Folders);
    form.NewFolderEdit->setText(Folder);
    if (form.exec() != QDialog::Accepted)
        return false;
    Folder = form.NewFolderEdit->text();
    return true;
}
