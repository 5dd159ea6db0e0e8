#!/usr/bin/env python3
"""Writes Standard MIDI Files for the media tests and prints, for each, its name and its length in seconds.

The length is worked out here from the events each file is written from, with exact fractions, never from
the written bytes:
- formats 0 and 1: the tracks play together; the song ends with the track that ends last (at its End of
  Track event, or at its last event when it has none); tempo changes of every track form one tempo map;
- format 2: the tracks are patterns played one after another, each under its own tempo changes;
- a song starts at 500,000 microseconds a quarter note (120 beats a minute);
- SMPTE timing: ticks / (frames a second x ticks a frame), 29 frames meaning 30,000/1,001; tempo changes
  do not count.

Usage: midi_cases.py <folder>   (the files are written there; lines "<name><TAB><seconds>" go to stdout)
"""

import random
import struct
import sys
from fractions import Fraction
from pathlib import Path

DEFAULT_TEMPO = 500000


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


class Track:
    """Events as (tick, kind, data...) in tick order; `extra` is written raw after the last event."""

    def __init__(self, running_status=True, extra=b""):
        self.events = []
        self.running_status = running_status
        self.extra = extra

    def add(self, tick, kind, *data):
        assert not self.events or self.events[-1][0] <= tick
        self.events.append((tick, kind) + data)
        return self

    def encode(self):
        out = bytearray()
        last_tick = 0
        running = None
        for event in self.events:
            tick, kind = event[0], event[1]
            out += vlq(tick - last_tick)
            last_tick = tick
            if kind in ("on", "off", "program"):
                channel = event[2]
                status = {"on": 0x90, "off": 0x80, "program": 0xC0}[kind] | channel
                if status != running or not self.running_status:
                    out.append(status)
                out += bytes(event[3:])
                running = status
                continue
            running = None  # system exclusive and meta events cancel running status
            if kind == "tempo":
                out += b"\xFF\x51\x03" + event[2].to_bytes(3, "big")
            elif kind == "meta":
                out += bytes([0xFF, event[2]]) + vlq(len(event[3])) + event[3]
            elif kind == "sysex":
                out += b"\xF0" + vlq(len(event[2])) + event[2]
            elif kind == "escape":
                out += b"\xF7" + vlq(len(event[2])) + event[2]
            elif kind == "end":
                out += b"\xFF\x2F\x00"
            else:
                raise ValueError(kind)
        return bytes(out) + self.extra

    def end_tick(self):
        return self.events[-1][0] if self.events else 0

    def tempos(self):
        return [(e[0], e[2]) for e in self.events if e[1] == "tempo"]


def chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data


def smf(fmt, division, tracks, header_extra=b"", chunks_before=None):
    """Division: ticks a quarter, or (frames a second, ticks a frame) for SMPTE timing."""
    if isinstance(division, tuple):
        fps, tpf = division
        word = ((256 - fps) << 8) | tpf
    else:
        word = division
    out = chunk(b"MThd", struct.pack(">HHH", fmt, len(tracks), word) + header_extra)
    for index, track in enumerate(tracks):
        if chunks_before and index in chunks_before:
            out += chunks_before[index]
        out += chunk(b"MTrk", track.encode())
    return out


def seconds_at(end_tick, tempos, ticks_per_quarter):
    total = Fraction(0)
    tick, tempo = 0, DEFAULT_TEMPO
    for at, value in tempos:
        if at >= end_tick:
            break
        total += Fraction((at - tick) * tempo, 10**6 * ticks_per_quarter)
        tick, tempo = at, value
    return total + Fraction((end_tick - tick) * tempo, 10**6 * ticks_per_quarter)


def expected_seconds(fmt, division, tracks):
    if isinstance(division, tuple):
        fps, tpf = division
        rate = Fraction(30000, 1001) if fps == 29 else Fraction(fps)
        ends = [t.end_tick() for t in tracks]
        ticks = sum(ends) if fmt == 2 else max(ends, default=0)
        return ticks / (rate * tpf)
    if fmt == 2:
        return sum(seconds_at(t.end_tick(), t.tempos(), division) for t in tracks)
    tempo_map = []
    for order, track in enumerate(tracks):
        tempo_map += [(tick, order, index, value) for index, (tick, value) in enumerate(track.tempos())]
    tempo_map.sort()
    end = max((t.end_tick() for t in tracks), default=0)
    return seconds_at(end, [(tick, value) for tick, _, _, value in tempo_map], division)


def melody(track, start, end, step, channel=0, key=60):
    """Notes of `step` ticks from start to end, written with running status where it applies."""
    tick = start
    while tick + step <= end:
        track.add(tick, "on", channel, key, 90)
        track.add(tick + step, "on", channel, key, 0)
        key = 48 + (key + 7) % 36
        tick += step
    return track


def cases():
    made = []

    # The report's file: 4 beats at 240 a minute, then 8 at 120, is 5 s (6 s when timed at its last tempo).
    t = Track().add(0, "tempo", 250000)
    melody(t, 0, 480 * 4, 240)
    t.add(480 * 4, "tempo", 500000)
    melody(t, 480 * 4, 480 * 12, 480).add(480 * 12, "end")
    made.append(("tempo-change.mid", 0, 480, [t]))

    # No tempo at all: 120 a minute.
    made.append(("default-tempo.midi", 0, 96, [melody(Track(), 0, 96 * 10, 48).add(96 * 10 + 5, "end")]))

    # Format 1: a conductor track, tracks of their own lengths, a tempo change in a later track, system
    # exclusive messages, a long text event and notes without running status.
    conductor = Track().add(0, "tempo", 600000).add(0, "meta", 0x58, b"\x04\x02\x18\x08")
    conductor.add(384, "tempo", 400000).add(1000, "tempo", 750000).add(1000, "end")
    strings = Track().add(0, "program", 0, 48)
    melody(strings, 0, 1500, 50).add(1500, "end")
    piano = Track(running_status=False).add(0, "sysex", b"\x7E\x7F\x09\x01\xF7").add(3, "escape", b"\xF0\x43\xF7")
    melody(piano, 10, 1100, 30, channel=1).add(1100, "tempo", 300000)
    melody(piano, 1100, 2000, 100, channel=1).add(2000, "end")
    lyrics = Track().add(0, "meta", 0x01, bytes(range(32, 127)) * 3).add(20, "meta", 0x05, b"la").add(20, "end")
    made.append(("format1-tracks.mid", 1, 96, [conductor, strings, piano, lyrics]))

    # SMPTE timing: tempo events are there but do not count.
    a = melody(Track().add(0, "tempo", 1000000), 0, 3500, 500).add(3500, "end")
    b = melody(Track(), 0, 4213, 401).add(4213, "end")
    made.append(("smpte-25.mid", 1, (25, 40), [a, b]))
    made.append(("smpte-2997.mid", 0, (29, 80), [melody(Track(), 0, 12345, 1000).add(12345, "end")]))
    made.append(("smpte-24.MID", 0, (24, 4), [melody(Track(), 0, 950, 20).add(960, "end")]))
    made.append(("smpte-30.mid", 2, (30, 100), [melody(Track(), 0, 3000, 300).add(3000, "end"),
                                                 melody(Track(), 0, 1500, 300).add(1500, "end")]))

    # Format 2: patterns one after another, each with its own tempo.
    p1 = melody(Track().add(0, "tempo", 400000), 0, 960, 120).add(960, "end")
    p2 = melody(Track(), 0, 480, 60).add(480, "end")
    p3 = Track().add(0, "tempo", 1500000)
    melody(p3, 0, 240, 120).add(240, "tempo", 250000)
    melody(p3, 240, 1200, 120).add(1200, "end")
    made.append(("format2-patterns.mid", 2, 120, [p1, p2, p3]))

    # A longer header, a chunk of another kind, a track without End of Track, and events written after an
    # End of Track (ignored: the track ends there).
    after_end = b"\x00\x90\x3C\x40\x8F\xFF\xFF\x7F\x80\x3C\x40"
    first = melody(Track(extra=after_end), 0, 700, 70).add(700, "end")
    second = melody(Track(), 0, 650, 65)
    alien = {1: chunk(b"XFIH", b"\x00" * 13)}
    made.append(("odd-chunks.mid", 1, 140, [first, second], b"\x00\x01\x02\x03", alien))

    # Many tempo changes with long delta times (four-byte numbers), spread over two tracks.
    rng = random.Random(20)
    t0, t1 = Track(), Track()
    tick = 0
    for i in range(240):
        tick += rng.randrange(1, 0x0FFFFFFF // 4096)
        (t0 if i % 3 else t1).add(tick, "tempo", rng.randrange(100000, 2000000))
    t0.add(tick + 0x0FFFFF, "end")
    t1.add(tick + 0x1FFFFF, "on", 0, 60, 1).add(tick + 0x1FFFFF + 0x0FFFFFFF, "on", 0, 60, 0)
    made.append(("many-tempos.mid", 1, 960, [t0, t1]))
    return made


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for case in cases():
        name, fmt, division, tracks = case[:4]
        header_extra = case[4] if len(case) > 4 else b""
        before = case[5] if len(case) > 5 else None
        (folder / name).write_bytes(smf(fmt, division, tracks, header_extra, before))
        print(f"{name}\t{float(expected_seconds(fmt, division, tracks))!r}")


if __name__ == "__main__":
    main()
