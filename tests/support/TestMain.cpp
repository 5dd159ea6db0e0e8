// Test programs run with a QApplication on the offscreen platform, so widget tests and tests of
// code that posts to the GUI thread share one main.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// What the shared libraries allocate while they load (GLib's quark table, among others) belongs to
// the process and is never freed; some of it becomes unreachable by design when the library grows
// it. Leak tracking is off on the main thread from before any library initialiser runs (the
// executable's pre-initialisers come first) until this program's own constructors run (they come
// after every library's), so nothing made later, by us or through a library, goes untracked.
namespace {
void IgnoreLibraryLoadTime()
{
    __lsan_disable();
}
__attribute__((section(".preinit_array"), used)) void (*const ignoreLibraryLoadTime)() = IgnoreLibraryLoadTime;

__attribute__((constructor(101))) void TrackFromProgramStart()
{
    __lsan_enable();
}
} // namespace
#endif

// A test program that needs the program's own application class (or screens of its own) defines
// this function; the others get a plain QApplication.
__attribute__((weak)) QApplication* CreateTestApplication(int& argc, char** argv);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QApplication> app(
        CreateTestApplication ? CreateTestApplication(argc, argv) : new QApplication(argc, argv));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
