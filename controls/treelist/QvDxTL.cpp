/*
 * Implements TQvTreeList on top of QTreeWidget. Node creation goes through CreateNode, so the
 * OnCreateNode hook and the editable flag apply to Add, AddChild and Insert alike. Columns are
 * attached in creation order, and each column's delegate takes over its cells. Each wheel turn is
 * offered to the owner's hooks before the list scrolls. Drag and drop is limited to moves within
 * the list, and TreeListDragOver and TreeListDragDrop decide where the nodes go.
 */
#include "controls/treelist/QvDxTL.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/treelist/QvDxColumns.h"
#include "controls/treelist/TreeListUtils.h"

TQvTreeList::TQvTreeList(QWidget* parent)
    : QTreeWidget(parent)
{
    // The list starts with no columns; each CreateColumn call adds one.
    setColumnCount(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Per-item scrolling makes the vertical scroll bar's value a row count, which TopIndex,
    // SetTopIndex and ScrollByWheelLines rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

TdxTreeListNode* TQvTreeList::CreateNode()
{
    TdxTreeListNode* node = nullptr;
    if (OnCreateNode)
        OnCreateNode(this, node);
    // A hook that leaves the node null falls back to a plain QTreeWidgetItem; either way the node
    // is then made editable.
    if (!node)
        node = new QTreeWidgetItem();
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

TdxTreeListNode* TQvTreeList::Add()
{
    TdxTreeListNode* node = CreateNode();
    addTopLevelItem(node);
    return node;
}

TdxTreeListNode* TQvTreeList::AddChild(TdxTreeListNode* parent)
{
    if (!parent)
        return Add();
    TdxTreeListNode* node = CreateNode();
    parent->addChild(node);
    return node;
}

TdxTreeListNode* TQvTreeList::Insert(TdxTreeListNode* before)
{
    if (!before)
        return Add();
    TdxTreeListNode* node = CreateNode();
    // The new node takes the position of `before`, which shifts one place down among its siblings.
    if (QTreeWidgetItem* parent = before->parent())
        parent->insertChild(parent->indexOfChild(before), node);
    else
        insertTopLevelItem(indexOfTopLevelItem(before), node);
    return node;
}

void TQvTreeList::AttachColumn(TQvTreeListColumn* column, const QString& caption)
{
    // The new column's index is the count before it is added, the same value CreateColumn passed
    // to the column's constructor, so Index() and the view's column agree.
    const int index = columnCount();
    setColumnCount(index + 1);
    headerItem()->setText(index, caption);
    FColumns.append(column);
    // A column without a delegate keeps the list's default delegate.
    if (column->Delegate())
        setItemDelegateForColumn(index, column->Delegate());
}

int TQvTreeList::TopIndex() const
{
    return verticalScrollBar()->value();
}

void TQvTreeList::SetTopIndex(int value)
{
    verticalScrollBar()->setValue(value);
}

void TQvTreeList::CloseEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The columns' editors are known; others are found through the focus.
    QWidget* editor = FEditor;
    if (!editor) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !viewport()->isAncestorOf(focus))
            return;
        editor = focus;
        // Climb from the focused child widget to the viewport's direct child, which is the editor
        // widget the view knows about.
        while (editor->parentWidget() != viewport())
            editor = editor->parentWidget();
    }
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TQvTreeList::DoGetEditFont(QWidget* editor)
{
    // The editor is recorded even without a hook so that CloseEditor can find it; the QPointer
    // clears itself once the editor is destroyed.
    FEditor = editor;
    if (!OnGetEditFont || !editor)
        return;
    QFont font = editor->font();
    OnGetEditFont(this, font);
    editor->setFont(font);
}

void TQvTreeList::DoChangeNode(TdxTreeListNode* oldNode, TdxTreeListNode* node)
{
    if (OnChangeNode)
        OnChangeNode(this, oldNode, node);
}

void TQvTreeList::ScrollByWheelLines(int lines)
{
    // A forward wheel turn gives a positive delta and so positive lines, which lower the scroll
    // value and show earlier rows.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - lines);
}

void TQvTreeList::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    const QPoint position = event->position().toPoint();
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, event->modifiers(), delta, position, handled);
    if (!handled) {
        if (delta < 0 && OnMouseWheelDown)
            OnMouseWheelDown(this, event->modifiers(), position, handled);
        else if (delta > 0 && OnMouseWheelUp)
            OnMouseWheelUp(this, event->modifiers(), position, handled);
    }
    // Wheel events are always accepted, so they never pass on to a parent widget, even when the
    // list does not scroll.
    event->accept();
    if (handled || delta == 0)
        return;
    // Scroll by whole notches of 120 eighths of a degree; the rest waits
    // for the next turn so fine wheels and touchpads do not race.
    FWheelRemainder += delta;
    const int linesPerNotch = QApplication::wheelScrollLines();
    if (linesPerNotch <= 0)
        return;
    // Example with three lines per notch: a step of 40 gives 40*3/120 = 1 line and leaves 40 -
    // 1*120/3 = 0; a step of 20 gives 0 lines and waits in the remainder until the next 20 makes
    // 40.
    const int lines = FWheelRemainder * linesPerNotch / 120;
    if (lines == 0)
        return;
    FWheelRemainder -= lines * 120 / linesPerNotch;
    ScrollByWheelLines(lines);
}

void TQvTreeList::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that started in this list are taken; data from elsewhere is refused.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQvTreeList::dragMoveEvent(QDragMoveEvent* event)
{
    bool accept = false;
    const QPoint pos = event->position().toPoint();
    // Same rule as the drop: the drag is accepted only while the pointer is over an unselected
    // node of this list.
    TreeListDragOver(this, event->source(), pos.x(), pos.y(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQvTreeList::dropEvent(QDropEvent* event)
{
    const QPoint pos = event->position().toPoint();
    bool accept = false;
    // The rule is checked again at drop time, because the pointer may have come to rest on a
    // selected row.
    TreeListDragOver(this, event->source(), pos.x(), pos.y(), accept);
    if (!accept) {
        event->ignore();
        return;
    }
    TreeListDragDrop(this, pos.x(), pos.y());
    // The nodes have been moved here; Qt must not move or remove them again.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}
