#pragma once
// TFullScreenLogForm: the error log of an open player. Every error while the player is open lands
// here as a line, newest first; the window floats over the player, and its text can go to the
// clipboard. At most one exists per player, which owns and frees it. GUI thread only.

#include <QDialog>

class QPlainTextEdit;
class TQvToolbarButton97;

class TFullScreenLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TFullScreenLogForm(QWidget* owner);

    // Inserts a non-empty text as the first line.
    void AddLine(const QString& text);
    QString Text() const;
    QPlainTextEdit* LogMemo() const { return logMemo_; }
    TQvToolbarButton97* CopyButton() const { return copyButton_; }
    TQvToolbarButton97* CloseButton() const { return closeButton_; }

private:
    void CopyToClipboard();
    void CloseLog();

    QPlainTextEdit* logMemo_;
    TQvToolbarButton97* copyButton_;
    TQvToolbarButton97* closeButton_;
};
