#pragma once
// TScreenSaverOutputForm: the output dialog fixed to the screen-saver type, without sub-folder,
// type list or autorun option. ExecuteScreenSaverOutputDialog is its entry. GUI thread only.

#include "viewer/output/UniOutputDialog.h"

class TScreenSaverOutputForm final : public TUniOutputForm {
    Q_OBJECT
public:
    TScreenSaverOutputForm(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
        QWidget* parent = nullptr);
    const char* className() const override { return "TScreenSaverOutputForm"; }
    void Initialize() override;
};

// Shows the dialog; true on "Start". Folder is the base folder itself.
bool ExecuteScreenSaverOutputDialog(const QString& SettingsName, const QString& Caption,
    const QString& ProjectFileName, TNamingSettings* Naming, TConvertSettings* Convert, QString& ScreenSaverName,
    QString& Folder);
