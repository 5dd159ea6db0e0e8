/*
 * A fixed-size modal window runs one task on a TWorkThread and shows its progress. The constructor
 * builds the label, bar and Cancel button and wires the thread's callbacks, but the thread starts
 * only on the first show. Reports from the worker are merged under progressMutex_, and one queued
 * call draws them on the GUI thread. When the task ends, the window shows the last report, records
 * whether the task failed and queues a close. CanClose gates every way of closing, and
 * ExecuteWithProgress runs the window and maps how it ended to 0, 1 or 2.
 */
#include "viewer/QvWorkThreadProgress.h"

#include "viewer/QvWorkThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TWorkThreadProgressForm::TWorkThreadProgressForm(ComPtr<IExecutableCode> Task, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , task_(std::move(Task))
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(318, 89);

    MsgLabel = new QLabel(this);
    MsgLabel->setGeometry(19, 12, 280, 13);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(19, 31, 280, 11);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setGeometry(224, 55, 75, 25);
    // Without this, the button could become the dialog's default when it has focus, and Enter
    // would cancel the task.
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, &TWorkThreadProgressForm::CancelButtonClick);

    // The thread is created here but not started; showEvent starts it, so no report arrives before
    // the window is up.
    thread_ = new TWorkThread(task_);
    thread_->OnProgress = [this](TObject* Sender, int Stage, uint8_t Percent, const QString& Text) {
        HandleTaskProgress(Sender, Stage, Percent, Text);
    };
    thread_->OnTerminate = [this](TObject* Sender) { HandleThreadTerminate(Sender); };
}

TWorkThreadProgressForm::~TWorkThreadProgressForm()
{
    // Deleting the thread terminates it and waits, serving its Synchronize calls meanwhile.
    thread_->WaitFor();
    delete thread_;
}

bool TWorkThreadProgressForm::CanClose() const
{
    return cancelled_ || failed_ || !thread_->Executing();
}

void TWorkThreadProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->geometry().center() - rect().center());
    // showEvent runs again after a hide and a re-show; started_ keeps the task to a single run.
    if (!started_) {
        started_ = true;
        thread_->Start();
    }
}

void TWorkThreadProgressForm::closeEvent(QCloseEvent* event)
{
    if (CanClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TWorkThreadProgressForm::reject()
{
    // Esc and every other way out pass the same test as a close request.
    if (CanClose())
        QDialog::reject();
}

void TWorkThreadProgressForm::CancelButtonClick()
{
    // cancelled_ lets the window close at once, even while the thread is still winding down.
    // Disabling the button stops repeated Cancel requests.
    thread_->Cancel();
    CancelButton->setEnabled(false);
    cancelled_ = true;
}

void TWorkThreadProgressForm::HandleTaskProgress(TObject*, int, uint8_t Percent, const QString& Text)
{
    bool post = false;
    {
        std::lock_guard lock(progressMutex_);
        // Only a report that finds nothing pending posts a call. For example, reports of 10, 20
        // and 30 that arrive before the GUI thread runs post once, and the window shows 30.
        post = !progressPending_;
        progressPending_ = true;
        pendingPercent_ = Percent;
        pendingText_ = Text;
    }
    // One queued call at a time; it shows whatever is latest when it runs. The window outlives
    // the thread (its destructor waits), so the call never reaches a destroyed window.
    if (post)
        QMetaObject::invokeMethod(this, [this] { ShowPendingProgress(); }, Qt::QueuedConnection);
}

void TWorkThreadProgressForm::ShowPendingProgress()
{
    uint8_t percent;
    QString text;
    {
        std::lock_guard lock(progressMutex_);
        // A queued call can find nothing pending when HandleThreadTerminate has already drawn the
        // report.
        if (!progressPending_)
            return;
        progressPending_ = false;
        percent = pendingPercent_;
        text = pendingText_;
    }
    // repaint draws at once instead of waiting for the event loop to paint.
    if (ProgressBar->value() != percent) {
        ProgressBar->setValue(percent);
        ProgressBar->repaint();
    }
    MsgLabel->setText(text);
    MsgLabel->repaint();
}

void TWorkThreadProgressForm::HandleThreadTerminate(TObject*)
{
    // Draws any report that its queued call has not shown yet, so the last one is visible before
    // the window closes.
    ShowPendingProgress();
    failed_ = thread_->Aborted();
    // The close is queued so it runs from the event loop after this handler returns; CanClose
    // decides there whether it is accepted.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

uint8_t ExecuteWithProgress(const QString& Caption, ComPtr<IExecutableCode> Task, uint8_t Options,
    const TCustomizeFormEvent& Customize)
{
    TWorkThreadProgressForm form(std::move(Task));
    form.setWindowTitle(Caption);
    form.ProgressBar->setVisible((Options & 1) != 0);
    form.CancelButton->setVisible((Options & 2) != 0);
    if (Customize)
        Customize(nullptr, &form);
    form.exec();
    // Cancelled is checked first, so a cancelled task that also ends aborted returns 1, not 2.
    if (form.Cancelled())
        return 1;
    if (form.Failed())
        return 2;
    return 0;
}
