#include "foundation/media/QvMIDIInfo.h"

#include "foundation/media/QvMediaInfo.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr int64_t kChunkHeaderSize = 8;
constexpr uint32_t kMinimumHeaderLength = 6;
constexpr int kMaximumFormat = 2;
constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000; // 120 beats a minute
constexpr uint8_t kMetaEvent = 0xFF;
constexpr uint8_t kSysExEvent = 0xF0;
constexpr uint8_t kSysExEscape = 0xF7;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
// A variable-length quantity has at most four bytes (values below 2^28).
constexpr int kMaximumVariableLengthBytes = 4;

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint16_t BigEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

[[noreturn]] void RaiseInvalidHeader()
{
    RaiseMediaInfoError(QStringLiteral("Invalid MIDI file header"));
}

// Reads a track's bytes forward; every read says whether the bytes were there.
class TTrackCursor {
public:
    explicit TTrackCursor(std::span<const uint8_t> bytes)
        : bytes_(bytes)
    {
    }
    bool AtEnd() const { return position_ >= bytes_.size(); }
    std::optional<uint8_t> Peek() const { return AtEnd() ? std::nullopt : std::optional<uint8_t>(bytes_[position_]); }
    std::optional<uint8_t> Next()
    {
        std::optional<uint8_t> byte = Peek();
        if (byte)
            ++position_;
        return byte;
    }
    std::optional<uint32_t> VariableLength()
    {
        uint32_t value = 0;
        for (int i = 0; i < kMaximumVariableLengthBytes; ++i) {
            const std::optional<uint8_t> byte = Next();
            if (!byte)
                return std::nullopt;
            value = value << 7 | (*byte & 0x7F);
            if (!(*byte & 0x80))
                return value;
        }
        return std::nullopt;
    }
    // The next Count bytes, when the track holds them.
    std::optional<std::span<const uint8_t>> Take(uint64_t count)
    {
        if (count > bytes_.size() - position_)
            return std::nullopt;
        const std::span<const uint8_t> taken = bytes_.subspan(position_, static_cast<size_t>(count));
        position_ += static_cast<size_t>(count);
        return taken;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Data bytes that follow a channel message's status byte.
int ChannelMessageDataBytes(uint8_t status)
{
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Seconds from tick 0 to EndTick under a tempo map in tick order (a later change at the same tick wins).
double SecondsAtTempo(uint64_t endTick, const std::vector<TMIDITempoChange>& tempos, uint32_t ticksPerQuarter)
{
    double microseconds = 0;
    uint64_t tick = 0;
    uint32_t tempo = kDefaultMicrosecondsPerQuarter;
    for (const TMIDITempoChange& change : tempos) {
        if (change.Tick >= endTick)
            break;
        microseconds += double(change.Tick - tick) * tempo;
        tick = change.Tick;
        tempo = change.MicrosecondsPerQuarter;
    }
    microseconds += double(endTick - tick) * tempo;
    return microseconds / ticksPerQuarter / 1e6;
}

// The header's division: ticks a quarter note, or SMPTE frames a second and ticks a frame.
struct TMIDIDivision {
    uint32_t TicksPerQuarter = 0;
    double TicksPerSecond = 0; // SMPTE timing when above 0
};

TMIDIDivision DecodeDivision(uint16_t division)
{
    TMIDIDivision decoded;
    if (!(division & 0x8000)) {
        if (division == 0)
            RaiseInvalidHeader();
        decoded.TicksPerQuarter = division;
        return decoded;
    }
    // The high byte is the negative frame rate; -29 stands for 30 drop-frame, 29.97 frames a second.
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    if (ticksPerFrame == 0)
        RaiseInvalidHeader();
    switch (framesPerSecond) {
    case 24:
    case 25:
    case 30:
        decoded.TicksPerSecond = double(framesPerSecond) * ticksPerFrame;
        break;
    case 29:
        decoded.TicksPerSecond = 30000.0 / 1001 * ticksPerFrame;
        break;
    default:
        RaiseInvalidHeader();
    }
    return decoded;
}

// The track chunks' data in file order; chunks of other types are skipped. A chunk cut short by the end of
// the file keeps the bytes that are there.
std::vector<std::vector<uint8_t>> ReadTrackChunks(TStream* stream, int64_t start, int trackCount)
{
    std::vector<std::vector<uint8_t>> tracks;
    const int64_t size = stream->Size();
    int64_t position = start;
    while (static_cast<int>(tracks.size()) < trackCount && size - position >= kChunkHeaderSize) {
        uint8_t header[kChunkHeaderSize];
        stream->SetPosition(position);
        stream->ReadBuffer(header, kChunkHeaderSize);
        position += kChunkHeaderSize;
        const int64_t length = std::min<int64_t>(BigEndian32(header + 4), size - position);
        if (std::memcmp(header, "MTrk", 4) == 0) {
            std::vector<uint8_t> data(static_cast<size_t>(length));
            stream->ReadBuffer(data.data(), length);
            tracks.push_back(std::move(data));
        }
        position += length;
    }
    return tracks;
}

} // namespace

TMIDITrackTiming ReadMIDITrackTiming(std::span<const uint8_t> track)
{
    TMIDITrackTiming timing;
    TTrackCursor cursor(track);
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (!cursor.AtEnd()) {
        const std::optional<uint32_t> delta = cursor.VariableLength();
        const std::optional<uint8_t> first = cursor.Peek();
        if (!delta || !first)
            break;
        tick += *delta;
        uint8_t status = *first;
        if (status & 0x80)
            cursor.Next();
        else if (runningStatus)
            status = runningStatus; // a data byte: the previous channel message's status again
        else
            break;

        if (status < 0xF0) {
            runningStatus = status;
            if (!cursor.Take(ChannelMessageDataBytes(status)))
                break;
        } else if (status == kSysExEvent || status == kSysExEscape) {
            // System exclusive and meta events cancel running status.
            runningStatus = 0;
            const std::optional<uint32_t> length = cursor.VariableLength();
            if (!length || !cursor.Take(*length))
                break;
        } else if (status == kMetaEvent) {
            runningStatus = 0;
            const std::optional<uint8_t> type = cursor.Next();
            const std::optional<uint32_t> length = type ? cursor.VariableLength() : std::nullopt;
            const std::optional<std::span<const uint8_t>> data = length ? cursor.Take(*length) : std::nullopt;
            if (!data)
                break;
            if (*type == kMetaTempo && data->size() == 3) {
                const uint32_t tempo = uint32_t((*data)[0]) << 16 | uint32_t((*data)[1]) << 8 | (*data)[2];
                // A tempo of 0 has no meaning; the previous one goes on.
                if (tempo > 0)
                    timing.Tempos.push_back({ tick, tempo });
            }
            if (*type == kMetaEndOfTrack) {
                timing.EndTick = tick;
                return timing;
            }
        } else {
            break; // system common and real-time messages have no place in a file
        }
        timing.EndTick = tick;
    }
    return timing;
}

double ReadMIDIDuration(TStream* stream)
{
    uint8_t header[kChunkHeaderSize + kMinimumHeaderLength];
    stream->SetPosition(0);
    stream->ReadBuffer(header, sizeof header);
    const uint32_t headerLength = BigEndian32(header + 4);
    if (std::memcmp(header, "MThd", 4) != 0 || headerLength < kMinimumHeaderLength
        || headerLength > uint64_t(stream->Size() - kChunkHeaderSize))
        RaiseInvalidHeader();
    const int format = BigEndian16(header + 8);
    const int trackCount = BigEndian16(header + 10);
    if (format > kMaximumFormat)
        RaiseInvalidHeader();
    const TMIDIDivision division = DecodeDivision(BigEndian16(header + 12));

    std::vector<TMIDITrackTiming> timings;
    for (const std::vector<uint8_t>& track : ReadTrackChunks(stream, kChunkHeaderSize + headerLength, trackCount))
        timings.push_back(ReadMIDITrackTiming(track));

    // Format 2 holds independent patterns played one after another, each under its own tempo map; the
    // tracks of formats 0 and 1 play together under one tempo map gathered from all of them.
    if (format == 2) {
        double seconds = 0;
        for (const TMIDITrackTiming& timing : timings)
            seconds += division.TicksPerSecond > 0
                ? double(timing.EndTick) / division.TicksPerSecond
                : SecondsAtTempo(timing.EndTick, timing.Tempos, division.TicksPerQuarter);
        return seconds;
    }
    uint64_t endTick = 0;
    std::vector<TMIDITempoChange> tempos;
    for (const TMIDITrackTiming& timing : timings) {
        endTick = std::max(endTick, timing.EndTick);
        tempos.insert(tempos.end(), timing.Tempos.begin(), timing.Tempos.end());
    }
    if (division.TicksPerSecond > 0)
        return double(endTick) / division.TicksPerSecond;
    // Changes at the same tick keep track order, so the last track's change at a tick wins.
    std::stable_sort(tempos.begin(), tempos.end(),
        [](const TMIDITempoChange& a, const TMIDITempoChange& b) { return a.Tick < b.Tick; });
    return SecondsAtTempo(endTick, tempos, division.TicksPerQuarter);
}
