#pragma once
// Length of an MPEG audio file from its headers: the first frame header that a second header confirms,
// then the frame count of a "Xing" or "VBRI" header, or else the file size and the bit rate. Only headers
// are read, never the audio. Readers of the ID3 tags at the two ends of the file live here too.
// Created and used on one thread at a time.

#include "foundation/media/QvMediaInfo.h"

#include <cstdint>
#include <span>

// The fields of a 4-byte MPEG audio frame header.
struct TMP3FrameHeader {
    int Version = 0; // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1 (1 is reserved)
    int Layer = 0; // 1 Layer III, 2 Layer II, 3 Layer I (0 is reserved)
    int BitRateIndex = 0;
    int SampleRateIndex = 0;
    int Padding = 0;
    int ChannelMode = 0; // 3 is mono
    int Emphasis = 0;
};

// Decodes the first four bytes; false when they are not a header we can use (free format, reserved values).
bool DecodeMP3FrameHeader(std::span<const uint8_t> bytes, TMP3FrameHeader& header);
int MP3BitRateKbps(const TMP3FrameHeader& header);
int MP3SampleRateHz(const TMP3FrameHeader& header);
int MP3SamplesPerFrame(const TMP3FrameHeader& header);
// Bytes from this header to the next one.
int MP3FrameLength(const TMP3FrameHeader& header);
// Offset of a "Xing" header from the start of the frame; a "VBRI" header is always 36 bytes in.
int MP3XingOffset(const TMP3FrameHeader& header);

// What a search of one window of the file found.
struct TMP3FrameSearch {
    bool Found = false;
    int64_t Offset = 0; // of the frame within the window
    TMP3FrameHeader Header;
    bool VbrFound = false;
    uint32_t FrameCount = 0; // from the VBR header
};

// Bytes read for one window, and the offsets in it where a frame may start.
inline constexpr int kMP3WindowSize = 3458;
inline constexpr int kMP3WindowStarts = 1730;

// Finds the first frame in the window whose successor header lies where its length says, and its VBR header.
TMP3FrameSearch FindMP3Frame(std::span<const uint8_t> window);

// Size of an ID3v1 tag at the end of the stream: 128 or 0.
class TID3v1InfoObject : public TMediaInfoObject {
public:
    explicit TID3v1InfoObject(TStream* stream);
    int64_t TagSize() const { return tagSize_; }

private:
    int64_t tagSize_ = 0;
};

// Size of an ID3v2 tag at the start of the stream including its 10-byte header, or 0.
class TID3v2InfoObject : public TMediaInfoObject {
public:
    explicit TID3v2InfoObject(TStream* stream);
    int64_t TagSize() const { return tagSize_; }

private:
    int64_t tagSize_ = 0;
};

// The "mp3" reader of the media-information registry.
class TMP3InfoObject : public TMediaDurationObject {
public:
    explicit TMP3InfoObject(TStream* stream);
    // The frame the duration was taken from (Found is false when there was none).
    const TMP3FrameSearch& Frame() const { return frame_; }

private:
    TMP3FrameSearch SearchWindow(int64_t start);

    TMP3FrameSearch frame_;
};
