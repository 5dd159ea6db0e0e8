#pragma once
// Thumbnail bitmaps of pictures, and the embedded thumbnails of picture files. Both work on any
// thread, provided the colour handed in is a plain one (system colours resolve through the GUI
// palette and must be resolved on the GUI thread first).

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QString>

#include <atomic>

// A stand-in site for a picture drawn outside any control: reports a fixed background colour and
// ignores change notifications. Reference counted.
class TFakeGraphicSite : public ComObject<IGraphicSite> {
public:
    explicit TFakeGraphicSite(TColor Color)
        : color_(Color)
    {
    }
    TColor GetBackgroundColor() override { return color_; }
    void Changed() override { }

private:
    TColor color_;
};

// A new bitmap with the picture shrunk proportionally into Size (never enlarged), exactly as large
// as the shrunk picture, drawn over BackgroundColor with the given anti-aliasing. Null for a null
// or empty picture. The caller owns the result.
TBitmap* MakeThumbnailBitmap(
    TGraphic* Graphic, const TSize& Size, TColor BackgroundColor, TAntiAliasingType AntiAliasing);

// The embedded thumbnail of a picture file, in a picture of the class registered for the file's
// extension; null when no class is registered for it. Raises EIntfCastError when that class has no
// embedded thumbnails, and Exception "Thumbnail size is less than requested" when the thumbnail is
// smaller than Size in both dimensions. The caller owns the result.
TGraphic* LoadThumbnail(const QString& FileName, const TSize& Size);

// Loads the whole picture file, of a class registered for it, into Picture, decoded no larger than
// a thumbnail of Size needs where the format can (JPEG). Raises what loading the file raises.
void LoadPictureForThumbnail(TGraphicClass GraphicClass, const QString& FileName, TPicture* Picture, const TSize& Size);
