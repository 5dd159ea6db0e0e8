#pragma once
// The interfaces through which the program talks to a picture without knowing its class. A
// caller queries a picture object for one of them by its GUID and uses it when the picture
// answers.
//
// Pictures derive from TGraphic, whose reference counting is off: obtaining or releasing one of
// these interfaces from a picture never frees it; its owner does. Adapter objects that exist only
// to be handed around as interfaces (bitmap adapters, scan-line converters, fake sites) are
// reference counted and die with their last reference.
//
// Methods are declared in slot order after the three IUnknown methods. `IScanLineCallback`, the
// one interface called from inside the graphics module, lives in QvGraphicInterfacesBase.h.

#include "foundation/documents/QvGraphicInterfacesBase.h"
#include "foundation/documents/QvInterfaces.h"
#include "platform/com/Com.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vclgraphics/GraphicsTypes.h"

#include <QString>

#include <cstdint>
#include <functional>

class TCanvas;
class TPicture;
class TStream;
class TStrings;

// How a picture drawn smaller than its own size is smoothed. Stored by value name.
enum class TAntiAliasingType : uint8_t { atNone, atFast, atQuality, atSmart };

// The value names as documents and settings store them ("atNone", ...).
QString AntiAliasingTypeToString(TAntiAliasingType value);
// False for an unknown name; the comparison ignores case, as property text reading does.
bool TryStringToAntiAliasingType(const QString& text, TAntiAliasingType& value);

// A one-byte flag set; the only member in use is gcAlphaChannel: the picture carries a usable
// per-pixel alpha channel and is alpha-blended when its Transparent flag is also set.
enum TGraphicCapability : uint8_t { gcAlphaChannel = 0 };
using TGraphicCapabilities = uint8_t;
constexpr TGraphicCapabilities GraphicCapabilitySet(TGraphicCapability c) { return TGraphicCapabilities(1u << c); }
constexpr bool HasGraphicCapability(TGraphicCapabilities set, TGraphicCapability c) { return (set >> c) & 1u; }

// Fills Picture with the thumbnail of FileName at (or for) Size; ThumbIndex is the item's index
// in the list being worked through.
using TLoadThumbnailEvent =
    std::function<void(TObject* Sender, const QString& FileName, TPicture* Picture, const TSize& Size, int ThumbIndex)>;

// Hands over Picture, loaded from FileName (empty when loading failed).
using TLoadPictureEvent = std::function<void(TObject* Sender, const QString& FileName, TPicture* Picture)>;

// Asks the owner for a file's size and date (FileSize before FileDate). The thumbnail reader calls
// it on its worker, the players on the main thread.
using TGetFileInfoEvent
    = std::function<void(TObject* Sender, const QString& FileName, int64_t& FileSize, TDateTime& FileDate)>;

// ---- Named interfaces --------------------------------------------------------------------------

// The control that shows a picture.
class IGraphicSite : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{586B8B02-49BF-4C5E-9B17-C169C7408FFE}");
    // The colour behind the picture.
    virtual TColor GetBackgroundColor() = 0;
    // The picture's image or a drawing option changed.
    virtual void Changed() = 0;

protected:
    ~IGraphicSite() = default;
};

class IGraphicObject : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{B55496E3-BC13-4361-9745-0EA68DA22326}");
    // The site is returned without an added reference.
    virtual IGraphicSite* GetSite() = 0;
    virtual void SetSite(IGraphicSite* Site) = 0;

protected:
    ~IGraphicObject() = default;
};

class IGraphic : public IGraphicObject {
public:
    static constexpr GUID IID = MakeGUID("{0995D636-B057-4AEC-8DD4-66DD80078BDF}");
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // Draws the picture scaled into Rect of the device context.
    virtual void DrawToDC(HDC DC, const TRect& Rect) = 0;
    virtual bool GetEmpty() = 0;
    virtual void Clear() = 0;
    // Replaces the image by a 32-bit copy of the source.
    virtual void Assign(IGraphic* Source) = 0;

protected:
    ~IGraphic() = default;
};

// Pixel rows counted from the top (0 = top row), whatever the storage's row order. Rows of a
// 32-bit image hold blue, green, red, alpha bytes per pixel. Bits per pixel: 1, 4, 8, 15, 16, 24
// or 32 (0 when unknown).
class IScanLineSupport : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{3ABD9FDE-D4D6-44F8-8686-D4F6D048AC7E}");
    virtual void* GetScanLine(int Row) = 0;
    virtual int GetBitsPerPixel() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;

protected:
    ~IScanLineSupport() = default;
};

// ---- Further interfaces ------------------------------------------------------------------------

class IGraphicInfo : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{4AAB00A0-2217-11D4-AE30-ED2A62989816}");
    virtual QString GetFormatName() = 0;
    // Lines of format-specific facts; the list belongs to the picture.
    virtual TStrings* GetFormatDetails() = 0;

protected:
    ~IGraphicInfo() = default;
};

class IGraphicCapabilities : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{C7DCF4ED-B538-4F5C-BF85-833869EE3089}");
    virtual TGraphicCapabilities GetCapabilities() = 0;

protected:
    ~IGraphicCapabilities() = default;
};

class IGraphicTransparency : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{A5E020AC-FC43-47A4-8832-4AF6EC3BBA3E}");
    virtual bool GetTransparent() = 0;
    virtual void SetTransparent(bool Value) = 0;

protected:
    ~IGraphicTransparency() = default;
};

class IAntiAliasing : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{7FA9EA0C-C673-4E8B-B55C-2CE7DFB02D41}");
    virtual TAntiAliasingType GetAntiAliasingType() = 0;
    virtual void SetAntiAliasingType(TAntiAliasingType Value) = 0;

protected:
    ~IAntiAliasing() = default;
};

class IGraphicRotation : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{1A79E2F4-CB85-49B6-A339-259FBF502F08}");
    // 0 = 90 degrees counter-clockwise, 1 = 90 degrees clockwise, 2 = 180 degrees.
    virtual void Rotate(uint8_t Code) = 0;

protected:
    ~IGraphicRotation() = default;
};

class INewImageSupport : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{DA4C4DA7-78A3-41D4-84AD-98BD6BD50CC4}");
    // Replaces the image by a new blank one; BitsPerPixel 0 means 32.
    virtual void CreateImage(int Width, int Height, int BitsPerPixel) = 0;

protected:
    ~INewImageSupport() = default;
};

class IDrawableGraphic : public IGraphic {
public:
    static constexpr GUID IID = MakeGUID("{FD157E4D-C7C2-4A28-9746-8CA1F352DD75}");
    // A canvas drawing straight into the picture's image.
    virtual TCanvas* GetCanvas() = 0;

protected:
    ~IDrawableGraphic() = default;
};

class IGraphicAnimation : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{3C5BD6CE-37D9-41EA-B373-C51CB4C6A525}");
    virtual bool GetAnimate() = 0;
    virtual void SetAnimate(bool Value) = 0;

protected:
    ~IGraphicAnimation() = default;
};

class IMultiFrameGraphic : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{49BC472B-4C41-4B22-B04B-1A82ABAD9320}");
    virtual int GetFrameIndex() = 0;  // 0-based
    virtual void SetFrameIndex(int Index) = 0;
    virtual int GetFrameCount() = 0;

protected:
    ~IMultiFrameGraphic() = default;
};

class ISourceBitDepth : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{FCBCFF2D-E736-4E0A-9C9B-0A85C7FE4B09}");
    // Bits per pixel of the file the picture was read from.
    virtual int GetSourceBitDepth() = 0;

protected:
    ~ISourceBitDepth() = default;
};

class IThumbnailSource : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{184AA600-B930-4D06-91FC-7F2FED186D39}");
    // Fills the picture with the file's embedded thumbnail instead of the full image.
    virtual void LoadThumbnail(TStream* Stream) = 0;

protected:
    ~IThumbnailSource() = default;
};

class IPngInfo : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{93438F94-FB16-4F7D-9E7D-E3E62350E645}");
    virtual int GetBitDepth() = 0;      // bits per sample
    virtual int GetChannelCount() = 0;  // samples per pixel

protected:
    ~IPngInfo() = default;
};

// Asks any object for an interface; empty when the object does not answer it. For pictures the
// result holds no real reference (their counting is off), so it never keeps a picture alive.
template <class I>
ComPtr<I> QueryGraphicInterface(IUnknown* object)
{
    ComPtr<I> result;
    if (object)
        object->QueryInterface(I::IID, result.ReceiveVoid());
    return result;
}
