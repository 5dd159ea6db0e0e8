#pragma once
// TQvPngGraphic: PNG files as DIB pictures, read and written through libpng in the graphics
// module. Low-depth grey and palette files keep a paletted format; colour, grey-with-alpha and
// 16-bit colour files become 32-bit pictures with their alpha channel. Gamma is corrected on
// reading against the display gamma of sRGB, 2.2, so files with gAMA 0.45455 (and files without
// gAMA) show as stored, as other viewers show them.
//
// Used by one thread at a time, like every picture; only Terminate (ITerminable) may be called from
// another thread to stop a running load at its next row.

#include "foundation/documents/QvInterfaces.h"
#include "imaging/core/QvDibGraphic.h"

#include <atomic>

TESSARO_DECLARE_EXCEPTION(EQvPngGraphicException, Exception);

class TQvPngGraphic : public TQvDibGraphic, public IPngInfo, public ITerminable {
public:
    TQvPngGraphic();
    const char* className() const override { return "TQvPngGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvPngGraphic>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    using TQvDibGraphic::Assign;
    void Assign(const TPersistent* Source) override;
    // Reads a PNG file from the stream's position.
    void LoadFromStream(TStream* Stream) override;
    // Writes the picture as a PNG file at the stream's position.
    void SaveToStream(TStream* Stream) override;
    bool CanLoadFromStream(TStream* Stream) override;
    TGraphicCapabilities GetCapabilities() override;
    QString GetFormatName() override { return QStringLiteral("PNG"); }
    TStrings* GetFormatDetails() override;

    // IPngInfo.
    int GetBitDepth() override { return bitDepth_; }
    int GetChannelCount() override;
    // ITerminable: the flag stays set for the life of the picture.
    void Terminate() override { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() override { return terminated_.load(std::memory_order_relaxed); }

    double Gamma() const { return gamma_; }
    void SetGamma(double Value) { gamma_ = Value; }
    bool SaveInterlaced() const { return saveInterlaced_; }
    void SetSaveInterlaced(bool Value) { saveInterlaced_ = Value; }
    // 0, 1 or 2: zlib level 1, 5 or 9 on saving.
    uint8_t CompressionLevel() const { return compressionLevel_; }
    void SetCompressionLevel(uint8_t Value) { compressionLevel_ = Value; }
    int BitDepth() const { return bitDepth_; }
    // 0 none, 1 grey, 2 palette, 3 RGB, 4 RGB with alpha, 5 grey with alpha.
    uint8_t ColorType() const { return colorType_; }
    int InterlaceType() const { return interlaceType_; }
    int CompressionMethod() const { return compressionMethod_; }
    int FilterMethod() const { return filterMethod_; }

    // The file gamma assumed when a file names none, and written by default: the display's own, so
    // such files need no correction.
    static constexpr double DisplayGamma = 2.2;
    static constexpr double DefaultFileGamma = 1.0 / DisplayGamma;

private:
    double gamma_ = DefaultFileGamma;
    bool saveInterlaced_ = false;
    uint8_t compressionLevel_ = 1;
    int bitDepth_ = 0;
    uint8_t colorType_ = 0;
    int interlaceType_ = 0;
    int compressionMethod_ = 0;
    int filterMethod_ = 0;
    std::atomic<bool> terminated_ { false };
};

// Registers the class for "png" with the picture holder and the format registry.
void RegisterQvPngGraphic();
void UnregisterQvPngGraphic();
