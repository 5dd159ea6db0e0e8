#pragma once
// TQvTiffGraphic: TIFF files as DIB pictures, read and written through libtiff in the graphics
// module. The first image of a file becomes a 1-bit, 4- or 8-bit grey, 4- or 8-bit palette or
// 32-bit picture; bilevel, grey, palette and plain RGB strip images are read row by row, everything
// else (tiles, JPEG, YCbCr, CIELab, separate planes, deep samples) through libtiff's RGBA reader.
// The common text tags are taken over, and the picture is written back with a chosen compression.
//
// Used by one thread at a time, like every picture; another thread may call Terminate to stop a
// running load, which then leaves with EQvTerminateException.

#include "foundation/documents/QvInterfaces.h"
#include "imaging/core/QvDibGraphic.h"

#include <atomic>
#include <cstdint>

// Every message is "TIFF Exception: " followed by the reason.
TESSARO_DECLARE_EXCEPTION(EQvTiffGraphicException, Exception);

// The compression codes of the picture (not the TIFF tag values).
enum : uint8_t {
    tcNone = 0,
    tcPackbits = 1,
    tcCcitt3_1D = 2,
    tcCcitt3_2D = 3,
    tcCcitt4 = 4,
    tcZLib = 5,
    tcJpeg = 6,
    tcLzw = 7,
};

class TQvTiffGraphic : public TQvDibGraphic, public ITerminable {
public:
    TQvTiffGraphic();
    const char* className() const override { return "TQvTiffGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvTiffGraphic>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    using TQvDibGraphic::Assign;
    // Copies the compression, rows per strip and JPEG quality of another TIFF picture (not its
    // text tags), then the image.
    void Assign(const TPersistent* Source) override;
    // Reads image 0 from the stream's position.
    void LoadFromStream(TStream* Stream) override;
    // Writes the picture at the stream's position (nothing for an empty picture).
    void SaveToStream(TStream* Stream) override;
    bool CanLoadFromStream(TStream* Stream) override;
    TGraphicCapabilities GetCapabilities() override { return 0; }
    QString GetFormatName() override { return QStringLiteral("TIFF"); }
    TStrings* GetFormatDetails() override;

    // ITerminable.
    void Terminate() override { terminated_.store(true); }
    bool Terminated() override { return terminated_.load(); }

    uint8_t Compression() const { return compression_; }
    // Fails with "%s compression not supported with %s images" when the current image format does
    // not allow the code.
    void SetCompression(uint8_t Value);
    uint32_t RowsPerStrip() const { return rowsPerStrip_; }
    void SetRowsPerStrip(uint32_t Value) { rowsPerStrip_ = Value; }
    // The JPEG quality written with compression tcJpeg; 0 writes 75.
    uint8_t JpegQuality() const { return jpegQuality_; }
    void SetJpegQuality(uint8_t Value) { jpegQuality_ = Value; }

    // The ASCII tags 269, 270, 271, 272, 285, 305, 306, 315 and 316.
    const QString& DocumentName() const { return documentName_; }
    void SetDocumentName(const QString& Value) { documentName_ = Value; }
    const QString& ImageDescription() const { return imageDescription_; }
    void SetImageDescription(const QString& Value) { imageDescription_ = Value; }
    const QString& Make() const { return make_; }
    void SetMake(const QString& Value) { make_ = Value; }
    const QString& Model() const { return model_; }
    void SetModel(const QString& Value) { model_ = Value; }
    const QString& PageName() const { return pageName_; }
    void SetPageName(const QString& Value) { pageName_ = Value; }
    const QString& Software() const { return software_; }
    void SetSoftware(const QString& Value) { software_ = Value; }
    const QString& DateTime() const { return dateTime_; }
    void SetDateTime(const QString& Value) { dateTime_ = Value; }
    const QString& Artist() const { return artist_; }
    void SetArtist(const QString& Value) { artist_ = Value; }
    const QString& HostComputer() const { return hostComputer_; }
    void SetHostComputer(const QString& Value) { hostComputer_ = Value; }

private:
    void Load(TStream* Stream);
    void Save(TStream* Stream);
    QString* TextTag(uint32_t tag);

    uint8_t compression_ = tcNone;
    uint32_t rowsPerStrip_ = 0x7FFFFFFF;
    uint8_t jpegQuality_ = 0;
    QString documentName_, imageDescription_, make_, model_, pageName_, software_, dateTime_, artist_, hostComputer_;
    // Set by Terminate from any thread; never cleared.
    std::atomic<bool> terminated_ { false };
};

// Registers the class for "tif" and "tiff" with the picture holder and the format registry.
void RegisterQvTiffGraphic();
void UnregisterQvTiffGraphic();
