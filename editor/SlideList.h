#pragma once
// The editor's slide list: one TQvSlideItemNode per slide on a TQvTreeList, the working copy of
// the project while the user edits. TSlideList sets up the list's six columns, moves slides
// between the list and the TSlideShow document (TransferSlides), and offers the rows to its slide
// thumbnail reader as IThumbList.
//
// Threads: everything runs on the GUI thread except the IThumbItem methods a reader's worker calls
// inside a row's Lock/Unlock (SaveThumbnail and the thumbnail facts) and the thumbnail callback.
// Rows are deleted or rebuilt only while the reader is stopped.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <mutex>

#include "controls/treelist/QvDxColumns.h"
#include "controls/treelist/QvDxTL.h"
#include "foundation/documents/SlideShow4.h"
#include "imaging/thumbnails/QvThumbReader.h"
#include "imaging/thumbnails/LockedThumbFacts.h"

class TSlideList;

// The document texts of a rotation and a sound option; unknown text gives none.
QString RotationToText(TSlideRotation rotation);
TSlideRotation TextToRotation(const QString& text);
QString SoundTypeToText(TSoundType soundType);
TSoundType TextToSoundType(const QString& text);

// One row of the slide list. The file-name, caption, rotation and sound columns are authoritative
// for those four fields; everything else of the slide lives in SlideItem. The thumbnail is held
// once, as an image under the row's lock; the thumbnail column draws it from there.
class TQvSlideItemNode : public QTreeWidgetItem, public IThumbItem {
public:
    explicit TQvSlideItemNode(TSlideList* owner);
    ~TQvSlideItemNode() override;

    TSlideItem* SlideItem() const { return FSlideItem.get(); }

    QVariant data(int column, int role) const override;

    // IThumbItem, without reference counting: the list owns its rows.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return uint32_t(-1); }
    uint32_t Release() override { return uint32_t(-1); }
    QString GetFileName() override;
    TSize GetThumbSize() override { return FFacts.ThumbSize(); }
    void SetThumbSize(const TSize& size) override { FFacts.SetThumbSize(size); }
    TColor GetBackgroundColor() override { return FFacts.BackgroundColor(); }
    void SetBackgroundColor(TColor color) override { FFacts.SetBackgroundColor(color); }
    TDateTime GetFileDate() override { return FFacts.FileDate(); }
    void SetFileDate(TDateTime date) override { FFacts.SetFileDate(date); }
    void SaveThumbnail(TBitmap* bitmap) override;
    void LoadThumbnail(TBitmap* bitmap) override;
    bool IsEmpty() override;
    bool GetInvalid() override;
    void Clear() override;
    void Lock() override { FLock.lock(); }
    void Unlock() override { FLock.unlock(); }
    void Changed() override;

    // A copy of the stored thumbnail; null when none.
    QImage Thumbnail() const;

private:
    TSlideList* FOwner;
    std::unique_ptr<TSlideItem> FSlideItem;
    mutable std::recursive_mutex FLock;
    TLockedThumbFacts FFacts { FLock };
    QImage FThumbnail;
    bool FInvalid = true;
};

class TSlideList : public QObject, public IThumbList {
    Q_OBJECT
public:
    // The columns, in order.
    enum {
        PropertiesInfoColumnIndex,
        ThumbColumnIndex,
        FileNameColumnIndex,
        CaptionColumnIndex,
        RotationColumnIndex,
        SoundColumnIndex
    };
    static constexpr int PlainRowHeight = 17;
    static const QString NoPlaylistText;

    // The list is made as a child of parent; onLoadThumbnail and onGetFileInfo feed the reader.
    TSlideList(QWidget* parent, TLoadThumbnailEvent onLoadThumbnail, TGetFileInfoEvent onGetFileInfo);
    ~TSlideList() override;

    TQvTreeList* SlideTreeList;
    TQvTreeListColumn* PropertiesInfoColumn;
    TQvTreeListGraphicColumn* ThumbColumn;
    TQvTreeListColumn* FileNameColumn;
    TQvTreeListBlobColumn* CaptionColumn;
    TQvTreeListImageColumn* RotationColumn;
    TQvTreeListImageColumn* SoundColumn;
    TThumbReader* SlideThumbReader() const { return FReader.get(); }

    int Count() const;
    TQvSlideItemNode* Node(int index) const;
    TQvSlideItemNode* FocusedNode() const;
    // Adds a new row at the end (a blank slide); the caller stops the reader first.
    TQvSlideItemNode* AddSlideNode();

    // 0: document to list; 1: list to document.
    void TransferSlides(int direction, TSlideShow* document);

    void StartSlideThumbnails();
    void StopSlideThumbnails();
    // "True" in the properties column of every selected row that has its own slide settings.
    void UpdatePropertiesMarks();

    bool SlideThumbnails() const { return FSlideThumbnails; }
    void SetSlideThumbnails(bool value);
    QSize SlideThumbSize() const;
    // Stops the reader, empties every row's thumbnail, takes the new size and rebuilds the view.
    void SetSlideThumbSize(const QSize& size);
    bool FullPaths() const { return FFullPaths; }
    void SetFullPaths(bool value);
    bool DrawEvenOddRows() const { return FDrawEvenOddRows; }
    void SetDrawEvenOddRows(bool value);
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool value);
    int RowHeight() const;
    // The text the file-name column shows for a file name.
    QString DisplayFileName(const QString& fileName) const;

    // The odd rows' colour: the window colour with its luminance (0 to 240) lowered by 10.
    static QColor OddRowColor(const QColor& windowColor);

    // IThumbList
    HRESULT QueryInterface(REFIID iid, void** object) override;
    uint32_t AddRef() override { return uint32_t(-1); }
    uint32_t Release() override { return uint32_t(-1); }
    int GetCount() override { return Count(); }
    void GetItem(int index, ComPtr<IThumbItem>& item) override;

    // Every edit of a cell.
    std::function<void()> OnModified;
    // The sound drop-down was closed with a choice (the node and its new text); "PlayList" also
    // when the cell held it already. The node's slide still has its previous option.
    std::function<void(TQvSlideItemNode* node, const QString& text)> OnSoundChosen;
    // Sets a row's sound option by code (cell and slide), not as an edit: a refused choice goes
    // back this way.
    void SetSoundOption(TQvSlideItemNode* node, TSoundType soundType);

signals:
    // A sound cell was changed by the user, after OnSoundChosen ran: durations may differ now.
    void SoundChanged();

private:
    void CreateColumns();
    void CellChanged(QTreeWidgetItem* item, int column);
    void SoundCommitted(QWidget* editor);
    // F2: opens the focused cell's in-place editor, or closes an open one, keeping its text.
    void ToggleCellEditor();
    void ApplyRowLook();
    void TopRowChanged();

    std::unique_ptr<TThumbReader> FReader;
    bool FSlideThumbnails = false;
    bool FFullPaths = false;
    bool FDrawEvenOddRows = true;
    bool FShowGrid = true;
    bool FWriting = false; // cells are being written by code, not by the user
    bool FSoundCellChanged = false; // the sound cell took a new value since the last commit
};
