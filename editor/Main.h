#pragma once
// TMainForm: the editor's main window. Folders, the picture files of the chosen folder with
// thumbnails, a preview of the current picture and the slide list of the open project, which is
// the working copy of the project while the user edits (the TSlideShow document keeps the
// show-wide settings). The window restores the user's view at start, opens the last project or
// the one named on the command line, and saves the view and placement when it ends.
//
// GUI thread only; the slide list's and the file list's thumbnail readers call the thumbnail
// callback on their worker threads, and it reads only the settings' UseGraphicThumbnailSupport.

#include <QMainWindow>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <memory>

#include "editor/FolderTreeModel.h"
#include "editor/GeneralSettings.h"
#include "editor/SlideList.h"
#include "platform/com/ComBase.h"
#include "playback/TransitionInterfaces.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class TDragOverWatcher;
class TDurationInfoPanel;
class TFormPositionSettings;
class TImagePanelLite;
class TMediaDurationCache;
class TPictureLoader;
class TThumbShellList2;
class TMainPane;
class TProjectCommands;
class TSlideCommands;
class TPluginCollection;
class TExLib;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // commandLine: the program's arguments after its name.
    explicit TMainForm(const QStringList& commandLine = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    static const QString UnnamedProjectFileName;

    // ---- Project state ----
    QString ProjectFileName() const { return FProjectFileName; }
    bool ProjectNamed() const { return FProjectNamed; }
    bool Modified() const { return FModified; }
    bool Loading() const { return FLoading; }
    TSlideShow* Document() const { return FDocument.get(); }
    TGeneralSettings* GeneralSettings() const { return FGeneralSettings.get(); }
    QStringList RecentFiles() const;

    void SetModified(bool value);
    void UpdateCaption();
    // A new project with the built-in defaults.
    void ResetProject();
    // Reads the file into a fresh document; only when that succeeds does the project change.
    bool LoadProject(const QString& fileName);
    bool SaveProject(bool saveAs);
    bool CloseProjectQuery();
    // 0: document to list; 1: list to document.
    void TransferSlides(int direction);

    // ---- Duration display ----
    // Fills the show's duration and checks the synchronisation toggle; the list goes into the
    // document first. Sound files already read are not read again while they are unchanged.
    void UpdateDurationInfo();
    void UpdateBackgroundPlaylistDuration();
    // Message 0x593: the duration display is refreshed once the current event is done.
    void PostUpdateDurationInfo();
    // "Synchronize with Background Playlist": down ties the show to its background playlist.
    void ToggleSynchronization(bool down);
    TMediaDurationCache* MediaDurations() const { return FMediaDurations.get(); }

    // ---- Playlists ----
    // The document's background playlist in the playlist editor; taken only when it changed.
    void EditBackgroundPlaylist();
    // The focused row's playlist; without OK the row goes back to previousOption.
    void EditSlidePlaylist(TSoundType previousOption);

    // ---- Settings and view ----
    void LoadGeneralSettings();
    void SaveGeneralSettings();
    void EditTechOptions();
    // The settings dialog for the project, and for the selected slides (OK gives each its own
    // copy, "Reset" drops their own settings).
    void EditProjectSettings();
    void EditSlideSettings();

    bool VisibleStatusBar() const { return FVisibleStatusBar; }
    void SetVisibleStatusBar(bool value);
    bool VisiblePreview() const { return FVisiblePreview; }
    void SetVisiblePreview(bool value);
    bool VisibleFolderPanel() const { return FVisibleFolderPanel; }
    void SetVisibleFolderPanel(bool value);
    bool VisibleFilePanel() const { return FVisibleFilePanel; }
    void SetVisibleFilePanel(bool value);
    void SetSlideThumbnails(bool value);
    void SetFullPaths(bool value);
    TThumbViewStyle FileListViewStyle() const;
    void SetFileListViewStyle(TThumbViewStyle value);
    int FileListSortColumn() const { return FFileListSortColumn; }
    void SetFileListSortColumn(int value);
    void SetDisplayPanelHeaders(bool value);
    void SetFlatSplitterPanes(bool value);
    void SetFlatMenus(bool value) { FFlatMenus = value; }
    void SetSlideListSortOrderType(TSortOrderType value);

    // ---- Preview and status ----
    void ShowPreview(const QString& fileName);
    void SetPreviewPicture(const QString& fileName, TGraphic* graphic);
    QString CurrentPictureFile() const { return FCurrentPictureFile; }
    void UpdateSlidePositionStatus();
    QLabel* StatusPanel(int index) const { return FStatusPanels[index]; }
    // The glyph of status panel 2: the file type's small icon, empty without a picture.
    QLabel* StatusGlyph() const { return FStatusGlyph; }
    static QPixmap FileTypeGlyph(const QString& fileName);

    // The picture callback of both thumbnail readers.
    void LoadThumbnailPicture(const QString& fileName, TPicture* picture, const TSize& size) const;

    // ---- Components ----
    QSplitter* MainSplitter;
    QSplitter* LeftSplitter;
    QSplitter* RightSplitter;
    TMainPane* FoldersPane;
    TMainPane* PreviewPane;
    TMainPane* FileListPane;
    TMainPane* SlideListPane;
    TFolderTreeModel* FolderModel;
    QTreeView* FolderTree;
    TThumbShellList2* FileList;
    TImagePanelLite* Imager;
    TSlideList* SlideList;
    QToolBar* MainToolBar;
    QToolBar* SynchronizationToolBar; // hidden: holds the synchronisation item
    TDurationInfoPanel* DurationInfoPanel;
    QToolButton* ViewStyleButton;
    QWidget* FileListButtons;
    QWidget* SlideListButtons;
    // One action per command, by its menu caption without "&" ("Save", "Slide Thumbnails", ...).
    QAction* Action(const QString& name) const;

    // Opens an album named on the command line, once the window runs; set by the album editor.
    std::function<void(const QString& fileName)> OnOpenAlbum;

    // The effect libraries loaded at start, kept until the window goes; never null once started.
    ITransitionLibraryList* TransitionLibraries() const { return FTransitionLibraries.Get(); }

    // The folder selected in the folder tree; empty for the top level.
    QString CurrentFolder() const;
    // "Properties" of the file list's menu: the desktop's property sheet of the selected files,
    // or of the folder when none is selected.
    void FileListProperties();
    // Shows the folder in the tree and the file list. Taken by value: the file list's rows go when
    // the folder changes, and the name may be one of theirs.
    void SelectFolder(QString folder);

    // The commands on the project and on slides, wired to the actions.
    TProjectCommands* ProjectCommands() const { return FProjectCommands.get(); }
    TSlideCommands* SlideCommands() const { return FSlideCommands.get(); }

    // ---- Plug-ins and the extension module (MainPlugins.cpp) ----
    TPluginCollection* Plugins() const;
    // Finds the registered plug-ins, creates them and adds their buttons to "&Tools"; raises one
    // error listing every plug-in that could not be set up.
    void BuildPluginsMenu();
    // Runs plug-in `index` on the open project; a plug-in without a command does nothing.
    void RunPlugin(int index);
    void ShowPluginInfo();
    void LoadExLib();
    void FreeExLib();

    // ---- Help (MainHelp.cpp) ----
    void ShowHelpContents();
    void MailToSupport();
    void OpenHomePage();
    void ShowAboutBox();
    // Enables the support and home-page items by the "Help" settings.
    void UpdateHelpCommands();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildLayout();
    void BuildActions();
    void BuildStatusBar();
    void CreateProjectDocument();
    static std::unique_ptr<TSlideShow> NewProjectDocument();
    void OpenCommandLineFile();
    void AfterFirstShow(); // once: select the first file, position the splitters
    // Gives the splitters their stored positions while the window is still taking its size.
    void RestoreSplitters();
    // The window has the size its placement asked for (a maximised one fills its screen).
    bool HasRestoredSize() const;
    void AddToRecentFiles(const QString& fileName);
    void PreviewLoaded(const QString& fileName, TPicture* picture);
    void SlideSelectionChanged();
    void FileSelectionChanged();
    QStringList FileListSelection() const;
    void FileListContextMenu(const QPoint& position);
    void UpdateLeftColumn();
    // Checks the arrange items and "Reverse Order" to match the sort column.
    void CheckArrangeItems();
    // The main and synchronisation tool bars, and the button columns beside the two lists.
    void BuildToolBars();
    void BuildButtonColumns();
    // The action of that name, made (disabled, in no menu) when no menu has it yet.
    QAction* EnsureAction(const QString& name);
    // A double click in the preview, drags over the slide list.
    void WatchInput();
    // Runs one start step; its error is shown once and the start goes on.
    void RunGuarded(const std::function<void()>& step);
    QMenu* ToolsMenu() const;
    // Adds plug-in `index`'s button when it asks for one; true when added.
    bool AddPluginButton(int index, bool startsGroup);
    void ConnectHelpCommands();

    QStringList FCommandLine;
    QString FProjectFileName;
    bool FProjectNamed = false;
    bool FModified = false;
    bool FLoading = false;
    bool FShown = false; // the splitters have been positioned after the first show
    bool FSplittersPending = false; // the stored positions follow the window's next sizes
    int FSplitterPositions[3] = {}; // main, left, right: the first pane's stored size
    std::unique_ptr<TSlideShow> FDocument;
    std::unique_ptr<TGeneralSettings> FGeneralSettings;
    std::unique_ptr<TFormPositionSettings> FFormPosition;
    std::unique_ptr<TPictureLoader> FPreviewLoader;
    QString FCurrentPictureFile;
    QLabel* FStatusPanels[5] = {};
    QLabel* FStatusGlyph = nullptr;
    QMenu* FViewStyleMenu = nullptr;
    QMenu* FArrangeMenu = nullptr;
    QHash<QString, QAction*> FActions;
    bool FVisibleStatusBar = true;
    bool FVisiblePreview = true;
    bool FVisibleFolderPanel = true;
    bool FVisibleFilePanel = true;
    bool FFlatMenus = false;
    bool FFlatSplitterPanes = false;
    bool FDisplayPanelHeaders = true;
    int FFileListSortColumn = 1;
    TSortOrderType FSortOrderType = soAscending;
    ComPtr<ITransitionLibraryList> FTransitionLibraries;
    std::unique_ptr<TPluginCollection> FPlugins;
    std::unique_ptr<TExLib> FExLib;
    bool FCentreOnShow = false;
    std::unique_ptr<TMediaDurationCache> FMediaDurations;
    TDragOverWatcher* FSlideDrags = nullptr;
    // Freed before the widgets they are wired to.
    std::unique_ptr<TProjectCommands> FProjectCommands;
    std::unique_ptr<TSlideCommands> FSlideCommands;
};

// The editor role: makes the main window, runs the message loop until it closes and returns the
// loop's exit code. commandLine holds the program's arguments after its name.
int RunEditor(const QStringList& commandLine);
