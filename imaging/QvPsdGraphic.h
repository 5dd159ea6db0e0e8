#pragma once
// TQvPsdGraphic: Photoshop files, read only, as 32-bit DIB pictures made from the merged image
// that a file stores after its layers. Used by one thread at a time, like every picture.

#include "imaging/QvDibGraphic.h"
#include "imaging/QvPsdBase.h"

TESSARO_DECLARE_EXCEPTION(EQvPSDGraphicException, Exception);

class TQvPsdGraphic : public TQvDibGraphic {
public:
    TQvPsdGraphic() = default;
    const char* className() const override { return "TQvPsdGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvPsdGraphic>(); }

    using TQvDibGraphic::Assign;
    void Assign(const TPersistent* Source) override;
    // The file must start at the stream's position.
    void LoadFromStream(TStream* Stream) override;
    bool CanLoadFromStream(TStream* Stream) override;
    TGraphicCapabilities GetCapabilities() override { return 0; }
    QString GetFormatName() override { return QStringLiteral("PSD"); }
    TStrings* GetFormatDetails() override;

    int Depth() const { return depth_; }
    uint8_t ColorMode() const { return colorMode_; }
    uint8_t CompressionType() const { return compressionType_; }
    int ChannelCount() const { return channelCount_; }

private:
    int depth_ = 0;
    uint8_t colorMode_ = 0;
    uint8_t compressionType_ = 0;
    int channelCount_ = 0;
};

void RegisterQvPsdGraphic();
void UnregisterQvPsdGraphic();
