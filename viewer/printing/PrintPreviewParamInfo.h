#pragma once
// TParamInfoForm: the small non-modal window that lists the header and footer macros with their
// meanings and shows the current header and footer with their macros expanded. There is at most
// one; ShowPrintParamInfo makes and fills it on first use and only shows it again afterwards, and
// the print preview frees it with FreePrintParamInfo when it ends. Its placement is kept under the
// settings key with the key "ParamInfo". GUI thread only.

#include <QDialog>

#include <memory>

class QLabel;
class QTableWidget;
class TFormPositionSettings;
class TnfPanel;
class TQvToolbarButton97;

class TParamInfoForm : public QDialog {
    Q_OBJECT
public:
    TParamInfoForm(QWidget* Owner, const QString& SettingsKey);
    ~TParamInfoForm() override;

    // Fills the grid with the macro table of a kind: 0 one picture, 1 thumbnails; any other kind
    // leaves the grid as it is.
    void FillMacroTable(int Kind);

    TnfPanel* BkPanel = nullptr;
    QLabel* InfoLabel = nullptr;
    QLabel* HeaderInfoLabel = nullptr;
    QLabel* FooterInfoLabel = nullptr;
    QLabel* HeaderLabel = nullptr;
    QLabel* FooterLabel = nullptr;
    QTableWidget* InfoGrid = nullptr;
    TQvToolbarButton97* CloseBtn = nullptr;

private:
    // Gives the table room for every row and text, and the window room for the table.
    void FitToContents();

    QString FSettingsKey;
    std::unique_ptr<TFormPositionSettings> FFormPosition;
};

void ShowPrintParamInfo(const QString& SettingsKey, const QString& HeaderValue, const QString& FooterValue, int Kind);
void FreePrintParamInfo();
// The window while it exists, else null.
TParamInfoForm* PrintParamInfoForm();
// Set the labels of the open window (nothing happens when there is none).
void SetHeaderValue(const QString& Text);
void SetFooterValue(const QString& Text);
