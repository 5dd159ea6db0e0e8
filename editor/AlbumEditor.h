#pragma once
// TAlbumEditorForm: the modal window that builds an album, a menu of shows with a title, colours
// and music of its own. It keeps its own album document, file name and modified state apart from
// the main window's project: the list rows hold the entries (show file, caption, menu picture),
// and the document is rebuilt from them before saving, checking and output. From here the user
// opens and saves ".al" files, edits the album's look and playlist, plays one show or the whole
// album, and builds album outputs.
//
// GUI thread only. ExecuteAlbumEditor makes, runs and frees the window; ConnectAlbumEditor wires
// it into the main window ("Album...", Ctrl+L, and an ".al" file named on the command line).

#include "controls/forms/QvSizeableGripDialog.h"
#include "controls/treelist/QvDxColumns.h"
#include "platform/vcl/TypInfo.h"

#include <QHash>

#include <functional>
#include <memory>

class QAction;
class QToolBar;
class TAlbum;
class TFormPositionSettings;
class TMainForm;
class TQvFileDialog;
class TStringList;
class ITransitionLibraryList;

// The "File name" column: the show file without its folder, never edited in place.
class TAlbumFileNameColumn : public TQvTreeListColumn {
    Q_OBJECT
public:
    TAlbumFileNameColumn(TQvTreeList* treeList, int index);
};

// The "Menu image " column: the picture file without its folder, with three buttons in its
// in-place editor: choose a file, choose a slide of the show, clear.
class TAlbumImageColumn : public TQvTreeListColumn {
    Q_OBJECT
public:
    TAlbumImageColumn(TQvTreeList* treeList, int index);

signals:
    void ImageButtonClick(TdxTreeListNode* node, int button);
};

class TAlbumEditorForm : public TSizeableGripDialogForm, public TObject {
    Q_OBJECT
    TESSARO_PUBLISHED
public:
    // Columns of the list and the roles their data lives in.
    enum { FileNameColumnIndex = 0, CaptionColumnIndex = 1, ImageColumnIndex = 2 };
    // The full path of the show (column 0) and of the picture (column 2).
    static constexpr int FullPathRole = Qt::UserRole + 1;
    static const QString UnnamedAlbumFileName;

    // Transition libraries: the main window's list, handed to the players (may be null).
    explicit TAlbumEditorForm(QWidget* parent = nullptr, ITransitionLibraryList* transitionLibraries = nullptr);
    // Saves the placement and the three folders.
    ~TAlbumEditorForm() override;
    const char* className() const override { return "TAlbumEditorForm"; }

    // ---- Stored under "Albums" ----
    QString ProjectFolder() const;
    void SetProjectFolder(const QString& value);
    QString SlideShowFolder() const;
    void SetSlideShowFolder(const QString& value);
    QString ImageFolder() const;
    void SetImageFolder(const QString& value);

    // ---- Album state ----
    TAlbum* Album() const { return FAlbum.get(); }
    QString AlbumFileName() const { return FAlbumFileName; }
    bool Named() const { return FNamed; }
    bool Modified() const { return FModified; }
    void SetModified(bool value);
    void UpdateCaption();

    // True when the album may be dropped (saved, or the user chose not to).
    bool CloseAlbumQuery();
    void ResetAlbum();
    // Reads the file into a fresh album; only when that succeeds does the window take it.
    bool LoadAlbum(const QString& fileName);
    bool SaveAlbum(bool saveAs);
    // Rebuilds the album's entries from the rows, in row order.
    void TransferRowsToAlbum();
    // True when the album has entries and all their files exist; otherwise says why.
    bool CheckAlbumFiles();
    // Every media file of every show of the album exists (before an output).
    bool CheckAlbumShowMedia();

    // ---- Commands ----
    void NewAlbum();
    void OpenAlbum();
    void ShowAlbum();
    void OutputAlbum();
    void AddShows();
    // Adds rows for the given show files, as "Add..." does with the files the user chose.
    void AddShowFiles(const QStringList& files);
    void RemoveShows();
    // direction 0 up, 1 down
    void MoveShow(int direction);
    void EditSettings();
    void EditSound();
    void PlayShow();
    // The three buttons of the image column: 0 choose a file, 1 choose a slide, 2 clear.
    void ImageButtonClick(TdxTreeListNode* node, int button);

    // One action per command, by its caption without "&" ("New", "Add...", "Output Album", ...).
    QAction* Action(const QString& name) const { return FActions.value(name); }

    TQvTreeList* AlbumTreeList = nullptr;
    TAlbumFileNameColumn* FileNameColumn = nullptr;
    TQvTreeListBlobColumn* CaptionColumn = nullptr;
    TAlbumImageColumn* ImageColumn = nullptr;
    QToolBar* ToolBar = nullptr;
    TQvFileDialog* AlbumOpenDialog = nullptr;
    TQvFileDialog* AlbumSaveDialog = nullptr;
    TQvFileDialog* SlideShowOpenDialog = nullptr;
    TQvFileDialog* ImageOpenDialog = nullptr;

    // The row's files (full paths) and caption.
    static QString RowShowFile(const TdxTreeListNode* node);
    static QString RowImageFile(const TdxTreeListNode* node);
    static QString RowCaption(const TdxTreeListNode* node);
    static void SetRowImageFile(TdxTreeListNode* node, const QString& fileName);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void BuildActions();
    QAction* AddAction(const QString& caption, const QKeySequence& shortcut, const std::function<void()>& command);
    TdxTreeListNode* AddRow(const QString& showFile, const QString& caption, const QString& imageFile);
    void RowsFromAlbum();
    void CellChanged(QTreeWidgetItem* item, int column);
    void UpdateRowCommands();
    // Runs a command; an error it raises is shown in a message box.
    void RunCommand(const std::function<void()>& command);
    void ChooseImageFile(TdxTreeListNode* node);
    void ChooseSlideImage(TdxTreeListNode* node);
    void ClearImage(TdxTreeListNode* node);
    static std::unique_ptr<TAlbum> NewAlbumDocument();

    ITransitionLibraryList* FTransitionLibraries;
    std::unique_ptr<TAlbum> FAlbum;
    QString FAlbumFileName;
    bool FNamed = false;
    bool FModified = false;
    bool FLoading = false;
    std::unique_ptr<TFormPositionSettings> FFormPosition;
    std::unique_ptr<TStringList> FStoredNames;
    QHash<QString, QAction*> FActions;
};

// Opens the album editor modally, on the album file when FileName is not empty.
void ExecuteAlbumEditor(const QString& FileName, QWidget* Owner = nullptr,
    ITransitionLibraryList* TransitionLibraries = nullptr);

// Enables the main window's "Album..." and lets an ".al" file on its command line open here.
void ConnectAlbumEditor(TMainForm* MainForm);
