#pragma once
// TBackgroundEditorForm: the "Slide Background" dialog: a solid colour, a gradient between two
// colours, or a picture file. The folder of the last chosen picture is kept across runs as the
// form's one stored property, ImageFolder, under "BackgroundEditor". ExecuteBackgroundEditor
// fills the form, shows it modally and writes back only on OK. GUI thread only.

#include <QDialog>

#include "foundation/documents/SlideShow4.h"

class QComboBox;
class QRadioButton;
class TColorButton;
class TQvCxFileNameEdit;

inline const QString BackgroundEditorSection = QStringLiteral("BackgroundEditor");

class TBackgroundEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TBackgroundEditorForm(QWidget* owner = nullptr);
    ~TBackgroundEditorForm() override;

    void LoadProperties(const SlideShow4::TBackgroundProperties* properties);
    void SaveProperties(SlideShow4::TBackgroundProperties* properties) const;
    void UpdateEnabledStates();

    // The folder of the chosen file, or the file edit's start folder when none is chosen.
    QString ImageFolder() const;
    void SetImageFolder(const QString& value);

    void done(int result) override;

    QRadioButton* ColorRadio;
    TColorButton* ColorButton;
    QRadioButton* GradientRadio;
    TColorButton* GradientBeginButton;
    TColorButton* GradientEndButton;
    QComboBox* GradientStyleCombo;
    QRadioButton* ImageRadio;
    TQvCxFileNameEdit* ImageFileEdit;
};

// The persistent face of the form: only ImageFolder.
class TBackgroundEditorSettings : public TPersistent {
    TESSARO_PUBLISHED
public:
    explicit TBackgroundEditorSettings(TBackgroundEditorForm* form)
        : FForm(form)
    {
    }
    const char* className() const override { return "TBackgroundEditorForm"; }
    QString ImageFolder() const { return FForm->ImageFolder(); }
    void SetImageFolder(const QString& value) { FForm->SetImageFolder(value); }

private:
    TBackgroundEditorForm* FForm;
};

bool ExecuteBackgroundEditor(SlideShow4::TBackgroundProperties* properties, QWidget* owner = nullptr);
