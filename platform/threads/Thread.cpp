#include "platform/threads/Thread.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <deque>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcThreads, "tessaro.threads")

namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

struct SyncCall {
    const std::function<void()>* method;
    bool done = false;
    std::exception_ptr error;
};

// Pending Synchronize calls. `changed` is signalled when a call is queued or done and when a
// thread finishes, which is everything a waiting main thread must react to.
struct SyncQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<SyncCall*> calls;
    bool wakeupPosted = false;
};

// Never destroyed: a thread still running at exit may touch it.
SyncQueue& Queue()
{
    static SyncQueue* queue = new SyncQueue;
    return *queue;
}

// Asks the main thread's event loop to run CheckSynchronize; without an application object the
// calls wait for CheckSynchronize or WaitFor.
bool PostWakeup()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    QMetaObject::invokeMethod(
        app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    return true;
}

int NiceOffset(TThreadPriority priority)
{
    switch (priority) {
    case TThreadPriority::tpIdle:
        return 19;
    case TThreadPriority::tpLowest:
        return 10;
    case TThreadPriority::tpLower:
        return 5;
    case TThreadPriority::tpNormal:
        return 0;
    case TThreadPriority::tpHigher:
        return -5;
    case TThreadPriority::tpHighest:
        return -10;
    case TThreadPriority::tpTimeCritical:
        return -20;
    }
    return 0;
}

} // namespace

bool IsMainThread()
{
    return std::this_thread::get_id() == mainThreadId;
}

bool CheckSynchronize()
{
    if (!IsMainThread())
        return false;
    SyncQueue& queue = Queue();
    bool ran = false;
    std::unique_lock lock(queue.mutex);
    queue.wakeupPosted = false;
    while (!queue.calls.empty()) {
        SyncCall* call = queue.calls.front();
        queue.calls.pop_front();
        lock.unlock();
        try {
            (*call->method)();
        } catch (...) {
            call->error = std::current_exception();
        }
        lock.lock();
        // The caller owns `call` and may leave as soon as it sees `done`.
        call->done = true;
        queue.changed.notify_all();
        ran = true;
    }
    return ran;
}

TThread::TThread(bool CreateSuspended)
    : suspendCount_(CreateSuspended ? 1 : 0)
    , constructed_(CreateSuspended)
    , createSuspended_(CreateSuspended)
{
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        throw EThread(Format("Thread creation error: %s", { QString::fromLocal8Bit(error.what()) }));
    }
}

TThread::~TThread()
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Freed by its own thread (FreeOnTerminate): nothing is left to wait for.
        thread_.detach();
        return;
    }
    if (!Finished()) {
        // Destroyed without `delete` (a misuse): stop it as well as the base class can.
        Terminate();
        {
            std::lock_guard lock(mutex_);
            constructed_ = true;
            suspendCount_ = 0;
        }
        changed_.notify_all();
        WaitFor();
    }
    thread_.join();
}

void TThread::operator delete(TThread* thread, std::destroying_delete_t)
{
    thread->BeforeDestruction();
    void* whole = dynamic_cast<void*>(thread);
    thread->~TThread();
    ::operator delete(whole);
}

void TThread::BeforeDestruction()
{
    if (Finished() || thread_.get_id() == std::this_thread::get_id())
        return;
    Terminate();
    {
        std::lock_guard lock(mutex_);
        constructed_ = true;
    }
    changed_.notify_all();
    if (createSuspended_)
        Resume();
    WaitFor();
}

void TThread::AfterConstruction()
{
    {
        std::lock_guard lock(mutex_);
        constructed_ = true;
    }
    changed_.notify_all();
}

void TThread::Terminate()
{
    terminated_.store(true, std::memory_order_release);
    TerminatedSet();
}

void TThread::TerminatedSet()
{
    // Taking the lock orders the flag before a waiter's test of it, so no wake-up is lost.
    {
        std::lock_guard lock(mutex_);
    }
    changed_.notify_all();
}

void TThread::Suspend()
{
    std::unique_lock lock(mutex_);
    ++suspendCount_;
    changed_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        ParkWhileSuspended(lock);
}

void TThread::Resume()
{
    std::lock_guard lock(mutex_);
    if (suspendCount_ > 0 && --suspendCount_ == 0)
        changed_.notify_all();
}

bool TThread::Suspended() const
{
    std::lock_guard lock(mutex_);
    return suspendCount_ > 0;
}

void TThread::Wake()
{
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

int TThread::WaitFor()
{
    if (thread_.get_id() == std::this_thread::get_id())
        throw EThread("Thread cannot wait for itself");
    const bool onMainThread = IsMainThread();
    SyncQueue& queue = Queue();
    std::unique_lock lock(queue.mutex);
    while (!Finished()) {
        if (onMainThread && !queue.calls.empty()) {
            // The thread may be inside Synchronize: serve it, or it never finishes.
            lock.unlock();
            CheckSynchronize();
            lock.lock();
            continue;
        }
        queue.changed.wait(lock);
    }
    return ReturnValue();
}

void TThread::SetPriority(TThreadPriority value)
{
    priority_.store(value);
    ApplyPriority();
}

std::exception_ptr TThread::FatalException() const
{
    return Finished() ? fatalException_ : nullptr;
}

void TThread::Synchronize(TThread*, const std::function<void()>& method)
{
    if (IsMainThread()) {
        method();
        return;
    }
    SyncQueue& queue = Queue();
    SyncCall call { &method, false, nullptr };
    std::unique_lock lock(queue.mutex);
    queue.calls.push_back(&call);
    queue.changed.notify_all();
    if (!queue.wakeupPosted)
        queue.wakeupPosted = PostWakeup();
    queue.changed.wait(lock, [&] { return call.done; });
    if (call.error)
        std::rethrow_exception(call.error);
}

void TThread::DoTerminate()
{
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

bool TThread::WaitTimeout(std::chrono::nanoseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(mutex_);
    const bool interrupted
        = changed_.wait_until(lock, deadline, [&] { return Terminated() || woken_ || suspendCount_ > 0; });
    if (!interrupted)
        return true;
    woken_ = false;
    ParkWhileSuspended(lock);
    return false;
}

void TThread::CheckSuspended()
{
    std::unique_lock lock(mutex_);
    ParkWhileSuspended(lock);
}

void TThread::ParkWhileSuspended(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [&] { return suspendCount_ == 0; });
}

void TThread::ApplyPriority()
{
    const int kernelId = kernelId_.load();
    if (kernelId == 0 || Finished())
        return; // applied when the thread starts; an ended thread's id may be reused
    const int nice = baseNice_.load() + NiceOffset(priority_.load());
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), nice) != 0)
        qCDebug(lcThreads) << "cannot set thread niceness" << nice << ":" << SysErrorMessage(errno);
}

void TThread::Run()
{
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return constructed_ && suspendCount_ == 0; });
    }
    // Priorities are niceness steps from what the thread inherited.
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    baseNice_.store(errno == 0 ? inherited : 0);
    kernelId_.store(gettid());
    if (priority_.load() != TThreadPriority::tpNormal)
        ApplyPriority();

    try {
        Execute();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
    const bool freeThread = FreeOnTerminate();
    try {
        DoTerminate();
    } catch (...) {
        if (!fatalException_)
            fatalException_ = std::current_exception();
    }
    {
        SyncQueue& queue = Queue();
        std::lock_guard lock(queue.mutex);
        finished_.store(true, std::memory_order_release);
        queue.changed.notify_all();
    }
    if (freeThread)
        delete this;
}
