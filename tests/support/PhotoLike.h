#pragma once
// Photo-like test pictures for tests and benchmarks: texture made from noise at several scales,
// each scale blurred by bilinear interpolation of a random lattice, plus a fine grain, so that a
// JPEG of it at quality 90 is about as large and as slow to decode as a camera's photo. Flat or
// smooth synthetic pictures compress far better than photos and decode faster, which makes
// figures measured on them look better than users will see.
//
// Pure functions and an immutable generator: safe on any thread.

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

namespace photolike {

// The picture sizes the benchmarks name: 1.9, 12 and 24 megapixels.
struct TPictureSize {
    int width;
    int height;
};
inline constexpr TPictureSize k2MP{1600, 1200};
inline constexpr TPictureSize k12MP{4000, 3000};
inline constexpr TPictureSize k24MP{6000, 4000};

// One picture, made row by row on demand: the same seed always gives the same pixels.
class TPhotoLike {
public:
    TPhotoLike(int width, int height, uint32_t seed);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row y as 32-bit pixels (blue, green, red, alpha 255), `Width()` of them.
    void Row(int y, uint32_t* pixels) const;

private:
    struct TLattice {
        int cell = 1;       // pixels between lattice points
        int columns = 0;    // lattice points per row
        float amplitude = 0;
        std::vector<float> values;  // rows x columns x 3 channels
    };
    void AddLattice(int cell, float amplitude, uint32_t seed);

    int width_;
    int height_;
    uint32_t seed_;
    std::vector<TLattice> lattices_;
};

// The picture as a JPEG file's bytes (4:2:0, as libjpeg's defaults and cameras write it).
QByteArray Jpeg(int width, int height, uint32_t seed, int quality = 90);
// The JPEG with an APP1 "Exif" segment right after the start of image, as cameras write it,
// holding `thumbnail` (a JPEG) as the EXIF thumbnail.
QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail);
// A photo-like JPEG with a 160 x 120 EXIF thumbnail of the same scene.
QByteArray JpegWithExifThumbnail(int width, int height, uint32_t seed, int quality = 90);

// The mean absolute difference of the red, green and blue levels of two pictures of one size
// (infinity for pictures of different sizes): how far a reduced or resampled copy strays.
double MeanLevelDifference(const QImage& a, const QImage& b);

} // namespace photolike
