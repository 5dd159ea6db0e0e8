/*
 * Node operations on a TQvTreeList that work among a node's siblings, whether those sit under a
 * parent or at the top level; the helpers in the anonymous namespace pick the parent's calls or
 * the tree's top-level calls for each case. Deleting, moving and dropping run inside an
 * UpdateBracket and close any in-place editor first, so the editor never writes into a node that
 * is deleted or moved. DropOrder and FocusAfterDelete state the placement rules on plain indices,
 * while the tree functions apply them to nodes.
 */
#include "controls/treelist/TreeListUtils.h"

#include <QSet>

#include <algorithm>

#include "platform/vcl/Classes.h"

namespace {

// The siblings' container of a node: its parent, or the list's top level.
int IndexAmongSiblings(const TdxTreeListNode* node)
{
    // A node without a parent must belong to a tree, since the top-level branch goes through its
    // treeWidget.
    if (const QTreeWidgetItem* parent = node->parent())
        return parent->indexOfChild(const_cast<TdxTreeListNode*>(node));
    return node->treeWidget()->indexOfTopLevelItem(const_cast<TdxTreeListNode*>(node));
}

int SiblingCount(const TdxTreeListNode* node)
{
    if (const QTreeWidgetItem* parent = node->parent())
        return parent->childCount();
    return node->treeWidget()->topLevelItemCount();
}

TdxTreeListNode* Sibling(const TdxTreeListNode* node, int index)
{
    if (QTreeWidgetItem* parent = node->parent())
        return parent->child(index);
    return node->treeWidget()->topLevelItem(index);
}

// Takes a node out of its list; returns it.
TdxTreeListNode* TakeNode(TdxTreeListNode* node)
{
    if (QTreeWidgetItem* parent = node->parent())
        return parent->takeChild(parent->indexOfChild(node));
    QTreeWidget* tree = node->treeWidget();
    return tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}

void InsertNode(QTreeWidget* tree, QTreeWidgetItem* parent, int index, TdxTreeListNode* node)
{
    if (parent)
        parent->insertChild(index, node);
    else
        tree->insertTopLevelItem(index, node);
}

bool HasSelectedAncestor(const TdxTreeListNode* node)
{
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        if (p->isSelected())
            return true;
    return false;
}

// Keeps the list's scroll position and repaints once for a batch of changes.
class UpdateBracket {
public:
    explicit UpdateBracket(TQvTreeList* list)
        : FList(list)
    {
        // Updates come back on when the bracket leaves scope, also when an exception passes
        // through it.
        list->setUpdatesEnabled(false);
    }
    ~UpdateBracket() { FList->setUpdatesEnabled(true); }

private:
    TQvTreeList* FList;
};

bool IsTopRow(TQvTreeList* list, const TdxTreeListNode* node)
{
    // The item at the viewport's point (1,1) is the first visible row.
    return list->itemAt(QPoint(1, 1)) == node;
}

} // namespace

std::vector<int> DropOrder(int count, const std::vector<int>& selected, int target, bool down)
{
    // Example: count 5, selected {3,1}, target 2, dragging down: rest is [0,2,4], the insert point
    // moves past 2, and the result is [0,2,3,1,4]; dragging up gives [0,3,1,2,4]. A selected or
    // out-of-range target gives an empty result.
    std::vector<int> rest;
    for (int i = 0; i < count; ++i)
        if (std::find(selected.begin(), selected.end(), i) == selected.end())
            rest.push_back(i);
    auto at = std::find(rest.begin(), rest.end(), target);
    if (at == rest.end())
        return {};
    if (down)
        ++at;
    rest.insert(at, selected.begin(), selected.end());
    return rest;
}

int FocusAfterDelete(int count, const std::vector<int>& selected, int focused)
{
    const auto isSelected = [&](int i) { return std::find(selected.begin(), selected.end(), i) != selected.end(); };
    // Example: count 5, focused 2, selected {1,2}: 3 is the first unselected entry after it. With
    // selected {3,4} and focused 4, nothing follows, so 2 is returned.
    if (focused < 0 || focused >= count || !isSelected(focused))
        return -1;
    for (int i = focused + 1; i < count; ++i)
        if (!isSelected(i))
            return i;
    for (int i = focused - 1; i >= 0; --i)
        if (!isSelected(i))
            return i;
    return -1;
}

int TreeListAbsoluteIndex(const TdxTreeListNode* node)
{
    QTreeWidget* tree = node->treeWidget();
    int index = 0;
    // Counts in pre-order over every node, collapsed ones included; a node not found in the tree
    // gives -1.
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++index)
        if (*it == node)
            return index;
    return -1;
}

bool TreeListDeleteSelected(TQvTreeList* treeList)
{
    if (treeList->topLevelItemCount() == 0)
        return false;
    // Only the topmost selected nodes are collected, so no node is deleted twice.
    QList<TdxTreeListNode*> selected;
    for (TdxTreeListNode* node : treeList->selectedItems())
        if (!HasSelectedAncestor(node)) // freed with its parent
            selected << node;

    TdxTreeListNode* focused = treeList->currentItem();
    TdxTreeListNode* newFocus = nullptr;
    // The new focus is chosen before anything is deleted, and only among the focused node's
    // siblings; when the focused node is not selected, it keeps the focus.
    if (focused && focused->isSelected()) {
        std::vector<int> selectedSiblings;
        for (int i = 0; i < SiblingCount(focused); ++i)
            if (Sibling(focused, i)->isSelected())
                selectedSiblings.push_back(i);
        const int index = FocusAfterDelete(SiblingCount(focused), selectedSiblings, IndexAmongSiblings(focused));
        if (index >= 0)
            newFocus = Sibling(focused, index);
    }
    {
        UpdateBracket bracket(treeList);
        // The editor is closed before the nodes go, so it never writes into a deleted node.
        treeList->CloseEditor();
        qDeleteAll(selected);
        if (newFocus) {
            treeList->setCurrentItem(newFocus);
            newFocus->setSelected(true);
        }
    }
    // True when at least one node was deleted.
    return !selected.isEmpty();
}

bool TreeListMoveFocused(TQvTreeList* treeList, int direction)
{
    TdxTreeListNode* node = treeList->currentItem();
    if (!node)
        return false;
    treeList->CloseEditor();
    const int index = IndexAmongSiblings(node);
    // Direction 0 moves up; any other value moves down.
    const int target = direction == 0 ? index - 1 : index + 1;
    // At the first or last sibling the function returns false, with the editor already closed.
    if (target < 0 || target >= SiblingCount(node))
        return false;

    // The scroll position is restored afterwards only for a downward move that starts on the top
    // visible row.
    const bool wasTop = direction != 0 && IsTopRow(treeList, node);
    const int top = treeList->TopIndex();
    // Taking the node out and putting it back loses its expanded state and the selection, so both
    // are captured first and restored below.
    const bool expanded = node->isExpanded();
    const QList<QTreeWidgetItem*> selection = treeList->selectedItems();
    {
        UpdateBracket bracket(treeList);
        QTreeWidgetItem* parent = node->parent();
        TakeNode(node);
        InsertNode(treeList, parent, target, node);
        node->setExpanded(expanded);
        // NoUpdate moves the focus without touching the selection, which the next loop restores.
        treeList->setCurrentItem(node, treeList->currentColumn(), QItemSelectionModel::NoUpdate);
        for (QTreeWidgetItem* item : selection)
            item->setSelected(true);
        if (wasTop)
            treeList->SetTopIndex(top);
    }
    return true;
}

void TreeListDragOver(TQvTreeList* treeList, QObject* source, int x, int y, bool& accept)
{
    accept = false;
    if (source != treeList)
        return;
    const TdxTreeListNode* node = treeList->itemAt(QPoint(x, y));
    // Accepted only over an unselected node of this list, so a drop never lands on a row that is
    // being moved.
    accept = node && !node->isSelected();
}

bool TreeListDragDrop(TQvTreeList* treeList, int x, int y)
{
    TdxTreeListNode* target = treeList->itemAt(QPoint(x, y));
    if (!target || treeList->topLevelItemCount() == 0 || target->isSelected())
        return false;

    TdxTreeListNode* focused = treeList->currentItem();
    // The direction comes from the focused node's place relative to the target; with no focused
    // node, the move counts as upward.
    const bool down = focused && TreeListAbsoluteIndex(focused) < TreeListAbsoluteIndex(target);
    const bool focusedWasTop = focused && IsTopRow(treeList, focused);
    const int top = treeList->TopIndex();

    QList<TdxTreeListNode*> moving;
    for (TdxTreeListNode* node : treeList->selectedItems())
        if (!HasSelectedAncestor(node) && node != target)
            moving << node;
    if (moving.isEmpty())
        return false;

    {
        UpdateBracket bracket(treeList);
        treeList->CloseEditor();
        // Out first, then in among the remaining rows, in selection order:
        // after the target when dragging down, before it when dragging up.
        for (TdxTreeListNode* node : std::as_const(moving))
            TakeNode(node);
        QTreeWidgetItem* parent = target->parent();
        // The target's index is read after every moving node is out, so it counts only the
        // remaining siblings. Example: with rows A B C D E, B and D selected, B focused and target
        // C, the move goes down; A C E remain, C is at 1, so B goes to 2 and D to 3, giving A C B
        // D E. Nodes from other parents end up under the target's parent.
        int index = IndexAmongSiblings(target) + (down ? 1 : 0);
        for (TdxTreeListNode* node : std::as_const(moving))
            InsertNode(treeList, parent, index++, node);

        if (focusedWasTop)
            treeList->SetTopIndex(top);
        // The moved nodes become the selection, and the focused node is added to it when it was
        // not among them.
        treeList->clearSelection();
        for (TdxTreeListNode* node : std::as_const(moving))
            node->setSelected(true);
        if (focused) {
            treeList->setCurrentItem(focused, treeList->currentColumn(), QItemSelectionModel::NoUpdate);
            if (!focused->isSelected())
                focused->setSelected(true);
        }
        // Runs OnChangeNode with the target as the old node and the focused node as the new one.
        treeList->DoChangeNode(target, focused);
    }
    return true;
}

void TreeListForEachNodeWithChildren(TQvTreeList* treeList, const TTreeListNodeProc& method)
{
    // Pre-order: each node is passed to method before its children.
    std::function<void(TdxTreeListNode*)> visitChildren = [&](TdxTreeListNode* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            method(node->child(i));
            visitChildren(node->child(i));
        }
    };
    for (int i = 0; i < treeList->topLevelItemCount(); ++i) {
        TdxTreeListNode* node = treeList->topLevelItem(i);
        method(node);
        visitChildren(node);
    }
}

void TreeListForEachNode(TQvTreeList* treeList, const TTreeListNodeProc& method)
{
    // Visits top-level nodes only; children are not visited.
    for (int i = 0; i < treeList->topLevelItemCount(); ++i)
        method(treeList->topLevelItem(i));
}

void TreeListForEachSelected(TQvTreeList* treeList, const TTreeListNodeProc& method)
{
    // Nodes come in the order selectedItems returns them.
    for (TdxTreeListNode* node : treeList->selectedItems())
        method(node);
}

void StreamToString(TStream& stream, QByteArray& text)
{
    // The stream is rewound first, so the result does not depend on where the stream was left.
    stream.SetPosition(0);
    text = stream.ReadAll();
}
