// Parses arbitrary bytes as a Photoshop file and decodes its merged image under a small pixel
// ceiling; every failure must be the decoder's own exception.

#include "imaging/codecs/QvPsdBase.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 18);
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TPSDDecoder decoder;
    TRawImage picture;
    try {
        decoder.ReadHeader(&stream);
        decoder.ReadImage(picture);
    } catch (const EPSDReadingException&) {
    }
    return 0;
}
