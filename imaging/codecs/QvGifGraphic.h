#pragma once
// TQvGifGraphic: the GIF picture the program registers for ".gif" files. It animates its frames
// with a thread timer (TQvTimer), composes each frame over the frames before it by their disposal
// methods, caches the composed frame and draws it downscaled with the Lanczos3 filter.
//
// Composition is incremental: stepping to the next frame starts from the previous composed frame,
// so each step costs one frame however long the animation is.
//
// Main thread: the timer's step runs there (TQvTimer synchronises it), as do drawing and site
// notifications. A picture drawn by a worker thread (thumbnails) is used with Animate off.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "imaging/codecs/QvGifBase.h"
#include "imaging/core/QvGraphicUtils.h"

#include <QImage>
#include <QRect>

#include <memory>

class TQvTimer;

class TQvGifGraphic : public TQvBaseGifGraphic,
                      public IGraphicCapabilities,
                      public IGraphicAnimation,
                      public IMultiFrameGraphic,
                      public ISourceBitDepth,
                      public IGraphicInfo,
                      public IGraphic {
public:
    TQvGifGraphic();
    ~TQvGifGraphic() override;
    const char* className() const override { return "TQvGifGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TQvGifGraphic>(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    TESSARO_UNCOUNTED_IUNKNOWN
    // The picture as IUnknown (it has several IUnknown bases).
    IUnknown* AsUnknown() { return static_cast<IGraphic*>(this); }

    using TQvBaseGifGraphic::Assign;
    template <class T>
        requires std::is_base_of_v<TPersistent, T>
    void Assign(const T* Source) { TQvBaseGifGraphic::Assign(static_cast<const TPersistent*>(Source)); }

    // TGraphic.
    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    using TQvBaseGifGraphic::GetEmpty;
    using TQvBaseGifGraphic::GetTransparent;
    // With Animate on and more than one frame: the logical screen; else the current frame.
    int GetWidth() const override;
    int GetHeight() const override;

    // IGraphicAnimation.
    bool GetAnimate() override { return animate_; }
    void SetAnimate(bool Value) override;
    // IMultiFrameGraphic.
    int GetFrameIndex() override { return CurrentFrame(); }
    void SetFrameIndex(int Index) override { SetCurrentFrame(Index); }
    int GetFrameCount() override { return FrameCount(); }
    // ISourceBitDepth: bits of the global colour table, 0 without one.
    int GetSourceBitDepth() override;
    // IGraphicCapabilities: gcAlphaChannel when the picture is transparent.
    TGraphicCapabilities GetCapabilities() override;
    // IGraphicInfo.
    QString GetFormatName() override { return QStringLiteral("GIF"); }
    TStrings* GetFormatDetails() override;
    // IGraphicObject and IGraphic.
    IGraphicSite* GetSite() override { return site_.Get(); }
    void SetSite(IGraphicSite* Site) override { site_ = ComPtr<IGraphicSite>::Retain(Site); }
    int GetWidth() override { return static_cast<const TQvGifGraphic*>(this)->GetWidth(); }
    int GetHeight() override { return static_cast<const TQvGifGraphic*>(this)->GetHeight(); }
    void DrawToDC(HDC DC, const TRect& Rect) override;
    bool GetEmpty() override { return TQvBaseGifGraphic::GetEmpty(); }
    // An empty picture, with the change notification.
    void Clear() override { TQvBaseGifGraphic::Assign(static_cast<const TPersistent*>(nullptr)); }
    // Does nothing: a GIF picture is not built from another picture's pixels.
    void Assign(IGraphic*) override {}

    // The timer's interval for a frame: its delay within 50 .. 10000 ms; 0 outside the frame list
    // or with fewer than 2 frames.
    uint32_t FrameDelay(int Index) const;
    // Null until the animation first starts.
    const TQvTimer* AnimationTimer() const { return timer_.get(); }
    // How many frames were drawn into the composition since the picture was made (for tests of
    // the incremental composition).
    int64_t ComposedFrameDraws() const { return composedFrameDraws_; }

protected:
    void Changed(TObject* Sender) override;

private:
    struct TComposition {
        QImage canvas;   // the logical screen, background pixels fully transparent
        QImage saved;    // what the shown frame covered before it was drawn
        QRect savedRect;
        int index = -1;  // the frame shown in the canvas
        uint64_t content = 0;
        bool transparent = false;
    };

    void Step();
    void StopTimer();
    void BuildCache();
    // The composed animation at `index`, advanced from the previous composition when possible.
    const QImage& Compose(int index, int width, int height, bool transparent);
    void DrawFrameInto(QImage& canvas, int index, bool transparent);
    // Draws the frame with its top left at `at`; a frame that cannot be decoded draws nothing.
    void ComposedFrameAt(QImage& canvas, int index, TPoint at, bool transparent);
    void Dispose(TComposition& composition);

    TColor cacheKey_ = GifNoColor;
    std::unique_ptr<TBitmap> cache_;
    std::unique_ptr<TQvTimer> timer_;
    bool animate_ = false;
    TStringList formatDetails_;
    bool stepping_ = false;
    ComPtr<IGraphicSite> site_;
    std::unique_ptr<TComposition> composition_;
    int64_t composedFrameDraws_ = 0;
};

// Registers the class for "gif" with the picture holder and the format registry.
void RegisterQvGifGraphic();
void UnregisterQvGifGraphic();
