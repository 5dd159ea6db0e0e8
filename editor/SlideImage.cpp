/*
 * Builds the picture dialog of one slide and runs it for ExecuteSlideImageDialog. Each of the
 * three buttons ends the dialog with its own result code, so exec tells OK, Cancel and "Rename..."
 * apart. Text changes in the edit re-check whether "Rename..." may be used. After "Rename..." the
 * file is renamed through RenameSlideFile, once the dialog has already closed.
 */
#include "editor/SlideImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "editor/Rename.h"
#include "foundation/QvUtils/QvUtils.h"

// A description, a bar, then the patterns separated by semicolons.
const QString SlideImageFilter = QStringLiteral("Image files|%1")
                                     .arg(QStringLiteral("*.wmf;*.emf;*.bmp;*.dib;*.gif;*.jpg;*.jpe;*.jpeg;*.tif;"
                                                         "*.tiff;*.png;*.pcx;*.psd;*.pdd;"));

TSlideImageForm::TSlideImageForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SlideImageForm"));
    setWindowTitle(QStringLiteral("Slide Image"));
    FileNameEdit = new TQvCxFileNameEdit(this);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->SetDialogKind(dkOpenPicture);
    FileNameEdit->SetFilter(SlideImageFilter);
    FileNameEdit->SetDialogOptions(ofHideReadOnly | ofFileMustExist);
    FileLabel = new QLabel(QStringLiteral("File path:"), this);
    FileLabel->setBuddy(FileNameEdit);

    RenameButton = new QPushButton(QStringLiteral("Rename..."), this);
    RenameButton->setObjectName(QStringLiteral("RenameButton"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // done() ends exec with the given code rather than Accepted or Rejected, which is why the
    // result is compared to the form's own constants.
    connect(RenameButton, &QPushButton::clicked, this, [this] { done(RenameResult); });
    connect(OKButton, &QPushButton::clicked, this, [this] { done(OKResult); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(CancelResult); });
    connect(FileNameEdit, &QLineEdit::textChanged, this, &TSlideImageForm::UpdateRenameButton);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RenameButton);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addWidget(FileNameEdit);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The width is fixed; the height comes from the layout's minimum, so the stretch adds no empty
    // space at first.
    resize(420, minimumSizeHint().height());
    SetDefaultGuiFont(this);
    UpdateRenameButton();
}

void TSlideImageForm::UpdateRenameButton()
{
    // Goes by the edit's file name rather than its raw text, and runs again on each text change.
    RenameButton->setEnabled(IsExistingFile(FileNameEdit->FileName()));
}

bool ExecuteSlideImageDialog(QString& FileName, QWidget* parent)
{
    TSlideImageForm form(parent);
    form.FileNameEdit->SetFileName(FileName);
    // Closing the window by its frame or Esc counts as Cancel.
    const int result = form.exec();
    if (result == TSlideImageForm::OKResult) {
        FileName = form.FileNameEdit->FileName();
        return true;
    }
    if (result == TSlideImageForm::RenameResult) {
        QString name = form.FileNameEdit->FileName();
        // A successful rename changes name in place; on failure the caller's FileName is left as
        // it was and the dialog counts as cancelled.
        if (!RenameSlideFile(name, parent))
            return false;
        FileName = name;
        return true;
    }
    return false;
}
