/*
 * Keeps the folder history, the per-file thumbnail items and a list model of one folder's entries,
 * plus pure helpers for a thumbnail cell's geometry. The model rebuilds its item vector on
 * SetFolder and on every watcher notification, moving the old items into a map by file name so
 * that their stored thumbnails survive. Each item is wired back to the model, so that Changed
 * becomes a dataChanged for its row. Thumbnails are kept as BMP bytes under the item's recursive
 * mutex, which a worker and the GUI thread share.
 */
#include "ThumbShellList2.h"

#include <QBuffer>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <algorithm>
#include <map>

// ---- History ------------------------------------------------------------------------------------

void TShellHistory::Add(const QString& folder)
{
    // The first folder becomes the current entry, index 0.
    if (FItems.empty()) {
        FItems.push_back(folder);
        FItemIndex = 0;
        return;
    }
    // Cuts the list just after the current entry, so that forward entries go. Example: A, B, C
    // with index 0 after going back, then Add(D), gives A, D with index 1.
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

void TThumbListItem::SaveThumbnail(const QImage& bitmap)
{
    // Encoding under the lock keeps a worker's write and a GUI read of FStream from interleaving.
    std::lock_guard guard(FLock);
    FStream.clear();
    QBuffer buffer(&FStream);
    buffer.open(QIODevice::WriteOnly);
    bitmap.save(&buffer, "BMP");
}

QImage TThumbListItem::LoadThumbnail() const
{
    // The lock is not mutable, so the const method has to cast it to lock it.
    std::lock_guard guard(const_cast<std::recursive_mutex&>(FLock));
    QImage image;
    if (!FStream.isEmpty())
        image.loadFromData(FStream, "BMP");
    return image;
}

void TThumbListItem::Clear()
{
    std::lock_guard guard(FLock);
    FStream.clear();
    FThumbSize = QSize(0, 0);
    FBackgroundColor = clNone;
    FFileDate = 0;
}

void TThumbListItem::Changed()
{
    // The owner redraws first, then Invalid is cleared; the callback is empty for items the model
    // has not wired.
    if (FOnChanged)
        FOnChanged(this);
    FInvalid = false;
}

// ---- Folder model -------------------------------------------------------------------------------

TThumbFolderModel::TThumbFolderModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // Any change in the watched folder rereads the whole folder.
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { Refresh(); });
}

TThumbFolderModel::~TThumbFolderModel() = default;

void TThumbFolderModel::SetFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // The same cleaned path does nothing: no history entry, no refresh and no change callbacks.
    if (clean == FFolder)
        return;
    if (!FFolder.isEmpty())
        FWatcher.removePath(FFolder);
    FFolder = clean;
    // Refresh brackets again, so the owner sees OnBeforeChange twice, then OnAfterChange twice.
    if (OnBeforeChange)
        OnBeforeChange();
    beginResetModel();
    // Emptying the items first means that Refresh reuses nothing from the previous folder.
    FItems.clear();
    endResetModel();
    if (!FFolder.isEmpty()) {
        FWatcher.addPath(FFolder);
        // Only non-empty folders are watched and recorded; an empty folder refreshes to no rows.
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
    if (!FFolder.isEmpty()) {
        const QDir dir(FFolder);
        // Sub-folders come first, then files, each sorted by name without regard to case; the
        // default filters leave hidden entries out.
        names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        names += dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    // Items of names that stay keep their thumbnails.
    std::map<QString, std::unique_ptr<TThumbListItem>> old;
    for (auto& item : FItems)
        old.emplace(QFileInfo(item->GetFileName()).fileName(), std::move(item));
    beginResetModel();
    FItems.clear();
    for (const QString& name : std::as_const(names)) {
        auto found = old.find(name);
        // Items whose names are gone stay in the map and are destroyed when it goes out of scope.
        std::unique_ptr<TThumbListItem> item = found != old.end()
            ? std::move(found->second)
            : std::make_unique<TThumbListItem>(QDir(FFolder).filePath(name));
        // The callback is bound again on each refresh, so kept items and new items both report to
        // this model.
        item->FOnChanged = [this](TThumbListItem* changed) { ItemChanged(changed); };
        FItems.push_back(std::move(item));
    }
    endResetModel();
    if (OnAfterChange)
        OnAfterChange();
}

TThumbListItem* TThumbFolderModel::Item(int row) const
{
    // A row out of range gives nullptr, which data() turns into an empty QVariant.
    return row >= 0 && row < Count() ? FItems[size_t(row)].get() : nullptr;
}

int TThumbFolderModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : Count();
}

QVariant TThumbFolderModel::data(const QModelIndex& index, int role) const
{
    const TThumbListItem* item = Item(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QFileInfo(item->GetFileName()).fileName();
    case Qt::DecorationRole: {
        // One provider is shared by every call.
        static QFileIconProvider provider;
        return provider.icon(QFileInfo(item->GetFileName()));
    }
    case FilePathRole:
        return item->GetFileName();
    default:
        return {};
    }
}

void TThumbFolderModel::ItemChanged(TThumbListItem* item)
{
    // A linear search; an item that is no longer listed emits nothing.
    for (int row = 0; row < Count(); ++row)
        if (FItems[size_t(row)].get() == item) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
            return;
        }
}

// ---- Cell geometry ------------------------------------------------------------------------------

QRect ThumbCellBox(const QRect& bounds, const QRect& icon, const QSize& thumbSize)
{
    // Example: bounds left 10, width 100 and a thumb 80 wide give x = 10 + 10 = 20.
    const int x = bounds.left() + (bounds.width() - thumbSize.width()) / 2;
    const int y = icon.top() + (icon.height() - thumbSize.height()) / 2;
    return QRect(QPoint(x, y), thumbSize);
}

QPoint ThumbPictureOffset(const QSize& boxSize, const QSize& pictureSize)
{
    // The offset goes negative when the picture is larger than the box.
    return QPoint((boxSize.width() - pictureSize.width()) / 2, (boxSize.height() - pictureSize.height()) / 2);
}

QPoint SmallIconOffset(const QSize& cellSize, const QSize& iconSize)
{
    // Bottom-right aligned; the offset is relative to the cell.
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
