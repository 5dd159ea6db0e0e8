#pragma once
// Small pictures and comparisons shared by the imaging tests.

#include "imaging/core/QvGraphicUtils.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace imagingtest {

// A 32-bit TQvBitmap filled by a function of (x, y) giving a B,G,R,A word.
inline std::unique_ptr<TQvBitmap> MakeBitmap32(int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    auto bitmap = std::make_unique<TQvBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = pixel(x, y);
    }
    return bitmap;
}

inline uint32_t PixelAt(IScanLineSupport* picture, int x, int y)
{
    return static_cast<const uint32_t*>(picture->GetScanLine(y))[x];
}
inline uint32_t PixelAt(TQvBitmap& bitmap, int x, int y) { return PixelAt(static_cast<IScanLineSupport*>(&bitmap), x, y); }

inline uint32_t Bgra(int b, int g, int r, int a) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24; }
inline int Channel(uint32_t pixel, int c) { return int((pixel >> (8 * c)) & 0xFF); }

// A deterministic photo-like picture: smooth gradients, fine texture, hard edges and noise.
inline uint32_t PhotoLikePixel(int x, int y, int w, int h)
{
    uint32_t seed = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    seed ^= seed >> 13;
    seed *= 0x5bd1e995u;
    const int noise = int(seed >> 28) - 8;
    const double fx = double(x) / w, fy = double(y) / h;
    int r = int(255 * fx), g = int(255 * fy), b = int(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
    if ((x / 37 + y / 41) % 5 == 0)
        r = 255 - r;
    if (std::hypot(x - w * 0.6, y - h * 0.4) < std::min(w, h) * 0.2)
        g = 30, b = 220;
    auto clamp = [](int v) { return std::max(0, std::min(255, v)); };
    return Bgra(clamp(b + noise), clamp(g + noise), clamp(r + noise), 255);
}

// A picture of 32 bits whose rows lie bottom-up with padding between them, reached only through
// its scan-line addresses.
class TPaddedPicture : public ComObject<IScanLineSupport> {
public:
    TPaddedPicture(int w, int h, int padPixels) : w_(w), h_(h), stride_(w + padPixels), pixels_(size_t(stride_) * size_t(h), 0xDEADBEEFu) {}
    void* GetScanLine(int Row) override { return &pixels_[size_t(h_ - 1 - Row) * size_t(stride_)]; }
    int GetBitsPerPixel() override { return 32; }
    int GetWidth() override { return w_; }
    int GetHeight() override { return h_; }

private:
    int w_, h_, stride_;
    std::vector<uint32_t> pixels_;
};

} // namespace imagingtest
