#include "controls/shelllist/ThumbShellList2.h"

#include "foundation/QvUtils/QvUtils.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "platform/vcl/GraphicsQt.h"

#include <QBuffer>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <algorithm>
#include <map>

// ---- History ------------------------------------------------------------------------------------

void TShellHistory::Add(const QString& folder)
{
    if (FItems.empty()) {
        FItems.push_back(folder);
        FItemIndex = 0;
        return;
    }
    FItems.resize(size_t(FItemIndex) + 1);
    FItems.push_back(folder);
    ++FItemIndex;
}

void TShellHistory::Clear()
{
    FItems.clear();
    FItemIndex = -1;
}

// ---- Item ---------------------------------------------------------------------------------------

HRESULT TThumbListItem::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return FindListedInterface<IThumbItem>(this, iid, object) ? S_OK : E_NOINTERFACE;
}

// The facts are read on the GUI thread while the worker may write them: each access holds the
// item's lock.
TSize TThumbListItem::GetThumbSize()
{
    std::lock_guard guard(FLock);
    return FThumbSize;
}

void TThumbListItem::SetThumbSize(const TSize& size)
{
    std::lock_guard guard(FLock);
    FThumbSize = size;
}

TColor TThumbListItem::GetBackgroundColor()
{
    std::lock_guard guard(FLock);
    return FBackgroundColor;
}

void TThumbListItem::SetBackgroundColor(TColor color)
{
    std::lock_guard guard(FLock);
    FBackgroundColor = color;
}

TDateTime TThumbListItem::GetFileDate()
{
    std::lock_guard guard(FLock);
    return FFileDate;
}

void TThumbListItem::SetFileDate(TDateTime date)
{
    std::lock_guard guard(FLock);
    FFileDate = date;
}

void TThumbListItem::SaveThumbnail(TBitmap* bitmap)
{
    SaveThumbnail(bitmap ? bitmap->Image() : QImage());
}

void TThumbListItem::SaveThumbnail(const QImage& bitmap)
{
    std::lock_guard guard(FLock);
    FStream.clear();
    if (bitmap.isNull())
        return;
    QBuffer buffer(&FStream);
    buffer.open(QIODevice::WriteOnly);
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
    FThumbSize = TSize { 0, 0 };
    FBackgroundColor = clNone;
    FFileDate = 0;
}

void TThumbListItem::Changed()
{
    if (FOnChanged)
        FOnChanged(FRow);
    FInvalid = false;
}

// ---- Folder model -------------------------------------------------------------------------------

TThumbFolderModel::TThumbFolderModel(QObject* parent)
    : QAbstractListModel(parent)
{
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { Refresh(); });
}

TThumbFolderModel::~TThumbFolderModel() = default;

void TThumbFolderModel::SetFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean == FFolder)
        return;
    if (!FFolder.isEmpty())
        FWatcher.removePath(FFolder);
    FFolder = clean;
    if (OnBeforeChange)
        OnBeforeChange();
    beginResetModel();
    FItems.clear();
    endResetModel();
    if (!FFolder.isEmpty()) {
        FWatcher.addPath(FFolder);
        FHistory.Add(FFolder);
    }
    Refresh();
    if (OnAfterChange)
        OnAfterChange();
}

void TThumbFolderModel::Refresh()
{
    if (OnBeforeChange)
        OnBeforeChange();
    QStringList names;
    if (!FFolder.isEmpty())
        names = QDir(FFolder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    // Items of names that stay keep their thumbnails.
    std::map<QString, std::unique_ptr<TThumbListItem>> old;
    for (auto& item : FItems)
        old.emplace(QFileInfo(item->FileName()).fileName(), std::move(item));
    beginResetModel();
    FItems.clear();
    for (const QString& name : std::as_const(names)) {
        auto found = old.find(name);
        std::unique_ptr<TThumbListItem> item = found != old.end()
            ? std::move(found->second)
            : std::make_unique<TThumbListItem>(QDir(FFolder).filePath(name));
        item->FOnChanged = [this](int row) { ItemChanged(row); };
        FItems.push_back(std::move(item));
    }
    SortItems();
    endResetModel();
    if (OnAfterChange)
        OnAfterChange();
}

void TThumbFolderModel::sort(int column, Qt::SortOrder order)
{
    if (column < scName || column > scModified)
        return;
    if (OnBeforeChange)
        OnBeforeChange();
    FSortColumn = TShellSortColumn(column);
    FSortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    std::vector<TThumbListItem*> fromItems;
    for (const QModelIndex& index : from)
        fromItems.push_back(Item(index.row()));
    SortItems();
    QModelIndexList to;
    for (TThumbListItem* item : fromItems)
        to << (item ? index(item->FRow) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (OnAfterChange)
        OnAfterChange();
}

void TThumbFolderModel::SortItems()
{
    struct Entry {
        std::unique_ptr<TThumbListItem> item;
        QFileInfo info;
    };
    std::vector<Entry> entries;
    entries.reserve(FItems.size());
    for (auto& item : FItems) {
        QFileInfo info(item->FileName());
        entries.push_back({ std::move(item), std::move(info) });
    }
    const auto byName = [](const QFileInfo& a, const QFileInfo& b) {
        const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        return folded != 0 ? folded : a.fileName().compare(b.fileName());
    };
    const auto compare = [&](const QFileInfo& a, const QFileInfo& b) {
        switch (FSortColumn) {
        case scSize:
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            break;
        case scType:
            if (int c = a.suffix().compare(b.suffix(), Qt::CaseInsensitive))
                return c;
            break;
        case scModified:
            if (a.lastModified() != b.lastModified())
                return a.lastModified() < b.lastModified() ? -1 : 1;
            break;
        case scName:
            break;
        }
        return byName(a, b);
    };
    // Sub-folders first in either order.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.info.isDir() != b.info.isDir())
            return a.info.isDir();
        const int c = compare(a.info, b.info);
        return FSortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    FItems.clear();
    for (auto& entry : entries) {
        entry.item->FRow = int(FItems.size());
        FItems.push_back(std::move(entry.item));
    }
}

TThumbListItem* TThumbFolderModel::Item(int row) const
{
    return row >= 0 && row < Count() ? FItems[size_t(row)].get() : nullptr;
}

int TThumbFolderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TThumbFolderModel::data(const QModelIndex& index, int role) const
{
    const TThumbListItem* item = Item(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QFileInfo(item->FileName()).fileName();
    case Qt::DecorationRole: {
        static QFileIconProvider provider;
        return provider.icon(QFileInfo(item->FileName()));
    }
    case FilePathRole:
        return item->FileName();
    default:
        return {};
    }
}

void TThumbFolderModel::ItemChanged(int row)
{
    if (!Item(row))
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

// ---- Cell geometry ------------------------------------------------------------------------------

QRect ThumbCellBox(const QRect& bounds, const QRect& icon, const QSize& thumbSize)
{
    const int x = bounds.left() + (bounds.width() - thumbSize.width()) / 2;
    const int y = icon.top() + (icon.height() - thumbSize.height()) / 2;
    return QRect(QPoint(x, y), thumbSize);
}

QPoint ThumbPictureOffset(const QSize& boxSize, const QSize& pictureSize)
{
    return QPoint((boxSize.width() - pictureSize.width()) / 2, (boxSize.height() - pictureSize.height()) / 2);
}

QPoint SmallIconOffset(const QSize& cellSize, const QSize& iconSize)
{
    return QPoint(cellSize.width() - iconSize.width(), cellSize.height() - iconSize.height());
}

std::vector<QRect> ThumbFrameOutlines(const QRect& box, bool selected)
{
    const int n = selected ? 2 : 1;
    // The box grown by n, its right and bottom edges then moved in by one (exclusive edges),
    // gives inclusive outlines just outside the box.
    QRect outline(QPoint(box.left() - n, box.top() - n), QPoint(box.right() + n, box.bottom() + n));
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
{
    FReader = std::make_unique<TThumbReader>(
        this,
        [this](TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index) {
            LoadThumbnailPicture(sender, fileName, picture, size, index);
        },
        &TThumbShellList2::GetFileInfo);
    FReader->SetThumbSize(FThumbSize);
    FReader->SetBackgroundColor(FColor);
    FModel->OnBeforeChange = [this] { BeginRowChange(); };
    FModel->OnAfterChange = [this] { EndRowChange(); };
    setModel(FModel);
    setItemDelegate(FDelegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplyViewStyle();
}

TThumbShellList2::~TThumbShellList2()
{
    StopThumbReader();
    FReader.reset();
    FModel->OnBeforeChange = nullptr;
    FModel->OnAfterChange = nullptr;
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
}

void TThumbShellList2::BeginRowChange()
{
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
        if (cell.isValid() && cell.bottom() >= 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low < FModel->Count() ? low : 0;
}

void TThumbShellList2::UpdateReaderIndex()
{
    if (FThumbViewStyle != tvsThumbnail)
        return;
    const int index = FirstVisibleRow();
    if (index != FLastReaderIndex) {
        FLastReaderIndex = index;
        FReader->SetCurrentIndex(index);
    }
}

void TThumbShellList2::paintEvent(QPaintEvent* event)
{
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
            setGridSize(QSize(std::max(80, 32 + 4 * line), 32 + 2 * line + 12));
        }
        break;
    case tvsSmallIcon:
    case tvsList:
    case tvsReport:
        setViewMode(QListView::ListMode);
        setFlow(FThumbViewStyle == tvsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
        setWrapping(FThumbViewStyle != tvsReport);
        setWordWrap(false);
        setUniformItemSizes(false);
        setSpacing(1);
        setIconSize(QSize(16, 16));
        setGridSize(QSize());
        break;
    }
    Relayout();
}

void TThumbShellList2::Relayout()
{
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TThumbShellList2::SetThumbSize(const TSize& size)
{
    if (size == FThumbSize || size.cx < 1 || size.cy < 1)
        return;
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
    if (FThumbViewStyle == tvsThumbnail)
        Refresh();
}

void TThumbShellList2::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    QPalette colours = palette();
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
    if (!graphicClass || !QFileInfo(fileName).isFile())
        return;
    if (OnLoadThumbnail) {
        OnLoadThumbnail(sender, fileName, picture, size, index);
        return;
    }
    std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    // A thumbnail needs far fewer pixels than a camera picture: libjpeg can decode it reduced.
    if (auto* jpeg = dynamic_cast<TQvJpegGraphic*>(graphic.get()))
        jpeg->SetMinimumLoadSize(size);
    graphic->LoadFromFile(fileName);
    picture->AdoptGraphic(graphic.release());
}

void TThumbShellList2::GetFileInfo(TObject*, const QString& fileName, int64_t& fileSize, TDateTime& fileDate)
{
    fileSize = FileSizeByName(fileName);
    fileDate = GetFileDateTime(fileName);
}
