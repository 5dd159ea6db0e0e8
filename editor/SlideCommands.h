#pragma once
// TSlideCommands: the main window's commands on slides: adding (from the file list, dropped from
// the desktop, blank), selecting, removing and moving rows, the list-wide operations (shuffle,
// remove duplicates, validate, sort), the caption, image and folder dialogs of slides, playing
// the show, the full-screen view of the preview, printing, the slide list's keys and context
// menus, and which slide commands are enabled. Made by TMainForm, which owns it and frees it before its own widgets; it
// wires itself to the window's actions.
//
// Commands that depend on held keys take them as an argument; the actions read the keyboard when
// they start. GUI thread only; the slide thumbnail reader is stopped whenever rows are added,
// removed or moved, and started again afterwards.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMimeData;
class QPoint;
class TMainForm;
class TQvSlideItemNode;
class TSlideShow;

class TSlideCommands : public QObject {
    Q_OBJECT
public:
    explicit TSlideCommands(TMainForm* form);

    // Sort keys of SortSlides (the keys of CompareSlides).
    enum TSlideSortKey { skFileDate = 0, skFileName = 1 };

    // ---- Adding ----
    void InsertBlankSlide(Qt::KeyboardModifiers modifiers);
    // All: every file of the file list, else the selected ones; folders are skipped.
    void AddFiles(bool all, Qt::KeyboardModifiers modifiers);
    // Inserts the existing files among the dropped local files before the row at index (appends
    // for -1), in their order; returns how many rows were added.
    int DropSlideFiles(const QStringList& fileNames, int index);
    // The local names of a drag's URIs (percent-encoding decoded); none when it offers no local
    // file.
    static QStringList DroppedFileNames(const QMimeData* data);
    bool DropActive() const { return FDropActive; }

    // ---- Selection, removal, order ----
    void SelectAllSlides();
    void RemoveSelectedSlides(Qt::KeyboardModifiers modifiers);
    // 0 up, 1 down.
    void MoveSelectedSlides(int direction);
    void ShuffleSlides(Qt::KeyboardModifiers modifiers);
    void RemoveDuplicateSlides(Qt::KeyboardModifiers modifiers);
    void ValidateSlideFiles();
    // Descending follows "Sort Descending".
    void SortSlides(TSlideSortKey key, Qt::KeyboardModifiers modifiers);

    // ---- Slide dialogs ----
    void EditSlideCaption();
    // "Slide Image..." with fewer than two selected rows, "Slide Folder..." with more.
    void EditSlideImageOrFolder();
    void EditSlideImage();
    void EditSlideFolder();

    // ---- Play, view, print ----
    void PlaySlideShow(bool fromCurrent);
    void ShowFullScreenView();
    // The file the selection names: the one selected file of the file list when it has the focus,
    // else the focused slide's when the slide list has it; else empty.
    QString GetCurrentFileName() const;
    void PrintCurrentSlide();

    // ---- State ----
    // Row-dependent commands are enabled exactly when a row is focused.
    void UpdateSlideCommandStates();
    // "Slide Image..." reads "Slide Folder..." while two or more rows are selected.
    void UpdateSlideImageCaption();
    // The caption and the position panel after rows changed.
    void UpdateShowStatus();

    // The slide list's context menu; with Shift the desktop's menu for the focused row's file
    // (null when that file does not exist). The caller runs and frees it.
    std::unique_ptr<QMenu> SlideListMenu(Qt::KeyboardModifiers modifiers);

    // Where a file opens from the desktop menu ("Open Containing Folder" and "Properties" ask the
    // file manager).
    static void OpenWithDesktop(const QString& fileName);

    // Commands of the button columns and of the list's menu that have no main-menu item: the
    // window's actions of these names when it has them, else our own.
    QAction* MoveUpAction = nullptr;
    QAction* MoveDownAction = nullptr;
    QAction* AddSelectedAction = nullptr;
    QAction* AddAllAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WireActions();
    // The row index new rows go before: the focused row when insert is wanted and that row is
    // selected, else the end.
    int PlacementIndex(bool insert) const;
    // Inserts one row per name at index in one step; names the show document refuses are skipped
    // and named in one message. Returns the first new row (null when none was added).
    TQvSlideItemNode* InsertRows(const QStringList& fileNames, int index);
    void FocusRow(TQvSlideItemNode* node);
    // Asks a question unless Shift is held; true to go on.
    static bool Confirm(const QString& question, Qt::KeyboardModifiers modifiers);
    // After a document step changed the slides: rebuild the list, select the first row.
    void ReloadSlides();
    // A list-wide step through the document, for more than threshold rows, after the question.
    void RunListOperation(int threshold, const QString& question, Qt::KeyboardModifiers modifiers,
        const std::function<bool(TSlideShow*)>& step);
    QList<TQvSlideItemNode*> SelectedNodes() const;
    bool HandleDragEvent(QEvent* event);

    TMainForm* FForm;
    QObject* FSlideViewport = nullptr;
    QObject* FPreviewWidget = nullptr;
    bool FDropActive = false;
};
