#pragma once
// Tests that must not run inside the shared test process: those that change the whole process
// (resource limits), fork it while other threads hold locks, or are killed on purpose. The test
// program starts itself again with a filter for the one test, in a fresh process whose only
// threads are its own; every wait on it is bounded, and a child still running at the end is
// killed. Called on the test's own thread.
//
//   TEST_F(Suite, Name) {
//       if (testsupport::RunsInChild()) { ... the work ...; return; }
//       testsupport::ChildTest child;
//       ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
//       EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
//   }

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <initializer_list>
#include <memory>

namespace testsupport {

// True in the process that a ChildTest started for the test now running.
bool RunsInChild();
// The value of a variable the parent handed to the child (empty when not set).
QString ChildValue(const char* name);
// In the child: from now on, a write that would make a file larger than bytes stops the process
// (SIGSTOP) right there, part-way through its work, for the parent to look at and kill.
void StopOnWritingPast(qint64 bytes);
// In the child: gives up the capabilities by which the super-user writes and reads any file
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that file permissions hold for the test's thread and
// the threads it starts as for any user; a process without them keeps everything. False when they
// cannot be given up.
bool DropFilePermissionOverride();
// In the child: gives up the capabilities named (CAP_CHOWN, ...) in the same way. False when they
// cannot be given up.
bool DropCapabilities(std::initializer_list<int> capabilities);

// In a test body: runs the rest of the test in a child process that has given up the file
// permission override (DropFilePermissionOverride), so that permissions hold as for any user; the
// parent reports the child's result. Skips where the override cannot be given up.
#define TESSARO_RUN_WITHOUT_PERMISSION_OVERRIDE()                                                  \
    do {                                                                                           \
        if (!testsupport::RunsInChild()) {                                                         \
            testsupport::ChildTest child;                                                          \
            ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());                    \
            if (child.Skipped())                                                                   \
                GTEST_SKIP() << qPrintable(child.Output());                                         \
            EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());                             \
            return;                                                                                \
        }                                                                                          \
        if (!testsupport::DropFilePermissionOverride())                                            \
            GTEST_SKIP() << "the super-user's file permission override cannot be given up";        \
    } while (false)

// Whether strace may trace a child here; an empty reason when it may.
QString TracingRefused();
// A wrapper for ChildTest: strace, making every call it names answer as each injection says
// ("flock:error=ENOLCK"), tracing nothing else and printing nothing.
QStringList StraceInjecting(const QStringList& injections);
// A value for ChildTest that turns off the sanitizer's leak check, which stops a traced process
// with a failure of its own.
QString WithoutLeakCheck();

class ChildTest {
public:
    // Starts the test now running (or testName, "Suite.Name") again in a process of its own;
    // values become environment variables of the child (NAME=value), read there with ChildValue.
    // A wrapper (a program and its arguments, such as strace and its options) runs the test
    // program when given.
    explicit ChildTest(const QStringList& values = {}, const QString& testName = {}, const QStringList& wrapper = {});
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    // False when the child is still running after timeout; it is killed then. The default leaves
    // room for a slow start on a loaded machine and stays well inside CTest's limit for a test.
    bool WaitForFinished(std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // Ended by itself with exit code 0 and with its test run.
    bool Passed();
    // Ended with its test skipped (Output() says why).
    bool Skipped();
    // Kills the child at once (SIGKILL) and waits for its end.
    void Kill();
    qint64 Pid() const;
    // True while the child stands stopped by a signal (StopOnWritingPast).
    bool Stopped() const;
    // True when the child has a regular file of size bytes open in folder, named or not.
    bool HoldsFileIn(const QString& folder, qint64 size) const;
    // Everything the child printed so far, standard output and errors together.
    QString Output();

private:
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
};

} // namespace testsupport
