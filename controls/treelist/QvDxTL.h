#pragma once
// TQvTreeList: the editor's lists (the slide list, the album editor's list
// of shows, the tree of transition effects). A QTreeWidget whose rows are
// nodes, with a hook that makes the nodes, a hook on the in-place editors'
// font, wheel events offered to the owner before the list scrolls, and a
// node-change notification. GUI thread only.

#include <QPointer>
#include <QTreeWidget>

#include <functional>

class QStyledItemDelegate;
class TQvTreeListColumn;

using TdxTreeListNode = QTreeWidgetItem;

class TQvTreeList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TQvTreeList(QWidget* parent = nullptr);

    // New nodes: OnCreateNode may hand back a node of its own class.
    TdxTreeListNode* Add();
    TdxTreeListNode* AddChild(TdxTreeListNode* parent);
    TdxTreeListNode* Insert(TdxTreeListNode* before);

    // Columns made with CreateColumn are owned by the list and draw and
    // edit their cells.
    template <typename Column> Column* CreateColumn(const QString& caption)
    {
        auto* column = new Column(this, columnCount());
        AttachColumn(column, caption);
        return column;
    }
    TQvTreeListColumn* Column(int index) const { return FColumns.value(index); }

    // The index of the top visible row (the vertical scroll position).
    int TopIndex() const;
    void SetTopIndex(int value);

    // Whether an in-place editor is shown.
    bool Editing() const { return state() == EditingState; }
    // The in-place editor being shown is closed, its value kept.
    void CloseEditor();

    // Called by the columns' delegates for every new in-place editor.
    void DoGetEditFont(QWidget* editor);
    // Runs OnChangeNode.
    void DoChangeNode(TdxTreeListNode* oldNode, TdxTreeListNode* node);

    // (Sender, AFont)
    std::function<void(QObject* sender, QFont& font)> OnGetEditFont;
    // (Sender, var ANewNode)
    std::function<void(QObject* sender, TdxTreeListNode*& newNode)> OnCreateNode;
    // (Sender, OldNode, Node)
    std::function<void(QObject* sender, TdxTreeListNode* oldNode, TdxTreeListNode* node)> OnChangeNode;
    // (Sender, Shift, WheelDelta, MousePos, var Handled)
    std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos, bool& handled)>
        OnMouseWheel;
    // (Sender, Shift, MousePos, var Handled)
    std::function<void(QObject* sender, Qt::KeyboardModifiers shift, QPoint mousePos, bool& handled)> OnMouseWheelDown;
    std::function<void(QObject* sender, Qt::KeyboardModifiers shift, QPoint mousePos, bool& handled)> OnMouseWheelUp;

    // Scrolls by wheel lines: positive lines scroll upwards.
    void ScrollByWheelLines(int lines);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TdxTreeListNode* CreateNode();
    void AttachColumn(TQvTreeListColumn* column, const QString& caption);

    QList<TQvTreeListColumn*> FColumns;
    QPointer<QWidget> FEditor; // the last in-place editor a column made
    int FWheelRemainder = 0; // eighths of a degree not yet scrolled
};
