// The record of what a build reads: an entry under another device than the one it was read under
// (as an overlay mount shows the files of its lower folder) counts as read only when its inode,
// size and modification time all match. Inode numbers alone repeat from one file system to the
// next, and a build must not refuse an output for an unrelated file.

#include "viewer/output/BuildReads.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace {

class BuildReadsTest : public testsupport::SandboxTest { };

TEST_F(BuildReadsTest, UnderAnotherDeviceTheInodeSizeAndTimeTellTheSameFile)
{
    const QString picture = sandbox.WriteFile("Images/p01.jpg", "picture");
    TBuildReads reads;
    reads.Note(picture);
    struct stat read { };
    ASSERT_EQ(::stat(QFile::encodeName(picture).constData(), &read), 0);

    const struct {
        const char* what;
        std::function<void(struct stat&)> change;
        bool counts;
    } cases[] = {
        { "another device", [](struct stat& info) { ++info.st_dev; }, true },
        { "another device and size", [](struct stat& info) { ++info.st_dev, ++info.st_size; }, false },
        { "another device and time, to the nanosecond",
            [](struct stat& info) { ++info.st_dev, ++info.st_mtim.tv_nsec; }, false },
        { "another device and inode", [](struct stat& info) { ++info.st_dev, ++info.st_ino; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat seen = read;
        c.change(seen);
        EXPECT_EQ(reads.PathOf(seen), c.counts ? picture : QString());
    }
}

} // namespace
