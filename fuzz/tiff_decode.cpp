// Decodes arbitrary bytes as a TIFF picture under a small pixel ceiling and writes the result back;
// every failure must be the picture's own exception (or the pixel ceiling's).

#include "imaging/codecs/QvTiffGraphic.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 18);
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TQvTiffGraphic picture;
    try {
        picture.LoadFromStream(&stream);
    } catch (const EQvTiffGraphicException&) {
        return 0;
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    TMemoryStream saved;
    picture.SaveToStream(&saved);
    return 0;
}
