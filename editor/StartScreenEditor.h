#pragma once
// TStartScreenEditorForm: the "Customize Start Screen" dialog: background colour, the two fonts,
// the thumbnail size, the active view and, through "Layout...", the start screen's window layout.
// ExecuteStartScreenEditor fills it from a copy, shows it modally and writes back only on OK.
// GUI thread only.

#include <QDialog>

#include <memory>

class QComboBox;
class QPushButton;
class QSpinBox;
class TColorButton;
class TQvFontButton97;
class TStartScreenProperties;

class TStartScreenEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TStartScreenEditorForm(QWidget* owner = nullptr);
    ~TStartScreenEditorForm() override;

    void LoadProperties(const TStartScreenProperties* properties);
    void SaveProperties(TStartScreenProperties* properties) const;
    // "Layout...": the window layout of the dialog's own copy.
    void EditLayout();

    TStartScreenProperties* Copy() const { return FCopy.get(); }

    TColorButton* BackgroundColorButton;
    TQvFontButton97* ButtonFontButton;
    TQvFontButton97* CaptionFontButton;
    QSpinBox* ThumbWidthEdit;
    QSpinBox* ThumbHeightEdit;
    QComboBox* ActiveViewCombo;
    QPushButton* LayoutButton;

private:
    std::unique_ptr<TStartScreenProperties> FCopy;
};

bool ExecuteStartScreenEditor(TStartScreenProperties* properties, QWidget* owner = nullptr);
