#pragma once
// TWorkThread: runs one long task (IExecutableCode) on its own thread and shows the task's failure
// once, on the main thread. Made, started, cancelled and destroyed on the main thread; Execute and
// the task's progress reports run on the worker; OnError and the error box run on the main thread
// (through Synchronize, while the worker waits).

#include "foundation/documents/QvInterfaces.h"
#include "foundation/threads/QvThread.h"

#include <atomic>

class TWorkThread : public TQvThread {
public:
    // Created suspended; the task's progress is forwarded through OnProgress.
    explicit TWorkThread(ComPtr<IExecutableCode> Task);
    ~TWorkThread() override;
    const char* className() const override { return "TWorkThread"; }

    TTaskProgressEvent OnProgress;
    std::function<void(TObject* Sender, const QString& Msg)> OnError;

    bool Executing() const { return executing_.load(std::memory_order_acquire); }
    // Valid once the thread has ended (or inside OnError).
    QString ErrorMessage() const { return errorMessage_; }
    // The task ended by an exception of any kind, a stop included.
    bool Aborted() const { return aborted_.load(std::memory_order_acquire); }

    // The task's and the thread's stop flags; stops nothing by force.
    void Cancel();
    // Resumes the thread when it is suspended; nothing otherwise.
    void Start();

protected:
    void Execute() override;
    void BeforeDestruction() override;

private:
    void DoTaskProgress(TObject* Sender, int Stage, uint8_t Percent, const QString& Text);
    void Fail(const QString& message);
    void ShowError();

    ComPtr<IExecutableCode> task_;
    std::atomic<bool> executing_ { false };
    std::atomic<bool> aborted_ { false };
    QString errorMessage_;
};
