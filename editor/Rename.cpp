/*
 * Asks for a new name for a file within its own folder, and can then rename the file on disk. Each
 * edit of the name field reruns NewFileName, which checks the typed name, puts the old extension
 * back, checks the result again and joins it to the old folder; OK is enabled only while that
 * gives a name. RenameSlideFile renames through a call that never replaces another file, and
 * reports a refusal or failure in a message box.
 */
#include "editor/Rename.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/shell/Shell.h"

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

QString ChangeFileExtension(const QString& name, const QString& ext)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder, so it is no extension: "a.b/c" with ".jpg"
    // gives "a.b/c.jpg", while "beach.png" gives "beach.jpg".
    if (dot < 0 || dot < slash)
        return name + ext;
    return name.left(dot) + ext;
}

TRenameForm::TRenameForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameForm"));
    setWindowTitle(QStringLiteral("Rename"));
    FolderLabel = new QLabel(this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderLabel->setTextFormat(Qt::PlainText);
    OldNameEdit = new QLineEdit(this);
    OldNameEdit->setObjectName(QStringLiteral("OldNameEdit"));
    OldNameEdit->setReadOnly(true);
    NewNameEdit = new QLineEdit(this);
    NewNameEdit->setObjectName(QStringLiteral("NewNameEdit"));
    NewNameLabel = new QLabel(QStringLiteral("New file name:"), this);
    NewNameLabel->setBuddy(NewNameEdit);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(NewNameEdit, &QLineEdit::textChanged, this, &TRenameForm::UpdateOKButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FolderLabel);
    layout->addWidget(OldNameEdit);
    layout->addWidget(NewNameLabel);
    layout->addWidget(NewNameEdit);
    layout->addWidget(Buttons);
    resize(340, minimumSizeHint().height());
    SetDefaultGuiFont(this);
    // With no file set yet, the typed name is empty, so OK starts disabled.
    UpdateOKButton();
}

void TRenameForm::SetFileName(const QString& fileName)
{
    FFileName = fileName;
    const QFileInfo info(fileName);
    FolderLabel->setText(QDir::toNativeSeparators(info.path()));
    OldNameEdit->setText(info.fileName());
    NewNameEdit->setText(info.fileName());
    NewNameEdit->selectAll();
    // setText emits textChanged only when the text differs, so this call keeps OK in step with the
    // new FFileName even when the shown name stays the same.
    UpdateOKButton();
}

QString TRenameForm::NewFileName() const
{
    const QString typed = NewNameEdit->text();
    if (!IsPlainFileName(typed))
        return QString();
    const QFileInfo old(FFileName);
    // The old suffix runs from its last dot, so "a.tar.gz" keeps ".gz". A name without a dot keeps
    // none, so the typed extension is dropped: "photo.png" typed for "readme" gives "photo".
    const QString suffix = old.fileName().contains(QLatin1Char('.'))
        ? old.fileName().mid(old.fileName().lastIndexOf(QLatin1Char('.')))
        : QString();
    // Putting the old extension back may leave a name that is no file's ("..x" becomes ".").
    const QString name = ChangeFileExtension(typed, suffix);
    if (!IsPlainFileName(name))
        return QString();
    return QDir(old.path()).filePath(name);
}

void TRenameForm::UpdateOKButton()
{
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!NewFileName().isEmpty());
}

bool ExecuteRenameDialog(QString& FileName, QWidget* parent)
{
    TRenameForm form(parent);
    form.SetFileName(FileName);
    if (form.exec() != QDialog::Accepted || form.NewFileName().isEmpty())
        return false;
    FileName = form.NewFileName();
    return true;
}

bool RenameSlideFile(QString& FileName, QWidget* parent)
{
    QString newName = FileName;
    if (!ExecuteRenameDialog(newName, parent))
        return false;
    // Typing only another extension lands here. For "beach.jpg", typing "beach.png" turns back
    // into "beach.jpg", and nothing on disk is touched.
    if (newName == FileName)
        return true;
    // One system call that refuses to replace: a file that stands at the new name, or appears
    // there meanwhile, is never lost.
    QString reason;
    switch (RenameNoReplace(FileName, newName, &reason)) {
    case TRenameResult::rrRenamed:
        FileName = newName;
        return true;
    case TRenameResult::rrTargetExists:
        MessageDlg(QStringLiteral("Cannot rename \"%1\":\r\n\"%2\" already exists.").arg(FileName, newName),
            TMsgDlgType::mtError, mbOK);
        return false;
    case TRenameResult::rrFailed:
        // rrFailed falls through to the general message, which carries the reason the rename call
        // reported.
        break;
    }
    MessageDlg(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(FileName, newName, reason),
        TMsgDlgType::mtError, mbOK);
    return false;
}
