/*
 * Provides a file list view over a TThumbFolderModel, with a cell delegate and a column header
 * that is shown only in report style. A TThumbReader loads thumbnails through
 * LoadThumbnailPicture. The model's before and after hooks stop the reader around row changes,
 * with nesting counted, and restart it at the first visible row; each paint then moves the reader
 * to where the view is scrolled. Each list item keeps its thumbnail as BMP bytes under its own
 * lock. A history class keeps visited folders with a current index, browser style.
 */
#include "controls/shelllist/ThumbShellList2.h"

#include "foundation/QvUtils/QvUtils.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/thumbnails/QvThumbUtils.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vcl/GraphicsQt.h"

#include <QBuffer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QScrollBar>

#include <algorithm>

// ---- History ------------------------------------------------------------------------------------

void TShellHistory::Add(const QString& folder)
{
    // The first entry makes the index 0.
    if (FItems.empty()) {
        FItems.push_back(folder);
        FItemIndex = 0;
        return;
    }
    // Adding after going back drops the forward entries. Trace: with A,B,C at index 1, adding D
    // gives A,B,D at index 2.
    FItems.resize(size_t(FItemIndex) + 1);
    FItems.push_back(folder);
    ++FItemIndex;
}

void TShellHistory::Clear()
{
    FItems.clear();
    // -1 marks an empty history.
    FItemIndex = -1;
}

// ---- Item ---------------------------------------------------------------------------------------

HRESULT TThumbListItem::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The outgoing pointer was cleared above, so it stays null on failure.
    return FindListedInterface<IThumbItem>(this, iid, object) ? S_OK : E_NOINTERFACE;
}

void TThumbListItem::SaveThumbnail(TBitmap* bitmap)
{
    // A null bitmap becomes a null image, which clears the stored thumbnail.
    SaveThumbnail(bitmap ? bitmap->Image() : QImage());
}

void TThumbListItem::SaveThumbnail(const QImage& bitmap)
{
    std::lock_guard guard(FLock);
    // The stream is cleared first, so a null image leaves the item empty.
    FStream.clear();
    if (bitmap.isNull())
        return;
    QBuffer buffer(&FStream);
    buffer.open(QIODevice::WriteOnly);
    // BMP keeps the pixels unchanged when the image is stored and read back.
    bitmap.save(&buffer, "BMP");
}

void TThumbListItem::LoadThumbnail(TBitmap* bitmap)
{
    if (bitmap)
        bitmap->SetImage(LoadThumbnail());
}

QImage TThumbListItem::LoadThumbnail() const
{
    std::lock_guard guard(FLock);
    QImage image;
    // An empty stream gives a null image.
    if (!FStream.isEmpty())
        image.loadFromData(FStream, "BMP");
    return image;
}

bool TThumbListItem::IsEmpty()
{
    std::lock_guard guard(FLock);
    return FStream.isEmpty();
}

void TThumbListItem::Clear()
{
    std::lock_guard guard(FLock);
    FStream.clear();
    // Clearing resets the item's facts as well as its picture.
    FFacts.Reset();
}

void TThumbListItem::Changed()
{
    if (FOnChanged)
        FOnChanged(FRow);
    // The item is marked valid only after the owner has been told.
    FInvalid = false;
}

// ---- Cell geometry ------------------------------------------------------------------------------

QRect ThumbCellBox(const QRect& bounds, const QRect& icon, const QSize& thumbSize)
{
    // Trace: for bounds with left 10 and width 100 and a thumbnail width of 80, x is 20. A
    // thumbnail wider than the bounds gives a negative margin.
    const int x = bounds.left() + (bounds.width() - thumbSize.width()) / 2;
    const int y = icon.top() + (icon.height() - thumbSize.height()) / 2;
    return QRect(QPoint(x, y), thumbSize);
}

QPoint ThumbPictureOffset(const QSize& boxSize, const QSize& pictureSize)
{
    // Trace: a 96x64 picture in a 96x96 box is placed at (0,16).
    return QPoint((boxSize.width() - pictureSize.width()) / 2, (boxSize.height() - pictureSize.height()) / 2);
}

QPoint SmallIconOffset(const QSize& cellSize, const QSize& iconSize)
{
    // The offset places the icon in the cell's bottom-right corner.
    return QPoint(cellSize.width() - iconSize.width(), cellSize.height() - iconSize.height());
}

std::vector<QRect> ThumbFrameOutlines(const QRect& box, bool selected)
{
    const int n = selected ? 2 : 1;
    // The box grown by n, its right and bottom edges then moved in by one (exclusive edges),
    // gives inclusive outlines just outside the box.
    QRect outline(QPoint(box.left() - n, box.top() - n), QPoint(box.right() + n, box.bottom() + n));
    // Trace: a 20x20 box at (10,10) gives the ring (9,9)-(30,30); when selected, it also gives the
    // ring (8,8)-(31,31) outside it.
    std::vector<QRect> outlines;
    for (int i = 0; i < n; ++i)
        outlines.push_back(outline.adjusted(i, i, -i, -i));
    return outlines;
}

// ---- List ---------------------------------------------------------------------------------------

TThumbShellList2::TThumbShellList2(QWidget* parent)
    : QListView(parent)
    , FModel(new TThumbFolderModel(this))
    , FDelegate(new TThumbCellDelegate(this))
    , FHeader(new QHeaderView(Qt::Horizontal, this))
{
    FReader = std::make_unique<TThumbReader>(
        this,
        [this](TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index) {
            // The reader's loading requests go to LoadThumbnailPicture, which can pass them on to
            // OnLoadThumbnail.
            LoadThumbnailPicture(sender, fileName, picture, size, index);
        },
        &TThumbShellList2::GetFileInfo);
    FReader->SetThumbSize(FThumbSize);
    FReader->SetBackgroundColor(FColor);
    FModel->OnBeforeChange = [this] { BeginRowChange(); };
    FModel->OnAfterChange = [this] { EndRowChange(); };
    // While a caption is being edited, the model holds back refreshes; closeEditor runs them
    // afterwards.
    FModel->IsRefreshHeld = [this] { return state() == QAbstractItemView::EditingState; };
    setModel(FModel);
    setItemDelegate(FDelegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Sets the edit triggers as well as the flag.
    SetReadOnly(false);

    FHeader->setModel(FModel);
    FHeader->setSectionsClickable(true);
    FHeader->setSortIndicatorShown(true);
    FHeader->setStretchLastSection(false);
    FHeader->setFocusPolicy(Qt::NoFocus);
    // Column widths are given in average characters: with 7-pixel characters, the first column is
    // 196 pixels.
    const int character = fontMetrics().averageCharWidth();
    const int widths[kShellColumnCount] = { 28, 10, 20, 20 };
    for (int column = 0; column < kShellColumnCount; ++column)
        FHeader->resizeSection(column, widths[column] * character);
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int column) { ColumnClick(column); });
    connect(FHeader, &QHeaderView::sectionResized, this, [this] {
        if (FThumbViewStyle == tvsReport)
            Relayout();
    });
    // Keeps the header lined up with the rows as the view scrolls sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, FHeader, &QHeaderView::setOffset);
    SyncSortIndicator();
    ApplyViewStyle();
}

TThumbShellList2::~TThumbShellList2()
{
    // The reader is stopped before it is destroyed. The hooks are cleared because the model, a
    // child of the list, outlives this destructor body and could still call back into it.
    StopThumbReader();
    FReader.reset();
    FModel->OnBeforeChange = nullptr;
    FModel->OnAfterChange = nullptr;
    FModel->IsRefreshHeld = nullptr;
}

void TThumbShellList2::SetFolder(const QString& folder)
{
    FModel->SetFolder(folder);
}

void TThumbShellList2::Refresh()
{
    FModel->Refresh();
}

void TThumbShellList2::Sort(TShellSortColumn column, Qt::SortOrder order)
{
    FModel->sort(column, order);
    SyncSortIndicator();
}

void TThumbShellList2::ColumnClick(int column)
{
    // Clicks outside the sortable columns are ignored.
    if (column < scName || column > scModified)
        return;
    // A click on the column the list is sorted by reverses the order; another sorts by it.
    const bool reverse = column == FModel->SortColumn() && FModel->SortOrder() == Qt::AscendingOrder;
    // Trace: when the list is sorted by name ascending, a click on name sorts descending; when it
    // is descending, the click sorts ascending again.
    Sort(TShellSortColumn(column), reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (OnColumnClicked)
        OnColumnClicked(this, column);
}

void TThumbShellList2::SyncSortIndicator()
{
    // The header flips its indicator on a click by itself; it shows the model's order instead.
    FHeader->setSortIndicator(FModel->SortColumn(), FModel->SortOrder());
}

void TThumbShellList2::SetReadOnly(bool value)
{
    FReadOnly = value;
    // Editing starts with the platform edit key or with a click on an item that is already
    // selected.
    setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                          : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

bool TThumbShellList2::IsEditingCaption(const QModelIndex& index) const
{
    // Only rows are compared, so any column of the edited row counts.
    return state() == QAbstractItemView::EditingState && FEditIndex.isValid() && FEditIndex.row() == index.row();
}

bool TThumbShellList2::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Whatever column was asked for, the name column is the one edited.
    const bool result = QListView::edit(index.siblingAtColumn(scName), trigger, event);
    // FEditIndex is recorded only when an editor actually opened.
    if (result && state() == QAbstractItemView::EditingState)
        FEditIndex = index.siblingAtColumn(scName);
    return result;
}

void TThumbShellList2::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QListView::closeEditor(editor, hint);
    FEditIndex = QPersistentModelIndex();
    // By now the view has left EditingState, so IsRefreshHeld returns false and the held refresh
    // can run.
    viewport()->update();
    // Changes of the folder that came in while the caption was edited.
    FModel->RunHeldRefresh();
}

void TThumbShellList2::RenameCaption(int row, const QString& caption)
{
    QString message;
    // Nothing is shown when the rename succeeded or failed without a message.
    if (FModel->Rename(row, caption, message) || message.isEmpty())
        return;
    // Shown once the editor has gone: a modal box would take its focus, and the focus leaving
    // an editor commits it again.
    QMetaObject::invokeMethod(
        this, [message] { MessageDlg(message, TMsgDlgType::mtError, mbOK); }, Qt::QueuedConnection);
}

bool TThumbShellList2::FocusCuesShown() const
{
    return window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void TThumbShellList2::keyPressEvent(QKeyEvent* event)
{
    // The view handles the key first, and the focus cues are shown afterwards.
    QListView::keyPressEvent(event);
    // Typing in the list shows that the keyboard is in use: the form shows its focus cues.
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Escape || key == Qt::Key_Space
        || (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        ShowFocusCuesInForm();
}

void TThumbShellList2::ShowFocusCuesInForm()
{
    QWidget* form = window();
    // Once the form shows its cues, later keys do nothing more here.
    if (form->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    form->setAttribute(Qt::WA_KeyboardFocusChange);
    form->update();
    // Every child is repainted so that it draws its focus cue.
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->update();
}

void TThumbShellList2::updateGeometries()
{
    QListView::updateGeometries();
    PlaceHeader();
}

void TThumbShellList2::PlaceHeader()
{
    // Setting the margins lays the viewport out again, which comes back here.
    if (FPlacingHeader)
        return;
    // The flag stays set while the margins change, so calls that come back in return at once.
    FPlacingHeader = true;
    if (FThumbViewStyle == tvsReport) {
        const int height = FHeader->sizeHint().height();
        setViewportMargins(0, height, 0, 0);
        const QRect area = viewport()->geometry();
        // The header sits in the top margin, just above the viewport.
        FHeader->setGeometry(area.left(), area.top() - height, area.width(), height);
        FHeader->setOffset(horizontalScrollBar()->value());
        FHeader->show();
    } else {
        FHeader->hide();
        setViewportMargins(0, 0, 0, 0);
    }
    FPlacingHeader = false;
}

void TThumbShellList2::BeginRowChange()
{
    // Only the outermost change stops the reader and only the matching end restarts it. Trace:
    // depth 0 to 1 stops it, 1 to 2 does nothing, 2 to 1 does nothing, and 1 to 0 starts it again.
    if (FChangeDepth++ == 0) {
        StopThumbReader();
        FUpdating = true;
    }
}

void TThumbShellList2::EndRowChange()
{
    if (--FChangeDepth == 0) {
        FUpdating = false;
        StartThumbReader();
    }
}

void TThumbShellList2::StartThumbReader()
{
    // The reader runs only in thumbnail style and never during a row change.
    if (FThumbViewStyle != tvsThumbnail || FChangeDepth > 0)
        return;
    // A restarted reader begins with what the user sees, whatever it was told before.
    FLastReaderIndex = FirstVisibleRow();
    FReader->SetCurrentIndex(FLastReaderIndex);
    FReader->Start();
}

void TThumbShellList2::StopThumbReader()
{
    FReader->Stop();
}

int TThumbShellList2::FirstVisibleRow() const
{
    // Rows are laid out in order, so the bottoms of their cells never decrease: the first row
    // whose cell reaches into the client area is found by halving.
    int low = 0;
    int high = FModel->Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QRect cell = visualRect(FModel->index(middle));
        // A row with an invalid rectangle counts as above the area. Trace: with 100 rows whose
        // first 30 are scrolled above the top, the search ends at 30.
        if (cell.isValid() && cell.bottom() >= 0)
            high = middle;
        else
            low = middle + 1;
    }
    // The result is 0 when no row reaches the area, including when the list is empty.
    return low < FModel->Count() ? low : 0;
}

void TThumbShellList2::UpdateReaderIndex()
{
    if (FThumbViewStyle != tvsThumbnail)
        return;
    const int index = FirstVisibleRow();
    // The reader is told only when the first visible row has changed.
    if (index != FLastReaderIndex) {
        FLastReaderIndex = index;
        FReader->SetCurrentIndex(index);
    }
}

void TThumbShellList2::paintEvent(QPaintEvent* event)
{
    // Scrolling repaints, so the reader follows the visible rows before they are drawn.
    UpdateReaderIndex();
    QListView::paintEvent(event);
}

void TThumbShellList2::SetThumbViewStyle(TThumbViewStyle value)
{
    if (value == FThumbViewStyle)
        return;
    FThumbViewStyle = value;
    FUpdating = true;
    ApplyViewStyle();
    FUpdating = false;
    // When the style is not thumbnail, StartThumbReader returns at once and the reader stays
    // stopped.
    if (value != tvsThumbnail)
        StopThumbReader();
    StartThumbReader();
}

void TThumbShellList2::ApplyViewStyle()
{
    const int line = fontMetrics().lineSpacing();
    switch (FThumbViewStyle) {
    case tvsThumbnail:
    case tvsIcon:
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setWordWrap(true);
        setUniformItemSizes(true);
        setSpacing(2);
        if (FThumbViewStyle == tvsThumbnail) {
            setIconSize(QSize(FThumbSize.cx, FThumbSize.cy));
            setGridSize(QSize());
        } else {
            setIconSize(QSize(32, 32));
            // Trace: with a line spacing of 15, the grid is 92 by 74.
            setGridSize(QSize(std::max(80, 32 + 4 * line), 32 + 2 * line + 12));
        }
        break;
    case tvsSmallIcon:
    case tvsList:
    case tvsReport:
        setViewMode(QListView::ListMode);
        // Small icons flow across and wrap into rows, the list flows down and wraps into columns,
        // and report is a single column that does not wrap.
        setFlow(FThumbViewStyle == tvsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
        setWrapping(FThumbViewStyle != tvsReport);
        setWordWrap(false);
        setUniformItemSizes(false);
        setSpacing(1);
        setIconSize(QSize(16, 16));
        setGridSize(QSize());
        break;
    }
    // A change of view mode resets dragging: the items always leave as files to be copied, and
    // nothing is dropped here.
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    PlaceHeader();
    Relayout();
}

void TThumbShellList2::Relayout()
{
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TThumbShellList2::SetThumbSize(const TSize& size)
{
    // The size is ignored when it is unchanged or when either side is below 1.
    if (size == FThumbSize || size.cx < 1 || size.cy < 1)
        return;
    // The reader is stopped before the stored thumbnails are cleared.
    StopThumbReader();
    // Every thumbnail is made again at the new size.
    for (int row = 0; row < FModel->Count(); ++row) {
        TThumbListItem* item = FModel->Item(row);
        item->Lock();
        item->Clear();
        item->Unlock();
    }
    FUpdating = true;
    FThumbSize = size;
    if (FThumbViewStyle == tvsThumbnail)
        ApplyViewStyle();
    FUpdating = false;
    FReader->SetThumbSize(size);
    // Outside thumbnail style the cleared thumbnails stay empty until that style is chosen again.
    if (FThumbViewStyle == tvsThumbnail)
        Refresh();
}

void TThumbShellList2::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    QPalette colours = palette();
    // Base is the palette role used for the viewport background.
    colours.setColor(QPalette::Base, ColorToQColor(value));
    setPalette(colours);
    // The colour is part of what a stored thumbnail was made for: all are made again.
    StopThumbReader();
    FReader->SetBackgroundColor(value);
    Refresh();
}

void TThumbShellList2::SetThumbShowSmallIcons(bool value)
{
    FThumbShowSmallIcons = value;
    viewport()->update();
}

void TThumbShellList2::SetHighlightSelectedThumbs(bool value)
{
    FHighlightSelectedThumbs = value;
    viewport()->update();
}

void TThumbShellList2::SetHideSelection(bool value)
{
    FHideSelection = value;
    viewport()->update();
}

HRESULT TThumbShellList2::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return FindListedInterface<IThumbList>(this, iid, object) ? S_OK : E_NOINTERFACE;
}

void TThumbShellList2::GetItem(int index, ComPtr<IThumbItem>& item)
{
    item = ComPtr<IThumbItem>::Retain(FModel->Item(index));
}

void TThumbShellList2::LoadThumbnailPicture(
    TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index) const
{
    // Only files of a registered picture format get a thumbnail.
    const TGraphicClass graphicClass = GraphicClassForFile(fileName);
    // Folders and files without a registered picture format leave the picture untouched.
    if (!graphicClass || !QFileInfo(fileName).isFile())
        return;
    // An assigned handler takes the place of the built-in loader.
    if (OnLoadThumbnail) {
        OnLoadThumbnail(sender, fileName, picture, size, index);
        return;
    }
    LoadPictureForThumbnail(graphicClass, fileName, picture, size);
}

void TThumbShellList2::GetFileInfo(TObject*, const QString& fileName, int64_t& fileSize, TDateTime& fileDate)
{
    // The sender is ignored; only the file name is used.
    fileSize = FileSizeByName(fileName);
    fileDate = GetFileDateTime(fileName);
}
