#include "viewer/output/OutputCompletion.h"

#include "controls/forms/QvAppUtils.h"
#include "controls/panels/FileLbl.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

TOutputCompletionForm::TOutputCompletionForm(QWidget* parent)
    : QDialog(parent)
{
    setFixedSize(382, 107);
    InfoLabel = new QLabel(this);
    InfoLabel->setWordWrap(true);
    InfoLabel->setGeometry(8, 8, 366, 32);
    FileLabel = new TFileLabel(this);
    FileLabel->SetDirection(drFromRight);
    FileLabel->SetSeparator(QStringLiteral("\\"));
    FileLabel->setGeometry(8, 44, 366, 16);
    ExploreBtn = new QPushButton(QStringLiteral("Explore"), this);
    ExploreBtn->setGeometry(212, 74, 77, 25);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setGeometry(297, 74, 77, 25);
    CloseBtn->setFocus();
    connect(ExploreBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    SetDefaultGuiFont(this);
}

bool ShowOutputCompletion(const QString& Info, const QString& Folder, bool ShowExplore)
{
    TOutputCompletionForm form(QApplication::activeWindow());
    form.ExploreBtn->setVisible(ShowExplore);
    form.InfoLabel->setText(Info);
    form.FileLabel->SetFileName(Folder);
    return form.exec() == QDialog::Accepted;
}
