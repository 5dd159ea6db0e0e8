// Decodes arbitrary bytes as a PNG file under a small pixel ceiling. A file that decodes must
// survive our own writer: saving it and loading the result gives the same pixels.

#include "imaging/QvPngGraphic.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 20);
    TQvPngGraphic picture;
    try {
        TMemoryStream input;
        input.WriteBuffer(data, int64_t(size));
        input.SetPosition(0);
        picture.LoadFromStream(&input);
    } catch (const EQvPngGraphicException&) {
        return 0;
    }
    if (picture.GetEmpty())
        return 0;
    // Saved with the gamma that reads back unchanged.
    picture.SetGamma(0.5);
    TMemoryStream saved;
    picture.SaveToStream(&saved);
    saved.SetPosition(0);
    TQvPngGraphic back;
    back.LoadFromStream(&saved);
    if (back.GetWidth() != picture.GetWidth() || back.GetHeight() != picture.GetHeight()
        || back.PixelFormat() != picture.PixelFormat())
        std::abort();
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if (back.Pixels(x, y) != picture.Pixels(x, y))
                std::abort();
    return 0;
}
