#pragma once
// TSlideImageForm: the picture file of one slide, typed or browsed for, with "Rename..." to give
// the file itself a new name. ExecuteSlideImageDialog is its entry. GUI thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class TQvCxFileNameEdit;

class TSlideImageForm : public QDialog {
    Q_OBJECT
public:
    // The modal results, as numbers: OK, Cancel and "Rename...".
    static constexpr int OKResult = 1;
    static constexpr int CancelResult = 2;
    static constexpr int RenameResult = 6;

    explicit TSlideImageForm(QWidget* parent = nullptr);

    // "Rename..." is enabled exactly while the edit names an existing file.
    void UpdateRenameButton();

    QLabel* FileLabel;
    TQvCxFileNameEdit* FileNameEdit;
    QPushButton* RenameButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};

// The picture files the browse dialog offers.
extern const QString SlideImageFilter;

// True when confirmed with OK, or with "Rename..." followed by a successful rename; FileName is
// then the resulting name, else it stays.
bool ExecuteSlideImageDialog(QString& FileName, QWidget* parent = nullptr);
