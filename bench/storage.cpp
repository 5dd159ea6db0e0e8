// Writing and reading a produced show's storage against a plain copy of the same bytes to the
// same disk. The total size is TESSARO_BENCH_STORAGE_MB megabytes (default 500) in streams of
// 1 MB, the size of typical pictures; files go to TMPDIR.
#include "foundation/storage/QvStgExeStorage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each stream holds exactly one payload of this size, so every byte count below is StreamCount()
// times 1,048,576.
constexpr int kStreamSize = 1 << 20;

int StreamCount()
{
    // An unset or empty variable gives 500; any other text goes through toInt, which gives 0 for
    // text that is not a number, so "abc" or "-5" both end at the minimum of 1 stream, not at the
    // default.
    const QByteArray value = qgetenv("TESSARO_BENCH_STORAGE_MB");
    return value.isEmpty() ? 500 : std::max(1, value.toInt());
}

const std::vector<char>& Payload()
{
    // Built once, on first use, from a fixed linear congruential sequence seeded with 1, so every
    // stream and every run writes the same bytes; each byte takes high bits of the state because
    // the low bits of such a generator repeat with short periods.
    static const std::vector<char> bytes = [] {
        std::vector<char> data(kStreamSize);
        uint32_t state = 1;
        for (char& c : data) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 23);
        }
        return data;
    }();
    return bytes;
}

QTemporaryDir& Folder()
{
    // One folder serves the whole program: the read benchmarks open the files that the write
    // benchmarks left in it, and it is removed when the program exits.
    static QTemporaryDir dir;
    return dir;
}

std::u16string StreamName(int i)
{
    const QString name = QStringLiteral("picture%1.jpg").arg(i);
    // A UTF-16 unit of QString has the same size as char16_t, so the characters are copied
    // unchanged; StreamName(7) gives u"picture7.jpg".
    return std::u16string(reinterpret_cast<const char16_t*>(name.utf16()), size_t(name.size()));
}

void DropCache(const QString& path)
{
    // Dirty pages cannot be dropped, so the data is first written back with fdatasync, and then
    // the kernel is told to drop the whole file (a length of 0 means up to the end); a file that
    // cannot be opened is left as it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void BM_PlainCopyWrite(benchmark::State& state)
{
    const QString path = Folder().filePath("plain.bin");
    for (auto _ : state) {
        // O_TRUNC empties the file on each iteration, so every iteration writes the full
        // StreamCount() megabytes from an empty file, as the storage side does.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int i = 0; i < StreamCount(); ++i)
            benchmark::DoNotOptimize(::write(fd, Payload().data(), Payload().size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(StreamCount()) * kStreamSize);
}

void BM_StorageWrite(benchmark::State& state)
{
    const QString path = Folder().filePath("show.exe");
    for (auto _ : state) {
        QFile program(path);
        // The storage file is recreated on each iteration, starting with 100,000 bytes, before
        // CreateExeStorage builds the storage on it.
        program.open(QIODevice::WriteOnly | QIODevice::Truncate);
        program.write(QByteArray(100000, 'P'));
        program.close();
        ComPtr<IStorage> root;
        CreateExeStorage(path, root);
        ComPtr<IStorage> images;
        root->CreateStorage(u"Images", 0x1012, 0, 0, images.Receive());
        for (int i = 0; i < StreamCount(); ++i) {
            ComPtr<IStream> stream;
            images->CreateStream(StreamName(i).c_str(), 0x1012, 0, 0, stream.Receive());
            stream->Write(Payload().data(), uint32_t(Payload().size()), nullptr);
        }
        images.Reset();
        // Only a commit result other than S_OK marks the run as failed; the earlier calls are not
        // checked.
        if (root->Commit(STGC_DEFAULT) != S_OK)
            state.SkipWithError("commit failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(StreamCount()) * kStreamSize);
}

void BM_PlainCopyRead(benchmark::State& state)
{
    const QString path = Folder().filePath("plain.bin");
    std::vector<char> buffer(kStreamSize);
    for (auto _ : state) {
        // Dropping the cache is not timed, so each timed read starts from the disk rather than
        // from memory.
        state.PauseTiming();
        DropCache(path);
        state.ResumeTiming();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        // Reads 1 MB at a time until end of file or an error.
        while (::read(fd, buffer.data(), buffer.size()) > 0) { }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(StreamCount()) * kStreamSize);
}

void BM_StorageRead(benchmark::State& state)
{
    const QString path = Folder().filePath("show.exe");
    std::vector<char> buffer(kStreamSize);
    for (auto _ : state) {
        state.PauseTiming();
        DropCache(path);
        state.ResumeTiming();
        ComPtr<IStorage> root;
        OpenExeStorage(path, esaFileStream, 524288, root);
        ComPtr<IStorage> images;
        root->OpenStorage(u"Images", nullptr, 0x12, nullptr, 0, images.Receive());
        for (int i = 0; i < StreamCount(); ++i) {
            ComPtr<IStream> stream;
            images->OpenStream(StreamName(i).c_str(), nullptr, 0x12, 0, stream.Receive());
            uint32_t read = 0;
            // One read of up to 1 MB per stream, matching the single payload each stream was
            // given.
            stream->Read(buffer.data(), uint32_t(buffer.size()), &read);
        }
    }
    // Throughput uses the expected size, not the bytes actually read.
    state.SetBytesProcessed(state.iterations() * int64_t(StreamCount()) * kStreamSize);
}

// Writes come first: the reads use their files.
BENCHMARK(BM_PlainCopyWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StorageWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCopyRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StorageRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
