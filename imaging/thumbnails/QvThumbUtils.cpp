/*
 * Turns a loaded picture into a thumbnail bitmap, reads a file's embedded thumbnail, and loads a
 * whole picture decoded small. MakeThumbnailBitmap draws through two scope guards that lend the
 * picture a background site and a drawing option for one Draw call only, and undo both even if
 * Draw throws. The two loaders create a picture of a registered class and hand it to the caller or
 * to a TPicture, freeing it themselves if loading raises.
 */
#include "imaging/thumbnails/QvThumbUtils.h"

#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/core/QvGraphicUtils.h"
#include "platform/com/Com.h"

#include <memory>

namespace {

// Shrink proportionally, never enlarge; the centring offset is not used.
constexpr uint32_t kThumbFitFlags = 0x0A;

// Puts a picture's drawing option back when the drawing is over, also after an exception.
class TAntiAliasingScope {
public:
    // Only a picture that answers IAntiAliasing is touched; for any other the guard does nothing.
    // The old type is kept so the destructor can put it back.
    TAntiAliasingScope(IUnknown* graphic, TAntiAliasingType type)
        : antiAliasing_(QueryGraphicInterface<IAntiAliasing>(graphic))
    {
        if (antiAliasing_) {
            saved_ = antiAliasing_->GetAntiAliasingType();
            antiAliasing_->SetAntiAliasingType(type);
        }
    }
    ~TAntiAliasingScope()
    {
        if (antiAliasing_)
            antiAliasing_->SetAntiAliasingType(saved_);
    }
    TAntiAliasingScope(const TAntiAliasingScope&) = delete;
    TAntiAliasingScope& operator=(const TAntiAliasingScope&) = delete;

private:
    ComPtr<IAntiAliasing> antiAliasing_;
    TAntiAliasingType saved_ = TAntiAliasingType::atNone;
};

// Gives a picture a site for the drawing and takes it away afterwards.
class TSiteScope {
public:
    // The site reports BackgroundColor to the picture for as long as the guard lives.
    TSiteScope(IUnknown* graphic, TColor color)
        : object_(QueryGraphicInterface<IGraphicObject>(graphic))
    {
        if (object_) {
            ComPtr<TFakeGraphicSite> site = MakeComObject<TFakeGraphicSite>(color);
            object_->SetSite(site.Get());
        }
    }
    ~TSiteScope()
    {
        if (object_)
            object_->SetSite(nullptr);
    }
    TSiteScope(const TSiteScope&) = delete;
    TSiteScope& operator=(const TSiteScope&) = delete;

private:
    ComPtr<IGraphicObject> object_;
};

} // namespace

TBitmap* MakeThumbnailBitmap(
    TGraphic* Graphic, const TSize& Size, TColor BackgroundColor, TAntiAliasingType AntiAliasing)
{
    if (!Graphic || Graphic->Empty())
        return nullptr;
    TRect fit;
    // A 640×480 picture with a Size of 64×64 gives a 64×48 fit, which becomes the bitmap's size; a
    // picture already smaller than Size keeps its own size.
    CalcFitRectByFlags(Graphic->Width(), Graphic->Height(), Size.cx, Size.cy, kThumbFitFlags, fit);
    // A zero Size gives an empty fit and therefore no bitmap.
    if (fit.Width() <= 0 || fit.Height() <= 0)
        return nullptr;

    // Held by unique_ptr so the bitmap is freed if filling or drawing throws.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(fit.Width(), fit.Height());
    const TRect whole = Rect(0, 0, fit.Width(), fit.Height());
    {
        // The inner block ends the guards before the bitmap is handed out: anti-aliasing is
        // restored first, then the site is removed, then the canvas is unlocked, in reverse order
        // of declaration.
        TCanvas* canvas = bitmap->Canvas();
        TCanvasLock lock(canvas);
        // Filled first so any pixel the picture does not paint shows BackgroundColor.
        canvas->Brush().Color = BackgroundColor;
        canvas->FillRect(whole);
        IUnknown* unknown = GraphicAsUnknown(Graphic);
        TSiteScope site(unknown, BackgroundColor);
        TAntiAliasingScope antiAliasing(unknown, AntiAliasing);
        Graphic->Draw(canvas, whole);
    }
    return bitmap.release();
}

TGraphic* LoadThumbnail(const QString& FileName, const TSize& Size)
{
    TGraphicClass graphicClass = GraphicClassForFile(FileName);
    if (!graphicClass)
        return nullptr;
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    {
        ComPtr<IThumbnailSource> source = QueryGraphicInterface<IThumbnailSource>(GraphicAsUnknown(graphic.get()));
        if (!source)
            throw EIntfCastError("Interface not supported");
        // The stream closes at the end of this block, before the size check.
        TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
        source->LoadThumbnail(&stream);
    }
    // Raises only when the thumbnail is smaller in both dimensions: a 160×120 thumbnail passes for
    // 128×128 but fails for 200×200. The unique_ptr frees the picture when this throws.
    if (graphic->Width() < Size.cx && graphic->Height() < Size.cy)
        throw Exception("Thumbnail size is less than requested");
    return graphic.release();
}

void LoadPictureForThumbnail(TGraphicClass GraphicClass, const QString& FileName, TPicture* Picture, const TSize& Size)
{
    std::unique_ptr<TGraphic> graphic(GraphicClass->Create());
    // A thumbnail needs far fewer pixels than a camera picture: libjpeg can decode it reduced.
    if (auto* jpeg = dynamic_cast<TQvJpegGraphic*>(graphic.get()))
        jpeg->SetMinimumLoadSize(Size);
    // If loading raises, the unique_ptr frees the picture and Picture is never touched; only a
    // loaded picture is adopted.
    graphic->LoadFromFile(FileName);
    Picture->AdoptGraphic(graphic.release());
}
