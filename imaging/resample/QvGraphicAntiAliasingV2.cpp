/*
 * Connects the program's pictures to the graphics module's resampler. TScanLineConverter presents
 * a picture's scan lines as the callback the module reads and writes through, and
 * StretchFilteredDLL turns the module's status into a result or an exception. The drawing routines
 * stretch into a 32-bit bitmap of the rectangle's size and then draw that bitmap.
 */
#include "imaging/resample/QvGraphicAntiAliasingV2.h"

#include "imaging/resample/QvGraphicAntiAliasingNG.h"
#include "imaging/resample/QvGraphicAntiAliasingV2DLLVirtual.h"
#include "imaging/core/QvGraphicUtils.h"

// The module calls back through these methods, so no exception may cross into it: a failing read
// gives null or 0 instead.
void* TScanLineConverter::GetScanLine(int32_t Row)
{
    try {
        return source_->GetScanLine(Row);
    } catch (...) {
        return nullptr;
    }
}

int32_t TScanLineConverter::GetBitsPerPixel()
{
    try {
        return source_->GetBitsPerPixel();
    } catch (...) {
        return 0;
    }
}

int32_t TScanLineConverter::GetWidth()
{
    try {
        return source_->GetWidth();
    } catch (...) {
        return 0;
    }
}

int32_t TScanLineConverter::GetHeight()
{
    try {
        return source_->GetHeight();
    } catch (...) {
        return 0;
    }
}

bool StretchFilteredDLL(IUnknown* Source, IUnknown* Target, TResampleFilter Filter, float Support)
{
    auto source = CheckGraphic32(Source);
    auto target = CheckGraphic32(Target);
    // A picture with no pixels leaves nothing to resample, so the module is not called and this
    // counts as success.
    if (source->GetWidth() <= 0 || source->GetHeight() <= 0 || target->GetWidth() <= 0 || target->GetHeight() <= 0)
        return true;
    const auto& module = QvGraphicAntiAliasingV2DLLVirtual::Functions();
    auto sourceConverter = MakeComObject<TScanLineConverter>(source.Get());
    auto targetConverter = MakeComObject<TScanLineConverter>(target.Get());
    const int32_t status =
        module.StretchGraphic_32to32(sourceConverter.Get(), targetConverter.Get(), int32_t(Filter), Support);
    // Out of memory is the only status returned by value, so callers can fall back; any other
    // status other than OK raises.
    if (status == QVG_OUT_OF_MEMORY)
        return false;
    if (status != QVG_OK)
        throw Exception(QStringLiteral("StretchGraphic_32to32 failed: %d"), {status});
    return true;
}

void DrawAntiAliasedQuality(TCanvas* Canvas, const TRect& Rect, IGraphic* Graphic, TResampleFilter Filter)
{
    if (!Canvas || !Graphic)
        return;
    if (Rect.Width() < 4 || Rect.Height() < 4) {
        TCanvasLock lock(Canvas);
        Graphic->DrawToDC(Canvas->Handle(), Rect);
        return;
    }
    TQvBitmap copy;
    IUnknown* source = Graphic;
    auto scanLines = QueryGraphicInterface<IScanLineSupport>(Graphic);
    // A picture without scan-line access, or with another depth, is copied into a 32-bit bitmap
    // first, because the module takes only 32 bits per pixel.
    if (!scanLines || scanLines->GetBitsPerPixel() != 32) {
        copy.Assign(Graphic);
        source = copy.AsUnknown();
    }
    TQvBitmap target;
    target.SetPixelFormat(TPixelFormat::pf32bit);
    target.SetSize(Rect.Width(), Rect.Height());
    // Every bit of every target pixel is set before the stretch writes into it.
    for (int y = 0; y < target.Height(); ++y)
        std::fill_n(static_cast<uint32_t*>(target.ScanLine(y)), target.Width(), 0xFFFFFFFFu);
    if (!StretchFilteredDLL(source, target.AsUnknown(), Filter, 0)) {
        // When the module runs out of memory, an enlargement in either direction draws plainly: a
        // 400 x 300 picture into 500 x 100 does this, because 500 > 400. Into 200 x 100 it is a
        // shrink in both directions, so it uses the area average.
        if (Rect.Width() > Graphic->GetWidth() || Rect.Height() > Graphic->GetHeight()) {
            TCanvasLock lock(Canvas);
            Graphic->DrawToDC(Canvas->Handle(), Rect);
            return;
        }
        ShrinkAreaAverage(source, target.AsUnknown(), false);
    }
    TCanvasLock lock(Canvas);
    TCanvasLock targetLock(target.Canvas());
    target.Draw(Canvas, Rect);
}

void DrawGraphicAntiAliased(TCanvas* Canvas, const TRect& Rect, TGraphic* Graphic, TResampleFilter Filter)
{
    if (!Graphic)
        return;
    if (auto* graphic = dynamic_cast<IGraphic*>(Graphic)) {
        DrawAntiAliasedQuality(Canvas, Rect, graphic, Filter);
        return;
    }
    TQvBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(Graphic->Width(), Graphic->Height());
    // A picture of zero width or height gives an empty bitmap, so nothing is drawn.
    if (bitmap.Empty())
        return;
    Graphic->Draw(bitmap.Canvas(), ::Rect(0, 0, bitmap.Width(), bitmap.Height()));
    DrawAntiAliasedQuality(Canvas, Rect, &bitmap, Filter);
}
