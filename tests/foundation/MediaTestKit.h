#pragma once
// Helpers of the media tests: sound files made by GStreamer's own encoders, the duration GStreamer's
// discoverer reports for a file, and byte builders for headers we write ourselves.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace mediatest {

// Runs a gst-launch style pipeline to its end (bounded); false with a message on error or time-out.
bool RunPipeline(const QString& description, QString* error = nullptr);
// Encodes Seconds of a test tone into Path through the given encoder chain ("lamemp3enc ! xingmux", ...).
bool Encode(const QString& path, double seconds, int rate, int channels, const QString& encoderChain);
// GStreamer's discoverer's duration for the file, in seconds; a negative number when it has none.
double DiscovererSeconds(const QString& path);
// The length of what GStreamer decodes from the whole file, counted in samples, in seconds; negative on error.
// Exact where the discoverer only estimates (a variable bit rate without a frame count).
double DecodedSeconds(const QString& path);

void AppendLE16(QByteArray& bytes, uint16_t value);
void AppendLE32(QByteArray& bytes, uint32_t value);
void AppendLE64(QByteArray& bytes, uint64_t value);
void AppendBE32(QByteArray& bytes, uint32_t value);

// A RIFF chunk with its pad byte.
QByteArray RiffChunk(const char (&id)[5], const QByteArray& data);
QByteArray RiffChunk(const char (&id)[5], uint32_t declaredSize, const QByteArray& data);
// "RIFF" size "WAVE" followed by the chunks.
QByteArray WaveFile(std::initializer_list<QByteArray> chunks);
// The 16 bytes of a "fmt " chunk's data.
QByteArray WaveFormat(
    uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t align, uint16_t bits);

// An MPEG audio frame: the 4 header bytes followed by zeros up to Length.
QByteArray Mp3Frame(uint8_t b1, uint8_t b2, uint8_t b3, int length);
// An ID3v2 tag of TotalSize bytes (header included).
QByteArray Id3v2Tag(int totalSize);
QByteArray Id3v1Tag();
// An ID3v2.4 tag with a footer ("3DI"), as written at the end of a file, with Padding bytes of padding.
QByteArray Id3v2TagWithFooter(int padding);
// An APEv2 tag with one item, with or without its header (its footer is always there).
QByteArray ApeTag(bool withHeader);

// A format-0 MIDI file with 480 ticks a quarter: a note from tick 0 to EndTick, and tempo changes
// (tick, microseconds per quarter).
QByteArray MidiFile(std::initializer_list<std::pair<uint32_t, uint32_t>> tempos, uint32_t endTick);

} // namespace mediatest
