/*
 * Tests the tree-list and grid row helpers in two layers. First the pure index calculations
 * (DropOrder, FocusAfterDelete, GridMoveOrder) are checked against tables; then the same rules are
 * driven through a shown TQvTreeList, or a QTableView over a TCollection. Helpers in the anonymous
 * namespaces build rows named A0, A1, …, select rows with a chosen focused row, and read the names
 * back as one space-separated string, so each expectation is a row order. Several cases run in
 * turn on one list, so each case starts from the order the case before it left. The remaining
 * tests cover the list's hooks for node creation, display values, edit fonts and wheel events.
 */
#include "controls/treelist/EGridUtils.h"
#include "controls/treelist/QvDxColumns.h"
#include "controls/treelist/TreeListUtils.h"
#include "platform/vcl/Classes.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Only top-level rows are read, column 0 each, so child rows never show up in the string.
QString Names(TQvTreeList& list)
{
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        names << list.topLevelItem(i)->text(0);
    return names.join(QLatin1Char(' '));
}

// A shown tree list with rows A0 .. A(n-1) in one column.
std::unique_ptr<TQvTreeList> MakeList(int rows)
{
    auto list = std::make_unique<TQvTreeList>();
    list->CreateColumn<TQvTreeListButtonColumn>(QStringLiteral("Name"));
    for (int i = 0; i < rows; ++i)
        list->Add()->setText(0, QStringLiteral("A%1").arg(i));
    list->resize(200, 300);
    list->show();
    return list;
}

// The current item is moved with NoUpdate so that focusing selects nothing; the focused row ends
// up selected only if it is also listed in rows.
void Select(TQvTreeList& list, std::initializer_list<int> rows, int focused)
{
    list.clearSelection();
    list.setCurrentItem(list.topLevelItem(focused), 0, QItemSelectionModel::NoUpdate);
    for (int row : rows)
        list.topLevelItem(row)->setSelected(true);
}

// Viewport coordinates of the row's centre; the rect is only meaningful once the list is shown and
// laid out.
QPoint RowPoint(TQvTreeList& list, int row)
{
    return list.visualItemRect(list.topLevelItem(row)).center();
}

} // namespace

TEST(ListMoves, DropOrderAndFocusAfterDelete)
{
    struct Case {
        std::vector<int> selected;
        int target;
        bool down;
        std::vector<int> order;
    };
    // Trace of the first case: removing rows 0, 1, 2 leaves 3 4 5, and dropping them below target
    // 4 puts them after it, giving 3 4 0 1 2 5. In the third case they are inserted in the listed
    // order 4, 1, not sorted.
    const Case cases[] = {
        { { 0, 1, 2 }, 4, true, { 3, 4, 0, 1, 2, 5 } }, // three rows dropped below: after the target
        { { 3, 4, 5 }, 1, false, { 0, 3, 4, 5, 1, 2 } }, // dropped above: before it
        { { 4, 1 }, 3, true, { 0, 2, 3, 4, 1, 5 } }, // selection order is kept
        { { 0, 2 }, 1, true, { 1, 0, 2, 3, 4, 5 } }, // the target's neighbour is selected too
        { { 5 }, 0, false, { 5, 0, 1, 2, 3, 4 } },
    };
    // Each result lists old row indices in their new order, one entry per row, six here.
    for (const Case& c : cases)
        EXPECT_EQ(DropOrder(6, c.selected, c.target, c.down), c.order);
    EXPECT_TRUE(DropOrder(6, { 1 }, 1, true).empty()); // never before or after itself

    // Deleting the selected last row focuses the row before it; deleting
    // all leaves no focus; an unselected focus stays.
    EXPECT_EQ(FocusAfterDelete(5, { 4 }, 4), 3);
    // Results are indices from before the delete: rows 1 and 2 go, and the focus passes to the
    // next remaining row, old index 3.
    EXPECT_EQ(FocusAfterDelete(5, { 1, 2 }, 1), 3);
    // No row follows the deleted block, so the focus falls back to the row before it, old index 2.
    EXPECT_EQ(FocusAfterDelete(5, { 3, 4 }, 4), 2);
    EXPECT_EQ(FocusAfterDelete(3, { 0, 1, 2 }, 1), -1);
    // The focused row 3 is not deleted, so here -1 means the focus is left alone, while on the
    // line above it means no row remains.
    EXPECT_EQ(FocusAfterDelete(5, { 1 }, 3), -1);
}

TEST(TreeList, DeleteSelected)
{
    auto list = MakeList(5);
    Select(*list, { 4 }, 4);
    EXPECT_TRUE(TreeListDeleteSelected(list.get()));
    EXPECT_EQ(Names(*list), QStringLiteral("A0 A1 A2 A3"));
    // A3 is the row before the deleted last row; it becomes current and is selected as well.
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("A3"));
    EXPECT_TRUE(list->currentItem()->isSelected());

    Select(*list, { 1, 2 }, 1);
    EXPECT_TRUE(TreeListDeleteSelected(list.get()));
    // A3, old index 3, is the first row after the deleted block 1..2, so it takes the focus.
    EXPECT_EQ(Names(*list), QStringLiteral("A0 A3"));
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("A3"));

    list->selectAll();
    EXPECT_TRUE(TreeListDeleteSelected(list.get()));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->currentItem(), nullptr);
    // With the list empty there is nothing to delete and the call reports false.
    EXPECT_FALSE(TreeListDeleteSelected(list.get()));

    // A selected parent and its selected child are freed once.
    auto tree = MakeList(2);
    TdxTreeListNode* child = tree->AddChild(tree->topLevelItem(0));
    child->setText(0, QStringLiteral("child"));
    tree->topLevelItem(0)->setSelected(true);
    child->setSelected(true);
    // The child goes together with its parent; only A1 may remain afterwards.
    EXPECT_TRUE(TreeListDeleteSelected(tree.get()));
    EXPECT_EQ(Names(*tree), QStringLiteral("A1"));
}

TEST(TreeList, MoveFocused)
{
    auto list = MakeList(4);
    // direction 0 moves up and 1 moves down. The cases share one list, so the last case starts
    // from A0 A1 A3 A2 and moves A1 up.
    struct Case {
        int focused, direction;
        bool moved;
        const char* names;
    };
    const Case cases[] = {
        { 0, 0, false, "A0 A1 A2 A3" }, // first row up
        { 3, 1, false, "A0 A1 A2 A3" }, // last row down
        { 2, 1, true, "A0 A1 A3 A2" }, // second-to-last down becomes last
        { 1, 0, true, "A1 A0 A3 A2" },
    };
    for (const Case& c : cases) {
        Select(*list, { c.focused }, c.focused);
        TdxTreeListNode* node = list->currentItem();
        EXPECT_EQ(TreeListMoveFocused(list.get(), c.direction), c.moved);
        EXPECT_EQ(Names(*list), QString::fromLatin1(c.names));
        // The same node object stays current and selected after the move, so the row keeps its
        // identity.
        EXPECT_EQ(list->currentItem(), node);
        EXPECT_TRUE(node->isSelected());
    }
    list->clearSelection();
    list->setCurrentItem(nullptr);
    // With no current item there is nothing to move, and the call reports false.
    EXPECT_FALSE(TreeListMoveFocused(list.get(), 1));
}

TEST(TreeList, DragOverAndDrop)
{
    auto list = MakeList(6);
    // Row rectangles used for the drop points are only valid once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    QWidget other;
    bool accept = true;
    Select(*list, { 0, 1, 2 }, 0);
    const QPoint onA4 = RowPoint(*list, 4);
    // accept is an in/out flag that the call sets either way; it starts true, so each refusal has
    // to clear it.
    TreeListDragOver(list.get(), &other, onA4.x(), onA4.y(), accept);
    EXPECT_FALSE(accept); // another control
    const QPoint onA1 = RowPoint(*list, 1);
    TreeListDragOver(list.get(), list.get(), onA1.x(), onA1.y(), accept);
    EXPECT_FALSE(accept); // a selected row
    TreeListDragOver(list.get(), list.get(), onA4.x(), onA4.y(), accept);
    // A4 is unselected and the source is the list itself, so the drop is allowed.
    EXPECT_TRUE(accept);

    TdxTreeListNode *changedOld = nullptr, *changedNew = nullptr;
    // Records the last node change the list reports during the drop.
    list->OnChangeNode = [&](QObject*, TdxTreeListNode* oldNode, TdxTreeListNode* node) {
        changedOld = oldNode;
        changedNew = node;
    };
    // Three rows dropped on a row below them land after it, in order.
    EXPECT_TRUE(TreeListDragDrop(list.get(), onA4.x(), onA4.y()));
    EXPECT_EQ(Names(*list), QStringLiteral("A3 A4 A0 A1 A2 A5"));
    // The reported change runs from the row under the drop point to the focused moved row.
    EXPECT_EQ(changedOld->text(0), QStringLiteral("A4"));
    EXPECT_EQ(changedNew->text(0), QStringLiteral("A0"));
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("A0"));
    // All three moved rows stay selected.
    EXPECT_EQ(list->selectedItems().size(), 3);

    // Dropped on a row above them they land before it.
    const QPoint onA3 = RowPoint(*list, 0);
    // Row 0 now holds A3, which lies above the selected A0..A2, so they are placed before it and
    // the first order comes back.
    EXPECT_TRUE(TreeListDragDrop(list.get(), onA3.x(), onA3.y()));
    EXPECT_EQ(Names(*list), QStringLiteral("A0 A1 A2 A3 A4 A5"));

    // Selected rows on both sides of a target below the focused row.
    Select(*list, { 0, 5 }, 0);
    const QPoint onA2 = RowPoint(*list, 2);
    // The target A2 lies below the focused row 0, so the rows go after it in order: A1 A3 A4
    // remain around A2, giving A1 A2 A0 A5 A3 A4.
    EXPECT_TRUE(TreeListDragDrop(list.get(), onA2.x(), onA2.y()));
    EXPECT_EQ(Names(*list), QStringLiteral("A1 A2 A0 A5 A3 A4"));

    // Six rows do not reach the bottom of the 300-pixel list, so this point hits no row and
    // nothing moves.
    EXPECT_FALSE(TreeListDragDrop(list.get(), 5, list->viewport()->height() - 2)); // no row there
}

TEST(TreeList, VisitingNodes)
{
    auto list = MakeList(2);
    TdxTreeListNode* child = list->AddChild(list->topLevelItem(0));
    child->setText(0, QStringLiteral("c"));
    list->AddChild(child)->setText(0, QStringLiteral("g"));
    QStringList seen;
    // Pre-order walk: each node, then its children depth first, so A0, c, g, A1.
    TreeListForEachNodeWithChildren(list.get(), [&](TdxTreeListNode* n) { seen << n->text(0); });
    EXPECT_EQ(
        seen, (QStringList { QStringLiteral("A0"), QStringLiteral("c"), QStringLiteral("g"), QStringLiteral("A1") }));
    seen.clear();
    // Without children only the top-level rows are visited.
    TreeListForEachNode(list.get(), [&](TdxTreeListNode* n) { seen << n->text(0); });
    EXPECT_EQ(seen, (QStringList { QStringLiteral("A0"), QStringLiteral("A1") }));

    TMemoryStream stream;
    // Five bytes with a NUL inside check that the copy takes the stream's full length instead of
    // stopping at the NUL.
    stream.WriteBuffer("abc\0d", 5);
    QByteArray text;
    StreamToString(stream, text);
    EXPECT_EQ(text, QByteArray("abc\0d", 5));
}

TEST(TreeList, NodeCreationEditFontAndInPlaceEditing)
{
    // An empty subclass, used only so dynamic_cast can show which type OnCreateNode produced.
    struct SlideNode : QTreeWidgetItem { };
    TQvTreeList list;
    // The hook hands back the node the list then adds, instead of a default one.
    list.OnCreateNode = [](QObject*, TdxTreeListNode*& node) { node = new SlideNode; };
    TQvTreeListButtonColumn* name = list.CreateColumn<TQvTreeListButtonColumn>(QStringLiteral("Name"));
    // The hook changes the value shown in the editor; the node's own text stays as it was set.
    name->OnLoadDisplayValue = [](QObject* sender, QVariant& data) {
        EXPECT_TRUE(qobject_cast<TQvTreeListButtonColumn*>(sender));
        data = data.toString().toUpper();
    };
    list.OnGetEditFont = [](QObject*, QFont& font) { font.setPointSize(21); };
    TdxTreeListNode* node = list.Add();
    EXPECT_TRUE(dynamic_cast<SlideNode*>(node));
    node->setText(0, QStringLiteral("menu.jpg"));
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // Editing needs a current cell; Editing() reports the open in-place editor.
    list.setCurrentItem(node, 0);
    list.editItem(node, 0);
    EXPECT_TRUE(list.Editing());
    auto* editor = list.viewport()->findChild<TQvInplaceTreeListButtonEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("MENU.JPG")); // through the display-value hook
    EXPECT_EQ(editor->font().pointSize(), 21);
    editor->setText(QStringLiteral("other.jpg"));
    // Closing writes the editor's text back as typed, without passing it through the display-value
    // hook.
    list.CloseEditor();
    EXPECT_EQ(node->text(0), QStringLiteral("other.jpg"));
    EXPECT_FALSE(list.Editing());
}

TEST(TreeList, BlobEditorDropDownTakesPopupColourAndFont)
{
    TQvTreeList list;
    auto* caption = list.CreateColumn<TQvTreeListBlobColumn>(QStringLiteral("Caption"));
    // The colour is read with red in the low byte: 0x00CCEEFF gives red FF, green EE and blue CC,
    // as the palette check below expects.
    caption->SetPopupColor(0x00CCEEFF);
    QFont font = list.font();
    font.setPointSize(17);
    caption->SetPopupFont(font);
    caption->SetMultiLineText(true);
    TdxTreeListNode* node = list.Add();
    node->setText(0, QStringLiteral("first\nsecond"));
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.editItem(node, 0);
    auto* editor = list.viewport()->findChild<TQvInplaceTreeListBlobEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Text(), QStringLiteral("first\nsecond"));
    // The popup editor exists only after DropDown, and it takes the column's popup colour and
    // font.
    editor->DropDown();
    ASSERT_TRUE(editor->PopupEditor());
    EXPECT_EQ(editor->PopupEditor()->palette().color(QPalette::Base), QColor(0xFF, 0xEE, 0xCC));
    EXPECT_EQ(editor->PopupEditor()->font().pointSize(), 17);
    editor->PopupEditor()->setPlainText(QStringLiteral("new\ntext"));
    // CloseUp returns the popup's text to the in-place editor, and CloseEditor then writes it to
    // the node.
    editor->CloseUp();
    list.CloseEditor();
    EXPECT_EQ(node->text(0), QStringLiteral("new\ntext"));
}

TEST(TreeList, ImageColumnDescriptionsAndHook)
{
    TQvTreeList list;
    list.CreateColumn<TQvTreeListButtonColumn>(QStringLiteral("Name"));
    auto* sound = list.CreateColumn<TQvTreeListImageColumn>(QStringLiteral("Sound"));
    sound->Items = { { QStringLiteral("None"), -1, 0 }, { QStringLiteral("Play"), 0, 1 } };
    EXPECT_EQ(sound->Description(1), QStringLiteral("Play"));
    // A value with no matching item gives an empty description.
    EXPECT_EQ(sound->Description(7), QString());
    // The hook sees the description already looked up and replaces only an empty one.
    sound->OnLoadDisplayDescriptionValue = [](QObject*, QVariant& data) {
        if (data.toString().isEmpty())
            data = QStringLiteral("(custom)");
    };
    EXPECT_EQ(sound->Description(7), QStringLiteral("(custom)"));
    sound->SetShowDescriptions(false);
    // With descriptions off the hook is handed an empty text even for a known item, so its
    // fallback is shown.
    EXPECT_EQ(sound->Description(1), QStringLiteral("(custom)"));
    EXPECT_EQ(sound->ImageIndexOf(1), 0);
}

TEST(TreeList, WheelHandlersAndRemainder)
{
    auto list = MakeList(100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    // 100 rows and a top index of 50 leave room to scroll both ways.
    list->SetTopIndex(50);
    // Sends a vertical wheel event with the given angle delta straight to the viewport, 120 being
    // one notch.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
    };
    const int lines = QApplication::wheelScrollLines();
    // One notch up scrolls by wheelScrollLines rows; with 3 lines the top index goes from 50 to
    // 47.
    wheel(120);
    EXPECT_EQ(list->TopIndex(), 50 - lines);
    wheel(-120);
    EXPECT_EQ(list->TopIndex(), 50);

    // Small steps add up instead of scrolling a line each.
    for (int i = 0; i < 4; ++i)
        wheel(-30);
    EXPECT_EQ(list->TopIndex(), 50 + lines);

    bool handled = true;
    int seenDelta = 0;
    // The hook sees the raw delta; setting its flag to true keeps the list from scrolling, as the
    // next check shows.
    list->OnMouseWheel = [&](QObject*, Qt::KeyboardModifiers, int delta, QPoint, bool& h) {
        seenDelta = delta;
        h = handled;
    };
    wheel(120);
    EXPECT_EQ(seenDelta, 120);
    EXPECT_EQ(list->TopIndex(), 50 + lines);
    handled = false;
    int downs = 0;
    // With the general hook not handling the event, the down hook is called once and the list
    // still scrolls.
    list->OnMouseWheelDown = [&](QObject*, Qt::KeyboardModifiers, QPoint, bool&) { ++downs; };
    wheel(-120);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(list->TopIndex(), 50 + 2 * lines);
}

namespace {

// Collection item that carries one string the model shows.
class NamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    QString Name;
};

// One column; each cell's display text is the Name of the collection item in the same row.
class NamesSource : public TQvGridDataSource {
public:
    using TQvGridDataSource::TQvGridDataSource;
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // The cast relies on every item being a NamedItem, which the collection's factory in Grid
        // ensures.
        return static_cast<NamedItem*>(Collection()->Items(index.row()))->Name;
    }
};

struct Grid {
    // The factory makes every Add() return a NamedItem.
    TCollection collection { [](TCollection* c) { return new NamedItem(c); } };
    // Declared after the collection it reads and before the view that uses it, so destruction
    // takes down the view first, then the model, then the items.
    NamesSource source { &collection };
    QTableView view;

    // count rows named A0 .. A(count-1); whole rows are selected and several can be.
    explicit Grid(int count)
    {
        for (int i = 0; i < count; ++i)
            static_cast<NamedItem*>(collection.Add())->Name = QStringLiteral("A%1").arg(i);
        view.setModel(&source);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(200, 300);
    }
    QString Names() const
    {
        QStringList names;
        for (int i = 0; i < collection.Count(); ++i)
            names << static_cast<NamedItem*>(collection.Items(i))->Name;
        return names.join(QLatin1Char(' '));
    }
    // Same pattern as the tree-list Select: focus without selecting, then select each listed row
    // as a whole row.
    void Select(std::initializer_list<int> rows, int focused)
    {
        view.selectionModel()->clear();
        view.selectionModel()->setCurrentIndex(source.index(focused, 0), QItemSelectionModel::NoUpdate);
        for (int row : rows)
            view.selectionModel()->select(
                source.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // -1 when there is no current index.
    int Focused() const { return view.selectionModel()->currentIndex().row(); }
};

} // namespace

TEST(Grid, MoveOrderTable)
{
    struct Case {
        std::vector<int> selected;
        int target;
        std::vector<int> order;
    };
    // Trace: rows 1 and 3 dropped on row 0 above them go before it, giving 1 3 0 2 4; rows 0 and 1
    // dropped on row 3 below them go after it, giving 2 3 0 1 4.
    const Case cases[] = {
        { { 1, 3 }, 0, { 1, 3, 0, 2, 4 } },
        { { 0, 1 }, 3, { 2, 3, 0, 1, 4 } },
        { { 4 }, 1, { 0, 4, 1, 2, 3 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridMoveOrder(5, c.selected, c.target), c.order);
}

TEST(Grid, MoveSelectedDeleteAndMoveFocused)
{
    Grid grid(5);
    grid.Select({ 1, 3 }, 1);
    GridMoveSelectedItems(&grid.view, 0, &grid.collection);
    EXPECT_EQ(grid.Names(), QStringLiteral("A1 A3 A0 A2 A4"));
    // The focus follows A1, which now sits in row 0.
    EXPECT_EQ(grid.Focused(), 0);
    // Both moved items stay selected.
    EXPECT_EQ(GridGetSelectedItems(&grid.view, &grid.collection).size(), 2);

    Grid second(5);
    second.Select({ 0, 1 }, 0);
    GridMoveSelectedItems(&second.view, 3, &second.collection);
    EXPECT_EQ(second.Names(), QStringLiteral("A2 A3 A0 A1 A4"));

    // Deleting while the focused row is not selected leaves no focus.
    Grid third(5);
    // Row 4 is focused but not selected, so after the delete no row is focused.
    third.Select({ 1, 2 }, 4);
    GridDeleteSelectedItems(&third.view, &third.collection);
    EXPECT_EQ(third.Names(), QStringLiteral("A0 A3 A4"));
    EXPECT_EQ(third.Focused(), -1);
    third.Select({ 2 }, 2);
    GridDeleteSelectedItems(&third.view, &third.collection);
    EXPECT_EQ(third.Names(), QStringLiteral("A0 A3"));
    // A4 was the last row, so the focus moves to the row before it, A3 at row 1.
    EXPECT_EQ(third.Focused(), 1); // the row before the deleted last row

    Grid fourth(3);
    struct Move {
        int focused, direction;
        const char* names;
        int newFocus;
    };
    // The moves share one grid: A0 down gives A1 A0 A2 with focus 1, then A2 up from row 2 gives
    // A1 A2 A0 with focus 1; the first two moves hit the ends and change nothing.
    const Move moves[]
        = { { 0, 0, "A0 A1 A2", 0 }, { 2, 1, "A0 A1 A2", 2 }, { 0, 1, "A1 A0 A2", 1 }, { 2, 0, "A1 A2 A0", 1 } };
    for (const Move& m : moves) {
        fourth.Select({ m.focused }, m.focused);
        GridMoveFocusedItem(&fourth.view, &fourth.collection, m.direction);
        EXPECT_EQ(fourth.Names(), QString::fromLatin1(m.names));
        EXPECT_EQ(fourth.Focused(), m.newFocus);
    }
}

TEST(Grid, DragOverRefusesSelectedRowsAndOtherControls)
{
    Grid grid(4);
    grid.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid.view));
    grid.Select({ 0 }, 0);
    const QPoint row0 = grid.view.visualRect(grid.source.index(0, 0)).center();
    const QPoint row2 = grid.view.visualRect(grid.source.index(2, 0)).center();
    QWidget other;
    bool accept = true;
    // Row 0 is selected, so a drop on it is refused.
    GridDragOver(&grid.view, &grid.view, row0.x(), row0.y(), accept);
    EXPECT_FALSE(accept);
    // A call naming a widget other than the grid is refused.
    GridDragOver(&other, &grid.view, row2.x(), row2.y(), accept);
    EXPECT_FALSE(accept);
    GridDragOver(&grid.view, &grid.view, row2.x(), row2.y(), accept);
    EXPECT_TRUE(accept);
    // A0 is dropped on A2, below it, and lands after it: A1 A2 A0 A3.
    GridDragDrop(&grid.view, &grid.view, row2.x(), row2.y(), &grid.collection);
    EXPECT_EQ(grid.Names(), QStringLiteral("A1 A2 A0 A3"));
}
