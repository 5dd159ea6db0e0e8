// Decodes Photo CD packs. Real packs are far larger than fuzz inputs, so an input is the correction
// data of a fixed image pack (its first byte chooses the size and the rotation); an input that
// itself starts like a pack is decoded as it is. Failures must be the decoder's own exceptions or
// the stream's read error.

#include "imaging/QvPcdCodec.h"

#include <cstdint>

namespace {

QByteArray FixedPack(uint8_t rotation)
{
    QByteArray pack(388 * 2048, char(0x80));
    pack.replace(0, 6144, QByteArray(6144, '\0'));
    pack.replace(2048, 3, "PCD");
    pack[3586] = char(rotation);
    return pack;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int resolution = 3;
    QByteArray bytes;
    if (input.startsWith("PCD_OPA") || (input.size() > 2051 && input.mid(2048, 3) == "PCD")) {
        bytes = input;
    } else {
        static const QByteArray packs[4] = {FixedPack(0), FixedPack(1), FixedPack(2), FixedPack(3)};
        resolution = (data[0] & 0x10) ? 4 : 3;
        bytes = packs[data[0] & 3] + input.mid(1);
    }
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    try {
        DecodePcd(&stream, resolution);
    } catch (const EQvPCDGraphicException&) {
    } catch (const EReadError&) {
    } catch (const EAbort&) {
    }
    return 0;
}
