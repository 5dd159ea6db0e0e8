#pragma once
// A collection that a caller can sort by its own comparison. Base of the show document; used by
// one thread at a time, like every collection.

#include "platform/vcl/Classes.h"

#include <functional>

class TSortableCollection;

// Negative when A comes before B, zero when equal, positive when after; `userValue` is handed
// through from the caller of Sort.
using TCollectionSortCompare
    = std::function<int(TSortableCollection* collection, TCollectionItem* a, TCollectionItem* b, intptr_t userValue)>;

class TSortableCollection : public TCollection {
public:
    using TCollection::TCollection;
    const char* className() const override { return "TSortableCollection"; }

    // Quicksort in place: items change their positions, none is copied. Not stable.
    void Sort(const TCollectionSortCompare& compare, intptr_t userValue = 0);

private:
    void QuickSort(int left, int right, const TCollectionSortCompare& compare, intptr_t userValue);
    void ExchangeItems(int index1, int index2);
};
