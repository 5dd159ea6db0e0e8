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

TMP3InfoObject::TMP3InfoObject(TStream* stream)
    : TMediaDurationObject(stream)
{
    const int64_t fileSize = stream->Size();
    const int64_t id3v1 = TID3v1InfoObject(stream).TagSize();
    const int64_t id3v2 = TID3v2InfoObject(stream).TagSize();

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
    const int64_t audioBytes = fileSize - id3v2 - id3v1 - frame_.Offset;
    if (audioBytes > 0)
        duration_ = double(audioBytes) * 8 / MP3BitRateKbps(header) / 1000;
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
