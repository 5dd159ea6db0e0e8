// Test programs run with a QApplication on the offscreen platform, so widget tests and tests of
// code that posts to the GUI thread share one main.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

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
