/*
 * Keeps error messages, newest on top, in a read-only text view that floats over its owner, above
 * a strip with a copy button and a close button. The constructor wires each button to a private
 * handler; Text feeds the clipboard, and closing only hides the dialog, so its lines survive.
 */
#include "playback/FullScreenLog4.h"

#include "controls/buttons/TbButton97.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

TFullScreenLogForm::TFullScreenLogForm(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Error Log (Ctrl+F11)"));
    resize(327, 100);

    logMemo_ = new QPlainTextEdit(this);
    logMemo_->setReadOnly(true);
    logMemo_->setFrameShape(QFrame::NoFrame);
    logMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* controlPanel = new QWidget(this);
    controlPanel->setFixedHeight(29);
    copyButton_ = new TQvToolbarButton97(controlPanel);
    copyButton_->SetCaption(QStringLiteral("Copy to Clipboard"));
    copyButton_->SetAlwaysBorder(true);
    closeButton_ = new TQvToolbarButton97(controlPanel);
    closeButton_->SetCaption(QStringLiteral("Close"));
    closeButton_->SetAlwaysBorder(true);
    auto* buttons = new QHBoxLayout(controlPanel);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->addStretch();
    buttons->addWidget(copyButton_);
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(logMemo_);
    layout->addWidget(controlPanel);

    connect(copyButton_, &QToolButton::clicked, this, [this] { CopyToClipboard(); });
    connect(closeButton_, &QToolButton::clicked, this, [this] { CloseLog(); });
}

void TFullScreenLogForm::AddLine(const QString& text)
{
    if (text.isEmpty())
        return;
    QTextCursor cursor(logMemo_->document());
    // Inserting at the start puts the newest line on top; only the very first text gets no
    // newline, so adding "a" then "b" gives "b\na" with no trailing break.
    cursor.movePosition(QTextCursor::Start);
    // Plain text: messages carry file names, never markup.
    cursor.insertText(logMemo_->document()->isEmpty() ? text : text + QLatin1Char('\n'));
}

QString TFullScreenLogForm::Text() const
{
    return logMemo_->toPlainText();
}

void TFullScreenLogForm::CopyToClipboard()
{
    QGuiApplication::clipboard()->setText(Text());
}

void TFullScreenLogForm::CloseLog()
{
    hide();
    // Hiding keeps the lines for the next showing; the owner is activated again so input goes back
    // to it.
    if (QWidget* owner = parentWidget())
        owner->activateWindow();
}
