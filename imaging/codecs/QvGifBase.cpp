/*
 * Holds GIF pictures as a shared header block plus a list of frames. Each frame keeps its LZW code
 * stream and decodes it to a bitmap only when first asked. ReadBytes parses a file into TGifFrame
 * records that FromGifFrame turns into frames; FileBytes encodes any frame that has a bitmap but
 * no code stream, then hands all frames to WriteGif. data_ is shared between copies and replaced,
 * not changed in place, so Equals can compare pointers. Frames report changes to their owner
 * through ContentChanged and RecomputeScreenSize.
 */
#include "imaging/codecs/QvGifBase.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

[[noreturn]] void Fail(const char* message)
{
    throw EInvalidGraphicOperation(QString::fromLatin1(message));
}

std::shared_ptr<const TGIFItem> EmptyItem()
{
    // One shared empty item stands for every frame without data, so item_ always points at an
    // item.
    static const auto empty = std::make_shared<const TGIFItem>();
    return empty;
}

// The logical screen an animation may have whatever its frames cover (one megapixel).
constexpr int64_t kScreenWithoutFrames = 1048576;

QRgb OpaqueRgb(uint32_t rgb) { return 0xFF000000u | rgb; }

// A decoded frame as an image for the bitmap: 1 bit stays 1 bit, 4 and 8 bits become 8 bits.
QImage ImageOfRaw(const TRawImage& raw)
{
    const bool mono = raw.BitsPerPixel == 1;
    QImage image(raw.Width, raw.Height, mono ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (image.isNull())
        throw EOutOfResources(QStringLiteral("Out of resources"));
    QList<QRgb> colors;
    for (const uint32_t rgb : raw.Palette)
        colors.append(OpaqueRgb(rgb));
    image.setColorTable(colors);
    for (int y = 0; y < raw.Height; ++y) {
        const uint8_t* src = raw.ScanLine(y);
        uint8_t* dst = image.scanLine(y);
        // 4-bit rows are unpacked to one index per byte, high nibble first: packed byte 0x3A gives
        // pixels 3 then 10.
        if (raw.BitsPerPixel == 4) {
            for (int x = 0; x < raw.Width; ++x)
                dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
        } else {
            // 1- and 8-bit rows are copied as they are, up to the shorter of the two row strides,
            // so neither row is overrun.
            std::memcpy(dst, src, size_t(std::min<int64_t>(raw.BytesPerRow, image.bytesPerLine())));
        }
    }
    return image;
}

// The image with a palette of its own colours when it has at most 256 of them (no quantising
// then); otherwise the image unchanged.
QImage ExactIndexed(const QImage& source)
{
    // Comparing in RGB32 makes colours equal whatever the source format; indices are handed out in
    // order of first appearance along the rows.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QImage indexed(image.width(), image.height(), QImage::Format_Indexed8);
    if (image.isNull() || indexed.isNull())
        return source;
    QHash<QRgb, int> indexOf;
    QList<QRgb> colors;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            auto it = indexOf.constFind(row[x]);
            if (it == indexOf.cend()) {
                // A 257th distinct colour abandons the attempt and returns the original, leaving
                // the reduction to the caller.
                if (colors.size() == 256)
                    return source;
                it = indexOf.insert(row[x], int(colors.size()));
                colors.append(row[x]);
            }
            out[x] = uint8_t(*it);
        }
    }
    indexed.setColorTable(colors);
    return indexed;
}

// A 1- or 8-bit bitmap image as the encoder takes it; other formats are first reduced to 8 bits
// (the grey reduction when `grey`).
TRawImage RawOfImage(QImage image, bool grey)
{
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_Indexed8) {
        if (grey) {
            // Grey mode maps each pixel to its grey level under a 256-entry ramp, so index i is
            // the colour (i,i,i).
            const QImage levels = image.convertToFormat(QImage::Format_Grayscale8);
            image = QImage(levels.width(), levels.height(), QImage::Format_Indexed8);
            QList<QRgb> greys(256);
            for (int i = 0; i < 256; ++i)
                greys[i] = qRgb(i, i, i);
            image.setColorTable(greys);
            for (int y = 0; y < levels.height(); ++y)
                std::memcpy(image.scanLine(y), levels.constScanLine(y), size_t(levels.width()));
        } else {
            // An exact palette is tried first; only images with more than 256 colours go through
            // Qt's own reduction to 8 bits.
            image = ExactIndexed(image);
            if (image.format() != QImage::Format_Indexed8)
                image = image.convertToFormat(QImage::Format_Indexed8);
        }
    }
    if (image.isNull())
        Fail("GIF image encoding error");
    const int bits = image.format() == QImage::Format_Mono ? 1 : 8;
    TRawImage raw;
    AllocateRawImage(raw, image.width(), image.height(), bits);
    // The palette is padded with black to 2 or 256 entries, and the top byte of each colour is
    // masked off.
    raw.Palette.assign(size_t(1) << bits, 0);
    const QList<QRgb> colors = image.colorTable();
    for (qsizetype i = 0; i < std::min<qsizetype>(colors.size(), qsizetype(raw.Palette.size())); ++i)
        raw.Palette[size_t(i)] = colors[i] & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(raw.ScanLine(y), image.constScanLine(y),
                    size_t(std::min<int64_t>(raw.BytesPerRow, image.bytesPerLine())));
    return raw;
}

} // namespace

// ---- TQvGIFFrame -------------------------------------------------------------------------------

TQvGIFFrame::TQvGIFFrame(TQvBaseGifGraphic* owner) : owner_(owner), item_(EmptyItem()) {}

TQvGIFFrame::~TQvGIFFrame() = default;

// A frame with a bitmap but no code stream, such as one built from another graphic and not yet
// encoded, measures its bitmap; otherwise the item's stored size is used.
int TQvGIFFrame::Width() const { return bitmap_ && item_->CodeStream.isEmpty() ? bitmap_->Width() : item_->Width; }

int TQvGIFFrame::Height() const
{
    return bitmap_ && item_->CodeStream.isEmpty() ? bitmap_->Height() : item_->Height;
}

// Changes of what the frame shows reach the owner, whose composed frames depend on them.
void TQvGIFFrame::SetOffset(TPoint value)
{
    offset_ = value;
    if (owner_)
        owner_->ContentChanged();
}

void TQvGIFFrame::SetTransparentColor(TColor value)
{
    transparentColor_ = value;
    if (owner_)
        owner_->ContentChanged();
}

void TQvGIFFrame::SetDisposalMethod(uint8_t value)
{
    disposalMethod_ = value;
    if (owner_)
        owner_->ContentChanged();
}

void TQvGIFFrame::Reset()
{
    // Returns to the empty state; ownColors_ and greyMapping_ are kept.
    bitmap_.reset();
    mask_.reset();
    paintOpaque_ = QImage();
    paintTransparent_ = QImage();
    item_ = EmptyItem();
    extensions_.clear();
    offset_ = TPoint();
    interlaced_ = false;
    corrupted_ = false;
    transparentColor_ = GifNoColor;
    transparentIndex_ = -1;
    delay_ = 0;
    disposalMethod_ = 0;
}

void TQvGIFFrame::Assign(const TPersistent* Source)
{
    if (auto* frame = dynamic_cast<const TQvGIFFrame*>(Source)) {
        // Self-assignment returns early and skips the owner notification.
        if (frame == this)
            return;
        item_ = frame->item_;
        // Colour-table ownership carries over only between frames of the same owner; a frame from
        // another graphic uses its own table, since this owner's global table may differ.
        ownColors_ = frame->owner_ == owner_ ? frame->ownColors_ : true;
        offset_ = frame->offset_;
        interlaced_ = frame->interlaced_;
        transparentIndex_ = frame->transparentIndex_;
        transparentColor_ = frame->transparentColor_;
        delay_ = frame->delay_;
        disposalMethod_ = frame->disposalMethod_;
        corrupted_ = frame->corrupted_;
        greyMapping_ = frame->greyMapping_;
        // item_ is shared, because items are replaced and never modified in this file, while
        // bitmaps and masks are copied.
        bitmap_.reset();
        mask_.reset();
        if (frame->bitmap_) {
            bitmap_ = std::make_unique<TBitmap>();
            bitmap_->Assign(frame->bitmap_.get());
        }
        if (frame->mask_) {
            mask_ = std::make_unique<TBitmap>();
            mask_->Assign(frame->mask_.get());
        }
        paintOpaque_ = frame->paintOpaque_;
        paintTransparent_ = frame->paintTransparent_;
        extensions_ = frame->extensions_;
    } else if (auto* gif = dynamic_cast<const TQvBaseGifGraphic*>(Source)) {
        // A whole GIF supplies its shown frame, or empties this frame when it has none.
        if (TQvGIFFrame* shown = gif->ShownFrame())
            Assign(shown);
        else
            Reset();
    } else if (auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
        Reset();
        if (!graphic->Empty()) {
            auto bitmap = std::make_unique<TBitmap>();
            if (auto* platformBitmap = dynamic_cast<const TBitmap*>(graphic)) {
                bitmap->Assign(platformBitmap);
            } else {
                // Graphics other than platform bitmaps are drawn onto a 32-bit bitmap of their own
                // size.
                bitmap->SetPixelFormat(TPixelFormat::pf32bit);
                bitmap->SetSize(graphic->Width(), graphic->Height());
                const_cast<TGraphic*>(graphic)->Draw(bitmap->Canvas(), Rect(0, 0, graphic->Width(), graphic->Height()));
            }
            bitmap_ = std::move(bitmap);
        }
    } else if (!Source) {
        Reset();
    } else {
        // Unknown sources go to the base and return without telling the owner.
        TPersistent::Assign(Source);
        return;
    }
    // A new size or offset can move the logical screen, so it is recomputed before the change
    // notice.
    if (owner_) {
        owner_->RecomputeScreenSize();
        owner_->ContentChanged();
    }
}

void TQvGIFFrame::AssignTo(TPersistent* Dest) const
{
    if (auto* gif = dynamic_cast<TQvBaseGifGraphic*>(Dest)) {
        gif->Assign(this);
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(Dest)) {
        // Any other graphic receives the decoded bitmap, built here if needed; this is why const
        // is cast away.
        graphic->Assign(const_cast<TQvGIFFrame*>(this)->Bitmap());
        return;
    }
    TPersistent::AssignTo(Dest);
}

TGifFrame TQvGIFFrame::ToGifFrame() const
{
    // Combines the item's fields with the frame's own settings into the record that the codec
    // functions read and write.
    TGifFrame frame;
    frame.CodeStream = item_->CodeStream;
    frame.Left = offset_.X;
    frame.Top = offset_.Y;
    frame.Width = item_->Width;
    frame.Height = item_->Height;
    frame.Flags = item_->Flags;
    frame.ColorBits = item_->ColorBits;
    frame.ColorTable = item_->ColorTable;
    frame.OwnColors = ownColors_;
    frame.Interlaced = interlaced_;
    frame.Corrupted = corrupted_;
    frame.Extensions = extensions_;
    frame.TransparentColor = transparentColor_;
    frame.TransparentIndex = transparentIndex_;
    frame.Delay = delay_;
    frame.DisposalMethod = disposalMethod_;
    return frame;
}

void TQvGIFFrame::FromGifFrame(const TGifFrame& frame)
{
    auto item = std::make_shared<TGIFItem>();
    item->CodeStream = frame.CodeStream;
    item->Width = frame.Width;
    item->Height = frame.Height;
    item->Flags = frame.Flags;
    item->ColorBits = frame.ColorBits;
    item->ColorTable = frame.ColorTable;
    item_ = std::move(item);
    // Any decoded bitmap and paint image are dropped, so the next Bitmap() decodes the new code
    // stream.
    bitmap_.reset();
    mask_.reset();
    paintOpaque_ = QImage();
    paintTransparent_ = QImage();
    offset_ = TPoint{frame.Left, frame.Top};
    ownColors_ = frame.OwnColors;
    interlaced_ = frame.Interlaced;
    corrupted_ = frame.Corrupted;
    extensions_ = frame.Extensions;
    transparentColor_ = frame.TransparentColor;
    transparentIndex_ = frame.TransparentIndex;
    // The delay is clamped to the 16-bit field: 70000 becomes 65535.
    delay_ = uint16_t(std::min(frame.Delay, 65535));
    disposalMethod_ = frame.DisposalMethod;
}

void TQvGIFFrame::BuildBitmap()
{
    auto bitmap = std::make_unique<TBitmap>();
    std::unique_ptr<TBitmap> mask;
    // A frame with no size or no code stream gets an empty bitmap and no mask.
    if (item_->Width > 0 && item_->Height > 0 && !item_->CodeStream.isEmpty()) {
        bool damaged = false;
        // The decoder's progress goes out through the owner's progress event.
        TLzwProgress progress;
        if (owner_) {
            owner_->ReportProgress(TProgressStage::psStarting, 0);
            progress = [this](int percent) { owner_->ReportProgress(TProgressStage::psRunning, percent); };
        }
        const TRawImage raw = DecodeGifFrame(ToGifFrame(), &damaged, progress);
        if (owner_)
            owner_->ReportProgress(TProgressStage::psEnding, 100);
        // This only sets corrupted_; a clean decode does not clear earlier damage.
        corrupted_ = corrupted_ || damaged;
        const QImage image = ImageOfRaw(raw);
        bitmap->SetImage(image);
        // The index must fit the frame's depth: with 4 bits only 0..15 can be transparent, and any
        // other value gives no mask.
        if (transparentIndex_ >= 0 && transparentIndex_ < (1 << raw.BitsPerPixel)) {
            // Mask rows: 1 where the pixel has the transparent index.
            QImage bits(raw.Width, raw.Height, QImage::Format_Mono);
            if (bits.isNull())
                throw EOutOfResources(QStringLiteral("Out of resources"));
            bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            bits.fill(0);
            bool any = false;
            for (int y = 0; y < raw.Height; ++y) {
                uint8_t* row = bits.scanLine(y);
                for (int x = 0; x < raw.Width; ++x)
                    if (int(raw.PixelValue(x, y)) == transparentIndex_) {
                        // Mono rows are most significant bit first: pixel x=10 sets bit 0x20 of
                        // byte 1.
                        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                        any = true;
                    }
            }
            // A transparent index that no pixel uses leaves mask_ null, and PaintImage then draws
            // opaque.
            if (any) {
                mask = std::make_unique<TBitmap>();
                mask->SetImage(bits);
            }
        }
    }
    bitmap_ = std::move(bitmap);
    mask_ = std::move(mask);
}

TBitmap* TQvGIFFrame::Bitmap()
{
    // Decodes lazily; the result is kept until Reset, Assign or FromGifFrame drops it.
    if (!bitmap_)
        BuildBitmap();
    return bitmap_.get();
}

TBitmap* TQvGIFFrame::Mask()
{
    // Called for its side effect, because the mask is built together with the bitmap.
    Bitmap();
    return mask_.get();
}

const QImage* TQvGIFFrame::PaintImage(bool transparent)
{
    TBitmap* bitmap = Bitmap();
    if (bitmap->Empty())
        return nullptr;
    // Both paint images are cached and cleared by Reset and FromGifFrame; Assign copies them from
    // the source.
    if (paintOpaque_.isNull())
        paintOpaque_ = bitmap->Image();
    // Opaque drawing is used when transparency is off, there is no mask, or the index lies outside
    // the colour table.
    if (!transparent || !mask_ || transparentIndex_ < 0 || transparentIndex_ >= paintOpaque_.colorCount())
        return &paintOpaque_;
    if (paintTransparent_.isNull()) {
        // The transparent index as a fully transparent palette entry draws exactly through the mask.
        QImage image = paintOpaque_;
        image.setColor(transparentIndex_, qRgba(0, 0, 0, 0));
        paintTransparent_ = image;
    }
    return &paintTransparent_;
}

void TQvGIFFrame::Draw(TCanvas* Canvas, const TRect& Rect, bool transparent)
{
    if (!Canvas || !Canvas->Handle() || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    const QImage* image = PaintImage(transparent);
    if (!image)
        return;
    // The transparent copy is drawn with source-over so its clear entries show what lies beneath;
    // the painter's previous mode is restored afterwards.
    if (image == &paintTransparent_) {
        QPainter* painter = Canvas->Handle();
        const QPainter::CompositionMode mode = painter->compositionMode();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->drawImage(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), *image);
        painter->setCompositionMode(mode);
        return;
    }
    DrawImagePlain(Canvas->Handle(), Rect, *image, false);
}

void TQvGIFFrame::Encode()
{
    // Only a frame holding a non-empty bitmap can be encoded.
    if (!bitmap_ || bitmap_->Empty())
        Fail("No GIF Data to write");
    TGifFrame frame = ToGifFrame();
    TLzwProgress progress;
    if (owner_)
        progress = [this](int percent) { owner_->ReportProgress(TProgressStage::psRunning, percent); };
    // EncodeGifFrame fills the code stream, size, colour bits and table of the record, which then
    // become a fresh item.
    EncodeGifFrame(frame, RawOfImage(bitmap_->Image(), greyMapping_), progress);
    auto item = std::make_shared<TGIFItem>();
    item->CodeStream = frame.CodeStream;
    item->Width = frame.Width;
    item->Height = frame.Height;
    item->ColorBits = frame.ColorBits;
    item->ColorTable = frame.ColorTable;
    item_ = std::move(item);
    // Matches the freshly written stream, which is neither interlaced nor damaged.
    interlaced_ = false;
    corrupted_ = false;
}

// ---- TQvBaseGifGraphic -------------------------------------------------------------------------

TQvBaseGifGraphic::TQvBaseGifGraphic() : data_(std::make_shared<TGIFData>())
{
    // Clear sets the empty defaults; drawing with transparency is switched on.
    Clear();
    SetTransparent(true);
}

TQvBaseGifGraphic::~TQvBaseGifGraphic() = default;

void TQvBaseGifGraphic::Clear()
{
    // data_ is replaced rather than emptied, so graphics still sharing the old block keep their
    // comments and tables.
    data_ = std::make_shared<TGIFData>();
    frames_.clear();
    currentFrame_ = -1;
    backgroundColor_ = GifNoColor;
    loopCount_ = 1;
    loopEnabled_ = false;
    version_ = 0;
    logicalWidth_ = 0;
    logicalHeight_ = 0;
    ContentChanged();
}

TQvGIFFrame* TQvBaseGifGraphic::ShownFrame() const
{
    if (frames_.empty())
        return nullptr;
    // An out-of-range current index, such as -1, falls back to the first frame.
    return currentFrame_ >= 0 && currentFrame_ < FrameCount() ? frames_[size_t(currentFrame_)].get() : frames_[0].get();
}

void TQvBaseGifGraphic::SetComments(const QList<QByteArray>& lines)
{
    // Copy-on-write: changing a copy leaves other holders of the old block untouched and makes
    // Equals see the difference.
    auto data = std::make_shared<TGIFData>(*data_);
    data->Comments = lines;
    data_ = std::move(data);
    ContentChanged();
}

void TQvBaseGifGraphic::Assign(const TPersistent* Source)
{
    if (auto* gif = dynamic_cast<const TQvBaseGifGraphic*>(Source)) {
        if (gif == this)
            return;
        // The header block is shared, not copied; later edits replace it.
        data_ = gif->data_;
        version_ = gif->version_;
        backgroundColor_ = gif->backgroundColor_;
        loopCount_ = gif->loopCount_;
        loopEnabled_ = gif->loopEnabled_;
        frames_.clear();
        for (const auto& source : gif->frames_) {
            frames_.push_back(std::make_unique<TQvGIFFrame>(this));
            frames_.back()->Assign(source.get());
            // The frame's Assign forces own colours because the source's owner differs; restoring
            // the flag keeps frames on the global table that this graphic now shares.
            frames_.back()->ownColors_ = source->ownColors_;
        }
        logicalWidth_ = gif->logicalWidth_;
        logicalHeight_ = gif->logicalHeight_;
        currentFrame_ = gif->currentFrame_;
    } else if (auto* frame = dynamic_cast<const TQvGIFFrame*>(Source)) {
        // The global values are copied before Clear replaces data_; comments are not brought
        // along.
        auto data = std::make_shared<TGIFData>();
        if (frame->owner_) {
            const TGIFData& global = *frame->owner_->data_;
            data->AspectRatio = global.AspectRatio;
            data->ColorBits = global.ColorBits;
            data->ColorResolution = global.ColorResolution;
            data->GlobalTable = global.GlobalTable;
        }
        Clear();
        data_ = std::move(data);
        frames_.push_back(std::make_unique<TQvGIFFrame>(this));
        frames_.back()->Assign(frame);
        currentFrame_ = 0;
        // A graphic built from one frame or bitmap is at least version 1; AddFrame raises it to 2
        // once there are several frames.
        if (version_ == 0)
            version_ = 1;
    } else if (auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
        Clear();
        AddFrame(const_cast<TBitmap*>(bitmap));
    } else if (!Source) {
        Clear();
    } else {
        TGraphic::Assign(Source);
        return;
    }
    ContentChanged();
    Changed(this);
}

void TQvBaseGifGraphic::AssignTo(TPersistent* Dest) const
{
    if (auto* gif = dynamic_cast<TQvBaseGifGraphic*>(Dest)) {
        gif->Assign(this);
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(Dest)) {
        // With no frames the other graphic is assigned null.
        if (TQvGIFFrame* frame = ShownFrame())
            graphic->Assign(frame);
        else
            graphic->Assign(static_cast<const TPersistent*>(nullptr));
        return;
    }
    TGraphic::AssignTo(Dest);
}

int TQvBaseGifGraphic::AddFrame(TGraphic* Graphic)
{
    frames_.push_back(std::make_unique<TQvGIFFrame>(this));
    try {
        frames_.back()->Assign(Graphic);
    } catch (...) {
        // A failed copy removes the half-made frame and recomputes the screen, so the screen again
        // covers only the remaining frames.
        frames_.pop_back();
        RecomputeScreenSize();
        throw;
    }
    // The new frame becomes the current one, and its index is returned.
    currentFrame_ = FrameCount() - 1;
    if (version_ == 0)
        version_ = 1;
    if (FrameCount() > 1)
        version_ = 2;
    ContentChanged();
    return currentFrame_;
}

void TQvBaseGifGraphic::RecomputeScreenSize()
{
    // The screen reaches the furthest right and bottom edge of any frame: frames at (0,0) 10x10
    // and (5,8) 20x4 give 25x12; no frames give 0x0.
    int width = 0, height = 0;
    for (const auto& frame : frames_) {
        width = std::max(width, frame->offset_.X + frame->Width());
        height = std::max(height, frame->offset_.Y + frame->Height());
    }
    logicalWidth_ = width;
    logicalHeight_ = height;
}

bool TQvBaseGifGraphic::Equals(const TGraphic* Graphic) const
{
    auto* gif = dynamic_cast<const TQvBaseGifGraphic*>(Graphic);
    // Equal only when both hold the same header block, as after Assign between graphics; frames
    // are not compared.
    return gif && gif->data_ == data_;
}

bool TQvBaseGifGraphic::GetEmpty() const
{
    TQvGIFFrame* frame = ShownFrame();
    if (!frame)
        return true;
    // Not empty when the shown frame has a non-empty bitmap or a code stream to decode; the bitmap
    // is not built just for this check.
    if (frame->bitmap_ && !frame->bitmap_->Empty())
        return false;
    return frame->item_->CodeStream.isEmpty();
}

int TQvBaseGifGraphic::GetWidth() const
{
    // Size is that of the current frame, not the logical screen; with currentFrame_ at -1 it is 0
    // even though ShownFrame falls back to frame 0.
    if (GetEmpty() || currentFrame_ < 0 || currentFrame_ >= FrameCount())
        return 0;
    return frames_[size_t(currentFrame_)]->Width();
}

int TQvBaseGifGraphic::GetHeight() const
{
    if (GetEmpty() || currentFrame_ < 0 || currentFrame_ >= FrameCount())
        return 0;
    return frames_[size_t(currentFrame_)]->Height();
}

bool TQvBaseGifGraphic::GetTransparent() const
{
    if (!TGraphic::GetTransparent())
        return false;
    // Transparent only when the flag is set and at least one frame has a transparent colour.
    return std::any_of(frames_.cbegin(), frames_.cend(),
                       [](const auto& frame) { return frame->transparentColor_ != GifNoColor; });
}

// Resizing always raises EInvalidGraphicOperation.
void TQvBaseGifGraphic::SetWidth(int) { Fail("Cannot change the Size of a GIF image"); }

void TQvBaseGifGraphic::SetHeight(int) { Fail("Cannot change the Size of a GIF image"); }

void TQvBaseGifGraphic::Draw(TCanvas* Canvas, const TRect& Rect)
{
    if (currentFrame_ < 0 || currentFrame_ >= FrameCount())
        return;
    TQvGIFFrame* frame = frames_[size_t(currentFrame_)].get();
    // Only the current frame is drawn, with no offset and no composing of earlier frames;
    // transparency needs both the graphic's flag and the frame's colour.
    frame->Draw(Canvas, Rect, TGraphic::GetTransparent() && frame->transparentColor_ != GifNoColor);
}

void TQvBaseGifGraphic::SetCurrentFrame(int Index)
{
    // Clamped to -1..FrameCount-1: with 3 frames, 7 gives 2 and -5 gives -1; no change means no
    // Changed event.
    const int index = std::clamp(Index, -1, FrameCount() - 1);
    if (index == currentFrame_)
        return;
    currentFrame_ = index;
    Changed(this);
}

void TQvBaseGifGraphic::ReadBytes(const QByteArray& bytes)
{
    Clear();
    TGifFile file;
    // Only EInvalidGraphicOperation is held back so partial data can be kept; other exceptions
    // leave the graphic cleared.
    std::exception_ptr failure;
    try {
        ReadGif(bytes, file);
    } catch (const EInvalidGraphicOperation&) {
        failure = std::current_exception();
    }
    // Whatever was read whole is kept, also when the rest of the file failed.
    auto data = std::make_shared<TGIFData>();
    data->Comments = file.Comments;
    data->AspectRatio = file.AspectRatio;
    data->ColorBits = file.ColorBits;
    data->ColorResolution = file.ColorResolution;
    data->GlobalTable = file.GlobalTable;
    data_ = std::move(data);
    version_ = file.Version;
    logicalWidth_ = file.LogicalWidth;
    logicalHeight_ = file.LogicalHeight;
    backgroundColor_ = file.BackgroundColor;
    loopEnabled_ = file.LoopEnabled;
    loopCount_ = file.LoopCount;
    // An animation is shown at the logical screen's size, which must fit under the pixel ceiling
    // as every frame does. The screen is only a claim of the header: beyond one megapixel it may
    // not exceed what its frames cover together, which their data bounds.
    int64_t covered = 0;
    for (const TGifFrame& frame : std::as_const(file.Frames))
        covered += int64_t(frame.Width) * frame.Height;
    // Sizes of 0 count as 1, so the area check still applies.
    const int64_t screenWidth = std::max(file.LogicalWidth, 1), screenHeight = std::max(file.LogicalHeight, 1);
    // Only complete multi-frame files are checked. Two 100x100 frames cover 20000 pixels, so a
    // 2000x2000 screen exceeds max(20000, 1048576) and is refused, while 1000x1000 passes.
    if (!failure && file.Frames.size() > 1
        && (!ImageSizeAllowed(screenWidth, screenHeight)
            || screenWidth * screenHeight > std::max<int64_t>(covered, kScreenWithoutFrames))) {
        // Clearing before raising drops the header values just stored.
        Clear();
        Fail("GIF encoded data is corrupt");
    }
    for (const TGifFrame& source : std::as_const(file.Frames)) {
        frames_.push_back(std::make_unique<TQvGIFFrame>(this));
        frames_.back()->FromGifFrame(source);
    }
    ContentChanged();
    if (!frames_.empty())
        currentFrame_ = 0;
    // A partial file keeps its frames and raises the read error after Changed, without decoding
    // any frame.
    if (failure) {
        Changed(this);
        std::rethrow_exception(failure);
    }
    // Decodes the first frame now, so its bitmap and mask are ready when loading returns.
    if (!frames_.empty())
        frames_[0]->Bitmap();
    Changed(this);
}

void TQvBaseGifGraphic::LoadFromStream(TStream* Stream) { ReadBytes(Stream->ReadAll()); }

void TQvBaseGifGraphic::ReadData(TStream* Stream)
{
    uint32_t count = 0;
    // The data is prefixed by a 4-byte count in host byte order, as WriteData writes it; a count
    // beyond the stream's remaining bytes fails before allocating.
    Stream->ReadBuffer(&count, 4);
    if (int64_t(count) > Stream->Size() - Stream->Position())
        Fail("Stream read error");
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    Stream->ReadBuffer(bytes.data(), count);
    ReadBytes(bytes);
}

QByteArray TQvBaseGifGraphic::FileBytes()
{
    if (frames_.empty())
        Fail("No GIF Data to write");
    for (auto& frame : frames_) {
        // Frames that already have a code stream keep it unchanged; only frames without one are
        // encoded.
        if (!frame->item_->CodeStream.isEmpty())
            continue;
        frame->Encode();
        // The first encoded frame's table becomes the global one when there is none; frames
        // encoded after it then carry their own table.
        if (data_->GlobalTable.Count == 0) {
            auto data = std::make_shared<TGIFData>(*data_);
            data->GlobalTable = frame->item_->ColorTable;
            data->ColorBits = frame->item_->ColorBits;
            data_ = std::move(data);
            frame->ownColors_ = false;
        } else {
            frame->ownColors_ = true;
        }
        RecomputeScreenSize();
        ContentChanged();
    }

    TGifFile file;
    file.Version = version_;
    file.LogicalWidth = logicalWidth_;
    file.LogicalHeight = logicalHeight_;
    file.AspectRatio = data_->AspectRatio;
    file.ColorBits = data_->ColorBits;
    file.ColorResolution = data_->ColorResolution;
    file.GlobalTable = data_->GlobalTable;
    file.BackgroundColor = backgroundColor_;
    file.LoopEnabled = loopEnabled_;
    file.LoopCount = loopCount_;
    file.Comments = data_->Comments;
    for (const auto& frame : frames_)
        file.Frames.append(frame->ToGifFrame());
    const QByteArray bytes = WriteGif(file);
    // The writer brought the graphic control blocks, the version and the screen size up to date.
    version_ = file.Version;
    logicalWidth_ = file.LogicalWidth;
    logicalHeight_ = file.LogicalHeight;
    // Extensions are copied back by position, matching file.Frames built in frame order above.
    for (size_t i = 0; i < frames_.size(); ++i)
        frames_[i]->extensions_ = file.Frames[qsizetype(i)].Extensions;
    return bytes;
}

void TQvBaseGifGraphic::SaveToStream(TStream* Stream)
{
    const QByteArray bytes = FileBytes();
    Stream->WriteBuffer(bytes.constData(), bytes.size());
}

void TQvBaseGifGraphic::WriteData(TStream* Stream)
{
    const QByteArray bytes = FileBytes();
    // Writes the 4-byte count that ReadData expects before the file bytes.
    const auto count = uint32_t(bytes.size());
    Stream->WriteBuffer(&count, 4);
    Stream->WriteBuffer(bytes.constData(), bytes.size());
}

void TQvBaseGifGraphic::LoadFromClipboardFormat(uint16_t Format, const QImage& Data)
{
    // Only bitmap clipboard data is accepted; it becomes a single-frame GIF through Assign.
    if (Format != CF_BITMAP || Data.isNull())
        throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
    TBitmap bitmap;
    bitmap.SetImage(Data);
    Assign(&bitmap);
}

void TQvBaseGifGraphic::SaveToClipboardFormat(uint16_t& Format, QImage& Data)
{
    // Only the first frame is exported, as 32-bit ARGB; with no frames, Format and Data are left
    // unchanged.
    if (frames_.empty())
        return;
    Format = CF_BITMAP;
    Data = frames_[0]->Bitmap()->Image().convertToFormat(QImage::Format_ARGB32);
}
