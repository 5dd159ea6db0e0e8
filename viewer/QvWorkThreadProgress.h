#pragma once
// TWorkThreadProgressForm and ExecuteWithProgress: a small modal window that runs one task on a
// TWorkThread and shows its progress, optionally with a Cancel button. GUI thread only, except
// HandleTaskProgress, which the worker calls. Progress is handed over as the latest report (a
// newer one replaces one not yet shown), so the worker never waits for the window; the last
// report is shown before the window closes.

#include "foundation/documents/QvInterfaces.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;
class TWorkThread;

class TWorkThreadProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TWorkThreadProgressForm(ComPtr<IExecutableCode> Task, QWidget* parent = nullptr);
    // Waits for the thread and frees it.
    ~TWorkThreadProgressForm() override;

    QLabel* MsgLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* CancelButton = nullptr;

    TWorkThread* Thread() const { return thread_; }
    bool Cancelled() const { return cancelled_; }
    bool Failed() const { return failed_; }

    // While the task runs and neither Cancelled nor Failed is set, the window stays open.
    bool CanClose() const;

    void CancelButtonClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Worker thread.
    void HandleTaskProgress(TObject* Sender, int Stage, uint8_t Percent, const QString& Text);
    // Main thread.
    void ShowPendingProgress();
    void HandleThreadTerminate(TObject* Sender);

    ComPtr<IExecutableCode> task_;
    TWorkThread* thread_ = nullptr;
    bool cancelled_ = false;
    bool failed_ = false;
    bool started_ = false;

    std::mutex progressMutex_;
    bool progressPending_ = false;
    uint8_t pendingPercent_ = 0;
    QString pendingText_;
};

using TCustomizeFormEvent = std::function<void(TObject* Sender, QDialog* Form)>;

// Options: bit 0 (1) shows the progress bar, bit 1 (2) the Cancel button. Returns 1 when the user
// cancelled, else 2 when the task failed, else 0.
uint8_t ExecuteWithProgress(const QString& Caption, ComPtr<IExecutableCode> Task, uint8_t Options,
    const TCustomizeFormEvent& Customize = nullptr);
