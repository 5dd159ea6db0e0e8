/*
 * Builds and runs a modal dialog that shows a message and a folder path, with an optional Explore
 * button beside Close. ShowOutputCompletion creates the form on the stack, parented to the active
 * window, and fills its labels. Explore accepts the dialog and Close rejects it, so the result of
 * exec tells the caller which button was pressed.
 */
#include "viewer/output/OutputCompletion.h"

#include "controls/forms/QvAppUtils.h"
#include "controls/panels/FileLbl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TOutputCompletionForm::TOutputCompletionForm(QWidget* parent)
    : QDialog(parent)
{
    InfoLabel = new QLabel(this);
    InfoLabel->setWordWrap(true);
    FileLabel = new TFileLabel(this);
    FileLabel->SetDirection(drFromRight);
    FileLabel->SetSeparator(QStringLiteral("/"));
    ExploreBtn = new QPushButton(QStringLiteral("Explore"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setFocus();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExploreBtn);
    buttons->addWidget(CloseBtn);
    auto* rows = new QVBoxLayout(this);
    rows->addWidget(InfoLabel);
    rows->addWidget(FileLabel);
    rows->addStretch(1);
    rows->addLayout(buttons);
    // The designed size at least; a long path is shortened to the width, never widens it.
    setMinimumSize(382, 107);
    // Only Explore reaches accept. Close, Escape and the window's close box all reject.
    connect(ExploreBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    SetDefaultGuiFont(this);
}

bool ShowOutputCompletion(const QString& Info, const QString& Folder, bool ShowExplore)
{
    TOutputCompletionForm form(QApplication::activeWindow());
    // With Explore hidden, nothing accepts the dialog, so the function then always returns false.
    form.ExploreBtn->setVisible(ShowExplore);
    form.InfoLabel->setText(Info);
    form.FileLabel->SetFileName(Folder);
    // The form is destroyed when this returns, so it never outlives the call.
    return form.exec() == QDialog::Accepted;
}
