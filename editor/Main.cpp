#include "editor/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvFormPosition.h"
#include "controls/shelllist/ThumbShellList2.h"
#include "editor/AlbumEditor.h"
#include "editor/DurationInfo.h"
#include "editor/FileProperties.h"
#include "editor/InputWatchers.h"
#include "editor/ProjectCommands.h"
#include "editor/SlideCommands.h"
#include "editor/SplitterPositions.h"
#include "editor/TessaroPlugins.h"
#include "editor/TechOptions.h"
#include "editor/ThumbnailPicture.h"
#include "foundation/QvUtils/QvUtils.h"
#include "imaging/core/GraphicDetails.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/panel/ImagePanelLite.h"
#include "imaging/thumbnails/QvPictureLoader.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/TransitionLibs.h"

// Value of FProjectFileName before a project is named; SaveGeneralSettings stores a last project
// name only when FProjectNamed is set, so this name never becomes the project reopened at start.
const QString TMainForm::UnnamedProjectFileName = QStringLiteral("UNNAMED.SS");

namespace {

// Splitter positions used when the settings hold 0 or less for a splitter; AfterFirstShow chooses
// between these and the stored values.
constexpr int DefaultMainSplit = 198, DefaultLeftSplit = 245, DefaultRightSplit = 180;

// View-style items' order: Large Icons, Small Icons, List, Details, Thumbnails.
const TThumbViewStyle ViewStyles[] = { tvsIcon, tvsSmallIcon, tvsList, tvsReport, tvsThumbnail };
// Each caption is both the menu text and the FActions key, and SetFileListViewStyle finds a
// style's menu item through the same index, so this array and ViewStyles must keep the same order
// and the same five entries.
const char* const ViewStyleCaptions[] = { "Large Icons", "Small Icons", "List", "Details", "Thumbnails" };
// Arrange items by their sort column, 1 to 4.
const char* const ArrangeCaptions[] = { "by Name", "by Size", "by Type", "by Date" };

// Drops mnemonic markers so a caption and its lookup name reach the same FActions key; "Save
// &As..." becomes "Save As...", and "F&ull Screen" is found as "Full Screen".
QString StripAmpersand(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Keeps a stored thumbnail side within 8 to 600: a stored 0 becomes 8, 2000 becomes 600, 120 stays
// 120.
int ClampThumbSize(int value)
{
    return std::clamp(value, 8, 600);
}

} // namespace

// A pane with a title bar and, unless it is the slide list, a close button that hides it.
class TMainPane : public QWidget {
public:
    // Stacks a header row over the content, the content stretched to take all height the header
    // does not need; CloseButton stays null for a pane built with closable false, so its clicked
    // signal can be connected only on closable panes.
    TMainPane(const QString& title, bool closable, QWidget* content, QWidget* parent)
        : QWidget(parent)
    {
        // The title doubles as the object name.
        setObjectName(title);
        Header = new QWidget(this);
        auto* headerLayout = new QHBoxLayout(Header);
        headerLayout->setContentsMargins(4, 1, 1, 1);
        auto* caption = new QLabel(title, Header);
        headerLayout->addWidget(caption, 1);
        if (closable) {
            CloseButton = new QToolButton(Header);
            CloseButton->setAutoRaise(true);
            CloseButton->setText(QStringLiteral("×"));
            CloseButton->setToolTip(QStringLiteral("Close"));
            headerLayout->addWidget(CloseButton);
        }
        // The header draws its own background in the palette's Mid role so it stands apart from
        // the content; SetDisplayPanelHeaders shows or hides it.
        Header->setAutoFillBackground(true);
        Header->setBackgroundRole(QPalette::Mid);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(Header);
        layout->addWidget(content, 1);
    }
    QWidget* Header;
    QToolButton* CloseButton = nullptr;
};

TMainForm::TMainForm(const QStringList& commandLine, QWidget* parent)
    : QMainWindow(parent)
    , FCommandLine(commandLine)
{
    setObjectName(QStringLiteral("MainForm"));
    resize(670, 462);
    // Each step that reads outside data runs on its own: its error is shown once, the next runs.
    RunGuarded([this] { SetDefaultGuiFont(this); });
    // The setters that LoadGeneralSettings calls later look up menu items through Action() and
    // touch the panes, so layout and actions must exist before settings are read.
    BuildLayout();
    BuildActions();
    ConnectAlbumEditor(this);
    ConnectHelpCommands();
    BuildStatusBar();
    BuildToolBars();
    BuildButtonColumns();
    // Loads preview pictures in the background; a finished load comes back through OnLoaded to
    // PreviewLoaded, which fills the preview pane.
    FMediaDurations = std::make_unique<TMediaDurationCache>();
    FPreviewLoader = std::make_unique<TPictureLoader>();
    FPreviewLoader->SetPriority(TThreadPriority::tpLower);
    FPreviewLoader->OnLoaded
        = [this](TObject*, const QString& fileName, TPicture* picture) { PreviewLoaded(fileName, picture); };
    FProjectFileName = UnnamedProjectFileName;
    RunGuarded([this] {
        // The "Effects" folder stands beside the program.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Effects");
        LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder,
            HasCmdLineSwitch(QStringLiteral("/ForceUseCom"), false), FTransitionLibraries);
    });
    FPlugins = std::make_unique<TPluginCollection>();
    FExLib = std::make_unique<TExLib>();
    CreateProjectDocument();
    FFormPosition = std::make_unique<TFormPositionSettings>();
    FGeneralSettings = std::make_unique<TGeneralSettings>();
    FProjectCommands = std::make_unique<TProjectCommands>(this);
    FSlideCommands = std::make_unique<TSlideCommands>(this);
    // After the commands: the last filter installed sees an event first, and the drop handling of
    // the slide commands takes the drags it accepts.
    WatchInput();

    // While FLoading is set, the visibility, thumbnail and full-path setters apply their value
    // even when it equals the current one, so widgets and menu checks follow the stored settings
    // and not only the fields' defaults.
    FLoading = true;
    RunGuarded([this] { LoadGeneralSettings(); });
    // Stays false when the guarded step throws or the file is gone, so ResetProject still gives
    // the window an empty project.
    bool opened = false;
    RunGuarded([this, &opened] {
        const QString last = FGeneralSettings->LastProjectFileName();
        if (FGeneralSettings->OpenLastProject() && !last.isEmpty() && QFileInfo(last).isFile())
            opened = LoadProject(last);
    });
    if (!opened)
        ResetProject();
    // From here on the setters skip values that are already in place.
    FLoading = false;
    RunGuarded([this] { OpenCommandLineFile(); });
    // Print stays off until SetPreviewPicture records a shown picture in FCurrentPictureFile.
    Action(QStringLiteral("Print..."))->setEnabled(!FCurrentPictureFile.isEmpty());
    RunGuarded([this] { BuildPluginsMenu(); });
    RunGuarded([this] { LoadExLib(); });
    // Focus rectangles stay hidden until the keyboard is used.
    setAttribute(Qt::WA_KeyboardFocusChange, false);
}

// The preview loader and both thumbnail readers are stopped before anything is saved, so no
// background result reaches a form that is being destroyed.
TMainForm::~TMainForm()
{
    // The end sequence: nothing runs in the background any more, then the view is saved.
    FPreviewLoader->Cancel();
    SlideList->StopSlideThumbnails();
    FileList->StopThumbReader();
    // Each end step is guarded on its own: a failing library release does not skip the settings
    // save, and no exception leaves the destructor, where it would end the program.
    RunGuarded([this] { FreeExLib(); });
    RunGuarded([this] { SaveGeneralSettings(); });
}

// Runs one step and turns a thrown std::exception into an error box with its what() text read as
// UTF-8, then returns normally; exceptions of other types are not caught here and travel on to the
// caller.
void TMainForm::RunGuarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

// ---- Layout ---------------------------------------------------------------------------------------

void TMainForm::BuildLayout()
{
    // MainSplitter holds the two vertical column splitters side by side; the first pane of each
    // splitter is the one whose extent SaveGeneralSettings stores.
    MainSplitter = new QSplitter(Qt::Horizontal, this);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    LeftSplitter = new QSplitter(Qt::Vertical, MainSplitter);
    LeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    RightSplitter = new QSplitter(Qt::Vertical, MainSplitter);
    RightSplitter->setObjectName(QStringLiteral("RightSplitter"));

    FolderModel = new TFolderTreeModel(this);
    FolderTree = new QTreeView;
    FolderTree->setObjectName(QStringLiteral("FolderTree"));
    FolderTree->setModel(FolderModel);
    FolderTree->setHeaderHidden(true);
    FolderModel->FollowTree(FolderTree);
    // First child of LeftSplitter, so that splitter's first size is the folder pane's height.
    FoldersPane = new TMainPane(QStringLiteral("Folders"), true, FolderTree, LeftSplitter);

    Imager = new TImagePanelLite;
    Imager->setObjectName(QStringLiteral("Imager"));
    // The preview scales the picture to the pane, plays animations and draws transparency, with
    // smart anti-aliasing.
    Imager->SetFit(true);
    Imager->SetAnimate(true);
    Imager->SetTransparent(true);
    Imager->SetAntiAliasingType(TAntiAliasingType::atSmart);
    PreviewPane = new TMainPane(QStringLiteral("Preview"), true, Imager, LeftSplitter);

    FileList = new TThumbShellList2;
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A starting size only; LoadGeneralSettings replaces it with the stored, clamped size.
    FileList->SetThumbSize(TSize { 64, 64 });
    // Only pictures the format registry can read, besides the folders.
    FileList->FolderModel()->FileFilter = [](const QString& filePath) { return GraphicClassForFile(filePath) != nullptr; };
    FileList->SetThumbReaderAntiAliasingType(TAntiAliasingType::atFast);
    FileList->SetThumbReaderThreadPriority(TThreadPriority::tpLower);
    // File-list thumbnails go through the form's LoadThumbnailPicture, which honours the
    // UseGraphicThumbnailSupport setting.
    FileList->OnLoadThumbnail = [this](TObject*, const QString& fileName, TPicture* picture, const TSize& size, int) {
        LoadThumbnailPicture(fileName, picture, size);
    };
    FileList->OnColumnClicked = [this](QObject*, int) {
        // The list has sorted itself; the number and the menu follow it.
        const int sortColumn = int(FileList->FolderModel()->SortColumn()) + 1;
        FFileListSortColumn = FileList->FolderModel()->SortOrder() == Qt::DescendingOrder ? -sortColumn : sortColumn;
        CheckArrangeItems();
    };
    // Each list has its button column beside it.
    auto* fileHolder = new QWidget;
    auto* fileLayout = new QHBoxLayout(fileHolder);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    fileLayout->addWidget(FileList, 1);
    FileListPane = new TMainPane(QStringLiteral("File list"), true, fileHolder, RightSplitter);

    auto* slideHolder = new QWidget;
    // The slide list gets two callbacks: its thumbnails load the same way as the file list's, and
    // it asks for a file's size and date through the second one.
    SlideList = new TSlideList(
        slideHolder,
        [this](TObject*, const QString& fileName, TPicture* picture, const TSize& size, int) {
            LoadThumbnailPicture(fileName, picture, size);
        },
        [](TObject*, const QString& fileName, int64_t& fileSize, TDateTime& fileDate) {
            const QFileInfo info(fileName);
            // Size comes from QFileInfo, which gives 0 for a file it cannot find.
            fileSize = info.size();
            fileDate = GetFileDateTime(fileName);
        });
    auto* slideLayout = new QHBoxLayout(slideHolder);
    slideLayout->setContentsMargins(0, 0, 0, 0);
    slideLayout->setSpacing(0);
    slideLayout->addWidget(SlideList->SlideTreeList, 1);
    SlideList->SlideThumbReader()->SetAntiAliasingType(TAntiAliasingType::atFast);
    SlideList->SlideThumbReader()->SetPriority(TThreadPriority::tpLower);
    // Any change in the slide list marks the project modified, and a slide's sound change asks for
    // the duration information to be updated.
    SlideList->OnModified = [this] { SetModified(true); };
    connect(SlideList, &TSlideList::SoundChanged, this, &TMainForm::PostUpdateDurationInfo);
    SlideList->OnSoundChosen = [this](TQvSlideItemNode* node, const QString& text) {
        // Only the playlist choice needs a dialog; every other sound type is left to the slide
        // list.
        if (text != SoundTypeToText(stPlayList))
            return;
        // Opened once the drop-down's edit is through, with the option to go back to.
        const TSoundType previous = node->SlideItem()->SoundType();
        QMetaObject::invokeMethod(this, [this, previous] { EditSlidePlaylist(previous); }, Qt::QueuedConnection);
    };
    // Not closable, so it has no CloseButton and is left out of the close connections below.
    SlideListPane = new TMainPane(QStringLiteral("Slide list"), false, slideHolder, RightSplitter);

    setCentralWidget(MainSplitter);
    // Once the user moves a splitter, its place is the user's.
    for (QSplitter* splitter : { MainSplitter, LeftSplitter, RightSplitter })
        connect(splitter, &QSplitter::splitterMoved, this, [this] { FSplittersPending = false; });

    // The folder tree drives the file list; an invalid index, as when the current item is cleared,
    // leaves the list on its folder.
    connect(FolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (index.isValid())
            FileList->SetFolder(FolderModel->FilePath(index));
    });
    connect(FileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMainForm::FileSelectionChanged);
    FileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FileList, &QWidget::customContextMenuRequested, this, &TMainForm::FileListContextMenu);
    connect(SlideList->SlideTreeList, &QTreeWidget::itemSelectionChanged, this, &TMainForm::SlideSelectionChanged);
    // The "n of m" panel follows the slide list's current item, not only its selection.
    connect(SlideList->SlideTreeList, &QTreeWidget::currentItemChanged, this, [this] { UpdateSlidePositionStatus(); });
    // Close buttons go through the same setters as the View menu, so the menu checks and the left
    // column's visibility stay in step.
    connect(FoldersPane->CloseButton, &QToolButton::clicked, this, [this] { SetVisibleFolderPanel(false); });
    connect(PreviewPane->CloseButton, &QToolButton::clicked, this, [this] { SetVisiblePreview(false); });
    connect(FileListPane->CloseButton, &QToolButton::clicked, this, [this] { SetVisibleFilePanel(false); });
}

// Keys are captions with '&' removed; a caption that is not registered gives a null pointer, and
// callers use the result without checking, so renaming a menu caption means changing every lookup
// of it.
QAction* TMainForm::Action(const QString& name) const
{
    return FActions.value(name);
}

void TMainForm::BuildActions()
{
    // Creates a menu item and registers it under its stripped caption, "E&xit" as "Exit"; every
    // item starts disabled and the caller enables the ones it wires.
    auto add = [this](QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
        auto* action = menu->addAction(caption);
        action->setShortcut(shortcut);
        // Commands of later work stay disabled until they are wired.
        action->setEnabled(false);
        FActions.insert(StripAmpersand(caption), action);
        return action;
    };
    // A checkable, enabled item whose new checked state goes to a member setter; the setter checks
    // the same item again, which changes nothing.
    auto toggle = [&](QMenu* menu, const QString& caption, auto setter) {
        QAction* action = add(menu, caption);
        action->setEnabled(true);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, setter](bool on) { (this->*setter)(on); });
        return action;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&New"));
    add(file, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* save = add(file, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] { SaveProject(false); });
    add(file, QStringLiteral("Save &As..."));
    file->addSeparator();
    add(file, QStringLiteral("&Print..."));
    file->addSeparator();
    // Exit closes the window, so it passes through closeEvent and CloseProjectQuery like the
    // window's close button.
    QAction* exitAction = add(file, QStringLiteral("E&xit"));
    exitAction->setEnabled(true);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* styles = view->addMenu(QStringLiteral("View Style"));
    auto* styleGroup = new QActionGroup(this);
    // The tag indexes both ViewStyles and ViewStyleCaptions; the action group keeps one of the
    // five checked at a time.
    for (int tag = 0; tag < 5; ++tag) {
        QAction* action = add(styles, QLatin1String(ViewStyleCaptions[tag]));
        action->setEnabled(true);
        action->setCheckable(true);
        action->setData(tag);
        styleGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, tag] { SetFileListViewStyle(ViewStyles[tag]); });
    }
    // Kept so the file list's context menu can show these same submenus with their checks.
    FViewStyleMenu = styles;
    QMenu* arrange = view->addMenu(QStringLiteral("Arrange Icons"));
    FArrangeMenu = arrange;
    // Listed by Name, Type, Size, Date; each item's tag is its sort column (1 name, 2 size, 3 type,
    // 4 date).
    for (const int tag : { 1, 3, 2, 4 }) {
        QAction* action = add(arrange, QLatin1String(ArrangeCaptions[tag - 1]));
        action->setEnabled(true);
        action->setCheckable(true);
        // Picking a column keeps the current direction: with the list at -3 (type, reversed), "by
        // Size" gives -2.
        connect(action, &QAction::triggered, this,
            [this, tag] { SetFileListSortColumn(FFileListSortColumn < 0 ? -tag : tag); });
    }
    QAction* reverse = add(arrange, QStringLiteral("Reverse Order"));
    reverse->setEnabled(true);
    reverse->setCheckable(true);
    // Negating flips only the direction: 3 becomes -3 and back.
    connect(reverse, &QAction::triggered, this, [this] { SetFileListSortColumn(-FFileListSortColumn); });
    view->addSeparator();
    toggle(view, QStringLiteral("Slide Thumbnails"), &TMainForm::SetSlideThumbnails);
    toggle(view, QStringLiteral("Show Full Paths"), &TMainForm::SetFullPaths);
    // Not built through toggle: it starts checked and drives the slide list's grid directly, with
    // no field of its own.
    QAction* grid = add(view, QStringLiteral("Show Grid"));
    grid->setEnabled(true);
    grid->setCheckable(true);
    grid->setChecked(true);
    connect(grid, &QAction::triggered, this, [this](bool on) { SlideList->SetShowGrid(on); });
    toggle(view, QStringLiteral("Status Bar"), &TMainForm::SetVisibleStatusBar);
    toggle(view, QStringLiteral("Folders"), &TMainForm::SetVisibleFolderPanel);
    toggle(view, QStringLiteral("Files"), &TMainForm::SetVisibleFilePanel);
    toggle(view, QStringLiteral("Preview"), &TMainForm::SetVisiblePreview);
    view->addSeparator();
    add(view, QStringLiteral("F&ull Screen"));
    QAction* options = add(view, QStringLiteral("Options..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    options->setEnabled(true);
    connect(options, &QAction::triggered, this, &TMainForm::EditTechOptions);

    QMenu* show = menuBar()->addMenu(QStringLiteral("&SlideShow"));
    add(show, QStringLiteral("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));
    for (const char* caption : { "Play from Current Slide", "Insert Blank Slide" })
        add(show, QLatin1String(caption));
    add(show, QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    for (const char* caption : { "Remove", "S&huffle", "Remove &Duplicates", "&Validate Files" })
        add(show, QLatin1String(caption));
    // The two sort commands stay disabled; only the direction items below are live.
    QMenu* sortBy = show->addMenu(QStringLiteral("Sort By"));
    add(sortBy, QStringLiteral("File Name"));
    add(sortBy, QStringLiteral("File Date"));
    sortBy->addSeparator();
    // The group makes the two directions exclusive; choosing one sets FSortOrderType and nothing
    // else.
    auto* orderGroup = new QActionGroup(this);
    for (const char* caption : { "Sort Ascending", "Sort Descending" }) {
        QAction* action = add(sortBy, QLatin1String(caption));
        action->setEnabled(true);
        action->setCheckable(true);
        orderGroup->addAction(action);
    }
    connect(orderGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        // Any item other than "Sort Descending" counts as ascending.
        FSortOrderType = action == Action(QStringLiteral("Sort Descending")) ? soDescending : soAscending;
    });
    show->addSeparator();
    // "&Settings..." is registered as "Settings...", the name the loop below looks up.
    for (const char* caption :
        { "&Settings...", "Sound...", "Slide Image...", "Slide Caption...", "Slide Settings..." })
        add(show, QLatin1String(caption));
    // Pairs a registered caption with the member function it runs, then enables and connects it.
    for (const auto& [name, command] : { std::pair { "Settings...", &TMainForm::EditProjectSettings },
             std::pair { "Slide Settings...", &TMainForm::EditSlideSettings } }) {
        QAction* action = Action(QLatin1String(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, command);
    }

    // Sound opens the project's background playlist.
    QAction* sound = Action(QStringLiteral("Sound..."));
    sound->setEnabled(true);
    connect(sound, &QAction::triggered, this, &TMainForm::EditBackgroundPlaylist);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    add(tools, QStringLiteral("Output / CD Slide Show..."), QKeySequence(Qt::Key_F9));
    add(tools, QStringLiteral("Screen Saver..."));
    add(tools, QStringLiteral("&Web Gallery..."), QKeySequence(Qt::Key_F10));
    add(tools, QStringLiteral("Album..."), QKeySequence(Qt::CTRL | Qt::Key_L));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    for (const char* caption : { "&Contents", "&E-mail to Support", "WWW &Home Page", "Plug-ins...", "&About" })
        add(help, QLatin1String(caption));
}

// Five panels: 0 to 3 take the picture texts from SetPreviewPicture, 2 with the file type's glyph
// before its text, and 4 takes the slide position.
void TMainForm::BuildStatusBar()
{
    // Minimum widths for panels 1 to 4; the first entry is not used, because panel 0 gets no
    // minimum and stretches.
    const int widths[] = { 180, 155, 60, 170, 85 };
    for (int i = 0; i < 5; ++i) {
        QWidget* panel = nullptr;
        FStatusPanels[i] = new QLabel;
        FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i == 2) {
            // The format panel carries the file type's glyph before its text.
            panel = new QWidget(statusBar());
            auto* layout = new QHBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(2);
            FStatusGlyph = new QLabel(panel);
            FStatusGlyph->setObjectName(QStringLiteral("StatusGlyph"));
            layout->addWidget(FStatusGlyph);
            layout->addWidget(FStatusPanels[i], 1);
        } else {
            panel = FStatusPanels[i];
            panel->setParent(statusBar());
        }
        panel->setMinimumWidth(i == 0 ? 0 : widths[i]);
        if (i == 4)
            FStatusPanels[i]->setAlignment(Qt::AlignCenter);
        // Panel 0 takes what the others leave.
        statusBar()->addWidget(panel, i == 0 ? 1 : 0);
    }
}

// ---- Window events ----------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event)
{
    // When CloseProjectQuery returns false the close event is ignored and the window stays open
    // with its project.
    if (!CloseProjectQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Centres the window only on the first show after LoadGeneralSettings found no stored placement:
// std::exchange reads FCentreOnShow and clears it in one step.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (std::exchange(FCentreOnShow, false)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            // The whole frame, title bar included, is centred in the screen's area left free by
            // panels and task bars.
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // Queued so AfterFirstShow runs once the show event is done; it is queued on every show and
    // returns early after the first.
    QMetaObject::invokeMethod(this, &TMainForm::AfterFirstShow, Qt::QueuedConnection);
}

// Runs once: selects the first file, works out the splitter positions and applies them, leaving
// them pending until the window has its final size.
void TMainForm::AfterFirstShow()
{
    if (FShown)
        return;
    if (FileList->model() && FileList->model()->rowCount() > 0)
        FileList->setCurrentIndex(FileList->model()->index(0, 0));
    // 0 keeps the window's own position.
    auto wanted = [](int position, int ownPosition) { return position > 0 ? position : ownPosition; };
    // A stored main position of 0 gives 198; a stored 250 stays 250.
    FSplitterPositions[0] = wanted(FGeneralSettings->MainSplitter_Position(), DefaultMainSplit);
    FSplitterPositions[1] = wanted(FGeneralSettings->LeftSplitter_Position(), DefaultLeftSplit);
    FSplitterPositions[2] = wanted(FGeneralSettings->RightSplitter_Position(), DefaultRightSplit);
    // FShown tells SaveGeneralSettings that the splitters now hold positions of their own.
    FShown = true;
    FSplittersPending = true;
    RestoreSplitters();
}

// Does nothing once the user has moved a splitter, since splitterMoved clears FSplittersPending.
void TMainForm::RestoreSplitters()
{
    if (!FSplittersPending)
        return;
    ApplySplitterPosition(MainSplitter, FSplitterPositions[0]);
    ApplySplitterPosition(LeftSplitter, FSplitterPositions[1]);
    ApplySplitterPosition(RightSplitter, FSplitterPositions[2]);
    // A window restored maximised is shown at its normal size first and gets the whole screen
    // only once the window manager maximises it: until then every new size takes the stored
    // positions again.
    if (HasRestoredSize())
        FSplittersPending = false;
}

// True unless the stored placement is maximised, the window's state is maximised, and its frame is
// still more than 8 pixels short of the screen's free area in width or height; with a free area of
// 1920 by 1040, a frame of 1280 by 720 gives false and 1914 by 1036 gives true.
bool TMainForm::HasRestoredSize() const
{
    if (!FFormPosition->Maximized() || !isMaximized())
        return true;
    const QScreen* screen = this->screen();
    if (!screen)
        return true;
    // Lets a frame up to 8 pixels short of the free area still count as filling it.
    constexpr int Slack = 8;
    const QSize available = screen->availableGeometry().size();
    const QSize frame = frameGeometry().size();
    return frame.width() + Slack >= available.width() && frame.height() + Slack >= available.height();
}

// Every resize while positions are pending applies them again, so the last size the window gets
// before the user moves a splitter is the one they fit.
void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // After the panes have their new extents.
    if (FSplittersPending)
        QMetaObject::invokeMethod(this, &TMainForm::RestoreSplitters, Qt::QueuedConnection);
}

// Escape cancels any preview load and empties the preview instead of reaching the base class;
// other keys go on as usual.
void TMainForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        ShowPreview(QString());
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---- Settings ---------------------------------------------------------------------------------------

void TMainForm::LoadGeneralSettings()
{
    TGeneralSettings* s = FGeneralSettings.get();
    FFormPosition->LoadFromRegistry(RegistryRootKey + GeneralSettingsSection, QStringLiteral("FormPosition"));
    // A stored rectangle whose right edge is not beyond its left, such as both 0, counts as no
    // placement.
    if (FFormPosition->Right() > FFormPosition->Left()) {
        FFormPosition->ApplyToForm(this);
    } else {
        // No placement yet: the window's own size, centred on the screen once its size is final.
        FCentreOnShow = true;
    }
    s->LoadFromRegistry();
    // A stored folder that is gone, or a value that is no path of ours, leaves the tree alone.
    TShellItemIdList* last = s->LastFolderIdList();
    if (last->Valid() && (last->Path().isEmpty() || QFileInfo(last->Path()).isDir()))
        SelectFolder(last->Path());

    // Runs with FLoading set by the constructor, so the setters that compare against their current
    // value still apply the stored one and check its menu item.
    SetFileListSortColumn(s->FileListSortColumn());
    SetFileListViewStyle(s->FileListViewStyle());
    SetSlideThumbnails(s->SlideThumbnails());
    // Stored sizes are clamped to 8 to 600 per side before they reach the lists.
    SlideList->SetSlideThumbSize(QSize(ClampThumbSize(s->SlideThumbWidth()), ClampThumbSize(s->SlideThumbHeight())));
    FileList->SetThumbSize(TSize { ClampThumbSize(s->FileListThumbWidth()), ClampThumbSize(s->FileListThumbHeight()) });
    SetVisibleStatusBar(s->VisibleStatusBar());
    SetVisiblePreview(s->VisiblePreview());
    SetVisibleFolderPanel(s->VisibleFolderPanel());
    SetVisibleFilePanel(s->VisibleFilePanel());
    SetFullPaths(s->FullPaths());
    SlideList->SetDrawEvenOddRows(s->DrawEvenOddRows());
    SetFlatMenus(s->FlatMenus());
    SetFlatSplitterPanes(s->FlatSplitterPanes());
    SetDisplayPanelHeaders(s->DisplayPanelHeaders());
    SetSlideListSortOrderType(s->SlideListSortOrderType());
}

void TMainForm::SaveGeneralSettings()
{
    TGeneralSettings* s = FGeneralSettings.get();
    // Reads the window's current placement before writing it.
    FFormPosition->ReadFromForm(this);
    FFormPosition->SaveToRegistry(RegistryRootKey + GeneralSettingsSection, QStringLiteral("FormPosition"));
    s->LastFolderIdList()->SetPath(CurrentFolder());
    // For the unnamed "UNNAMED.SS" the folder path is ".", not empty, so FProjectNamed is what
    // keeps it from being stored.
    const QString projectFolder = QFileInfo(FProjectFileName).path();
    if (FProjectNamed && !projectFolder.isEmpty())
        s->SetProjectFolder(projectFolder);
    s->SetFileListSortColumn(FFileListSortColumn);
    s->SetFileListViewStyle(FileListViewStyle());
    s->SetSlideThumbnails(SlideList->SlideThumbnails());
    s->SetSlideThumbWidth(SlideList->SlideThumbSize().width());
    s->SetSlideThumbHeight(SlideList->SlideThumbSize().height());
    s->SetFileListThumbWidth(FileList->ThumbWidth());
    s->SetFileListThumbHeight(FileList->ThumbHeight());
    s->SetVisibleStatusBar(FVisibleStatusBar);
    s->SetVisiblePreview(FVisiblePreview);
    s->SetVisibleFolderPanel(FVisibleFolderPanel);
    s->SetVisibleFilePanel(FVisibleFilePanel);
    s->SetFullPaths(SlideList->FullPaths());
    s->SetDrawEvenOddRows(SlideList->DrawEvenOddRows());
    s->SetFlatMenus(FFlatMenus);
    s->SetFlatSplitterPanes(FFlatSplitterPanes);
    s->SetDisplayPanelHeaders(FDisplayPanelHeaders);
    s->SetSlideListSortOrderType(FSortOrderType);
    // A window that was never shown has no positions of its own; the stored ones stay.
    // Positions still waiting for the window's final size are kept as they were asked for.
    if (FShown) {
        // The first entry of sizes() is the first pane's extent: the left column's width, the
        // folder pane's height, the file list pane's height; value(0) gives 0 for an empty list,
        // which AfterFirstShow reads back as the default.
        s->SetMainSplitter_Position(FSplittersPending ? FSplitterPositions[0] : MainSplitter->sizes().value(0));
        s->SetLeftSplitter_Position(FSplittersPending ? FSplitterPositions[1] : LeftSplitter->sizes().value(0));
        s->SetRightSplitter_Position(FSplittersPending ? FSplitterPositions[2] : RightSplitter->sizes().value(0));
    }
    // An empty name here makes the next start skip opening a last project.
    s->SetLastProjectFileName(FProjectNamed ? FProjectFileName : QString());
    s->SaveToRegistry();
}

// The dialog edits copies of the current values; they are applied only when it returns true, and a
// cancelled dialog changes nothing.
void TMainForm::EditTechOptions()
{
    QSize slideSize = SlideList->SlideThumbSize();
    QSize fileSize(FileList->ThumbWidth(), FileList->ThumbHeight());
    bool openLast = FGeneralSettings->OpenLastProject();
    if (!ExecuteTechOptions(slideSize, fileSize, openLast, this))
        return;
    SlideList->SetSlideThumbSize(slideSize);
    FileList->SetThumbSize(TSize { fileSize.width(), fileSize.height() });
    FGeneralSettings->SetOpenLastProject(openLast);
}

// ---- View options -----------------------------------------------------------------------------------

void TMainForm::SetVisibleStatusBar(bool value)
{
    // Skips a value already in place, except while settings are loading; the same rule holds for
    // the other panel and slide-list setters below.
    if (value == FVisibleStatusBar && !FLoading)
        return;
    FVisibleStatusBar = value;
    statusBar()->setVisible(value);
    Action(QStringLiteral("Status Bar"))->setChecked(value);
}

void TMainForm::SetVisiblePreview(bool value)
{
    if (value == FVisiblePreview && !FLoading)
        return;
    FVisiblePreview = value;
    PreviewPane->setVisible(value);
    Action(QStringLiteral("Preview"))->setChecked(value);
    // Hiding the preview also cancels any load under way and empties the picture and status
    // panels.
    if (!value)
        ShowPreview(QString());
    UpdateLeftColumn();
}

void TMainForm::SetVisibleFolderPanel(bool value)
{
    if (value == FVisibleFolderPanel && !FLoading)
        return;
    FVisibleFolderPanel = value;
    FoldersPane->setVisible(value);
    Action(QStringLiteral("Folders"))->setChecked(value);
    UpdateLeftColumn();
}

void TMainForm::SetVisibleFilePanel(bool value)
{
    if (value == FVisibleFilePanel && !FLoading)
        return;
    FVisibleFilePanel = value;
    FileListPane->setVisible(value);
    Action(QStringLiteral("Files"))->setChecked(value);
}

// The left column disappears when both its panes are hidden, leaving the whole width to the right
// column.
void TMainForm::UpdateLeftColumn()
{
    LeftSplitter->setVisible(FVisibleFolderPanel || FVisiblePreview);
}

void TMainForm::SetSlideThumbnails(bool value)
{
    // The slide list's own state is the current value; the form keeps no field for it.
    if (value == SlideList->SlideThumbnails() && !FLoading)
        return;
    SlideList->SetSlideThumbnails(value);
    Action(QStringLiteral("Slide Thumbnails"))->setChecked(value);
}

void TMainForm::SetFullPaths(bool value)
{
    if (value == SlideList->FullPaths() && !FLoading)
        return;
    SlideList->SetFullPaths(value);
    Action(QStringLiteral("Show Full Paths"))->setChecked(value);
}

TThumbViewStyle TMainForm::FileListViewStyle() const
{
    return FileList->ThumbViewStyle();
}

// The action group unchecks the other styles; a value not found in ViewStyles leaves the menu
// checks as they were.
void TMainForm::SetFileListViewStyle(TThumbViewStyle value)
{
    FileList->SetThumbViewStyle(value);
    for (int tag = 0; tag < 5; ++tag)
        if (ViewStyles[tag] == value)
            Action(QLatin1String(ViewStyleCaptions[tag]))->setChecked(true);
}

// The sign is the direction and the size the column, clamped to 1 to 4: 0 becomes 1 ascending, -7
// becomes -4, sorted descending by date modified.
void TMainForm::SetFileListSortColumn(int value)
{
    const int column = std::clamp(std::abs(value), 1, 4);
    FFileListSortColumn = value < 0 ? -column : column;
    const TShellSortColumn columns[] = { scName, scSize, scType, scModified };
    FileList->Sort(columns[column - 1], value < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    CheckArrangeItems();
}

// The arrange items are in no action group, so each is checked or unchecked here; -3 checks "by
// Type" and "Reverse Order".
void TMainForm::CheckArrangeItems()
{
    for (int tag = 1; tag <= 4; ++tag)
        Action(QLatin1String(ArrangeCaptions[tag - 1]))->setChecked(tag == std::abs(FFileListSortColumn));
    Action(QStringLiteral("Reverse Order"))->setChecked(FFileListSortColumn < 0);
}

void TMainForm::SetDisplayPanelHeaders(bool value)
{
    FDisplayPanelHeaders = value;
    // All four panes, the slide list's included, follow the same setting.
    for (TMainPane* pane : { FoldersPane, PreviewPane, FileListPane, SlideListPane })
        pane->Header->setVisible(value);
}

void TMainForm::SetFlatSplitterPanes(bool value)
{
    FFlatSplitterPanes = value;
    // Flat panes get handles 4 wide, others 3.
    for (QSplitter* splitter : { MainSplitter, LeftSplitter, RightSplitter })
        splitter->setHandleWidth(value ? 4 : 3);
}

void TMainForm::SetSlideListSortOrderType(TSortOrderType value)
{
    FSortOrderType = value;
    // setChecked does not emit triggered, so FSortOrderType is set directly above rather than
    // through the group's handler.
    Action(QLatin1String(value == soDescending ? "Sort Descending" : "Sort Ascending"))->setChecked(true);
}

// ---- Folder tree --------------------------------------------------------------------------------------

QString TMainForm::CurrentFolder() const
{
    // Empty when the tree has no current item.
    const QModelIndex index = FolderTree->currentIndex();
    return index.isValid() ? FolderModel->FilePath(index) : QString();
}

// An empty folder clears the tree's current item; a folder the model cannot find leaves tree and
// file list unchanged.
void TMainForm::SelectFolder(QString folder)
{
    if (folder.isEmpty()) {
        FolderTree->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = FolderModel->Index(folder);
    if (!index.isValid())
        return;
    FolderTree->setCurrentIndex(index);
    FolderTree->scrollTo(index);
    // The file list follows at once, not only when the model has caught up.
    FileList->SetFolder(folder);
}

// ---- Preview and status ------------------------------------------------------------------------------

void TMainForm::LoadThumbnailPicture(const QString& fileName, TPicture* picture, const TSize& size) const
{
    ::LoadThumbnailPicture(FGeneralSettings && FGeneralSettings->UseGraphicThumbnailSupport(), fileName, picture, size);
}

// An empty name clears the preview even while the pane is hidden; a file name is ignored while it
// is hidden, and a load that throws leaves an empty preview. A finished load arrives later through
// PreviewLoaded.
void TMainForm::ShowPreview(const QString& fileName)
{
    if (fileName.isEmpty()) {
        FPreviewLoader->Cancel();
        SetPreviewPicture(QString(), nullptr);
        return;
    }
    if (!FVisiblePreview)
        return;
    try {
        FPreviewLoader->Load(fileName);
    } catch (const std::exception&) {
        // Not a picture format: nothing to preview.
        SetPreviewPicture(QString(), nullptr);
    }
}

// A missing picture, or one without a graphic, clears the preview just like an empty name.
void TMainForm::PreviewLoaded(const QString& fileName, TPicture* picture)
{
    SetPreviewPicture(fileName, picture && picture->Graphic() ? picture->Graphic() : nullptr);
}

// Shows the graphic or clears the view, then keeps FCurrentPictureFile, the Full Screen and Print
// items and status panels 0 to 3 plus the glyph in step with it; with no graphic the four panels
// are emptied.
void TMainForm::SetPreviewPicture(const QString& fileName, TGraphic* graphic)
{
    TPicture picture;
    if (graphic)
        picture.SetGraphic(graphic);
    Imager->SetPicture(&picture);
    FCurrentPictureFile = graphic ? fileName : QString();
    Action(QStringLiteral("Full Screen"))->setEnabled(graphic != nullptr);
    Action(QStringLiteral("Print..."))->setEnabled(!FCurrentPictureFile.isEmpty());
    QString texts[4];
    if (graphic) {
        const QFileInfo info(fileName);
        GetPictureInfoTexts(
            fileName, graphic, -1, GetFileDateTime(fileName), info.size(), texts[0], texts[1], texts[2], texts[3]);
    }
    for (int i = 0; i < 4; ++i)
        FStatusPanels[i]->setText(texts[i]);
    FStatusGlyph->setPixmap(graphic ? FileTypeGlyph(fileName) : QPixmap());
}

// Falls back from the type's own icon to its generic icon, then to an empty pixmap.
QPixmap TMainForm::FileTypeGlyph(const QString& fileName)
{
    // The icon theme's small icon for the file's type; none without a theme that has one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? QPixmap() : icon.pixmap(16, 16);
}

// indexOfTopLevelItem counts from 0, so the third row of ten shows "3 of 10"; with no focused
// slide the panel is empty.
void TMainForm::UpdateSlidePositionStatus()
{
    const TQvSlideItemNode* node = SlideList->FocusedNode();
    FStatusPanels[4]->setText(node
            ? QStringLiteral("%1 of %2")
                  .arg(SlideList->SlideTreeList->indexOfTopLevelItem(const_cast<TQvSlideItemNode*>(node)) + 1)
                  .arg(SlideList->Count())
            : QString());
}

void TMainForm::SlideSelectionChanged()
{
    // Alt held: the user is choosing rows without looking at them; Ctrl held while something is
    // dragged over the list: the rows under the pointer are drop places, not pictures to look at.
    if (QApplication::keyboardModifiers() & Qt::AltModifier)
        return;
    if (FSlideDrags && FSlideDrags->CtrlDragActive())
        return;
    // Previews only when the focused slide is also selected, so moving focus without selecting
    // does not load a picture.
    if (TQvSlideItemNode* node = SlideList->FocusedNode(); node && node->isSelected())
        ShowPreview(node->GetFileName());
}

QStringList TMainForm::FileListSelection() const
{
    // selectedIndexes yields one index per selected cell, so a row of a multi-column view appears
    // once per column; the set reduces them to rows, and its iteration order means the names are
    // not in row order.
    QStringList files;
    QSet<int> rows;
    for (const QModelIndex& index : FileList->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    for (int row : rows)
        if (TThumbListItem* item = FileList->Items(row))
            files.append(item->FileName());
    return files;
}

void TMainForm::FileListProperties()
{
    // The selected items, or the folder itself when nothing is selected.
    QStringList paths = FileListSelection();
    if (paths.isEmpty() && !FileList->Folder().isEmpty())
        paths.append(FileList->Folder());
    ShowItemProperties(paths);
}

void TMainForm::FileListContextMenu(const QPoint& position)
{
    // Our own menu in place of the file manager's.
    QMenu menu(this);
    // The View menu's own submenus are shown, so their checks and handlers are the same as in the
    // menu bar.
    menu.addMenu(FViewStyleMenu);
    menu.addMenu(FArrangeMenu);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select All"), FileList, &QAbstractItemView::selectAll);
    menu.addAction(QStringLiteral("Properties"), this, &TMainForm::FileListProperties);
    // The signal's position is in the viewport's coordinates, hence the mapping from the viewport.
    menu.exec(FileList->viewport()->mapToGlobal(position));
}

void TMainForm::FileSelectionChanged()
{
    const QStringList files = FileListSelection();
    // Only a single selected file is previewed; none or several leave the preview as it is.
    if (files.size() == 1)
        ShowPreview(files.first());
}

// The form lives on this stack frame through the event loop; its destructor, with the settings
// save, runs after exec returns.
int RunEditor(const QStringList& commandLine)
{
    TMainForm form(commandLine);
    form.show();
    return QApplication::exec();
}
