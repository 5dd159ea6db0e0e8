/*
 * Fills a picture for a thumbnail: an embedded thumbnail first when allowed, else the file through
 * its registered graphic class, else through the picture's own loading when no class matches.
 */
#include "editor/ThumbnailPicture.h"

#include <memory>

#include "imaging/core/QvGraphicRegistry.h"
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
        // A thumbnail that loads but is empty counts as none.
        if (thumbnail && !thumbnail->Empty()) {
            picture->SetGraphic(thumbnail.get());
            return;
        }
    }
    const TGraphicClass graphicClass = GraphicClassForFile(fileName);
    if (!graphicClass) {
        // The picture's own message for what no format reads.
        picture->LoadFromFile(fileName);
        return;
    }
    LoadPictureForThumbnail(graphicClass, fileName, picture, size);
}
