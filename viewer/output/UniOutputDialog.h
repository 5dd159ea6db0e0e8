#pragma once
// TUniOutputForm: the output dialog of shows and albums: the output type (single executable,
// screen saver, set of files), the program's name and the "Autorun.inf" option, on top of
// TOutputForm. ExecuteUniOutputDialog is its entry. GUI thread only.

#include "viewer/output/OutputDialog.h"

class QComboBox;

enum TOutputType { otExecutable, otScreenSaver, otFileSet };
TESSARO_ENUM_TYPEINFO(TOutputType, "otExecutable", "otScreenSaver", "otFileSet")

class TUniOutputForm : public TOutputForm {
    Q_OBJECT
    TESSARO_PUBLISHED
public:
    TUniOutputForm(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
        QWidget* parent = nullptr);
    ~TUniOutputForm() override;
    const char* className() const override { return "TUniOutputForm"; }
    void Initialize() override;

    bool CreateAutorunInf() const;
    void SetCreateAutorunInf(bool value);
    TOutputType OutputType() const;
    void SetOutputType(TOutputType value);
    QString ExeName() const;

    void GetStoredPropertyNames(TStrings* List) const override;
    // "Start": a program's name the build could not make is shown in a message box instead, and
    // the dialog stays open.
    void accept() override;
    // Enables the name controls for program outputs and gives the name the type's extension,
    // shortened to fit a file name.
    void UpdateOutputType();

    QLabel* OutputTypeLabel = nullptr;
    QComboBox* OutputTypeCombo = nullptr;
    QWidget* NamePanel = nullptr;
    QLabel* ExeNameLabel = nullptr;
    QLineEdit* ExeNameEdit = nullptr;
    QCheckBox* AutorunCheckBox = nullptr;
};

// Shows the dialog; true on "Start". The outputs are filled whatever the result.
bool ExecuteUniOutputDialog(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
    TNamingSettings* Naming, TConvertSettings* Convert, TOutputType& OutputType, bool& CreateAutorunInf,
    QString& ExeName, QString& OutputFolder);
