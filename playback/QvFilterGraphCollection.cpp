/*
 * Implements the filter-graph settings types: copying through Assign, the property tables used to
 * read and write them by name, and finding a graph item by a file's extension. Each
 * TFilterGraphItem owns its TFilterCollection for its whole life and copies chains into it, so a
 * chain pointer taken from an item stays valid. FindByFileName takes the file's extension and asks
 * each item's HasExtension, which splits the item's quoted, ";"-separated list.
 */
#include "playback/QvFilterGraphCollection.h"

#include "foundation/QvUtils/QvUtils.h"

TFilterItem::TFilterItem(TCollection* collection)
    : TCollectionItem(collection)
{
}

void TFilterItem::Assign(const TPersistent* source)
{
    // Any source that is not a TFilterItem, null included, goes to the base class's Assign.
    const auto* other = dynamic_cast<const TFilterItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    name_ = other->name_;
    clsid_ = other->clsid_;
    category_ = other->category_;
    dmo_ = other->dmo_;
}

const TTypeInfo* TFilterItem::StaticClassInfo()
{
    using C = TFilterItem;
    // Built once, on the first call. Name and CLSID are read through lambdas that return a copy of
    // the string.
    static const TTypeInfo info = TClassInfoBuilder<C>("TFilterItem")
                                      .Property(
                                          "Name", [](const C& c) { return c.Name(); }, &C::SetName)
                                      .Property(
                                          "CLSID", [](const C& c) { return c.CLSID(); }, &C::SetCLSID)
                                      .Property("Category", &C::Category, &C::SetCategory)
                                      .Property("DMO", &C::DMO, &C::SetDMO)
                                      .Build();
    return &info;
}

// The factory makes every item of this collection a TFilterItem, which the static_cast in Items
// and Add relies on.
TFilterCollection::TFilterCollection()
    : TCollection([](TCollection* owner) { return new TFilterItem(owner); })
{
}

TFilterGraphItem::TFilterGraphItem(TCollection* collection)
    : TCollectionItem(collection)
    , filterCollection_(std::make_unique<TFilterCollection>())
{
}

void TFilterGraphItem::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TFilterGraphItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    description_ = other->description_;
    extensions_ = other->extensions_;
    // Copies the items into the owned chain instead of sharing the other item's.
    filterCollection_->Assign(other->filterCollection_.get());
}

bool TFilterGraphItem::HasExtension(const QString& ext) const
{
    // Only one leading dot is dropped: ".MP3" becomes "MP3" and "..x" becomes ".x".
    const QString wanted = ext.startsWith(u'.') ? ext.mid(1) : ext;
    const int count = QuotedWordCount(extensions_, u";", u'"');
    for (int n = 1; n <= count; ++n) {
        // Parts are numbered from 1. For Extensions `mp3;"a;b"` the parts are mp3 and a;b.
        const QString part = DequoteString(ExtractQuotedWord(n, extensions_, u";", u'"'), u'"');
        if (part.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const TTypeInfo* TFilterGraphItem::StaticClassInfo()
{
    using C = TFilterGraphItem;
    static const TTypeInfo info = TClassInfoBuilder<C>("TFilterGraphItem")
                                      .Property(
                                          "Description", [](const C& c) { return c.Description(); }, &C::SetDescription)
                                      .Property(
                                          "Extensions", [](const C& c) { return c.Extensions(); }, &C::SetExtensions)
                                      .Property("FilterCollection", &C::FilterCollection,
                                          [](C& c, TFilterCollection* value) { c.SetFilterCollection(value); })
                                      .Build();
    return &info;
}

TFilterGraphCollection::TFilterGraphCollection()
    : TCollection([](TCollection* owner) { return new TFilterGraphItem(owner); })
{
}

TFilterGraphItem* TFilterGraphCollection::FindByFileName(const QString& fileName) const
{
    const QString ext = ExtractFileExtNoDot(fileName);
    // When several items list the same extension, the first in collection order wins.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->HasExtension(ext))
            return Items(i);
    return nullptr;
}
