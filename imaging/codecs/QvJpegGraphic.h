#pragma once
// TQvJpegGraphic: JPEG files as DIB pictures, decoded and encoded by the graphics module's
// libjpeg. Grey files load as 8-bit grey pictures; RGB, YCbCr, CMYK and YCCK files as 32-bit
// pictures (alpha 255). Saves grey pictures as one-component and 24- or 32-bit pictures as
// colour JPEGs with the picture's Quality, Progressive and OptimizeCoding settings. Answers
// IThumbnailSource with the thumbnail of the file's EXIF block.
//
// Used by one thread at a time, like every picture; only Terminate (ITerminable) may be called
// from another thread, to stop a running load before its next row.

#include "foundation/documents/QvInterfaces.h"
#include "imaging/core/QvDibGraphic.h"

#include <atomic>
#include <cstdint>
#include <functional>

TESSARO_DECLARE_EXCEPTION(EQvJpegGraphicException, Exception);

class TQvJpegGraphic : public TQvDibGraphic, public ITerminable, public IThumbnailSource {
public:
    TQvJpegGraphic() = default;
    const char* className() const override { return "TQvJpegGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvJpegGraphic>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    using TQvDibGraphic::Assign;
    void Assign(const TPersistent* Source) override;
    // Decodes from the stream's position. Errors of the file raise EQvJpegGraphicException with
    // libjpeg's message; a terminated load raises EQvTerminateException and leaves the picture
    // partly filled. A damaged file that libjpeg still decodes (a truncated one is finished in
    // grey) loads, and libjpeg's first warning goes to the TPictureLoadWarningScope in force.
    void LoadFromStream(TStream* Stream) override;
    // Encodes at the stream's position; only grey, 24- and 32-bit pictures can be saved.
    void SaveToStream(TStream* Stream) override;
    // True for a JFIF file (an APP0 "JFIF" segment right after the start of image).
    bool CanLoadFromStream(TStream* Stream) override;
    QString GetFormatName() override { return QStringLiteral("JPEG"); }
    TStrings* GetFormatDetails() override;

    // ITerminable.
    void Terminate() override { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() override { return terminated_.load(std::memory_order_relaxed); }
    // IThumbnailSource: loads the EXIF thumbnail found from the stream's position.
    void LoadThumbnail(TStream* Stream) override;

    // libjpeg's colour-space number of the last loaded file (0 unknown, 1 grey, 2 RGB, 3 YCbCr,
    // 4 CMYK, 5 YCCK).
    uint8_t ColorSpace() const { return colorSpace_; }
    uint8_t Quality() const { return quality_; }
    void SetQuality(uint8_t Value) { quality_ = Value; }
    bool Progressive() const { return progressive_; }
    void SetProgressive(bool Value) { progressive_ = Value; }
    bool OptimizeCoding() const { return optimizeCoding_; }
    void SetOptimizeCoding(bool Value) { optimizeCoding_ = Value; }
    // The least size the next loads must give, for a picture that is only shown small (a
    // thumbnail): a file at least twice as large in both dimensions is decoded by libjpeg at 1/2,
    // 1/4 or 1/8 of its size, the smallest that still covers this size. 0 x 0, the default, loads
    // the whole size.
    const TSize& MinimumLoadSize() const { return minimumLoadSize_; }
    void SetMinimumLoadSize(const TSize& Value) { minimumLoadSize_ = Value; }
    // The size the next loads will be shrunk into (proportionally, never enlarged) by their only
    // user, a resized copy: a file whose fitted size is at most half its own is decoded by libjpeg
    // at the smallest of 1/2, 1/4, 1/8 that stays at least twice the fitted size. 0 x 0, the
    // default, loads the whole size.
    const TSize& FittedLoadSize() const { return fittedLoadSize_; }
    void SetFittedLoadSize(const TSize& Value) { fittedLoadSize_ = Value; }
    // Loads inside a TPictureLoadSizeScope (a picture shown smaller than it is, such as the
    // player's slides) are decoded at the smallest of 1/2, 1/4, 1/8 that still covers the scope's
    // size for the file.
    // The size of the last loaded file's image, before any reduction: Width and Height report
    // the decoded size.
    const TSize& FileImageSize() const { return fileImageSize_; }
    // The size this picture stands for: the file's own size while the image is that file's image
    // reduced by libjpeg, else the image's size. Resized copies are fitted by it, so that a
    // reduced load never changes the size of a copy.
    TSize UnreducedSize();

private:
    // libjpeg's reduction (1, 2, 4 or 8) for a file of this size under the two load sizes.
    uint32_t LoadScale(int width, int height) const;
    // Decodes the started image row by row into a new image; rows a failure leaves unwritten are
    // cleared.
    void ReadRows(void* record, int width, int height, TDibPixelFormat format, uint16_t xDpi, uint16_t yDpi,
                  bool cmyk, const std::function<void(int32_t)>& check);

    uint8_t colorSpace_ = 0;
    uint8_t quality_ = 80;
    bool progressive_ = false;
    bool optimizeCoding_ = false;
    std::atomic<bool> terminated_{false};
    TSize minimumLoadSize_{0, 0};
    TSize fittedLoadSize_{0, 0};
    TSize fileImageSize_{0, 0};
};

// Registers the class for "jpg", "jpeg" and "jpe" with the picture holder and the format registry.
void RegisterQvJpegGraphic();
void UnregisterQvJpegGraphic();
