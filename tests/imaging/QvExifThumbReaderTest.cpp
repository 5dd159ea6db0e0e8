/*
 * Tests a reader that pulls the JPEG thumbnail out of a JPEG's EXIF APP1 block. TExifFile builds
 * such a file byte by byte in either byte order, with switches that break one part at a time.
 * ReadFrom loads the bytes into a memory stream, starts reading at a chosen position and returns
 * the thumbnail bytes. One test covers the byte orders, a leading JFIF segment, a start offset and
 * other integer types. The other checks each error message, checks that a failed read keeps the
 * old thumbnail, and checks that cut-short data raises the stream's own read error.
 */
#include "imaging/codecs/QvExifThumbReader.h"
#include "tests/imaging/CodecTestKit.h"

#include <optional>

namespace {

// A JPEG file's head with an EXIF block built byte by byte: IFD0 with one entry, IFD1 with the
// thumbnail's compression, offset and length, then the thumbnail bytes and the rest of a file.
struct TExifFile {
    // Chooses "MM" (big-endian) over "II" for the header and for every value Put16 and Put32
    // write.
    bool motorola = false;
    bool app0First = false;     // a JFIF APP0 segment before the APP1 segment
    bool twoSegmentsFirst = false;
    bool noIfd1 = false;        // IFD0's next-directory offset is 0
    uint16_t compression = 6;
    uint16_t compressionType = 3;  // SHORT
    bool withLength = true;
    uint16_t lengthType = 4;       // LONG
    // Held as int64 so negative and over-32-bit lengths can be given; Tiff casts the value to
    // uint32, so -5 is written as 0xFFFFFFFB.
    std::optional<int64_t> length;  // the thumbnail's own length unless given
    std::optional<uint32_t> offset;
    // An 11-byte thumbnail running from the SOI marker ffd8 to the EOI marker ffd9, so its default
    // length is 11.
    QByteArray thumbnail = QByteArray::fromHex("ffd8ffdb0001020304ffd9");

    // Writes only the low 16 bits: 0x1234 becomes 34 12 in Intel order and 12 34 in Motorola
    // order.
    void Put16(QByteArray& out, uint32_t v) const
    {
        if (motorola)
            out.append(char(v >> 8)).append(char(v));
        else
            out.append(char(v)).append(char(v >> 8));
    }
    void Put32(QByteArray& out, uint32_t v) const
    {
        if (motorola)
            out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        else
            out.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
    }
    // One directory entry; a SHORT value sits in the first two bytes of the value field.
    void Entry(QByteArray& out, uint16_t tag, uint16_t type, uint32_t value) const
    {
        Put16(out, tag);
        Put16(out, type);
        Put32(out, 1);
        // Each entry stays 12 bytes (tag, type, count 1, a 4-byte value field), so a SHORT is
        // padded with two zero bytes.
        if (type == 3) {
            Put16(out, value);
            Put16(out, 0);
        } else {
            Put32(out, value);
        }
    }

    QByteArray Tiff() const
    {
        const int entries = withLength ? 3 : 2;
        // Offsets count from the TIFF header. IFD0 holds a 2-byte count, one 12-byte entry and a
        // 4-byte next pointer, so IFD1 starts at 8+18=26. With three entries IFD1 takes 42 bytes,
        // so the thumbnail starts at 68, or at 56 with two entries.
        const uint32_t ifd0 = 8, ifd1 = ifd0 + 2 + 12 + 4, data = ifd1 + 2 + uint32_t(entries) * 12 + 4;
        QByteArray t(motorola ? "MM" : "II");
        // 42 is the TIFF magic; in Intel order the header begins "II*", the bytes the bad-order
        // case overwrites.
        Put16(t, 42);
        Put32(t, ifd0);
        Put16(t, 1);
        Entry(t, 0x0112, 3, 1);  // orientation
        Put32(t, noIfd1 ? 0 : ifd1);
        Put16(t, uint16_t(entries));
        // In the error messages these tags appear in hex: 513 is 201 and 514 is 202.
        Entry(t, 259, compressionType, compression);
        Entry(t, 513, 4, offset.value_or(data));
        if (withLength)
            Entry(t, 514, lengthType, uint32_t(length.value_or(thumbnail.size())));
        Put32(t, 0);
        return t + thumbnail;
    }

    QByteArray File() const
    {
        const QByteArray exif = QByteArray("Exif\0\0", 6) + Tiff();
        QByteArray app1 = QByteArray::fromHex("ffe1");
        // The segment length is always big-endian and counts its own two bytes.
        app1.append(char((exif.size() + 2) >> 8)).append(char(exif.size() + 2));
        QByteArray file = QByteArray::fromHex("ffd8");
        if (app0First || twoSegmentsFirst)
            file += QByteArray::fromHex("ffe000104a46494600010101004800480000");
        if (twoSegmentsFirst)
            file += QByteArray::fromHex("fffe0005414200");  // a comment
        // The file stops after the next segment's marker and length, so a read must finish within
        // the APP1 block.
        return file + app1 + exif + QByteArray::fromHex("ffdb0043");
    }
};

QByteArray ReadFrom(const QByteArray& bytes, int64_t position = 0)
{
    TMemoryStream source;
    source.WriteBuffer(bytes.constData(), bytes.size());
    source.SetPosition(position);
    TExifThumbReader reader;
    reader.ReadThumbnail(&source);
    // The reader must leave the thumbnail stream rewound.
    EXPECT_EQ(reader.Thumbnail()->Position(), 0);
    return reader.Thumbnail()->ToByteArray();
}

} // namespace

TEST(TExifThumbReader, FindsTheThumbnailInEitherByteOrder)
{
    TExifFile intel;
    const QByteArray expected = intel.thumbnail;
    EXPECT_EQ(ReadFrom(intel.File()), expected);
    TExifFile motorola;
    motorola.motorola = true;
    EXPECT_EQ(ReadFrom(motorola.File()), expected);
    // A JFIF segment may come first; offsets count from the TIFF header wherever the file starts.
    TExifFile afterJfif;
    afterJfif.app0First = true;
    afterJfif.motorola = true;
    EXPECT_EQ(ReadFrom(afterJfif.File()), expected);
    // Starting at position 3 checks that the reader works from the stream's current position
    // rather than from 0.
    EXPECT_EQ(ReadFrom(QByteArray("xyz") + intel.File(), 3), expected);
    // Values of the other integer types are read alike.
    TExifFile longCompression;
    longCompression.compressionType = 4;
    // A length of 11 fits a SHORT, and the compression is stored as a LONG.
    longCompression.lengthType = 3;
    longCompression.motorola = true;
    EXPECT_EQ(ReadFrom(longCompression.File()), expected);
}

TEST(TExifThumbReader, FailsWithItsOwnMessages)
{
    struct Case {
        const char* name;
        QByteArray file;
        QString message;
    };
    const auto variant = [](const std::function<void(TExifFile&)>& change) {
        TExifFile file;
        change(file);
        return file.File();
    };
    QByteArray badHeader = TExifFile().File();
    badHeader.replace("Exif", "Exit");
    QByteArray badOrder = TExifFile().File();
    badOrder.replace("II*", "IM*");
    // As these cases show, APP1 is found after one leading segment but not after two. Every bad
    // length, such as -5 stored as type 9 or 100000 past the data, reports tag 202 missing.
    const Case cases[] = {
        {"not a JPEG", QByteArray("BM") + TExifFile().File(), QStringLiteral("Stream does not contain JPEG data")},
        {"APP1 after two segments", variant([](TExifFile& f) { f.twoSegmentsFirst = true; }),
         QStringLiteral("EXIF information not found")},
        {"bad EXIF header", badHeader, QStringLiteral("Bad EXIF header")},
        {"bad byte order", badOrder, QStringLiteral("Invalid EXIF Marker TIFFHeader byte alignment field")},
        {"no IFD1", variant([](TExifFile& f) { f.noIfd1 = true; }),
         QStringLiteral("Thumbnail directory (IFD1) not found")},
        {"uncompressed", variant([](TExifFile& f) { f.compression = 1; }),
         QStringLiteral("Compression type \"1\" not supported")},
        {"no length", variant([](TExifFile& f) { f.withLength = false; }), QStringLiteral("Tag \"202\" not found")},
        {"length 0", variant([](TExifFile& f) { f.length = 0; }), QStringLiteral("Tag \"202\" not found")},
        {"negative length", variant([](TExifFile& f) { f.length = -5, f.lengthType = 9; }),
         QStringLiteral("Tag \"202\" not found")},
        {"length past the end", variant([](TExifFile& f) { f.length = 100000; }),
         QStringLiteral("Tag \"202\" not found")},
        {"huge length", variant([](TExifFile& f) { f.length = 0xFFFFFFF0; }), QStringLiteral("Tag \"202\" not found")},
        {"offset past the end", variant([](TExifFile& f) { f.offset = 0x7FFFFFFF; }),
         QStringLiteral("Tag \"201\" not found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream source;
        source.WriteBuffer(c.file.constData(), c.file.size());
        source.SetPosition(0);
        TExifThumbReader reader;
        // Filled first so the check below can see that a failed read leaves it unchanged.
        reader.Thumbnail()->WriteBuffer("old", 3);
        try {
            reader.ReadThumbnail(&source);
            ADD_FAILURE() << "no error";
        } catch (const EExifThumbReaderException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A failed read leaves the thumbnail as it was.
        EXPECT_EQ(reader.Thumbnail()->ToByteArray(), QByteArray("old"));
    }

    // A block cut short inside its directories is the stream's read error.
    const QByteArray whole = TExifFile().File();
    // The TIFF header starts at file byte 12. Size 1 cuts the SOI marker and 5 the APP1 length; 20
    // ends right after the TIFF header, 40 cuts IFD0 (bytes 20-37) and 60 cuts IFD1 (bytes 38-79).
    for (const int size : {1, 5, 20, 40, 60}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(ReadFrom(whole.left(size)), EReadError);
    }
}
