/*
 * Makes deterministic photo-like RGB pictures and JPEG files of them for tests. The TPhotoLike
 * constructor fills four noise lattices whose cell sizes follow the width. Row blends each lattice
 * bilinearly at every pixel, sums them, adds per-pixel grain and packs the result into 32-bit
 * pixels. Jpeg writes those rows into a TQvJpegGraphic and saves it. WithExifThumbnail splices a
 * hand-built EXIF block after the start marker, and MeanLevelDifference measures how far two
 * pictures differ.
 */
#include "tests/support/PhotoLike.h"

#include "imaging/codecs/QvJpegGraphic.h"
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace photolike {

namespace {

uint32_t Hash(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7feb352du;
    value ^= value >> 15;
    value *= 0x846ca68bu;
    value ^= value >> 16;
    return value;
}

// A value in [-1, 1] for a lattice point or a pixel.
float Noise(uint32_t seed, uint32_t a, uint32_t b)
{
    // Hash covers all 32 bits, so dividing by 2^31 gives [0, 2) and subtracting 1 moves that to
    // [-1, 1).
    return float(Hash(seed ^ Hash(a * 0x9E3779B9u ^ Hash(b + 0x632BE5ABu)))) / 2147483648.0f - 1.0f;
}

} // namespace

TPhotoLike::TPhotoLike(int width, int height, uint32_t seed)
    : width_(width)
    , height_(height)
    , seed_(Hash(seed + 1))
{
    // Scales relative to the picture's width, so that a small copy shows the same scene: broad
    // shapes, objects, surface texture and a fine texture two pixels across.
    const float w = float(std::max(width, 1));
    // Width 4000 gives cells of 800, 100, 13 and 2 pixels; width 160 gives 32, 4, 2 and 2, because
    // of the floor of 2.
    AddLattice(std::max(2, int(w / 5)), 70, seed_ + 1);
    AddLattice(std::max(2, int(w / 40)), 35, seed_ + 2);
    AddLattice(std::max(2, int(w / 300)), 18, seed_ + 3);
    AddLattice(2, 20, seed_ + 4);
}

void TPhotoLike::AddLattice(int cell, float amplitude, uint32_t seed)
{
    TLattice lattice;
    lattice.cell = cell;
    lattice.amplitude = amplitude;
    // Row reads lattice point c + 1 for x up to width - 1, and r + 1 likewise, so width / cell + 2
    // points cover every pixel.
    lattice.columns = width_ / cell + 2;
    const int rows = height_ / cell + 2;
    // Row-major with the channel innermost, matching the index written below and the pointers Row
    // builds.
    lattice.values.resize(size_t(rows) * size_t(lattice.columns) * 3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < lattice.columns; ++c)
            for (int channel = 0; channel < 3; ++channel) {
                // Channels share most of their texture, as colours of real surfaces do.
                const float shared = Noise(seed, uint32_t(r), uint32_t(c));
                // Each channel gets a seed of its own: seed + 17, + 34 and + 51.
                const float own = Noise(seed + 17 * uint32_t(channel + 1), uint32_t(r), uint32_t(c));
                lattice.values[(size_t(r) * size_t(lattice.columns) + size_t(c)) * 3 + size_t(channel)]
                    = (0.7f * shared + 0.3f * own) * amplitude;
            }
    lattices_.push_back(std::move(lattice));
}

void TPhotoLike::Row(int y, uint32_t* pixels) const
{
    std::vector<float> sum(size_t(width_) * 3, 0.0f);
    std::vector<float> column;
    for (const TLattice& lattice : lattices_) {
        // Blend the two lattice rows around y, then interpolate along the row.
        const int r = y / lattice.cell;
        // With cell 100 and y 250, r is 2 and fy is 0.5, halfway between lattice rows 2 and 3.
        const float fy = float(y % lattice.cell) / float(lattice.cell);
        const float* upper = &lattice.values[size_t(r) * size_t(lattice.columns) * 3];
        const float* lower = upper + size_t(lattice.columns) * 3;
        column.resize(size_t(lattice.columns) * 3);
        for (size_t i = 0; i < column.size(); ++i)
            column[i] = upper[i] + (lower[i] - upper[i]) * fy;
        for (int x = 0; x < width_; ++x) {
            const int c = x / lattice.cell;
            const float fx = float(x % lattice.cell) / float(lattice.cell);
            // left[channel + 3] is the same channel at the next lattice point to the right.
            const float* left = &column[size_t(c) * 3];
            for (int channel = 0; channel < 3; ++channel)
                sum[size_t(x) * 3 + size_t(channel)] += left[channel] + (left[channel + 3] - left[channel]) * fx;
        }
    }
    for (int x = 0; x < width_; ++x) {
        // A little sensor grain on top, pixel by pixel.
        const float grain = 12.0f * Noise(seed_, uint32_t(y), uint32_t(x));
        // Alpha is 255 in the top byte; channel 0 lands in the lowest byte, which is blue.
        uint32_t pixel = 0xFF000000u;
        for (int channel = 0; channel < 3; ++channel) {
            // Base levels are 120 for blue, 130 for green and 140 for red; with amplitudes summing
            // to 143 plus grain of up to 12, values can leave 0..255.
            const float value = 120.0f + 10.0f * float(channel) + sum[size_t(x) * 3 + size_t(channel)] + grain;
            pixel |= uint32_t(std::clamp(int(std::lround(value)), 0, 255)) << (8 * channel);
        }
        pixels[x] = pixel;
    }
}

QByteArray Jpeg(int width, int height, uint32_t seed, int quality)
{
    const TPhotoLike scene(width, height, seed);
    TQvJpegGraphic picture;
    picture.NewImage(width, height, TDibPixelFormat::dpf32Bit, nullptr, 72, 72);
    for (int y = 0; y < height; ++y)
        scene.Row(y, static_cast<uint32_t*>(picture.ScanLine(y)));
    picture.SetQuality(uint8_t(quality));
    TMemoryStream stream;
    picture.SaveToStream(&stream);
    // The bytes are copied before the stream goes out of scope.
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
}

namespace {

void PutU16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void PutU32(QByteArray& out, uint32_t v)
{
    PutU16(out, uint16_t(v & 0xFFFF));
    PutU16(out, uint16_t(v >> 16));
}

// Each directory entry is 12 bytes with a count of 1 and the value stored inline.
void PutEntry(QByteArray& out, uint16_t tag, uint16_t type, uint32_t value)
{
    PutU16(out, tag);
    PutU16(out, type);
    PutU32(out, 1);
    PutU32(out, value);
}

} // namespace

QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail)
{
    // An Intel-order TIFF block: the first directory holds the orientation, the second points
    // to the JPEG thumbnail that follows it.
    QByteArray tiff("II*\0", 4);
    PutU32(tiff, 8);
    PutU16(tiff, 1); // IFD0 at 8: one entry, then the offset of IFD1
    PutEntry(tiff, 0x0112, 3, 1);
    // IFD0 takes 2 + 12 + 4 = 18 bytes, so starting at offset 8 it ends at 26.
    PutU32(tiff, 26);
    PutU16(tiff, 3); // IFD1 at 26: compression, thumbnail offset and length
    PutEntry(tiff, 0x0103, 3, 6);
    // IFD1 takes 2 + 3 × 12 + 4 = 42 bytes, so the thumbnail that follows starts at 26 + 42 = 68,
    // counted from the TIFF header.
    PutEntry(tiff, 0x0201, 4, 68);
    PutEntry(tiff, 0x0202, 4, uint32_t(thumbnail.size()));
    // A next-directory offset of 0 ends the chain.
    PutU32(tiff, 0);
    tiff.append(thumbnail);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The APP1 length counts its own two length bytes but not the marker, and is written
    // big-endian.
    const qsizetype length = body.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    // The first two bytes are the start-of-image marker, so the segment comes right after it.
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

QByteArray JpegWithExifThumbnail(int width, int height, uint32_t seed, int quality)
{
    // The thumbnail uses the same seed and quality, and its 4:3 size keeps the scene, since the
    // lattice scales follow the width.
    return WithExifThumbnail(Jpeg(width, height, seed, quality), Jpeg(160, 120, seed, quality));
}

double MeanLevelDifference(const QImage& a, const QImage& b)
{
    // Two null pictures of the same size also give infinity.
    if (a.size() != b.size() || a.isNull())
        return std::numeric_limits<double>::infinity();
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The sum is divided by three channels per pixel: one channel off by 3 on every pixel gives
    // 1.0.
    return sum / (3.0 * double(x.width()) * double(x.height()));
}

} // namespace photolike
