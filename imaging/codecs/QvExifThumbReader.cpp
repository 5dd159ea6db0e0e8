/*
 * Finds the JPEG thumbnail inside a file's EXIF block by reading only headers and two TIFF
 * directories. ReadThumbnail drives the walk and sets motorola_ from the TIFF byte-order mark.
 * ReadU16, ReadU32 and FindTag all decode with that flag, so they give meaningful values only
 * after it is set. Offsets inside the TIFF part are added to the position where the TIFF header
 * starts. thumbnail_ is replaced only after every check has passed.
 */
#include "imaging/codecs/QvExifThumbReader.h"

#include <QByteArray>

#include <array>

namespace {

constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagThumbnailOffset = 513;  // JPEGInterchangeFormat
constexpr uint16_t kTagThumbnailLength = 514;  // JPEGInterchangeFormatLength
constexpr int64_t kJpegCompression = 6;

[[noreturn]] void Fail(const QString& message) { throw EExifThumbReaderException(message); }

[[noreturn]] void FailTagNotFound(uint16_t tag)
{
    // The tag is shown in upper-case hex: 513 gives "Tag "201" not found".
    Fail(QStringLiteral("Tag \"%1\" not found").arg(QString::number(tag, 16).toUpper()));
}

uint16_t Get16(const uint8_t* bytes, bool motorola)
{
    // Motorola order is big-endian: bytes 0x01 0x02 give 0x0102, while Intel order gives 0x0201.
    return motorola ? uint16_t(bytes[0] << 8 | bytes[1]) : uint16_t(bytes[1] << 8 | bytes[0]);
}

uint32_t Get32(const uint8_t* bytes, bool motorola)
{
    return motorola ? uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]
                    : uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

} // namespace

uint16_t TExifThumbReader::ReadU16(TStream* source) const
{
    uint8_t bytes[2];
    source->ReadBuffer(bytes, 2);
    return Get16(bytes, motorola_);
}

uint32_t TExifThumbReader::ReadU32(TStream* source) const
{
    uint8_t bytes[4];
    source->ReadBuffer(bytes, 4);
    return Get32(bytes, motorola_);
}

std::optional<int64_t> TExifThumbReader::FindTag(TStream* source, int64_t directory, uint16_t tag) const
{
    source->SetPosition(directory);
    const uint16_t count = ReadU16(source);
    // Entries are read in order and the first match wins; a directory that ends early raises the
    // stream's read error.
    for (int i = 0; i < count; ++i) {
        // Tag, type, count and value: each field in the data's byte order on its own. A value
        // shorter than four bytes sits at the start of its field.
        std::array<uint8_t, 12> entry;
        source->ReadBuffer(entry.data(), int64_t(entry.size()));
        if (Get16(&entry[0], motorola_) != tag)
            continue;
        switch (Get16(&entry[2], motorola_)) {
        case 1:  // BYTE
        case 6:  // SBYTE
            // BYTE and SBYTE both read unsigned here: 0xFF gives 255.
            return entry[8];
        case 3:  // SHORT
        case 8:  // SSHORT
            return Get16(&entry[8], motorola_);
        case 4:  // LONG
            return Get32(&entry[8], motorola_);
        case 9:  // SLONG
            // SLONG keeps its sign: 0xFFFFFFFF gives -1, which the offset and length checks later
            // refuse.
            return int32_t(Get32(&entry[8], motorola_));
        default:
            return std::nullopt;
        }
    }
    // Falling out of the loop means no entry had the tag; FailTagNotFound never returns.
    FailTagNotFound(tag);
}

void TExifThumbReader::ReadThumbnail(TStream* Source)
{
    uint8_t head[8];
    Source->ReadBuffer(head, 2);
    if (head[0] != 0xFF || head[1] != 0xD8)
        Fail(QStringLiteral("Stream does not contain JPEG data"));

    // The APP1 segment is the first or the second one after the start of image.
    for (int segment = 0;; ++segment) {
        Source->ReadBuffer(head, 4);
        if (head[0] == 0xFF && head[1] == 0xE1)
            break;
        const int length = head[2] << 8 | head[3];  // big-endian, counting its own two bytes
        // Only one non-APP1 segment is skipped. A second one, or a length below its own two bytes,
        // ends the search.
        if (segment == 1 || length < 2)
            Fail(QStringLiteral("EXIF information not found"));
        // A length of 16 counts the two length bytes already read, so 14 bytes are skipped.
        Source->Seek(length - 2, TSeekOrigin::soCurrent);
    }

    // Six bytes are read, but only the first four are compared.
    Source->ReadBuffer(head, 6);
    if (QByteArray(reinterpret_cast<const char*>(head), 4) != "Exif")
        Fail(QStringLiteral("Bad EXIF header"));

    // Every offset of the TIFF part counts from the TIFF header.
    const int64_t tiffStart = Source->Position();
    Source->ReadBuffer(head, 8);
    if (head[0] == 'I' && head[1] == 'I')
        motorola_ = false;
    else if (head[0] == 'M' && head[1] == 'M')
        motorola_ = true;
    else
        Fail(QStringLiteral("Invalid EXIF Marker TIFFHeader byte alignment field"));
    // The first directory's offset follows the order mark and two bytes that are not checked.
    const uint32_t ifd0 = Get32(&head[4], motorola_);

    Source->SetPosition(tiffStart + ifd0);
    const uint16_t ifd0Entries = ReadU16(Source);
    // IFD1's offset is the four bytes after IFD0's 12-byte entries: with 10 entries it is read 2 +
    // 120 bytes past IFD0's start.
    Source->Seek(int64_t(ifd0Entries) * 12, TSeekOrigin::soCurrent);
    const uint32_t ifd1Offset = ReadU32(Source);
    if (ifd1Offset == 0)
        Fail(QStringLiteral("Thumbnail directory (IFD1) not found"));
    const int64_t ifd1 = tiffStart + ifd1Offset;

    const std::optional<int64_t> compression = FindTag(Source, ifd1, kTagCompression);
    if (!compression)
        FailTagNotFound(kTagCompression);
    if (*compression != kJpegCompression)
        Fail(QStringLiteral("Compression type \"%1\" not supported").arg(*compression));

    const std::optional<int64_t> offset = FindTag(Source, ifd1, kTagThumbnailOffset);
    const std::optional<int64_t> length = FindTag(Source, ifd1, kTagThumbnailLength);
    // A thumbnail that is empty or does not lie wholly inside the stream is as good as missing.
    const int64_t size = Source->Size();
    // The thumbnail must start inside the stream and its length must fit in what follows;
    // otherwise it is reported as a missing tag.
    if (!offset || *offset < 0 || tiffStart + *offset > size)
        FailTagNotFound(kTagThumbnailOffset);
    const int64_t start = tiffStart + *offset;
    if (!length || *length <= 0 || *length > size - start)
        FailTagNotFound(kTagThumbnailLength);

    QByteArray bytes(qsizetype(*length), Qt::Uninitialized);
    Source->SetPosition(start);
    Source->ReadBuffer(bytes.data(), bytes.size());
    // Cleared only now, so any earlier failure leaves the previous thumbnail intact.
    thumbnail_.Clear();
    thumbnail_.WriteBuffer(bytes.constData(), bytes.size());
    thumbnail_.SetPosition(0);
}
