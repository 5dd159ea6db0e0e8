#pragma once
// The single non-modal window that lists text macros beside their meanings. ShowParamInfo makes
// and fills it on first use and only shows it again afterwards; FreeParamInfo frees it. Its
// placement is kept under the registry path and key given to ShowParamInfo. GUI thread only.

#include <QDialog>

#include <memory>

class QLabel;
class QTableWidget;
class TnfPanel;
class TQvToolbarButton97;
class TFormPositionSettings;

class TQvParamInfoForm : public QDialog {
    Q_OBJECT
public:
    TQvParamInfoForm(QWidget* owner, int width, int height, const QString& registryPath, const QString& key);
    ~TQvParamInfoForm() override;

    // Text above the table; list alternates macro and meaning, separated by '|' with '"' quotes.
    void Fill(const QString& text, const QString& list);

    TnfPanel* BkPanel = nullptr;
    QLabel* InfoLabel = nullptr;
    QTableWidget* InfoGrid = nullptr;
    TQvToolbarButton97* CloseBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();

    QWidget* FBevel = nullptr;
    QString FRegistryPath;
    QString FKey;
    std::unique_ptr<TFormPositionSettings> FFormPosition;
};

void ShowParamInfo(
    const QString& registryPath, const QString& key, const QString& text, const QString& list, int width, int height);
void FreeParamInfo();
// The window while it exists, else null.
TQvParamInfoForm* ParamInfoForm();
