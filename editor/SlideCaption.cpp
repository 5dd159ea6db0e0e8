/*
 * Builds a modal dialog with a label, a plain-text memo and OK and Cancel buttons, and runs it to
 * edit a slide caption. ExecuteSlideCaptionDialog turns the caption's CR LF breaks into the memo's
 * LF breaks, selects all the text so that typing replaces it, and turns LF back into CR LF only
 * when the dialog is accepted; on Cancel the caller's string is left as it was.
 */
#include "editor/SlideCaption.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"

TSlideCaptionForm::TSlideCaptionForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SlideCaptionForm"));
    CaptionLabel = new QLabel(QStringLiteral("Change caption for the selected slide(s):"), this);
    CaptionMemo = new QPlainTextEdit(this);
    CaptionMemo->setObjectName(QStringLiteral("CaptionMemo"));
    CaptionLabel->setBuddy(CaptionMemo);
    // Enter makes a new line; Tab leaves the memo for the buttons.
    CaptionMemo->setTabChangesFocus(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CaptionLabel);
    layout->addWidget(CaptionMemo, 1);
    layout->addWidget(Buttons);
    resize(360, 200);
    SetDefaultGuiFont(this);
}

bool ExecuteSlideCaptionDialog(const QString& Title, QString& Caption, QWidget* parent)
{
    TSlideCaptionForm form(parent);
    form.setWindowTitle(QStringLiteral("Slide Caption - %1").arg(Title));
    QString text = Caption;
    // Only CR LF pairs become LF; a lone CR is left as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    form.CaptionMemo->setPlainText(text);
    form.CaptionMemo->selectAll();
    if (form.exec() != QDialog::Accepted)
        return false;
    // toPlainText gives LF breaks, and each one becomes CR LF, so "a\nb" comes back as "a\r\nb".
    Caption = form.CaptionMemo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return true;
}
