/*
 * Copies decoded pictures into and out of DIB pictures. AssignRawImage maps the decoded depth to a
 * DIB format, unpacks each packed 0xRRGGBB palette value into a palette entry, and rebuilds the
 * image between BeginUpdate and EndUpdate. RawImageOf allocates a decoded picture of the same size
 * and depth, then copies the resolution, palette and rows back.
 */
#include "imaging/core/QvRawImageBridge.h"

#include <cstring>

void AssignRawImage(TQvDibGraphic* graphic, const TRawImage& raw)
{
    // Any depth other than 1, 4, 8 or 24 falls through to the 32-bit format.
    TDibPixelFormat format = TDibPixelFormat::dpf32Bit;
    switch (raw.BitsPerPixel) {
    case 1: format = TDibPixelFormat::dpf1Bit; break;
    case 4: format = TDibPixelFormat::dpf4Bit; break;
    case 8: format = TDibPixelFormat::dpf8Bit; break;
    case 24: format = TDibPixelFormat::dpf24Bit; break;
    default: break;
    }
    TLogPalette palette;
    const TLogPalette* usedPalette = nullptr;
    if (raw.BitsPerPixel <= 8) {
        // At most 256 entries are taken. Red comes from bits 16 to 23, green from bits 8 to 15 and
        // blue from bits 0 to 7.
        palette.palNumEntries = uint16_t(std::min<size_t>(raw.Palette.size(), 256));
        for (int i = 0; i < palette.palNumEntries; ++i) {
            const uint32_t c = raw.Palette[size_t(i)];
            palette.palPalEntry[size_t(i)] = TPaletteEntry{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
        }
        usedPalette = &palette;
    }
    graphic->BeginUpdate();
    try {
        graphic->NewImage(raw.Width, raw.Height, format, usedPalette, raw.XResolution, raw.YResolution);
        // Only the shorter of the two row lengths is copied, so rows with different padding stay
        // within both buffers.
        const size_t rowBytes = size_t(std::min(graphic->BytesPerRow(), raw.BytesPerRow));
        for (int y = 0; y < raw.Height; ++y)
            std::memcpy(graphic->ScanLine(y), raw.ScanLine(y), rowBytes);
    } catch (...) {
        // EndUpdate also runs on failure, so the BeginUpdate above is always paired before the
        // exception moves on.
        graphic->EndUpdate();
        throw;
    }
    graphic->EndUpdate();
}

TRawImage RawImageOf(const TQvDibGraphic* graphic)
{
    TRawImage raw;
    // An empty picture yields a default decoded picture with no rows.
    if (graphic->Empty())
        return raw;
    const int bits = DibBitsPerPixel(graphic->PixelFormat());
    AllocateRawImage(raw, graphic->Width(), graphic->Height(), bits);
    raw.XResolution = graphic->XResolution();
    raw.YResolution = graphic->YResolution();
    if (bits <= 8) {
        const TLogPalette palette = graphic->GetPaletteEntries();
        for (int i = 0; i < palette.palNumEntries; ++i) {
            const TPaletteEntry& e = palette.palPalEntry[size_t(i)];
            raw.Palette.push_back(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue);
        }
    }
    // The palette is repacked as 0xRRGGBB, which mirrors AssignRawImage. The rows are then copied
    // with the same shorter-row rule.
    const size_t rowBytes = size_t(std::min(graphic->BytesPerRow(), raw.BytesPerRow));
    for (int y = 0; y < raw.Height; ++y)
        std::memcpy(raw.ScanLine(y), graphic->ConstScanLine(y), rowBytes);
    return raw;
}
