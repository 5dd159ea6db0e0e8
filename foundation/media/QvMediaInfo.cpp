/*
 * Finds the length of a sound file by choosing a reader class from a process-wide registry keyed
 * by file extension, building that reader over a stream and asking it for IMediaDuration. Each
 * reader does all of its parsing in its constructor: the WAV reader walks RIFF chunks, the WMA
 * reader walks the objects of the ASF header and the MIDI reader hands the stream to
 * ReadMIDIDuration. GetMediaDuration opens only regular files and keeps the descriptor open for
 * the reader's lifetime. It turns every exception, and every non-finite or non-positive result,
 * into 0. Look-ups return the first registered item whose extension list matches.
 */
#include "foundation/media/QvMediaInfo.h"

#include "foundation/media/QvMIDIInfo.h"
#include "foundation/media/QvMP3Info.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// ---- Readers' base and the registry ----------------------------------------------------------

bool TMediaDurationObject::QueryOtherInterface(REFIID iid, void** object)
{
    // Only IMediaDuration is answered here. The cast yields the IMediaDuration base subobject,
    // whose address differs from this under multiple inheritance.
    if (iid != IMediaDuration::IID)
        return false;
    *object = static_cast<IMediaDuration*>(this);
    return true;
}

namespace {

// The parts of an extension list: separated by ";", a part in double quotes may hold ";".
QStringList ExtensionParts(const QString& extensions)
{
    // Quote characters toggle the quoted state and are dropped, and the last part is appended
    // after the loop. So mid;midi gives two parts, and mid;"a;b" gives mid and a;b.
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : extensions) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u';' && !quoted) {
            parts.append(part);
            part.clear();
        } else
            part += c;
    }
    parts.append(part);
    return parts;
}

} // namespace

bool TMediaInfoItem::HasExtension(const QString& ext) const
{
    // The list is split again on every call, and case is ignored, so WAV matches an item
    // registered as wav.
    const QStringList parts = ExtensionParts(extensions_);
    for (const QString& part : parts)
        if (part.compare(ext, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TMediaInfoCollection::TMediaInfoCollection()
    : TCollection([](TCollection* owner) { return new TMediaInfoItem(owner); })
{
}

TMediaInfoItem* TMediaInfoCollection::FindByExtension(const QString& ext) const
{
    // The scan runs in registration order, so when two items claim the same extension the earlier
    // one wins. A later RegisterMediaInfoClass call cannot replace a built-in reader for wav, mp3,
    // wma, mid or midi.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->HasExtension(ext))
            return Items(i);
    return nullptr;
}

TMediaInfoCollection* MediaInfoCollection()
{
    // A function-local static is initialised once, even under concurrent first calls. The
    // collection is never deleted, so the pointer stays valid for the process.
    static TMediaInfoCollection* collection = [] {
        auto* made = new TMediaInfoCollection;
        auto add = [made](TMediaInfoClass infoClass, const char* name, const char* extensions) {
            auto* item = static_cast<TMediaInfoItem*>(made->Add());
            item->SetName(QString::fromLatin1(name));
            item->SetExtensions(QString::fromLatin1(extensions));
            item->SetInfoClass(infoClass);
        };
        add(MediaInfoClassOf<TWAVInfoObject>, "WAVE", "wav");
        add(MediaInfoClassOf<TMP3InfoObject>, "MP3", "mp3");
        add(MediaInfoClassOf<TWMAInfoObject>, "WMA", "wma");
        add(MediaInfoClassOf<TMIDIInfoObject>, "MIDI", "mid;midi");
        return made;
    }();
    return collection;
}

void RegisterMediaInfoClass(TMediaInfoClass infoClass, const QString& name, const QString& extensions)
{
    auto* item = static_cast<TMediaInfoItem*>(MediaInfoCollection()->Add());
    item->SetName(name);
    item->SetExtensions(extensions);
    item->SetInfoClass(infoClass);
}

TMediaInfoClass FindMediaInfoClass(const QString& ext)
{
    TMediaInfoItem* item = MediaInfoCollection()->FindByExtension(ext);
    return item ? item->InfoClass() : nullptr;
}

void CreateMediaInfo(const QString& ext, TStream* stream, ComPtr<IMediaInfo>& info)
{
    // Info is cleared first, so an unknown extension and a reader constructor that throws both
    // leave it null.
    info = nullptr;
    if (TMediaInfoClass infoClass = FindMediaInfoClass(ext))
        info = infoClass(stream);
}

void RaiseMediaInfoError(const QString& message)
{
    throw EMediaInfoException(message);
}

namespace {

// A regular file opened for reading, closed with the object. Opening never blocks: a FIFO or a device is
// refused before anything reads from it.
class TRegularFile {
public:
    explicit TRegularFile(const QString& fileName)
    {
        const QByteArray path = QFile::encodeName(fileName);
        // O_NONBLOCK keeps open from waiting on a FIFO that has no writer. O_NOCTTY keeps a
        // terminal from becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out
        // of child processes.
        handle_ = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info { };
        // The type is checked with fstat on the opened descriptor, so the file that passed the
        // test is the one that is read.
        if (handle_ >= 0 && (::fstat(handle_, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(handle_);
            handle_ = -1;
        }
        if (handle_ >= 0)
            ::fcntl(handle_, F_SETFL, ::fcntl(handle_, F_GETFL) & ~O_NONBLOCK);
    }
    ~TRegularFile()
    {
        if (handle_ >= 0)
            ::close(handle_);
    }
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;
    int Handle() const { return handle_; }

private:
    int handle_ = -1;
};

} // namespace

double GetMediaDuration(const QString& fileName)
{
    try {
        TRegularFile file(fileName);
        if (file.Handle() < 0)
            return 0;
        THandleStream stream(file.Handle());
        double duration = 0;
        {
            // The reader goes before the file closes.
            ComPtr<IMediaInfo> info;
            // QFileInfo::suffix is the text after the last dot, without the dot, so song.MID gives
            // MID, which the MIDI item matches regardless of case.
            CreateMediaInfo(QFileInfo(fileName).suffix(), &stream, info);
            if (auto durationInfo = info.As<IMediaDuration>())
                duration = durationInfo->GetDuration();
        }
        // NaN, infinity, zero and negative durations all come back as 0, the one value callers see
        // for unknown.
        return std::isfinite(duration) && duration > 0 ? duration : 0;
    } catch (...) {
        return 0;
    }
}

// ---- WAV -------------------------------------------------------------------------------------

namespace {

uint16_t LittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t LittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint64_t LittleEndian64(const uint8_t* bytes)
{
    return uint64_t(LittleEndian32(bytes)) | uint64_t(LittleEndian32(bytes + 4)) << 32;
}

constexpr int64_t kRiffHeaderSize = 12;

} // namespace

bool TWAVInfoObject::TestChunk(const char (&id)[5], Chunk& chunk)
{
    const int64_t restore = stream_->Position();
    // Every search starts again right after the 12-byte RIFF header (RIFF, size, WAVE), so chunks
    // may be asked for in any order.
    stream_->SetPosition(kRiffHeaderSize);
    bool found = false;
    for (;;) {
        uint8_t header[8];
        const int64_t position = stream_->Position();
        if (stream_->Read(header, 8) < 8)
            break;
        chunk.DataPosition = position + 8;
        chunk.Size = LittleEndian32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            found = true;
            break;
        }
        // RIFF chunks of odd size are followed by a pad byte.
        stream_->SetPosition(chunk.DataPosition + chunk.Size + (chunk.Size & 1));
    }
    stream_->SetPosition(restore);
    return found;
}

TWAVInfoObject::Chunk TWAVInfoObject::FindChunk(const char (&id)[5])
{
    Chunk chunk;
    if (!TestChunk(id, chunk))
        RaiseMediaInfoError(QStringLiteral("WAV chunk \"%1\" not found").arg(QString::fromLatin1(id)));
    return chunk;
}

void TWAVInfoObject::ReadChunkData(const Chunk& chunk, void* buffer, int64_t count)
{
    // Fields the chunk is too small to hold would be read from the chunk after it.
    if (chunk.Size < count)
        throw EReadError(QStringLiteral("Stream read error"));
    stream_->SetPosition(chunk.DataPosition);
    stream_->ReadBuffer(buffer, count);
}

TWAVInfoObject::TWAVInfoObject(TStream* stream)
    : TMediaDurationObject(stream)
{
    uint8_t riff[kRiffHeaderSize];
    stream->SetPosition(0);
    stream->ReadBuffer(riff, kRiffHeaderSize);
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        RaiseMediaInfoError(QStringLiteral("Invalid WAV format header"));

    uint8_t fields[14];
    // The 14 bytes hold the format tag at 0, channels at 2, samples per second at 4, average bytes
    // per second at 8 and block alignment at 12. A fmt chunk smaller than that raises.
    ReadChunkData(FindChunk("fmt "), fields, sizeof fields);
    const uint16_t formatTag = LittleEndian16(fields);
    const uint32_t samplesPerSecond = LittleEndian32(fields + 4);
    const uint32_t averageBytesPerSecond = LittleEndian32(fields + 8);

    Chunk fact;
    // A format tag other than 1 (PCM) with a fact chunk uses its sample count over the rate:
    // 441000 samples at 44100 Hz give 10 seconds. With a rate of 0 the method still returns,
    // leaving 0.
    if (formatTag != 1 && TestChunk("fact", fact)) {
        uint8_t count[4];
        ReadChunkData(fact, count, sizeof count);
        if (samplesPerSecond > 0)
            duration_ = double(LittleEndian32(count)) / samplesPerSecond;
        return;
    }
    const Chunk data = FindChunk("data");
    // Recorders that stream write an unknown size (often 0xFFFFFFFF); only the bytes present count.
    const int64_t present = std::max<int64_t>(0, stream->Size() - data.DataPosition);
    // Example: a data chunk declared as 0xFFFFFFFF at byte 44 of a 1,000,044-byte file counts
    // 1,000,000 bytes. At 176400 bytes per second that is about 5.67 seconds.
    const int64_t dataSize = std::min<int64_t>(data.Size, present);
    if (averageBytesPerSecond > 0)
        duration_ = double(dataSize) / averageBytesPerSecond;
}

// ---- WMA -------------------------------------------------------------------------------------

namespace {

constexpr GUID kAsfHeaderObject = MakeGUID("{75B22630-668E-11CF-A6D9-00AA0062CE6C}");
constexpr GUID kAsfFilePropertiesObject = MakeGUID("{8CABDCA1-A947-11CF-8EE4-00C00C205365}");

// A GUID as ASF stores it: the first three fields little-endian, the rest as bytes.
GUID StoredGuid(const uint8_t* bytes)
{
    GUID guid;
    guid.Data1 = LittleEndian32(bytes);
    guid.Data2 = LittleEndian16(bytes + 4);
    guid.Data3 = LittleEndian16(bytes + 6);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

constexpr int64_t kAsfObjectHeaderSize = 24;
constexpr int64_t kFilePropertiesSize = 104;

} // namespace

TWMAInfoObject::TWMAInfoObject(TStream* stream)
    : TMediaDurationObject(stream)
{
    uint8_t top[30];
    stream->SetPosition(0);
    // Only the 16-byte GUID is read first. A stream that does not start with the ASF header object
    // leaves the duration 0 without raising.
    stream->ReadBuffer(top, 16);
    if (!(StoredGuid(top) == kAsfHeaderObject))
        return;
    // The other 14 bytes of the 30-byte header object hold its total size at 16 and the child
    // count at 24, then two reserved bytes. This leaves the stream at the first child.
    stream->ReadBuffer(top + 16, 14);
    const uint64_t headerEnd = LittleEndian64(top + 16);
    const uint32_t objectCount = LittleEndian32(top + 24);

    // Starts with the 30 bytes just read and adds each child's size, to be taken off the file size
    // in the bit-rate estimate.
    uint64_t headerSize = 30;
    uint32_t maximumBitRate = 0;
    uint64_t playDuration = 0; // 100-ns units
    uint64_t preroll = 0; // ms
    bool broadcast = true;
    for (uint32_t i = 0; i < objectCount; ++i) {
        const int64_t start = stream->Position();
        uint8_t object[kFilePropertiesSize];
        if (stream->Read(object, kAsfObjectHeaderSize) < kAsfObjectHeaderSize)
            break;
        const uint64_t objectSize = LittleEndian64(object + 16);
        // A size that cannot be right ends the walk instead of looping or leaving the header.
        if (uint64_t(start) > headerEnd || objectSize < uint64_t(kAsfObjectHeaderSize)
            || objectSize > headerEnd - uint64_t(start))
            break;
        headerSize += objectSize;
        // File properties fields: play duration at 64, preroll at 80, flags at 88 with bit 0 the
        // broadcast flag, maximum bit rate at 100. A shorter object is skipped.
        if (StoredGuid(object) == kAsfFilePropertiesObject && objectSize >= uint64_t(kFilePropertiesSize)) {
            stream->ReadBuffer(object + kAsfObjectHeaderSize, kFilePropertiesSize - kAsfObjectHeaderSize);
            playDuration = LittleEndian64(object + 64);
            preroll = LittleEndian64(object + 80);
            broadcast = LittleEndian32(object + 88) & 1;
            maximumBitRate = LittleEndian32(object + 100);
        }
        stream->SetPosition(start + static_cast<int64_t>(objectSize));
    }

    // The play duration counts the preroll, which is not heard; a broadcast file has no valid durations.
    const double played = double(playDuration) / 1e7 - double(preroll) / 1000;
    // Example: a play duration of 1,234,000,000 units (123.4 s) with a 3000 ms preroll gives 120.4
    // seconds.
    if (!broadcast && played > 0) {
        duration_ = played;
        return;
    }
    if (maximumBitRate > 0) {
        // Everything after the header counts as audio at the maximum bit rate: 1,280,000 bytes at
        // 128000 bit/s give 80 seconds.
        const double audioBytes = double(stream->Size()) - double(headerSize);
        duration_ = audioBytes > 0 ? audioBytes * 8 / maximumBitRate : 0;
    }
}

// ---- MIDI ------------------------------------------------------------------------------------

TMIDIInfoObject::TMIDIInfoObject(TStream* stream)
    : TMediaDurationObject(stream)
{
    duration_ = ReadMIDIDuration(stream);
}
