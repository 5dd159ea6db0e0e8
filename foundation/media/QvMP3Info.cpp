#include "foundation/media/QvMP3Info.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bit rates in kbit/s by [MPEG-1: 0, MPEG-2 and 2.5: 1][Layer I, II, III][index].
constexpr int kBitRates[2][3][16] = {
    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } },
};

// Sample rates in Hz by version (0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1) and index.
constexpr int kSampleRates[4][3]
    = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

constexpr int kVersionMpeg1 = 3;
constexpr int kLayerI = 3;
constexpr int kLayerII = 2;
constexpr int kModeMono = 3;
constexpr int kVbriOffset = 36;

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Frame count of a "Xing" or "VBRI" header of the frame at Offset, when the window holds one.
void FindVbrHeader(std::span<const uint8_t> window, TMP3FrameSearch& found)
{
    const auto size = static_cast<int64_t>(window.size());
    const int64_t xing = found.Offset + MP3XingOffset(found.Header);
    if (xing + 12 <= size && std::memcmp(window.data() + xing, "Xing", 4) == 0) {
        // The count is there only when the first flag says so.
        if (BigEndian32(window.data() + xing + 4) & 1) {
            found.VbrFound = true;
            found.FrameCount = BigEndian32(window.data() + xing + 8);
        }
        return;
    }
    const int64_t vbri = found.Offset + kVbriOffset;
    if (vbri + 18 <= size && std::memcmp(window.data() + vbri, "VBRI", 4) == 0) {
        found.VbrFound = true;
        found.FrameCount = BigEndian32(window.data() + vbri + 14);
    }
}

uint32_t LittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

constexpr int64_t kApeFooterSize = 32;
constexpr uint32_t kApeHasHeader = 0x80000000;
constexpr int64_t kID3v2HeaderSize = 10;
// Tags at the end are counted up to this many; more is not a file any program writes.
constexpr int kMaximumTrailingTags = 16;

// Bytes read at a time while walking frame headers.
constexpr int64_t kWalkBlockSize = 64 * 1024;
// Frames compared at the start and at each inner point, and how far from each a frame is sought.
constexpr int64_t kStartProbeFrames = 64;
constexpr int64_t kInnerProbeFrames = 32;
constexpr int64_t kProbeSearchBytes = 16 * 1024;
constexpr int kInnerProbes = 3;

// A stream's bytes up to a limit, read in blocks as a walk moves forward.
class TBlockReader {
public:
    TBlockReader(TStream* stream, int64_t end)
        : stream_(stream)
        , end_(end)
    {
    }
    // The Count bytes at Position, or null when they are not all before the end.
    const uint8_t* At(int64_t position, int64_t count)
    {
        if (position < 0 || count > end_ - position)
            return nullptr;
        if (position < start_ || position + count > start_ + static_cast<int64_t>(block_.size())) {
            const int64_t length = std::min(std::max(kWalkBlockSize, count), end_ - position);
            block_.resize(static_cast<size_t>(length));
            stream_->SetPosition(position);
            stream_->ReadBuffer(block_.data(), length);
            start_ = position;
        }
        return block_.data() + (position - start_);
    }
    // Bytes held from Position on; at least those of the last At at Position.
    int64_t InBlock(int64_t position) const { return start_ + static_cast<int64_t>(block_.size()) - position; }

private:
    TStream* stream_;
    int64_t end_;
    int64_t start_ = 0;
    std::vector<uint8_t> block_;
};

// Frames of one stream: the version, layer and sample rate of the reference header.
class TFrameScanner {
public:
    TFrameScanner(TStream* stream, int64_t end, const TMP3FrameHeader& reference)
        : bytes_(stream, end)
        , reference_(reference)
    {
    }
    // The header at Position when it is one of the stream's and its frame ends by the end; its length.
    bool FrameAt(int64_t position, TMP3FrameHeader& header, int& length)
    {
        if (!HeaderAt(position, header))
            return false;
        length = MP3FrameLength(header);
        return bytes_.At(position, length) != nullptr;
    }
    // The first frame from Position on, within Limit bytes (negative: any distance), whose successor's header
    // follows it; -1 when none.
    int64_t Sync(int64_t position, int64_t limit)
    {
        int64_t at = position;
        while (limit < 0 || at <= position + limit) {
            const uint8_t* bytes = bytes_.At(at, 4);
            if (!bytes)
                return -1;
            // Long stretches of damaged bytes are passed over a block at a time, up to the next sync byte.
            const int64_t candidates = bytes_.InBlock(at) - 3;
            const auto* sync = static_cast<const uint8_t*>(std::memchr(bytes, 0xFF, static_cast<size_t>(candidates)));
            if (!sync) {
                at += candidates;
                continue;
            }
            at += sync - bytes;
            TMP3FrameHeader header;
            int length = 0;
            if ((limit < 0 || at <= position + limit) && FrameAt(at, header, length) && HeaderAt(at + length))
                return at;
            ++at;
        }
        return -1;
    }

private:
    // A header of the stream at Position; its frame may run past the end.
    bool HeaderAt(int64_t position)
    {
        TMP3FrameHeader header;
        return HeaderAt(position, header);
    }
    bool HeaderAt(int64_t position, TMP3FrameHeader& header)
    {
        const uint8_t* bytes = bytes_.At(position, 4);
        return bytes && bytes[0] == 0xFF && DecodeMP3FrameHeader({ bytes, 4 }, header)
            && header.Version == reference_.Version && header.Layer == reference_.Layer
            && header.SampleRateIndex == reference_.SampleRateIndex;
    }

    TBlockReader bytes_;
    TMP3FrameHeader reference_;
};

} // namespace

bool DecodeMP3FrameHeader(std::span<const uint8_t> bytes, TMP3FrameHeader& header)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return false;
    header.Version = (bytes[1] >> 3) & 3;
    header.Layer = (bytes[1] >> 1) & 3;
    header.BitRateIndex = bytes[2] >> 4;
    header.SampleRateIndex = (bytes[2] >> 2) & 3;
    header.Padding = (bytes[2] >> 1) & 1;
    header.ChannelMode = bytes[3] >> 6;
    header.Emphasis = bytes[3] & 3;
    // Free format (index 0) is refused: its frame length cannot be told from the header.
    return header.Version != 1 && header.Layer != 0 && header.BitRateIndex != 0 && header.BitRateIndex != 15
        && header.SampleRateIndex != 3 && header.Emphasis != 2;
}

int MP3BitRateKbps(const TMP3FrameHeader& header)
{
    return kBitRates[header.Version == kVersionMpeg1 ? 0 : 1][3 - header.Layer][header.BitRateIndex];
}

int MP3SampleRateHz(const TMP3FrameHeader& header)
{
    return kSampleRates[header.Version][header.SampleRateIndex];
}

int MP3SamplesPerFrame(const TMP3FrameHeader& header)
{
    if (header.Layer == kLayerI)
        return 384;
    if (header.Layer == kLayerII || header.Version == kVersionMpeg1)
        return 1152;
    return 576;
}

int MP3FrameLength(const TMP3FrameHeader& header)
{
    const int64_t bitsPerSecond = int64_t(MP3BitRateKbps(header)) * 1000;
    const int sampleRate = MP3SampleRateHz(header);
    // Layer I counts in slots of 4 bytes, its padding included.
    if (header.Layer == kLayerI)
        return static_cast<int>((12 * bitsPerSecond / sampleRate + header.Padding) * 4);
    const int coefficient = MP3SamplesPerFrame(header) / 8;
    return static_cast<int>(coefficient * bitsPerSecond / sampleRate + header.Padding);
}

int MP3XingOffset(const TMP3FrameHeader& header)
{
    const bool mono = header.ChannelMode == kModeMono;
    if (header.Version == kVersionMpeg1)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

TMP3FrameSearch FindMP3Frame(std::span<const uint8_t> window)
{
    TMP3FrameSearch found;
    const auto size = static_cast<int64_t>(window.size());
    const int64_t lastStart = std::min<int64_t>(kMP3WindowStarts - 1, size - 4);
    for (int64_t i = 0; i <= lastStart; ++i) {
        TMP3FrameHeader header;
        if (!DecodeMP3FrameHeader(window.subspan(i, 4), header))
            continue;
        // The next header must lie wholly inside the window; nothing beyond it is looked at.
        const int64_t next = i + MP3FrameLength(header);
        TMP3FrameHeader nextHeader;
        if (next + 4 > size || !DecodeMP3FrameHeader(window.subspan(next, 4), nextHeader))
            continue;
        found.Found = true;
        found.Offset = i;
        found.Header = header;
        FindVbrHeader(window, found);
        return found;
    }
    return found;
}

TID3v1InfoObject::TID3v1InfoObject(TStream* stream)
    : TMediaInfoObject(stream)
{
    const int64_t size = stream->Size();
    if (size <= 128)
        return;
    char tag[3];
    stream->SetPosition(size - 128);
    stream->ReadBuffer(tag, 3);
    if (std::memcmp(tag, "TAG", 3) == 0)
        tagSize_ = 128;
}

TID3v2InfoObject::TID3v2InfoObject(TStream* stream)
    : TMediaInfoObject(stream)
{
    uint8_t header[10];
    stream->SetPosition(0);
    if (stream->Read(header, 10) != 10 || std::memcmp(header, "ID3", 3) != 0)
        return;
    const int64_t size
        = (int64_t(header[6]) << 21) + (int64_t(header[7]) << 14) + (int64_t(header[8]) << 7) + header[9] + 10;
    if (size <= stream->Size())
        tagSize_ = size;
}

TTrailingTagsInfoObject::TTrailingTagsInfoObject(TStream* stream)
    : TMediaInfoObject(stream)
{
    const int64_t size = stream->Size();
    int64_t end = size - TID3v1InfoObject(stream).TagSize();
    for (int i = 0; i < kMaximumTrailingTags; ++i) {
        const int64_t tag = std::max(ApeTagSize(end), ID3v2FooterTagSize(end));
        if (tag == 0)
            break;
        end -= tag;
    }
    tagSize_ = size - end;
}

int64_t TTrailingTagsInfoObject::ApeTagSize(int64_t end)
{
    // The footer: "APETAGEX", version, size of the items and the footer, item count, flags, 8 reserved bytes.
    uint8_t footer[kApeFooterSize];
    if (end < kApeFooterSize)
        return 0;
    stream_->SetPosition(end - kApeFooterSize);
    stream_->ReadBuffer(footer, kApeFooterSize);
    if (std::memcmp(footer, "APETAGEX", 8) != 0)
        return 0;
    const int64_t size = int64_t(LittleEndian32(footer + 12)) + (LittleEndian32(footer + 20) & kApeHasHeader ? 32 : 0);
    return size >= kApeFooterSize && size <= end ? size : 0;
}

int64_t TTrailingTagsInfoObject::ID3v2FooterTagSize(int64_t end)
{
    // The footer repeats the header with "3DI": a tag of its size plus header and footer ends here.
    uint8_t footer[kID3v2HeaderSize];
    if (end < kID3v2HeaderSize)
        return 0;
    stream_->SetPosition(end - kID3v2HeaderSize);
    stream_->ReadBuffer(footer, kID3v2HeaderSize);
    if (std::memcmp(footer, "3DI", 3) != 0 || (footer[6] | footer[7] | footer[8] | footer[9]) & 0x80)
        return 0;
    const int64_t size = (int64_t(footer[6]) << 21) + (int64_t(footer[7]) << 14) + (int64_t(footer[8]) << 7) + footer[9]
        + 2 * kID3v2HeaderSize;
    return size <= end ? size : 0;
}

TMP3FrameWalk WalkMP3Frames(TStream* stream, int64_t begin, int64_t end, const TMP3FrameHeader& reference,
    int64_t maxFrames, int64_t searchLimit)
{
    TMP3FrameWalk walk;
    TFrameScanner scanner(stream, end, reference);
    int64_t position = scanner.Sync(begin, searchLimit);
    while (position >= 0 && (maxFrames < 0 || walk.Frames < maxFrames)) {
        TMP3FrameHeader header;
        int length = 0;
        if (!scanner.FrameAt(position, header, length)) {
            position = scanner.Sync(position + 1, searchLimit);
            continue;
        }
        ++walk.Frames;
        walk.Samples += MP3SamplesPerFrame(header);
        walk.BitRateChanged |= header.BitRateIndex != reference.BitRateIndex;
        position += length;
    }
    return walk;
}

TMP3InfoObject::TMP3InfoObject(TStream* stream)
    : TMediaDurationObject(stream)
{
    const int64_t fileSize = stream->Size();
    const int64_t id3v2 = TID3v2InfoObject(stream).TagSize();
    // ID3v1, APEv2 and ID3v2 tags at the end are not audio.
    const int64_t audioEnd = fileSize - TTrailingTagsInfoObject(stream).TagSize();

    frame_ = SearchWindow(id3v2);
    if (!frame_.Found)
        frame_ = SearchWindow((fileSize - id3v2) / 2);
    if (!frame_.Found)
        return;

    const TMP3FrameHeader& header = frame_.Header;
    if (frame_.VbrFound && frame_.FrameCount > 0) {
        duration_ = double(MP3SamplesPerFrame(header)) * frame_.FrameCount / MP3SampleRateHz(header);
        return;
    }
    if (BitRateVaries(id3v2, audioEnd)) {
        walked_ = true;
        const TMP3FrameWalk walk = WalkMP3Frames(stream, id3v2, audioEnd, header);
        duration_ = double(walk.Samples) / MP3SampleRateHz(header);
        return;
    }
    const int64_t audioBytes = audioEnd - id3v2 - frame_.Offset;
    if (audioBytes > 0)
        duration_ = double(audioBytes) * 8 / MP3BitRateKbps(header) / 1000;
}

bool TMP3InfoObject::BitRateVaries(int64_t audioStart, int64_t audioEnd)
{
    // A variable bit rate shows within the first frames, unless the song starts with silence, which the
    // frames a quarter, a half and three quarters in then show.
    if (WalkMP3Frames(stream_, audioStart, audioEnd, frame_.Header, kStartProbeFrames, kProbeSearchBytes)
            .BitRateChanged)
        return true;
    for (int i = 1; i <= kInnerProbes; ++i) {
        const int64_t point = audioStart + (audioEnd - audioStart) * i / (kInnerProbes + 1);
        if (WalkMP3Frames(stream_, point, audioEnd, frame_.Header, kInnerProbeFrames, kProbeSearchBytes).BitRateChanged)
            return true;
    }
    return false;
}

TMP3FrameSearch TMP3InfoObject::SearchWindow(int64_t start)
{
    // A file shorter than a window is searched in what it has.
    const int64_t available = std::clamp<int64_t>(stream_->Size() - start, 0, kMP3WindowSize);
    std::vector<uint8_t> window(static_cast<size_t>(available));
    stream_->SetPosition(start);
    stream_->ReadBuffer(window.data(), available);
    return FindMP3Frame(window);
}
