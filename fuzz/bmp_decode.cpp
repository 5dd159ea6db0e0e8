// Decodes arbitrary bytes as a BMP file under a small pixel ceiling. A file that decodes must
// survive our own writer: encoding it and decoding the result gives the same colours.

#include "imaging/codecs/QvBmpCodec.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 20);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TRawImage picture;
    try {
        picture = DecodeBmp(bytes);
    } catch (const EQvBmpGraphicException&) {
        return 0;
    }
    if (int64_t(picture.Bits.size()) != int64_t(picture.BytesPerRow) * picture.Height)
        std::abort();
    const TRawImage back = DecodeBmp(EncodeBmp(picture));
    if (back.Width != picture.Width || back.Height != picture.Height)
        std::abort();
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            if (back.PixelColor(x, y) != picture.PixelColor(x, y))
                std::abort();
    return 0;
}
