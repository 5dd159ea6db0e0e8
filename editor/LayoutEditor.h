#pragma once
// TLayoutEditorForm: the "Screen Layout" dialog for the window of a player, a start screen or an
// album screen: full screen or a window sized in percent or pixels, with its caption.
// ExecuteLayoutEditor fills it, shows it modally and writes back only on OK. GUI thread only.

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QGroupBox;
class TFormLayoutProperties;

class TLayoutEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TLayoutEditorForm(QWidget* owner = nullptr);

    void LoadProperties(const TFormLayoutProperties* properties);
    void SaveProperties(TFormLayoutProperties* properties) const;
    void UpdateEnabledStates();

    QRadioButton* FullScreenRadio;
    QRadioButton* WindowedRadio;
    QGroupBox* WindowPanel;
    QRadioButton* PercentRadio;
    QRadioButton* PixelsRadio;
    QStackedWidget* SizePages;
    QWidget* PercentPage;
    QWidget* PixelsPage;
    QSpinBox* PercentWidthEdit;
    QSpinBox* PercentHeightEdit;
    QSpinBox* PixelWidthEdit;
    QSpinBox* PixelHeightEdit;
    QLineEdit* WindowCaptionEdit;
};

bool ExecuteLayoutEditor(TFormLayoutProperties* properties, QWidget* owner = nullptr);
