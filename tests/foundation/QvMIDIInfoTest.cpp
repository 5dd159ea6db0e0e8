/*
 * Tests the MIDI duration reader. Files built byte by byte here cover damaged tracks and rejected
 * headers. A script-generated set is checked through the media registry by extension. The helpers
 * assemble big-endian header and chunk bytes, load them into a memory stream and read the duration
 * directly. A thrown exception becomes a class-and-message string, and failures through the
 * registry come back as a length of 0.
 */
#include "MediaTestKit.h"

#include "foundation/media/QvMIDIInfo.h"
#include "foundation/media/QvMediaInfo.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

#include <algorithm>

using namespace mediatest;

namespace {

// A header chunk of the given length field, followed by its six bytes (and no more).
QByteArray MidiHeader(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6)
{
    // Each 16-bit field is written high byte first, matching the big-endian length that AppendBE32
    // writes.
    QByteArray header("MThd");
    AppendBE32(header, length);
    header.append(char(format >> 8)).append(char(format));
    header.append(char(tracks >> 8)).append(char(tracks));
    header.append(char(division >> 8)).append(char(division));
    return header;
}

QByteArray MidiChunk(const char (&id)[5], const QByteArray& data, uint32_t declared = 0)
{
    QByteArray chunk(id, 4);
    // A declared length of 0 means use the real data size; any other value lets a chunk claim more
    // than it holds, such as 1000 for a short track or 0xFFFFFFFF for a foreign chunk.
    AppendBE32(chunk, declared ? declared : static_cast<uint32_t>(data.size()));
    return chunk + data;
}

// 500 ticks a quarter at the default 120 beats a minute: one tick is one millisecond.
QByteArray OneMillisecondTicks(std::initializer_list<QByteArray> tracks)
{
    QByteArray file = MidiHeader(1, static_cast<uint16_t>(tracks.size()), 500);
    for (const QByteArray& track : tracks)
        file += MidiChunk("MTrk", track);
    return file;
}

QByteArray Bytes(std::initializer_list<uint8_t> bytes)
{
    QByteArray out;
    for (uint8_t byte : bytes)
        out.append(char(byte));
    return out;
}

double DurationOf(const QByteArray& file)
{
    TMemoryStream stream;
    stream.WriteBuffer(file.constData(), file.size());
    // Header faults throw out of ReadMIDIDuration rather than returning a value; ErrorOf relies on
    // that.
    return ReadMIDIDuration(&stream);
}

QString ErrorOf(const QByteArray& file)
{
    try {
        DurationOf(file);
    } catch (const Exception& error) {
        // Gives strings such as "EMediaInfoException: Invalid MIDI file header", the form the
        // header cases compare against.
        return QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.Message();
    }
    // Empty when the file was read without an exception.
    return {};
}

// Delta time 0, then a note-on (status 0x90) with key 0x3C and velocity 0x40.
const QByteArray kNoteOn = Bytes({ 0x00, 0x90, 0x3C, 0x40 });
// The variable-length delta 0x82 0x2C is 2*128+44 = 300 ticks, followed by the end-of-track meta
// event FF 2F 00; at one millisecond a tick that is 0.3 s.
const QByteArray kEndAt300 = Bytes({ 0x82, 0x2C, 0xFF, 0x2F, 0x00 });

} // namespace

// Gives each test the sandbox member it writes files into.
class MIDIFiles : public testsupport::SandboxTest { };

// Files with tempo changes, SMPTE timing, several tracks and all three formats, written by a script that
// works out their lengths from the events it wrote them from.
TEST_F(MIDIFiles, DurationsMatchThoseWorkedOutFromTheEvents)
{
    QProcess script;
    script.start(QStringLiteral("python3"),
        { testsupport::TestDataPath(QStringLiteral("media/midi_cases.py")), sandbox.Path() });
    // Waits at most 60 seconds; the script's error output is printed if it exits with a non-zero
    // code.
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    // Each output line is a file name and its expected seconds, separated by a tab.
    const QList<QByteArray> lines = script.readAllStandardOutput().trimmed().split('\n');
    ASSERT_GE(lines.size(), 10);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        const double expected = fields[1].toDouble();
        // Through the registry by extension, as the player asks: "mid", "midi" and "MID" all reach the reader.
        EXPECT_NEAR(
            GetMediaDuration(sandbox.FilePath(QString::fromUtf8(fields[0]))), expected, 1e-9 * std::max(1.0, expected))
            << fields[0].toStdString();
    }
}

// The expected values are the delta times up to the damage. For example, 0x83 0x60 is 3*128+96 =
// 480 ticks, or 0.48 s; a lone 0x60 gives 0.096 s; 0x81 0x00 gives 0.128 s; and 0x64 gives 0.1 s.
TEST(MIDIDuration, DamagedTracksEndAtTheirLastWholeEvent)
{
    struct Case {
        const char* name;
        QByteArray file;
        double expected;
    } cases[] = {
        { "track chunk cut short by the end of the file",
            MidiHeader(0, 1, 500)
                + MidiChunk("MTrk", kNoteOn + Bytes({ 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF }), 1000),
            0.48 },
        // The next track is still found where the chunk length says.
        { "system exclusive longer than its track",
            OneMillisecondTicks({ kNoteOn + Bytes({ 0x81, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F }),
                Bytes({ 0x82, 0x2C, 0x80, 0x3C, 0x40 }) }),
            0.3 },
        { "meta event longer than its track",
            OneMillisecondTicks({ kNoteOn + Bytes({ 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x85, 0x00, 'a' }) }),
            0.096 },
        // A meta event cancels running status; the data byte after it has no status.
        { "running status after a meta event",
            OneMillisecondTicks(
                { kNoteOn + Bytes({ 0x81, 0x00, 0x3C, 0x00, 0x00, 0xFF, 0x01, 0x01, 'x', 0x10, 0x3C, 0x40 }) }),
            0.128 },
        { "data byte before any status", OneMillisecondTicks({ Bytes({ 0x00, 0x3C, 0x40 }) + kEndAt300 }), 0.0 },
        { "five-byte delta time",
            OneMillisecondTicks({ kNoteOn + Bytes({ 0x64, 0x80, 0x3C, 0x40, 0x81, 0x80, 0x80, 0x80, 0x00, 0x80 }) }),
            0.1 },
        { "real-time byte in a track", OneMillisecondTicks({ kNoteOn + Bytes({ 0x64, 0x80, 0x3C, 0x40, 0x64, 0xF8 }) }),
            0.1 },
        { "tempo of 0 and tempo of four bytes are no tempo",
            OneMillisecondTicks(
                { Bytes({ 0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0xFF, 0x51, 0x04, 0x0F, 0x42, 0x40, 0 })
                    + kEndAt300 }),
            0.3 },
        { "more tracks declared than present", MidiHeader(1, 900, 500) + MidiChunk("MTrk", kEndAt300), 0.3 },
        { "chunk of another kind as long as it likes",
            MidiHeader(1, 1, 500) + MidiChunk("XFIH", QByteArray(4, '\0'), 0xFFFFFFFF) + MidiChunk("MTrk", kEndAt300),
            0.0 },
        { "no tracks", MidiHeader(0, 0, 500), 0.0 },
    };
    // Durations are compared to 1e-12, so tick arithmetic must come out exact in seconds.
    for (const Case& c : cases)
        EXPECT_NEAR(DurationOf(c.file), c.expected, 1e-12) << c.name;
}

TEST(MIDIDuration, HeadersThatAreNotStandardMidiFiles)
{
    // Every structural fault below shares this message; only the truncated header fails at the
    // stream.
    const QString invalid = QStringLiteral("EMediaInfoException: Invalid MIDI file header");
    struct Case {
        const char* name;
        QByteArray file;
        QString error;
    } cases[] = {
        { "another format", QByteArray("RIFF\0\0\0\x06RMIDdata", 16), invalid },
        { "header length below 6", MidiHeader(0, 1, 96, 5) + MidiChunk("MTrk", kEndAt300), invalid },
        { "header length beyond the file", MidiHeader(0, 1, 96, 0x7FFFFFFF), invalid },
        { "format 3", MidiHeader(3, 1, 96) + MidiChunk("MTrk", kEndAt300), invalid },
        { "0 ticks a quarter", MidiHeader(0, 1, 0) + MidiChunk("MTrk", kEndAt300), invalid },
        { "23 SMPTE frames a second", MidiHeader(0, 1, 0xE928) + MidiChunk("MTrk", kEndAt300), invalid },
        { "0 ticks a SMPTE frame", MidiHeader(0, 1, 0xE700) + MidiChunk("MTrk", kEndAt300), invalid },
        { "shorter than a header", MidiHeader(0, 1, 96).left(12), QStringLiteral("EReadError: Stream read error") },
    };
    // ErrorOf returns empty if no exception is thrown, so a header accepted by mistake fails as a
    // mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.file), c.error) << c.name;
    // Through the registry every failure is a length of 0.
    testsupport::Sandbox sandbox;
    // The registry hides the exception: 300 bytes of junk and an empty file both read as 0.
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("junk.mid"), QByteArray(300, 'j'))), 0.0);
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("empty.midi"), QByteArray())), 0.0);
}
