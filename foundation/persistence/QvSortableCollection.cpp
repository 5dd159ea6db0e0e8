#include "foundation/persistence/QvSortableCollection.h"

void TSortableCollection::Sort(const TCollectionSortCompare& compare, intptr_t userValue)
{
    if (Count() == 0)
        return;
    BeginUpdate();
    try {
        QuickSort(0, Count() - 1, compare, userValue);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TSortableCollection::QuickSort(int left, int right, const TCollectionSortCompare& compare, intptr_t userValue)
{
    // Recurse into the left part, iterate on the right part, so the depth stays bounded by the
    // left parts only.
    int i = 0;
    do {
        i = left;
        int j = right;
        int pivot = (left + right) / 2;
        do {
            while (compare(this, Items(i), Items(pivot), userValue) < 0)
                ++i;
            while (compare(this, Items(j), Items(pivot), userValue) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    ExchangeItems(i, j);
                // The pivot item moved with the exchange: follow it.
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            QuickSort(left, j, compare, userValue);
        left = i;
    } while (i < right);
}

void TSortableCollection::ExchangeItems(int index1, int index2)
{
    // Swapping the two positions moves the items themselves; nothing is copied.
    Exchange(index1, index2);
}
