#pragma once
// Node operations shared by the slide list, the album editor and the
// settings dialog: delete the selection, move the focused node, reorder by
// drag and drop, and visit nodes. GUI thread only.

#include <QByteArray>
#include <QList>

#include <functional>
#include <vector>

#include "controls/treelist/QvDxTL.h"

class TStream;

// ---- Pure placement rules ---------------------------------------------------------------------

// The order of a list of `count` entries after the entries at `selected`
// (in selection order) are dropped on `target` (not selected): they are
// taken out and put among the remaining entries after the target when
// dragging down, before it when dragging up, keeping selection order.
std::vector<int> DropOrder(int count, const std::vector<int>& selected, int target, bool down);

// The entry that gets the focus after the entries at `selected` are
// deleted: the first unselected one after the focused entry, else the
// first unselected one before it; -1 when none or when the focused entry
// stays.
int FocusAfterDelete(int count, const std::vector<int>& selected, int focused);

// ---- Tree list --------------------------------------------------------------------------------

bool TreeListDeleteSelected(TQvTreeList* treeList);
// direction 0 up, 1 down
bool TreeListMoveFocused(TQvTreeList* treeList, int direction);
void TreeListDragOver(TQvTreeList* treeList, QObject* source, int x, int y, bool& accept);
bool TreeListDragDrop(TQvTreeList* treeList, int x, int y);

using TTreeListNodeProc = std::function<void(TdxTreeListNode* node)>;
void TreeListForEachNodeWithChildren(TQvTreeList* treeList, const TTreeListNodeProc& method);
void TreeListForEachNode(TQvTreeList* treeList, const TTreeListNodeProc& method);
void TreeListForEachSelected(TQvTreeList* treeList, const TTreeListNodeProc& method);

// The position of a node in the list read from top to bottom, children
// after their parent.
int TreeListAbsoluteIndex(const TdxTreeListNode* node);

// The whole stream from position 0.
void StreamToString(TStream& stream, QByteArray& text);
