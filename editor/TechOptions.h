#pragma once
// TTechOptionsForm: the "Options" dialog for the thumbnail sizes of the file list and the slide
// list and for re-opening the last project. ExecuteTechOptions shows it modally and writes the
// values back only on OK. GUI thread only.

#include <QDialog>
#include <QSize>
#include <QSpinBox>

class QCheckBox;
class QDialogButtonBox;

// An integer spin edit whose page keys step by the large increment.
class TThumbSizeSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TThumbSizeSpinEdit(QWidget* parent = nullptr);
    static constexpr int LargeIncrement = 16;
    void stepBy(int steps) override;
};

class TTechOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TTechOptionsForm(QWidget* parent = nullptr);

    TThumbSizeSpinEdit* FileListWidthEdit;
    TThumbSizeSpinEdit* FileListHeightEdit;
    TThumbSizeSpinEdit* SlideListWidthEdit;
    TThumbSizeSpinEdit* SlideListHeightEdit;
    QCheckBox* OpenLastProjectCheckBox;
    QDialogButtonBox* Buttons;
};

// Sizes are in pixels, 8 to 600. Returns true on OK; on Cancel nothing changes.
bool ExecuteTechOptions(
    QSize& slideThumbSize, QSize& fileListThumbSize, bool& openLastProject, QWidget* parent = nullptr);
