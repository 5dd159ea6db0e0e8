/*
 * Shows a slide show's slides as rows of a tree list and moves them between the list and the
 * document. TransferSlides fills the rows from a TSlideShow or writes them back. Each row is a
 * TQvSlideItemNode that keeps its cells as texts, its own TSlideItem copy and a thumbnail. The
 * thumbnail reader walks the rows through IThumbList and IThumbItem and stores images in the rows
 * under each row's lock; it is stopped around every bulk change of rows or thumbnail size. Cell
 * edits arrive at CellChanged, which FWriting mutes while the list writes cells itself, and which
 * reports through OnModified, OnSoundChosen and SoundChanged.
 */
#include "editor/SlideList.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>

#include <utility>

#include "platform/vcl/SysUtils.h"

// Label of the sound option whose stored value is empty; CellChanged turns this text back into the
// empty value if a cell ends up holding it.
const QString TSlideList::NoPlaylistText = QStringLiteral("[No Playlist]");

namespace {

constexpr QRgb SelectionGrey = 0x808080;

// The slide list itself: a tree list that draws the grid between its cells.
class TSlideTreeList : public TQvTreeList {
public:
    using TQvTreeList::TQvTreeList;
    bool ShowGrid = true;
    bool IsEditing() const { return state() == EditingState; }

protected:
    // Paints the row, then the grid over it: one line along the row's bottom and one at the right
    // edge of every visible column. columnViewportPosition follows moved sections and horizontal
    // scrolling, so the lines stay on the column borders.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TQvTreeList::drawRow(painter, option, index);
        if (!ShowGrid)
            return;
        painter->save();
        painter->setPen(QColor(Qt::lightGray));
        const QRect row = option.rect;
        painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
        for (int column = 0; column < header()->count(); ++column) {
            if (isColumnHidden(column))
                continue;
            const int x = columnViewportPosition(column) + columnWidth(column) - 1;
            painter->drawLine(x, row.top(), x, row.bottom());
        }
        painter->restore();
    }

    // Text typed on a row goes into its caption, as into a spreadsheet's cell: the caption's
    // editor opens and takes the key. Other keys, and keys with Ctrl or Alt, keep their meaning.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!IsEditing() && IsTypedText(event) && EditCaptionWith(event))
            return;
        TQvTreeList::keyPressEvent(event);
    }

private:
    static bool IsTypedText(const QKeyEvent* event)
    {
        // Printable first character, with neither Ctrl, Alt nor Meta held. Shift is allowed, so
        // Shift+A starts an edit with "A" while Ctrl+C keeps its command.
        return !event->text().isEmpty() && event->text().front().isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }

    bool EditCaptionWith(QKeyEvent* event)
    {
        // Invalid when no row has the focus; a hidden caption column also refuses, and the key
        // goes to the base class.
        const QModelIndex caption = currentIndex().siblingAtColumn(TSlideList::CaptionColumnIndex);
        if (!caption.isValid() || isColumnHidden(caption.column()))
            return false;
        // The focus moves to the caption cell; the selected rows stay.
        selectionModel()->setCurrentIndex(caption, QItemSelectionModel::NoUpdate);
        edit(caption);
        QWidget* editor = indexWidget(caption);
        // When no editor opened, false hands the key back to the base class's key handling.
        if (!IsEditing() || !editor)
            return false;
        // The editor's line was selected on opening, so the key replaces a caption of one line.
        QApplication::sendEvent(editor->focusProxy() ? editor->focusProxy() : editor, event);
        return true;
    }
};

// The properties column: a check mark in the rows whose slide has its own settings.
class TPropertiesMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Only the exact text "True" draws a mark; rows start as "False".
        if (index.data(Qt::EditRole).toString() != u"True")
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        // On a selected row the tick takes the selection's text color, so it stays visible against
        // the highlight.
        painter->setPen(QPen(selected ? option.palette.highlightedText().color() : QColor(0, 128, 0), 2));
        // A 9 by 9 box centered in the cell; its left middle, a point 3.5 from the left on its
        // bottom edge, and its top right corner make the two strokes of the tick.
        const QRectF box = QRectF(0, 0, 9, 9).translated(QRectF(option.rect).center() - QPointF(4.5, 4.5));
        const QPointF tick[]
            = { { box.left(), box.center().y() }, { box.left() + 3.5, box.bottom() }, { box.right(), box.top() } };
        painter->drawPolyline(tick, 3);
        painter->restore();
    }
    // No editor: the mark is set by the list, never typed.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

protected:
    // The cell's value is a mark, not a text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
    }
};

// The file-name column: only the file's name unless full paths are shown; never edited.
class TFileNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    const TSlideList* List = nullptr;
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        // Without a list set, the stored value is shown as it stands.
        return List ? List->DisplayFileName(value.toString()) : value.toString();
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
    // Returning no editor keeps the file name from being edited in place, even though rows carry
    // the editable flag.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

} // namespace

class TPropertiesInfoColumn : public TQvTreeListColumn {
public:
    TPropertiesInfoColumn(TQvTreeList* treeList, int index)
        : TQvTreeListColumn(treeList, index)
    {
        // The column is the delegate's parent, so the delegate lives as long as the column.
        SetDelegate(new TPropertiesMarkDelegate(this));
    }
};

class TFileNameColumn : public TQvTreeListColumn {
public:
    TFileNameColumn(TQvTreeList* treeList, int index)
        : TQvTreeListColumn(treeList, index)
    {
        SetDelegate(new TFileNameDelegate(this));
    }
    // The cast holds because the constructor installed a TFileNameDelegate; until SetList is
    // called the column shows raw stored values.
    void SetList(const TSlideList* list) { static_cast<TFileNameDelegate*>(Delegate())->List = list; }
};

namespace {
} // namespace

// ---- Document texts ---------------------------------------------------------------------------

QString RotationToText(TSlideRotation rotation)
{
    // The texts equal the stored values of RotationColumn's items, so a cell and a slide's
    // rotation convert both ways; srNone becomes the empty value of the first item.
    switch (rotation) {
    case sr90Right:
        return QStringLiteral("90");
    case sr90Left:
        return QStringLiteral("-90");
    case sr180:
        return QStringLiteral("180");
    case srNone:
        break;
    }
    return QString();
}

TSlideRotation TextToRotation(const QString& text)
{
    // Any other text, the empty value included, reads as srNone.
    return text == u"90" ? sr90Right : text == u"-90" ? sr90Left : text == u"180" ? sr180 : srNone;
}

QString SoundTypeToText(TSoundType soundType)
{
    // stNoSound becomes the empty value, which is the value of the NoPlaylistText item.
    switch (soundType) {
    case stStopPrevious:
        return QStringLiteral("StopPrevious");
    case stPlayList:
        return QStringLiteral("PlayList");
    case stNoSound:
        break;
    }
    return QString();
}

TSoundType TextToSoundType(const QString& text)
{
    // Unknown text, and the empty value, give stNoSound.
    return text == u"StopPrevious" ? stStopPrevious : text == u"PlayList" ? stPlayList : stNoSound;
}

// ---- Row ----------------------------------------------------------------------------------------

TQvSlideItemNode::TQvSlideItemNode(TSlideList* owner)
    : QTreeWidgetItem(QTreeWidgetItem::UserType)
    , FOwner(owner)
    , FSlideItem(std::make_unique<TSlideItem>(nullptr))
{
    // Every row can be selected, edited and dragged; with the view's InternalMove mode, dragging
    // reorders the rows.
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    // Starts unmarked, so the properties column draws no tick until "True" is set.
    setData(TSlideList::PropertiesInfoColumnIndex, Qt::EditRole, QStringLiteral("False"));
}

TQvSlideItemNode::~TQvSlideItemNode() = default;

QVariant TQvSlideItemNode::data(int column, int role) const
{
    // Each row asks the owner for its height, so turning thumbnails on or off, or resizing them,
    // changes every row once the view lays them out again; -1 leaves the width to the view.
    if (role == Qt::SizeHintRole)
        return QSize(-1, FOwner->RowHeight());
    if (column == TSlideList::ThumbColumnIndex && role == Qt::DecorationRole)
        return Thumbnail();
    // The tooltip shows the stored path, which is useful when only the file's name is displayed.
    if (column == TSlideList::FileNameColumnIndex && role == Qt::ToolTipRole)
        return QTreeWidgetItem::data(column, Qt::EditRole);
    return QTreeWidgetItem::data(column, role);
}

// Answers for IThumbItem and IUnknown with this row; for any other id it clears the output and
// returns E_NOINTERFACE.
HRESULT TQvSlideItemNode::QueryInterface(REFIID iid, void** object)
{
    if (iid == IThumbItem::IID || iid == IUnknown::IID) {
        *object = static_cast<IThumbItem*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

QString TQvSlideItemNode::GetFileName()
{
    return QTreeWidgetItem::data(TSlideList::FileNameColumnIndex, Qt::EditRole).toString();
}

void TQvSlideItemNode::SaveThumbnail(TBitmap* bitmap)
{
    std::lock_guard guard(FLock);
    // copy() gives the row image data independent of the bitmap; a null bitmap clears the
    // thumbnail.
    FThumbnail = bitmap ? bitmap->Image().copy() : QImage();
}

void TQvSlideItemNode::LoadThumbnail(TBitmap* bitmap)
{
    // A null bitmap is ignored; otherwise it receives the image read under the lock.
    if (bitmap)
        bitmap->SetImage(Thumbnail());
}

QImage TQvSlideItemNode::Thumbnail() const
{
    // The lock guards the image, the facts and the invalid flag; each accessor holds it only while
    // it reads or writes them.
    std::lock_guard guard(FLock);
    return FThumbnail;
}

bool TQvSlideItemNode::IsEmpty()
{
    std::lock_guard guard(FLock);
    return FThumbnail.isNull();
}

bool TQvSlideItemNode::GetInvalid()
{
    std::lock_guard guard(FLock);
    return FInvalid;
}

void TQvSlideItemNode::Clear()
{
    std::lock_guard guard(FLock);
    FThumbnail = QImage();
    FFacts.Reset();
    // Clear marks the row invalid as well as dropping its image and facts; Changed makes it valid
    // again.
    FInvalid = true;
}

void TQvSlideItemNode::Changed()
{
    {
        // Scoped so the lock is released before emitDataChanged; anything that call leads to can
        // then read the thumbnail through Thumbnail() without waiting on the same lock.
        std::lock_guard guard(FLock);
        FInvalid = false;
    }
    emitDataChanged();
}

// ---- List ---------------------------------------------------------------------------------------

void TSlideList::ToggleCellEditor()
{
    // With no editor open, F2 opens one on the focused cell, if there is one.
    if (!static_cast<TSlideTreeList*>(SlideTreeList)->IsEditing()) {
        const QModelIndex current = SlideTreeList->currentIndex();
        if (current.isValid())
            SlideTreeList->edit(current);
        return;
    }
    QWidget* editor = QApplication::focusWidget();
    // The focus may sit inside an editor made of several widgets; climbing to the ancestor whose
    // parent is the viewport finds the editor itself.
    while (editor != nullptr && editor->parentWidget() != SlideTreeList->viewport())
        editor = editor->parentWidget();
    QAbstractItemDelegate* delegate = SlideTreeList->itemDelegateForIndex(SlideTreeList->currentIndex());
    if (editor == nullptr || delegate == nullptr)
        return;
    // Commit comes before close, so the typed value is kept rather than dropped.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

TSlideList::TSlideList(QWidget* parent, TLoadThumbnailEvent onLoadThumbnail, TGetFileInfoEvent onGetFileInfo)
    : QObject(parent)
{
    // The tree list is a child of the parent widget, not of this object, so the widget tree owns
    // it.
    auto* treeList = new TSlideTreeList(parent);
    SlideTreeList = treeList;
    SlideTreeList->setObjectName(QStringLiteral("SlideTreeList"));
    SlideTreeList->setRootIsDecorated(false);
    SlideTreeList->setUniformRowHeights(true);
    SlideTreeList->setAllColumnsShowFocus(true);
    SlideTreeList->setTextElideMode(Qt::ElideRight);
    SlideTreeList->setDragDropMode(QAbstractItemView::InternalMove);
    // Rows the tree list creates are TQvSlideItemNode, which is what lets Node, FocusedNode and
    // AddSlideNode cast.
    SlideTreeList->OnCreateNode = [this](QObject*, TdxTreeListNode*& node) { node = new TQvSlideItemNode(this); };
    SlideTreeList->OnMouseWheel = [this](QObject*, Qt::KeyboardModifiers, int wheelDelta, QPoint, bool& handled) {
        // With thumbnails the rows are tall: one row per notch.
        if (!FSlideThumbnails)
            return;
        handled = true;
        // A standard notch of 120 moves one row; a delta of 240 moves two.
        SlideTreeList->ScrollByWheelLines(wheelDelta / 120);
    };
    CreateColumns();
    ApplyRowLook();
    connect(SlideTreeList, &QTreeWidget::itemChanged, this, &TSlideList::CellChanged);
    // Sound commits are watched apart from itemChanged, because choosing the same option again
    // changes no cell; see SoundCommitted.
    connect(SoundColumn->Delegate(), &QAbstractItemDelegate::commitData, this, &TSlideList::SoundCommitted);
    // A shortcut rather than the view's edit key: it is heard in the open editor too.
    auto* editKey = new QShortcut(QKeySequence(Qt::Key_F2), SlideTreeList, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(editKey, &QShortcut::activated, this, &TSlideList::ToggleCellEditor);
    connect(SlideTreeList->verticalScrollBar(), &QScrollBar::valueChanged, this, &TSlideList::TopRowChanged);

    // The reader gets this list as its source of rows, plus the two callbacks; 48 by 48 is the
    // thumbnail size until SetSlideThumbSize changes it.
    FReader = std::make_unique<TThumbReader>(this, std::move(onLoadThumbnail), std::move(onGetFileInfo));
    FReader->SetThumbSize(TSize { 48, 48 });
}

TSlideList::~TSlideList()
{
    // The reader is freed first, before anything else of this list is destroyed.
    FReader.reset();
}

void TSlideList::CreateColumns()
{
    PropertiesInfoColumn = SlideTreeList->CreateColumn<TPropertiesInfoColumn>(QString());
    ThumbColumn = SlideTreeList->CreateColumn<TQvTreeListGraphicColumn>(QStringLiteral("Slide preview"));
    auto* fileNameColumn = SlideTreeList->CreateColumn<TFileNameColumn>(QStringLiteral("Slide image"));
    fileNameColumn->SetList(this);
    FileNameColumn = fileNameColumn;
    CaptionColumn = SlideTreeList->CreateColumn<TQvTreeListBlobColumn>(QStringLiteral("Caption"));
    RotationColumn = SlideTreeList->CreateColumn<TQvTreeListImageColumn>(QStringLiteral("Rotation"));
    SoundColumn = SlideTreeList->CreateColumn<TQvTreeListImageColumn>(QStringLiteral("Sound"));

    const QString noDescription;
    // Each item is a description, an image index of -1, and the value stored in the cell; the
    // values are the texts RotationToText and SoundTypeToText produce.
    RotationColumn->Items = { { noDescription, -1, QString() }, { QStringLiteral("90° CW"), -1, QStringLiteral("90") },
        { QStringLiteral("90° CCW"), -1, QStringLiteral("-90") },
        { QStringLiteral("180°"), -1, QStringLiteral("180") } };
    SoundColumn->Items = { { NoPlaylistText, -1, QString() },
        { QStringLiteral("[Stop Previous]"), -1, QStringLiteral("StopPrevious") },
        { QStringLiteral("Playlist..."), -1, QStringLiteral("PlayList") } };
    RotationColumn->SetPopupFont(SlideTreeList->font());
    SoundColumn->SetPopupFont(SlideTreeList->font());
    CaptionColumn->SetPopupColor(TColor(SelectionGrey & 0xFFFFFF));

    QHeaderView* headerView = SlideTreeList->header();
    headerView->setSectionsMovable(true);
    headerView->setStretchLastSection(false);
    // Widths are in creation order, one for each of the six columns made above, so the loop count
    // has to match the columns.
    const int widths[] = { 20, 64, 82, 73, 41, 56 };
    for (int column = 0; column < 6; ++column)
        SlideTreeList->setColumnWidth(column, widths[column]);
    headerView->setSectionResizeMode(PropertiesInfoColumnIndex, QHeaderView::Fixed);
    headerView->setSectionResizeMode(FileNameColumnIndex, QHeaderView::Stretch);
    headerView->setSectionResizeMode(CaptionColumnIndex, QHeaderView::Stretch);
    // Hidden until SetSlideThumbnails turns thumbnails on.
    SlideTreeList->setColumnHidden(ThumbColumnIndex, true);
}

void TSlideList::ApplyRowLook()
{
    QPalette palette = SlideTreeList->palette();
    const QColor window = palette.color(QPalette::Base);
    palette.setColor(QPalette::AlternateBase, OddRowColor(window));
    palette.setColor(QPalette::Highlight, QColor(SelectionGrey));
    // The selection keeps the same grey and the same text color whether or not the list has the
    // focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(SelectionGrey));
    palette.setColor(
        QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::HighlightedText));
    SlideTreeList->setPalette(palette);
    SlideTreeList->setAlternatingRowColors(FDrawEvenOddRows);
    // drawRow reads the grid flag from the tree list; the update repaints both changes.
    static_cast<TSlideTreeList*>(SlideTreeList)->ShowGrid = FShowGrid;
    SlideTreeList->viewport()->update();
}

QColor TSlideList::OddRowColor(const QColor& windowColor)
{
    // Luminance on a scale of 0 to 240, lowered by 10.
    QColor hsl = windowColor.toHsl();
    // For example, white has lightness 1.0, that is 240; lowered to 230 it becomes 230/240, about
    // 0.958. max keeps a very dark color from going below 0.
    const double lightness = hsl.lightnessF() * 240.0;
    hsl.setHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::max(0.0, lightness - 10.0) / 240.0);
    return hsl.toRgb();
}

int TSlideList::Count() const
{
    return SlideTreeList->topLevelItemCount();
}

TQvSlideItemNode* TSlideList::Node(int index) const
{
    return static_cast<TQvSlideItemNode*>(SlideTreeList->topLevelItem(index));
}

TQvSlideItemNode* TSlideList::FocusedNode() const
{
    return static_cast<TQvSlideItemNode*>(SlideTreeList->currentItem());
}

TQvSlideItemNode* TSlideList::AddSlideNode()
{
    return static_cast<TQvSlideItemNode*>(SlideTreeList->Add());
}

void TSlideList::TransferSlides(int direction, TSlideShow* document)
{
    // Leave any in-place editing first, keeping the value typed so far.
    if (SlideTreeList->Editing())
        SlideTreeList->CloseEditor();
    // Direction 0 loads the document into the list; any other value writes the list into the
    // document.
    if (direction == 0) {
        // The reader stops before the rows it walks are cleared, and starts on the new rows at the
        // end.
        StopSlideThumbnails();
        // FWriting mutes CellChanged for the setData calls below, so loading reports no
        // modification.
        FWriting = true;
        SlideTreeList->setUpdatesEnabled(false);
        SlideTreeList->clear();
        for (int i = 0; i < document->Count(); ++i) {
            TSlideItem* slide = document->Items(i);
            TQvSlideItemNode* node = AddSlideNode();
            // The row's own slide copy keeps every field of the document's slide; the cells show
            // the fields the list edits.
            node->SlideItem()->Assign(slide);
            node->setData(PropertiesInfoColumnIndex, Qt::EditRole,
                slide->SlideProperties() ? QStringLiteral("True") : QStringLiteral("False"));
            node->setData(FileNameColumnIndex, Qt::EditRole, slide->FileName());
            node->setData(CaptionColumnIndex, Qt::EditRole, slide->Caption());
            node->setData(RotationColumnIndex, Qt::EditRole, RotationToText(slide->Rotation()));
            node->setData(SoundColumnIndex, Qt::EditRole, SoundTypeToText(slide->SoundType()));
        }
        SlideTreeList->setUpdatesEnabled(true);
        FWriting = false;
        StartSlideThumbnails();
        return;
    }
    // The document is emptied and rebuilt in row order, so rows moved by dragging reorder the
    // slides.
    document->Clear();
    for (int i = 0; i < Count(); ++i) {
        TQvSlideItemNode* node = Node(i);
        TSlideItem* item = node->SlideItem();
        // The row's slide is refreshed from its cells before it is copied, so values changed only
        // as cell texts, such as a rotation spread over several rows, reach the document.
        item->SetFileName(node->GetFileName());
        item->SetCaption(node->data(CaptionColumnIndex, Qt::EditRole).toString());
        item->SetRotation(TextToRotation(node->data(RotationColumnIndex, Qt::EditRole).toString()));
        item->SetSoundType(TextToSoundType(node->data(SoundColumnIndex, Qt::EditRole).toString()));
        document->Add()->Assign(item);
    }
}

void TSlideList::StartSlideThumbnails()
{
    // Nothing starts while thumbnails are off or the list has no rows.
    if (FSlideThumbnails && Count() > 0)
        FReader->Start();
}

void TSlideList::StopSlideThumbnails()
{
    FReader->Stop();
}

void TSlideList::UpdatePropertiesMarks()
{
    FWriting = true;
    // Only selected rows are re-marked, each from its own slide copy.
    for (QTreeWidgetItem* item : SlideTreeList->selectedItems()) {
        auto* node = static_cast<TQvSlideItemNode*>(item);
        node->setData(PropertiesInfoColumnIndex, Qt::EditRole,
            node->SlideItem()->SlideProperties() ? QStringLiteral("True") : QStringLiteral("False"));
    }
    FWriting = false;
}

void TSlideList::SetSlideThumbnails(bool value)
{
    FSlideThumbnails = value;
    // Stopped before the column is hidden; started again only after the rows have their new
    // height.
    if (!value)
        StopSlideThumbnails();
    SlideTreeList->setColumnHidden(ThumbColumnIndex, !value);
    // The caption keeps its values; only its painting and editor change between one line and
    // several.
    CaptionColumn->SetMultiLineText(value);
    // Lays the rows out again; data() takes their height from RowHeight, which depends on the new
    // setting.
    SlideTreeList->doItemsLayout();
    if (value)
        StartSlideThumbnails();
}

QSize TSlideList::SlideThumbSize() const
{
    return QSize(FReader->ThumbSize().cx, FReader->ThumbSize().cy);
}

void TSlideList::SetSlideThumbSize(const QSize& size)
{
    StopSlideThumbnails();
    // Every row drops its thumbnail and is marked invalid before the size changes.
    for (int i = 0; i < Count(); ++i)
        Node(i)->Clear();
    FReader->SetThumbSize(TSize { size.width(), size.height() });
    // At least 64 wide: a thumbnail 48 wide gives 64, one 100 wide gives 104.
    SlideTreeList->setColumnWidth(ThumbColumnIndex, std::max(64, size.width() + 4));
    SlideTreeList->doItemsLayout();
    StartSlideThumbnails();
}

void TSlideList::SetFullPaths(bool value)
{
    FFullPaths = value;
    // A repaint is enough, since the file name delegate asks DisplayFileName each time it paints.
    SlideTreeList->viewport()->update();
}

void TSlideList::SetDrawEvenOddRows(bool value)
{
    FDrawEvenOddRows = value;
    ApplyRowLook();
}

void TSlideList::SetShowGrid(bool value)
{
    FShowGrid = value;
    ApplyRowLook();
}

int TSlideList::RowHeight() const
{
    // For example, thumbnails 48 high give rows 52 high; without thumbnails every row is
    // PlainRowHeight.
    return FSlideThumbnails ? int(FReader->ThumbSize().cy) + 4 : PlainRowHeight;
}

QString TSlideList::DisplayFileName(const QString& fileName) const
{
    // For example, "pics/beach.jpg" shows as "beach.jpg" while full paths are off.
    return FFullPaths ? fileName : QFileInfo(fileName).fileName();
}

HRESULT TSlideList::QueryInterface(REFIID iid, void** object)
{
    if (iid == IThumbList::IID || iid == IUnknown::IID) {
        *object = static_cast<IThumbList*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void TSlideList::GetItem(int index, ComPtr<IThumbItem>& item)
{
    item = nullptr;
    // An out-of-range index leaves item null; otherwise item holds the row as IThumbItem.
    if (index >= 0 && index < Count())
        item = ComPtr<IThumbItem>::Retain(static_cast<IThumbItem*>(Node(index)));
}

void TSlideList::CellChanged(QTreeWidgetItem* item, int column)
{
    // Cell writes made by the list itself are ignored.
    if (FWriting)
        return;
    auto* node = static_cast<TQvSlideItemNode*>(item);
    // Set while this handler writes cells, so its own setData calls do not re-enter it.
    FWriting = true;
    if (column == SoundColumnIndex && node->data(column, Qt::EditRole).toString() == NoPlaylistText)
        node->setData(column, Qt::EditRole, QString());
    // A rotation chosen in one of several selected rows goes into all of them.
    if (column == RotationColumnIndex && item->isSelected()) {
        const QList<QTreeWidgetItem*> selected = SlideTreeList->selectedItems();
        if (selected.size() >= 2) {
            const QVariant value = node->data(column, Qt::EditRole);
            // Only the cells change here, and FWriting keeps these writes from re-entering; the
            // other rows' slide copies take the rotation when TransferSlides writes the list back.
            for (QTreeWidgetItem* other : selected)
                other->setData(column, Qt::EditRole, value);
        }
    }
    FWriting = false;
    // Runs once per edited cell, even when the rotation went into several rows.
    if (OnModified)
        OnModified();
    if (column != SoundColumnIndex)
        return;
    // Seen by SoundCommitted when this change is part of a commit, which runs to its end before
    // any queued call.
    FSoundCellChanged = true;
    QMetaObject::invokeMethod(this, [this] { FSoundCellChanged = false; }, Qt::QueuedConnection);
    // The handler sees the row's previous option still in its slide; whatever the cell holds
    // afterwards is the row's option.
    if (OnSoundChosen)
        OnSoundChosen(node, node->data(column, Qt::EditRole).toString());
    node->SlideItem()->SetSoundType(TextToSoundType(node->data(column, Qt::EditRole).toString()));
    emit SoundChanged();
}

void TSlideList::SoundCommitted(QWidget* editor)
{
    // The cell has taken the drop-down's choice by now. A choice equal to the cell's value changed
    // nothing, yet "Playlist..." chosen again must still reach the handler.
    const bool changed = std::exchange(FSoundCellChanged, false);
    auto* node = static_cast<TQvSlideItemNode*>(SlideTreeList->currentItem());
    const auto* choice = qobject_cast<TQvInplaceImageEdit*>(editor);
    if (changed || !node || !choice || !OnSoundChosen)
        return;
    const QString text = choice->EditValue().toString();
    // Of all the options, only "Playlist..." is passed on again when it is chosen a second time;
    // choosing any other option again changes nothing.
    if (text == SoundTypeToText(stPlayList))
        OnSoundChosen(node, text);
}

void TSlideList::SetSoundOption(TQvSlideItemNode* node, TSoundType soundType)
{
    // FWriting keeps this write from reaching CellChanged, so setting an option calls neither
    // OnSoundChosen nor OnModified.
    FWriting = true;
    node->setData(SoundColumnIndex, Qt::EditRole, SoundTypeToText(soundType));
    FWriting = false;
    // The slide copy is set here directly, because CellChanged, which would otherwise set it, is
    // muted.
    node->SlideItem()->SetSoundType(soundType);
}

void TSlideList::TopRowChanged()
{
    // Thumbnails are made from the visible part downwards.
    FReader->SetCurrentIndex(SlideTreeList->TopIndex());
}
