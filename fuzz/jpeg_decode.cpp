// Decodes arbitrary bytes as a JPEG file through the graphics module under a small pixel ceiling;
// every failure must be the picture's own exception, and a picture that loads has its full size.
// The input's last byte chooses a load for a resized copy (reduced by libjpeg) or a whole one. A
// picture that loads from damaged data says so with a text.

#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/PictureLoadWarnings.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 20);
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TQvJpegGraphic picture;
    if (size > 0 && (data[size - 1] & 3) == 1)
        picture.SetFittedLoadSize(TSize{64, 48});
    const TPictureLoadWarningScope warnings;
    try {
        picture.LoadFromStream(&stream);
    } catch (const EQvJpegGraphicException&) {
        return 0;
    }
    if (picture.Empty() || picture.ConstScanLine(picture.Height() - 1) == nullptr)
        std::abort();
    for (const QString& warning : warnings.Warnings())
        if (warning.isEmpty())
            std::abort();
    return 0;
}
