#pragma once
// The shared test kit: a sandbox folder per test with its own XDG folders and TMPDIR, paths to
// the test data, and bounded waits.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

// Makes a fresh folder and points XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR into it for the life
// of the object; the previous values come back afterwards.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const QString& Path() const { return path_; }
    // A path inside the sandbox (folders are not created).
    QString FilePath(const QString& relative) const;
    // Writes bytes to a file inside the sandbox, creating its folders; returns its path.
    QString WriteFile(const QString& relative, const QByteArray& bytes) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QByteArray oldConfig_, oldData_, oldTmp_;
};

// A test whose body runs inside a fresh Sandbox.
class SandboxTest : public ::testing::Test {
protected:
    Sandbox sandbox;
};

// tests/data/<relative> in the source tree (PngSuite in pngsuite/, BMP Suite in bmpsuite/). The
// fixtures come with the sources: one that is missing fails the current test.
QString TestDataPath(const QString& relative);
QByteArray ReadFileBytes(const QString& path);

// Writes a mono 8-bit PCM WAV file of silence, 8,000 samples a second, creating its folders;
// returns its path.
QString WriteSilentWav(const QString& path, int samples);

// Runs the event loop until the condition holds or the timeout passes; returns the condition.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs run with the process's stderr going into the file at path (made anew); returns what run
// returned. What was written to stderr before stays where it went.
int WithStderrInto(const QString& path, const std::function<int()>& run);

// Makes a FIFO at path (its folders created); returns the path.
QString MakeFifo(const QString& path);

// Runs work on a thread of its own and waits for it at most timeout. When it has not finished by
// then, the FIFO is opened for writing and closed again, which ends any read blocked on it, so
// the thread can be joined; the result is false then.
bool FinishesWithin(const std::function<void()>& work, const QString& fifo,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True when a program is on PATH.
bool HasProgram(const QString& name);

} // namespace testsupport

// Fails the current test when a tool the tests compare against is missing: scripts/setup.sh
// installs every one of them, so a missing tool is a broken machine, never a reason to skip.
#define TESSARO_REQUIRE_PROGRAM(name)                                                            \
    do {                                                                                         \
        if (!::testsupport::HasProgram(QStringLiteral(name)))                                    \
            GTEST_FAIL() << "needs " name " on PATH (scripts/setup.sh installs it)";             \
    } while (0)
