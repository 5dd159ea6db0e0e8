#pragma once
// Length of an MPEG audio file from its headers: the first frame header that a second header confirms,
// then the frame count of a "Xing" or "VBRI" header, or the frame headers themselves when the bit rate
// changes, or else the audio's size and the bit rate. Only headers are read, never the audio. Readers of
// the tags at the two ends of the file live here too.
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

// Size of the tags at the end of the stream, which are not audio: an ID3v1 tag (last of all), and before it
// any APEv2 tags and ID3v2 tags with a footer, in any order. Each tag's size is checked against the bytes
// before it; anything else ends the count.
class TTrailingTagsInfoObject : public TMediaInfoObject {
public:
    explicit TTrailingTagsInfoObject(TStream* stream);
    int64_t TagSize() const { return tagSize_; }

private:
    int64_t ApeTagSize(int64_t end);
    int64_t ID3v2FooterTagSize(int64_t end);

    int64_t tagSize_ = 0;
};

// What a walk over consecutive frame headers counted.
struct TMP3FrameWalk {
    int64_t Frames = 0;
    int64_t Samples = 0;
    bool BitRateChanged = false; // some frame's bit rate differs from the reference header's
};

// The "mp3" reader of the media-information registry. A file without a usable "Xing" or "VBRI" frame count
// whose bit rate changes from frame to frame is timed by walking all its frame headers; the frames at its
// start and at three points inside it tell whether it does.
class TMP3InfoObject : public TMediaDurationObject {
public:
    explicit TMP3InfoObject(TStream* stream);
    // The frame the duration was taken from (Found is false when there was none).
    const TMP3FrameSearch& Frame() const { return frame_; }
    // True when the duration came from walking every frame header.
    bool Walked() const { return walked_; }

private:
    TMP3FrameSearch SearchWindow(int64_t start);
    bool BitRateVaries(int64_t audioStart, int64_t audioEnd);

    TMP3FrameSearch frame_;
    bool walked_ = false;
};

// Walks frame headers of the same version, layer and sample rate as Reference between Begin and End, from
// the first frame at or after Begin that the header after it confirms, and resynchronises the same way after
// bytes that are not a frame. Stops after MaxFrames frames, or once no frame starts within SearchLimit bytes
// of where one was looked for (negative: no limit).
TMP3FrameWalk WalkMP3Frames(TStream* stream, int64_t begin, int64_t end, const TMP3FrameHeader& reference,
    int64_t maxFrames = -1, int64_t searchLimit = -1);
