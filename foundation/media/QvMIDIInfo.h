#pragma once
// Length of a Standard MIDI File (formats 0, 1 and 2) read from its events, never played. Ticks become
// seconds through the tempo map gathered from every track, or at a fixed rate when the header's division
// counts SMPTE frames. The file is outside input: every length is checked against the bytes left in its
// chunk or file, and a track whose bytes stop making sense ends at its last whole event.
// Plain functions; each call works on its own stream, on the caller's thread.

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <span>
#include <vector>

// A tempo meta event ("FF 51 03"): from Tick on, a quarter note lasts MicrosecondsPerQuarter.
struct TMIDITempoChange {
    uint64_t Tick = 0;
    uint32_t MicrosecondsPerQuarter = 0;
};

// What the duration needs from one track chunk.
struct TMIDITrackTiming {
    // The tick of its "End of Track" event, or of its last whole event when it has none.
    uint64_t EndTick = 0;
    // Its tempo changes in file order.
    std::vector<TMIDITempoChange> Tempos;
};

// Walks the events of one track chunk's data: delta times, running status, system exclusive and meta events.
TMIDITrackTiming ReadMIDITrackTiming(std::span<const uint8_t> track);

// The duration in seconds of the Standard MIDI File on Stream, read from its start. Raises
// EMediaInfoException "Invalid MIDI file header" when the header is not one, and the stream read error when
// the file is shorter than its header.
double ReadMIDIDuration(TStream* stream);
