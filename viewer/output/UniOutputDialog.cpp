/*
 * Runs the output dialog for a show or album: the user picks an output type, a program file name
 * and whether to write "Autorun.inf". Changing the type enables or disables the name panel and
 * swaps the name's extension. On accept, a program output's name is checked with the deployers'
 * own rules. ExecuteUniOutputDialog builds the form, runs it modally and copies every choice back
 * to the caller.
 */
#include "viewer/output/UniOutputDialog.h"

#include "platform/dialogs/Dialogs.h"
#include "viewer/output/UniDeployers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

TUniOutputForm::TUniOutputForm(
    const QString& SettingsName, const QString& Caption, const QString& ProjectFileName, QWidget* parent)
    : TOutputForm(SettingsName, Caption, ProjectFileName, parent)
{
    OutputTypeLabel = new QLabel(QStringLiteral("Output type:"), GeneralSheet);
    OutputTypeCombo = new QComboBox(GeneralSheet);
    OutputTypeCombo->addItems(
        { QStringLiteral("Single executable file"), QStringLiteral("Screen saver file"), QStringLiteral("Set of files") });
    // The combo's item order must match TOutputType, because OutputType and SetOutputType convert
    // directly between index and value.
    OutputTypeCombo->setCurrentIndex(otExecutable);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(OutputTypeLabel);
    typeRow->addWidget(OutputTypeCombo, 1);
    AddRow(GeneralLayout, typeRow);
    NamePanel = new QWidget(GeneralSheet);
    NamePanel->setAutoFillBackground(true);
    ExeNameLabel = new QLabel(QStringLiteral("Executable file name:"), NamePanel);
    ExeNameEdit = new QLineEdit(NamePanel);
    // The default name is the project file's name without its last extension and with spaces made
    // "_": "My Show.qvs" becomes "My_Show", and UpdateOutputType adds ".exe" or ".scr" later.
    ExeNameEdit->setText(QFileInfo(ProjectFileName).completeBaseName().replace(u' ', u'_'));
    AutorunCheckBox = new QCheckBox(QStringLiteral("Create Autorun.inf file"), NamePanel);
    AutorunCheckBox->setChecked(true);
    auto* name = new QGridLayout(NamePanel);
    name->setContentsMargins(0, 0, 0, 0);
    name->addWidget(ExeNameLabel, 0, 0);
    name->addWidget(ExeNameEdit, 0, 1);
    name->addWidget(AutorunCheckBox, 1, 0, 1, 2);
    name->setColumnStretch(1, 1);
    AddRow(GeneralLayout, NamePanel);

    // The name is rewritten before InputChanged, so the check sees the new extension.
    connect(OutputTypeCombo, &QComboBox::currentIndexChanged, this, [this] {
        UpdateOutputType();
        InputChanged();
    });
    connect(ExeNameEdit, &QLineEdit::textChanged, this, [this] { InputChanged(); });
}

TUniOutputForm::~TUniOutputForm()
{
    // This is unconditional, so choices are stored whether the dialog was accepted or cancelled.
    StoreSettings();
}

void TUniOutputForm::Initialize()
{
    TOutputForm::Initialize();
    // This runs after the base initialization, so the panel state and extension follow the type
    // the form holds at that point.
    UpdateOutputType();
    NamePanel->setPalette(QApplication::palette());
    InputChanged();
}

bool TUniOutputForm::CreateAutorunInf() const { return AutorunCheckBox->isChecked(); }
void TUniOutputForm::SetCreateAutorunInf(bool value) { AutorunCheckBox->setChecked(value); }
// currentIndex is -1 when the combo has no current item; that case maps to the first item's type.
TOutputType TUniOutputForm::OutputType() const { return TOutputType(std::max(0, OutputTypeCombo->currentIndex())); }
void TUniOutputForm::SetOutputType(TOutputType value) { OutputTypeCombo->setCurrentIndex(value); }
QString TUniOutputForm::ExeName() const { return ExeNameEdit->text(); }

void TUniOutputForm::GetStoredPropertyNames(TStrings* List) const
{
    TOutputForm::GetStoredPropertyNames(List);
    // These names must match the properties registered in StaticClassInfo.
    List->Add(QStringLiteral("CreateAutorunInf"));
    List->Add(QStringLiteral("OutputType"));
}

void TUniOutputForm::accept()
{
    // A program output is named by a bare file name; one the build could not make is refused here,
    // in the build's words, and stays for the user to mend.
    if (OutputType() != otFileSet) {
        if (const QString error = OutputFileNameError(ExeName()); !error.isEmpty()) {
            MessageDlg(error, TMsgDlgType::mtError, mbOK);
            ExeNameEdit->setFocus();
            return;
        }
    }
    TOutputForm::accept();
}

void TUniOutputForm::UpdateOutputType()
{
    const TOutputType type = OutputType();
    const bool program = type == otExecutable || type == otScreenSaver;
    // The whole name panel, the autorun box included, is enabled only for the two program types.
    for (QWidget* child : NamePanel->findChildren<QWidget*>())
        child->setEnabled(program);
    const QString name = ExeName();
    if (name.isEmpty())
        return;
    // A dot at position 0 is not an extension: "show.exe" becomes "show.scr" for a screen saver,
    // while ".exe" becomes ".exe.scr". setText fires textChanged, which runs InputChanged again.
    const int dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    // The project's own name may fill every byte a file name takes: the new extension must fit too.
    ExeNameEdit->setText(
        FitOutputFileName(stem + (type == otScreenSaver ? QStringLiteral(".scr") : QStringLiteral(".exe"))));
}

const TTypeInfo* TUniOutputForm::StaticClassInfo()
{
    using C = TUniOutputForm;
    // This is built once on the first call; it exposes the two stored properties through their
    // getters and setters.
    static const TTypeInfo info = TClassInfoBuilder<C>("TUniOutputForm", TOutputForm::StaticClassInfo())
                                      .Property("CreateAutorunInf", &C::CreateAutorunInf, &C::SetCreateAutorunInf)
                                      .Property("OutputType", &C::OutputType, &C::SetOutputType)
                                      .Build();
    return &info;
}

bool ExecuteUniOutputDialog(const QString& SettingsName, const QString& Caption, const QString& ProjectFileName,
    TNamingSettings* Naming, TConvertSettings* Convert, TOutputType& OutputType, bool& CreateAutorunInf,
    QString& ExeName, QString& OutputFolder)
{
    TUniOutputForm form(SettingsName, Caption, ProjectFileName, QApplication::activeWindow());
    form.Initialize();
    const bool accepted = form.exec() == QDialog::Accepted;
    // The results are copied back even when the dialog was cancelled, so the caller must go by the
    // return value. A null Convert or Naming is skipped.
    OutputFolder = form.OutputFolder();
    ExeName = form.ExeName();
    OutputType = form.OutputType();
    CreateAutorunInf = form.CreateAutorunInf();
    if (Convert)
        form.GetConvertSettings(Convert);
    if (Naming)
        Naming->Assign(form.NamingSettings());
    return accepted;
}
