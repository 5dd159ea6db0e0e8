#pragma once
// The GIF picture: a GIF file ("87a" or "89a", one or more frames) held as a picture of the
// component library. Each frame keeps its compressed data exactly as read and decodes it into a
// paletted bitmap only when it is first drawn; a frame made from a bitmap is compressed only when
// the picture is saved, so loading and saving an unedited file never re-encodes it.
//
// TQvGifGraphic (QvGifGraphic.h) adds animation and is the class registered for ".gif" files. A
// picture and its frames are used by one thread at a time. Decoding a frame reports its progress
// (starting, the percentage of the data consumed, ending) and encoding one its rows through the
// picture's OnProgress, on the thread that does the work. Failures raise
// EInvalidGraphicOperation with the format's messages.

#include "imaging/codecs/QvGifFormat.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class TQvBaseGifGraphic;

// The global data of a file, shared by pictures assigned from one another.
struct TGIFData {
    QList<QByteArray> Comments;
    uint8_t AspectRatio = 0;
    int ColorBits = 0;
    int ColorResolution = 0;
    TGifColorTable GlobalTable;
};

// The compressed data and colour table of one frame, shared by frames assigned from one another.
// An empty CodeStream means the frame comes from a bitmap and is encoded when saved.
struct TGIFItem {
    QByteArray CodeStream;
    int Width = 0;
    int Height = 0;
    uint8_t Flags = 0;
    int ColorBits = 0;
    TGifColorTable ColorTable;
};

class TQvGIFFrame : public TPersistent {
public:
    explicit TQvGIFFrame(TQvBaseGifGraphic* owner);
    ~TQvGIFFrame() override;
    TQvGIFFrame(const TQvGIFFrame&) = delete;
    TQvGIFFrame& operator=(const TQvGIFFrame&) = delete;
    const char* className() const override { return "TQvGIFFrame"; }

    // From another frame (shares its data), a GIF picture (its current frame, or frame 0), any other
    // picture (becomes this frame's bitmap) or nothing (an empty frame).
    void Assign(const TPersistent* Source) override;

    TQvBaseGifGraphic* Owner() const { return owner_; }
    // The decoded frame (1 or 8 bits per pixel with the frame's palette), built on first use;
    // empty for a 0 x 0 frame.
    TBitmap* Bitmap();
    // 1 bit per pixel, 1 where the pixel has the transparent index; null when no pixel has it.
    TBitmap* Mask();
    int Width() const;
    int Height() const;
    const TGIFItem& Item() const { return *item_; }

    QList<TGifExtension>& Extensions() { return extensions_; }
    const QList<TGifExtension>& Extensions() const { return extensions_; }
    TPoint Offset() const { return offset_; }
    void SetOffset(TPoint value);
    bool Interlaced() const { return interlaced_; }
    bool Corrupted() const { return corrupted_; }
    bool GreyMapping() const { return greyMapping_; }
    TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor value);
    int TransparentIndex() const { return transparentIndex_; }
    // Milliseconds.
    uint16_t Delay() const { return delay_; }
    void SetDelay(uint16_t value) { delay_ = value; }
    uint8_t DisposalMethod() const { return disposalMethod_; }
    void SetDisposalMethod(uint8_t value);
    bool OwnColors() const { return ownColors_; }

    // Draws the frame stretched into Rect; with `transparent` and a mask the pixels with the
    // transparent index leave the canvas as it was.
    void Draw(TCanvas* Canvas, const TRect& Rect, bool transparent);
    // The decoded frame ready for painting (the transparent index with alpha 0 when `transparent`
    // and the frame has a mask); null for an empty frame.
    const QImage* PaintImage(bool transparent);

protected:
    void AssignTo(TPersistent* Dest) const override;

private:
    friend class TQvBaseGifGraphic;
    void Reset();
    void BuildBitmap();
    // The frame's data as the file layer sees it.
    TGifFrame ToGifFrame() const;
    void FromGifFrame(const TGifFrame& frame);
    // Encodes the bitmap into the frame's compressed data ("No GIF Data to write" without one).
    void Encode();

    TQvBaseGifGraphic* owner_;
    std::unique_ptr<TBitmap> bitmap_;
    std::unique_ptr<TBitmap> mask_;
    QImage paintOpaque_;
    QImage paintTransparent_;
    std::shared_ptr<const TGIFItem> item_;
    QList<TGifExtension> extensions_;
    TPoint offset_;
    bool interlaced_ = false;
    bool corrupted_ = false;
    bool greyMapping_ = false;
    TColor transparentColor_ = GifNoColor;
    int transparentIndex_ = -1;
    uint16_t delay_ = 0;
    uint8_t disposalMethod_ = 0;
    bool ownColors_ = false;
};

class TQvBaseGifGraphic : public TGraphic {
public:
    TQvBaseGifGraphic();
    ~TQvBaseGifGraphic() override;
    TQvBaseGifGraphic(const TQvBaseGifGraphic&) = delete;
    TQvBaseGifGraphic& operator=(const TQvBaseGifGraphic&) = delete;
    const char* className() const override { return "TQvBaseGifGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvBaseGifGraphic>(); }

    void Assign(const TPersistent* Source) override;
    template <class T>
        requires std::is_base_of_v<TPersistent, T>
    void Assign(const T* Source) { Assign(static_cast<const TPersistent*>(Source)); }
    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    // True when the other picture is a GIF picture sharing this picture's global data.
    bool Equals(const TGraphic* Graphic) const;
    bool GetEmpty() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    bool GetTransparent() const override;
    // Raise "Cannot change the Size of a GIF image".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Form streaming: a 32-bit byte count, then the file.
    void ReadData(TStream* Stream);
    void WriteData(TStream* Stream);
    // Reads the file from the stream's position to its end.
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;
    void LoadFromClipboardFormat(uint16_t Format, const QImage& Data) override;
    void SaveToClipboardFormat(uint16_t& Format, QImage& Data) override;

    // Appends a frame assigned from the picture and makes it current; returns its index.
    virtual int AddFrame(TGraphic* Graphic);
    // An empty picture (no change notification).
    void Clear();

    int FrameCount() const { return int(frames_.size()); }
    TQvGIFFrame* Frames(int Index) const { return frames_.at(size_t(Index)).get(); }
    int CurrentFrame() const { return currentFrame_; }
    // Clamped to -1 .. FrameCount() - 1; a change notifies.
    void SetCurrentFrame(int Index);
    // 0 unknown, 1 "87a", 2 "89a".
    int Version() const { return version_; }
    int LogicalWidth() const { return logicalWidth_; }
    int LogicalHeight() const { return logicalHeight_; }
    TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor value) { backgroundColor_ = value; }
    bool LoopEnabled() const { return loopEnabled_; }
    void SetLoopEnabled(bool value) { loopEnabled_ = value; }
    int LoopCount() const { return loopCount_; }
    void SetLoopCount(int value) { loopCount_ = value; }
    const TGIFData& Data() const { return *data_; }
    const QList<QByteArray>& Comments() const { return data_->Comments; }
    void SetComments(const QList<QByteArray>& lines);

    // Changes with every change of the frames or the global data (not with the current frame).
    uint64_t ContentVersion() const { return contentVersion_; }

protected:
    void AssignTo(TPersistent* Dest) const override;
    // The frame shown: the current one, or frame 0 when there is none; null without frames.
    TQvGIFFrame* ShownFrame() const;

private:
    friend class TQvGIFFrame;
    void ReadBytes(const QByteArray& bytes);
    // Encodes frames made from bitmaps and builds the file.
    QByteArray FileBytes();
    void RecomputeScreenSize();
    void ContentChanged() { ++contentVersion_; }
    // The progress event of the frames' decoding and encoding (nothing to redraw, no message).
    void ReportProgress(TProgressStage stage, int percent) { Progress(this, stage, uint8_t(percent), false, TRect{}, QString()); }

    std::shared_ptr<TGIFData> data_;
    int version_ = 0;
    std::vector<std::unique_ptr<TQvGIFFrame>> frames_;
    int currentFrame_ = -1;
    int logicalWidth_ = 0;
    int logicalHeight_ = 0;
    TColor backgroundColor_ = GifNoColor;
    bool loopEnabled_ = false;
    int loopCount_ = 1;
    uint64_t contentVersion_ = 0;
};
