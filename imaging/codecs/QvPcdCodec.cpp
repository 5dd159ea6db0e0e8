/*
 * Decodes Photo CD image packs into 32-bit pictures. DecodePcd checks the pack with ReadPCDHeader
 * and reads the stored base image. The image becomes a full-size luminance plane and two
 * chrominance planes of a quarter the area. For the two largest sizes it enlarges the planes with
 * PcdUpsample and adds the Huffman-coded corrections read by TPCDDecoder::DecodeResiduals through
 * TBitReader. The chrominance planes are then enlarged to full size, and TPCDColorConverter turns
 * each row into blue, green, red and alpha bytes, with a quarter turn when the header asks for
 * one. All three planes share one row stride, the full width, throughout.
 */
#include "imaging/codecs/QvPcdCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Sector offsets and the bit reader's buffer are counted in blocks of this size.
constexpr int Sector = 2048;
constexpr int HeaderBytes = 6144;

uint8_t Clamp255(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// std::nearbyint uses the current rounding mode; in the default mode ties go to the even integer,
// so 2.5 becomes 2 and 3.5 becomes 4.
int32_t RoundEven(double value)
{
    return int32_t(std::nearbyint(value));
}

} // namespace

TPCDSize PcdImageSize(int index)
{
    static constexpr TPCDSize sizes[5] = {{192, 128}, {384, 256}, {768, 512}, {1536, 1024}, {3072, 2048}};
    // Indices outside 0-4 clamp to the nearest end: -1 gives 192 x 128 and 7 gives 3072 x 2048.
    return sizes[std::clamp(index, 0, 4)];
}

TPCDHeader ReadPCDHeader(TStream* stream)
{
    TPCDHeader header;
    const int64_t start = stream->Position();
    std::vector<uint8_t> bytes(HeaderBytes);
    const int64_t got = stream->Read(bytes.data(), HeaderBytes);
    // The position is restored even after a short read, so the caller decodes from the pack's
    // start.
    stream->SetPosition(start);
    if (got != HeaderBytes)
        return header;
    header.Overview = std::memcmp(bytes.data(), "PCD_OPA", 7) == 0;
    // An overview pack is recognised by its signature at offset 0, any other pack by "PCD" at the
    // start of its second sector.
    header.Accepted = header.Overview || std::memcmp(bytes.data() + 2048, "PCD", 3) == 0;
    if (header.Accepted) {
        static constexpr int codes[4] = {0, 3, 1, 4};
        // Only the low two bits are matched against codes: 0 stays 0, 3 gives 1, 1 gives 2, and 2
        // matches nothing and leaves 0.
        const int code = bytes[3586] & 3;
        for (int i = 0; i < 4; ++i)
            if (codes[i] == code) {
                header.Orientation = i;
                break;
            }
        if (header.Orientation > 2)
            header.Orientation = 0;
    }
    return header;
}

bool PcdCanLoadFromStream(TStream* stream)
{
    const int64_t start = stream->Position();
    if (stream->Size() - start <= HeaderBytes)
        return false;
    // 2051 bytes are enough to reach the three signature bytes at offset 2048.
    uint8_t bytes[2051];
    const int64_t got = stream->Read(bytes, sizeof bytes);
    stream->SetPosition(start);
    return got == int64_t(sizeof bytes)
        && (std::memcmp(bytes, "PCD_OPA", 7) == 0 || std::memcmp(bytes + 2048, "PCD", 3) == 0);
}

void PcdUpsample(int w, int h, int stride, uint8_t* buffer)
{
    if (w < 1 || h < 1)
        return;
    // Rows spread sideways from the bottom up, each read before it is overwritten.
    std::vector<uint8_t> source(static_cast<size_t>(w));
    // Row y goes to row 2y, which is never above it, so working from the last row up reads each
    // source row before it is overwritten. The copy into source protects row 0, which is its own
    // target.
    for (int y = h - 1; y >= 0; --y) {
        std::memcpy(source.data(), buffer + int64_t(y) * stride, size_t(w));
        uint8_t* target = buffer + int64_t(2 * y) * stride;
        // The last column has no right neighbour and is duplicated: a row 10, 20 becomes 10, 15,
        // 20, 20.
        target[2 * w - 1] = target[2 * w - 2] = source[size_t(w - 1)];
        for (int x = w - 2; x >= 0; --x) {
            target[2 * x] = source[size_t(x)];
            target[2 * x + 1] = uint8_t((source[size_t(x)] + source[size_t(x) + 1] + 1) >> 1);
        }
    }
    // Rows in between from the rows above and below.
    for (int y = 0; y < h - 1; ++y) {
        const uint8_t* a = buffer + int64_t(2 * y) * stride;
        const uint8_t* b = buffer + int64_t(2 * y + 2) * stride;
        uint8_t* t = buffer + int64_t(2 * y + 1) * stride;
        for (int x = 0; x < w - 1; ++x) {
            t[2 * x] = uint8_t((a[2 * x] + b[2 * x] + 1) >> 1);
            // Odd columns of the in-between rows round the mean of the four surrounding samples.
            t[2 * x + 1] = uint8_t((a[2 * x] + a[2 * x + 2] + b[2 * x] + b[2 * x + 2] + 2) >> 2);
        }
        t[2 * w - 2] = uint8_t((a[2 * w - 2] + b[2 * w - 2] + 1) >> 1);
        t[2 * w - 1] = uint8_t((a[2 * w - 1] + b[2 * w - 1] + 1) >> 1);
    }
    // The bottom row has no row below it and repeats row 2h-2. The buffer must hold 2h rows of at
    // least 2w bytes at this stride.
    std::memcpy(buffer + int64_t(2 * h - 1) * stride, buffer + int64_t(2 * h - 2) * stride, size_t(2 * w));
}

// Builds four 256-entry tables so each pixel needs only lookups and additions. With Kr 0.2125, a
// is 1.575, so TR[200] is 63 x 1.575 = 99.225 rounded, which is 99.
TPCDColorConverter::TPCDColorConverter()
{
    const float a = 2 - 2 * Kr;
    const float c = 2 - 2 * Kb;
    const float b = Kr * a / Kg;
    const float d = Kb * c / Kg;
    for (int i = 0; i < 256; ++i) {
        TR[size_t(i)] = RoundEven((i - 137) * double(a));
        TB[size_t(i)] = RoundEven((i - 156) * double(c));
        TG2[size_t(i)] = -RoundEven((i - 137) * double(b));
        TG1[size_t(i)] = -RoundEven((i - 156) * double(d));
    }
}

void TPCDColorConverter::ConvertRow(const uint8_t* y, const uint8_t* c1, const uint8_t* c2, int count,
                                    uint8_t* dest) const
{
    for (int x = 0; x < count; ++x) {
        // Blue uses only C1 and red only C2; each sum is clamped to 0-255, and alpha is always
        // 255.
        dest[x * 4] = Clamp255(y[x] + TB[c1[x]]);
        dest[x * 4 + 1] = Clamp255(y[x] + TG1[c1[x]] + TG2[c2[x]]);
        dest[x * 4 + 2] = Clamp255(y[x] + TR[c2[x]]);
        dest[x * 4 + 3] = 255;
    }
}

void TPCDColorConverter::ConvertRow(const uint8_t* ycc, int count, uint8_t* dest) const
{
    for (int x = 0; x < count; ++x) {
        const uint8_t* p = ycc + x * 3;
        // Each 3-byte pixel is converted as a one-pixel row by the planar overload.
        ConvertRow(p, p + 1, p + 2, 1, dest + x * 4);
    }
}

namespace {

// Reads the correction data through one 2048-byte buffer; codes are matched against the top bits
// of a 32-bit window, fields read from its low bits.
class TBitReader {
public:
    explicit TBitReader(TStream* stream) : stream_(stream) {}
    uint32_t Accumulator() const { return accumulator_; }
    void GetBits(int n)
    {
        // A shift of 32 or more would be undefined for a 32-bit value, so it clears the window
        // instead. Refilling appends whole bytes just below the valid bits until more than 24 are
        // valid.
        accumulator_ = n >= 32 ? 0 : accumulator_ << n;
        count_ -= n;
        while (count_ <= 24) {
            if (pos_ >= Sector) {
                // Whole sectors are read at once, so the stream position runs ahead of the
                // consumed bits to the end of the current 2048-byte block.
                stream_->ReadBuffer(buffer_, Sector);
                pos_ = 0;
            }
            accumulator_ |= uint32_t(buffer_[pos_++]) << (24 - count_);
            count_ += 8;
        }
    }
    // A sync mark is 23 set bits followed by a clear bit at the top of the window.
    bool AtSync() const { return (accumulator_ & 0xFFFFFF00u) == 0xFFFFFE00u; }
    void SkipToSync()
    {
        while ((accumulator_ & 0x00FFF000u) != 0x00FFF000u)
            GetBits(8);
        while (!AtSync())
            GetBits(1);
    }

private:
    TStream* stream_;
    uint32_t accumulator_ = 0;
    // The window starts with 32 bits counted as valid, so right after a GetBits of 8 or 16 the low
    // bits hold the bytes just loaded.
    int count_ = 32;
    uint8_t buffer_[Sector] = {};
    int pos_ = Sector;
};

struct THuffmanEntry {
    int length = 0;
    uint32_t code = 0;
    uint32_t mask = 0;
    uint8_t key = 0;
};

} // namespace

void TPCDDecoder::DecodeResiduals(uint8_t* planes[3], int stride, int rows)
{
    auto reader = std::make_unique<TBitReader>(stream_);
    // Pictures up to 1536 wide carry only the luminance table. Their chroma sections find empty
    // tables, match nothing and are skipped.
    const int tableCount = stride <= 1536 ? 1 : 3;
    std::vector<THuffmanEntry> tables[3];
    for (int t = 0; t < tableCount; ++t) {
        reader->GetBits(8);
        const int entries = int(reader->Accumulator() & 0xFF) + 1;
        for (int e = 0; e < entries; ++e) {
            THuffmanEntry entry;
            reader->GetBits(8);
            entry.length = int(reader->Accumulator() & 0xFF) + 1;
            if (entry.length > 16)
                return;  // a table this long cannot be right: keep the enlarged image
            reader->GetBits(16);
            entry.code = (reader->Accumulator() & 0xFFFF) << 16;
            reader->GetBits(8);
            entry.key = uint8_t(reader->Accumulator() & 0xFF);
            // The mask keeps the top length bits: a length of 3 gives 0xE0000000.
            entry.mask = ~((1u << (32 - entry.length)) - 1);
            tables[t].push_back(entry);
        }
    }
    reader->GetBits(16);
    reader->GetBits(16);
    reader->SkipToSync();

    uint8_t* target = nullptr;
    int left = 0;  // samples the section may still correct
    const std::vector<THuffmanEntry>* table = nullptr;
    for (;;) {
        if (reader->AtSync()) {
            reader->GetBits(16);
            const int row = int((reader->Accumulator() >> 9) & 0x1FFF);
            if (row == rows)
                return;
            reader->GetBits(8);
            // Plane 0 is luminance, and planes 2 and 3 are the chroma planes.
            const int plane = int(reader->Accumulator() >> 30);
            reader->GetBits(16);
            if (plane == 1)
                throw EAbort(QStringLiteral("Operation aborted"));
            // Cleared first, so a section for a row past the picture matches nothing and is
            // skipped to the next sync.
            table = nullptr;
            // A section for a row outside the picture is skipped.
            if (row < rows) {
                if (plane == 0) {
                    target = planes[0] + int64_t(row) * stride;
                    left = stride;
                    table = &tables[0];
                } else {
                    // Chroma planes are half as tall and wide: row 10 of plane 2 corrects row 5 of
                    // planes[1].
                    target = planes[plane - 1] + int64_t(row >> 1) * stride;
                    left = stride / 2;
                    table = &tables[plane - 1];
                }
            }
            continue;
        }
        const THuffmanEntry* match = nullptr;
        if (table && left > 0)
            for (const THuffmanEntry& entry : *table)
                if ((reader->Accumulator() & entry.mask) == entry.code) {
                    match = &entry;
                    break;
                }
        // When nothing matches or the section's samples are used up, decoding skips to the next
        // sync mark.
        if (!match) {
            reader->SkipToSync();
            continue;
        }
        // The key is a signed byte: 250 adds -6 and 5 adds 5, and the sum is clamped.
        const int sample = *target + (match->key < 128 ? match->key : match->key - 256);
        *target++ = Clamp255(sample);
        --left;
        reader->GetBits(match->length);
    }
}

TRawImage DecodePcd(TStream* stream, int resolution)
{
    const TPCDHeader header = ReadPCDHeader(stream);
    if (!header.Accepted)
        throw EQvPCDGraphicException(QStringLiteral("Stream does not contain PCD image"));
    const int64_t start = stream->Position();
    // An overview pack has no corrections: it decodes at its own stored size.
    resolution = std::clamp(resolution, 0, header.Overview ? 2 : 4);
    const TPCDSize full = PcdImageSize(resolution);
    // Larger sizes are built from the 768 x 512 image.
    const TPCDSize stored = PcdImageSize(std::min(resolution, 2));
    const int W = full.Width, H = full.Height;
    if (!RawImageSizeAllowed(W, H))
        throw EQvPCDGraphicException(QStringLiteral("Stream does not contain PCD image"));

    // Number of 2048-byte sectors from the pack's start to the stored rows.
    const int sector = header.Overview ? 5 : resolution == 0 ? 4 : resolution == 1 ? 23 : 96;
    // The stored image (and, for the larger sizes, the first block of corrections after it) must
    // be in the stream before the planes of the full size are allocated: a pack cut short would
    // fail at its first missing row anyway.
    int64_t needed = int64_t(sector) * Sector + int64_t(stored.Width) * stored.Height * 3 / 2;
    // For index 3, 196608 + 589824 + 10240 = 796672 bytes are needed.
    if (resolution >= 3)
        needed += 8192 + Sector;
    if (stream->Size() - start < needed)
        throw EReadError(QStringLiteral("Stream read error"));

    std::vector<uint8_t> y(size_t(W) * H), c1(size_t(W) * H), c2(size_t(W) * H);
    stream->SetPosition(start + int64_t(sector) * Sector);
    // Each pair of luminance rows is followed by one half-width row of each chroma plane, stored
    // as chroma row r/2.
    for (int r = 0; r < stored.Height; r += 2) {
        stream->ReadBuffer(y.data() + int64_t(r) * W, stored.Width);
        stream->ReadBuffer(y.data() + int64_t(r + 1) * W, stored.Width);
        stream->ReadBuffer(c1.data() + int64_t(r / 2) * W, stored.Width / 2);
        stream->ReadBuffer(c2.data() + int64_t(r / 2) * W, stored.Width / 2);
    }

    if (resolution >= 3) {
        uint8_t* planes[3] = {y.data(), c1.data(), c2.data()};
        TPCDDecoder decoder(stream);
        PcdUpsample(768, 512, W, y.data());
        PcdUpsample(384, 256, W, c1.data());
        PcdUpsample(384, 256, W, c2.data());
        stream->SetPosition(stream->Position() + 8192);
        decoder.DecodeResiduals(planes, W, 1024);
        if (resolution == 4) {
            PcdUpsample(1536, 1024, W, y.data());
            PcdUpsample(768, 512, W, c1.data());
            PcdUpsample(768, 512, W, c2.data());
            // Resumes 12 sectors past the sector where the first pass stopped reading: stopping at
            // sector 500 from start resumes at 512.
            stream->SetPosition(start + ((stream->Position() - start) / Sector + 12) * Sector);
            decoder.DecodeResiduals(planes, W, 2048);
        }
    }
    // Chroma goes from W/2 x H/2 to full size for every index.
    PcdUpsample(W / 2, H / 2, W, c1.data());
    PcdUpsample(W / 2, H / 2, W, c2.data());

    TRawImage picture;
    const bool turned = header.Orientation != 0;
    AllocateRawImage(picture, turned ? H : W, turned ? W : H, 32);
    const TPCDColorConverter converter;
    std::vector<uint8_t> row(size_t(W) * 4);
    for (int r = 0; r < H; ++r) {
        const int64_t offset = int64_t(r) * W;
        if (!turned) {
            converter.ConvertRow(y.data() + offset, c1.data() + offset, c2.data() + offset, W, picture.ScanLine(r));
            continue;
        }
        converter.ConvertRow(y.data() + offset, c1.data() + offset, c2.data() + offset, W, row.data());
        for (int x = 0; x < W; ++x) {
            // Orientation 1 sends pixel (x, r) to scan line x, column H-1-r; orientation 2 sends
            // it to scan line W-1-x, column r.
            uint8_t* dest = header.Orientation == 1 ? picture.ScanLine(x) + int64_t(H - 1 - r) * 4
                                                    : picture.ScanLine(W - 1 - x) + int64_t(r) * 4;
            std::memcpy(dest, row.data() + x * 4, 4);
        }
    }
    return picture;
}
