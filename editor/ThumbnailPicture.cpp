#include "editor/ThumbnailPicture.h"

#include <memory>

#include "imaging/thumbnails/QvThumbUtils.h"
#include "platform/vclgraphics/VclGraphics.h"

void LoadThumbnailPicture(
    bool useGraphicThumbnailSupport, const QString& fileName, TPicture* picture, const TSize& size)
{
    if (useGraphicThumbnailSupport) {
        std::unique_ptr<TGraphic> thumbnail;
        try {
            thumbnail.reset(LoadThumbnail(fileName, size));
        } catch (const std::exception&) {
            // No usable embedded thumbnail: the whole picture follows.
        }
        if (thumbnail && !thumbnail->Empty()) {
            picture->SetGraphic(thumbnail.get());
            return;
        }
    }
    picture->LoadFromFile(fileName);
}
