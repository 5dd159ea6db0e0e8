// Test programs run with a QApplication on the offscreen platform, so widget tests and tests of
// code that posts to the GUI thread share one main. Each program sets up what every test needs,
// whoever starts it (scripts/test.sh, plain ctest, a debugger): settings, data and temporary files
// in a folder of its own, and sound that goes nowhere at its real pace.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

// A test program that needs the program's own application class (or screens of its own) defines
// this function; the others get a plain QApplication.
__attribute__((weak)) QApplication* CreateTestApplication(int& argc, char** argv);

namespace {

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR into a fresh folder for the program's life, so
// that a test without a sandbox of its own never reads or writes the user's files. The GStreamer
// registry cache (XDG_CACHE_HOME) stays shared: rebuilding it would cost every test process seconds.
std::unique_ptr<QTemporaryDir> MakeProgramScratch()
{
    // A short name: sandboxes nest inside it, and programs the tests start put their sockets
    // below TMPDIR, whose paths may not pass 107 bytes.
    auto scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tp-XXXXXX"));
    if (!scratch->isValid())
        return nullptr;
    for (const char* sub : { "config", "data", "tmp" })
        if (!QDir(scratch->path()).mkdir(QString::fromLatin1(sub)))
            return nullptr;
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(scratch->filePath(QStringLiteral("config"))).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(scratch->filePath(QStringLiteral("data"))).constData(), 1);
    ::setenv("TMPDIR", QFile::encodeName(scratch->filePath(QStringLiteral("tmp"))).constData(), 1);
    return scratch;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Test machines have no sound device, and the default sink would leave its own files behind
    // (a "pulse" folder in XDG_RUNTIME_DIR). Child processes inherit the setting.
    ::setenv("TESSARO_AUDIO_SINK", "fakesink sync=true", 1);
    const std::unique_ptr<QTemporaryDir> scratch = MakeProgramScratch();
    if (!scratch) {
        std::fprintf(stderr, "cannot create the test program's scratch folder\n");
        return 1;
    }
    std::unique_ptr<QApplication> app(
        CreateTestApplication ? CreateTestApplication(argc, argv) : new QApplication(argc, argv));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
