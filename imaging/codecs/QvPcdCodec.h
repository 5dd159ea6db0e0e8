#pragma once
// Photo CD image packs, read only: the stored base image (PhotoYCC rows of luminance and
// half-resolution chrominance), enlargement by two, the Huffman-coded corrections of the larger
// sizes, and the conversion to 32-bit pixels. The PCD picture loads through DecodePcd.
//
// Every load builds its own decoder, tables and buffers, so loads on different threads never share
// anything.

#include "imaging/core/QvCodecSupport.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <array>

TESSARO_DECLARE_EXCEPTION(EQvPCDGraphicException, Exception);

// Sizes of a pack by index: 0: 192 x 128 ... 4: 3072 x 2048.
struct TPCDSize {
    int Width;
    int Height;
};
TPCDSize PcdImageSize(int index);

// What the first 6144 bytes of a pack say.
struct TPCDHeader {
    bool Accepted = false;
    bool Overview = false;  // "PCD_OPA": a pack of small index images
    int Orientation = 0;    // 0 as stored, 1 a quarter turn clockwise, 2 counter-clockwise
};

// Reads the header from the stream's position and puts the position back.
TPCDHeader ReadPCDHeader(TStream* stream);
// True when more than 6144 bytes remain and either signature is there; the position is kept.
bool PcdCanLoadFromStream(TStream* stream);

// Decodes the pack that starts at the stream's position at size index `resolution` (0-4; an
// overview pack at most 2, its stored size).
// Raises EQvPCDGraphicException "Stream does not contain PCD image" for other data, the stream's
// read error when the pack ends early, and EAbort for a correction section of plane 1.
TRawImage DecodePcd(TStream* stream, int resolution);

// Enlarges a w x h plane in place to 2w x 2h at the same row stride.
void PcdUpsample(int w, int h, int stride, uint8_t* buffer);

// PhotoYCC to blue, green, red, alpha through integer tables.
class TPCDColorConverter : public TObject {
public:
    TPCDColorConverter();
    const char* className() const override { return "TPCDColorConverter"; }
    // Three planes, one byte a pixel each.
    void ConvertRow(const uint8_t* y, const uint8_t* c1, const uint8_t* c2, int count, uint8_t* dest) const;
    // One plane with Y, C1, C2 interleaved.
    void ConvertRow(const uint8_t* ycc, int count, uint8_t* dest) const;

    static constexpr float Kr = 0.2125f;
    static constexpr float Kg = 0.7154f;
    static constexpr float Kb = 0.0721f;

private:
    std::array<int32_t, 256> TR{}, TB{}, TG1{}, TG2{};
};

// The Huffman correction pass over the stream (not owned).
class TPCDDecoder : public TObject {
public:
    explicit TPCDDecoder(TStream* stream) : stream_(stream) {}
    const char* className() const override { return "TPCDDecoder"; }
    // Applies the corrections that follow the stream's position to the planes (Y, C1, C2) of a
    // picture `stride` samples wide whose size being refined has `rows` luminance rows.
    void DecodeResiduals(uint8_t* planes[3], int stride, int rows);

private:
    TStream* stream_;
};
