/*
 * Checks how the media readers work out a file's play length. WAV and WMA readers get byte images
 * built in memory. The extension registry is tested. GetMediaDuration runs on files written to a
 * sandbox folder. The helpers at the top build RIFF and ASF bytes field by field, so each case can
 * set sizes, flags, rates and durations. ReaderDuration and ReaderError pass such bytes to a
 * single reader class through a memory stream and return either the duration or the text of the
 * exception it raised. The last tests encode real files with GStreamer and compare the readers'
 * results with GStreamer's discoverer.
 */
#include "MediaTestKit.h"

#include "foundation/media/QvMediaInfo.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

using namespace mediatest;

namespace {

// Returns -1 when the reader object offers no IMediaDuration interface, so a test can tell "no
// duration interface" apart from a duration of 0. Exceptions from the reader are not caught here
// and fail the calling test.
double ReaderDuration(TMediaInfoClass infoClass, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    ComPtr<IMediaInfo> info = infoClass(&stream);
    ComPtr<IMediaDuration> duration = info.As<IMediaDuration>();
    return duration ? duration->GetDuration() : -1;
}

// Returns the class name and message of the Exception the reader's constructor throws, joined by
// ": ". Returns an empty string if it throws nothing. Exceptions of other types pass through to
// the test.
QString ReaderError(TMediaInfoClass infoClass, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    try {
        infoClass(&stream);
    } catch (const Exception& error) {
        return QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.Message();
    }
    return {};
}

// Every PCM case divides data bytes by the fourth argument, 176400. For example, the 1764000-byte
// data chunk below gives 10.0 s.
const QByteArray kPcmFormat = WaveFormat(1, 2, 44100, 176400, 4, 16);

// ---- ASF ----

QByteArray AsfGuid(const char (&text)[39])
{
    // Lays out the GUID as the reader expects it: Data1 and Data2/Data3 in little-endian order,
    // then the eight Data4 bytes unchanged.
    const GUID guid = MakeGUID(text);
    QByteArray bytes;
    AppendLE32(bytes, guid.Data1);
    AppendLE16(bytes, guid.Data2);
    AppendLE16(bytes, guid.Data3);
    bytes.append(reinterpret_cast<const char*>(guid.Data4), 8);
    return bytes;
}

// An object header is the 16-byte GUID plus an 8-byte size, hence 24 + body. A declaredSize of 0
// selects the computed size, so a declared size of zero cannot be asked for.
QByteArray AsfObject(const char (&guid)[39], const QByteArray& body, uint64_t declaredSize = 0)
{
    QByteArray object = AsfGuid(guid);
    AppendLE64(object, declaredSize ? declaredSize : uint64_t(24 + body.size()));
    return object + body;
}

// The body is 16 + 6×8 + 4×4 = 80 bytes, so the object is 104 bytes. The play duration is in 100
// ns units and the preroll is in ms. For example, 50000000 × 100 ns = 5 s, minus 1500 ms, gives
// the 3.5 s expected below.
QByteArray FileProperties(uint64_t playDuration100ns, uint64_t prerollMs, uint32_t flags, uint32_t maxBitRate)
{
    QByteArray body(16, '\0'); // file id
    AppendLE64(body, 0); // file size
    AppendLE64(body, 0); // creation date
    AppendLE64(body, 0); // data packets
    AppendLE64(body, playDuration100ns);
    AppendLE64(body, 0); // send duration
    AppendLE64(body, prerollMs);
    AppendLE32(body, flags);
    AppendLE32(body, 0); // min packet size
    AppendLE32(body, 0); // max packet size
    AppendLE32(body, maxBitRate);
    return AsfObject("{8CABDCA1-A947-11CF-8EE4-00C00C205365}", body);
}

// An ASF header object holding Objects (Count of them declared), followed by Tail bytes of data.
QByteArray AsfFile(const QList<QByteArray>& objects, uint32_t count, int tail, uint64_t declaredHeaderSize = 0)
{
    QByteArray inner;
    for (const QByteArray& object : objects)
        inner += object;
    QByteArray file = AsfGuid("{75B22630-668E-11CF-A6D9-00AA0062CE6C}");
    // 30 bytes of header: a 16-byte GUID, the 8-byte size, the 4-byte object count and the two
    // bytes appended next. declaredHeaderSize overrides the size so a header can claim less than
    // it holds.
    AppendLE64(file, declaredHeaderSize ? declaredHeaderSize : uint64_t(30 + inner.size()));
    AppendLE32(file, count);
    file.append('\x01').append('\x02');
    return file + inner + QByteArray(tail, '\0');
}

} // namespace

TEST(WAVInfo, DurationsFromDataAndFact)
{
    const QByteArray tenSeconds(1764000, '\0');
    // Same data as the first case, so the reader must step over this chunk and its pad byte to
    // reach "data" and still get 10.0.
    const QByteArray list = RiffChunk("LIST", QByteArray("INFOISFT\x05\0\0\0Tess\0", 17)); // odd size, padded
    const QByteArray fact = [] {
        QByteArray count;
        AppendLE32(count, 16000);
        return RiffChunk("fact", count);
    }();
    const QByteArray alaw = WaveFormat(6, 1, 8000, 8000, 1, 8);
    struct Case {
        const char* name;
        QByteArray file;
        double expected;
    } cases[] = {
        { "10 s of 16-bit stereo PCM", WaveFile({ RiffChunk("fmt ", kPcmFormat), RiffChunk("data", tenSeconds) }),
            10.0 },
        { "LIST before data", WaveFile({ RiffChunk("fmt ", kPcmFormat), list, RiffChunk("data", tenSeconds) }), 10.0 },
        { "non-PCM with fact", WaveFile({ RiffChunk("fmt ", alaw), fact, RiffChunk("data", QByteArray(8000, '\0')) }),
            2.0 },
        { "non-PCM without fact", WaveFile({ RiffChunk("fmt ", alaw), RiffChunk("data", QByteArray(4000, '\0')) }),
            0.5 },
        { "PCM ignores fact",
            WaveFile({ RiffChunk("fmt ", kPcmFormat), fact, RiffChunk("data", QByteArray(176400, '\0')) }), 1.0 },
        { "unknown size from a recorder",
            WaveFile({ RiffChunk("fmt ", kPcmFormat), RiffChunk("data", 0xFFFFFFFF, QByteArray(88200, '\0')) }), 0.5 },
        { "size beyond the bytes present",
            WaveFile({ RiffChunk("fmt ", kPcmFormat), RiffChunk("data", 0x80000000, QByteArray(17640, '\0')) }), 0.1 },
        { "no bytes per second",
            WaveFile(
                { RiffChunk("fmt ", WaveFormat(1, 2, 44100, 0, 4, 16)), RiffChunk("data", QByteArray(100, '\0')) }),
            0.0 },
        { "fact with no sample rate",
            WaveFile({ RiffChunk("fmt ", WaveFormat(6, 1, 0, 8000, 1, 8)), fact,
                RiffChunk("data", QByteArray(8000, '\0')) }),
            0.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ReaderDuration(MediaInfoClassOf<TWAVInfoObject>, c.file), c.expected, 1e-9) << c.name;
}

TEST(WAVInfo, Errors)
{
    const auto reader = MediaInfoClassOf<TWAVInfoObject>;
    // A wrong RIFF tag, or a RIFF form other than WAVE, is rejected as a bad header before any
    // chunk is looked at.
    EXPECT_EQ(ReaderError(reader, QByteArray("RIFX\0\0\0\0WAVEfmt ", 16)),
        QStringLiteral("EMediaInfoException: Invalid WAV format header"));
    EXPECT_EQ(ReaderError(reader, QByteArray("RIFF\0\0\0\0AVI LIST", 16)),
        QStringLiteral("EMediaInfoException: Invalid WAV format header"));
    EXPECT_EQ(ReaderError(reader, WaveFile({ RiffChunk("fmt ", kPcmFormat) })),
        QStringLiteral("EMediaInfoException: WAV chunk \"data\" not found"));
    EXPECT_EQ(ReaderError(reader, WaveFile({ RiffChunk("data", QByteArray(10, '\0')) })),
        QStringLiteral("EMediaInfoException: WAV chunk \"fmt \" not found"));
    // Six bytes end inside the RIFF header, so the stream read fails and EReadError comes out, not
    // the header message.
    EXPECT_EQ(ReaderError(reader, QByteArray("RIFF\0\0", 6)), QStringLiteral("EReadError: Stream read error"));
    // A "fmt " chunk cut short of its 14 bytes.
    EXPECT_EQ(ReaderError(reader, WaveFile({ QByteArray("fmt \x0E\0\0\0\x01\0", 10) })),
        QStringLiteral("EReadError: Stream read error"));
    // A "fmt " chunk too small for the 14 bytes read from it, and a "fact" chunk too small for its count: the
    // chunk after them is never read as their fields.
    EXPECT_EQ(ReaderError(reader,
                  WaveFile({ RiffChunk("fmt ", kPcmFormat.left(10)), RiffChunk("data", QByteArray(176400, '\0')) })),
        QStringLiteral("EReadError: Stream read error"));
    // The fact chunk has only two bytes, fewer than the four-byte count. The reader must fail
    // rather than read into the data chunk that follows.
    EXPECT_EQ(ReaderError(reader,
                  WaveFile({ RiffChunk("fmt ", WaveFormat(6, 1, 8000, 8000, 1, 8)), RiffChunk("fact", "\x40\x1F"),
                      RiffChunk("data", QByteArray(8000, '\0')) })),
        QStringLiteral("EReadError: Stream read error"));
}

TEST(WMAInfo, HeaderObjects)
{
    const auto reader = MediaInfoClassOf<TWMAInfoObject>;
    // An unrelated object placed before the file-properties object, so the reader has to walk past
    // it by its size.
    const QByteArray other = AsfObject("{B7DC0791-A9B7-11CF-8EE6-00C00C205365}", QByteArray(40, '\0'));
    // 3.5 s played after a 1.5 s preroll.
    EXPECT_NEAR(
        ReaderDuration(reader, AsfFile({ other, FileProperties(50000000, 1500, 2, 64000) }, 2, 1000)), 3.5, 1e-9);
    // A broadcast file (flag 1) has no valid play duration: bytes after the header at the maximum bit rate.
    const QByteArray broadcast = AsfFile({ other, FileProperties(50000000, 1500, 1, 64000) }, 2, 16000);
    // Broadcast: 16000 tail bytes × 8 / 64000 bit/s = 2.0 s. The play duration and preroll are
    // ignored.
    EXPECT_NEAR(ReaderDuration(reader, broadcast), 16000 * 8 / 64000.0, 1e-9);
    EXPECT_EQ(ReaderDuration(reader, AsfFile({ FileProperties(0, 0, 2, 0) }, 1, 1000)), 0.0);
    // Bytes that are not ASF give 0 from the WMA reader and do not raise an exception.
    EXPECT_EQ(ReaderDuration(reader, QByteArray(64, '\x30')), 0.0); // not ASF
}

TEST(WMAInfo, BadObjectSizesEndTheWalk)
{
    const auto reader = MediaInfoClassOf<TWMAInfoObject>;
    const QByteArray properties = FileProperties(0, 0, 1, 64000);
    // Each bad object comes before the properties. With flag 1 and 64000 bit/s, reaching the
    // properties would give 100 × 8 / 64000 = 0.0125, so a result of 0.0 shows the walk stopped.
    const QByteArray zeroSized = AsfObject("{B7DC0791-A9B7-11CF-8EE6-00C00C205365}", {}, 0xFFFFFFFF00000000ull);
    const QByteArray tooBig = AsfObject("{B7DC0791-A9B7-11CF-8EE6-00C00C205365}", QByteArray(40, '\0'), 1000000);
    const QByteArray tiny = AsfObject("{B7DC0791-A9B7-11CF-8EE6-00C00C205365}", {}, 8);
    QElapsedTimer timer;
    timer.start();
    // Objects after a bad one are never reached, so the bit rate stays unknown.
    EXPECT_EQ(ReaderDuration(reader, AsfFile({ tiny, properties }, 0xFFFFFFFF, 100)), 0.0);
    EXPECT_EQ(ReaderDuration(reader, AsfFile({ tooBig, properties }, 2, 100)), 0.0);
    EXPECT_EQ(ReaderDuration(reader, AsfFile({ zeroSized, properties }, 2, 100)), 0.0);
    // A header that claims less than its objects: the properties lie outside it.
    EXPECT_EQ(ReaderDuration(reader, AsfFile({ properties }, 1, 100, 40)), 0.0);
    // The two-second bound catches a walk that loops or crawls over bad sizes instead of stopping.
    EXPECT_LT(timer.elapsed(), 2000);
}

class MediaFiles : public testsupport::SandboxTest { };

TEST_F(MediaFiles, RegistryFindsReadersByExtension)
{
    struct Case {
        const char* ext;
        const char* name;
    } cases[] = { { "wav", "WAVE" }, { "WAV", "WAVE" }, { "mp3", "MP3" }, { "Mp3", "MP3" }, { "wma", "WMA" },
        { "mid", "MIDI" }, { "MIDI", "MIDI" } };
    // Extension lookup ignores letter case ("WAV", "Mp3", "MIDI") and needs the whole extension:
    // "mi" finds nothing.
    for (const Case& c : cases) {
        TMediaInfoItem* item = MediaInfoCollection()->FindByExtension(QString::fromLatin1(c.ext));
        ASSERT_NE(item, nullptr) << c.ext;
        EXPECT_EQ(item->Name(), QString::fromLatin1(c.name)) << c.ext;
    }
    EXPECT_EQ(FindMediaInfoClass(QStringLiteral("ogg")), nullptr);
    EXPECT_EQ(FindMediaInfoClass(QStringLiteral("mi")), nullptr);
    EXPECT_EQ(FindMediaInfoClass(QString()), nullptr);

    // A quoted part may hold ";"; the first registration of an extension wins.
    RegisterMediaInfoClass(MediaInfoClassOf<TWMAInfoObject>, QStringLiteral("Test"), QStringLiteral("\"x;y\";zz;wav"));
    EXPECT_EQ(MediaInfoCollection()->FindByExtension(QStringLiteral("x;y"))->Name(), QStringLiteral("Test"));
    EXPECT_EQ(MediaInfoCollection()->FindByExtension(QStringLiteral("ZZ"))->Name(), QStringLiteral("Test"));
    EXPECT_EQ(MediaInfoCollection()->FindByExtension(QStringLiteral("wav"))->Name(), QStringLiteral("WAVE"));
    EXPECT_EQ(FindMediaInfoClass(QStringLiteral("x")), nullptr);
    // Removes the entry just registered, which the code takes to be the last item. This keeps
    // later tests seeing the original registry.
    delete MediaInfoCollection()->Items(MediaInfoCollection()->Count() - 1);

    ComPtr<IMediaInfo> info;
    TMemoryStream stream;
    // An unknown extension leaves info empty and raises no exception.
    CreateMediaInfo(QStringLiteral("ogg"), &stream, info);
    EXPECT_FALSE(info);
}

TEST_F(MediaFiles, GetMediaDurationNeverRaises)
{
    const QByteArray wave = WaveFile({ RiffChunk("fmt ", kPcmFormat), RiffChunk("data", QByteArray(176400, '\0')) });
    // The reader is picked by file extension, case-insensitively. Unknown or absent extensions,
    // broken contents, missing files and an empty path all give 0.
    EXPECT_NEAR(GetMediaDuration(sandbox.WriteFile(QStringLiteral("one.WAV"), wave)), 1.0, 1e-9);
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("one.ogg"), wave)), 0.0);
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("noext"), wave)), 0.0);
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("bad.wav"), "RIFF")), 0.0);
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("bad.mp3"), QByteArray(100, 'x'))), 0.0);
    EXPECT_EQ(GetMediaDuration(sandbox.FilePath(QStringLiteral("missing.wav"))), 0.0);
    EXPECT_EQ(GetMediaDuration(QString()), 0.0);
}

TEST_F(MediaFiles, OnlyRegularFilesAreOpened)
{
    ASSERT_TRUE(QDir(sandbox.Path()).mkdir(QStringLiteral("folder.wav")));
    const QString fifo = sandbox.FilePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    // A directory, a FIFO and a device path all end in ".wav". Only a regular file may be opened,
    // or the FIFO would block on read.
    EXPECT_EQ(GetMediaDuration(sandbox.FilePath(QStringLiteral("folder.wav"))), 0.0);
    EXPECT_EQ(GetMediaDuration(fifo), 0.0); // would block forever if it were opened for reading
    EXPECT_EQ(GetMediaDuration(QStringLiteral("/dev/zero.wav")), 0.0);
    EXPECT_LT(timer.elapsed(), 2000);
    // A link to a regular file is that file.
    const QString target = sandbox.WriteFile(QStringLiteral("real.wav"),
        WaveFile({ RiffChunk("fmt ", kPcmFormat), RiffChunk("data", QByteArray(88200, '\0')) }));
    ASSERT_TRUE(QFile::link(target, sandbox.FilePath(QStringLiteral("link.wav"))));
    // The link is followed: 88200 bytes at 176400 bytes/s gives 0.5 s.
    EXPECT_NEAR(GetMediaDuration(sandbox.FilePath(QStringLiteral("link.wav"))), 0.5, 1e-9);
}

TEST_F(MediaFiles, AgreeWithGStreamerOnEncodedFiles)
{
    struct Case {
        const char* name;
        int rate, channels;
        const char* chain;
    } cases[] = {
        { "pcm.wav", 44100, 2, "wavenc" }, { "float.wav", 22050, 1, "audio/x-raw,format=F32LE ! wavenc" },
        { "alaw.wav", 8000, 1, "alawenc ! wavenc" },
        { "tagged.wav", 16000, 1, "taginject tags=\"title=Tessaro\" ! wavenc" },
        { "wmav2.wma", 44100, 2, "avenc_wmav2 bitrate=128000 ! asfmux" },
        { "wmav1.wma", 22050, 2, "avenc_wmav1 bitrate=32000 ! asfmux" }, // asfmux cannot take mono
    };
    // Each 5 s clip is encoded by the given GStreamer pipeline fragment. The reader must land
    // within 1% of the discoverer's duration.
    for (const Case& c : cases) {
        const QString path = sandbox.FilePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(Encode(path, 5.0, c.rate, c.channels, QString::fromLatin1(c.chain))) << c.name;
        const double expected = DiscovererSeconds(path);
        ASSERT_GT(expected, 0) << c.name;
        EXPECT_NEAR(GetMediaDuration(path), expected, expected * 0.01) << c.name;
    }
}

// Where GStreamer's MIDI parser times a song right (one tempo throughout), our reader agrees with it.
TEST_F(MediaFiles, MidiAtOneTempoAgreesWithGStreamer)
{
    struct Case {
        const char* name;
        QByteArray file;
        double expected;
    } cases[] = {
        { "two.mid", MidiFile({}, 4 * 480), 2.0 }, // 120 beats a minute by default
        { "slow.midi", MidiFile({ { 0, 1000000 } }, 4 * 480), 4.0 },
        { "fast.MID", MidiFile({ { 0, 250000 } }, 8 * 480), 2.0 },
    };
    // Expected times are beats × tempo. 4 beats at the default 120 a minute give 2.0 s. With a
    // tempo value of 1000000 µs, 4 beats give 4.0 s. With 250000 µs, 8 beats give 2.0 s.
    for (const Case& c : cases) {
        const QString path = sandbox.WriteFile(QString::fromLatin1(c.name), c.file);
        EXPECT_NEAR(GetMediaDuration(path), c.expected, 1e-9) << c.name;
        EXPECT_NEAR(DiscovererSeconds(path), c.expected, 0.01 * c.expected) << c.name;
    }
    // The first 20 bytes of a MIDI file give 0 rather than a partial duration.
    EXPECT_EQ(GetMediaDuration(sandbox.WriteFile(QStringLiteral("cut.mid"), MidiFile({}, 1920).left(20))), 0.0);
}
