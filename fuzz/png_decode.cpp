// Decodes arbitrary bytes as a PNG file under a small pixel ceiling. A file that decodes must
// survive our own writer: saving it and loading the result gives the same pixels.
//
// Mutated chunks would nearly all stop at their checksum, so the target first gives every whole
// chunk its correct CRC (half of the inputs, so broken checksums stay covered too).

#include "imaging/codecs/QvPngGraphic.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void FixChunkChecksums(QByteArray& file)
{
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    const size_t size = size_t(file.size());
    for (size_t p = 8; p + 12 <= size;) {
        const size_t length
            = size_t(bytes[p]) << 24 | size_t(bytes[p + 1]) << 16 | size_t(bytes[p + 2]) << 8 | bytes[p + 3];
        if (length > size - p - 12)
            break;
        const uint32_t crc = Crc32(bytes + p + 4, length + 4);
        for (int k = 0; k < 4; ++k)
            bytes[p + 8 + length + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
        p += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 20);
    QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 0 && (data[size - 1] & 1))
        FixChunkChecksums(file);
    TQvPngGraphic picture;
    try {
        TMemoryStream input;
        input.WriteBuffer(file.constData(), file.size());
        input.SetPosition(0);
        picture.LoadFromStream(&input);
    } catch (const EQvPngGraphicException&) {
        return 0;
    }
    if (picture.GetEmpty())
        return 0;
    // Saved with the gamma that reads back unchanged.
    picture.SetGamma(TQvPngGraphic::DefaultFileGamma);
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
