// The rows of the file list: the entries of one folder with their columns, kept current by a
// file-system watcher, sorted by a column, and renamed in place.

#include "controls/shelllist/ThumbShellList2.h"

#include "foundation/QvUtils/QvUtils.h"
#include "platform/shell/Shell.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QSet>

#include <algorithm>
#include <set>

// ---- Folder model -------------------------------------------------------------------------------

TThumbFolderModel::TThumbFolderModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // Every change the watcher reports goes through FolderChanged, so a refill can be held back
    // while a caption is being edited.
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { FolderChanged(); });
}

TThumbFolderModel::~TThumbFolderModel() = default;

// cleanPath makes "dir/" and "dir" the same folder, so setting the shown folder again returns
// early without a refresh or a history entry.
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
    // The rows are emptied before Refresh so that no item of the old folder is kept just because a
    // name in the new folder matches it; a kept item would still carry the old folder's path.
    beginResetModel();
    FItems.clear();
    endResetModel();
    if (!FFolder.isEmpty()) {
        FWatcher.addPath(FFolder);
        // An empty folder is neither watched nor added to the history; it just leaves the list
        // empty.
        FHistory.Add(FFolder);
    }
    // Refresh calls OnBeforeChange and OnAfterChange again inside this pair, so the owner's
    // handlers must allow nesting.
    Refresh();
    if (OnAfterChange)
        OnAfterChange();
}

void TThumbFolderModel::FolderChanged()
{
    // A refill would close an open caption editor and move rows under it.
    if (IsRefreshHeld && IsRefreshHeld()) {
        // The change is only remembered; a later RunHeldRefresh, or any other Refresh, reads the
        // folder.
        FRefreshPending = true;
        return;
    }
    Refresh();
}

void TThumbFolderModel::RunHeldRefresh()
{
    // Does nothing unless a change arrived while the refresh was held.
    if (FRefreshPending)
        Refresh();
}

void TThumbFolderModel::Refresh()
{
    // Cleared first, so that any refresh, not just RunHeldRefresh, takes the place of a held one.
    FRefreshPending = false;
    if (OnBeforeChange)
        OnBeforeChange();
    QStringList names;
    if (!FFolder.isEmpty()) {
        const QDir folder(FFolder);
        // Sub-folders are listed without FileFilter; only files are offered to it, with their full
        // path.
        names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : folder.entryList(QDir::Files))
            if (!FileFilter || FileFilter(folder.filePath(name)))
                names.append(name);
    }
    // Rows are removed and added one by one rather than all made anew, so that items of names
    // that stay keep their thumbnails and the selection and the current row stay on them.
    const QSet<QString> present(names.cbegin(), names.cend());
    // Items are matched to entries by name alone.
    const auto isGone = [&](int row) { return !present.contains(FItems[size_t(row)]->Name()); };
    // Runs of adjacent gone rows are removed together, from the bottom up, so the rows still to be
    // checked keep their numbers. Example: with rows 0 to 4 and rows 1, 2 and 4 gone, rows 4 to 4
    // go first, then rows 1 to 2. The items' FRow is out of date until Resort numbers them again.
    for (int last = Count() - 1; last >= 0; --last) {
        if (!isGone(last))
            continue;
        int first = last;
        while (first > 0 && isGone(first - 1))
            --first;
        beginRemoveRows({}, first, last);
        FItems.erase(FItems.begin() + first, FItems.begin() + last + 1);
        endRemoveRows();
        // The loop's decrement then moves on to the row just above the run that was removed.
        last = first;
    }
    QSet<QString> kept;
    for (const auto& item : FItems)
        kept.insert(item->Name());
    std::vector<std::unique_ptr<TThumbListItem>> added;
    for (const QString& name : std::as_const(names)) {
        if (kept.contains(name))
            continue;
        added.push_back(std::make_unique<TThumbListItem>(QDir(FFolder).filePath(name)));
        // Each new item reports a changed thumbnail through ItemChanged, using the row stored in
        // it at that moment.
        added.back()->FOnChanged = [this](int row) { ItemChanged(row); };
    }
    if (!added.empty()) {
        // At the end for a moment; the sort below puts them in their places.
        beginInsertRows({}, Count(), Count() + int(added.size()) - 1);
        for (auto& item : added)
            FItems.push_back(std::move(item));
        endInsertRows();
    }
    Resort();
    if (OnAfterChange)
        OnAfterChange();
}

void TThumbFolderModel::sort(int column, Qt::SortOrder order)
{
    // A column outside TShellSortColumn is ignored, and OnBeforeChange and OnAfterChange are not
    // called.
    if (column < scName || column > scModified)
        return;
    if (OnBeforeChange)
        OnBeforeChange();
    FSortColumn = TShellSortColumn(column);
    FSortOrder = order;
    Resort();
    if (OnAfterChange)
        OnAfterChange();
}

void TThumbFolderModel::Resort()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is paired with its item before the sort, so that it can be moved to
    // wherever that item lands.
    const QModelIndexList from = persistentIndexList();
    std::vector<TThumbListItem*> fromItems;
    for (const QModelIndex& index : from)
        fromItems.push_back(Item(index.row()));
    SortItems();
    QModelIndexList to;
    for (int i = 0; i < from.size(); ++i)
        to << (fromItems[size_t(i)] ? index(fromItems[size_t(i)]->FRow, from[i].column()) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool TThumbFolderModel::Rename(int row, const QString& newName, QString& errorText)
{
    errorText.clear();
    TThumbListItem* item = Item(row);
    if (!item)
        return false;
    const QFileInfo old(item->FileName());
    // An empty or unchanged name counts as success with no error text, and the file is not
    // touched.
    if (newName.isEmpty() || newName == old.fileName())
        return true;
    // The name stays a name: it never leads out of the folder.
    if (newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)) || newName == QLatin1String(".")
        || newName == QLatin1String("..")) {
        errorText = QStringLiteral("\"%1\" is not a valid name: a name cannot contain \"/\" and cannot be \".\" "
                                   "or \"..\".")
                        .arg(newName);
        return false;
    }
    const QString newPath = old.dir().filePath(newName);
    QString reason;
    // The new name is checked against the disk by RenameNoReplace itself, so an existing entry is
    // reported as rrTargetExists instead of being overwritten.
    switch (RenameNoReplace(old.filePath(), newPath, &reason)) {
    case TRenameResult::rrRenamed:
        break;
    case TRenameResult::rrTargetExists:
        errorText = QStringLiteral("Cannot rename \"%1\": a file or folder named \"%2\" already exists here.")
                        .arg(old.fileName(), newName);
        return false;
    case TRenameResult::rrFailed:
        errorText = QStringLiteral("Cannot rename \"%1\": %2").arg(old.fileName(), reason);
        return false;
    }
    // The item is read by the thumbnail worker: its name changes only while that is stopped.
    if (OnBeforeChange)
        OnBeforeChange();
    // The path changes only after the rename on disk succeeded, and only after OnBeforeChange,
    // while no worker reads the item.
    item->FFileName = newPath;
    // A file of another type may get another thumbnail, or none.
    if (old.suffix().compare(QFileInfo(newPath).suffix(), Qt::CaseInsensitive) != 0) {
        item->Lock();
        item->Clear();
        item->Unlock();
    }
    Resort();
    // Sent after Resort, so the row is the item's new place, and all columns are included because
    // the name, type and more can change.
    emit dataChanged(index(item->FRow, 0), index(item->FRow, kShellColumnCount - 1));
    if (OnAfterChange)
        OnAfterChange();
    return true;
}

void TThumbFolderModel::SortItems()
{
    struct Entry {
        std::unique_ptr<TThumbListItem> item;
        QFileInfo info;
        QString type;
    };
    std::vector<Entry> entries;
    entries.reserve(FItems.size());
    for (auto& item : FItems) {
        QFileInfo info(item->FileName());
        // The type text is worked out once per entry, and only when sorting by type, not again at
        // every comparison.
        QString type = FSortColumn == scType ? ShellTypeName(info) : QString();
        entries.push_back({ std::move(item), std::move(info), std::move(type) });
    }
    const auto byName = [](const QFileInfo& a, const QFileInfo& b) {
        const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        // A case-insensitive order first, then a case-sensitive tiebreak, so that "a.png" and
        // "A.png" always come out in the same order.
        return folded != 0 ? folded : a.fileName().compare(b.fileName());
    };
    // Gives a three-way result. Equal sizes, types or dates fall back to the name order.
    const auto compare = [&](const Entry& entryA, const Entry& entryB) {
        const QFileInfo& a = entryA.info;
        const QFileInfo& b = entryB.info;
        switch (FSortColumn) {
        case scSize:
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            break;
        case scType:
            // By the type the column shows.
            if (int c = entryA.type.compare(entryB.type, Qt::CaseInsensitive))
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
        const int c = compare(a, b);
        // A descending order only flips the comparison; the folder test above it stays the same,
        // so folders lead in both orders.
        return FSortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    FItems.clear();
    for (auto& entry : entries) {
        // Each item's FRow becomes its new position, which Resort, Rename and ItemChanged depend
        // on.
        entry.item->FRow = int(FItems.size());
        FItems.push_back(std::move(entry.item));
    }
}

TThumbListItem* TThumbFolderModel::Item(int row) const
{
    // Any row outside 0 to Count()-1, including -1, gives null.
    return row >= 0 && row < Count() ? FItems[size_t(row)].get() : nullptr;
}

QModelIndex TThumbFolderModel::index(int row, int column, const QModelIndex& parent) const
{
    return QAbstractTableModel::index(row, column, parent);
}

int TThumbFolderModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table: an index with a parent has no rows.
    return parent.isValid() ? 0 : Count();
}

int TThumbFolderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kShellColumnCount;
}

QString ShellTypeName(const QFileInfo& info)
{
    // A single database is created on first use and kept for every later call.
    static const QMimeDatabase types;
    // By the name alone: reading every file's first bytes would make a large folder slow.
    return types.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

namespace {

QVariant ColumnText(const QFileInfo& info, int column)
{
    switch (column) {
    case scName:
        return info.fileName();
    case scSize:
        // Folders show an empty size cell.
        return info.isDir() ? QString() : FormatFileSizeKB(info.size());
    case scType:
        return ShellTypeName(info);
    case scModified:
        return DateTimeToStr(QDateTimeToDateTime(info.lastModified()));
    default:
        return {};
    }
}

} // namespace

QVariant TThumbFolderModel::data(const QModelIndex& index, int role) const
{
    const TThumbListItem* item = Item(index.row());
    // Any index outside the rows or the four columns gives an empty value for every role.
    if (!item || index.column() < 0 || index.column() >= kShellColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return ColumnText(QFileInfo(item->FileName()), index.column());
    case Qt::EditRole:
        // Only the name column can be edited, and its editor starts with the bare file name.
        return index.column() == scName ? QVariant(QFileInfo(item->FileName()).fileName()) : QVariant();
    case Qt::DecorationRole: {
        if (index.column() != scName)
            return {};
        static QFileIconProvider provider;
        // The provider is created on first use and kept for every later call. The icon is shown
        // only in the name column.
        return provider.icon(QFileInfo(item->FileName()));
    }
    case Qt::TextAlignmentRole:
        return index.column() == scSize ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case FilePathRole:
        return item->FileName();
    default:
        return {};
    }
}

QVariant TThumbFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section == scSize ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case scName:
        return QStringLiteral("Name");
    case scSize:
        return QStringLiteral("Size");
    case scType:
        return QStringLiteral("Type");
    case scModified:
        return QStringLiteral("Modified");
    default:
        return {};
    }
}

Qt::ItemFlags TThumbFolderModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // Only the name column is editable; every valid cell can be dragged.
    if (index.isValid() && index.column() == scName)
        result |= Qt::ItemIsEditable;
    if (index.isValid())
        result |= Qt::ItemIsDragEnabled;
    return result;
}

QStringList TThumbFolderModel::mimeTypes() const
{
    return { QStringLiteral("text/uri-list") };
}

QMimeData* TThumbFolderModel::mimeData(const QModelIndexList& indexes) const
{
    // One URI per row, in row order, whichever columns were selected.
    std::set<int> rows;
    // A std::set removes the repeats when several columns of one row are selected and puts the
    // rows in order.
    for (const QModelIndex& index : indexes)
        if (index.isValid() && Item(index.row()))
            rows.insert(index.row());
    QList<QUrl> urls;
    for (int row : rows)
        urls.append(QUrl::fromLocalFile(Item(row)->FileName()));
    // As with any QAbstractItemModel::mimeData result, the caller takes ownership of the object.
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void TThumbFolderModel::ItemChanged(int row)
{
    // A row number that is now out of range is ignored.
    if (!Item(row))
        return;
    // Only column 0 of the row is reported as changed.
    emit dataChanged(index(row, 0), index(row, 0));
}
