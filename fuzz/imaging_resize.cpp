// Picture sizes come from outside files: every resizer stays inside both pictures for any pair of
// sizes, filter and support, including sources narrower than the filter window.

#include "imaging/resample/QvGraphicAntiAliasingNG.h"
#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "imaging/resample/QvGraphicAntiAliasingV2.h"
#include "imaging/core/QvGraphicUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Makes a w by h 32-bit bitmap whose bytes cycle through data, or are all zero when size is 0; the
// caller owns it.
TQvBitmap* MakeBitmap(int w, int h, const uint8_t* data, size_t size)
{
    auto* bitmap = new TQvBitmap;
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(w, h);
    size_t at = 0;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
        // Four bytes a pixel; at runs on across rows, so with size 3 the bytes repeat 0,1,2,0,1
        // and so on.
        for (int i = 0; i < w * 4; ++i)
            row[i] = size ? data[at++ % size] : 0;
    }
    return bitmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // Each side is 1 to 64, never zero; for example, byte 200 gives 1 + 200 % 64 = 9.
    const int sw = 1 + data[0] % 64, sh = 1 + data[1] % 64, tw = 1 + data[2] % 64, th = 1 + data[3] % 64;
    const auto filter = static_cast<TResampleFilter>(data[4] % 7);
    // Bytes below 128 give a support of 0; 160 gives 33/16 = 2.0625, and 255 gives 8.
    const float support = data[5] < 128 ? 0.0f : float(data[5] - 127) / 16.0f;
    std::unique_ptr<TQvBitmap> source(MakeBitmap(sw, sh, data + 6, size - 6));
    std::unique_ptr<TQvBitmap> target(MakeBitmap(tw, th, nullptr, 0));
    StretchFiltered(source->AsUnknown(), target->AsUnknown(), filter, support);
    StretchFilteredDLL(source->AsUnknown(), target->AsUnknown(), filter, support);
    // The area-average shrink runs only when neither side grows, and the low bit of byte 5 is its
    // flag.
    if (tw <= sw && th <= sh)
        ShrinkAreaAverage(source->AsUnknown(), target->AsUnknown(), data[5] & 1);
    return 0;
}
