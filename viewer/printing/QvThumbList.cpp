/*
 * Stores thumbnail images in each item's stream and decodes them back through a bitmap on demand.
 */
#include "viewer/printing/QvThumbList.h"

void TQvThumbItem::SetImage(TBitmap* image)
{
    // The stream is cleared first, so no bytes of an earlier, longer image remain after the new
    // one.
    Stream.Clear();
    image->SaveToStream(&Stream);
}

TQvThumbItem* TQvThumbList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[size_t(index)].get();
}

TQvThumbItem* TQvThumbList::Add()
{
    items_.push_back(std::make_unique<TQvThumbItem>());
    return items_.back().get();
}

void TQvThumbList::LoadImage(int index, TBitmap* bitmap) const
{
    TQvThumbItem* item = Items(index);
    item->Stream.SetPosition(0);
    bitmap->LoadFromStream(&item->Stream);
}

int TQvThumbList::ImageWidth(int index) const
{
    TBitmap bitmap;
    LoadImage(index, &bitmap);
    return bitmap.Width();
}

int TQvThumbList::ImageHeight(int index) const
{
    TBitmap bitmap;
    LoadImage(index, &bitmap);
    return bitmap.Height();
}
