/*
 * Renders a picture into a new bitmap for printing. GraphicToBitmap sizes the bitmap to the
 * picture, paints an optional background and stretches the picture over the whole bitmap, and
 * turns any std::exception into a null result. GraphicToPrintBitmap fixes the background to white
 * and the format to 32 bits per pixel.
 */
#include "viewer/printing/GraphicUtils.h"

#include "platform/vcl/Graphics.h"

std::unique_ptr<TBitmap> GraphicToBitmap(TGraphic* Graphic, TColor BkColor, TPixelFormat PixelFormat)
{
    if (!Graphic)
        return nullptr;
    try {
        auto bitmap = std::make_unique<TBitmap>();
        if (PixelFormat == TPixelFormat::pf1bit)
            bitmap->SetSize(1, 1);
        bitmap->SetPixelFormat(PixelFormat);
        bitmap->SetSize(Graphic->Width(), Graphic->Height());
        // A picture of zero width or height yields this empty bitmap, not null, and nothing is
        // drawn.
        if (bitmap->Empty())
            return bitmap;
        TCanvas* canvas = bitmap->Canvas();
        TCanvasLock lock(canvas);
        const TRect area = Rect(0, 0, bitmap->Width(), bitmap->Height());
        if (BkColor != clNone) {
            canvas->Brush().Color = BkColor;
            canvas->FillRect(area);
        }
        canvas->StretchDraw(area, Graphic);
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBitmap> GraphicToPrintBitmap(TGraphic* Graphic)
{
    return GraphicToBitmap(Graphic, clWhite, TPixelFormat::pf32bit);
}
