/*
 * Test helpers built on Qt and POSIX calls. Sandbox points the XDG config and data folders and
 * TMPDIR at a fresh temporary folder and puts the saved values back in its destructor. Because
 * setenv and unsetenv change the whole process, nested sandboxes restore correctly only when they
 * are destroyed in the reverse order of creation. The free functions write fixture files, find
 * source-tree test data and pump the event loop until a condition holds. Others send stderr into a
 * file for one call, or run work on its own thread with a bounded wait that a FIFO can unblock.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A null array stands for a variable that was unset when saved, so it is removed rather than set
// to an empty string, and the destructor restores the exact earlier state.
void setEnv(const char* name, const QByteArray& value)
{
    if (value.isNull())
        ::unsetenv(name);
    else
        ::setenv(name, value.constData(), 1);
}

// An absent variable yields a null QByteArray, while a set but empty one yields an empty non-null
// array; setEnv depends on that difference.
QByteArray getEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

} // namespace

// The old values are read in the initializer list, before the body overwrites them.
Sandbox::Sandbox()
    // Short, as the program's scratch folder (TestMain.cpp): socket paths below TMPDIR are bounded.
    : dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sb-XXXXXX"))),
      oldConfig_(getEnv("XDG_CONFIG_HOME")), oldData_(getEnv("XDG_DATA_HOME")), oldTmp_(getEnv("TMPDIR"))
{
    // Throwing here happens before any variable is touched, so a sandbox that fails leaves the
    // environment as it was.
    if (!dir_->isValid())
        throw std::runtime_error("cannot create a sandbox folder");
    path_ = dir_->path();
    // Each subfolder exists before its variable points at it.
    for (const char* sub : {"config", "data", "tmp"})
        QDir(path_).mkpath(QString::fromLatin1(sub));
    setEnv("XDG_CONFIG_HOME", QFile::encodeName(path_ + QStringLiteral("/config")));
    setEnv("XDG_DATA_HOME", QFile::encodeName(path_ + QStringLiteral("/data")));
    setEnv("TMPDIR", QFile::encodeName(path_ + QStringLiteral("/tmp")));
}

// QTemporaryDir removes the folder when dir_ is destroyed, which happens after this body has
// restored the variables.
Sandbox::~Sandbox()
{
    setEnv("XDG_CONFIG_HOME", oldConfig_);
    setEnv("XDG_DATA_HOME", oldData_);
    setEnv("TMPDIR", oldTmp_);
}

QString Sandbox::FilePath(const QString& relative) const
{
    return path_ + QLatin1Char('/') + relative;
}

QString Sandbox::WriteFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = FilePath(relative);
    // Parent folders are made first because QFile::open does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a sandbox file");
    return path;
}

QString WriteSilentWav(const QString& path, int samples)
{
    const uint32_t rate = 8000;
    QByteArray bytes;
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes.append("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of WAVE, 24 of the fmt chunk and 8
    // of the data chunk header, plus the samples. For 8000 samples it is 8036, and the file is
    // 8044 bytes.
    put32(36 + samples);
    bytes.append("WAVEfmt ");
    put32(16);
    // Format tag 1 is PCM, followed by one channel.
    put16(1);
    put16(1);
    put32(rate);
    // The byte rate equals the sample rate because each sample is one byte in one channel; block
    // align is 1 and there are 8 bits per sample.
    put32(rate);
    put16(1);
    put16(8);
    bytes.append("data");
    put32(samples);
    // Unsigned 8-bit PCM centres on 0x80, so every sample is silence.
    bytes.append(QByteArray(samples, char(0x80)));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open is recorded as a test failure rather than thrown, and the path is still
    // returned.
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(bytes);
    return path;
}

QString TestDataPath(const QString& relative)
{
    // A missing fixture fails the test, but the path is still returned so the caller can go on.
    const QString path = QStringLiteral(TESSARO_TEST_DATA_DIR) + QLatin1Char('/') + relative;
    if (!QFileInfo::exists(path))
        ADD_FAILURE() << "missing test fixture " << path.toStdString();
    return path;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The condition is checked first, so one that already holds returns at once. After the
    // deadline it is checked once more, so one that became true during the last round of events is
    // not reported as false.
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        // Each round processes events for at most 10 ms, and the 1 ms sleep keeps the loop from
        // spinning when nothing arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

int WithStderrInto(const QString& path, const std::function<int()>& run)
{
    // Flushing before the swap sends buffered text to the old target, and flushing after run puts
    // run's text into the file before stderr is put back.
    std::fflush(stderr);
    // The duplicate keeps the original stderr open so dup2 can restore it afterwards.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    const int result = run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return result;
}

QString MakeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed mkfifo, for example when the path already exists, is recorded and the path returned
    // anyway.
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << qPrintable(path);
    return path;
}

bool FinishesWithin(const std::function<void()>& work, const QString& fifo, std::chrono::milliseconds timeout)
{
    // failure, done and the lambda's captures live in this stack frame, and the join below keeps
    // the thread from outliving them.
    std::exception_ptr failure;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The future becomes ready whether work returned or threw.
        done.set_value();
    });
    // inTime records only this first wait; the loop below keeps waiting until the thread ends.
    bool inTime = finished.wait_for(timeout) == std::future_status::ready;
    // A writer that comes and goes wakes a reader blocked in open() and ends its read with EOF.
    for (int round = 0; finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++round) {
        // Blocked on something else: the test cannot go on, and the thread cannot be left behind.
        if (round == 300)
            std::abort();
        // On Linux an O_RDWR open of a FIFO returns at once even with no reader. With 100 ms per
        // round, the thread gets about 30 seconds in total before the abort.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    worker.join();
    // An exception from work is rethrown on the calling thread, and only after the join.
    if (failure)
        std::rethrow_exception(failure);
    return inTime;
}

bool HasProgram(const QString& name)
{
    // With no folders given, findExecutable searches PATH.
    return !QStandardPaths::findExecutable(name).isEmpty();
}

} // namespace testsupport
