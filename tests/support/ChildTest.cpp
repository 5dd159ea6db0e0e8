/*
 * Starts the running test again as a child process of the test program, filtered to that one test,
 * and lets the child know itself by an environment variable holding the test's name. RunsInChild
 * compares that variable with the current test's name. The ChildTest constructor sets it, adds the
 * caller's NAME=value pairs and an optional wrapper command, then starts the program. The parent
 * waits, reads the merged output and judges the result from gtest's summary line. The free helpers
 * prepare the child: a file size limit that stops it, dropped capabilities, and strace wrappers.
 */
#include "tests/support/ChildTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdlib>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr char kChildTestVariable[] = "TESSARO_CHILD_TEST";

QString CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return {};
    return QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
}

} // namespace

bool RunsInChild()
{
    const char* value = std::getenv(kChildTestVariable);
    // Comparing with the name, not only testing that the variable is set, means the inherited
    // variable marks just the one test the parent named.
    return value && QString::fromUtf8(value) == CurrentTestName();
}

QString ChildValue(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

void StopOnWritingPast(qint64 bytes)
{
    struct sigaction stop { };
    // With a handler in place, SIGXFSZ no longer ends the process; the handler stops it before the
    // write returns, so the child freezes in the middle of its work.
    stop.sa_handler = [](int) { ::kill(::getpid(), SIGSTOP); };
    ::sigaction(SIGXFSZ, &stop, nullptr);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes and the hard limit stays as read, so a size above the hard limit
    // makes setrlimit fail.
    limit.rlim_cur = rlim_t(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ADD_FAILURE() << "cannot limit the size of files";
}

QString TracingRefused()
{
    QProcess probe;
    probe.start(QStringLiteral("strace"),
        { QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true") });
    // A timeout or a non-zero exit returns what strace printed on its error output as the reason.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QString::fromLocal8Bit(probe.readAllStandardError());
    return {};
}

QStringList StraceInjecting(const QStringList& injections)
{
    QStringList calls;
    for (const QString& injection : injections)
        calls << injection.section(u':', 0, 0);
    QStringList wrapper = { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"),
        QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
        QStringLiteral("trace=") + calls.join(u',') };
    for (const QString& injection : injections)
        wrapper << QStringLiteral("-e") << QStringLiteral("inject=") + injection;
    return wrapper;
}

QString WithoutLeakCheck()
{
    // Existing options are kept and the leak check is appended; with ASAN_OPTIONS unset the result
    // is "ASAN_OPTIONS=:detect_leaks=0".
    return QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0");
}

bool DropFilePermissionOverride()
{
    return DropCapabilities({ CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH });
}

bool DropCapabilities(std::initializer_list<int> capabilities)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    bool held = false;
    for (const int capability : capabilities) {
        // held records whether any named capability was effective; when none was, capset is not
        // called and the result is true.
        held = held || (sets[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability));
        sets[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    }
    // Permission checks look at the effective set alone.
    return !held || ::syscall(SYS_capset, &header, sets) == 0;
}

ChildTest::ChildTest(const QStringList& values, const QString& testName, const QStringList& wrapper)
    : process_(std::make_unique<QProcess>())
{
    const QString name = testName.isEmpty() ? CurrentTestName() : testName;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildTestVariable), name);
    for (const QString& value : values) {
        const qsizetype equals = value.indexOf(u'=');
        // A value without '=' gives index -1, so the whole text becomes both the name and the
        // value.
        environment.insert(value.left(equals), value.mid(equals + 1));
    }
    process_->setProcessEnvironment(environment);
    // Merged channels keep standard output and errors in one stream, in the order the child wrote
    // them.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + name
            << QStringLiteral("--gtest_brief=1");
    // The program started is the wrapper's first element, or the test program itself when there is
    // no wrapper.
    process_->start(command.takeFirst(), command);
    if (!process_->waitForStarted(30000))
        ADD_FAILURE() << "cannot start the test program again: " << qPrintable(process_->errorString());
}

ChildTest::~ChildTest()
{
    if (process_->state() != QProcess::NotRunning)
        Kill();
}

bool ChildTest::WaitForFinished(std::chrono::milliseconds timeout)
{
    if (process_->state() == QProcess::NotRunning)
        return true;
    if (process_->waitForFinished(int(timeout.count())))
        return true;
    // A child that times out is killed, so later calls and the destructor find it ended.
    Kill();
    return false;
}

bool ChildTest::Passed()
{
    // A filter that matched nothing also exits with 0; the child says which test it ran.
    return process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::NormalExit
        && process_->exitCode() == 0 && Output().contains(QStringLiteral("[  PASSED  ] 1 test"));
}

bool ChildTest::Skipped()
{
    return process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::NormalExit
        && process_->exitCode() == 0 && Output().contains(QStringLiteral("[  SKIPPED ] 1 test"));
}

void ChildTest::Kill()
{
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->kill();
    process_->waitForFinished(30000);
}

qint64 ChildTest::Pid() const
{
    return process_->processId();
}

bool ChildTest::Stopped() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid()));
    // Pid() is 0 once the child has ended; the check short-circuits before the file is opened.
    if (Pid() <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold anything, the state follows its last ")".
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    // end + 2 skips ") " to the state letter; a name such as "a) b" leaves earlier ')' characters
    // that lastIndexOf passes over.
    return end > 0 && line.mid(end + 2, 1) == "T";
}

bool ChildTest::HoldsFileIn(const QString& folder, qint64 size) const
{
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(Pid());
    // The canonical path matches the /proc links, which show resolved paths, even when folder
    // passes through a symbolic link.
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    const QStringList entries = QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // stat follows the descriptor's link to the open file itself, so it reads the size even of
        // a deleted file.
        const QString path = descriptors + u'/' + entry;
        struct stat info { };
        // An unnamed file shows as "<folder>/#<number> (deleted)".
        if (QFileInfo(path).symLinkTarget().startsWith(prefix)
            && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == size)
            return true;
    }
    return false;
}

QString ChildTest::Output()
{
    // readAll drains QProcess's buffer, so everything read is kept in output_; Passed and Skipped
    // each call Output and still see all of it.
    output_ += process_->readAll();
    return QString::fromLocal8Bit(output_);
}

} // namespace testsupport
