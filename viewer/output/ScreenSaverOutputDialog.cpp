/*
 * Runs the screen-saver variant of the output dialog built on TUniOutputForm. The constructor only
 * relabels the inherited form; Initialize must follow it and run before exec, fixing the output
 * type and turning off the sub-folder and autorun options. ExecuteScreenSaverOutputDialog creates,
 * initializes and shows the form modally, then copies its values out.
 */
#include "viewer/output/ScreenSaverOutputDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

TScreenSaverOutputForm::TScreenSaverOutputForm(
    const QString& SettingsName, const QString& Caption, const QString& ProjectFileName, QWidget* parent)
    : TUniOutputForm(SettingsName, Caption, ProjectFileName, parent)
{
    setWindowTitle(QStringLiteral("ScreenSaver Output"));
    BaseFolderLabel->setText(QStringLiteral("Screen saver folder:"));
    ExeNameLabel->setText(QStringLiteral("Screen saver file name:"));
}

void TScreenSaverOutputForm::Initialize()
{
    TUniOutputForm::Initialize();
    // The options are set before their controls are hidden, so the user cannot bring them back.
    SetCreateInSubfolder(false);
    SetCreateAutorunInf(false);
    SetOutputType(otScreenSaver);
    for (QWidget* hidden : std::initializer_list<QWidget*> {
             CreateInCheckBox, ProjectSubFolderEdit, OutputTypeLabel, OutputTypeCombo, AutorunCheckBox })
        hidden->hide();
    // Runs once every fixed value is in place.
    InputChanged();
}

bool ExecuteScreenSaverOutputDialog(const QString& SettingsName, const QString& Caption,
    const QString& ProjectFileName, TNamingSettings* Naming, TConvertSettings* Convert, QString& ScreenSaverName,
    QString& Folder)
{
    TScreenSaverOutputForm form(SettingsName, Caption, ProjectFileName, QApplication::activeWindow());
    form.Initialize();
    const bool accepted = form.exec() == QDialog::Accepted;
    // These are copied out even on Cancel; a null Naming or Convert is skipped.
    Folder = form.BaseFolder();
    ScreenSaverName = form.ExeName();
    if (Convert)
        form.GetConvertSettings(Convert);
    if (Naming)
        Naming->Assign(form.NamingSettings());
    return accepted;
}
