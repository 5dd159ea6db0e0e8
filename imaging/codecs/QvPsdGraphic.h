#pragma once
// TQvPsdGraphic: Photoshop files, read only, as 32-bit DIB pictures made from the merged image
// that a file stores after its layers; its thumbnail source is the JPEG thumbnail of the file's
// image resources. Used by one thread at a time, like every picture; only Terminate
// (ITerminable) may be called from another thread, to stop a running load before its next row.

#include "foundation/documents/QvInterfaces.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/codecs/QvPsdBase.h"

#include <atomic>

TESSARO_DECLARE_EXCEPTION(EQvPSDGraphicException, Exception);

class TQvPsdGraphic : public TQvDibGraphic, public ITerminable, public IThumbnailSource {
public:
    TQvPsdGraphic() = default;
    const char* className() const override { return "TQvPsdGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvPsdGraphic>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    using TQvDibGraphic::Assign;
    void Assign(const TPersistent* Source) override;
    // The file must start at the stream's position.
    void LoadFromStream(TStream* Stream) override;
    bool CanLoadFromStream(TStream* Stream) override;
    TGraphicCapabilities GetCapabilities() override { return 0; }
    QString GetFormatName() override { return QStringLiteral("PSD"); }
    TStrings* GetFormatDetails() override;

    // ITerminable.
    void Terminate() override { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() override { return terminated_.load(std::memory_order_relaxed); }
    // IThumbnailSource: the file's JPEG thumbnail, parsed from the stream's position;
    // EQvPSDGraphicException "PSD image does not contain thumbnail" when it has none.
    void LoadThumbnail(TStream* Stream) override;

    int Depth() const { return depth_; }
    uint8_t ColorMode() const { return colorMode_; }
    uint8_t CompressionType() const { return compressionType_; }
    int ChannelCount() const { return channelCount_; }

private:
    int depth_ = 0;
    uint8_t colorMode_ = 0;
    uint8_t compressionType_ = 0;
    int channelCount_ = 0;
    std::atomic<bool> terminated_{false};
};

void RegisterQvPsdGraphic();
void UnregisterQvPsdGraphic();
