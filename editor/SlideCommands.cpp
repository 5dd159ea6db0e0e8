/*
 * Connects the main form's slide actions, key shortcuts, context menu, drag and drop and the
 * preview's double click to commands that edit the slide list. Most commands that change rows stop
 * the slide thumbnail reader, change the rows, start the reader again, mark the form modified and
 * refresh its caption and position status. Whole-list operations call TransferSlides(1), work on
 * the form's document and then rebuild the rows through ReloadSlides. The event filter watches the
 * tree's viewport for drags and the preview for double clicks, and FDropActive carries an outside
 * drag's acceptance from DragEnter to Drop. Shift skips confirmations and switches the context
 * menu; Ctrl swaps inserting and appending.
 */
#include "editor/SlideCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

#include <algorithm>
#include <functional>

#include "controls/shelllist/ThumbShellList2.h"
#include "controls/treelist/TreeListUtils.h"
#include "editor/FileProperties.h"
#include "editor/Main.h"
#include "editor/SlideCaption.h"
#include "editor/SlideFolder.h"
#include "editor/SlideImage.h"
#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/SlideShowUtils4.h"
#include "imaging/panel/ImagePanelLite.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/FullScreen4.h"
#include "playback/StandardFilterGraphCollection.h"
#include "playback/StartScreen.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"
#include "viewer/printing/PrintPreview.h"
#include "viewer/printing/PrintPreviewOut.h"

namespace {

const QString NoSlidesText = QStringLiteral("The slide show project contains no slides.");

// Shared by playing a show and by the preview's full-screen view, so both read and write the same
// player settings.
QString PlayerSettingsKey()
{
    return kRegistryBaseKey + QStringLiteral("FullScreen");
}

// Used for both the print preview and the print call, so both use the same print settings.
QString PrintSettingsKey()
{
    return kRegistryBaseKey + QStringLiteral("PrintPreview");
}

// A name fit for a message: control characters shown as "?".
QString Printable(QString name)
{
    // Each QChar of the copy is changed in place: a name "a\tb" with a tab gives "a?b".
    for (QChar& ch : name)
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char('?');
    return name;
}

// Stops the slide list's and the file list's thumbnail readers for the life of the object and
// starts again those that ran.
class TThumbReadersPause {
public:
    // The running states are read in the initializer list, before the body stops both readers;
    // read afterwards, they would always be false and nothing would be restarted.
    TThumbReadersPause(TSlideList* slides, TThumbShellList2* files)
        : FSlides(slides)
        , FFiles(files)
        , FSlidesRan(slides->SlideThumbReader()->IsRunning())
        , FFilesRan(files->IsThumbReaderRunning())
    {
        FSlides->StopSlideThumbnails();
        FFiles->StopThumbReader();
    }
    // Only readers that ran before the pause are restarted, so a reader that was already stopped
    // stays stopped.
    ~TThumbReadersPause()
    {
        if (FSlidesRan)
            FSlides->StartSlideThumbnails();
        if (FFilesRan)
            FFiles->StartThumbReader();
    }
    // Copying is deleted so that only one object restarts the readers.
    TThumbReadersPause(const TThumbReadersPause&) = delete;
    TThumbReadersPause& operator=(const TThumbReadersPause&) = delete;

private:
    TSlideList* FSlides;
    TThumbShellList2* FFiles;
    bool FSlidesRan;
    bool FFilesRan;
};

} // namespace

TSlideCommands::TSlideCommands(TMainForm* form)
    : FForm(form)
{
    // Runs first because UpdateSlideCommandStates at the end uses MoveUpAction and MoveDownAction,
    // which WireActions creates.
    WireActions();
    TQvTreeList* tree = FForm->SlideList->SlideTreeList;
    // An item view receives drag and drop events on its viewport, not on itself, so the filter is
    // installed there; the pointer is kept only for the comparison in eventFilter.
    FSlideViewport = tree->viewport();
    FSlideViewport->installEventFilter(this);
    tree->setAcceptDrops(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The modifiers are read when the menu is requested; with Shift, SlideListMenu returns null
    // when the focused slide names no existing file, and then no menu opens.
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& position) {
        if (std::unique_ptr<QMenu> menu = SlideListMenu(QApplication::keyboardModifiers()))
            menu->exec(tree->viewport()->mapToGlobal(position));
    });
    // The enabled states follow the focused row, which may change when the current item changes,
    // when rows are removed or when the model is reset.
    connect(tree, &QTreeWidget::currentItemChanged, this, &TSlideCommands::UpdateSlideCommandStates);
    connect(tree->model(), &QAbstractItemModel::rowsRemoved, this, &TSlideCommands::UpdateSlideCommandStates);
    connect(tree->model(), &QAbstractItemModel::modelReset, this, &TSlideCommands::UpdateSlideCommandStates);

    // Keys of the list itself: not heard while a cell editor has the focus.
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this, tree] {
        // The Editing() check keeps Delete from removing rows while the tree reports that a cell
        // edit is in progress.
        if (!tree->Editing())
            RemoveSelectedSlides(QApplication::keyboardModifiers());
    });
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // F5 restarts the slide thumbnail reader by stopping it and starting it again.
        FForm->SlideList->StopSlideThumbnails();
        FForm->SlideList->StartSlideThumbnails();
    });

    // A double click on a file adds the selection; on a folder it opens the folder.
    connect(FForm->FileList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        TThumbListItem* item = FForm->FileList->Items(index.row());
        // Items can give null for a row; the double click is then ignored.
        if (!item)
            return;
        if (QFileInfo(item->FileName()).isDir())
            FForm->SelectFolder(item->FileName());
        else
            AddFiles(false, QApplication::keyboardModifiers());
    });
    // The preview gets the same filter, which eventFilter uses for its double click.
    FPreviewWidget = FForm->Imager;
    FPreviewWidget->installEventFilter(this);
    // Sets the enabled states once at the start, before any row-change signal has arrived.
    UpdateSlideCommandStates();
}

void TSlideCommands::WireActions()
{
    // wire looks up one of the window's actions by name, enables it, connects its trigger and
    // returns it so that a caller can add a shortcut; each name passed must match an existing
    // action, because the result is used without a check.
    auto wire = [this](const char* name, auto handler) {
        QAction* action = FForm->Action(QLatin1String(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // The modifiers are read when an action fires, not while wiring, so the Shift or Ctrl key held
    // at the click is the one that counts.
    const auto modifiers = [] { return QApplication::keyboardModifiers(); };
    wire("Play", [this] { PlaySlideShow(false); });
    // Ctrl+Shift+P plays from the focused slide and skips the start screen; see PlaySlideShow.
    wire("Play from Current Slide", [this] {
        PlaySlideShow(true);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    wire("Insert Blank Slide", [this, modifiers] { InsertBlankSlide(modifiers()); });
    wire("Select All", [this] { SelectAllSlides(); });
    wire("Remove", [this, modifiers] { RemoveSelectedSlides(modifiers()); });
    wire("Shuffle", [this, modifiers] { ShuffleSlides(modifiers()); });
    wire("Remove Duplicates", [this, modifiers] { RemoveDuplicateSlides(modifiers()); });
    wire("Validate Files", [this] { ValidateSlideFiles(); });
    // The sort key is passed on to SortSlides, which packs it with the direction for the comparer.
    wire("File Name", [this, modifiers] { SortSlides(skFileName, modifiers()); });
    wire("File Date", [this, modifiers] { SortSlides(skFileDate, modifiers()); });
    wire("Slide Image...", [this] { EditSlideImageOrFolder(); });
    wire("Slide Caption...", [this] { EditSlideCaption(); });
    // Enabled by the preview: with a picture in it, and when it names a file.
    QAction* fullScreen = FForm->Action(QStringLiteral("Full Screen"));
    fullScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(fullScreen, &QAction::triggered, this, &TSlideCommands::ShowFullScreenView);
    connect(FForm->Action(QStringLiteral("Print...")), &QAction::triggered, this, &TSlideCommands::PrintCurrentSlide);

    // Commands of the button columns and the list's menu, without an item of the main menu.
    // The window's own action of that name when it has one (the button columns use them), else
    // one of ours.
    auto make = [this](const QString& caption, auto handler) {
        // The '&' mnemonic is removed only for the lookup, so "Move &Up" finds the window's "Move
        // Up"; a new action owned by this object keeps the '&' in its text.
        QAction* action = FForm->Action(QString(caption).remove(QLatin1Char('&')));
        if (!action)
            action = new QAction(caption, this);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // 0 for up and 1 for down are passed unchanged to TreeListMoveFocused.
    MoveUpAction = make(QStringLiteral("Move &Up"), [this] { MoveSelectedSlides(0); });
    MoveDownAction = make(QStringLiteral("Move &Down"), [this] { MoveSelectedSlides(1); });
    AddSelectedAction = make(QStringLiteral("Add Selected"), [this, modifiers] { AddFiles(false, modifiers()); });
    AddAllAction = make(QStringLiteral("Add All"), [this, modifiers] { AddFiles(true, modifiers()); });

    // Each menu that shows the Slide Image action renames it just before it opens, so its text
    // matches the number of selected slides.
    for (QObject* object : FForm->Action(QStringLiteral("Slide Image..."))->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            connect(menu, &QMenu::aboutToShow, this, &TSlideCommands::UpdateSlideImageCaption);
}

// ---- State ----------------------------------------------------------------------------------------

void TSlideCommands::UpdateSlideCommandStates()
{
    // Each of these commands needs a focused row; with none, all of them are disabled together.
    const bool focused = FForm->SlideList->FocusedNode() != nullptr;
    for (const char* name : { "Remove", "Slide Image...", "Slide Caption...", "Slide Settings..." })
        FForm->Action(QLatin1String(name))->setEnabled(focused);
    MoveUpAction->setEnabled(focused);
    MoveDownAction->setEnabled(focused);
}

void TSlideCommands::UpdateSlideImageCaption()
{
    // Two or more selected rows turn the item into "Slide Folder...", matching the two-row test in
    // EditSlideImageOrFolder that picks the folder dialog.
    const bool several = FForm->SlideList->SlideTreeList->selectedItems().size() >= 2;
    FForm->Action(QStringLiteral("Slide Image..."))
        ->setText(several ? QStringLiteral("Slide Folder...") : QStringLiteral("Slide Image..."));
}

void TSlideCommands::UpdateShowStatus()
{
    FForm->UpdateCaption();
    FForm->UpdateSlidePositionStatus();
}

QList<TQvSlideItemNode*> TSlideCommands::SelectedNodes() const
{
    // In row order, whatever order the user selected them in.
    QList<TQvSlideItemNode*> nodes;
    // Walks every row through Node(i), so the cost grows with the length of the list, not with the
    // size of the selection.
    for (int i = 0; i < FForm->SlideList->Count(); ++i)
        if (FForm->SlideList->Node(i)->isSelected())
            nodes.append(FForm->SlideList->Node(i));
    return nodes;
}

void TSlideCommands::FocusRow(TQvSlideItemNode* node)
{
    TQvTreeList* tree = FForm->SlideList->SlideTreeList;
    // The selection is cleared first so that the given row ends up as the only selected and
    // current row, and it is then scrolled into view.
    tree->clearSelection();
    tree->setCurrentItem(node);
    node->setSelected(true);
    tree->scrollToItem(node);
}

// ---- Adding ---------------------------------------------------------------------------------------

int TSlideCommands::PlacementIndex(bool insert) const
{
    // Gives the focused row's index when inserting and that row is also selected; otherwise, or
    // with no focused row, it gives the count, which is the end. Example: 5 rows with row 2
    // focused and selected give 2 for inserting and 5 for appending.
    const TQvSlideItemNode* focused = FForm->SlideList->FocusedNode();
    if (insert && focused && focused->isSelected())
        return FForm->SlideList->SlideTreeList->indexOfTopLevelItem(const_cast<TQvSlideItemNode*>(focused));
    return FForm->SlideList->Count();
}

TQvSlideItemNode* TSlideCommands::InsertRows(const QStringList& fileNames, int index)
{
    QList<QTreeWidgetItem*> nodes;
    QStringList refused;
    for (const QString& fileName : fileNames) {
        try {
            // A name that CheckSlideFileName rejects by throwing is quoted, with control
            // characters shown as '?', collected for the message and left out.
            CheckSlideFileName(fileName);
        } catch (const std::exception&) {
            refused.append(QStringLiteral("\"%1\"").arg(Printable(fileName)));
            continue;
        }
        // The nodes are created without a place in the tree; the single insert below places them
        // all.
        auto* node = new TQvSlideItemNode(FForm->SlideList);
        node->setData(TSlideList::FileNameColumnIndex, Qt::EditRole, fileName);
        nodes.append(node);
    }
    if (!nodes.isEmpty()) {
        // One step for the whole batch: the view lays itself out once.
        TQvTreeList* tree = FForm->SlideList->SlideTreeList;
        // An index below 0 means appending after the last row.
        tree->insertTopLevelItems(index < 0 ? tree->topLevelItemCount() : index, nodes);
    }
    // The refused names are reported in one message, after the accepted rows are already in.
    if (!refused.isEmpty())
        MessageDlg(QStringLiteral("A slide show cannot hold files whose names contain control characters. "
                                  "These files were not added:\r\n%1")
                       .arg(refused.join(QStringLiteral("\r\n"))),
            TMsgDlgType::mtError, mbOK);
    // Returns the first inserted row so that callers can focus it, or null when nothing was
    // inserted.
    return nodes.isEmpty() ? nullptr : static_cast<TQvSlideItemNode*>(nodes.first());
}

void TSlideCommands::InsertBlankSlide(Qt::KeyboardModifiers modifiers)
{
    // Inserting is the default here; Ctrl appends.
    FForm->SlideList->StopSlideThumbnails();
    // The single empty file name makes a blank slide; without Ctrl, PlacementIndex(true) puts it
    // before a focused, selected row, and with Ctrl it goes to the end.
    TQvSlideItemNode* node = InsertRows({ QString() }, PlacementIndex(!(modifiers & Qt::ControlModifier)));
    FForm->SetModified(true);
    FocusRow(node);
    UpdateShowStatus();
    FForm->SlideList->StartSlideThumbnails();
}

void TSlideCommands::AddFiles(bool all, Qt::KeyboardModifiers modifiers)
{
    TThumbShellList2* fileList = FForm->FileList;
    QStringList names;
    // Collects names in row order, skipping folders and rows without a name; when all is false,
    // only selected rows count.
    for (int row = 0; row < fileList->GetCount(); ++row) {
        const TThumbListItem* item = fileList->Items(row);
        const QString fileName = item ? item->FileName() : QString();
        if (fileName.isEmpty() || QFileInfo(fileName).isDir())
            continue;
        if (!all && !fileList->selectionModel()->isSelected(fileList->model()->index(row, 0)))
            continue;
        names.append(fileName);
    }
    // Appending is the default here; Ctrl inserts before the focused, selected row.
    const int index = PlacementIndex(modifiers & Qt::ControlModifier);
    FForm->SlideList->StopSlideThumbnails();
    // The modified flag and the focus change only when at least one row went in; the reader
    // restart and the status update run either way.
    if (TQvSlideItemNode* first = InsertRows(names, index)) {
        FForm->SetModified(true);
        FocusRow(first);
    }
    FForm->SlideList->StartSlideThumbnails();
    UpdateShowStatus();
}

QStringList TSlideCommands::DroppedFileNames(const QMimeData* data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    // Only local file URLs with a non-empty path count, so a drag of remote URLs alone ends up
    // refused in HandleDragEvent.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            names.append(url.toLocalFile());
    return names;
}

int TSlideCommands::DropSlideFiles(const QStringList& fileNames, int index)
{
    // Folders and paths that are not existing files are filtered out here, because the drag was
    // accepted on URLs alone.
    QStringList files;
    for (const QString& fileName : fileNames)
        if (QFileInfo(fileName).isFile())
            files.append(fileName);
    FForm->SlideList->StopSlideThumbnails();
    const int before = FForm->SlideList->Count();
    if (TQvSlideItemNode* first = InsertRows(files, index)) {
        FForm->SetModified(true);
        FocusRow(first);
    }
    FForm->SlideList->StartSlideThumbnails();
    UpdateShowStatus();
    // Returns the number of rows actually added: 4 rows before and 6 after give 2, and refused
    // names are not counted.
    return FForm->SlideList->Count() - before;
}

bool TSlideCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Compared, never followed: while the window goes, these may be gone already.
    if (watched == FPreviewWidget) {
        // A double click is taken only while the Full Screen action is enabled; otherwise it goes
        // on to the preview.
        if (event->type() == QEvent::MouseButtonDblClick && FForm->Action(QStringLiteral("Full Screen"))->isEnabled()) {
            // Taken here, so the view opens once even where another watcher listens.
            ShowFullScreenView();
            return true;
        }
        return false;
    }
    if (watched == FSlideViewport) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            // Every drag event on the viewport goes to HandleDragEvent, whose result decides
            // whether the view still sees the event.
            return HandleDragEvent(event);
        default:
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TSlideCommands::HandleDragEvent(QEvent* event)
{
    TQvTreeList* tree = FForm->SlideList->SlideTreeList;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (drag->source() == tree)
            return false; // rows of the list: the list moves them
        // A drag without a local file is ignored and consumed, so that the view does not accept it
        // either.
        if (DroppedFileNames(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        // FDropActive marks an outside drag of files as accepted; DragMove and Drop refuse any
        // drag that arrives without it.
        FDropActive = true;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->source() == tree)
            return false;
        if (!FDropActive) {
            drag->ignore();
            return true;
        }
        const QPoint position = drag->position().toPoint();
        QTreeWidgetItem* row = tree->itemAt(position);
        if (row) {
            // The row under the pointer becomes the focused one, unselected, as the drop target.
            tree->setFocus();
            // Changed only when needed, so repeated moves over the same row do not reset the
            // current item each time.
            if (tree->currentItem() != row || !tree->selectedItems().isEmpty()) {
                tree->clearSelection();
                // NoUpdate moves the current row without selecting it; columnAt gives -1 beside
                // the columns, which is clamped to column 0.
                tree->setCurrentItem(row, std::max(0, tree->columnAt(position.x())), QItemSelectionModel::NoUpdate);
            }
        } else if (tree->topLevelItemCount() > 0) {
            // Below the rows of a list that has some: nowhere to insert.
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        // On leaving, the focused row, which was unselected during the drag, is selected again.
        if (FDropActive) {
            FDropActive = false;
            if (QTreeWidgetItem* focused = tree->currentItem())
                focused->setSelected(true);
        }
        // Returns false so that the view still handles the leave itself.
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint position = drop->position().toPoint();
        // A move of the list's own rows goes through the tree-list helpers: TreeListDragOver says
        // whether the spot allows a drop, and TreeListDragDrop moves the rows and says whether
        // anything changed.
        if (drop->source() == tree) {
            bool accept = false;
            TreeListDragOver(tree, tree, position.x(), position.y(), accept);
            if (accept) {
                FForm->SlideList->StopSlideThumbnails();
                if (TreeListDragDrop(tree, position.x(), position.y()))
                    FForm->SetModified(true);
                FForm->SlideList->StartSlideThumbnails();
            }
            // The rows have been moved here; the view must not move or remove them again.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            return true;
        }
        // std::exchange clears the flag for every outside drop and keeps whether DragEnter had
        // accepted the drag.
        const bool wasActive = std::exchange(FDropActive, false);
        const QStringList names = DroppedFileNames(drop->mimeData());
        QTreeWidgetItem* target = tree->itemAt(position);
        // Below the rows of a list that has some there is nowhere to insert.
        if (!wasActive || names.isEmpty() || (!target && tree->topLevelItemCount() > 0)) {
            drop->ignore();
            return true;
        }
        // Dropping on a row inserts before it; with no row under the pointer the list is empty
        // here, and -1 appends.
        DropSlideFiles(names, target ? tree->indexOfTopLevelItem(target) : -1);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

// ---- Selection, removal, order --------------------------------------------------------------------

void TSlideCommands::SelectAllSlides()
{
    FForm->SlideList->SlideTreeList->selectAll();
}

bool TSlideCommands::Confirm(const QString& question, Qt::KeyboardModifiers modifiers)
{
    // Shift skips the question and counts as a yes.
    if (modifiers & Qt::ShiftModifier)
        return true;
    return MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

void TSlideCommands::RemoveSelectedSlides(Qt::KeyboardModifiers modifiers)
{
    const QList<TQvSlideItemNode*> selected = SelectedNodes();
    if (selected.isEmpty())
        return;
    // One slide is named by its file name, such as 'a.jpg'; several are given as a count, such as
    // "these 3 slides".
    const QString question = selected.size() == 1
        ? QStringLiteral("Are you sure you want to remove the slide '%1'?")
              .arg(QFileInfo(selected.first()->GetFileName()).fileName())
        : QStringLiteral("Are you sure you want to remove these %1 slides?").arg(selected.size());
    if (!Confirm(question, modifiers))
        return;
    FForm->SlideList->StopSlideThumbnails();
    // TreeListDeleteSelected tells whether rows were removed; only then does the document count as
    // modified.
    if (TreeListDeleteSelected(FForm->SlideList->SlideTreeList)) {
        FForm->SetModified(true);
        UpdateShowStatus();
    }
    FForm->SlideList->StartSlideThumbnails();
}

void TSlideCommands::MoveSelectedSlides(int direction)
{
    FForm->SlideList->StopSlideThumbnails();
    if (TreeListMoveFocused(FForm->SlideList->SlideTreeList, direction))
        FForm->SetModified(true);
    FForm->SlideList->StartSlideThumbnails();
}

void TSlideCommands::ReloadSlides()
{
    // TransferSlides(0) rebuilds the rows from the document; the preview is then cleared and the
    // first row, when there is one, is focused.
    FForm->TransferSlides(0);
    FForm->SetModified(true);
    FForm->ShowPreview(QString());
    TQvTreeList* tree = FForm->SlideList->SlideTreeList;
    tree->clearSelection();
    if (FForm->SlideList->Count() > 0)
        FocusRow(FForm->SlideList->Node(0));
    UpdateShowStatus();
}

void TSlideCommands::RunListOperation(int threshold, const QString& question, Qt::KeyboardModifiers modifiers,
    const std::function<bool(TSlideShow*)>& step)
{
    // threshold is the largest row count at which the operation does nothing: shuffling and
    // sorting need at least 3 rows, and removing duplicates needs at least 2.
    if (FForm->SlideList->Count() <= threshold)
        return;
    if (!Confirm(question, modifiers))
        return;
    // TransferSlides(1) runs before step works on the document; the rows are reloaded from it only
    // when step reports a change.
    FForm->TransferSlides(1);
    // Shuffling and removing duplicates tell whether anything changed.
    if (step(FForm->Document()))
        ReloadSlides();
}

void TSlideCommands::ShuffleSlides(Qt::KeyboardModifiers modifiers)
{
    RunListOperation(2, QStringLiteral("Do you really want to shuffle the slides?"), modifiers, &ShuffleSlideShow);
}

void TSlideCommands::RemoveDuplicateSlides(Qt::KeyboardModifiers modifiers)
{
    RunListOperation(
        1, QStringLiteral("Do you really want to remove duplicate slides?"), modifiers, &DeleteDuplicateSlides);
}

void TSlideCommands::SortSlides(TSlideSortKey key, Qt::KeyboardModifiers modifiers)
{
    // The Sort Descending check is read now, before the confirmation question.
    const bool descending = FForm->Action(QStringLiteral("Sort Descending"))->isChecked();
    RunListOperation(
        2, QStringLiteral("Do you really want to sort the slides?"), modifiers, [key, descending](TSlideShow* show) {
            // The key and the direction travel as one integer, with bit 1 set for descending; the
            // comparer reads the key from bit 0 only, so only that bit of the key reaches
            // CompareSlides.
            show->Sort(
                [](TSortableCollection*, TCollectionItem* a, TCollectionItem* b, intptr_t value) {
                    return CompareSlides(
                        static_cast<TSlideItem*>(a), static_cast<TSlideItem*>(b), int(value & 1), (value & 2) != 0);
                },
                intptr_t(key) | (descending ? 2 : 0));
            return true; // sorting always counts as a change
        });
}

void TSlideCommands::ValidateSlideFiles()
{
    FForm->TransferSlides(1);
    TSlideShow* show = FForm->Document();
    int removed = 0;
    // Blank slides name no file: they stay and are not counted.
    for (int i = show->Count() - 1; i >= 0; --i) {
        const QString fileName = show->Items(i)->FileName();
        if (!fileName.isEmpty() && !QFileInfo(fileName).isFile()) {
            show->Delete(i);
            ++removed;
        }
    }
    if (removed > 0)
        ReloadSlides();
    // The message is shown even when nothing was removed, as "0 file(s) removed from the list."
    MessageDlg(QStringLiteral("%1 file(s) removed from the list.").arg(removed), TMsgDlgType::mtInformation, mbOK);
}

// ---- Slide dialogs --------------------------------------------------------------------------------

void TSlideCommands::EditSlideCaption()
{
    TQvSlideItemNode* node = FForm->SlideList->FocusedNode();
    if (!node)
        return;
    QList<TQvSlideItemNode*> selected = SelectedNodes();
    // The title names the focused slide by its file name and row, or the selection by its count.
    const QString title = GetSlideSelectionTitle(QFileInfo(node->GetFileName()).fileName(),
        FForm->SlideList->SlideTreeList->indexOfTopLevelItem(node), int(selected.size()));
    // With several selected slides the memo starts empty; with one or none, it starts with the
    // focused slide's caption.
    QString caption
        = selected.size() > 1 ? QString() : node->data(TSlideList::CaptionColumnIndex, Qt::EditRole).toString();
    if (!ExecuteSlideCaptionDialog(title, caption, FForm))
        return;
    // The slide the title named takes the caption even when it is focused without being selected.
    if (selected.isEmpty())
        selected.append(node);
    for (TQvSlideItemNode* target : selected)
        target->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, caption);
    FForm->SetModified(true);
}

void TSlideCommands::EditSlideImageOrFolder()
{
    if (SelectedNodes().size() < 2)
        EditSlideImage();
    else
        EditSlideFolder();
}

void TSlideCommands::EditSlideImage()
{
    TQvSlideItemNode* node = FForm->SlideList->FocusedNode();
    if (!node)
        return;
    QString fileName = node->GetFileName();
    // Cancel or an unchanged name leaves the slide as it is.
    if (!ExecuteSlideImageDialog(fileName, FForm) || fileName == node->GetFileName())
        return;
    try {
        // The new name is checked before anything changes; a rejected name shows the exception's
        // text.
        CheckSlideFileName(fileName);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return;
    }
    FForm->SlideList->StopSlideThumbnails();
    node->setData(TSlideList::FileNameColumnIndex, Qt::EditRole, fileName);
    node->Lock();
    node->Clear();
    node->Unlock();
    FForm->ShowPreview(fileName);
    FForm->SlideList->StartSlideThumbnails();
    FForm->SetModified(true);
}

void TSlideCommands::EditSlideFolder()
{
    const QList<TQvSlideItemNode*> selected = SelectedNodes();
    // Blank slides have no folder to change.
    QStringList folders;
    // The folders of the selected files, sorted and without duplicates; the first one becomes the
    // dialog's starting folder, or empty when every selected slide is blank.
    for (TQvSlideItemNode* node : selected)
        if (!node->GetFileName().isEmpty())
            folders.append(RemoveTrailingBackslash(QFileInfo(node->GetFileName()).path()));
    folders.sort();
    folders.removeDuplicates();
    QString folder = folders.value(0);
    if (!ExecuteSlideFolderDialog(folders, folder, FForm))
        return;
    try {
        // The chosen folder is checked as a slide file name, so a rejected folder stops the
        // command before any row changes.
        CheckSlideFileName(folder);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return;
    }
    FForm->SlideList->StopSlideThumbnails();
    for (TQvSlideItemNode* node : selected) {
        const QString fileName = node->GetFileName();
        if (!fileName.isEmpty())
            node->setData(TSlideList::FileNameColumnIndex, Qt::EditRole,
                AddTrailingBackslash(folder) + QFileInfo(fileName).fileName());
    }
    FForm->SlideList->StartSlideThumbnails();
    FForm->SetModified(true);
}

// ---- Play, view, print ----------------------------------------------------------------------------

void TSlideCommands::PlaySlideShow(bool fromCurrent)
{
    FForm->TransferSlides(1);
    TSlideShow* show = FForm->Document();
    if (show->Count() == 0) {
        MessageDlg(NoSlidesText, TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // Both thumbnail readers stay paused for the rest of this method, including the player call,
    // and restart as pause goes out of scope.
    const TThumbReadersPause pause(FForm->SlideList, FForm->FileList);
    int index = 0;
    // When playing from the current slide, the focused row's index is used, or 0 when no row is
    // focused.
    if (fromCurrent)
        if (TQvSlideItemNode* node = FForm->SlideList->FocusedNode())
            index = FForm->SlideList->SlideTreeList->indexOfTopLevelItem(node);
    // The start screen is used only when playing from the start of a show that asks for it.
    if (fromCurrent || !show->ShowStartScreen())
        ShowFullScreen(PlayerSettingsKey(), show, index, nullptr, FForm->TransitionLibraries(),
            GetStandardFilterGraphCollection(), &TDesignHandlerObject::LoadPicture,
            &TDesignHandlerObject::GetFileStream, &TDesignHandlerObject::GetFileInfo,
            &TDesignHandlerObject::PrintPicture);
    else
        ShowStartScreen(PlayerSettingsKey(), show, FForm->TransitionLibraries(), GetStandardFilterGraphCollection(),
            &TDesignHandlerObject::LoadPicture, &TDesignHandlerObject::LoadThumbnail,
            &TDesignHandlerObject::GetFileStream, &TDesignHandlerObject::GetFileInfo,
            &TDesignHandlerObject::PrintPicture, &TDesignHandlerObject::GetThumbnailFileName);
}

void TSlideCommands::ShowFullScreenView()
{
    TPicture* picture = FForm->Imager->Picture();
    if (!picture || !picture->Graphic())
        return;
    // A show without slides that only shows the preview's picture, stepping by hand, silent.
    TSlideShow show;
    show.GlobalSlideProperties()->SetManualAdvance(true);
    show.GlobalSlideProperties()->SetAutomaticAdvance(false);
    show.SetAutoShuffle(false);
    show.SetAutoRepeat(false);
    show.SetInfo(false);
    show.SetHideMouseCursor(false);
    show.SetShowTimer(false);
    show.SetShowToolbar(false);
    show.SoundDisabled = true;
    show.SetPopupMenuCommands({ fcCopy, fcRotate, fcFitImage, fcStretchImage, fcClose });
    show.SetLeftMouseClickCommand(mcDefault);
    show.SetRightMouseClickCommand(mcDefault);
    int index = -1;
    // No slides, libraries or handlers are passed; the given picture is the only content the
    // player has.
    ShowFullScreen(PlayerSettingsKey(), &show, index, picture, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

QString TSlideCommands::GetCurrentFileName() const
{
    TThumbShellList2* fileList = FForm->FileList;
    // With the focus in the file list, a single selected file is used, and none or several give
    // empty text; with the focus in the slide list, the focused slide's file is used; otherwise
    // the result is empty.
    if (fileList->hasFocus()) {
        QStringList selected;
        for (int row = 0; row < fileList->GetCount(); ++row)
            if (fileList->selectionModel()->isSelected(fileList->model()->index(row, 0)))
                if (const TThumbListItem* item = fileList->Items(row))
                    selected.append(item->FileName());
        return selected.size() == 1 ? selected.first() : QString();
    }
    if (FForm->SlideList->SlideTreeList->hasFocus())
        if (TQvSlideItemNode* node = FForm->SlideList->FocusedNode())
            return node->GetFileName();
    return QString();
}

void TSlideCommands::PrintCurrentSlide()
{
    // The item is enabled by the preview: without a current file the preview's picture prints.
    QString fileName = GetCurrentFileName();
    if (fileName.isEmpty())
        fileName = FForm->CurrentPictureFile();
    if (fileName.isEmpty())
        return;
    // The existence check comes first, so a missing file gives a message instead of a preview.
    if (!IsExistingFile(fileName)) {
        MessageDlg(QStringLiteral("File not found:\r\n\"%1\"").arg(fileName), TMsgDlgType::mtError, mbOK);
        return;
    }
    try {
        // The file is printed only when the preview returns true; an exception from either call is
        // shown as an error message.
        if (PrintPreviewFile(PrintSettingsKey(), fileName, false, poPortrait, false))
            PrintFiles(PrintSettingsKey(), fileName);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

// ---- Context menus --------------------------------------------------------------------------------

std::unique_ptr<QMenu> TSlideCommands::SlideListMenu(Qt::KeyboardModifiers modifiers)
{
    // The menu has the form as parent but is owned by the unique_ptr, which deletes it after exec
    // returns in the constructor's lambda.
    auto menu = std::make_unique<QMenu>(FForm);
    if (modifiers & Qt::ShiftModifier) {
        const TQvSlideItemNode* node = FForm->SlideList->FocusedNode();
        const QString fileName = node ? const_cast<TQvSlideItemNode*>(node)->GetFileName() : QString();
        // A null result opens no menu at all, for example on a blank slide or a file that no
        // longer exists.
        if (!IsExistingFile(fileName))
            return nullptr;
        menu->addAction(QStringLiteral("Open"), this, [fileName] { OpenWithDesktop(fileName); });
        menu->addAction(QStringLiteral("Open Containing Folder"), this, [fileName] {
            // When showing the file selected in its folder fails, the folder itself is opened
            // instead.
            if (!ShowItemsInFolder({ fileName }))
                ExploreFolder(QFileInfo(fileName).path());
        });
        menu->addAction(QStringLiteral("Properties"), this, [fileName] { ShowItemProperties({ fileName }); });
        return menu;
    }
    // Renamed before being added, because this menu is built anew each time and the text must
    // match the current selection.
    UpdateSlideImageCaption();
    menu->addAction(FForm->Action(QStringLiteral("Select All")));
    menu->addAction(FForm->Action(QStringLiteral("Remove")));
    menu->addAction(MoveUpAction);
    menu->addAction(MoveDownAction);
    menu->addSeparator();
    menu->addAction(FForm->Action(QStringLiteral("Slide Image...")));
    menu->addAction(FForm->Action(QStringLiteral("Slide Caption...")));
    menu->addAction(FForm->Action(QStringLiteral("Slide Settings...")));
    return menu;
}

void TSlideCommands::OpenWithDesktop(const QString& fileName)
{
    // The local path becomes a file URL, which QDesktopServices opens with the desktop's default
    // application for that type.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}
