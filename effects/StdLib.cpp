// The standard effect library: a module that the player loads through "Effects.ini" and reaches
// only through the effect interfaces. Library "Standard" with the groups "Fades", "Wipes",
// "Pushes" and "Shapes". Each effect draws into the host's work bitmap on the transition thread.

#include "effects/EffectKernels.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// C linkage and default visibility keep the exported name unmangled and visible outside the
// module.
#define TESSARO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace effects;
using Clock = std::chrono::steady_clock;

constexpr GUID CLSID_StandardEffectLibrary = MakeGUID("{5A1D6F3E-7C2B-4E8A-9D41-3B6C8E2F7A15}");
// Used until SetDuration is called.
constexpr int32_t kDefaultDurationMs = 1000;
// Frames start on a fixed beat, whatever drawing one took: 62.5 a second, above a 60 Hz screen's.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

// A null out gives E_POINTER; a failed allocation leaves null in *out and gives E_OUTOFMEMORY.
HRESULT returnString(const std::u16string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One transition effect. The host calls Initialize, Finalize and the setters on the main thread,
// Execute on the transition thread and Terminate from either.
class TStandardEffect final : public ComObject<ITransitionEffectRandom> {
public:
    TStandardEffect(TEffectKind kind, std::u16string name, std::u16string description)
        : kind_(kind), name_(std::move(name)), description_(std::move(description)) {}

    // The first rectangle is ignored, and the new one is clipped to all three bitmaps. The bitmaps
    // are kept by pointer only, so they must stay valid until Execute has returned. Clearing
    // terminated_ lets an effect that was terminated run again.
    HRESULT Initialize(ITransitionSite* site, IUnknown*, const TTransitionBitmap* oldBitmap,
                       const TTransitionBitmap* newBitmap, const TTransitionBitmap* workBitmap, TRect,
                       TRect newRect) override
    {
        if (!site || !oldBitmap || !newBitmap || !workBitmap)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        site_ = ComPtr<ITransitionSite>::Retain(site);
        frame_ = TFrame{oldBitmap, newBitmap, workBitmap, ClipFrameRect(newRect, *oldBitmap, *newBitmap, *workBitmap)};
        terminated_ = false;
        return S_OK;
    }

    // With site_ cleared, a later Execute returns at once without drawing.
    HRESULT Finalize() override
    {
        std::lock_guard lock(mutex_);
        site_ = nullptr;
        frame_ = {};
        return S_OK;
    }

    // Blocks until the transition ends; any exception from drawing becomes E_FAIL instead of
    // leaving through the interface.
    HRESULT Execute() override
    {
        try {
            run();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

    // The flag is set under the mutex so run cannot miss it between its check and its wait. run
    // then draws one last frame at progress 1 and returns.
    HRESULT Terminate() override
    {
        {
            std::lock_guard lock(mutex_);
            terminated_ = true;
        }
        wake_.notify_all();
        return S_OK;
    }

    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override { return returnString(name_, name); }
    HRESULT GetDescription(BSTR* text) override { return returnString(description_, text); }
    HRESULT Reserved10() override { return E_NOTIMPL; }

    // Negative values count as 0. run reads the duration once when it starts, so a change during
    // Execute applies only to the next run.
    HRESULT SetDuration(int32_t milliseconds) override
    {
        std::lock_guard lock(mutex_);
        durationMs_ = std::max<int32_t>(milliseconds, 0);
        return S_OK;
    }

    // Reports true as -1 and false as 0.
    HRESULT GetPaused(WordBool* paused) override
    {
        if (!paused)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        *paused = paused_ ? -1 : 0;
        return S_OK;
    }

    // Any nonzero value pauses; the notify wakes run out of its pause wait.
    HRESULT SetPaused(WordBool paused) override
    {
        {
            std::lock_guard lock(mutex_);
            paused_ = paused != 0;
        }
        wake_.notify_all();
        return S_OK;
    }

    // Always answers -1, that is, true.
    HRESULT GetRandomSelection(WordBool* value) override
    {
        if (!value)
            return E_POINTER;
        *value = -1;
        return S_OK;
    }

protected:
    // The optional interfaces extend the effect interface in one chain: one pointer answers all.
    bool QueryOtherInterface(REFIID iid, void** object) override
    {
        if (iid == ITransitionEffect::IID || iid == ITransitionEffectDuration::IID || iid == ITransitionEffectPause::IID) {
            *object = static_cast<ITransitionEffectRandom*>(this);
            return true;
        }
        return false;
    }

private:
    // Draws frames until the duration has run (paused time not counted) or Terminate is called.
    // The last frame is always the new picture.
    void run()
    {
        // The mutex is held throughout except while a frame is drawn. The site and frame are
        // copied so Finalize may clear the members while this runs.
        std::unique_lock lock(mutex_);
        if (!site_)
            return;
        ComPtr<ITransitionSite> site = site_;
        const TFrame frame = frame_;
        const auto duration = std::chrono::milliseconds(durationMs_);
        Clock::duration shown{};
        auto last = Clock::now();
        auto nextFrame = last;
        for (;;) {
            const auto now = Clock::now();
            // A late frame moves the beat rather than hurrying the frames after it.
            nextFrame = std::max(nextFrame + kFrameInterval, now + kFrameInterval / 2);
            if (!paused_)
                shown += now - last;
            last = now;
            const bool done = terminated_ || shown >= duration;
            // A zero duration draws a single frame at 1 and avoids dividing by zero; otherwise 250
            // ms shown of 1000 gives 0.25.
            const double progress = done || duration.count() == 0 ? 1.0
                                                                  : std::chrono::duration<double>(shown) / duration;
            // Unlocked while drawing so Terminate, SetPaused and the getters are not held up by a
            // slow frame.
            lock.unlock();
            drawFrame(site.Get(), frame, progress);
            lock.lock();
            if (done)
                return;
            // Returns early only on Terminate; a notify from SetPaused leaves it waiting for the
            // beat.
            wake_.wait_until(lock, nextFrame, [this] { return terminated_; });
            while (paused_ && !terminated_) {
                wake_.wait(lock, [this] { return !paused_ || terminated_; });
                // Restarting the clock after a pause keeps the paused span out of shown and draws
                // the next frame at once.
                last = Clock::now();
                nextFrame = last;
            }
        }
    }

    void drawFrame(ITransitionSite* site, const TFrame& frame, double progress)
    {
        // The site's Lock and Unlock bracket the writes to the work bitmap.
        site->Lock();
        ComposeFrame(kind_, frame, progress);
        site->Unlock();
        // Never hold the lock here: the host paints under it.
        site->InvalidateRect(frame.rect);
    }

    const TEffectKind kind_;
    const std::u16string name_;
    const std::u16string description_;
    // Guards site_, frame_, durationMs_, paused_ and terminated_; wake_ is signalled by Terminate
    // and SetPaused.
    std::mutex mutex_;
    std::condition_variable wake_;
    ComPtr<ITransitionSite> site_;
    TFrame frame_{};
    int32_t durationMs_ = kDefaultDurationMs;
    bool paused_ = false;
    bool terminated_ = false;
};

// Holds its effects in the order they were added; an index is a position in that order.
class TStandardGroup final : public ComObject<ITransitionEffectGroup> {
public:
    TStandardGroup(std::u16string name, std::u16string description)
        : name_(std::move(name)), description_(std::move(description)) {}

    void AddEffect(TEffectKind kind, std::u16string name, std::u16string description)
    {
        effects_.push_back(MakeComObject<TStandardEffect>(kind, std::move(name), std::move(description)));
    }

    HRESULT GetEffectCount(int32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<int32_t>(effects_.size());
        return S_OK;
    }

    HRESULT GetEffect(int32_t index, ITransitionEffect** effect) override
    {
        if (!effect)
            return E_POINTER;
        *effect = nullptr;
        // *effect is already null, so a failure leaves no stale pointer; on success the AddRef
        // gives the caller its own reference.
        if (index < 0 || index >= static_cast<int32_t>(effects_.size()))
            return E_INVALIDARG;
        *effect = effects_[index].Get();
        (*effect)->AddRef();
        return S_OK;
    }

    HRESULT GetName(BSTR* name) override { return returnString(name_, name); }
    HRESULT GetDescription(BSTR* text) override { return returnString(description_, text); }

private:
    const std::u16string name_;
    const std::u16string description_;
    std::vector<ComPtr<TStandardEffect>> effects_;
};

class TStandardLibrary final : public ComObject<ITransitionLibrary> {
public:
    // Builds four groups in a fixed order, so group indices 0..3 are Fades, Wipes, Pushes and
    // Shapes.
    TStandardLibrary()
    {
        auto fades = addGroup(u"Fades", u"Blends between the pictures");
        fades->AddEffect(TEffectKind::CrossFade, u"Cross fade", u"The new picture fades in over the old one");
        fades->AddEffect(TEffectKind::FadeThroughBlack, u"Fade through black", u"Fades to black, then to the new picture");
        auto wipes = addGroup(u"Wipes", u"The new picture uncovers the old one from an edge");
        wipes->AddEffect(TEffectKind::WipeLeft, u"Wipe left", u"From the right edge to the left");
        wipes->AddEffect(TEffectKind::WipeRight, u"Wipe right", u"From the left edge to the right");
        wipes->AddEffect(TEffectKind::WipeUp, u"Wipe up", u"From the bottom edge up");
        wipes->AddEffect(TEffectKind::WipeDown, u"Wipe down", u"From the top edge down");
        auto pushes = addGroup(u"Pushes", u"The new picture pushes the old one out");
        pushes->AddEffect(TEffectKind::PushLeft, u"Push left", u"The pictures move to the left");
        pushes->AddEffect(TEffectKind::PushRight, u"Push right", u"The pictures move to the right");
        pushes->AddEffect(TEffectKind::PushUp, u"Push up", u"The pictures move up");
        pushes->AddEffect(TEffectKind::PushDown, u"Push down", u"The pictures move down");
        auto shapes = addGroup(u"Shapes", u"The new picture appears in a growing shape");
        shapes->AddEffect(TEffectKind::Blinds, u"Blinds", u"Horizontal blinds open");
        shapes->AddEffect(TEffectKind::Iris, u"Iris", u"A circle opens from the centre");
    }

    HRESULT GetGroupCount(int32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<int32_t>(groups_.size());
        return S_OK;
    }

    HRESULT GetGroup(int32_t index, ITransitionEffectGroup** group) override
    {
        if (!group)
            return E_POINTER;
        *group = nullptr;
        if (index < 0 || index >= static_cast<int32_t>(groups_.size()))
            return E_INVALIDARG;
        *group = groups_[index].Get();
        (*group)->AddRef();
        return S_OK;
    }

    HRESULT GetName(BSTR* name) override { return returnString(u"Standard", name); }
    HRESULT GetDescription(BSTR* text) override
    {
        return returnString(u"Fades, wipes, pushes and shapes", text);
    }

private:
    // The returned pointer stays valid while groups_ holds the group; a later push_back may move
    // the vector's elements but not the group itself.
    TStandardGroup* addGroup(std::u16string name, std::u16string description)
    {
        groups_.push_back(MakeComObject<TStandardGroup>(std::move(name), std::move(description)));
        return groups_.back().Get();
    }

    std::vector<ComPtr<TStandardGroup>> groups_;
};

class TStandardLibraryFactory final : public ComObject<IClassFactory> {
public:
    // Aggregation is refused; the new library answers through its own QueryInterface for whichever
    // interface is asked.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // An allocation failure becomes E_OUTOFMEMORY and any other exception E_FAIL.
        try {
            auto library = MakeComObject<TStandardLibrary>();
            return library->QueryInterface(iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
    // Accepts any count and does nothing.
    HRESULT LockServer(int32_t) override { return S_OK; }
};

} // namespace

// Only the standard library's class id is served; each call makes a new factory and hands out the
// requested interface of it.
TESSARO_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_StandardEffectLibrary))
        return CLASS_E_CLASSNOTAVAILABLE;
    try {
        auto factory = MakeComObject<TStandardLibraryFactory>();
        return factory->QueryInterface(iid, object);
    } catch (...) {
        // Any exception, not only an allocation failure, is reported as E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
}
