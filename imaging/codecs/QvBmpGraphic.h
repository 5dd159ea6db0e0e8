#pragma once
// TQvBmpGraphic: Windows bitmap files as DIB pictures, read and written. Uncompressed 1-, 4-, 8-
// and 32-bit files keep their format, 24-bit files become 32-bit pictures (alpha 255); run-length
// files keep their palette, 16-bit and bit-field files become 24-bit pictures. Reports the bit
// depth the file had. Used by one thread at a time, like every picture.

#include "imaging/codecs/QvBmpCodec.h"
#include "imaging/core/QvDibGraphic.h"

class TQvBmpGraphic : public TQvDibGraphic, public ISourceBitDepth {
public:
    TQvBmpGraphic() = default;
    const char* className() const override { return "TQvBmpGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvBmpGraphic>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    using TQvDibGraphic::Assign;
    void Assign(const TPersistent* Source) override;
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;
    bool CanLoadFromStream(TStream* Stream) override;
    QString GetFormatName() override { return QStringLiteral("BMP"); }
    TStrings* GetFormatDetails() override;
    int GetSourceBitDepth() override { return SourceBitCount(); }

    uint32_t SourceCompression() const { return sourceCompression_; }
    uint16_t SourceBitCount() const { return sourceBitCount_; }

protected:
    QString InvalidImageMessage() const override { return QStringLiteral("Bitmap image is not valid"); }

private:
    uint32_t sourceCompression_ = 0;
    uint16_t sourceBitCount_ = 0;
};

// Registers the class for "bmp" with the picture holder and the format registry.
void RegisterQvBmpGraphic();
void UnregisterQvBmpGraphic();
