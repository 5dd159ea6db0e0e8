/*
 * Reads and writes GIF files at the level of their blocks and turns single frames to and from
 * paletted raw images. ReadGif fills a TGifFile with the header, the global table, the loop
 * setting, the trailing comments and one TGifFrame per image, each keeping its compressed
 * sub-blocks exactly as stored. DecodeGifFrame unpacks a frame through LzwDecode into a 1, 4 or 8
 * bit image, and EncodeGifFrame packs an image back through LzwEncode. WriteGif first rewrites
 * each frame's graphic control blocks from its delay, disposal and transparency, then emits the
 * whole file. Every failure raises EInvalidGraphicOperation.
 */
#include "imaging/codecs/QvGifFormat.h"

#include "imaging/codecs/QvGifLzw.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Marked noreturn, so value-returning callers such as GifColorBits can end with it and need no
// return after it.
[[noreturn]] void Fail(const char* message)
{
    throw EInvalidGraphicOperation(QString::fromLatin1(message));
}

// Used wherever a header or block is cut short and cannot be read at all.
[[noreturn]] void ReadError()
{
    Fail("Stream read error");
}

// The smallest bit count (1 to 8) whose power of two holds `count` colours.
int BitsFor(uint32_t count)
{
    // For example, 5 colours: 2 < 5 gives 2 bits, 4 < 5 gives 3 bits, 8 is not less than 5, so the
    // result is 3; counts of 0 or 1 give 1, and any count above 256 stops at 8.
    int bits = 1;
    while (bits < 8 && (1u << bits) < count)
        ++bits;
    return bits;
}

uint8_t NeedU8(TByteReader& in)
{
    uint8_t value = 0;
    if (!in.U8(value))
        ReadError();
    return value;
}

// Checks Fits before copying, so a block longer than the remaining data raises instead of reading
// past it.
QByteArray NeedBytes(TByteReader& in, int64_t count)
{
    if (!in.Fits(count))
        ReadError();
    QByteArray bytes(reinterpret_cast<const char*>(in.Current()), qsizetype(count));
    in.Skip(count);
    return bytes;
}

// Each length-prefixed sub-block becomes its own entry, so a 300-byte comment stored as 255 + 45
// comes back as two entries; with null `lines` the data is only skipped.
void ReadSubBlocks(TByteReader& in, QList<QByteArray>* lines)
{
    for (;;) {
        const uint8_t length = NeedU8(in);
        if (length == 0)
            return;
        const QByteArray block = NeedBytes(in, length);
        if (lines)
            lines->append(block);
    }
}

// `bits` comes from a 3-bit field plus one (1 to 8), so 3 bits reads 8 entries of 3 bytes, 24
// bytes in all.
void ReadColorTable(TByteReader& in, int bits, TGifColorTable& table)
{
    const uint32_t count = 1u << bits;
    if (!in.Bytes(table.Rgb.data(), int64_t(count) * 3))
        ReadError();
    // The part of Rgb past `count` entries is zeroed, which is what PutColorTable writes when its
    // size field asks for more entries than Count.
    std::fill(table.Rgb.begin() + count * 3, table.Rgb.end(), 0);
    table.Count = count;
}

// The next block introducer: zero bytes are passed over; `atEnd` when the data is used up.
uint8_t NextIntroducer(TByteReader& in, uint8_t atEnd)
{
    // Zero bytes between blocks are padding and are skipped.
    uint8_t value = 0;
    while (in.U8(value))
        if (value != 0)
            return value;
    return atEnd;
}

bool IsLoopIdentifier(const QByteArray& fixed)
{
    // `fixed` is the application block's fixed part: a length byte, then the identifier; only as
    // many bytes as that length (at most 11) are compared.
    const int length = std::min<int>(uint8_t(fixed[0]), 11);
    for (const char* name : {"NETSCAPE2.0", "ANIMEXTS1.0"})
        if (std::memcmp(fixed.constData() + 1, name, size_t(length)) == 0)
            return true;
    return false;
}

// Reads extensions while the introducer is "!"; returns the introducer after them.
uint8_t ReadExtensions(TByteReader& in, uint8_t introducer, TGifFile& file, QList<TGifExtension>& collected)
{
    while (introducer == '!') {
        const uint8_t label = NeedU8(in);
        TGifExtension extension;
        switch (label) {
        // The six fixed bytes are kept whole; ReadFrame reads the flags at 1, the delay at 2 and 3
        // and the transparent index at 4, and WriteGif writes them back with no sub-blocks after
        // them.
        case 0xF9:
            extension.Kind = TGifExtensionKind::GraphicControl;
            extension.Fixed = NeedBytes(in, 6);
            collected.append(extension);
            break;
        case 0xFE:
            extension.Kind = TGifExtensionKind::Comment;
            ReadSubBlocks(in, &extension.Data);
            collected.append(extension);
            break;
        case 0x01:
            // Plain text is not shown; it also drops what came before it.
            NeedBytes(in, 13);
            ReadSubBlocks(in, nullptr);
            collected.clear();
            break;
        // Only a loop identifier whose first sub-block starts with 1 and has at least 3 bytes sets
        // the loop; any other application block is dropped and not kept with the frame.
        case 0xFF: {
            const QByteArray fixed = NeedBytes(in, 12);
            QList<QByteArray> data;
            ReadSubBlocks(in, &data);
            if (IsLoopIdentifier(fixed) && !data.isEmpty() && data[0].size() >= 3 && data[0][0] == 1) {
                file.LoopEnabled = true;
                // Little-endian count, capped: bytes 01 E8 03 give 1000, and 01 FF FF gives 30000.
                file.LoopCount = std::min(uint8_t(data[0][1]) | uint8_t(data[0][2]) << 8, 30000);
            }
            break;
        }
        default:
            // The label appears as two upper-case hex digits, e.g. a label of 10 is shown as 0A.
            throw EInvalidGraphicOperation(
                QStringLiteral("Unrecognized extension block: %1").arg(QString::number(label, 16).toUpper(), 2, QLatin1Char('0')));
        }
        // Running out of data here reads as the trailer, so extensions at the very end just finish
        // the loop.
        introducer = NextIntroducer(in, ';');
    }
    return introducer;
}

// The compressed data as stored: a sub-block cut by the end of the data keeps what is there (its
// length byte says so) and marks the frame corrupted; the terminator is always written. Returns
// the number of data bytes (the sub-blocks without their length bytes).
int64_t ReadCodeStream(TByteReader& in, TGifFrame& frame)
{
    int64_t dataBytes = 0;
    uint8_t size = 0;
    // Without even the minimum code size byte, CodeStream stays empty and the frame is marked
    // corrupted.
    if (!in.U8(size)) {
        frame.Corrupted = true;
        return dataBytes;
    }
    frame.CodeStream.append(char(size));
    for (;;) {
        uint8_t length = 0;
        if (!in.U8(length)) {
            frame.Corrupted = true;
            break;
        }
        if (length == 0)
            break;
        // For example, a length of 200 with 50 bytes left keeps 50, stores 50 as the length byte
        // and marks the frame corrupted.
        const int64_t take = std::min<int64_t>(length, in.Left());
        if (take < length)
            frame.Corrupted = true;
        if (take == 0)
            break;
        frame.CodeStream.append(char(take));
        frame.CodeStream.append(reinterpret_cast<const char*>(in.Current()), qsizetype(take));
        in.Skip(take);
        dataBytes += take;
    }
    // The stream always ends in a zero-length sub-block, cut or not, so WriteGif can append it
    // unchanged.
    frame.CodeStream.append('\0');
    return dataBytes;
}

void ReadFrame(TByteReader& in, TGifFile& file, TGifFrame& frame)
{
    uint16_t left = 0, top = 0, width = 0, height = 0;
    uint8_t flags = 0;
    if (!in.U16LE(left) || !in.U16LE(top) || !in.U16LE(width) || !in.U16LE(height) || !in.U8(flags))
        ReadError();
    // 0x40 is the interlace flag, 0x80 announces a local table and the low 3 bits give its size.
    frame.Interlaced = (flags & 0x40) != 0;
    if (flags & 0x80) {
        frame.ColorBits = (flags & 7) + 1;
        ReadColorTable(in, frame.ColorBits, frame.ColorTable);
        frame.OwnColors = true;
    } else {
        // Without a local table the global one is copied, and ColorBits keeps the value ReadGif
        // set from the global table's size.
        frame.ColorTable = file.GlobalTable;
        frame.OwnColors = false;
    }
    const int64_t dataBytes = ReadCodeStream(in, frame);
    // A width or height of 0 in the descriptor takes the logical screen size instead.
    frame.Width = width == 0 ? file.LogicalWidth : width;
    frame.Height = height == 0 ? file.LogicalHeight : height;
    // A frame larger than the ceiling, or than its data could ever fill, is refused before any
    // of it is decoded.
    if (frame.Width > 0 && frame.Height > 0
        && (!RawImageSizeAllowed(frame.Width, frame.Height)
            || int64_t(frame.Width) * frame.Height > LzwMaxPixels(dataBytes)))
        Fail("GIF encoded data is corrupt");
    frame.Left = left;
    frame.Top = top;
    frame.Flags = flags;

    // Every graphic control block collected before the image is applied in turn: the last one
    // decides transparency and disposal, and the largest delay wins. Delays are stored in
    // hundredths of a second, so bytes 0A 00 give 100 ms.
    frame.Delay = 0;
    for (const TGifExtension& extension : std::as_const(frame.Extensions)) {
        if (extension.Kind != TGifExtensionKind::GraphicControl)
            continue;
        const auto* block = reinterpret_cast<const uint8_t*>(extension.Fixed.constData());
        if (block[1] & 1) {
            frame.TransparentIndex = block[4];
            // An index past the table's entries is still kept, but with GifNoColor as its colour.
            frame.TransparentColor = uint32_t(block[4]) < frame.ColorTable.Count ? frame.ColorTable.Color(block[4])
                                                                                   : GifNoColor;
        } else {
            frame.TransparentColor = GifNoColor;
            frame.TransparentIndex = -1;
        }
        frame.Delay = std::max(int(block[2] | block[3] << 8) * 10, frame.Delay);
        frame.DisposalMethod = uint8_t((block[1] & 0x1C) >> 2);
    }
}

} // namespace

int GifColorBits(uint32_t colorCount)
{
    // Only exact powers of two from 2 to 256 pass: 16 gives 4, while 1, 3 or 300 raise.
    for (int bits = 1; bits <= 8; ++bits)
        if (colorCount == (1u << bits))
            return bits;
    Fail("Wrong number of colors; must be a power of 2");
}

void ReadGif(const QByteArray& bytes, TGifFile& file)
{
    // The result is reset first, so nothing of an earlier file survives a read, even one that
    // fails.
    file = TGifFile();
    TByteReader in(bytes);
    char signature[6];
    // The signature is compared without regard to case, so "gif89A" is accepted.
    if (!in.Bytes(signature, 6) || QByteArray(signature, 3).toUpper() != "GIF")
        Fail("Unknown GIF version");
    const QByteArray version = QByteArray(signature + 3, 3).toLower();
    if (version == "87a")
        file.Version = 1;
    else if (version == "89a")
        file.Version = 2;
    else
        Fail("Unknown GIF version");

    uint16_t width = 0, height = 0;
    uint8_t flags = 0, background = 0;
    if (!in.U16LE(width) || !in.U16LE(height) || !in.U8(flags) || !in.U8(background) || !in.U8(file.AspectRatio))
        ReadError();
    file.LogicalWidth = width;
    file.LogicalHeight = height;
    // The low 3 bits give the table size and bits 4 to 6 the colour resolution, each stored as one
    // less than its value.
    file.ColorBits = (flags & 7) + 1;
    file.ColorResolution = ((flags & 0x70) >> 4) + 1;
    if (flags & 0x80) {
        ReadColorTable(in, file.ColorBits, file.GlobalTable);
        // A background index outside the table leaves BackgroundColor at its default.
        if (background < file.GlobalTable.Count)
            file.BackgroundColor = file.GlobalTable.Color(background);
    }

    uint8_t introducer = NextIntroducer(in, 0);
    // 0 marks data that ran out or a byte after a frame that starts no block; both end the reading
    // like the trailer does.
    while (introducer != 0 && introducer != ';' && !in.AtEnd()) {
        QList<TGifExtension> collected;
        introducer = ReadExtensions(in, introducer, file, collected);
        // Extensions followed by anything but an image descriptor end the file's images.
        if (introducer != ',') {
            // Extensions with no image after them: only their comments are kept.
            if (file.Comments.isEmpty()) {
                for (const TGifExtension& extension : std::as_const(collected)) {
                    if (extension.Kind != TGifExtensionKind::Comment)
                        continue;
                    // Comment blocks after the first are set off by a separate "\r\n\r\n" entry,
                    // and each block adds all its sub-block entries.
                    if (!file.Comments.isEmpty())
                        file.Comments.append("\r\n\r\n");
                    file.Comments.append(extension.Data);
                }
            }
            // Only the end of data or the trailer may follow such extensions.
            if (introducer != 0 && introducer != ';')
                ReadError();
            break;
        }
        TGifFrame frame;
        // ColorBits from the global table's size, e.g. 256 entries give 8; ReadFrame replaces it
        // when the frame has its own table.
        if (file.GlobalTable.Count > 0)
            frame.ColorBits = BitsFor(file.GlobalTable.Count);
        frame.Extensions = collected;
        ReadFrame(in, file, frame);
        file.Frames.append(frame);
        introducer = NextIntroducer(in, ';');
        // Trailing bytes after a frame that start no block end the reading quietly rather than
        // raising.
        if (introducer != '!' && introducer != ',' && introducer != ';')
            introducer = 0;
    }
}

TRawImage DecodeGifFrame(const TGifFrame& frame, bool* corrupted, const TLzwProgress& progress)
{
    if (frame.ColorBits < 1 || frame.ColorBits > 8)
        Fail("Wrong number of colors; must be a power of 2");
    // 1 colour bit stays 1 bit per pixel, 2 to 4 become 4 and 5 to 8 become 8; e.g. ColorBits 3
    // gives a 16-entry palette with 8 of them filled from the table.
    const int bits = frame.ColorBits == 1 ? 1 : frame.ColorBits <= 4 ? 4 : 8;
    TRawImage picture;
    picture.BitsPerPixel = bits;
    // Palette entries the table does not fill are grey.
    picture.Palette.assign(size_t(1) << bits, 0x808080);
    for (uint32_t i = 0; i < std::min<uint32_t>(frame.ColorTable.Count, 1u << bits); ++i)
        picture.Palette[i] = uint32_t(frame.ColorTable.Rgb[i * 3]) << 16 | uint32_t(frame.ColorTable.Rgb[i * 3 + 1]) << 8
                           | frame.ColorTable.Rgb[i * 3 + 2];
    // Set before the early return so an empty frame still reports the corruption found while
    // reading.
    if (corrupted)
        *corrupted = frame.Corrupted;
    if (frame.Width <= 0 || frame.Height <= 0)
        return picture;
    if (!RawImageSizeAllowed(frame.Width, frame.Height))
        Fail("GIF encoded data is corrupt");

    // Zero-filled, so pixels the code stream never reaches come out as index 0.
    std::vector<uint8_t> indices(size_t(int64_t(frame.Width) * frame.Height), 0);
    const TLzwDecodeResult result =
        LzwDecode(frame.CodeStream, frame.ColorBits, frame.Width, frame.Height, frame.Interlaced, indices.data(), progress);
    if (corrupted)
        *corrupted = frame.Corrupted || result.Corrupted;

    AllocateRawImage(picture, frame.Width, frame.Height, bits);
    for (int y = 0; y < frame.Height; ++y) {
        const uint8_t* src = indices.data() + int64_t(y) * frame.Width;
        uint8_t* row = picture.ScanLine(y);
        if (bits == 8) {
            std::memcpy(row, src, size_t(frame.Width));
        } else if (bits == 4) {
            for (int x = 0; x < frame.Width; ++x)
                row[x >> 1] |= uint8_t((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
        } else {
            for (int x = 0; x < frame.Width; ++x)
                row[x >> 3] |= uint8_t((src[x] & 1) << (7 - (x & 7)));
        }
    }
    return picture;
}

void EncodeGifFrame(TGifFrame& frame, const TRawImage& picture, const TLzwProgress& progress)
{
    const int bits = picture.BitsPerPixel;
    // Only 1, 4 and 8 bit images can be encoded, and an empty image raises.
    if ((bits != 1 && bits != 4 && bits != 8) || picture.Empty())
        Fail("GIF image encoding error");
    if (picture.Width > 65535 || picture.Height > 65535)
        Fail("GIF image encoding error");
    std::vector<uint8_t> indices(size_t(int64_t(picture.Width) * picture.Height));
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            indices[size_t(int64_t(y) * picture.Width + x)] = uint8_t(picture.PixelValue(x, y));
    // Left, Top, Extensions, OwnColors and the transparency fields are left as they were; only the
    // image data, size and table are replaced.
    frame.CodeStream = LzwEncode(indices.data(), picture.Width, picture.Height, bits, progress);
    frame.Width = picture.Width;
    frame.Height = picture.Height;
    frame.Interlaced = false;
    frame.Corrupted = false;
    frame.ColorTable = TGifColorTable();
    // The table comes from the image's palette, at most 256 entries; ColorBits follows its size,
    // so 16 entries give 4 and 3 entries give 2.
    frame.ColorTable.Count = uint32_t(std::min<size_t>(picture.Palette.size(), 256));
    for (uint32_t i = 0; i < frame.ColorTable.Count; ++i) {
        frame.ColorTable.Rgb[i * 3] = uint8_t(picture.Palette[i] >> 16);
        frame.ColorTable.Rgb[i * 3 + 1] = uint8_t(picture.Palette[i] >> 8);
        frame.ColorTable.Rgb[i * 3 + 2] = uint8_t(picture.Palette[i]);
    }
    frame.ColorBits = BitsFor(frame.ColorTable.Count);
}

namespace {

// The transparent index to write: the frame's own index while its entry still has the transparent
// colour (so equal colours elsewhere in the table never move the transparency), else the first
// entry with that colour; -1 for none.
int TransparentIndexToWrite(const TGifFrame& frame)
{
    // For example, with entries 2 and 5 both red, TransparentIndex 5 and a red transparent colour,
    // 5 is kept; if entry 5 has become blue, the first red entry, 2, is written.
    if (frame.TransparentIndex >= 0) {
        const bool inTable = uint32_t(frame.TransparentIndex) < frame.ColorTable.Count;
        if (inTable ? frame.ColorTable.Color(uint32_t(frame.TransparentIndex)) == frame.TransparentColor
                    : frame.TransparentColor == GifNoColor)
            return frame.TransparentIndex;
    }
    if (frame.TransparentColor == GifNoColor)
        return -1;
    for (uint32_t i = 0; i < frame.ColorTable.Count; ++i)
        if (frame.ColorTable.Color(i) == frame.TransparentColor)
            return int(i);
    return -1;
}

void UpdateGraphicControl(TGifFrame& frame)
{
    const bool hasBlock = std::any_of(frame.Extensions.cbegin(), frame.Extensions.cend(), [](const TGifExtension& e) {
        return e.Kind == TGifExtensionKind::GraphicControl;
    });
    // A block is added only when delay, transparency or disposal has something to say; an existing
    // one is always updated, even to all zeros.
    if (!hasBlock && (frame.Delay > 0 || frame.TransparentColor != GifNoColor || frame.DisposalMethod != 0)) {
        TGifExtension block;
        block.Kind = TGifExtensionKind::GraphicControl;
        block.Fixed = QByteArray("\x04\0\0\0\0\0", 6);
        frame.Extensions.append(block);
    }
    const int transparent = TransparentIndexToWrite(frame);
    // Milliseconds back to hundredths, truncating: 105 ms becomes 10, capped at the 16-bit field.
    const int delay = std::min(frame.Delay / 10, 65535);
    for (TGifExtension& extension : frame.Extensions) {
        if (extension.Kind != TGifExtensionKind::GraphicControl)
            continue;
        QByteArray& b = extension.Fixed;
        uint8_t flags = uint8_t(b[1]);
        // Clears bit 0 (transparency) and bits 2 to 4 (disposal) and keeps the other flag bits;
        // disposal 2 sets 0x08.
        flags = uint8_t((flags & ~0x1D) | ((frame.DisposalMethod & 7) << 2) | (transparent >= 0 ? 1 : 0));
        b[1] = char(flags);
        b[2] = char(delay & 0xFF);
        b[3] = char(delay >> 8);
        // Without transparency the old index byte stays, only its flag is cleared.
        if (transparent >= 0)
            b[4] = char(transparent);
    }
    frame.Extensions.removeIf([](const TGifExtension& e) {
        return e.Kind == TGifExtensionKind::Comment && e.Data.isEmpty();
    });
}

void PutColorTable(QByteArray& out, const TGifColorTable& table, int bits)
{
    // Writes 3 x 2^bits bytes whatever Count is, e.g. bits 3 gives 24 bytes; entries past Count
    // come from the zeroed rest of Rgb.
    out.append(reinterpret_cast<const char*>(table.Rgb.data()), qsizetype(3u << bits));
}

// The size field of a colour table: its bits, never fewer than the entries need.
int TableBits(int colorBits, uint32_t count)
{
    // For example, ColorBits 1 with 16 entries gives 4, so a table is never written smaller than
    // its entries.
    return std::clamp(std::max(colorBits, BitsFor(count)), 1, 8);
}

void PutSubBlocks(QByteArray& out, const QList<QByteArray>& lines)
{
    for (const QByteArray& line : lines) {
        // Each entry is cut into pieces of at most 255 bytes, 300 bytes giving 255 + 45; an empty
        // entry writes nothing and one terminator follows all entries.
        for (qsizetype pos = 0; pos < line.size(); pos += 255) {
            const qsizetype length = std::min<qsizetype>(255, line.size() - pos);
            out.append(char(length));
            out.append(line.constData() + pos, length);
        }
    }
    out.append('\0');
}

} // namespace

QByteArray WriteGif(TGifFile& file)
{
    if (file.Frames.isEmpty())
        Fail("No GIF Data to write");
    // Every frame must have been encoded before writing; ReadGif can leave a frame with an empty
    // CodeStream, and that frame cannot be written.
    for (const TGifFrame& frame : std::as_const(file.Frames))
        if (frame.CodeStream.isEmpty())
            Fail("No GIF Data to write");

    int width = 0, height = 0;
    // Works on the caller's file: its frames' extensions, its Version and its logical size are
    // changed by writing.
    for (TGifFrame& frame : file.Frames) {
        UpdateGraphicControl(frame);
        if (!frame.Extensions.isEmpty())
            file.Version = 2;
        // The screen size is the union of the frames' extents, e.g. a frame at Left 10 with Width
        // 100 makes it at least 110; the stored logical size is ignored.
        width = std::max(width, frame.Left + frame.Width);
        height = std::max(height, frame.Top + frame.Height);
    }
    if (!file.Comments.isEmpty())
        file.Version = 2;
    // A size the 16-bit fields cannot hold is an error, never a wrap.
    if (width > 65535 || height > 65535)
        Fail("GIF image encoding error");
    file.LogicalWidth = width;
    file.LogicalHeight = height;

    QByteArray out("GIF");
    out.append(file.Version == 2 ? "89a" : "87a");
    PutU16LE(out, uint32_t(width));
    PutU16LE(out, uint32_t(height));
    if (file.GlobalTable.Count > 0) {
        const int bits = TableBits(file.ColorBits, file.GlobalTable.Count);
        // A background colour missing from the table, or GifNoColor, writes index 0.
        int background = 0;
        for (uint32_t i = 0; i < file.GlobalTable.Count && file.BackgroundColor != GifNoColor; ++i)
            if (file.GlobalTable.Color(i) == file.BackgroundColor) {
                background = int(i);
                break;
            }
        // 0x80 marks the global table, bits 4 to 6 hold the resolution from the entry count, the
        // low bits hold the size; 16 entries with ColorBits 4 give 0xB3.
        out.append(char(0x80 + (BitsFor(file.GlobalTable.Count) - 1) * 16 + (bits - 1)));
        out.append(char(background));
        out.append(char(file.AspectRatio));
        PutColorTable(out, file.GlobalTable, bits);
    } else {
        out.append('\0');
        out.append('\0');
        out.append(char(file.AspectRatio));
    }
    // The loop block is written only for more than one frame, with the count clamped to 16 bits.
    if (file.LoopEnabled && file.Frames.size() > 1) {
        out.append("!\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        PutU16LE(out, uint32_t(std::clamp(file.LoopCount, 0, 65535)));
        out.append('\0');
    }
    for (const TGifFrame& frame : std::as_const(file.Frames)) {
        for (const TGifExtension& extension : frame.Extensions) {
            // Indexed by the kind's numeric value, so the kinds' order must match this table.
            static constexpr char labels[4] = {char(0xF9), char(0x01), char(0xFF), char(0xFE)};
            out.append('!');
            out.append(labels[int(extension.Kind)]);
            // The fixed part goes out as stored; a graphic control block's includes its own
            // terminator, so no sub-blocks follow it.
            out.append(extension.Fixed);
            if (extension.Kind != TGifExtensionKind::GraphicControl)
                PutSubBlocks(out, extension.Data);
        }
        if (frame.Width > 65535 || frame.Height > 65535)
            Fail("GIF image encoding error");
        out.append(',');
        PutU16LE(out, uint32_t(frame.Left));
        PutU16LE(out, uint32_t(frame.Top));
        PutU16LE(out, uint32_t(frame.Width));
        PutU16LE(out, uint32_t(frame.Height));
        const int bits = TableBits(frame.ColorBits, frame.ColorTable.Count);
        // Without own colours neither the table bit nor a size is written; the frame then uses the
        // global table.
        out.append(char((frame.OwnColors ? 0x80 + (bits - 1) : 0) + (frame.Interlaced ? 0x40 : 0)));
        if (frame.OwnColors)
            PutColorTable(out, frame.ColorTable, bits);
        // CodeStream already holds the minimum code size byte and the terminator, as
        // ReadCodeStream stores them.
        out.append(frame.CodeStream);
    }
    out.append(';');
    return out;
}
