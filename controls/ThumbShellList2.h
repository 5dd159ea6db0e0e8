#pragma once
// The pieces of the editor's file pane that do not depend on the background thumbnail reader:
// the folder history, the rows of one folder with the stored thumbnail of each, kept current by
// a file-system watcher, and the geometry of a thumbnail cell.
//
// GUI thread, except TThumbListItem's thumbnail and facts, which a worker thread may write
// between Lock and Unlock.

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"

enum TThumbViewStyle { tvsThumbnail, tvsIcon, tvsSmallIcon, tvsList, tvsReport };

// The folders a list has shown, with the current one; adding after going back drops the entries
// beyond the current one.
class TShellHistory {
public:
    void Add(const QString& folder);
    void Clear();
    int Count() const { return int(FItems.size()); }
    const QString& Items(int index) const { return FItems.at(size_t(index)); }
    // -1 when empty.
    int ItemIndex() const { return FItemIndex; }

private:
    std::vector<QString> FItems;
    int FItemIndex = -1;
};

// One row: a file and its stored thumbnail (the bytes of a bitmap file) with the facts it was
// made for. Invalid is set until the first Changed.
class TThumbListItem {
public:
    explicit TThumbListItem(QString fileName)
        : FFileName(std::move(fileName))
    {
    }

    const QString& GetFileName() const { return FFileName; }
    QSize GetThumbSize() const { return FThumbSize; }
    void SetThumbSize(const QSize& size) { FThumbSize = size; }
    TColor GetBackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor color) { FBackgroundColor = color; }
    TDateTime GetFileDate() const { return FFileDate; }
    void SetFileDate(TDateTime date) { FFileDate = date; }
    void SaveThumbnail(const QImage& bitmap);
    // A null image when nothing is stored.
    QImage LoadThumbnail() const;
    bool IsEmpty() const { return FStream.isEmpty(); }
    bool GetInvalid() const { return FInvalid; }
    // Drops the thumbnail and its facts; Invalid stays as it is.
    void Clear();
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    // The thumbnail was replaced: the row is redrawn, then Invalid is cleared. GUI thread.
    void Changed();

private:
    friend class TThumbFolderModel;
    QString FFileName;
    QByteArray FStream;
    QSize FThumbSize { 0, 0 };
    TColor FBackgroundColor = clNone;
    TDateTime FFileDate = 0;
    bool FInvalid = true;
    std::recursive_mutex FLock;
    std::function<void(TThumbListItem*)> FOnChanged;
};

// The entries of one folder (sub-folders first, then files, each by name) as rows. A change in
// the folder refills the rows, keeping the items (and thumbnails) of names that stay.
// OnBeforeChange and OnAfterChange bracket every change of the rows, so that an owner can stop
// a worker that reads the items and start it again.
class TThumbFolderModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum { FilePathRole = Qt::UserRole + 1 };

    explicit TThumbFolderModel(QObject* parent = nullptr);
    ~TThumbFolderModel() override;

    QString Folder() const { return FFolder; }
    void SetFolder(const QString& folder);
    // Reads the folder again.
    void Refresh();
    TThumbListItem* Item(int row) const;
    int Count() const { return int(FItems.size()); }
    TShellHistory& History() { return FHistory; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    std::function<void()> OnBeforeChange;
    std::function<void()> OnAfterChange;

private:
    void ItemChanged(TThumbListItem* item);

    QString FFolder;
    std::vector<std::unique_ptr<TThumbListItem>> FItems;
    QFileSystemWatcher FWatcher;
    TShellHistory FHistory;
};

// The thumbnail box of a cell: ThumbWidth x ThumbHeight, centred across the item's bounds and
// within its icon rectangle (integer halves truncated towards zero).
QRect ThumbCellBox(const QRect& bounds, const QRect& icon, const QSize& thumbSize);
// Where a picture of pictureSize is drawn inside a box of boxSize (centred).
QPoint ThumbPictureOffset(const QSize& boxSize, const QSize& pictureSize);
// The small shell icon's corner in a cell: the cell's bottom right.
QPoint SmallIconOffset(const QSize& cellSize, const QSize& iconSize);
// The frame outlines round a box: one, or two for a selected item; each is a rectangle whose
// right and bottom edges are drawn (inclusive coordinates).
std::vector<QRect> ThumbFrameOutlines(const QRect& box, bool selected);
