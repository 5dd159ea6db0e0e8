#include "playback/TransitionContainer.h"

#include "foundation/threads/QvThread.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/dialogs/Dialogs.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <cstring>
#include <mutex>

namespace {

std::mutex& workBitmapMutex()
{
    static std::mutex mutex;
    return mutex;
}

QImage viewOf(TTransitionPicture& picture)
{
    // Format_RGB32 keeps every drawn pixel opaque, as plain drawing on the original platform.
    const TTransitionBitmap& b = picture.bitmap;
    return QImage(b.Bits, b.Width, b.Height, b.Stride, QImage::Format_RGB32);
}

} // namespace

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
    explicit TTransitionThread(ComPtr<ITransitionEffect> effect) : TQvThread(true), effect_(std::move(effect)) {}
    const char* className() const override { return "TTransitionThread"; }

protected:
    void Execute() override
    {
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
    explicit TTransitionSiteLink(TCustomTransitionContainer* container) : container_(container) {}

    HRESULT Notify1() override { return S_OK; }
    HRESULT Notify2() override { return S_OK; }

    HRESULT InvalidateRect(TRect rect) override
    {
        // Posted, never waited for: the GUI thread may itself be waiting for this thread to end.
        const QRect area(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
        QPointer<TCustomTransitionContainer> target(container_);
        QMetaObject::invokeMethod(
            container_, [target, area] { if (target) target->repaint(area); }, Qt::QueuedConnection);
        return S_OK;
    }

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
        if (!dc)
            return E_POINTER;
        *dc = nullptr;
        return E_NOTIMPL;
    }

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
    setAutoFillBackground(true);
}

// ---- TCustomTransitionContainer --------------------------------------------------------------

TCustomTransitionContainer::TCustomTransitionContainer(QWidget* parent)
    : QWidget(parent), siteLink_(std::make_unique<TTransitionSiteLink>(this))
{
    resize(185, 41);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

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
    if (site_)
        return;
    site_ = new TTransitionSite(this);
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
    return QSize((width() + 31) / 32 * 32, height());
}

TRect TCustomTransitionContainer::ClientRect() const
{
    return TRect{0, 0, width(), height()};
}

void TCustomTransitionContainer::StartTransition()
{
    StopTransition();
    effect_ = nullptr;
    if (OnGetTransitionEffect)
        OnGetTransitionEffect(this, effect_);
    effectInitialized_ = false;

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
    PreparePicture(old_);
    PreparePicture(work_);
    SnapshotSite(old_);
    const TRect oldRect = ClientRect();
    {
        std::lock_guard lock(workBitmapMutex());
        std::memcpy(work_.pixels.data(), old_.pixels.data(), work_.pixels.size());
    }

    inTransition_ = true;
    HideSite();
    if (OnCustomizeNewSlide)
        OnCustomizeNewSlide(this, site_);

    PreparePicture(new_);
    SnapshotSite(new_);
    const TRect newRect = ClientRect();

    OleCheck(effect_->Initialize(siteLink_.get(), nullptr, &old_.bitmap, &new_.bitmap, &work_.bitmap, oldRect, newRect));
    effectInitialized_ = true;

    thread_ = new TTransitionThread(effect_);
    thread_->OnTerminate = [this](TObject*) { TransitionEnded(); };
    thread_->Resume();
}

void TCustomTransitionContainer::StopTransition()
{
    const ComPtr<ITransitionEffect> effect = effect_;
    HRESULT failure = S_OK;
    if (TTransitionThread* thread = std::exchange(thread_, nullptr)) {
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
    effect_ = nullptr;
    OleCheck(failure);
}

void TCustomTransitionContainer::TransitionEnded()
{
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
    const QSize size = BitmapSize();
    if (picture.bitmap.Width != size.width() || picture.bitmap.Height != size.height()) {
        picture.pixels.assign(size_t(size.width()) * size.height() * 4, 0);
        picture.bitmap = TTransitionBitmap{picture.pixels.data(), size.width(), size.height(), size.width() * 4};
    }
    viewOf(picture).fill(palette().color(QPalette::Button));
}

void TCustomTransitionContainer::SnapshotSite(TTransitionPicture& picture)
{
    if (!site_ || picture.bitmap.Width == 0 || picture.bitmap.Height == 0)
        return;
    QImage view = viewOf(picture);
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
    if (!inTransition_)
        ShowSite();
}

void TCustomTransitionContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!inTransition_ || work_.pixels.empty()) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    std::lock_guard lock(workBitmapMutex());
    const QImage view = viewOf(work_);
    painter.drawImage(rect(), view, rect());
}
