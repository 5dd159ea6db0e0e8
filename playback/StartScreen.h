#pragma once
// TStartScreenForm: the screen a show can open on. It shows the slides as thumbnails in one of two
// views, "Filmstrip" (one row of thumbnails under a large picture of the selected slide) and
// "Previews" (a grid of thumbnails), and starts the player: the whole show from "Slide Show" or F3,
// or, from the previews, a browsing copy of the show that starts at the chosen slide.
//
// Thumbnails are made in the background by a TThumbReader over the screen's own TThumbList, one
// TThumbItem per slide. Both views show that one list through the same item delegate.
//
// Threads: the form, the list and both views live on the GUI thread. The reader's worker calls the
// caller's OnGetFileInfo and OnLoadThumbnail (through the screen's thumbnail loader) on its own
// thread and writes an item's thumbnail inside the item's lock; an item's Changed arrives on the
// GUI thread and repaints the item in both views. ShowStartScreen runs the form modally; "Close"
// gives Cancel (2).

#include "foundation/documents/QvGraphicInterfaces.h"
#include "foundation/documents/SlideShow4.h"
#include "imaging/thumbnails/QvThumbReader.h"
#include "imaging/thumbnails/LockedThumbFacts.h"
#include "playback/FullScreen4.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <mutex>
#include <vector>

class QStackedWidget;
class TImagePanelLite;
class TQvToolbarButton97;
class TThumbList;

// Maps a slide's file name to the file its thumbnail is read from.
using TGetThumbnailFileNameEvent = std::function<void(TObject* Sender, const QString& FileName, QString& ThumbFileName)>;

// One slide's thumbnail with the facts it was made for. Invalid from creation until the first
// Changed. The worker writes it inside Lock/Unlock; every accessor takes the item's own lock.
// Owned by its TThumbList; not reference counted.
class TThumbItem final : public IThumbItem {
public:
    TThumbItem(TThumbList* list, int index, QString fileName);
    TThumbItem(const TThumbItem&) = delete;
    TThumbItem& operator=(const TThumbItem&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return uint32_t(-1); }
    uint32_t Release() override { return uint32_t(-1); }

    QString GetFileName() override { return fileName_; }
    TSize GetThumbSize() override { return facts_.ThumbSize(); }
    void SetThumbSize(const TSize& Size) override { facts_.SetThumbSize(Size); }
    TColor GetBackgroundColor() override { return facts_.BackgroundColor(); }
    void SetBackgroundColor(TColor Color) override { facts_.SetBackgroundColor(Color); }
    TDateTime GetFileDate() override { return facts_.FileDate(); }
    void SetFileDate(TDateTime Date) override { facts_.SetFileDate(Date); }
    // Stores an opaque copy of the bitmap, holding the bitmap's canvas lock.
    void SaveThumbnail(TBitmap* Bitmap) override;
    void LoadThumbnail(TBitmap* Bitmap) override;
    bool IsEmpty() override;
    bool GetInvalid() override { return invalid_; }
    // Drops the thumbnail: size 0 x 0, no colour, date 0.
    void Clear() override;
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    // GUI thread: tells the list which item changed, then clears the invalid flag.
    void Changed() override;

    // The stored thumbnail; a null image when none is stored. Any thread.
    QImage Thumbnail() const;
    int Index() const { return index_; }

private:
    TThumbList* list_;
    int index_;
    QString fileName_;
    mutable std::recursive_mutex lock_;
    TLockedThumbFacts facts_ { lock_ };
    QImage thumbnail_;
    bool invalid_ = true; // GUI thread
};

// The start screen's slides as thumbnails: one item per slide in show order, each with its caption.
// It is the model both list views show (Qt::DisplayRole is the caption) and the IThumbList the
// reader walks. GUI thread.
class TThumbList : public QAbstractListModel, public IThumbList {
    Q_OBJECT
public:
    explicit TThumbList(QObject* parent = nullptr);
    ~TThumbList() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return uint32_t(-1); }
    uint32_t Release() override { return uint32_t(-1); }
    int GetCount() override { return int(items_.size()); }
    void GetItem(int Index, ComPtr<IThumbItem>& Item) override;

    void Add(const QString& thumbFileName, const QString& caption);
    TThumbItem* Item(int index) const { return items_.at(size_t(index)).get(); }
    int Count() const { return int(items_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Called by an item's Changed.
    void ItemChanged(int index);

private:
    std::vector<std::unique_ptr<TThumbItem>> items_;
    std::vector<QString> captions_;
};

// A view of the thumbnail list. Before it paints, it tells the reader to go on from the first item
// it shows, so that visible thumbnails come first.
class TStartScreenListView : public QListView {
    Q_OBJECT
public:
    TStartScreenListView(TStartScreenView kind, QWidget* parent);
    // The reader told before each paint; null for none.
    void SetReader(TThumbReader* reader) { reader_ = reader; }
    // The item nearest to the top-left corner of the visible area: the first one whose cell reaches
    // into it (searching left in the filmstrip, upward in the previews); -1 for an empty list.
    int FirstVisibleIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TStartScreenView kind_;
    TThumbReader* reader_ = nullptr;
};

// Draws an item: its thumbnail centred in the icon rectangle (the thumbnail size plus 2 pixels
// each way), a selected one tinted with the highlight colour (178 of 255) and framed with a
// 2-pixel highlight border, then its caption below as plain text.
class TThumbItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TThumbItemDelegate(TThumbList* list, const QSize& thumbSize, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The icon rectangle of an item drawn in cell.
    QRect IconRect(const QRect& cell) const;
    // Where a thumbnail of that size is drawn in the icon rectangle.
    static QRect ThumbnailRect(const QRect& icon, const QSize& thumbnail);

private:
    TThumbList* list_;
    QSize iconSize_;
};

// The callbacks handed to the start screen, each optional.
struct TStartScreenCallbacks {
    TLoadPictureEvent OnLoadPicture;
    TLoadThumbnailEvent OnLoadThumbnail;
    TGetFileStreamEvent OnGetFileStream;
    TGetFileInfoEvent OnGetFileInfo;
    TPrintPictureEvent OnPrintPicture;
    TGetThumbnailFileNameEvent OnGetThumbnailFileName;
};

class TStartScreenForm : public QDialog, public TObject {
    Q_OBJECT
public:
    TStartScreenForm(QWidget* owner, const QString& settingsKey, const TSlideShow* slideShow,
        ITransitionLibraryList* transitionLibraries, const TFilterGraphCollection* filterGraphs,
        TStartScreenCallbacks callbacks);
    // Stops the reader before the items go.
    ~TStartScreenForm() override;
    const char* className() const override { return "TStartScreenForm"; }

    TStartScreenView ActiveView() const { return activeView_; }
    void SetActiveView(TStartScreenView view);
    // The selected slide in the active view; -1 for none.
    int SelectedIndex() const;
    void SelectIndex(int index);

    // "Slide Show" and F3: the whole show.
    void RunSlideShow();
    // A double click or Enter on a preview: a browsing copy from the slide.
    void BrowseFrom(int index);

    // Parts, for tests.
    TThumbList* ThumbList() const { return thumbList_; }
    TThumbReader* Reader() const { return reader_.get(); }
    TStartScreenListView* FilmstripListView() const { return filmstripListView_; }
    TStartScreenListView* PreviewsListView() const { return previewsListView_; }
    TStartScreenListView* ActiveListView() const { return activeListView_; }
    TImagePanelLite* ImagePanel() const { return imagePanel_; }
    TThumbItemDelegate* ItemDelegate() const { return delegate_; }
    TQvToolbarButton97* FilmstripButton() const { return filmstripButton_; }
    TQvToolbarButton97* PreviewsButton() const { return previewsButton_; }
    TQvToolbarButton97* SlideShowButton() const { return slideShowButton_; }
    TQvToolbarButton97* CloseButton() const { return closeButton_; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void ApplyLook();
    void ApplyWindowLayout();
    void FillLists();
    void LoadThumbnail(TObject* sender, const QString& fileName, TPicture* picture, const TSize& size, int index);
    void ShowSlidePicture(int index);
    TStartScreenListView* MakeListView(TStartScreenView kind, QWidget* parent);

    QString settingsKey_;
    const TSlideShow* slideShow_;
    ITransitionLibraryList* transitionLibraries_;
    const TFilterGraphCollection* filterGraphs_;
    TStartScreenCallbacks callbacks_;
    // Each slide's rotation, a snapshot the reader's thread reads.
    std::vector<TSlideRotation> rotations_;

    TStartScreenView activeView_ = svFilmstrip;
    bool initializing_ = false;

    TThumbList* thumbList_ = nullptr;
    std::unique_ptr<TThumbReader> reader_;
    TThumbItemDelegate* delegate_ = nullptr;
    QWidget* controlPanel_ = nullptr;
    TQvToolbarButton97* filmstripButton_ = nullptr;
    TQvToolbarButton97* previewsButton_ = nullptr;
    TQvToolbarButton97* slideShowButton_ = nullptr;
    TQvToolbarButton97* closeButton_ = nullptr;
    QStackedWidget* viewPageControl_ = nullptr;
    QWidget* filmstripTabSheet_ = nullptr;
    QWidget* previewsTabSheet_ = nullptr;
    TImagePanelLite* imagePanel_ = nullptr;
    TStartScreenListView* filmstripListView_ = nullptr;
    TStartScreenListView* previewsListView_ = nullptr;
    TStartScreenListView* activeListView_ = nullptr;
};

// The show a double click on a preview plays: a copy that only steps by hand, without sound,
// timer, shuffling, repeating, closing by itself or synchronisation, with the default mouse
// commands and without the pause, mute and volume commands.
std::unique_ptr<TSlideShow> MakeBrowsingCopy(const TSlideShow* show);

// Shows the start screen modally; True when it closed with the OK result.
bool ShowStartScreen(const QString& SettingsKey, const TSlideShow* SlideShow, ITransitionLibraryList* TransitionLibraries,
    const TFilterGraphCollection* FilterGraphs, TLoadPictureEvent OnLoadPicture, TLoadThumbnailEvent OnLoadThumbnail,
    TGetFileStreamEvent OnGetFileStream, TGetFileInfoEvent OnGetFileInfo, TPrintPictureEvent OnPrintPicture,
    TGetThumbnailFileNameEvent OnGetThumbnailFileName);
