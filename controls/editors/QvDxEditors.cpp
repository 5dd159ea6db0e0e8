/*
 * Implements the tree list's in-place editors. The blob edit keeps the whole text in FText and
 * shows only its first line in a frameless line edit. The arrow button, or a key typed on a text
 * of several lines, opens a popup window that is built once; it edits the whole text and writes it
 * back after every change. The image edit applies its popup colour and font to the list each time
 * it drops down.
 */
#include "controls/editors/QvDxEditors.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TQvInplaceButtonEdit::TQvInplaceButtonEdit(QWidget* parent)
    : TQvCxButtonEdit(parent)
{
    // One button at index 0, added on construction.
    AddButton(style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

void TQvInplaceButtonEdit::SetDisplayValue(const QVariant& value)
{
    // A copy, so the hook may change what is shown without touching the caller's value.
    QVariant data = value;
    if (DisplayValueHook)
        DisplayValueHook(data);
    setText(data.toString());
}

TQvInplaceBlobEdit::TQvInplaceBlobEdit(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FLine = new QLineEdit(this);
    FLine->setFrame(false);
    FLine->installEventFilter(this);
    // textEdited fires only on user typing, so the setText in ShowFirstLine does not loop back
    // into FText.
    connect(FLine, &QLineEdit::textEdited, this, [this](const QString& line) {
        FText = line;
        emit TextChanged();
    });
    auto* button = new QToolButton(this);
    button->setArrowType(Qt::DownArrow);
    // Keeps focus in the line edit when the arrow is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FLine);
    layout->addWidget(button);
    setFocusProxy(FLine);
    connect(button, &QToolButton::clicked, this, &TQvInplaceBlobEdit::DropDown);
}

void TQvInplaceBlobEdit::SetText(const QString& value)
{
    FText = value;
    // Must be set before any popup edit, which turns the window's LF breaks back into CR LF by it.
    FCrLfLineBreaks = value.contains(QStringLiteral("\r\n"));
    ShowFirstLine();
}

void TQvInplaceBlobEdit::ShowFirstLine()
{
    // A text of one line is typed in the cell; one of several lines only in the drop-down
    // window, which shows all of them.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    // indexOf gives -1 without a break, and left(-1) gives the whole text: "ab\r\ncd" shows "ab"
    // read-only, while "abc" shows "abc" editable.
    const qsizetype lineEnd = FText.indexOf(lineBreak);
    FLine->setText(FText.left(lineEnd));
    FLine->setReadOnly(lineEnd >= 0);
}

bool TQvInplaceBlobEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Typing on a text of several lines goes on at its end in the drop-down window.
    if (watched == FLine && event->type() == QEvent::KeyPress && FLine->isReadOnly()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is allowed, so capitals and symbols count as typing.
        const bool typed = !key->text().isEmpty() && key->text().front().isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed) {
            DropDown();
            FPopupEditor->moveCursor(QTextCursor::End);
            FPopupEditor->insertPlainText(key->text());
            // Consumed, so the read-only line edit never sees the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQvInplaceBlobEdit::DropDown()
{
    if (!FPopup) {
        // The window takes the column's popup colour and font when it is made.
        FPopup = new QWidget(this, Qt::Popup);
        auto* layout = new QVBoxLayout(FPopup);
        layout->setContentsMargins(1, 1, 1, 1);
        FPopupEditor = new QPlainTextEdit(FPopup);
        QPalette pal = FPopupEditor->palette();
        // With no valid colour, the palette's own base stays.
        const QColor color = ColorToQColor(FPopupColor, &pal);
        if (color.isValid())
            pal.setColor(QPalette::Base, color);
        FPopupEditor->setPalette(pal);
        FPopupEditor->setFont(FPopupFont);
        FPopupEditor->setLineWrapMode(FMultiLineText ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        layout->addWidget(FPopupEditor);
        connect(FPopupEditor, &QPlainTextEdit::textChanged, this, [this] {
            FText = FPopupEditor->toPlainText();
            // The window breaks lines with LF; the text keeps the breaks it came with.
            if (FCrLfLineBreaks)
                FText.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            ShowFirstLine();
            emit TextChanged();
        });
    }
    {
        // Blocked so that filling the window fires no textChanged, which would otherwise emit
        // TextChanged merely on opening it.
        const QSignalBlocker block(FPopupEditor);
        FPopupEditor->setPlainText(FText);
    }
    // At least 200 pixels wide and 120 high, placed just under the editor.
    FPopup->resize(std::max(width(), 200), 120);
    FPopup->move(mapToGlobal(QPoint(0, height())));
    FPopup->show();
    FPopupEditor->setFocus();
}

void TQvInplaceBlobEdit::CloseUp()
{
    // Only hides; FText already holds every change from the window.
    if (FPopup)
        FPopup->hide();
}

TQvInplaceImageEdit::TQvInplaceImageEdit(QWidget* parent)
    : TQvCxImageComboBox(parent)
{
}

void TQvInplaceImageEdit::SetPopupColor(TColor value)
{
    // Applied when the list next opens, in showPopup.
    FPopupColor = value;
}

void TQvInplaceImageEdit::SetPopupFont(const QFont& value)
{
    FPopupFont = value;
}

void TQvInplaceImageEdit::showPopup()
{
    // The drop-down list takes the popup colour and font.
    QAbstractItemView* list = view();
    QPalette pal = list->palette();
    const QColor color = ColorToQColor(FPopupColor, &pal);
    if (color.isValid())
        pal.setColor(QPalette::Base, color);
    list->setPalette(pal);
    list->setFont(FPopupFont);
    TQvCxImageComboBox::showPopup();
}
