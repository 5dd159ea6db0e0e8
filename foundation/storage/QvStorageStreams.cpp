/*
 * Provides three TStream implementations. The first sits over a COM IStream and turns failing
 * result codes into exceptions through OleCheck. The second caches reads from another stream,
 * keeping the source's position as the logical one. The third reads and writes a fixed-size memory
 * view of a file or an anonymous section, with positions clamped to the view. Its copies run under
 * a process-wide SIGBUS handler, so a file that shrinks under the mapping gives a read or write
 * error.
 */
#include "foundation/storage/QvStorageStreams.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- TQvOleStream ----------------------------------------------------------------------------

TQvOleStream::TQvOleStream(ComPtr<IStream> stream)
    : stream_(std::move(stream))
{
}

// IStream counts are 32-bit, so a request is clamped to 0..UINT32_MAX: asking for 5 GB reads at
// most 4294967295 bytes, and the shortfall shows in the result.
int64_t TQvOleStream::Read(void* buffer, int64_t count)
{
    uint32_t read = 0;
    OleCheck(stream_->Read(buffer, uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX)), &read));
    return read;
}

int64_t TQvOleStream::Write(const void* buffer, int64_t count)
{
    uint32_t written = 0;
    OleCheck(stream_->Write(buffer, uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX)), &written));
    return written;
}

int64_t TQvOleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    uint64_t position = 0;
    OleCheck(stream_->Seek(offset, uint32_t(origin), &position));
    return int64_t(position);
}

// A negative size becomes 0.
void TQvOleStream::SetSize(int64_t size)
{
    OleCheck(stream_->SetSize(uint64_t(std::max<int64_t>(size, 0))));
}

// ---- TReadBufferedStream ---------------------------------------------------------------------

TReadBufferedStream::TReadBufferedStream(TStream* source, int bufferSize, bool ownsSource)
    : source_(source)
    , ownsSource_(ownsSource)
    , buffer_(size_t(std::max(bufferSize, 1)))
    , bufferSize_(std::max(bufferSize, 1))
{
}

// The source is deleted only when the stream was built with ownsSource.
TReadBufferedStream::~TReadBufferedStream()
{
    if (ownsSource_)
        delete source_;
}

// Requests larger than the buffer go straight to the source. Otherwise the window from
// bufferStart_ holding bufferCount_ bytes is checked against the source's position, and refilled
// from there when that position falls outside it. The source is then put back, so its position
// always stays the logical one. Example: with a 4096-byte buffer whose window at 0 is full,
// reading 100 bytes at 4050 takes 46 from the window, refills at 4096, and takes the other 54.
int64_t TReadBufferedStream::Read(void* buffer, int64_t count)
{
    if (count > bufferSize_)
        return source_->Read(buffer, count);
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        int64_t position = source_->Position();
        if (bufferCount_ == 0 || position < bufferStart_ || position >= bufferStart_ + bufferCount_) {
            bufferStart_ = position;
            bufferCount_ = int(source_->Read(buffer_.data(), bufferSize_));
            source_->SetPosition(position);
        }
        // A refill of zero bytes means the source has ended, and what was delivered so far is
        // returned.
        if (bufferCount_ == 0)
            break;
        const int64_t n = std::min(count - delivered, bufferStart_ + bufferCount_ - position);
        std::memcpy(out + delivered, buffer_.data() + (position - bufferStart_), size_t(n));
        source_->SetPosition(position + n);
        delivered += n;
    }
    return delivered;
}

int64_t TReadBufferedStream::Write(const void*, int64_t)
{
    throw Exception(QStringLiteral("TReadBufferedStream cannot be used for writing"));
}

// Seeks need no change to the cache, because the window is checked against the position on every
// read.
int64_t TReadBufferedStream::Seek(int64_t offset, TSeekOrigin origin)
{
    return source_->Seek(offset, origin);
}

// ---- TMemoryMappedStream ---------------------------------------------------------------------

namespace {

// A copy from or to a mapped view that survives the file shrinking under the mapping: the
// resulting SIGBUS ends the copy instead of the process. The guard is read only by the signal
// handler, which the optimizer cannot see: it is volatile, and signal fences keep the copy between
// setting and clearing it, or the stores are dropped as dead.
thread_local sigjmp_buf* volatile tCopyGuard = nullptr;
struct sigaction gPreviousSigbus;
std::once_flag gSigbusInstalled;

// Inside a guarded copy, it jumps back to GuardedCopy's sigsetjmp. Otherwise it forwards the
// signal to the handler that was installed before, or restores the default action and re-raises,
// so the process ends as it would have without this handler.
void OnSigbus(int signal, siginfo_t* info, void* context)
{
    if (tCopyGuard)
        siglongjmp(*tCopyGuard, 1);
    // Not a guarded copy: hand the signal on.
    if ((gPreviousSigbus.sa_flags & SA_SIGINFO) && gPreviousSigbus.sa_sigaction) {
        gPreviousSigbus.sa_sigaction(signal, info, context);
        return;
    }
    if (!(gPreviousSigbus.sa_flags & SA_SIGINFO) && gPreviousSigbus.sa_handler != SIG_DFL
        && gPreviousSigbus.sa_handler != SIG_IGN) {
        gPreviousSigbus.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The handler is installed once per process, and the previous one is saved for forwarding.
// sigsetjmp with 1 saves the signal mask, so the jump out of the handler restores it.
bool GuardedCopy(void* target, const void* source, size_t count)
{
    std::call_once(gSigbusInstalled, [] {
        struct sigaction action { };
        action.sa_sigaction = OnSigbus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPreviousSigbus);
    });
    sigjmp_buf guard;
    // A nonzero return means the handler jumped here after a fault mid-copy; the target may
    // already hold part of the bytes.
    if (sigsetjmp(guard, 1) != 0) {
        tCopyGuard = nullptr;
        return false;
    }
    tCopyGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(target, source, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopyGuard = nullptr;
    return true;
}

} // namespace

TMemoryMappedStream::TMemoryMappedStream(const QString& name, TMemoryMappedOptions options, uint32_t size)
    : name_(name)
{
    // mmoReadOnly and mmoWriteCopy exclude each other. mmoWriteCopy maps privately, so writes
    // never reach the file.
    if ((options & mmoReadOnly) && (options & mmoWriteCopy))
        throw EFOpenError(QStringLiteral("Mapping object cannot be both readonly and writecopy : %1").arg(name));
    readOnly_ = (options & mmoReadOnly) != 0;
    const int protection = readOnly_ ? PROT_READ : PROT_READ | PROT_WRITE;
    const int sharing = (options & mmoWriteCopy) ? MAP_PRIVATE : MAP_SHARED;

    // With a size, a new memfd of that size is mapped and name is used only in messages. Without
    // one, the named regular file is mapped at its full length.
    if (size > 0) {
        // An anonymous section: a name never lets another process's object in.
        mappingHandle_ = ::memfd_create("tessaro-mapping", MFD_CLOEXEC);
        if (mappingHandle_ < 0 || ::ftruncate(mappingHandle_, off_t(size)) != 0) {
            Close();
            throw EFOpenError(QStringLiteral("Cannot create file mapping : %1").arg(name));
        }
        size_ = size;
    } else {
        fileHandle_ = ::open(QFile::encodeName(name).constData(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        struct stat info { };
        if (fileHandle_ < 0 || ::fstat(fileHandle_, &info) != 0 || !S_ISREG(info.st_mode)) {
            Close();
            throw EFOpenError(QStringLiteral("Cannot open source file : %1").arg(name));
        }
        // Positions are 32-bit: a file of 2 GB or more cannot be mapped.
        if (info.st_size > INT32_MAX) {
            Close();
            throw EFOpenError(QStringLiteral("Cannot create file mapping : %1").arg(name));
        }
        size_ = info.st_size;
    }
    // An empty stream keeps view_ null; Read and Write return 0 before touching it, since size_ -
    // position_ is then 0.
    if (size_ == 0)
        return; // an empty file is an empty stream
    void* view = ::mmap(nullptr, size_t(size_), protection, sharing, size > 0 ? mappingHandle_ : fileHandle_, 0);
    if (view == MAP_FAILED) {
        Close();
        throw EFOpenError(QStringLiteral("Cannot create view of mapping : %1").arg(name));
    }
    view_ = static_cast<uint8_t*>(view);
    ::madvise(view_, size_t(size_), (options & mmoSequentialScan) ? MADV_SEQUENTIAL : MADV_RANDOM);
}

TMemoryMappedStream::~TMemoryMappedStream()
{
    Close();
}

// Every handle is reset after closing, so the constructor's error paths and the destructor can
// both call this safely in any order.
void TMemoryMappedStream::Close()
{
    if (view_)
        ::munmap(view_, size_t(size_));
    view_ = nullptr;
    if (mappingHandle_ >= 0)
        ::close(mappingHandle_);
    mappingHandle_ = -1;
    if (fileHandle_ >= 0)
        ::close(fileHandle_);
    fileHandle_ = -1;
}

// The count is cut to what remains before the end, and a negative count reads nothing: with size
// 1000 and position 900, asking for 200 gives 100.
int64_t TMemoryMappedStream::Read(void* buffer, int64_t count)
{
    const int64_t n = std::clamp<int64_t>(std::min(count, size_ - position_), 0, INT64_MAX);
    if (n == 0)
        return 0;
    if (!GuardedCopy(buffer, view_ + position_, size_t(n)))
        throw EReadError(QStringLiteral("Stream read error"));
    position_ += n;
    return n;
}

// Writes never extend the view; they stop at size_. A read-only stream throws only when there is
// something to write, so a write at the end returns 0.
int64_t TMemoryMappedStream::Write(const void* buffer, int64_t count)
{
    const int64_t n = std::clamp<int64_t>(std::min(count, size_ - position_), 0, INT64_MAX);
    if (n == 0)
        return 0;
    if (readOnly_ || !GuardedCopy(view_ + position_, buffer, size_t(n)))
        throw EWriteError(QStringLiteral("Stream write error"));
    position_ += n;
    return n;
}

// The position is clamped to 0..size_: with size 1000, soEnd with offset -1500 lands at 0. The
// overflow test avoids computing base plus offset past INT64_MAX and puts such seeks at the end.
int64_t TMemoryMappedStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = position_;
    else if (origin == TSeekOrigin::soEnd)
        base = size_;
    // Clamped to 0..size: the stream never grows and never goes before its start.
    if (offset > 0 && base > INT64_MAX - offset)
        position_ = size_;
    else
        position_ = std::clamp<int64_t>(base + offset, 0, size_);
    return position_;
}

// The view's size is fixed when it is mapped, so a resize request is ignored.
void TMemoryMappedStream::SetSize(int64_t) { }
