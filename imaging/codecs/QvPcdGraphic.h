#pragma once
// TQvPCDGraphic: Photo CD image packs, read only, as 32-bit DIB pictures at 1536 x 1024 (turned
// when the pack says so). Used by one thread at a time, like every picture.

#include "imaging/core/QvDibGraphic.h"
#include "imaging/codecs/QvPcdCodec.h"

class TQvPCDGraphic : public TQvDibGraphic {
public:
    TQvPCDGraphic() = default;
    const char* className() const override { return "TQvPCDGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvPCDGraphic>(); }

    // The pack starts at the stream's position; the picture keeps its image when loading fails.
    void LoadFromStream(TStream* Stream) override;
    bool CanLoadFromStream(TStream* Stream) override { return PcdCanLoadFromStream(Stream); }
    QString GetFormatName() override { return QStringLiteral("PCD"); }
    TStrings* GetFormatDetails() override;

    // Index into the size table of the size to decode.
    uint8_t Resolution() const { return resolution_; }

private:
    uint8_t resolution_ = 3;
};

void RegisterQvPcdGraphic();
void UnregisterQvPcdGraphic();
