#pragma once
// Operations of the playlist editor's grid: a table view whose rows are
// the items of a collection, in order, behind a data source of the
// program's own. Selection and focus are the view's. GUI thread only.

#include <QAbstractTableModel>
#include <QList>

#include <vector>

class QAbstractItemView;
class TCollection;
class TCollectionItem;

// The data source of a grid: one row per item of its collection. The
// program's data source derives from it and supplies the columns.
class TQvGridDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TQvGridDataSource(TCollection* collection, QObject* parent = nullptr);

    TCollection* Collection() const { return FCollection; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // All rows changed (items added, removed or moved).
    void DataChanged();
    // One value (item = column), or the whole record when item is -1.
    void ItemChanged(int recordIndex, int itemIndex);

private:
    TCollection* FCollection;
};

// The index each item ends at when the items at `selected` (in selection
// order) are moved to `target` one after the other, each by setting its
// index: items from above land after the target row, items from below at
// its place, in their order. Returns the new order of the original indexes.
std::vector<int> GridMoveOrder(int count, const std::vector<int>& selected, int target);

void GridItemChanged(TQvGridDataSource* dataSource, int recordIndex, int itemIndex);
void GridRecordChanged(TQvGridDataSource* dataSource, int recordIndex);
QList<TCollectionItem*> GridGetSelectedItems(QAbstractItemView* view, TCollection* collection);
TCollectionItem* GridGetFocusedItem(QAbstractItemView* view, TCollection* collection);
void GridFocusItem(QAbstractItemView* view, TCollection* collection, TCollectionItem* item, bool keepSelection);
// direction 0 up, 1 down
void GridMoveFocusedItem(QAbstractItemView* view, TCollection* collection, int direction);
void GridMoveSelectedItems(QAbstractItemView* view, int targetIndex, TCollection* collection);
void GridDeleteSelectedItems(QAbstractItemView* view, TCollection* collection);
void GridDragOver(QObject* source, QAbstractItemView* view, int x, int y, bool& accept);
void GridDragDrop(QObject* source, QAbstractItemView* view, int x, int y, TCollection* collection);
