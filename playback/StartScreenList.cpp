// The start screen's thumbnail list, its items, its two list views and their item delegate.

#include "playback/StartScreen.h"

#include "controls/buttons/QvGraphUtils.h"
#include "platform/vcl/GraphicsQt.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

// ---- TThumbItem --------------------------------------------------------------------------------

TThumbItem::TThumbItem(TThumbList* list, int index, QString fileName)
    : list_(list)
    , index_(index)
    , fileName_(std::move(fileName))
{
}

HRESULT TThumbItem::QueryInterface(REFIID iid, void** object)
{
    // A null out-pointer gives E_POINTER; otherwise the out value is cleared first, so a failed
    // lookup leaves it null.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return FindListedInterface<IThumbItem>(this, iid, object) ? S_OK : E_NOINTERFACE;
}

void TThumbItem::SaveThumbnail(TBitmap* Bitmap)
{
    // The image is taken under the bitmap's canvas lock, and the item's own lock is held only for
    // the assignment.
    QImage copy;
    if (Bitmap) {
        TCanvasLock canvasLock(Bitmap->Canvas());
        copy = Bitmap->Image().copy();
    }
    // A thumbnail is drawn opaque, as plain drawing is: its alpha bytes carry nothing.
    if (copy.format() == QImage::Format_ARGB32 || copy.format() == QImage::Format_ARGB32_Premultiplied)
        copy.reinterpretAsFormat(QImage::Format_RGB32);
    std::lock_guard guard(lock_);
    thumbnail_ = std::move(copy);
}

void TThumbItem::LoadThumbnail(TBitmap* Bitmap)
{
    // A null bitmap is ignored; otherwise it gets the stored image, read under the item's lock.
    if (Bitmap)
        Bitmap->SetImage(Thumbnail());
}

QImage TThumbItem::Thumbnail() const
{
    // Returned by value under the lock; QImage's implicit sharing keeps the caller's copy
    // unchanged by a later SaveThumbnail.
    std::lock_guard guard(lock_);
    return thumbnail_;
}

bool TThumbItem::IsEmpty()
{
    std::lock_guard guard(lock_);
    return thumbnail_.isNull();
}

void TThumbItem::Clear()
{
    std::lock_guard guard(lock_);
    thumbnail_ = QImage();
    // lock_ is recursive, so facts_, built on the same mutex, can lock it again inside this guard.
    facts_.Reset();
}

void TThumbItem::Changed()
{
    // The list is told first, then invalid_ clears.
    list_->ItemChanged(index_);
    invalid_ = false;
}

// ---- TThumbList --------------------------------------------------------------------------------

TThumbList::TThumbList(QObject* parent)
    : QAbstractListModel(parent)
{
}

TThumbList::~TThumbList() = default;

HRESULT TThumbList::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return FindListedInterface<IThumbList>(this, iid, object) ? S_OK : E_NOINTERFACE;
}

void TThumbList::GetItem(int Index, ComPtr<IThumbItem>& Item)
{
    // An out-of-range index gives an empty ComPtr.
    Item = Index >= 0 && Index < Count() ? ComPtr<IThumbItem>::Retain(this->Item(Index)) : ComPtr<IThumbItem>();
}

void TThumbList::Add(const QString& thumbFileName, const QString& caption)
{
    // Items are only appended, so each item's index equals its row.
    const int row = Count();
    // The begin/end pair lets attached views add the row.
    beginInsertRows({}, row, row);
    items_.push_back(std::make_unique<TThumbItem>(this, row, thumbFileName));
    captions_.push_back(caption);
    endInsertRows();
}

int TThumbList::rowCount(const QModelIndex& parent) const
{
    // A flat list: no valid parent has children.
    return parent.isValid() ? 0 : Count();
}

QVariant TThumbList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    // Tooltips show the caption as well; no decoration role is answered, because the delegate
    // reads thumbnails from the item.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return captions_.at(size_t(index.row()));
    return {};
}

void TThumbList::ItemChanged(int index)
{
    const QModelIndex changed = this->index(index);
    // Only the decoration role of that one row is reported changed, so views repaint just its
    // cell.
    emit dataChanged(changed, changed, { Qt::DecorationRole });
}

// ---- TStartScreenListView ----------------------------------------------------------------------

TStartScreenListView::TStartScreenListView(TStartScreenView kind, QWidget* parent)
    : QListView(parent)
    , kind_(kind)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setUniformItemSizes(true);
    setFlow(QListView::LeftToRight);
    if (kind == svFilmstrip) {
        // One row, scrolled sideways.
        setWrapping(false);
        // The filmstrip keeps its layout on resize; the previews below relay the grid with Adjust.
        setResizeMode(QListView::Fixed);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        setWrapping(true);
        setResizeMode(QListView::Adjust);
    }
}

int TStartScreenListView::FirstVisibleIndex() const
{
    // No model or no rows gives -1.
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0)
        return -1;
    // Cells lie in show order along the flow, so the first one that reaches into the visible
    // area is found by halving.
    int low = 0;
    int high = count - 1;
    while (low < high) {
        // E.g. ten items with cells 0 to 3 scrolled off: middle 4 reaches (0-4), 2 does not (3-4),
        // 3 does not (4-4), giving 4.
        const int middle = (low + high) / 2;
        const QRect cell = visualRect(model()->index(middle, 0));
        // visualRect is in viewport coordinates, so a cell left of or above the visible area has a
        // negative right or bottom edge.
        const bool reaches = kind_ == svFilmstrip ? cell.right() >= 0 : cell.bottom() >= 0;
        if (reaches)
            high = middle;
        else
            low = middle + 1;
    }
    // If no cell reaches in, the search ends on the last item.
    return low;
}

void TStartScreenListView::paintEvent(QPaintEvent* event)
{
    // Before each paint the reader is pointed at the first visible item, so thumbnails now in view
    // are read next.
    if (reader_) {
        const int first = FirstVisibleIndex();
        if (first >= 0)
            reader_->SetCurrentIndex(first);
    }
    QListView::paintEvent(event);
}

// ---- TThumbItemDelegate ------------------------------------------------------------------------

namespace {
constexpr int kCellMargin = 4; // around the icon rectangle and the caption
constexpr int kFrameWidth = 2;
constexpr int kSelectedTint = 178;
} // namespace

TThumbItemDelegate::TThumbItemDelegate(TThumbList* list, const QSize& thumbSize, QObject* parent)
    : QStyledItemDelegate(parent)
    , list_(list)
    , iconSize_(thumbSize + QSize(2, 2))
{
}

QRect TThumbItemDelegate::IconRect(const QRect& cell) const
{
    // Centred across the cell and kCellMargin below its top; e.g. a 130-wide cell and a 102-wide
    // icon put the icon 14 pixels in.
    return QRect(QPoint(cell.left() + (cell.width() - iconSize_.width()) / 2, cell.top() + kCellMargin), iconSize_);
}

QRect TThumbItemDelegate::ThumbnailRect(const QRect& icon, const QSize& thumbnail)
{
    // Centred both ways; a thumbnail larger than the icon gets negative offsets and overflows
    // evenly on both sides.
    return QRect(QPoint(icon.left() + (icon.width() - thumbnail.width()) / 2,
                     icon.top() + (icon.height() - thumbnail.height()) / 2),
        thumbnail);
}

QSize TThumbItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int textHeight = option.fontMetrics.height();
    // Width adds margin and frame on each side, height one text line and three margins; e.g. 100 x
    // 75 thumbnails and a 16-pixel font give 114 x 105.
    return QSize(iconSize_.width() + 2 * (kCellMargin + kFrameWidth), iconSize_.height() + textHeight + 3 * kCellMargin);
}

void TThumbItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= list_->Count())
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor highlight = option.palette.color(QPalette::Highlight);
    const QRect icon = IconRect(option.rect);

    // Read under the item's lock while the worker may be writing; a null image draws no picture,
    // but the caption still follows.
    const QImage thumbnail = list_->Item(index.row())->Thumbnail();
    if (!thumbnail.isNull()) {
        const QRect target = ThumbnailRect(icon, thumbnail.size());
        if (selected) {
            // Blended at 178 of 255 toward the highlight, then four bars draw a frame kFrameWidth
            // wide outside the thumbnail.
            DrawImageBlended(*painter, target, thumbnail, QColorToColor(highlight), kSelectedTint);
            const QRect frame = target.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth);
            painter->save();
            painter->setPen(Qt::NoPen);
            painter->setBrush(highlight);
            painter->drawRect(QRect(frame.left(), frame.top(), frame.width(), kFrameWidth));
            // bottom() is the last pixel row, so adding 1 and subtracting kFrameWidth places the
            // bar inside the frame.
            painter->drawRect(QRect(frame.left(), frame.bottom() - kFrameWidth + 1, frame.width(), kFrameWidth));
            painter->drawRect(QRect(frame.left(), frame.top(), kFrameWidth, frame.height()));
            painter->drawRect(QRect(frame.right() - kFrameWidth + 1, frame.top(), kFrameWidth, frame.height()));
            painter->restore();
        } else {
            painter->drawImage(target.topLeft(), thumbnail);
        }
    }

    // The caption is text, never markup.
    const QRect textRect(option.rect.left() + kCellMargin, icon.bottom() + 1 + kCellMargin,
        option.rect.width() - 2 * kCellMargin, option.fontMetrics.height());
    // Cut to one line with an ellipsis at the right, to fit the text width.
    const QString caption
        = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->save();
    painter->setFont(option.font);
    if (selected) {
        // The highlight is the caption's width plus 4, centred and clipped to the text rectangle
        // widened 2 pixels on each side.
        const int width = option.fontMetrics.horizontalAdvance(caption) + 4;
        const QRect back(textRect.left() + (textRect.width() - width) / 2, textRect.top(), width, textRect.height());
        painter->fillRect(back.intersected(textRect.adjusted(-2, 0, 2, 0)), highlight);
        painter->setPen(option.palette.color(QPalette::HighlightedText));
    } else {
        painter->setPen(option.palette.color(QPalette::Text));
    }
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption);
    painter->restore();
}
