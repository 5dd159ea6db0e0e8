// Duration of a 100 MB constant-bit-rate MP3 without a VBR header: our header reader against GStreamer's
// discoverer on the same file. Our reader looks only at headers, so it should take well under a second. Then
// a 100 MB variable-bit-rate file without a frame count, which our reader times by walking every frame header.

#include "foundation/media/QvMediaInfo.h"
#include "platform/media/GstMedia.h"

#include <benchmark/benchmark.h>
#include <gst/pbutils/pbutils.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// A file of about 100 MB, the block written again and again, in a folder that lives as long as the program.
QString WriteHundredMegabytes(const QString& name, const QByteArray& block)
{
    static QTemporaryDir folder;
    const QString file = folder.filePath(name);
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    while (out.size() < 100 * 1024 * 1024)
        out.write(block);
    return file;
}

void MeasureGetMediaDuration(benchmark::State& state, const QString& path)
{
    double seconds = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(seconds = GetMediaDuration(path));
    state.counters["duration_s"] = seconds;
}

const QString& BigMp3()
{
    static const QString path = [] {
        // MPEG-1 Layer III, 128 kbit/s, 44,100 Hz frames of 417 bytes with silent payload.
        QByteArray frame(417, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        QByteArray block;
        for (int i = 0; i < 2400; ++i)
            block += frame;
        return WriteHundredMegabytes(QStringLiteral("big.mp3"), block);
    }();
    return path;
}

void GetMediaDurationOfBigMp3(benchmark::State& state)
{
    MeasureGetMediaDuration(state, BigMp3());
}
BENCHMARK(GetMediaDurationOfBigMp3)->Unit(benchmark::kMillisecond);

void DiscovererOfBigMp3(benchmark::State& state)
{
    const QString& path = BigMp3();
    MediaInitialize();
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    double seconds = 0;
    for (auto _ : state) {
        GstDiscoverer* discoverer = gst_discoverer_new(60 * GST_SECOND, nullptr);
        GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
        if (info) {
            seconds = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
            g_object_unref(info);
        }
        g_object_unref(discoverer);
    }
    state.counters["duration_s"] = seconds;
}
BENCHMARK(DiscovererOfBigMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 MB of frames whose bit rate changes every frame and no "Xing" header: the reader walks every frame header.
const QString& BigVbrMp3()
{
    static const QString path = [] {
        // MPEG-1 Layer III at 44,100 Hz: 128 kbit/s frames of 417 bytes and 160 kbit/s frames of 522 bytes.
        QByteArray pair(417 + 522, '\0');
        pair[0] = pair[417] = char(0xFF);
        pair[1] = pair[418] = char(0xFB);
        pair[2] = char(0x90);
        pair[419] = char(0xA0);
        QByteArray block;
        for (int i = 0; i < 1200; ++i)
            block += pair;
        return WriteHundredMegabytes(QStringLiteral("vbr.mp3"), block);
    }();
    return path;
}

void GetMediaDurationOfBigVbrMp3(benchmark::State& state)
{
    MeasureGetMediaDuration(state, BigVbrMp3());
}
BENCHMARK(GetMediaDurationOfBigVbrMp3)->Unit(benchmark::kMillisecond);

} // namespace
