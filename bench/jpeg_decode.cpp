// JPEG decoding and resized copies of photo-like pictures (4:2:0, quality 90), each as a whole
// process in alternating rounds with its peer:
// - a full decode of 6000 x 4000 by TQvJpegGraphic beside libjpeg-turbo's own `djpeg` writing to
//   /dev/null (the same library and settings; the difference is our stream adapter, the module
//   boundary, the pixel buffer and starting our program); goal at most 1.15;
// - a 1024-pixel copy at quality 80 as the outputs make it (load reduced for the copy, Lanczos3,
//   encode to a file) beside `vipsthumbnail -s 1024` on one thread; goal at most 1.0. Measured on
//   a camera's 4000 x 3000 first: there neither side may decode reduced (a half would be 2000
//   pixels wide, less than twice the copy, and vipsthumbnail pre-shrinks this one by 1), so the
//   figure shows the whole decode and the resampling. At 6000 x 4000 both decode at half size, and
//   the peer's start (it loads its format modules: 0.1 s of CPU, but seconds of wall time on a
//   loaded machine) weighs more, which flatters us; that size alone made this benchmark disagree
//   with measurements of camera pictures. Quote the figures of a quiet machine.

#include "bench/support/BenchFiles.h"
#include "bench/support/PairedRounds.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/GraphicDetails.h"
#include "tests/support/PhotoLike.h"

#include <QFile>
#include <QTemporaryDir>

#include <sched.h>

#include <cstdio>
#include <memory>

using namespace benchsupport;

namespace {

constexpr int kCopySize = 1024;

int DecodeJob(const std::string& file)
{
    TQvJpegGraphic picture;
    picture.LoadFromFile(QString::fromStdString(file));
    return picture.Width() == photolike::k24MP.width ? 0 : 1;
}

// The peer resizes on one thread; the resampler would borrow spare cores, so the job keeps to one.
void KeepToOneCore()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            ::sched_setaffinity(0, sizeof(set), &set);
            return;
        }
}

int ResizedCopyJob(const std::string& file, const std::string& out)
{
    KeepToOneCore();
    TQvJpegGraphic picture;
    // Only a copy of at most 1024 pixels is made of it: libjpeg may decode it reduced.
    picture.SetFittedLoadSize(TSize{kCopySize, kCopySize});
    picture.LoadFromFile(QString::fromStdString(file));
    std::unique_ptr<TQvJpegGraphic> copy(CreateResizedJpeg(&picture, true, kCopySize, kCopySize, 0xFFFFFF, 80, true));
    copy->SaveToFile(QString::fromStdString(out));
    return copy->Width() == kCopySize ? 0 : 1;
}

// Made in a process of its own: a child started later inherits the peak memory of the process
// that starts it, which must therefore stay small.
int MakeInputJob(const std::string& path, photolike::TPictureSize size)
{
    return WriteFileBytes(QString::fromStdString(path), photolike::Jpeg(size.width, size.height, 1)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "decode" && arguments.size() == 1)
            return DecodeJob(arguments[0]);
        if (job == "resized-copy" && arguments.size() == 2)
            return ResizedCopyJob(arguments[0], arguments[1]);
        if (job == "make-input" && arguments.size() == 2)
            return MakeInputJob(arguments[0], arguments[1] == "12" ? photolike::k12MP : photolike::k24MP);
        return 2;
    }

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg")), camera = dir.filePath(QStringLiteral("camera.jpg"));
    const std::string file = photo.toStdString(), cameraFile = camera.toStdString();
    if (!RunOnce(SelfJob("input", "make-input", {file, "24"})).ok
        || !RunOnce(SelfJob("input", "make-input", {cameraFile, "12"})).ok)
        return 1;
    std::printf("inputs: photo-like 6000 x 4000 (%.1f MB) and 4000 x 3000 (%.1f MB) JPEGs, quality 90\n\n",
                double(QFile(photo).size()) / 1e6, double(QFile(camera).size()) / 1e6);

    if (HasProgram("djpeg"))
        RunPairedRounds({"Full decode of a 6000x4000 JPEG, one thread", 1.15, 9, 1},
                        SelfJob("TQvJpegGraphic", "decode", {file}),
                        {"djpeg", {"djpeg", "-outfile", "/dev/null", file}, {}});
    else
        std::printf("djpeg is missing: no decode comparison\n");

    if (!HasProgram("vipsthumbnail")) {
        std::printf("vipsthumbnail is missing: no resized-copy comparison\n");
        return 0;
    }
    const auto resized = [&dir](const char* work, const std::string& input) {
        const std::string ours = dir.filePath(QStringLiteral("ours-1024.jpg")).toStdString();
        const std::string vips = dir.filePath(QStringLiteral("vips-1024.jpg")).toStdString();
        RunPairedRounds({work, 1.0, 9, 1}, SelfJob("CreateResizedJpeg", "resized-copy", {input, ours}),
                        {"vipsthumbnail -s 1024, one thread",
                         {"vipsthumbnail", input, "-s", "1024", "-o", vips + "[Q=80]"},
                         {"VIPS_CONCURRENCY=1"}});
    };
    resized("1024-pixel copy at quality 80 of a 4000x3000 JPEG (CreateResizedJpeg)", cameraFile);
    resized("1024-pixel copy at quality 80 of a 6000x4000 JPEG (CreateResizedJpeg)", file);
    return 0;
}
