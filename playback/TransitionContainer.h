#pragma once
// TTransitionContainer: the control that shows the player's picture and runs a transition effect
// whenever the shown content changes. Its children live in a child control, the site. To change
// slides it photographs the old view, lets its owner put the new content into the site,
// photographs the new view, and hands the three pictures to the effect, whose Execute runs on a
// transition thread while the container shows the work picture.
//
// GUI thread: everything here except the site interface, which the effect calls from the
// transition thread (Lock/Unlock/InvalidateRect).

#include "playback/TransitionInterfaces.h"
#include "platform/vcl/Classes.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TTransitionThread;
class TTransitionSiteLink;

using TGetTransitionEffectEvent = std::function<void(QObject* Sender, ComPtr<ITransitionEffect>& TransitionEffect)>;
using TContainerNotifyEvent = std::function<void(QObject* Sender)>;
using TCustomizeNewSlideEvent = std::function<void(QObject* Sender, QWidget* Site)>;

// The child control that holds the container's content; paints itself in its colour.
class TTransitionSite : public QWidget {
    Q_OBJECT
public:
    explicit TTransitionSite(QWidget* parent);
};

// A 32-bit picture owned by the container and kept between transitions.
struct TTransitionPicture {
    std::vector<uint8_t> pixels;
    TTransitionBitmap bitmap;
};

class TCustomTransitionContainer : public QWidget {
    Q_OBJECT
public:
    explicit TCustomTransitionContainer(QWidget* parent = nullptr);
    ~TCustomTransitionContainer() override;

    // Makes the site and moves every other child into it; call once the children are in place.
    void Loaded();
    TTransitionSite* Site() const { return site_; }

    // Ends a running transition, then changes the content with the effect the owner supplies.
    // Raises when a step before the thread starts fails (the site is shown again first).
    void StartTransition();
    // Asks the effect to stop, waits for the thread (its end event runs here), finalises and
    // releases the effect. Raises when the effect's Terminate or Finalize fails.
    void StopTransition();

    bool InTransitionEffect() const { return inTransition_; }
    bool TransitionEffectPaused() const;
    void SetTransitionEffectPaused(bool paused);
    // An effect is held and can pause.
    bool CanPauseTransitionEffect() const;

    // Multiples of 32 pixels wide, the client height: the size of the three pictures.
    QSize BitmapSize() const;

    TGetTransitionEffectEvent OnGetTransitionEffect;
    TContainerNotifyEvent OnTransitionStart;
    TContainerNotifyEvent OnTransitionEnd;
    TCustomizeNewSlideEvent OnCustomizeNewSlide;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TTransitionSiteLink;
    void StartWithEffect();
    void PreparePicture(TTransitionPicture& picture);
    void SnapshotSite(TTransitionPicture& picture);
    void HideSite();
    void ShowSite();
    void TransitionEnded();
    TRect ClientRect() const;
    // Any thread: the effect changed this part of the work picture. One repaint is posted at a
    // time; parts changed meanwhile join it.
    void FrameChanged(const QRect& area);
    void RepaintChanged();

    TTransitionSite* site_ = nullptr;
    std::unique_ptr<TTransitionSiteLink> siteLink_;
    ComPtr<ITransitionEffect> effect_;
    TTransitionThread* thread_ = nullptr;
    bool effectInitialized_ = false;
    bool inTransition_ = false;
    TTransitionPicture old_, new_, work_;
    std::mutex changedMutex_;
    QRect changed_;
    bool repaintPosted_ = false;
};

class TTransitionContainer : public TCustomTransitionContainer {
    Q_OBJECT
public:
    using TCustomTransitionContainer::TCustomTransitionContainer;
};

// The process-wide lock of the work pictures, shared by painting and effects.
void LockTransitionWorkBitmap();
void UnlockTransitionWorkBitmap();
