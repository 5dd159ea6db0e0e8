#include "editor/ThumbnailPicture.h"

#include <memory>

#include "imaging/codecs/QvJpegGraphic.h"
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
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    // A thumbnail needs far fewer pixels than a camera picture: libjpeg can decode it reduced.
    if (auto* jpeg = dynamic_cast<TQvJpegGraphic*>(graphic.get()))
        jpeg->SetMinimumLoadSize(size);
    graphic->LoadFromFile(fileName);
    picture->AdoptGraphic(graphic.release());
}
