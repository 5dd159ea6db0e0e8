#pragma once
// TPSDDecoder: reads the sections of a Photoshop file (header, colour mode data, image resources,
// the layer section's place, image data) and decodes the merged image that follows the layers.
// Every read names the part of the file it reads, so a truncated file reports where it ended.
// The layers themselves are never parsed.
//
// One decoder per load, on the loading thread; it reads the stream it is given (not owned).

#include "imaging/core/QvCodecSupport.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <array>
#include <atomic>
#include <vector>

TESSARO_DECLARE_EXCEPTION(EPSDReadingException, Exception);

// The detail text of a colour mode ("RGB Color", ...); empty for an unknown mode.
QString PsdColorModeName(int mode);

// The 28-byte header of a thumbnail resource.
struct TPSDThumbnailHeader {
    uint32_t Format = 0;  // 1 = JPEG
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t WidthBytes = 0;
    uint32_t TotalSize = 0;
    uint32_t CompressedSize = 0;
    uint16_t BitsPerPixel = 0;
    uint16_t Planes = 0;
};

class TPSDDecoder : public TObject {
public:
    TPSDDecoder() = default;
    const char* className() const override { return "TPSDDecoder"; }

    // Parses everything up to the start of the image data, from the stream's position. Raises
    // EPSDReadingException with the format's messages.
    void ReadHeader(TStream* stream);
    // Decodes the merged image into a 32-bit picture (blue, green, red, 255). Rows decoded before a
    // failure stay in `picture`.
    void ReadImage(TRawImage& picture);
    // Makes ReadImage check the flag before each row and, once it is set, stop with
    // EQvTerminateException "<owner>: image loading terminated". The flag belongs to the caller and
    // may be set from another thread.
    void SetAbortFlag(const std::atomic<bool>* flag, const QString& owner)
    {
        abortFlag_ = flag;
        abortOwner_ = owner;
    }

    int Depth() const { return depth_; }
    int Mode() const { return mode_; }
    int Compression() const { return compression_; }
    int Channels() const { return channels_; }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    int TargetLayer() const { return targetLayer_; }
    bool HasThumbnail() const { return !thumbnail_.isEmpty(); }
    const TPSDThumbnailHeader& ThumbnailHeader() const { return thumbnailHeader_; }
    const QByteArray& ThumbnailData() const { return thumbnail_; }

private:
    void ReadChunk(void* buffer, int64_t count, const char* part);
    void SkipChunk(int64_t count, const char* part);
    uint16_t ReadU16(const char* part);
    uint32_t ReadU32(const char* part);
    void ReadColorModeData();
    void ReadImageResources();
    void CheckImageData(int used, int64_t rowBytes) const;
    void ReadResource();
    void ReadRowCounts();
    // Reads one channel's row into `row` (row bytes long).
    void ReadChannelRow(int channel, int y, std::vector<uint8_t>& packed, std::vector<uint8_t>& row);

    TStream* stream_ = nullptr;
    std::array<uint8_t, 768> colorTable_{};  // 256 reds, 256 greens, 256 blues
    int64_t layerSectionPosition_ = 0;
    int64_t layerSectionLength_ = 0;
    int64_t imageDataPosition_ = 0;
    int64_t remainingSize_ = 0;
    std::vector<int64_t> rowOffsets_;  // per channel and row, from the image data's start
    std::vector<uint16_t> rowCounts_;
    int channels_ = 0;
    int rows_ = 0;
    int columns_ = 0;
    int depth_ = 0;
    int mode_ = 0;
    int compression_ = 0;
    int targetLayer_ = 0;
    TPSDThumbnailHeader thumbnailHeader_;
    QByteArray thumbnail_;
    const std::atomic<bool>* abortFlag_ = nullptr;
    QString abortOwner_;
};
