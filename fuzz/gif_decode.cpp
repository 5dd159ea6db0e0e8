// Reads arbitrary bytes as a GIF file and decodes every frame under a small pixel ceiling. A file
// that reads must survive our writer: writing it and reading the result gives the same frames
// with the same compressed data.

#include "imaging/codecs/QvGifFormat.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 18);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TGifFile file;
    try {
        ReadGif(bytes, file);
    } catch (const EInvalidGraphicOperation&) {
    }
    for (const TGifFrame& frame : std::as_const(file.Frames)) {
        try {
            DecodeGifFrame(frame);
        } catch (const EInvalidGraphicOperation&) {
        }
    }
    if (file.Frames.isEmpty())
        return 0;
    QByteArray written;
    try {
        written = WriteGif(file);
    } catch (const EInvalidGraphicOperation&) {
        return 0;  // a frame reaches past what the 16-bit screen size can hold
    }
    // A frame of size 0 means "the screen size" when read back, so only files without one must
    // read back exactly.
    for (const TGifFrame& frame : std::as_const(file.Frames))
        if (frame.Width == 0 || frame.Height == 0)
            return 0;
    TGifFile again;
    ReadGif(written, again);
    if (again.Frames.size() != file.Frames.size())
        std::abort();
    for (qsizetype i = 0; i < file.Frames.size(); ++i)
        if (again.Frames[i].CodeStream != file.Frames[i].CodeStream)
            std::abort();
    return 0;
}
