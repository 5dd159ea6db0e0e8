// Decodes Photo CD correction data. Real packs are far larger than fuzz inputs, so most inputs
// are correction data run straight over small planes (the first byte chooses the plane width and
// the number of rows); inputs whose first byte has its top bit set become the correction data of
// a fixed image pack that is decoded whole, and an input that itself starts like a pack is
// decoded as it is. Failures must be the decoder's own exceptions or the stream's read error.

#include "imaging/codecs/QvPcdCodec.h"

#include <cstdint>
#include <vector>

namespace {

QByteArray FixedPack(uint8_t rotation)
{
    QByteArray pack(388 * 2048, char(0x80));
    pack.replace(0, 6144, QByteArray(6144, '\0'));
    pack.replace(2048, 3, "PCD");
    pack[3586] = char(rotation);
    return pack;
}

template <class F>
void Guarded(F&& run)
{
    try {
        run();
    } catch (const EQvPCDGraphicException&) {
    } catch (const EReadError&) {
    } catch (const EAbort&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TMemoryStream stream;
    if (input.startsWith("PCD_OPA") || (input.size() > 2051 && input.mid(2048, 3) == "PCD")) {
        stream.WriteBuffer(input.constData(), input.size());
        stream.SetPosition(0);
        Guarded([&] { DecodePcd(&stream, 3); });
        return 0;
    }
    if (data[0] & 0x80) {
        static const QByteArray packs[4] = {FixedPack(0), FixedPack(1), FixedPack(2), FixedPack(3)};
        const QByteArray bytes = packs[data[0] & 3] + input.mid(1);
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        Guarded([&] { DecodePcd(&stream, (data[0] & 0x10) ? 4 : 3); });
        return 0;
    }
    // One table up to 1536 samples a row, three above.
    const int stride = (data[0] & 0x40) ? 1600 : 8 + (data[0] & 0x3F) * 8;
    const int rows = 2 + (data[0] & 0x0E);
    std::vector<uint8_t> y(size_t(stride) * size_t(rows), 100), c1(y), c2(y);
    uint8_t* planes[3] = {y.data(), c1.data(), c2.data()};
    stream.WriteBuffer(data + 1, int64_t(size) - 1);
    stream.SetPosition(0);
    Guarded([&] { TPCDDecoder(&stream).DecodeResiduals(planes, stride, rows); });
    return 0;
}
