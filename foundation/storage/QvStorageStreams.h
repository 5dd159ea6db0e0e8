#pragma once
// Special streams put under a storage: a stream over a COM stream, a read-only stream that serves
// small reads from a buffer, and a stream over a memory-mapped file or an anonymous shared-memory
// section. Each is used by one thread at a time.

#include "platform/storage/Storage.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <vector>

// A stream over an IStream, held for the object's life. Failing result codes are raised as
// EOleSysError carrying the code.
class TQvOleStream : public TStream {
public:
    explicit TQvOleStream(ComPtr<IStream> stream);
    const char* className() const override { return "TQvOleStream"; }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

private:
    ComPtr<IStream> stream_;
};

// A read-only stream over a source stream that reads a buffer's worth at a time, so that many
// small reads become one large read of the source. The source holds the position.
class TReadBufferedStream : public TStream {
public:
    TReadBufferedStream(TStream* source, int bufferSize, bool ownsSource);
    ~TReadBufferedStream() override;
    TReadBufferedStream(const TReadBufferedStream&) = delete;
    TReadBufferedStream& operator=(const TReadBufferedStream&) = delete;
    const char* className() const override { return "TReadBufferedStream"; }
    int64_t Read(void* buffer, int64_t count) override;
    // Raises "TReadBufferedStream cannot be used for writing".
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    TStream* source_;
    bool ownsSource_;
    std::vector<uint8_t> buffer_;
    int bufferSize_;
    int64_t bufferStart_ = 0;
    int bufferCount_ = 0;
};

enum TMemoryMappedOption : uint8_t {
    mmoReadOnly = 1 << 0,
    mmoWriteCopy = 1 << 1,
    mmoSequentialScan = 1 << 2,
};
using TMemoryMappedOptions = uint8_t; // a set of TMemoryMappedOption bits

// A stream over a mapped view: of a whole existing file (size 0), or of a new shared-memory
// section of the given size. The section is anonymous: it is never shared with, nor taken
// from, another process by its name. The stream never grows; its position stays within 0..size.
// A fault while copying (the file shrank under the mapping) raises "Stream read error" or
// "Stream write error".
class TMemoryMappedStream : public TStream {
public:
    TMemoryMappedStream(const QString& name, TMemoryMappedOptions options, uint32_t size);
    ~TMemoryMappedStream() override;
    TMemoryMappedStream(const TMemoryMappedStream&) = delete;
    TMemoryMappedStream& operator=(const TMemoryMappedStream&) = delete;
    const char* className() const override { return "TMemoryMappedStream"; }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }
    // Does nothing: the mapping keeps its size.
    void SetSize(int64_t size) override;
    const QString& Name() const { return name_; }

private:
    void Close();

    int64_t position_ = 0;
    int64_t size_ = 0;
    int fileHandle_ = -1;
    int mappingHandle_ = -1;
    uint8_t* view_ = nullptr;
    QString name_;
    bool readOnly_ = false;
};
