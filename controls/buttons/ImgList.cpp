/*
 * Holds pictures of one fixed size. Fit converts each to ARGB32 and scales it, ignoring aspect, on
 * the way in, so every stored picture has the list's width and height. Every change emits Change.
 * Replace, Delete and GetImage ignore indexes outside the list, and Draw skips them. Draw greys a
 * copy for the disabled look and leaves the stored picture as it was.
 */
#include "controls/buttons/ImgList.h"

#include <QPainter>

#include "controls/buttons/QvGraphUtils.h"

TCustomImageList::TCustomImageList(int width, int height, QObject* parent)
    : QObject(parent)
    , FWidth(std::max(1, width))
    , FHeight(std::max(1, height))
{
}

QImage TCustomImageList::Fit(const QImage& image) const
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (out.size() != QSize(FWidth, FHeight))
        out = out.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

int TCustomImageList::Add(const QImage& image)
{
    FImages.append(Fit(image));
    emit Change();
    return Count() - 1;
}

int TCustomImageList::AddMasked(const QImage& image, QRgb maskColor)
{
    QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (maskColor & 0xFFFFFF))
                line[x] = 0;
    }
    return Add(picture);
}

void TCustomImageList::Replace(int index, const QImage& image)
{
    if (index < 0 || index >= Count())
        return;
    FImages[index] = Fit(image);
    emit Change();
}

void TCustomImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FImages.removeAt(index);
    emit Change();
}

void TCustomImageList::Clear()
{
    FImages.clear();
    emit Change();
}

QImage TCustomImageList::GetImage(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return FImages.at(index);
}

void TCustomImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const
{
    QImage picture = GetImage(index);
    if (picture.isNull())
        return;
    if (!enabled)
        GrayBitmap32(picture);
    painter.drawImage(x, y, picture);
}
