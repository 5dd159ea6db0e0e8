#pragma once
// The editor's file pane: a list view of one folder's files that can show each file as a
// thumbnail made in the background. Its pieces: the folder history, the rows of one folder with
// the stored thumbnail of each, kept current by a file-system watcher, the geometry of a
// thumbnail cell, and the list view itself, which owns the thumbnail reader.
//
// GUI thread, except TThumbListItem's thumbnail and facts, which the reader's worker thread
// writes between Lock and Unlock, and the list's reader handlers, which run on that worker.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QPersistentModelIndex>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/thumbnails/QvThumbReader.h"
#include "imaging/thumbnails/LockedThumbFacts.h"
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
// made for. Invalid is set until the first Changed. The reader sees it as IThumbItem, without
// reference counting: the model owns it.
class TThumbListItem final : public IThumbItem {
public:
    explicit TThumbListItem(QString fileName)
        : FFileName(std::move(fileName))
    {
    }
    TThumbListItem(const TThumbListItem&) = delete;
    TThumbListItem& operator=(const TThumbListItem&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return uint32_t(-1); }
    uint32_t Release() override { return uint32_t(-1); }

    QString GetFileName() override { return FFileName; }
    const QString& FileName() const { return FFileName; }
    // The file name without its folder.
    QString Name() const { return QFileInfo(FFileName).fileName(); }
    TSize GetThumbSize() override { return FFacts.ThumbSize(); }
    void SetThumbSize(const TSize& size) override { FFacts.SetThumbSize(size); }
    TColor GetBackgroundColor() override { return FFacts.BackgroundColor(); }
    void SetBackgroundColor(TColor color) override { FFacts.SetBackgroundColor(color); }
    TDateTime GetFileDate() override { return FFacts.FileDate(); }
    void SetFileDate(TDateTime date) override { FFacts.SetFileDate(date); }
    void SaveThumbnail(TBitmap* bitmap) override;
    void LoadThumbnail(TBitmap* bitmap) override;
    void SaveThumbnail(const QImage& bitmap);
    // A null image when nothing is stored.
    QImage LoadThumbnail() const;
    bool IsEmpty() override;
    bool GetInvalid() override { return FInvalid; }
    // Drops the thumbnail and its facts; Invalid stays as it is.
    void Clear() override;
    void Lock() override { FLock.lock(); }
    void Unlock() override { FLock.unlock(); }
    // The thumbnail was replaced: the row is redrawn, then Invalid is cleared. GUI thread.
    void Changed() override;

private:
    friend class TThumbFolderModel;
    QString FFileName;
    mutable std::recursive_mutex FLock;
    TLockedThumbFacts FFacts { FLock };
    bool FInvalid = true;
    QByteArray FStream;
    // Kept by the model: the row and the redraw of it.
    int FRow = -1;
    std::function<void(int row)> FOnChanged;
};

// The columns of the report style, in order; the entries sort by any of them (sub-folders always
// come first).
enum TShellSortColumn { scName, scSize, scType, scModified };
constexpr int kShellColumnCount = 4;

// The entries of one folder (sub-folders first, then files, each in the sort order, by name
// unless told otherwise) as rows, with the columns name, size, type and modification date. A
// change in the folder refills the rows, keeping the items (and thumbnails) of names that stay.
// OnBeforeChange and OnAfterChange bracket every change of the rows, so that an owner can stop a
// worker that reads the items and start it again. GUI thread.
class TThumbFolderModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { FilePathRole = Qt::UserRole + 1 };

    explicit TThumbFolderModel(QObject* parent = nullptr);
    ~TThumbFolderModel() override;

    QString Folder() const { return FFolder; }
    void SetFolder(const QString& folder);
    // Reads the folder again.
    void Refresh();
    // Which files are listed (asked with the file's path when the folder is read); folders always
    // are. Unset, every file is. Set it before the folder, or Refresh after changing it.
    std::function<bool(const QString& filePath)> FileFilter;
    TThumbListItem* Item(int row) const;
    int Count() const { return int(FItems.size()); }
    TShellHistory& History() { return FHistory; }

    // column is a TShellSortColumn; selections and the current row follow their items.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    TShellSortColumn SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    // Gives the entry of a row a new name in its folder, never replacing an entry that already
    // has that name. The row keeps its item (and its thumbnail) and moves to its sorted place.
    // An empty or unchanged name changes nothing. False when the name was refused or the rename
    // failed; errorText then says why, for the user.
    bool Rename(int row, const QString& newName, QString& errorText);

    // Asked when the folder reports a change: while it answers true (a caption is being edited),
    // the refresh waits until RunHeldRefresh.
    std::function<bool()> IsRefreshHeld;
    void RunHeldRefresh();

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Dragged rows are their files as local file URIs ("text/uri-list"), to be copied.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    std::function<void()> OnBeforeChange;
    std::function<void()> OnAfterChange;

private:
    void FolderChanged();
    // Sorts the rows again, keeping persistent indexes (selections, the current row, an open
    // editor) on their items.
    void Resort();
    void SortItems();
    void ItemChanged(int row);

    QString FFolder;
    std::vector<std::unique_ptr<TThumbListItem>> FItems;
    QFileSystemWatcher FWatcher;
    TShellHistory FHistory;
    TShellSortColumn FSortColumn = scName;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    bool FRefreshPending = false;
};

// The platform type description shown in the type column ("folder" for a folder).
QString ShellTypeName(const QFileInfo& info);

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

class TThumbShellList2;

// Paints the cells of a TThumbShellList2: picture cells in the thumbnail view, a row of columns
// under the header in the report style, Qt's own item drawing in the other views. Its caption
// editor renames the file through the list. GUI thread.
class TThumbCellDelegate : public QStyledItemDelegate {
public:
    explicit TThumbCellDelegate(TThumbShellList2* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void PaintReportRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    TThumbShellList2* FList;
};

// Raised after a click on a column of the report style's header has sorted the list.
using TLVColumnClickEvent = std::function<void(QObject* Sender, int Column)>;

// The editor's file pane: the files of one folder as icons, small icons, a list, or thumbnails
// made in the background by its TThumbReader, for which the list is the IThumbList (without
// reference counting) and each row an IThumbItem. The reader never runs while the rows change:
// every change of the rows (a new folder, a refresh, a sort) stops it first and starts it again
// afterwards, and a restarted reader serves the first visible row at once. Only files whose
// extension is a registered picture format get a thumbnail.
//
// The report style shows a header with the columns name, size, type and date; a click on one
// sorts by it (again: in reverse) and raises OnColumnClicked. Unless ReadOnly, F2 or a click on
// the selected item edits its caption, which renames the file and never replaces another. Focus
// rectangles follow the form's focus cues, which keys typed in the list switch on.
//
// GUI thread; OnLoadThumbnail and the reader handlers run on the reader's worker thread.
class TThumbShellList2 : public QListView, public IThumbList {
    Q_OBJECT
public:
    explicit TThumbShellList2(QWidget* parent = nullptr);
    ~TThumbShellList2() override;

    // The folder shown; each new one is added to the history.
    QString Folder() const { return FModel->Folder(); }
    void SetFolder(const QString& folder);
    // Reads the folder again and restarts the reader.
    void Refresh();
    // Sorts the rows by a TShellSortColumn and restarts the reader.
    void Sort(TShellSortColumn column, Qt::SortOrder order = Qt::AscendingOrder);
    // The report style's column header.
    QHeaderView* Header() const { return FHeader; }
    // Captions cannot be edited (false: F2 or a click on the selected item edits one).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // The caption of this index is being edited.
    bool IsEditingCaption(const QModelIndex& index) const;
    // Whether focus rectangles are shown in this list's form: hidden until the keyboard is used
    // there (Qt marks a form so when the Tab key moves the focus; keys typed in the list do too).
    bool FocusCuesShown() const;
    TShellHistory& History() { return FModel->History(); }
    TThumbFolderModel* FolderModel() const { return FModel; }
    TThumbListItem* Items(int index) const { return FModel->Item(index); }

    TThumbViewStyle ThumbViewStyle() const { return FThumbViewStyle; }
    void SetThumbViewStyle(TThumbViewStyle value);
    int ThumbWidth() const { return FThumbSize.cx; }
    void SetThumbWidth(int value) { SetThumbSize(TSize { value, FThumbSize.cy }); }
    int ThumbHeight() const { return FThumbSize.cy; }
    void SetThumbHeight(int value) { SetThumbSize(TSize { FThumbSize.cx, value }); }
    TSize GetThumbSize() const { return FThumbSize; }
    // A new size clears every stored thumbnail, so that all are made again.
    void SetThumbSize(const TSize& size);
    bool ThumbShowSmallIcons() const { return FThumbShowSmallIcons; }
    void SetThumbShowSmallIcons(bool value);
    // Qt paints every widget double-buffered; the setting is kept for the forms that set it.
    bool DoubleBufferedResize() const { return FDoubleBufferedResize; }
    void SetDoubleBufferedResize(bool value) { FDoubleBufferedResize = value; }
    bool HighlightSelectedThumbs() const { return FHighlightSelectedThumbs; }
    void SetHighlightSelectedThumbs(bool value);
    // Without the focus, selected captions keep their selection colours only when this is off.
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool value);
    // The background of the list and of its thumbnails (clWindow by default). A change remakes
    // every thumbnail.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TThreadPriority ThumbReaderThreadPriority() const { return FReader->Priority(); }
    void SetThumbReaderThreadPriority(TThreadPriority value) { FReader->SetPriority(value); }
    // Used from the reader's next start.
    TAntiAliasingType ThumbReaderAntiAliasingType() const { return FReader->AntiAliasingType(); }
    void SetThumbReaderAntiAliasingType(TAntiAliasingType value) { FReader->SetAntiAliasingType(value); }

    // Loads the picture of a thumbnail on the reader's worker thread; without it the file is
    // loaded whole. Set it while the reader is stopped.
    TLoadThumbnailEvent OnLoadThumbnail;
    TLVColumnClickEvent OnColumnClicked;

    // Starts the reader in the thumbnail view, beginning at the first visible row.
    void StartThumbReader();
    void StopThumbReader();
    bool IsThumbReaderRunning() const { return FReader->IsRunning(); }
    TThumbReader* Reader() const { return FReader.get(); }

    // The cell's rectangles in the thumbnail view: the picture area above, the caption below.
    void ThumbCellRects(const QRect& bounds, QRect& icon, QRect& label) const;
    // Paints one cell of the thumbnail view.
    void PaintThumbnailCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool Updating() const { return FUpdating; }

    // IThumbList (GUI thread).
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return uint32_t(-1); }
    uint32_t Release() override { return uint32_t(-1); }
    int GetCount() override { return FModel->Count(); }
    void GetItem(int index, ComPtr<IThumbItem>& item) override;

    // Renames the file of a row to the caption typed for it; a refusal is shown to the user once
    // the editor has closed.
    void RenameCaption(int row, const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void ColumnClick(int column);
    void SyncSortIndicator();
    // The header above the viewport in the report style; hidden in the others.
    void PlaceHeader();
    void ShowFocusCuesInForm();
    // Bracket every change of the rows: the reader stops at the outermost begin and starts again
    // at the outermost end.
    void BeginRowChange();
    void EndRowChange();
    // Tells the reader the first visible row when it differs from the one told last.
    void UpdateReaderIndex();
    int FirstVisibleRow() const;
    void ApplyViewStyle();
    void Relayout();
    // Reader handlers, on the worker thread.
    void LoadThumbnailPicture(
        TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index) const;
    static void GetFileInfo(TObject* sender, const QString& fileName, int64_t& fileSize, TDateTime& fileDate);

    TThumbFolderModel* FModel;
    TThumbCellDelegate* FDelegate;
    QHeaderView* FHeader;
    std::unique_ptr<TThumbReader> FReader;
    QPersistentModelIndex FEditIndex;
    TThumbViewStyle FThumbViewStyle = tvsIcon;
    TSize FThumbSize { 64, 64 };
    TColor FColor = clWindow;
    bool FThumbShowSmallIcons = false;
    bool FDoubleBufferedResize = false;
    bool FHighlightSelectedThumbs = false;
    bool FHideSelection = true;
    bool FReadOnly = false;
    bool FPlacingHeader = false;
    bool FUpdating = false;
    int FChangeDepth = 0;
    int FLastReaderIndex = 0;
};
