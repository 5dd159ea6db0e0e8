#pragma once
// TSlideCaptionForm: the caption of one or more slides in a multi-line memo.
// ExecuteSlideCaptionDialog shows it modally and hands the text back only on OK. GUI thread only.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

class TSlideCaptionForm : public QDialog {
    Q_OBJECT
public:
    explicit TSlideCaptionForm(QWidget* parent = nullptr);

    QLabel* CaptionLabel;
    QPlainTextEdit* CaptionMemo;
    QDialogButtonBox* Buttons;
};

// Title names the slides in the form's caption. Caption's line breaks are CR LF on both ways.
bool ExecuteSlideCaptionDialog(const QString& Title, QString& Caption, QWidget* parent = nullptr);
