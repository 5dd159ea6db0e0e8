/*
 * Keeps a Qt item view whose rows are a TCollection's items, in index order, in step with that
 * collection when items are moved, deleted or dropped. Selection and the current index come from
 * the view's selection model. Items are reordered through SetIndex or deleted, and then the view's
 * model, when it is a TQvGridDataSource, is reset or told which rows changed. Selected and focused
 * items are captured as item pointers before anything changes, since rows shift, and focus and
 * selection are then restored from each item's new Index().
 */
#include "controls/treelist/EGridUtils.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>

#include "platform/vcl/Classes.h"

namespace {

TQvGridDataSource* DataSourceOf(QAbstractItemView* view)
{
    return qobject_cast<TQvGridDataSource*>(view->model());
}

// selectedIndexes() yields one index per selected cell, so a row with several columns appears
// several times; contains() keeps each row once. With no selection model the list is empty.
QList<int> SelectedRows(QAbstractItemView* view)
{
    QList<int> rows;
    if (!view->selectionModel())
        return rows;
    // In the order the rows were selected, each row once.
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows << index.row();
    return rows;
}

void SelectRow(QAbstractItemView* view, int row, QItemSelectionModel::SelectionFlags flags)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->select(index, flags | QItemSelectionModel::Rows);
}

} // namespace

TQvGridDataSource::TQvGridDataSource(TCollection* collection, QObject* parent)
    : QAbstractTableModel(parent)
    , FCollection(collection)
{
}

int TQvGridDataSource::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children, and a grid with no collection shows no rows.
    return parent.isValid() || !FCollection ? 0 : FCollection->Count();
}

void TQvGridDataSource::DataChanged()
{
    beginResetModel();
    endResetModel();
}

void TQvGridDataSource::ItemChanged(int recordIndex, int itemIndex)
{
    if (recordIndex < 0 || recordIndex >= rowCount())
        return;
    // itemIndex -1 spans every column: with 5 columns, columns 0 to 4 are signalled, while
    // itemIndex 2 signals only column 2. With no columns, last stays 0.
    const int last = std::max(columnCount() - 1, 0);
    const int first = itemIndex < 0 ? 0 : itemIndex;
    emit dataChanged(index(recordIndex, first), index(recordIndex, itemIndex < 0 ? last : itemIndex));
}

// Trace: count 5, selected {1,3}, target 0. Item 1 is erased and inserted at 0, giving
// [1,0,2,3,4]. Item 3 then sits at 3, below target 0, so target becomes 1 and the result is
// [1,3,0,2,4]. Selected values outside 0..count-1 are skipped.
std::vector<int> GridMoveOrder(int count, const std::vector<int>& selected, int target)
{
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (size_t i = 0; i < selected.size(); ++i) {
        const auto at = std::find(order.begin(), order.end(), selected[i]);
        if (at == order.end())
            continue;
        const int current = int(at - order.begin());
        if (i > 0 && target < current)
            ++target;
        // Only reached after a match, so count is at least 1 and the range 0..count-1 is never
        // empty.
        target = std::clamp(target, 0, count - 1);
        order.erase(at);
        order.insert(order.begin() + target, selected[i]);
    }
    return order;
}

void GridItemChanged(TQvGridDataSource* dataSource, int recordIndex, int itemIndex)
{
    if (dataSource)
        dataSource->ItemChanged(recordIndex, itemIndex);
}

void GridRecordChanged(TQvGridDataSource* dataSource, int recordIndex)
{
    GridItemChanged(dataSource, recordIndex, -1);
}

QList<TCollectionItem*> GridGetSelectedItems(QAbstractItemView* view, TCollection* collection)
{
    QList<TCollectionItem*> items;
    for (int row : SelectedRows(view))
        if (row >= 0 && row < collection->Count())
            items << collection->Items(row);
    return items;
}

TCollectionItem* GridGetFocusedItem(QAbstractItemView* view, TCollection* collection)
{
    const QModelIndex current = view->selectionModel() ? view->selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid() || current.row() >= collection->Count())
        return nullptr;
    return collection->Items(current.row());
}

void GridFocusItem(QAbstractItemView* view, TCollection*, TCollectionItem* item, bool keepSelection)
{
    QItemSelectionModel* selection = view->selectionModel();
    const int row = item ? item->Index() : -1;
    const QModelIndex index = row < 0 ? QModelIndex() : view->model()->index(row, 0);
    // NoUpdate moves the current index without touching the selection; a null item gives an
    // invalid index, which clears the current index.
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (!keepSelection) {
        selection->clearSelection();
        if (index.isValid())
            SelectRow(view, row, QItemSelectionModel::Select);
    }
}

void GridMoveFocusedItem(QAbstractItemView* view, TCollection* collection, int direction)
{
    const QModelIndex current = view->selectionModel()->currentIndex();
    const int f = current.isValid() ? current.row() : -1;
    if (f == -1)
        return;
    const int count = collection->Count();
    int target;
    if (direction == 0) {
        // Any direction other than 0 moves down. The guards stop at the ends: with 3 items, row 0
        // cannot go up and row 2 cannot go down.
        if (f < 1 || f > count - 1)
            return;
        target = f - 1;
    } else {
        if (f < 0 || f >= count - 1)
            return;
        target = f + 1;
    }
    TQvGridDataSource* dataSource = DataSourceOf(view);
    TCollectionItem* item = collection->Items(f);
    item->SetIndex(target);
    GridRecordChanged(dataSource, f);
    GridRecordChanged(dataSource, target);
    GridFocusItem(view, collection, item, false);
}

void GridMoveSelectedItems(QAbstractItemView* view, int targetIndex, TCollection* collection)
{
    if (SelectedRows(view).isEmpty())
        return;
    // Items are captured before reindexing, because afterwards the same rows hold other items.
    const QList<TCollectionItem*> items = GridGetSelectedItems(view, collection);
    TCollectionItem* focused = GridGetFocusedItem(view, collection);
    view->selectionModel()->clearSelection();
    int target = targetIndex;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Same rule as GridMoveOrder, without its clamp: each later item that sits below the
        // target row goes one past the previous one, so the moved items stay together in selection
        // order.
        if (i > 0 && target < items[i]->Index())
            ++target;
        items[i]->SetIndex(target);
    }
    if (TQvGridDataSource* dataSource = DataSourceOf(view))
        dataSource->DataChanged();
    // With keepSelection false only the focused row ends up selected, so the moved rows are
    // selected again afterwards at their new indexes.
    GridFocusItem(view, collection, focused, false);
    for (TCollectionItem* item : items)
        SelectRow(view, item->Index(), QItemSelectionModel::Select);
}

void GridDeleteSelectedItems(QAbstractItemView* view, TCollection* collection)
{
    if (SelectedRows(view).isEmpty())
        return;
    const QList<TCollectionItem*> items = GridGetSelectedItems(view, collection);
    TCollectionItem* focused = GridGetFocusedItem(view, collection);
    TCollectionItem* newFocus = nullptr;
    // The new focus is the first unselected item after the focused one, else the nearest
    // unselected one before it; it is looked for only when the focused item is itself being
    // deleted.
    if (focused && items.contains(focused)) {
        for (int i = focused->Index() + 1; i < collection->Count() && !newFocus; ++i)
            if (!items.contains(collection->Items(i)))
                newFocus = collection->Items(i);
        for (int i = focused->Index() - 1; i >= 0 && !newFocus; --i)
            if (!items.contains(collection->Items(i)))
                newFocus = collection->Items(i);
    }
    view->selectionModel()->clearSelection();
    TQvGridDataSource* dataSource = DataSourceOf(view);
    if (dataSource)
        dataSource->DataChanged(); // the view lets go of the rows before they go
    for (TCollectionItem* item : items)
        delete item;
    if (dataSource)
        dataSource->DataChanged();
    GridFocusItem(view, collection, newFocus, false);
}

void GridDragOver(QObject* source, QAbstractItemView* view, int x, int y, bool& accept)
{
    accept = false;
    // Only drags that start in this view or its viewport are accepted, and only over a row that is
    // not selected; accept stays false on each early return. x and y are viewport coordinates, as
    // indexAt takes them.
    if (source != view && source != view->viewport())
        return;
    const QModelIndex index = view->indexAt(QPoint(x, y));
    if (!index.isValid())
        return;
    accept = !view->selectionModel()->isRowSelected(index.row(), QModelIndex());
}

void GridDragDrop(QObject*, QAbstractItemView* view, int x, int y, TCollection* collection)
{
    const QModelIndex index = view->indexAt(QPoint(x, y));
    // A drop on empty space moves nothing; otherwise the selected items go to the row under the
    // point.
    if (index.isValid())
        GridMoveSelectedItems(view, index.row(), collection);
}
