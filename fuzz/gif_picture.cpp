// Loads arbitrary bytes into the animated GIF picture and drives it as the image panel does:
// draws it at its own size and shrunk, steps through its frames forwards with the animation on
// (the incremental composition), jumps back (composition anew), and saves and reloads it. Loading
// and saving may fail with the format's messages; drawing and stepping never fail.

#include "imaging/codecs/QvGifGraphic.h"

#include <QImage>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetMaxImagePixels(1 << 16);
    TQvGifGraphic picture;
    {
        TMemoryStream stream;
        stream.WriteBuffer(data, int64_t(size));
        stream.SetPosition(0);
        try {
            picture.LoadFromStream(&stream);
        } catch (const EInvalidGraphicOperation&) {
        }
    }
    if (picture.FrameCount() == 0)
        return 0;

    QImage target(48, 40, QImage::Format_ARGB32);
    target.fill(0);
    TCanvas canvas(&target);
    auto draw = [&] {
        picture.Draw(&canvas, Rect(0, 0, std::min(picture.Width(), 48), std::min(picture.Height(), 40)));
        picture.Draw(&canvas, Rect(0, 0, 7, 5));
    };
    draw();
    picture.SetAnimate(true);
    const int frames = std::min(picture.FrameCount(), 64);
    for (int i = 0; i < frames; ++i) {
        picture.SetCurrentFrame(i);
        draw();
    }
    for (int i = frames - 2; i >= 0; i -= 3) {
        picture.SetCurrentFrame(i);
        draw();
    }
    picture.SetAnimate(false);

    TMemoryStream saved;
    try {
        picture.SaveToStream(&saved);
    } catch (const EInvalidGraphicOperation&) {
        return 0;
    }
    saved.SetPosition(0);
    TQvGifGraphic again;
    try {
        again.LoadFromStream(&saved);
    } catch (const EInvalidGraphicOperation&) {
    }
    return 0;
}
