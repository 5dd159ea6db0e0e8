#include "viewer/QvWorkThread.h"

#include "platform/dialogs/Dialogs.h"

TWorkThread::TWorkThread(ComPtr<IExecutableCode> Task)
    : TQvThread(true)
    , task_(std::move(Task))
{
    task_->SetOnProgress([this](TObject* Sender, int Stage, uint8_t Percent, const QString& Text) {
        DoTaskProgress(Sender, Stage, Percent, Text);
    });
}

TWorkThread::~TWorkThread()
{
    // The task may outlive the thread; it must not call back into it.
    task_->SetOnProgress(nullptr);
}

void TWorkThread::BeforeDestruction()
{
    task_->Terminate();
    TQvThread::BeforeDestruction();
}

void TWorkThread::Cancel()
{
    task_->Terminate();
    Terminate();
}

void TWorkThread::Start()
{
    if (Suspended())
        Resume();
}

void TWorkThread::DoTaskProgress(TObject* Sender, int Stage, uint8_t Percent, const QString& Text)
{
    if (OnProgress)
        OnProgress(Sender, Stage, Percent, Text);
}

void TWorkThread::Execute()
{
    executing_.store(true, std::memory_order_release);
    // Nothing may escape the worker: whatever the task throws ends it as failed.
    try {
        task_->Execute();
    } catch (const EQvTerminateException&) {
        aborted_.store(true, std::memory_order_release);
    } catch (const Exception& error) {
        Fail(error.Message());
    } catch (const std::exception& error) {
        Fail(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Fail(QStringLiteral("Unknown error"));
    }
    executing_.store(false, std::memory_order_release);
}

void TWorkThread::Fail(const QString& message)
{
    aborted_.store(true, std::memory_order_release);
    errorMessage_ = message;
    try {
        Synchronize([this] { ShowError(); });
    } catch (...) {
        // A failing error box must not take the worker down; the task is failed anyway.
    }
}

void TWorkThread::ShowError()
{
    if (OnError)
        OnError(this, errorMessage_);
    else
        MessageDlg(errorMessage_, TMsgDlgType::mtError, mbOK);
}
