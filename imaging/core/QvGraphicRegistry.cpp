/*
 * Keeps a list of picture formats, each holding a picture class, a format GUID, file extensions
 * and a description, and finds entries by class, by extension or by file name. Entries are created
 * through the collection's item factory and filled by AddFormat; InsertFormat also moves the new
 * entry to the front. Every lookup scans from the front and returns the first match, so entries
 * added with InsertFormat win over older entries. GraphicFormats supplies the one collection that
 * GraphicClassForFile searches.
 */
#include "imaging/core/QvGraphicRegistry.h"

#include <QFileInfo>

#include <memory>

TGraphicFormatItem::TGraphicFormatItem(TCollection* Collection) : TCollectionItem(Collection) {}

void TGraphicFormatItem::Assign(const TPersistent* Source)
{
    // A source of the same item type has all four fields copied; any other source goes to the base
    // class's Assign.
    if (auto* item = dynamic_cast<const TGraphicFormatItem*>(Source)) {
        graphicClass_ = item->graphicClass_;
        formatID_ = item->formatID_;
        extensions_.Assign(&item->extensions_);
        description_ = item->description_;
        return;
    }
    TCollectionItem::Assign(Source);
}

// The factory lambda makes Add() build TGraphicFormatItem objects, which is what the static_casts
// in Items and AddFormat rely on.
TGraphicFormatCollection::TGraphicFormatCollection()
    : TCollection([](TCollection* owner) { return new TGraphicFormatItem(owner); })
{
}

TGraphicFormatItem* TGraphicFormatCollection::Items(int Index) const
{
    return static_cast<TGraphicFormatItem*>(TCollection::Items(Index));
}

TGraphicFormatItem* TGraphicFormatCollection::AddFormat(TGraphicClass GraphicClass, const GUID& FormatID,
                                                        const QString& ExtensionText, const QString& Description)
{
    auto* item = static_cast<TGraphicFormatItem*>(Add());
    item->SetGraphicClass(GraphicClass);
    item->SetFormatID(FormatID);
    item->SetDescription(Description);
    // "jpg;;jpeg" gives two extensions: the empty piece between the semicolons is dropped.
    for (const QString& extension : ExtensionText.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        item->Extensions()->Add(extension);
    return item;
}

TGraphicFormatItem* TGraphicFormatCollection::InsertFormat(TGraphicClass GraphicClass, const GUID& FormatID,
                                                           const QString& ExtensionText, const QString& Description)
{
    TGraphicFormatItem* item = AddFormat(GraphicClass, FormatID, ExtensionText, Description);
    // Moving the entry to index 0 makes the first-match lookups below find it before any older
    // entry with the same class or extension.
    item->SetIndex(0);
    return item;
}

TGraphicFormatItem* TGraphicFormatCollection::FindByClass(TGraphicClass GraphicClass) const
{
    // A linear scan that compares pointers exactly, so the first registration of a class is
    // returned.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GraphicClass() == GraphicClass)
            return Items(i);
    return nullptr;
}

TGraphicFormatItem* TGraphicFormatCollection::FindByExtension(const QString& Ext) const
{
    // The item's extension list decides how Ext is matched. Ext has no dot, as FindByFileName
    // passes it.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Extensions()->IndexOf(Ext) >= 0)
            return Items(i);
    return nullptr;
}

TGraphicFormatItem* TGraphicFormatCollection::FindByFileName(const QString& FileName) const
{
    // The suffix is the text after the last dot, so "a.tar.gz" looks up "gz". A name with no dot
    // gives an empty suffix and null, without any search.
    const QString extension = QFileInfo(FileName).suffix();
    return extension.isEmpty() ? nullptr : FindByExtension(extension);
}

TGraphicFormatCollection* GraphicFormats()
{
    // Made on first call. The static unique_ptr deletes the collection when the program ends.
    static std::unique_ptr<TGraphicFormatCollection> formats(new TGraphicFormatCollection);
    return formats.get();
}

TGraphicClass GraphicClassForFile(const QString& FileName)
{
    TGraphicFormatItem* item = GraphicFormats()->FindByFileName(FileName);
    return item ? item->GraphicClass() : nullptr;
}
