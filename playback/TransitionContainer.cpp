/*
 * Shows a content change as an animation. StartTransition paints the site into the old picture and
 * copies it into the work picture. It then hides the site while the owner fills it, paints the new
 * picture, and hands all three pictures to the effect, whose Execute runs on a TTransitionThread.
 * The effect writes the work picture under the process-wide work lock and reports changed
 * rectangles through TTransitionSiteLink. FrameChanged merges these into one posted repaint, and
 * paintEvent copies the work picture to the screen under the same lock. When the thread ends,
 * TransitionEnded shows the site again, and StopTransition terminates, waits for, finalises and
 * releases the effect.
 */
#include "playback/TransitionContainer.h"

#include "foundation/threads/QvThread.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/dialogs/Dialogs.h"

#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>

namespace {

// A function-local static, so the lock exists on first use from any thread and is shared by every
// container in the process.
std::mutex& workBitmapMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Wraps the picture's own memory without copying, so drawing into the image changes
// picture.pixels. The image must not outlive that vector, which PreparePicture may reallocate.
QImage viewOf(TTransitionPicture& picture)
{
    // Format_RGB32 keeps every drawn pixel opaque, as plain drawing on the original platform.
    const TTransitionBitmap& b = picture.bitmap;
    return QImage(b.Bits, b.Width, b.Height, b.Stride, QImage::Format_RGB32);
}

// From this size on a frame's copy bypasses the cache: the window's pixels are next read by the
// screen, not by this process, and a frame of the screen's size would only push out of the cache
// the pictures the effect reads for its next frame.
constexpr size_t kStreamedCopyBytes = size_t(1) << 20;

// With SSE2, copies 4 bytes at a time until the destination is 16-byte aligned, as
// _mm_stream_si128 requires, then copies 64-byte blocks and hands the rest to memcpy. Example: a
// 1000-byte row starting 8 bytes past alignment copies 8 bytes, then 960 in 15 blocks, then 32 by
// memcpy.
void CopyRowStreamed(uchar* to, const uchar* from, size_t bytes)
{
#if defined(__SSE2__)
    while (bytes >= 4 && (reinterpret_cast<uintptr_t>(to) & 15) != 0) {
        std::memcpy(to, from, 4);
        to += 4, from += 4, bytes -= 4;
    }
    for (; bytes >= 64; to += 64, from += 64, bytes -= 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
#endif
    // Without SSE2 this is the whole copy.
    std::memcpy(to, from, bytes);
}

// Streamed stores are weakly ordered: they must be visible before the picture is handed on.
void StreamedCopiesDone()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Copies the parts of the work picture straight into the pixels the painter paints on (the
// window's backing store), when that is a 32-bit picture of the same layout drawn 1:1. Saves
// QPainter's row-by-row path, which costs a full frame's copy through the cache per frame.
bool CopyIntoPaintDevice(QPainter& painter, const QRegion& area, const TTransitionBitmap& work)
{
    QPaintEngine* engine = painter.paintEngine();
    // Only the raster engine painting into a QImage exposes writable pixels. Any other engine or
    // device returns false, and the caller falls back to drawImage.
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    // Both formats hold 32 bits per pixel, so rows copy byte for byte. A device pixel ratio other
    // than 1 would need scaling.
    if ((target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied)
        || target->devicePixelRatio() != 1.0)
        return false;
    const QTransform& transform = painter.deviceTransform();
    // Only a pure translation, such as the widget's offset within the backing store, keeps pixels
    // 1:1. Rotation or scaling falls back.
    if (transform.type() > QTransform::TxTranslate)
        return false;
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    uchar* targetBits = target->bits();
    const qsizetype targetStride = target->bytesPerLine();
    for (const QRect& part : area) {
        // Clipped to the target first, then moved back into work-picture coordinates. Example:
        // with offset (10,5), part (0,0,100,50) lands at (10,5,100,50), so source rows 0–49 fill
        // target rows 5–54 from column 10.
        const QRect onTarget = part.translated(offset) & target->rect();
        if (onTarget.isEmpty())
            continue;
        const QRect source = onTarget.translated(-offset);
        const size_t rowBytes = size_t(source.width()) * 4;
        // Decided per rectangle. At 4 bytes per pixel, 1 MiB is 262144 pixels, for example
        // 512×512, so a full-window part streams while small damaged pieces go through the cache.
        const bool large = rowBytes * size_t(source.height()) >= kStreamedCopyBytes;
        for (int y = 0; y < source.height(); ++y) {
            uchar* to = targetBits + (onTarget.top() + y) * targetStride + onTarget.left() * 4;
            const uchar* from = work.Bits + ptrdiff_t(source.top() + y) * work.Stride + source.left() * 4;
            if (large)
                CopyRowStreamed(to, from, rowBytes);
            else
                std::memcpy(to, from, rowBytes);
        }
    }
    // One fence covers every streamed row of every part.
    StreamedCopiesDone();
    return true;
}

} // namespace

// Pairs with UnlockTransitionWorkBitmap on the same thread, since std::mutex must be unlocked by
// the thread that locked it.
void LockTransitionWorkBitmap()
{
    workBitmapMutex().lock();
}

void UnlockTransitionWorkBitmap()
{
    workBitmapMutex().unlock();
}

// Runs the effect's Execute. A failure only beeps: the show goes on without the animation.
class TTransitionThread : public TQvThread {
public:
    // The thread keeps its own ComPtr to the effect, separate from the container's effect_.
    explicit TTransitionThread(ComPtr<ITransitionEffect> effect) : TQvThread(true), effect_(std::move(effect)) {}
    const char* className() const override { return "TTransitionThread"; }

protected:
    void Execute() override
    {
        // A thrown exception is handled like a failed HRESULT: one beep and a normal return.
        try {
            if (FAILED(effect_->Execute()))
                MessageBeep();
        } catch (...) {
            MessageBeep();
        }
    }

private:
    ComPtr<ITransitionEffect> effect_;
};

// The site interfaces the effect calls back through. The container owns it; the effect's
// references do not keep it alive (the effect is finalised before the container goes).
class TTransitionSiteLink : public TUnknown<ITransitionSite2> {
public:
    // Holds a raw back pointer. The container owns this link through siteLink_, so the pointer
    // lives as long as the link.
    explicit TTransitionSiteLink(TCustomTransitionContainer* container) : container_(container) {}

    // Accepted and ignored.
    HRESULT Notify1() override { return S_OK; }
    HRESULT Notify2() override { return S_OK; }

    // Called from the transition thread. Right and Bottom are exclusive, so {10,20,110,70} becomes
    // QRect(10,20,100,50). Empty areas are dropped in FrameChanged.
    HRESULT InvalidateRect(TRect rect) override
    {
        container_->FrameChanged(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top));
        return S_OK;
    }

    // The same lock that paintEvent and StartWithEffect take, so the effect's writes never
    // interleave with a copy to the screen.
    HRESULT Lock() override
    {
        LockTransitionWorkBitmap();
        return S_OK;
    }

    HRESULT Unlock() override
    {
        UnlockTransitionWorkBitmap();
        return S_OK;
    }

    HRESULT GetCanvasHandle(void** dc) override
    {
        // A null out pointer gets E_POINTER. Otherwise the handle is cleared before E_NOTIMPL, so
        // a caller ignoring the result still sees null.
        if (!dc)
            return E_POINTER;
        *dc = nullptr;
        return E_NOTIMPL;
    }

    // A per-link lock, separate from the work lock. Nothing in the container takes it, so it only
    // orders the callers of LockCanvas.
    HRESULT LockCanvas() override
    {
        canvasMutex_.lock();
        return S_OK;
    }

    HRESULT UnlockCanvas() override
    {
        canvasMutex_.unlock();
        return S_OK;
    }

private:
    TCustomTransitionContainer* container_;
    std::mutex canvasMutex_;
};

// ---- TTransitionSite -------------------------------------------------------------------------

TTransitionSite::TTransitionSite(QWidget* parent) : QWidget(parent)
{
    // Auto-fill paints the palette background behind the children, which SnapshotSite captures
    // through DrawWindowBackground.
    setAutoFillBackground(true);
}

// ---- TCustomTransitionContainer --------------------------------------------------------------

TCustomTransitionContainer::TCustomTransitionContainer(QWidget* parent)
    : QWidget(parent), siteLink_(std::make_unique<TTransitionSiteLink>(this))
{
    resize(185, 41);
    // paintEvent paints every pixel it is asked for, so Qt skips erasing the background first,
    // saving a fill per frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A destructor must not throw. An exception from StopTransition's OleCheck or from deleting the
// thread becomes a beep, and the effect reference is dropped.
TCustomTransitionContainer::~TCustomTransitionContainer()
{
    // Every clean-up step runs even when the effect fails to stop.
    try {
        StopTransition();
    } catch (...) {
        MessageBeep();
        effect_ = nullptr;
    }
}

void TCustomTransitionContainer::Loaded()
{
    // A second call returns at once.
    if (site_)
        return;
    site_ = new TTransitionSite(this);
    // The child list is copied first, because setParent removes each widget from this->children()
    // during the loop. site_ is skipped because it is itself a child.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != site_) {
            const QRect geometry = widget->geometry();
            widget->setParent(site_);
            widget->setGeometry(geometry);
            widget->show();
        }
    }
    ShowSite();
    site_->show();
}

QSize TCustomTransitionContainer::BitmapSize() const
{
    // Rounds the width up to a multiple of 32: 100 gives 128, 128 stays 128, 0 stays 0.
    return QSize((width() + 31) / 32 * 32, height());
}

TRect TCustomTransitionContainer::ClientRect() const
{
    // Edge form with exclusive Right and Bottom. It gives the visible size, narrower than the
    // pictures when the width is not a multiple of 32.
    return TRect{0, 0, width(), height()};
}

void TCustomTransitionContainer::StartTransition()
{
    // A running transition is ended first. If that raises, the new one is not started.
    StopTransition();
    // The handler receives an empty pointer. Leaving it empty selects the change without animation
    // below.
    effect_ = nullptr;
    if (OnGetTransitionEffect)
        OnGetTransitionEffect(this, effect_);
    effectInitialized_ = false;

    // Without an effect the content changes at once, but the start and end events stay paired. The
    // end event runs even when the customize handler throws, and the exception then propagates.
    if (!effect_) {
        if (OnTransitionStart)
            OnTransitionStart(this);
        try {
            if (OnCustomizeNewSlide)
                OnCustomizeNewSlide(this, site_);
        } catch (...) {
            if (OnTransitionEnd)
                OnTransitionEnd(this);
            throw;
        }
        if (OnTransitionEnd)
            OnTransitionEnd(this);
        return;
    }

    if (OnTransitionStart)
        OnTransitionStart(this);
    // On a failure before the thread runs, the site returns, painting goes back to the background
    // colour, and the end event fires. effect_ is kept, so the next StopTransition finalises it if
    // it was initialised.
    try {
        StartWithEffect();
    } catch (...) {
        ShowSite();
        inTransition_ = false;
        update();
        if (OnTransitionEnd)
            OnTransitionEnd(this);
        throw;
    }
}

void TCustomTransitionContainer::StartWithEffect()
{
    // The old picture must be painted before the owner changes the site. work_ starts as a copy of
    // it, so the first frame shown equals the old view.
    PreparePicture(old_);
    PreparePicture(work_);
    SnapshotSite(old_);
    const TRect oldRect = ClientRect();
    {
        std::lock_guard lock(workBitmapMutex());
        std::memcpy(work_.pixels.data(), old_.pixels.data(), work_.pixels.size());
    }

    // Set before the site is hidden, so paintEvent shows the work picture instead of the
    // background while the site is away. It also stops resizeEvent from re-showing the site.
    inTransition_ = true;
    // The site keeps its size while out of sight, so the owner lays out the new content at the
    // size photographed next.
    HideSite();
    if (OnCustomizeNewSlide)
        OnCustomizeNewSlide(this, site_);

    // Prepared again because the owner's handler may have resized the container. In that case
    // oldRect and newRect carry the two different visible sizes.
    PreparePicture(new_);
    SnapshotSite(new_);
    const TRect newRect = ClientRect();

    // OleCheck raises on failure with effectInitialized_ still false, so Finalize is not called
    // for an effect that failed to initialise.
    OleCheck(effect_->Initialize(siteLink_.get(), nullptr, &old_.bitmap, &new_.bitmap, &work_.bitmap, oldRect, newRect));
    effectInitialized_ = true;

    // thread_ owns the thread and StopTransition deletes it. OnTerminate calls TransitionEnded,
    // which restores the site and fires OnTransitionEnd.
    thread_ = new TTransitionThread(effect_);
    thread_->OnTerminate = [this](TObject*) { TransitionEnded(); };
    thread_->Resume();
}

void TCustomTransitionContainer::StopTransition()
{
    // A local copy, because the end event run during the thread's deletion may start a new
    // transition and replace effect_. The comparison below detects that.
    const ComPtr<ITransitionEffect> effect = effect_;
    HRESULT failure = S_OK;
    // thread_ is cleared before the delete, so a nested StopTransition from the end event finds no
    // thread.
    if (TTransitionThread* thread = std::exchange(thread_, nullptr)) {
        // The first failure wins: a failed Terminate is reported even if Finalize then succeeds or
        // fails.
        if (effect)
            failure = effect->Terminate();
        delete thread;  // waits for the thread; its end event runs here
    }
    if (effect_ != effect)
        return;  // the end event already began the next transition
    if (effectInitialized_) {
        effectInitialized_ = false;
        const HRESULT hr = effect->Finalize();
        if (SUCCEEDED(failure))
            failure = hr;
    }
    // Dropped before OleCheck raises, so a failure still leaves the container without an effect.
    effect_ = nullptr;
    OleCheck(failure);
}

void TCustomTransitionContainer::TransitionEnded()
{
    // After this, paintEvent draws only the background colour, and the site covers the client area
    // again.
    ShowSite();
    inTransition_ = false;
    update();
    if (OnTransitionEnd)
        OnTransitionEnd(this);
}

bool TCustomTransitionContainer::TransitionEffectPaused() const
{
    auto pause = effect_.As<ITransitionEffectPause>();
    WordBool paused = 0;
    // False when no effect is held, the effect lacks the pause interface, or GetPaused fails. Any
    // nonzero WordBool counts as paused, not only -1.
    return pause && SUCCEEDED(pause->GetPaused(&paused)) && paused != 0;
}

void TCustomTransitionContainer::SetTransitionEffectPaused(bool paused)
{
    if (auto pause = effect_.As<ITransitionEffectPause>())
        pause->SetPaused(paused ? -1 : 0);
}

bool TCustomTransitionContainer::CanPauseTransitionEffect() const
{
    return bool(effect_.As<ITransitionEffectPause>());
}

void TCustomTransitionContainer::PreparePicture(TTransitionPicture& picture)
{
    // Reallocates only when the size changes, so pictures are reused between transitions; Stride
    // has no padding. Example: a 100×60 client gives 128×60, 30720 bytes. The refill keeps columns
    // 100–127 from holding a stale frame.
    const QSize size = BitmapSize();
    if (picture.bitmap.Width != size.width() || picture.bitmap.Height != size.height()) {
        picture.pixels.assign(size_t(size.width()) * size.height() * 4, 0);
        picture.bitmap = TTransitionBitmap{picture.pixels.data(), size.width(), size.height(), size.width() * 4};
    }
    viewOf(picture).fill(palette().color(QPalette::Button));
}

void TCustomTransitionContainer::SnapshotSite(TTransitionPicture& picture)
{
    // Nothing to draw with no site or an empty picture, that is a client of zero width or height.
    if (!site_ || picture.bitmap.Width == 0 || picture.bitmap.Height == 0)
        return;
    QImage view = viewOf(picture);
    // Drawn at (0,0) of the picture whatever the site's position, so the site moved away by
    // HideSite lands where the visible one would.
    site_->render(&view, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

void TCustomTransitionContainer::HideSite()
{
    // Still painted into the snapshots, but out of sight.
    if (site_)
        site_->move(-site_->width(), 0);
}

void TCustomTransitionContainer::ShowSite()
{
    if (site_)
        site_->setGeometry(rect());
}

void TCustomTransitionContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During a transition the site stays off-screen, and TransitionEnded fits it to the current
    // size afterwards.
    if (!inTransition_)
        ShowSite();
}

void TCustomTransitionContainer::FrameChanged(const QRect& area)
{
    if (area.isEmpty())
        return;
    {
        std::lock_guard lock(changedMutex_);
        // A bounding-rectangle union: (0,0,10,10) and (90,90,10,10) give (0,0,100,100), so the gap
        // between them repaints too.
        changed_ |= area;
        if (std::exchange(repaintPosted_, true))
            return;  // the GUI thread has not painted the last frame yet: it paints both at once
    }
    // Posted, never waited for: the GUI thread may itself be waiting for this thread to end.
    QMetaObject::invokeMethod(this, [this] { RepaintChanged(); }, Qt::QueuedConnection);
}

void TCustomTransitionContainer::RepaintChanged()
{
    QRect area;
    {
        std::lock_guard lock(changedMutex_);
        area = std::exchange(changed_, QRect());
        // Cleared under the lock that set it, so a change arriving after this posts a new repaint
        // instead of being lost.
        repaintPosted_ = false;
    }
    // An effect may report columns of the wider picture past the client width, and these are cut
    // here.
    area &= rect();
    if (!area.isEmpty())
        repaint(area);
}

void TCustomTransitionContainer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!inTransition_ || work_.pixels.empty()) {
        // Outside a transition, or before the first picture exists, only the button colour is
        // drawn.
        painter.fillRect(event->rect(), palette().color(QPalette::Button));
        return;
    }
    // Held through both copy paths, so the effect cannot change the work picture halfway through a
    // frame. The effect's Lock blocks meanwhile.
    std::lock_guard lock(workBitmapMutex());
    // Clipped to the work picture, so neither path reads past its rows or columns.
    const QRegion area = event->region() & QRegion(QRect(0, 0, work_.bitmap.Width, work_.bitmap.Height));
    if (CopyIntoPaintDevice(painter, area, work_.bitmap))
        return;
    // The fallback draws the same rectangles through QPainter.
    const QImage view = viewOf(work_);
    for (const QRect& part : area)
        painter.drawImage(part.topLeft(), view, part);
}
