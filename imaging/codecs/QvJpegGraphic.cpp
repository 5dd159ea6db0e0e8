/*
 * Loads and saves JPEG pictures through the graphics module's bound libjpeg functions. TJpegRecord
 * owns one decompressor or compressor, collects the module's error message through its callback
 * and turns any failed status into an exception. A load adapts the stream to IStream, reads the
 * header, refuses oversized images, chooses the output colour space and a reduction scale, starts
 * decompression and reads the output size again. ReadRows then fills a new image row by row and
 * can be stopped between rows. A save repacks each row into RGB or grey bytes and writes it.
 */
#include "imaging/codecs/QvJpegGraphic.h"

#include "imaging/codecs/QvExifThumbReader.h"
#include "imaging/core/PictureLoadSize.h"
#include "imaging/core/PictureLoadWarnings.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvGraphicUtils.h"
#include "imaging/codecs/QvJpegDLLVirtual.h"
#include "platform/com/StreamAdapter.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One libjpeg record of the graphics module (a decompressor or a compressor) with its error
// manager, released on every path. The one place where a module status becomes an exception:
// the module hands libjpeg's message to OnError before the failing call returns.
template <bool Compress>
class TJpegRecord {
public:
    TJpegRecord()
        : f_(QvJpegDLLVirtual::Functions())
    {
        // Passing this as client data lets OnError fill this object's message_; a throw here skips
        // the destructor, which is harmless because a failed init leaves both handles null.
        Check((Compress ? f_.jpeg_init_compress : f_.jpeg_init_decompress)(&errors_, &record_, &OnError, this));
    }
    // The done function ignores null handles, so this is also correct after a partly failed init.
    ~TJpegRecord() { (Compress ? f_.jpeg_compress_done : f_.jpeg_decompress_done)(errors_, record_); }
    TJpegRecord(const TJpegRecord&) = delete;
    TJpegRecord& operator=(const TJpegRecord&) = delete;

    void* Handle() const { return record_; }
    const QvJpegDLLVirtual::TFunctions& F() const { return f_; }

    // The first warning libjpeg gave, empty when there was none.
    QString Warning() const
    {
        char warning[QVJ_MESSAGE_LENGTH] = {};
        // A positive count means the buffer was filled; a count of zero leaves the result empty.
        return f_.jpeg_get_warning(record_, warning) > 0 ? QString::fromLatin1(warning) : QString();
    }

    // Any status other than QVJ_OK throws, using the message OnError stored before the failing
    // call returned.
    void Check(int32_t status) const
    {
        if (status == QVJ_OK)
            return;
        // No message means the module could not even allocate its records.
        throw EQvJpegGraphicException(message_[0] ? QString::fromLatin1(message_)
                                                  : QStringLiteral("Insufficient memory"));
    }

private:
    // Copies at most QVJ_MESSAGE_LENGTH - 1 bytes and forces the last byte to zero, so message_
    // always stays zero-terminated.
    static void OnError(void* client, const char* message)
    {
        char* target = static_cast<TJpegRecord*>(client)->message_;
        std::strncpy(target, message, QVJ_MESSAGE_LENGTH - 1);
        target[QVJ_MESSAGE_LENGTH - 1] = 0;
    }

    // Refers to the table that Functions returns, so it is valid only while the module stays
    // loaded.
    const QvJpegDLLVirtual::TFunctions& f_;
    void* errors_ = nullptr;
    void* record_ = nullptr;
    // Stays empty until the module reports an error; Check replaces an empty message with
    // "Insufficient memory".
    char message_[QVJ_MESSAGE_LENGTH] = {};
};

using TDecompressor = TJpegRecord<false>;
using TCompressor = TJpegRecord<true>;

// Indexed by libjpeg's colour-space numbers 0-5; callers map any other number to index 0.
const char* const kColorSpaceNames[] = {"Unknown", "Grayscale", "RGB", "YCbCr", "CMYK", "YCCK (CMYK)"};

// JFIF density to dots per inch: unit 1 is already per inch, unit 2 per centimetre; any other
// unit gives no resolution.
uint16_t DensityToDpi(uint8_t unit, uint16_t density)
{
    if (unit == 1)
        return density;
    // Example: 118 dots per cm gives Round(299.72) = 300 dpi; very large densities are capped at
    // 65535.
    if (unit == 2)
        return uint16_t(std::min<int64_t>(Round(density * 2.54), 65535));
    return 0;
}

// Grey rows and colour rows go straight into the image as 8-bit grey and BGRA; CMYK rows pass
// through a separate buffer.
enum class TRowPath { Grey, Colour, Cmyk };

// Inverted CMYK (as common editors write it): 255 means no ink, so each colour is its
// component scaled by the black one.
void InvertedCmykToBgra(const uint8_t* source, uint32_t* target, int width)
{
    for (int x = 0; x < width; ++x, source += 4) {
        const uint32_t k = source[3];
        // Example: a first component of 200 with black 128 gives 200 * 128 / 255 = 100. Component
        // 0 lands in bits 16-23, component 1 in bits 8-15 and component 2 in bits 0-7, with alpha
        // 255.
        target[x] = 0xFF000000u | (source[0] * k / 255) << 16 | (source[1] * k / 255) << 8 | (source[2] * k / 255);
    }
}

// The largest of libjpeg's reductions 1/2, 1/4, 1/8 whose result still covers `least`; 1 for none.
uint32_t ReducedScale(int width, int height, const TSize& least)
{
    // Trying 8 first makes the first match the largest reduction. Sizes are rounded up, as in
    // UnreducedSize. Example: 4000 x 3000 with a least size of 600 x 400 fails at 8 (500 x 375)
    // and returns 4 (1000 x 750).
    for (uint32_t denom = 8; denom > 1; denom /= 2) {
        const int64_t w = (int64_t(width) + denom - 1) / denom, h = (int64_t(height) + denom - 1) / denom;
        if (w >= int64_t(least.cx) && h >= int64_t(least.cy))
            return denom;
    }
    return 1;
}

} // namespace

HRESULT TQvJpegGraphic::QueryInterface(REFIID iid, void** object)
{
    // A null object pointer skips both checks and goes to the base class.
    if (object && iid == ITerminable::IID) {
        *object = static_cast<ITerminable*>(this);
        return S_OK;
    }
    if (object && iid == IThumbnailSource::IID) {
        *object = static_cast<IThumbnailSource*>(this);
        return S_OK;
    }
    return TQvDibGraphic::QueryInterface(iid, object);
}

void TQvJpegGraphic::Assign(const TPersistent* Source)
{
    // Only another JPEG picture passes on its save settings and colour space; load sizes and the
    // file size are not copied.
    if (const auto* jpeg = dynamic_cast<const TQvJpegGraphic*>(Source)) {
        quality_ = jpeg->quality_;
        progressive_ = jpeg->progressive_;
        optimizeCoding_ = jpeg->optimizeCoding_;
        colorSpace_ = jpeg->colorSpace_;
    }
    TQvDibGraphic::Assign(Source);
}

bool TQvJpegGraphic::CanLoadFromStream(TStream* Stream)
{
    uint8_t head[20] = {};
    const int64_t got = Stream->Read(head, sizeof head);
    // Seeking back by the bytes actually read leaves the stream where it was, even when it is
    // shorter than 20 bytes.
    Stream->Seek(-got, TSeekOrigin::soCurrent);
    // Needs 11 bytes: the start-of-image and APP0 markers, the two-byte segment length, then
    // "JFIF" with its zero, which the five-byte compare includes. A file whose first segment is
    // not APP0 is refused.
    return got >= 11 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE0
        && std::memcmp(head + 6, "JFIF", 5) == 0;
}

TStrings* TQvJpegGraphic::GetFormatDetails()
{
    TStrings* details = TQvDibGraphic::GetFormatDetails();
    details->Clear();
    // YCbCr, the usual case, adds no detail line; numbers above 5 are shown as Unknown.
    if (colorSpace_ != QVJ_CS_YCBCR)
        details->Add(QString::fromLatin1(kColorSpaceNames[colorSpace_ <= QVJ_CS_YCCK ? colorSpace_ : 0]));
    return details;
}

void TQvJpegGraphic::LoadFromStream(TStream* Stream)
{
    // Declared before the decompressor so that it is destroyed after it, because the source
    // manager does not keep its own reference to the stream.
    const ComPtr<IStream> adapter = ComPtr<IStream>::Adopt(new TStreamAdapter(Stream));
    TDecompressor jpeg;
    const auto& f = jpeg.F();
    void* const record = jpeg.Handle();
    jpeg.Check(f.jpeg_stdio_src(record, adapter.Get()));
    jpeg.Check(f.jpeg_read_header(record, 1));

    int32_t width = 0, height = 0, components = 0, fileColorSpace = 0;
    uint8_t densityUnit = 0;
    uint16_t xDensity = 0, yDensity = 0;
    f.jpeg_get_info(record, &width, &height, &components, &densityUnit, &xDensity, &yDensity, &fileColorSpace);
    // Numbers outside 0-5 are stored as 0.
    colorSpace_ = uint8_t(fileColorSpace >= 0 && fileColorSpace <= QVJ_CS_YCCK ? fileColorSpace : 0);
    // Refused before libjpeg sets up its buffers, which for a progressive file hold the whole image.
    if (!ImageSizeAllowed(width, height))
        throw EQvJpegGraphicException(InvalidImageMessage());
    // Recorded before any reduction, so UnreducedSize can compare the decoded size with it.
    fileImageSize_ = TSize{width, height};

    // Colour rows come out of libjpeg in the pixel buffer's own byte order, straight into the
    // image; grey rows are grey pixels already; only CMYK needs a row of its own to convert.
    TRowPath path = TRowPath::Colour;
    // RGB, YCbCr and unknown colour spaces all decode straight to BGRA.
    int32_t outColorSpace = QVJ_CS_EXT_BGRA;
    if (fileColorSpace == QVJ_CS_GRAYSCALE) {
        path = TRowPath::Grey;
        outColorSpace = QVJ_CS_GRAYSCALE;
    } else if (fileColorSpace == QVJ_CS_CMYK || fileColorSpace == QVJ_CS_YCCK) {
        path = TRowPath::Cmyk;
        outColorSpace = QVJ_CS_CMYK;
    }
    f.jpeg_set_out_colorspace(record, outColorSpace);
    // The scale must be set before decompression starts.
    f.jpeg_set_scale(record, LoadScale(width, height));
    jpeg.Check(f.jpeg_start_decompress(record));
    // Once decompression has started, this reports the reduced output size and the output
    // component count.
    f.jpeg_get_info(record, &width, &height, &components, &densityUnit, &xDensity, &yDensity, &fileColorSpace);

    TDibPixelFormat format;
    if (components == 1)
        format = TDibPixelFormat::dpf8BitGray;
    else if (components == 3 || components == 4)
        format = TDibPixelFormat::dpf32Bit;
    else
        throw EQvJpegGraphicException(QStringLiteral("Unsupported JPEG sample component count: %1").arg(components));
    // The colour path writes rows straight into 32-bit pixels, so it needs four components per
    // pixel.
    if (path == TRowPath::Colour && components != 4)
        throw EQvJpegGraphicException(QStringLiteral("Unsupported JPEG sample component count: %1").arg(components));

    // The callback sends each status through this record's Check so that its error message is
    // used.
    ReadRows(record, width, height, format, DensityToDpi(densityUnit, xDensity), DensityToDpi(densityUnit, yDensity),
             path == TRowPath::Cmyk, [&jpeg](int32_t status) { jpeg.Check(status); });
    // A damaged file that libjpeg finished in grey still loads; whoever shows it says why.
    if (const QString warning = jpeg.Warning(); !warning.isEmpty())
        TPictureLoadWarningScope::Report(warning);
}

void TQvJpegGraphic::ReadRows(void* record, int width, int height, TDibPixelFormat format, uint16_t xDpi,
                              uint16_t yDpi, bool cmyk, const std::function<void(int32_t)>& check)
{
    const auto& f = QvJpegDLLVirtual::Functions();
    // Each path out of the try block, normal or thrown, ends with exactly one EndUpdate.
    BeginUpdate();
    // Declared outside the try block so the handler knows the first row that was not written.
    int y = 0;
    try {
        // libjpeg writes every row, so the buffer is not cleared first.
        NewUnclearedImage(width, height, format, nullptr, xDpi, yDpi);
        // Four bytes per pixel for CMYK rows; empty on the other paths.
        std::vector<uint8_t> buffer(cmyk ? size_t(width) * 4 : 0);
        for (; y < height; ++y) {
            // Checked before each row, so a Terminate from another thread takes effect at the next
            // row boundary.
            if (Terminated())
                throw EQvTerminateException(
                    QStringLiteral("%1: image loading terminated").arg(QString::fromLatin1(className())));
            auto* line = static_cast<uint8_t*>(ScanLine(y));
            uint8_t* row = cmyk ? buffer.data() : line;
            uint32_t read = 0;
            // One row per call; the returned row count is not checked.
            check(f.jpeg_read_scanlines(record, &row, 1, &read));
            if (cmyk)
                InvertedCmykToBgra(row, reinterpret_cast<uint32_t*>(line), width);
        }
        check(f.jpeg_finish_decompress(record));
    } catch (...) {
        // A partly loaded picture shows nothing of what the memory held before.
        if (!Empty())
            for (int rest = y; rest < height; ++rest)
                std::memset(ScanLine(rest), 0, size_t(BytesPerRow()));
        EndUpdate();
        throw;
    }
    EndUpdate();
}

uint32_t TQvJpegGraphic::LoadScale(int width, int height) const
{
    uint32_t scale = 1;
    // Each size request that is set proposes a reduction, and the largest denominator wins; with
    // no request set the result is 1.
    if (minimumLoadSize_.cx > 0 && minimumLoadSize_.cy > 0)
        scale = ReducedScale(width, height, minimumLoadSize_);
    if (fittedLoadSize_.cx > 0 && fittedLoadSize_.cy > 0) {
        // Twice the fitted size keeps what Lanczos3 makes of it as good as from the whole picture.
        TRect fit;
        CalcFitRectByFlags(width, height, fittedLoadSize_.cx, fittedLoadSize_.cy, 0x0A, fit);
        // Example: 4000 x 3000 fitted to 800 x 600 asks to cover 1600 x 1200, which allows 2 (2000
        // x 1500) but not 4.
        scale = std::max(scale, ReducedScale(width, height, TSize{2 * fit.Width(), 2 * fit.Height()}));
    }
    const TSize shown = TPictureLoadSizeScope::LeastSizeFor(TSize{width, height});
    // A zero size means no scope asks for a reduction.
    if (shown.cx > 0 && shown.cy > 0)
        scale = std::max(scale, ReducedScale(width, height, shown));
    return scale;
}

TSize TQvJpegGraphic::UnreducedSize()
{
    const TSize own{Width(), Height()};
    // Example: a 1001 x 750 file decoded at 1/8 is 126 x 94 (both rounded up), which matches here
    // and gives back 1001 x 750. An image of any other size reports its own size.
    for (int64_t denom = 2; denom <= 8; denom *= 2)
        if ((fileImageSize_.cx + denom - 1) / denom == own.cx && (fileImageSize_.cy + denom - 1) / denom == own.cy)
            return fileImageSize_;
    return own;
}

void TQvJpegGraphic::SaveToStream(TStream* Stream)
{
    // Declared before the compressor so that the stream outlives the destination manager that uses
    // it.
    const ComPtr<IStream> adapter = ComPtr<IStream>::Adopt(new TStreamAdapter(Stream));
    int components = 3;
    int32_t colorSpace = QVJ_CS_RGB;
    int sourceBytesPerPixel = 4;
    switch (PixelFormat()) {
    case TDibPixelFormat::dpf8BitGray:
        components = 1;
        colorSpace = QVJ_CS_GRAYSCALE;
        sourceBytesPerPixel = 1;
        break;
    case TDibPixelFormat::dpf24Bit:
        sourceBytesPerPixel = 3;
        break;
    case TDibPixelFormat::dpf32Bit:
        break;
    default:
        throw EQvJpegGraphicException(QStringLiteral("JPEG image must be TrueColor or Grayscale"));
    }
    const int width = Width();
    const int height = Height();
    // Holds one packed row: width x 1 bytes for grey, width x 3 for colour.
    std::vector<uint8_t> buffer(size_t(std::max(width, 0)) * size_t(components));

    TCompressor jpeg;
    const auto& f = jpeg.F();
    void* const record = jpeg.Handle();
    jpeg.Check(f.jpeg_stdio_dest(record, adapter.Get()));
    // Density unit 1 marks the picture's resolutions as dots per inch.
    jpeg.Check(f.jpeg_set_info(record, width, height, components, 1, XResolution(), YResolution(), colorSpace,
                               quality_, progressive_ ? 1 : 0, optimizeCoding_ ? 1 : 0));
    jpeg.Check(f.jpeg_start_compress(record, 1));
    for (int y = 0; y < height; ++y) {
        const auto* line = static_cast<const uint8_t*>(ConstScanLine(y));
        if (components == 1) {
            std::memcpy(buffer.data(), line, size_t(width));
        } else if (sourceBytesPerPixel == 4) {
            BgraRowToRgb(line, buffer.data(), width);  // the fourth byte is dropped
        } else {
            // 24-bit rows are copied, then red and blue are swapped in place.
            std::memcpy(buffer.data(), line, size_t(width) * 3);
            SwapRedBlue24(buffer.data(), width);
        }
        uint8_t* row = buffer.data();
        uint32_t written = 0;
        // Writes one row per call.
        jpeg.Check(f.jpeg_write_scanlines(record, &row, 1, &written));
    }
    jpeg.Check(f.jpeg_finish_compress(record));
}

void TQvJpegGraphic::LoadThumbnail(TStream* Stream)
{
    TExifThumbReader reader;
    reader.ReadThumbnail(Stream);
    // Decodes the thumbnail stream as a full load, so this picture's image, colour space and file
    // size become the thumbnail's.
    LoadFromStream(reader.Thumbnail());
}

void RegisterQvJpegGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvJpegGraphic>();
    const QString description = QStringLiteral("JPEG images");
    for (const char* extension : {"jpg", "jpeg", "jpe"})
        TPicture::RegisterFileFormat(QString::fromLatin1(extension), description, graphicClass);
    // The file formats are registered on every call, but the registry entry is added only once, so
    // a second call adds no duplicate.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(graphicClass, MakeGUID("{6B56FBE1-DC10-4A9A-AC6C-C84D28BBB08E}"),
                                       QStringLiteral("jpg;jpeg;jpe"), description);
}

void UnregisterQvJpegGraphic()
{
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvJpegGraphic>());
}
