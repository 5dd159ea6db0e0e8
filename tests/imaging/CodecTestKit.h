#pragma once
// Helpers of the codec tests: running ImageMagick as an oracle, and comparing decoded pictures.

#include "imaging/core/QvCodecSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <ostream>

namespace codectest {

// Runs a program with a bounded wait; returns its standard output, or a null array (and records
// a test failure) when it could not run or failed.
inline QByteArray RunProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
        return QByteArray();
    }
    QByteArray out = process.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// How ImageMagick sees a picture file (frame `frame` of it), as 8-bit RGBA.
inline QImage MagickDecode(const QString& path, int frame = 0)
{
    const QByteArray png = RunProgram(QStringLiteral("convert"),
                                      {path + QStringLiteral("[%1]").arg(frame), QStringLiteral("PNG32:-")});
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of a red, green or blue value between the picture and the image; a size
// mismatch counts as 256.
inline int MaxRgbDifference(const TRawImage& picture, const QImage& expected)
{
    if (expected.width() != picture.Width || expected.height() != picture.Height)
        return 256;
    const QImage reference = expected.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < picture.Height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < picture.Width; ++x) {
            const uint32_t c = picture.PixelColor(x, y);
            worst = std::max({worst, std::abs(int((c >> 16) & 0xFF) - qRed(line[x])),
                              std::abs(int((c >> 8) & 0xFF) - qGreen(line[x])),
                              std::abs(int(c & 0xFF) - qBlue(line[x]))});
        }
    }
    return worst;
}

// A picture as a 32-bit image (alpha 255), for handing to other tools.
inline QImage ToImage(const TRawImage& picture)
{
    QImage image(picture.Width, picture.Height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            image.setPixel(x, y, 0xFF000000u | picture.PixelColor(x, y));
    return image;
}

// A small test pattern with `colours` distinct colours.
inline QImage Pattern(int width, int height, int colours)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = (x * 7 + y * 13 + (x * y) % 5) % colours;
            image.setPixel(x, y, qRgb((i * 97) & 0xFF, (i * 53 + 40) & 0xFF, (i * 29 + 90) & 0xFF));
        }
    return image;
}

// How much the process's resident memory grew at its peak while `work` ran, in bytes. The
// kernel's high-water mark is reset first (clear_refs), so only this call counts; -1 when the
// kernel does not offer it. Pages a reader allocates and fills count; other threads' use adds
// noise of a few pages.
inline int64_t PeakResidentGrowth(const std::function<void()>& work)
{
    const auto statusKb = [](const char* field) -> int64_t {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        return -1;
    };
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const int64_t before = statusKb("VmRSS:");
    work();
    const int64_t peak = statusKb("VmHWM:");
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
}

} // namespace codectest
