/*
 * The GIF picture that animates, composes and draws its frames. Any change goes through Changed,
 * which stops the timer, drops the drawn cache, notifies, and re-arms the timer with the current
 * frame's delay; each tick runs Step, which moves to the next frame. Draw builds the cache on
 * demand: BuildCache gets the composed frame from Compose (when animating) or draws the single
 * frame alone, then puts it on a background. Compose keeps one composition canvas between calls,
 * so a step forward redraws only the frames after the one shown.
 */
#include "imaging/codecs/QvGifGraphic.h"

#include "foundation/threads/QvTimer.h"
#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "platform/vcl/Graphics.h"

#include <QPainter>

#include <algorithm>

namespace {

// True when the frame sits at the origin and covers exactly width by height; Compose uses this to
// skip everything before a whole-screen frame that clears itself.
bool IsFullScreen(TQvGIFFrame* frame, int width, int height)
{
    return frame->Offset() == TPoint{} && frame->Width() == width && frame->Height() == height;
}

// Disposal methods 0 and 1 leave the frame on the screen; 2 clears its rectangle to the background;
// every other method restores what the frame covered.
bool StaysOnScreen(uint8_t disposal) { return disposal <= 1; }

QRect FrameRect(TQvGIFFrame* frame) { return QRect(frame->Offset().X, frame->Offset().Y, frame->Width(), frame->Height()); }

} // namespace

// The timer is made when the animation first starts, on the main thread: pictures made and drawn
// by worker threads (thumbnails) never animate and never own a timer thread.
TQvGifGraphic::TQvGifGraphic() = default;

TQvGifGraphic::~TQvGifGraphic()
{
    animate_ = false;
    // The timer is stopped, and its callback that captures this is dropped, before the timer
    // object is destroyed.
    StopTimer();
    timer_.reset();
}

void TQvGifGraphic::StopTimer()
{
    if (!timer_)
        return;
    timer_->SetEnabled(false);
    // Drops the lambda holding this, so the timer keeps no route back into a picture that is
    // stopping or being destroyed.
    timer_->SetOnTimer(nullptr);
}

HRESULT TQvGifGraphic::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The three ids share the IGraphic pointer, the same one AsUnknown returns.
    if (iid == IUnknown::IID || iid == IGraphic::IID || iid == IGraphicObject::IID)
        *object = static_cast<IGraphic*>(this);
    else if (iid == IGraphicCapabilities::IID)
        *object = static_cast<IGraphicCapabilities*>(this);
    else if (iid == IGraphicAnimation::IID)
        *object = static_cast<IGraphicAnimation*>(this);
    else if (iid == IMultiFrameGraphic::IID)
        *object = static_cast<IMultiFrameGraphic*>(this);
    else if (iid == ISourceBitDepth::IID)
        *object = static_cast<ISourceBitDepth*>(this);
    else if (iid == IGraphicInfo::IID)
        *object = static_cast<IGraphicInfo*>(this);
    else
        return E_NOINTERFACE;
    return S_OK;
}

// ---- Size, facts -------------------------------------------------------------------------------

int TQvGifGraphic::GetWidth() const
{
    // An empty picture reports 0 even while animating; without animation the base class's size is
    // used.
    if (animate_ && FrameCount() > 1)
        return GetEmpty() ? 0 : LogicalWidth();
    return TQvBaseGifGraphic::GetWidth();
}

int TQvGifGraphic::GetHeight() const
{
    if (animate_ && FrameCount() > 1)
        return GetEmpty() ? 0 : LogicalHeight();
    return TQvBaseGifGraphic::GetHeight();
}

int TQvGifGraphic::GetSourceBitDepth()
{
    const uint32_t count = Data().GlobalTable.Count;
    int bits = 0;
    // Takes the floor of log2(count): 256 entries give 8, 3 entries give 1, 1 entry gives 0.
    while (bits < 31 && (2u << bits) <= count)
        ++bits;
    return count == 0 ? 0 : bits;
}

TGraphicCapabilities TQvGifGraphic::GetCapabilities()
{
    return GetTransparent() ? GraphicCapabilitySet(gcAlphaChannel) : TGraphicCapabilities(0);
}

TStrings* TQvGifGraphic::GetFormatDetails()
{
    formatDetails_.Clear();
    if (GetTransparent())
        formatDetails_.Add(QStringLiteral("Transparent"));
    if (FrameCount() > 0 && Frames(0)->Interlaced())
        formatDetails_.Add(QStringLiteral("Interlaced"));
    if (FrameCount() > 1)
        formatDetails_.Add(QStringLiteral("Animated"));
    return &formatDetails_;
}

// ---- Animation ---------------------------------------------------------------------------------

uint32_t TQvGifGraphic::FrameDelay(int Index) const
{
    if (Index < 0 || Index >= FrameCount() || FrameCount() < 2)
        return 0;
    // Out-of-range delays are pulled in: a delay of 0 runs at 50 ms, one of 20000 at 10000 ms.
    return std::clamp<uint32_t>(Frames(Index)->Delay(), 50, 10000);
}

void TQvGifGraphic::SetAnimate(bool Value)
{
    if (Value == animate_)
        return;
    animate_ = Value;
    if (Value) {
        // Turning animation on needs no frame change; Changed alone starts the timer.
        Changed(this);
        return;
    }
    // Showing frame 0 stops the timer; when frame 0 is already current the change must still be
    // announced, or the timer would go on stepping.
    const int before = CurrentFrame();
    SetCurrentFrame(0);
    if (CurrentFrame() == before)
        Changed(this);
}

void TQvGifGraphic::Changed(TObject* Sender)
{
    StopTimer();
    cache_.reset();
    cacheKey_ = GifNoColor;
    // While Step is running only the site is told, so it can redraw; any other change takes the
    // base class's notification.
    if (stepping_ && site_)
        site_->Changed();
    else
        TQvBaseGifGraphic::Changed(Sender);
    // The timer is re-armed on every change with the current frame's delay, so each shown frame
    // gets its own interval.
    if (animate_ && FrameCount() >= 2 && CurrentFrame() >= 0) {
        if (!timer_) {
            timer_ = std::make_unique<TQvTimer>(nullptr);
            timer_->SetEnabled(false);
        }
        timer_->SetInterval(FrameDelay(CurrentFrame()));
        timer_->SetOnTimer([this](TObject*) { Step(); });
        timer_->SetEnabled(true);
    }
}

void TQvGifGraphic::Step()
{
    // The timer stays off while stepping, and the guard clears stepping_ even if SetCurrentFrame
    // throws.
    StopTimer();
    struct Stepping {
        bool& flag;
        explicit Stepping(bool& f) : flag(f) { flag = true; }
        ~Stepping() { flag = false; }
    } stepping(stepping_);
    const int next = CurrentFrame() + 1;
    // Wraps after the last frame: with 5 frames, frame 4 steps to 0.
    SetCurrentFrame(next >= FrameCount() ? 0 : next);
}

// ---- Composition -------------------------------------------------------------------------------

void TQvGifGraphic::DrawFrameInto(QImage& canvas, int index, bool transparent)
{
    ComposedFrameAt(canvas, index, Frames(index)->Offset(), transparent);
}

void TQvGifGraphic::ComposedFrameAt(QImage& canvas, int index, TPoint at, bool transparent)
{
    TQvGIFFrame* frame = Frames(index);
    const QImage* image = nullptr;
    try {
        // The transparent picture is asked for only when the caller wants transparency and the
        // frame has a transparent colour.
        image = frame->PaintImage(transparent && frame->TransparentColor() != GifNoColor);
    } catch (const EInvalidGraphicOperation&) {
        // A frame that cannot be decoded (no colour table) shows nothing; the others still play.
        image = nullptr;
    }
    if (!image)
        return;
    // Counts only frames actually drawn, so a frame that failed to decode is not counted.
    ++composedFrameDraws_;
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(at.X, at.Y), *image);
}

void TQvGifGraphic::Dispose(TComposition& composition)
{
    TQvGIFFrame* frame = Frames(composition.index);
    const uint8_t disposal = frame->DisposalMethod();
    if (StaysOnScreen(disposal))
        return;
    QPainter painter(&composition.canvas);
    // Source mode makes the transparent fill and the restored pixels replace what is there instead
    // of blending over it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (disposal == 2)
        painter.fillRect(FrameRect(frame), Qt::transparent);
    else if (!composition.saved.isNull())
        painter.drawImage(composition.savedRect.topLeft(), composition.saved);
}

const QImage& TQvGifGraphic::Compose(int index, int width, int height, bool transparent)
{
    TComposition* c = composition_.get();
    // Reuse needs the same content version, transparency and size, and a shown frame no later than
    // the one asked for. Going backwards, or any mismatch, rebuilds from a fresh canvas.
    const bool reusable = c && c->content == ContentVersion() && c->transparent == transparent
                       && c->canvas.width() == width && c->canvas.height() == height && c->index >= 0
                       && c->index <= index;
    if (reusable && c->index == index)
        return c->canvas;

    int from = 0;
    if (reusable) {
        // Onwards from the frame shown now: its disposal, then the frames in between.
        Dispose(*c);
        // Example: frame 3 shown, frame 5 asked: frame 3 is disposed, frame 4 is replayed, then
        // frame 5 is drawn.
        from = c->index + 1;
        // Not reusable again until the new frame is in.
        c->index = -1;
    } else {
        composition_ = std::make_unique<TComposition>();
        c = composition_.get();
        c->content = ContentVersion();
        c->transparent = transparent;
        c->canvas = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (c->canvas.isNull())
            throw EOutOfResources(QStringLiteral("Out of resources"));
        c->canvas.fill(Qt::transparent);
        // A whole-screen frame that clears itself leaves only background: start after it.
        for (int i = index - 1; i >= 1; --i)
            if (Frames(i)->DisposalMethod() == 2 && IsFullScreen(Frames(i), width, height)) {
                from = i + 1;
                break;
            }
    }
    // Frames in between are replayed by their disposal: lasting ones are drawn, disposal 2 only
    // clears its rectangle (drawing then clearing would leave the same pixels), and restoring
    // frames are skipped because their restore undoes them.
    for (int i = from; i < index; ++i) {
        TQvGIFFrame* frame = Frames(i);
        if (StaysOnScreen(frame->DisposalMethod())) {
            DrawFrameInto(c->canvas, i, transparent);
        } else if (frame->DisposalMethod() == 2) {
            QPainter painter(&c->canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(FrameRect(frame), Qt::transparent);
        }
    }
    // The frame shown now; keep what it covers when it is to be restored afterwards.
    TQvGIFFrame* shown = Frames(index);
    // Cleared on every call so that Dispose never restores a copy taken for an earlier frame.
    c->saved = QImage();
    c->savedRect = QRect();
    if (!StaysOnScreen(shown->DisposalMethod()) && shown->DisposalMethod() != 2) {
        c->savedRect = FrameRect(shown).intersected(c->canvas.rect());
        if (!c->savedRect.isEmpty())
            c->saved = c->canvas.copy(c->savedRect);
    }
    DrawFrameInto(c->canvas, index, transparent);
    c->index = index;
    return c->canvas;
}

void TQvGifGraphic::BuildCache()
{
    cache_ = std::make_unique<TBitmap>();
    cacheKey_ = GifNoColor;
    const int width = GetWidth(), height = GetHeight();
    // Clamps the current frame to the last one.
    const int index = std::min(CurrentFrame(), FrameCount() - 1);
    // An unknown frame or a disallowed size leaves the cache as a new empty bitmap, which Draw
    // then skips.
    if (index < 0 || !ImageSizeAllowed(width, height))
        return;
    const bool transparent = GetTransparent();
    TQvGIFFrame* current = Frames(index);

    QImage composed;
    if (animate_ && FrameCount() >= 2) {
        composed = Compose(index, width, height, transparent);
    } else {
        composed = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (composed.isNull())
            throw EOutOfResources(QStringLiteral("Out of resources"));
        composed.fill(Qt::transparent);
        // Without animation the canvas has the current frame's size, so the frame goes at the
        // origin and not at its offset.
        ComposedFrameAt(composed, index, TPoint{}, transparent);
    }

    // The background: the site's colour, else transparent for a transparent frame, else the
    // picture's background colour (the window colour when it has none).
    TColor fill = site_ ? site_->GetBackgroundColor() : clNone;
    if (fill == clNone && current->TransparentColor() != GifNoColor && transparent) {
        // A set cacheKey_ tells Draw that the cache has real alpha and must be blended, not
        // copied.
        cacheKey_ = current->TransparentColor();
        cache_->SetImage(composed.convertToFormat(QImage::Format_ARGB32));
        return;
    }
    if (fill == clNone)
        fill = BackgroundColor() != GifNoColor ? BackgroundColor() : clWindow;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        throw EOutOfResources(QStringLiteral("Out of resources"));
    // The opaque background goes down first and the composed frame is blended over it by the
    // painter's default mode.
    image.fill(QColor::fromRgb(0xFF000000u | ColorToRGBValue(fill)));
    {
        QPainter painter(&image);
        painter.drawImage(QPoint(0, 0), composed);
    }
    cache_->SetImage(image);
}

void TQvGifGraphic::Draw(TCanvas* Canvas, const TRect& Rect)
{
    if (CurrentFrame() < 0 || !Canvas || !Canvas->Handle() || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    if (!cache_)
        BuildCache();
    if (cache_->Empty())
        return;
    const QImage& image = cache_->Image();
    // Transparent caches are stretched into Rect with SourceOver and the canvas's composition mode
    // is put back. Opaque caches are drawn plain when Rect is at least their size, and scaled down
    // with Lanczos3 otherwise.
    if (cacheKey_ != GifNoColor && GetTransparent()) {
        QPainter* painter = Canvas->Handle();
        const QPainter::CompositionMode mode = painter->compositionMode();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->drawImage(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), image);
        painter->setCompositionMode(mode);
    } else if (Rect.Width() >= image.width() && Rect.Height() >= image.height()) {
        DrawImagePlain(Canvas->Handle(), Rect, image, false);
    } else {
        auto adapter = MakeComObject<TQvBitmapAdapter>(cache_.get(), false);
        DrawAntiAliased(Canvas, Rect, adapter.Get(), TResampleFilter::rfLanczos3);
    }
}

void TQvGifGraphic::DrawToDC(HDC DC, const TRect& Rect)
{
    // Wraps the device context in a TCanvas just for this one draw.
    TCanvas canvas(DC);
    Draw(&canvas, Rect);
}

// ---- Registration ------------------------------------------------------------------------------

void RegisterQvGifGraphic()
{
    const TGraphicClass graphicClass = GraphicClassOf<TQvGifGraphic>();
    TPicture::RegisterFileFormat(QStringLiteral("gif"), QStringLiteral("GIF Images"), graphicClass);
    // The format registry entry is added only when missing, so repeated registration makes no
    // duplicate.
    if (!GraphicFormats()->FindByClass(graphicClass))
        GraphicFormats()->InsertFormat(graphicClass, MakeGUID("{F3C3D7E6-1442-4EFD-B67B-279FA9E9D211}"),
                                       QStringLiteral("gif"), QStringLiteral("GIF Images"));
}

void UnregisterQvGifGraphic()
{
    TPicture::UnregisterGraphicClass(GraphicClassOf<TQvGifGraphic>());
}
