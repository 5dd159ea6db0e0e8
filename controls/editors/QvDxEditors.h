#pragma once
// In-place editors of the tree list's columns: a button edit whose shown
// value passes a hook, a blob (memo) edit with a drop-down text window, and
// an image edit (an image combo box) with a description hook.
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QVariant>

#include <functional>

#include "controls/editors/QvCxEditors.h"
#include "platform/vcl/GraphicsQt.h"

class QPlainTextEdit;
class QToolButton;

// (Sender, var Data)
using TLoadDisplayValueEvent = std::function<void(QObject* sender, QVariant& data)>;

class TQvInplaceButtonEdit : public TQvCxButtonEdit {
    Q_OBJECT
public:
    explicit TQvInplaceButtonEdit(QWidget* parent = nullptr);

    // Shows a value, passed through the display-value hook first.
    void SetDisplayValue(const QVariant& value);

    std::function<void(QVariant& data)> DisplayValueHook;
};

class TQvInplaceTreeListButtonEdit : public TQvInplaceButtonEdit {
    Q_OBJECT
public:
    using TQvInplaceButtonEdit::TQvInplaceButtonEdit;
};

// The in-place editor of a text of one or more lines: the first line with a drop-down button. A
// text of one line is typed in the cell; typing on one of several lines opens the drop-down
// window, which edits the whole text.
class TQvInplaceBlobEdit : public QWidget {
    Q_OBJECT
public:
    explicit TQvInplaceBlobEdit(QWidget* parent = nullptr);

    TColor PopupColor() const { return FPopupColor; }
    void SetPopupColor(TColor value) { FPopupColor = value; }
    const QFont& PopupFont() const { return FPopupFont; }
    void SetPopupFont(const QFont& value) { FPopupFont = value; }
    bool MultiLineText() const { return FMultiLineText; }
    void SetMultiLineText(bool value) { FMultiLineText = value; }

    QString Text() const { return FText; }
    void SetText(const QString& value);

    // Opens the drop-down text window; closing it keeps the text.
    void DropDown();
    QPlainTextEdit* PopupEditor() const { return FPopupEditor; }
    void CloseUp();

signals:
    void TextChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFirstLine();

    TColor FPopupColor = clWindow;
    QFont FPopupFont;
    bool FMultiLineText = false;
    QString FText;
    bool FCrLfLineBreaks = false; // the text given breaks its lines with CR LF
    QLineEdit* FLine = nullptr;
    QWidget* FPopup = nullptr;
    QPlainTextEdit* FPopupEditor = nullptr;
};

class TQvInplaceTreeListBlobEdit : public TQvInplaceBlobEdit {
    Q_OBJECT
public:
    using TQvInplaceBlobEdit::TQvInplaceBlobEdit;
};

class TQvInplaceImageEdit : public TQvCxImageComboBox {
    Q_OBJECT
public:
    explicit TQvInplaceImageEdit(QWidget* parent = nullptr);

    TColor PopupColor() const { return FPopupColor; }
    void SetPopupColor(TColor value);
    const QFont& PopupFont() const { return FPopupFont; }
    void SetPopupFont(const QFont& value);
    TImageVertAlign VertAlignment() const { return ImageVertAlign(); }
    void SetVertAlignment(TImageVertAlign value) { SetImageVertAlign(value); }

    std::function<void(QVariant& data)> DescriptionHook;

    void showPopup() override;

private:
    TColor FPopupColor = clWindow;
    QFont FPopupFont;
};

class TQvInplaceTreeListImageEdit : public TQvInplaceImageEdit {
    Q_OBJECT
public:
    using TQvInplaceImageEdit::TQvInplaceImageEdit;
};
