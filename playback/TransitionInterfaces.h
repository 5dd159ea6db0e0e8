#pragma once
// The interfaces between the player and transition-effect libraries. Free of Qt: effect modules
// include this header (and the Qt-free headers it names) and nothing else of the program. Every
// method returns an HRESULT and lets no exception out; the slot order is part of the contract.

#include "platform/com/ComBase.h"
#include "platform/vclgraphics/GraphicsTypes.h"  // TRect, free of Qt

#include <cstdint>

// A 32-bit picture: B, G, R, A bytes per pixel, rows top-down, `Stride` bytes apart. Stands where
// the original interfaces take a bitmap handle; the host owns the memory.
struct TTransitionBitmap {
    uint8_t* Bits = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
};

using WordBool = int16_t;  // True is -1

// ---- Implemented by the host -----------------------------------------------------------------

class ITransitionSite : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{C19F4A3F-50DA-4023-B163-B5EDC1057F28}");
    virtual HRESULT Notify1() = 0;                      // slot 3
    virtual HRESULT Notify2() = 0;                      // slot 4
    virtual HRESULT InvalidateRect(TRect rect) = 0;     // slot 5: repaint from the work bitmap
    virtual HRESULT Lock() = 0;                         // slot 6: guard the work bitmap
    virtual HRESULT Unlock() = 0;                       // slot 7

protected:
    ~ITransitionSite() = default;
};

class ITransitionSite2 : public ITransitionSite {
public:
    static constexpr GUID IID = MakeGUID("{256F64FB-EB4B-4888-948C-48E5893CAFCD}");
    // There is no device context to hand out here: the host answers E_NOTIMPL with a null handle.
    virtual HRESULT GetCanvasHandle(void** dc) = 0;     // slot 8
    virtual HRESULT LockCanvas() = 0;                   // slot 9
    virtual HRESULT UnlockCanvas() = 0;                 // slot 10

protected:
    ~ITransitionSite2() = default;
};

// ---- Implemented by effect libraries ---------------------------------------------------------

class ITransitionEffect : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{AC4F2D24-6F23-47C9-9D21-53ADC0EEA47B}");
    // Main thread. The bitmaps stay valid until Finalize.
    virtual HRESULT Initialize(ITransitionSite* site, IUnknown* reserved, const TTransitionBitmap* oldBitmap,
                               const TTransitionBitmap* newBitmap, const TTransitionBitmap* workBitmap,
                               TRect oldRect, TRect newRect) = 0;                  // slot 3
    virtual HRESULT Finalize() = 0;                                                 // slot 4, main thread
    virtual HRESULT Execute() = 0;                                                  // slot 5, transition thread
    virtual HRESULT Terminate() = 0;                                                // slot 6, any thread
    virtual HRESULT Reserved7() = 0;                                                // slot 7, never called
    virtual HRESULT GetName(BSTR* name) = 0;                                        // slot 8
    virtual HRESULT GetDescription(BSTR* text) = 0;                                 // slot 9

protected:
    ~ITransitionEffect() = default;
};

// The optional interfaces extend the effect interface in one chain, so the host may also call
// them through the effect pointer at their fixed slots.
class ITransitionEffectDuration : public ITransitionEffect {
public:
    static constexpr GUID IID = MakeGUID("{D66236AE-8BF2-431A-984B-2F7F2F825513}");
    virtual HRESULT Reserved10() = 0;                                               // slot 10, never called
    virtual HRESULT SetDuration(int32_t milliseconds) = 0;                          // slot 11

protected:
    ~ITransitionEffectDuration() = default;
};

class ITransitionEffectPause : public ITransitionEffectDuration {
public:
    static constexpr GUID IID = MakeGUID("{39E45687-F483-49F2-B115-C6C10D0885C9}");
    virtual HRESULT GetPaused(WordBool* paused) = 0;                                // slot 12
    virtual HRESULT SetPaused(WordBool paused) = 0;                                 // slot 13

protected:
    ~ITransitionEffectPause() = default;
};

class ITransitionEffectRandom : public ITransitionEffectPause {
public:
    static constexpr GUID IID = MakeGUID("{68FBBD00-1992-44CD-AE62-924072F201CE}");
    // False keeps the effect out of random choice.
    virtual HRESULT GetRandomSelection(WordBool* value) = 0;                        // slot 14

protected:
    ~ITransitionEffectRandom() = default;
};

// Reached only through ITransitionLibrary::GetGroup, so it needs no identifier of its own.
class ITransitionEffectGroup : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{00000000-0000-0000-0000-000000000000}");
    virtual HRESULT GetEffectCount(int32_t* count) = 0;                             // slot 3
    virtual HRESULT GetEffect(int32_t index, ITransitionEffect** effect) = 0;       // slot 4
    virtual HRESULT GetName(BSTR* name) = 0;                                        // slot 5
    virtual HRESULT GetDescription(BSTR* text) = 0;                                 // slot 6

protected:
    ~ITransitionEffectGroup() = default;
};

class ITransitionLibrary : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{61DBC471-8D3B-4FFD-8903-C71795C0E836}");
    virtual HRESULT GetGroupCount(int32_t* count) = 0;                              // slot 3
    virtual HRESULT GetGroup(int32_t index, ITransitionEffectGroup** group) = 0;    // slot 4
    virtual HRESULT GetName(BSTR* name) = 0;                                        // slot 5
    virtual HRESULT GetDescription(BSTR* text) = 0;                                 // slot 6

protected:
    ~ITransitionLibrary() = default;
};

class ITransitionLibraryList : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{80265EDC-9149-4B3E-A920-31C850B99B49}");
    virtual HRESULT GetCount(int32_t* count) = 0;                                   // slot 3
    virtual HRESULT GetItem(int32_t index, ITransitionLibrary** library) = 0;       // slot 4

protected:
    ~ITransitionLibraryList() = default;
};
