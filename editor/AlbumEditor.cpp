/*
 * The album editor dialog: a flat list with one row per slide show (file, caption and menu image),
 * backed by a TAlbum document. The rows are the working copy: TransferRowsToAlbum writes them into
 * FAlbum before saving, showing or output, and RowsFromAlbum does the reverse after loading. Each
 * command is a QAction run through RunCommand, which turns exceptions into error boxes. FLoading
 * marks row changes made by the code, so only user edits set FModified. FModified enables Save,
 * marks the caption and makes CloseAlbumQuery ask before the album is replaced or the window
 * closes.
 */
#include "editor/AlbumEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/editors/QvCxEditors.h"
#include "controls/editors/QvDxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvFormPosition.h"
#include "controls/treelist/TreeListUtils.h"
#include "editor/AlbumSettings.h"
#include "editor/GeneralSettings.h"
#include "editor/Main.h"
#include "editor/PlayListEditor4.h"
#include "editor/ProjectCommands.h"
#include "editor/SlideListSelector.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/persistence/QvPropStorage.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/dialogs/Dialogs.h"
#include "playback/AlbumScreen4.h"
#include "playback/StandardFilterGraphCollection.h"
#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"
#include "viewer/QvWorkThreadProgress.h"
#include "viewer/output/OutputCompletion.h"
#include "viewer/output/ReplaceQuestion.h"
#include "viewer/output/UniDeployers.h"
#include "viewer/output/UniOutputDialog.h"

// The name shown while the album has never been saved; FNamed, not this name, tells whether Save
// must ask for a file.
const QString TAlbumEditorForm::UnnamedAlbumFileName = QStringLiteral("UNNAMED.AL");

namespace {

const QString AlbumsKey = RegistryRootKey + QStringLiteral("Albums");
// The players' settings key, as the main window's Play uses.
const QString FullScreenKey = RegistryRootKey + QStringLiteral("FullScreen");
// Used both for the selected rows and for the caption column's popup.
constexpr QRgb SelectionGrey = 0x808080;

QString StripAmpersand(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Cells that show a file without its folder and are never typed into.
class TFileNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // With no editor, the cell never opens for typing, whatever edit trigger fires.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

// The image cell's in-place editor: the file name, read-only, with the three image buttons.
class TImageDelegate : public QStyledItemDelegate {
public:
    // The delegate is a child of its column, so it is freed with the column.
    explicit TImageDelegate(TAlbumImageColumn* column)
        : QStyledItemDelegate(column)
        , FColumn(column)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new TQvInplaceTreeListButtonEdit(parent);
        editor->setReadOnly(true);
        // The editor's own buttons are removed first, so the three added here get indices 0, 1 and
        // 2, the numbers ImageButtonClick dispatches on.
        editor->ClearButtons();
        const QStyle* style = editor->style();
        editor->AddButton(style->standardIcon(QStyle::SP_DirOpenIcon));
        editor->AddButton(style->standardIcon(QStyle::SP_FileDialogContentsView));
        editor->AddButton(style->standardIcon(QStyle::SP_DialogDiscardButton));
        const char* const tips[] = { "Choose an image file", "Choose a slide of the show", "Clear the image" };
        for (int button = 0; button < 3; ++button)
            editor->Button(button)->setToolTip(QLatin1String(tips[button]));
        // Applies the list's font hook and records the editor so that CloseEditor can close it.
        FColumn->TreeList()->DoGetEditFont(editor);
        TAlbumImageColumn* column = FColumn;
        // The node is fixed when the editor is made, so each click reports the row the editor was
        // opened on.
        QTreeWidgetItem* node = column->TreeList()->itemFromIndex(index);
        QObject::connect(editor, &TQvCxButtonEdit::ButtonClick, column,
            [column, node](int button) { emit column->ImageButtonClick(node, button); });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The editor shows the file name without its folder, as the cell does.
        static_cast<TQvInplaceButtonEdit*>(editor)->setText(index.data(Qt::DisplayRole).toString());
    }

    // The cell changes only through the buttons.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    TAlbumImageColumn* FColumn;
};

} // namespace

TAlbumFileNameColumn::TAlbumFileNameColumn(TQvTreeList* treeList, int index)
    : TQvTreeListColumn(treeList, index)
{
    SetDelegate(new TFileNameDelegate(this));
}

TAlbumImageColumn::TAlbumImageColumn(TQvTreeList* treeList, int index)
    : TQvTreeListColumn(treeList, index)
{
    SetDelegate(new TImageDelegate(this));
}

// ---- Form -------------------------------------------------------------------------------------

TAlbumEditorForm::TAlbumEditorForm(QWidget* parent, ITransitionLibraryList* transitionLibraries)
    : TSizeableGripDialogForm(parent)
    , FTransitionLibraries(transitionLibraries)
    , FFormPosition(std::make_unique<TFormPositionSettings>())
    , FStoredNames(std::make_unique<TStringList>())
{
    setObjectName(QStringLiteral("AlbumEditorForm"));
    // BuildLayout must come before BuildActions, which adds actions to ToolBar and lays out
    // AlbumTreeList beside the side buttons.
    SetDefaultGuiFont(this);
    BuildLayout();
    BuildActions();
    resize(507, 397);

    // These names match the three properties StaticClassInfo publishes, so the registry load and
    // save cover just the stored folders.
    for (const char* name : { "ProjectFolder", "SlideShowFolder", "ImageFolder" })
        FStoredNames->Add(QString::fromLatin1(name));
    try {
        LoadPropsFromRegistry(AlbumsKey, QString(), this, FStoredNames.get());
        FFormPosition->LoadFromRegistry(AlbumsKey, QStringLiteral("FormPosition"));
        // A stored position whose right edge is not beyond its left edge, as when nothing was
        // stored, leaves the default size.
        if (FFormPosition->Right() > FFormPosition->Left())
            FFormPosition->ApplyToForm(this);
    } catch (const std::exception& error) {
        // A failed load is reported, and the form still opens with its defaults.
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
    // The form always starts on a fresh unnamed album; ExecuteAlbumEditor may load a file
    // afterwards.
    ResetAlbum();
}

TAlbumEditorForm::~TAlbumEditorForm()
{
    // Errors are caught here so that nothing is thrown out of the destructor.
    try {
        FFormPosition->ReadFromForm(this);
        FFormPosition->SaveToRegistry(AlbumsKey, QStringLiteral("FormPosition"));
        SavePropsToRegistry(AlbumsKey, QString(), this, FStoredNames.get());
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

void TAlbumEditorForm::BuildLayout()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(QSize(32, 32));

    AlbumTreeList = new TQvTreeList(this);
    AlbumTreeList->setObjectName(QStringLiteral("AlbumTreeList"));
    // No root decoration, because the rows form a flat list.
    AlbumTreeList->setRootIsDecorated(false);
    // Drops are placed by TQvTreeList's dropEvent, which moves the nodes itself.
    AlbumTreeList->setDragDropMode(QAbstractItemView::InternalMove);
    // Each column's index is its creation position, so this order must agree with
    // FileNameColumnIndex, CaptionColumnIndex and ImageColumnIndex.
    FileNameColumn = AlbumTreeList->CreateColumn<TAlbumFileNameColumn>(QStringLiteral("File name"));
    CaptionColumn = AlbumTreeList->CreateColumn<TQvTreeListBlobColumn>(QStringLiteral("Caption"));
    ImageColumn = AlbumTreeList->CreateColumn<TAlbumImageColumn>(QStringLiteral("Menu image "));
    CaptionColumn->SetMultiLineText(true);
    CaptionColumn->SetPopupColor(TColor(SelectionGrey));
    // Only the caption column stretches; the file and image columns keep 120 pixels.
    AlbumTreeList->header()->setStretchLastSection(false);
    AlbumTreeList->header()->setSectionResizeMode(CaptionColumnIndex, QHeaderView::Stretch);
    AlbumTreeList->setColumnWidth(FileNameColumnIndex, 120);
    AlbumTreeList->setColumnWidth(ImageColumnIndex, 120);
    // Selected rows grey, the in-place editor grey with the highlight text colour.
    QPalette palette = AlbumTreeList->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        palette.setColor(group, QPalette::Highlight, QColor(SelectionGrey));
    // Inactive highlighted text takes the active colour, so selected rows stay readable on grey
    // when the list loses focus.
    palette.setColor(
        QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::HighlightedText));
    AlbumTreeList->setPalette(palette);

    // itemChanged fires for every data change, the full-path roles included; CellChanged filters
    // out all but typed captions.
    connect(AlbumTreeList, &QTreeWidget::itemChanged, this, &TAlbumEditorForm::CellChanged);
    connect(AlbumTreeList, &QTreeWidget::currentItemChanged, this, [this] { UpdateRowCommands(); });
    connect(ImageColumn, &TAlbumImageColumn::ImageButtonClick, this, &TAlbumEditorForm::ImageButtonClick);
    // Rows dropped inside the list arrive as inserted rows: the user moved them.
    connect(AlbumTreeList->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        // AddRow, RowsFromAlbum, ResetAlbum and MoveShow raise FLoading, so the inserts counted
        // here are those made by a drop.
        if (!FLoading)
            SetModified(true);
    });

    AlbumOpenDialog = new TQvFileDialog(dkOpen, this);
    // Filters give a description, a bar, then patterns separated by semicolons.
    AlbumOpenDialog->Filter = QStringLiteral("Album files|*.al");
    AlbumOpenDialog->DefaultExt = QStringLiteral("al");
    AlbumOpenDialog->Options = ofHideReadOnly | ofFileMustExist;
    AlbumSaveDialog = new TQvFileDialog(dkSave, this);
    AlbumSaveDialog->Filter = AlbumOpenDialog->Filter;
    AlbumSaveDialog->DefaultExt = AlbumOpenDialog->DefaultExt;
    AlbumSaveDialog->Options = ofHideReadOnly | ofOverwritePrompt;
    SlideShowOpenDialog = new TQvFileDialog(dkOpen, this);
    SlideShowOpenDialog->Filter = QStringLiteral("SlideShow files|*.ss");
    SlideShowOpenDialog->Options = ofHideReadOnly | ofAllowMultiSelect | ofFileMustExist;
    ImageOpenDialog = new TQvFileDialog(dkOpenPicture, this);
    ImageOpenDialog->Filter = QStringLiteral("Image files|*.jpg;*.jpeg;*.gif;*.bmp;*.png");
    ImageOpenDialog->Options = ofHideReadOnly | ofFileMustExist;
}

QAction* TAlbumEditorForm::AddAction(
    const QString& caption, const QKeySequence& shortcut, const std::function<void()>& command)
{
    auto* action = new QAction(caption, this);
    // Buttons show the caption as it is, "..." included.
    action->setIconText(caption);
    action->setShortcut(shortcut);
    // Shortcuts work only while the focus is inside this form.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    // Keyed by the caption without '&', which gives the names UpdateRowCommands and SetModified
    // pass to Action.
    FActions.insert(StripAmpersand(caption), action);
    return action;
}

void TAlbumEditorForm::BuildActions()
{
    const QStyle* look = style();
    struct LargeButton {
        const char* caption;
        QStyle::StandardPixmap icon;
        std::function<void()> command;
    };
    const LargeButton large[] = {
        { "New", QStyle::SP_FileIcon, [this] { NewAlbum(); } },
        { "Open", QStyle::SP_DialogOpenButton, [this] { OpenAlbum(); } },
        { "Save", QStyle::SP_DialogSaveButton, [this] { SaveAlbum(false); } },
        { "Save As", QStyle::SP_DialogSaveButton, [this] { SaveAlbum(true); } },
        { "Show", QStyle::SP_MediaPlay, [this] { ShowAlbum(); } },
        { "Output Album", QStyle::SP_DriveCDIcon, [this] { OutputAlbum(); } },
    };
    for (const LargeButton& button : large) {
        QAction* action = AddAction(QLatin1String(button.caption), {}, button.command);
        action->setIcon(look->standardIcon(button.icon));
        ToolBar->addAction(action);
        // A separator splits the file commands from Show and Output Album.
        if (QLatin1String(button.caption) == u"Save As")
            ToolBar->addSeparator();
    }

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    auto sideButton = [&](const QString& caption, const QKeySequence& shortcut, const std::function<void()>& command,
                          QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        QAction* action = AddAction(caption, shortcut, command);
        auto* button = new QToolButton(this);
        button->setDefaultAction(action);
        // SP_CustomBase stands for no icon: such buttons show text only, while buttons with an
        // icon show nothing but the icon.
        button->setToolButtonStyle(icon == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        if (icon != QStyle::SP_CustomBase)
            action->setIcon(look->standardIcon(icon));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        side->addWidget(button);
    };
    sideButton(QStringLiteral("Add..."), QKeySequence(Qt::Key_Insert), [this] { AddShows(); });
    sideButton(QStringLiteral("Remove"), QKeySequence(Qt::Key_Delete), [this] { RemoveShows(); });
    // 0 and 1 are the directions TreeListMoveFocused expects for up and down.
    sideButton(QStringLiteral("Move Up"), QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MoveShow(0); }, QStyle::SP_ArrowUp);
    sideButton(
        QStringLiteral("Move Down"), QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MoveShow(1); }, QStyle::SP_ArrowDown);
    side->addSpacing(12);
    sideButton(QStringLiteral("Settings..."), {}, [this] { EditSettings(); });
    sideButton(QStringLiteral("Sound..."), {}, [this] { EditSound(); });
    side->addSpacing(12);
    sideButton(QStringLiteral("Play"), {}, [this] { PlayShow(); });
    // The stretch keeps the side buttons packed at the top.
    side->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addWidget(AlbumTreeList, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 16);
    // The tool bar goes in the layout's menu bar slot, above the body and outside the layout's
    // margins.
    layout->setMenuBar(ToolBar);
    layout->addLayout(body, 1);
}

void TAlbumEditorForm::RunCommand(const std::function<void()>& command)
{
    try {
        // An exception from any command ends here as an error box instead of leaving the Qt event
        // handler.
        command();
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

// ---- Stored folders ---------------------------------------------------------------------------

QString TAlbumEditorForm::ProjectFolder() const { return AlbumOpenDialog->InitialDir; }

void TAlbumEditorForm::SetProjectFolder(const QString& value)
{
    // Opening and saving albums share one folder.
    AlbumOpenDialog->InitialDir = value;
    AlbumSaveDialog->InitialDir = value;
}

QString TAlbumEditorForm::SlideShowFolder() const { return SlideShowOpenDialog->InitialDir; }
void TAlbumEditorForm::SetSlideShowFolder(const QString& value) { SlideShowOpenDialog->InitialDir = value; }
QString TAlbumEditorForm::ImageFolder() const { return ImageOpenDialog->InitialDir; }
void TAlbumEditorForm::SetImageFolder(const QString& value) { ImageOpenDialog->InitialDir = value; }

const TTypeInfo* TAlbumEditorForm::StaticClassInfo()
{
    using C = TAlbumEditorForm;
    // Publishes the three folders as named properties, the names listed in FStoredNames, for
    // LoadPropsFromRegistry and SavePropsToRegistry.
    static const TTypeInfo info = TClassInfoBuilder<C>("TAlbumEditorForm")
                                      .Property("ProjectFolder", &C::ProjectFolder, &C::SetProjectFolder)
                                      .Property("SlideShowFolder", &C::SlideShowFolder, &C::SetSlideShowFolder)
                                      .Property("ImageFolder", &C::ImageFolder, &C::SetImageFolder)
                                      .Build();
    return &info;
}

// ---- Rows -------------------------------------------------------------------------------------

QString TAlbumEditorForm::RowShowFile(const TdxTreeListNode* node)
{
    // The full path is kept under FullPathRole, while the cell's text shows only the file name.
    return node->data(FileNameColumnIndex, FullPathRole).toString();
}

QString TAlbumEditorForm::RowImageFile(const TdxTreeListNode* node)
{
    return node->data(ImageColumnIndex, FullPathRole).toString();
}

QString TAlbumEditorForm::RowCaption(const TdxTreeListNode* node)
{
    return node->data(CaptionColumnIndex, Qt::EditRole).toString();
}

void TAlbumEditorForm::SetRowImageFile(TdxTreeListNode* node, const QString& fileName)
{
    node->setData(ImageColumnIndex, FullPathRole, fileName);
    // An empty name clears both the path and the shown text.
    node->setText(ImageColumnIndex, QFileInfo(fileName).fileName());
}

TdxTreeListNode* TAlbumEditorForm::AddRow(const QString& showFile, const QString& caption, const QString& imageFile)
{
    // std::exchange keeps the caller's FLoading, and the end restores it, so a call from
    // RowsFromAlbum stays inside that function's loading state instead of clearing it.
    const bool loading = std::exchange(FLoading, true);
    TdxTreeListNode* node = AlbumTreeList->Add();
    // CreateNode has already made the row editable; dragging is added here for internal moves.
    node->setFlags(node->flags() | Qt::ItemIsDragEnabled);
    node->setData(FileNameColumnIndex, FullPathRole, showFile);
    node->setText(FileNameColumnIndex, QFileInfo(showFile).fileName());
    // The tooltip gives the full path that the cell does not show.
    node->setToolTip(FileNameColumnIndex, showFile);
    node->setText(CaptionColumnIndex, caption);
    SetRowImageFile(node, imageFile);
    FLoading = loading;
    return node;
}

void TAlbumEditorForm::RowsFromAlbum()
{
    const bool loading = std::exchange(FLoading, true);
    AlbumTreeList->clear();
    for (int i = 0; i < FAlbum->Count(); ++i) {
        const TAlbumItem* item = FAlbum->Items(i);
        AddRow(item->FileName(), item->Caption(), item->ImageName());
    }
    FLoading = loading;
}

void TAlbumEditorForm::TransferRowsToAlbum()
{
    // Leave in-place editing first, keeping what was typed.
    if (AlbumTreeList->Editing())
        AlbumTreeList->CloseEditor();
    // Items are rebuilt in the rows' top-down order, which is how moves and drops reach the
    // document.
    FAlbum->Clear();
    for (int row = 0; row < AlbumTreeList->topLevelItemCount(); ++row) {
        const TdxTreeListNode* node = AlbumTreeList->topLevelItem(row);
        TAlbumItem* item = FAlbum->Add();
        item->SetFileName(RowShowFile(node));
        item->SetCaption(RowCaption(node));
        item->SetImageName(RowImageFile(node));
    }
}

void TAlbumEditorForm::CellChanged(QTreeWidgetItem*, int column)
{
    // Only captions are typed in; image and row changes call SetModified themselves.
    if (!FLoading && column == CaptionColumnIndex)
        SetModified(true);
}

void TAlbumEditorForm::UpdateRowCommands()
{
    // Remove, Move Up, Move Down and Play need a current row.
    const bool hasRow = AlbumTreeList->currentItem() != nullptr;
    for (const char* name : { "Remove", "Move Up", "Move Down", "Play" })
        Action(QLatin1String(name))->setEnabled(hasRow);
}

// ---- Album state ------------------------------------------------------------------------------

std::unique_ptr<TAlbum> TAlbumEditorForm::NewAlbumDocument()
{
    auto album = std::make_unique<TAlbum>();
    // The album editor's built-in defaults over the document's own.
    TFont* menuFont = album->MenuFont();
    menuFont->SetName(QStringLiteral("Tahoma"));
    menuFont->SetSize(8);
    menuFont->SetColor(0xFFFFFF);
    menuFont->SetStyle({ fsBold });
    TFont* titleFont = album->TitleFont();
    titleFont->SetName(QStringLiteral("Tahoma"));
    titleFont->SetSize(10);
    titleFont->SetColor(65535);
    titleFont->SetStyle({ fsBold });
    album->SetMenuColor(0);
    album->SetMenuHighlightColor(0x808080);
    album->SetMenuHighlightTextColor(0xFFFFFF);
    return album;
}

void TAlbumEditorForm::SetModified(bool value)
{
    FModified = value;
    // Save is enabled only while there are unsaved changes.
    Action(QStringLiteral("Save"))->setEnabled(value);
    UpdateCaption();
}

void TAlbumEditorForm::UpdateCaption()
{
    // Example: a changed album saved as trips.al shows "Album Editor * trips.al", and an unchanged
    // new one shows "Album Editor - UNNAMED.AL".
    setWindowTitle(QStringLiteral("Album Editor %1 %2")
                       .arg(FModified ? QStringLiteral("*") : QStringLiteral("-"), QFileInfo(FAlbumFileName).fileName()));
}

bool TAlbumEditorForm::CloseAlbumQuery()
{
    if (!FModified)
        return true;
    const int answer
        = MessageDlg(QStringLiteral("Album project \"%1\" is changed. Do you want to save the changes?").arg(FAlbumFileName),
            TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    // Yes goes on only if the save succeeds, No discards the changes, and any other answer stops.
    if (answer == mrYes)
        return SaveAlbum(false);
    return answer == mrNo;
}

void TAlbumEditorForm::ResetAlbum()
{
    FAlbumFileName = UnnamedAlbumFileName;
    FNamed = false;
    const bool loading = std::exchange(FLoading, true);
    AlbumTreeList->clear();
    FLoading = loading;
    FAlbum = NewAlbumDocument();
    try {
        // A failure to load the defaults is reported, and the album keeps the built-in values from
        // NewAlbumDocument.
        LoadDefaultAlbumSettings(FAlbum.get());
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
    SetModified(false);
    // The list is now empty, so the row commands are disabled.
    UpdateRowCommands();
}

bool TAlbumEditorForm::LoadAlbum(const QString& fileName)
{
    // Read into a fresh album: a file that cannot be read leaves the open album as it was.
    std::unique_ptr<TAlbum> fresh = NewAlbumDocument();
    try {
        // A missing file takes the same error path as a read failure, so both leave the open album
        // untouched.
        if (!QFileInfo(fileName).isFile())
            throw EFOpenError(QStringLiteral("File not found:\r\n\"%1\"").arg(fileName));
        fresh->LoadFromFile(fileName);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // The name, the document and the rows are replaced only after a successful read.
    FAlbumFileName = fileName;
    FNamed = true;
    FAlbum = std::move(fresh);
    RowsFromAlbum();
    // The first row gets the focus, so the row commands come on for a non-empty album.
    if (AlbumTreeList->topLevelItemCount() > 0)
        AlbumTreeList->setCurrentItem(AlbumTreeList->topLevelItem(0));
    // The project folder follows the opened file.
    SetProjectFolder(QFileInfo(fileName).absolutePath());
    SetModified(false);
    UpdateRowCommands();
    return true;
}

bool TAlbumEditorForm::SaveAlbum(bool saveAs)
{
    // The album takes the new name only once it is saved under it.
    QString target = FAlbumFileName;
    if (!FNamed || saveAs) {
        // Save As of a named album proposes its current name; a first save starts with an empty
        // name.
        AlbumSaveDialog->FileName = FNamed && saveAs ? FAlbumFileName : QString();
        if (!AlbumSaveDialog->Execute(this))
            return false;
        target = AlbumSaveDialog->FileName;
    }
    // Closing the window may save: a failure is shown here and keeps the window open.
    try {
        // The rows are written into the document inside the try, so a failure in either step is
        // reported the same way.
        TransferRowsToAlbum();
        FAlbum->SaveToFile(target);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // A failed or cancelled save leaves the name, FNamed and the modified mark as they were.
    FAlbumFileName = target;
    FNamed = true;
    SetModified(false);
    return true;
}

bool TAlbumEditorForm::CheckAlbumFiles()
{
    // The checks see the rows as they are now, unsaved edits included.
    TransferRowsToAlbum();
    if (FAlbum->Count() == 0) {
        MessageDlg(QStringLiteral("The album contains no slide shows."), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    // Entries without a show or a picture have nothing to check.
    for (TStrings* names : { FAlbum->FileNames(), FAlbum->ImageFileNames() }) {
        int index = -1;
        // index then names the entry that failed, which the message shows.
        if (!AllFilesExist(names, index, true)) {
            MessageDlg(QStringLiteral("File not found:\r\n\"%1\"").arg(names->Strings(index)), TMsgDlgType::mtError,
                mbOK);
            return false;
        }
    }
    return true;
}

bool TAlbumEditorForm::CheckAlbumShowMedia()
{
    // The output copies every file of every show: a missing one stops it before the dialog.
    QStringList checked;
    for (int i = 0; i < FAlbum->Count(); ++i) {
        const QString showFile = FAlbum->Items(i)->FileName();
        // Each distinct show file is opened once, and rows without a show are skipped.
        if (showFile.isEmpty() || checked.contains(showFile))
            continue;
        checked << showFile;
        QString missing;
        try {
            TSlideShow show;  // fresh for each file, so that no setting carries over from the last
            show.LoadFromFile(showFile);
            // An empty result means nothing in the show is missing.
            missing = FirstMissingShowFile(&show);
        } catch (const std::exception& error) {
            MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
            return false;
        }
        if (!missing.isEmpty()) {
            MessageDlg(QStringLiteral("File not found:\r\n\"%1\"").arg(missing), TMsgDlgType::mtError, mbOK);
            return false;
        }
    }
    return true;
}

// ---- Commands ---------------------------------------------------------------------------------

void TAlbumEditorForm::NewAlbum()
{
    if (CloseAlbumQuery())
        ResetAlbum();
}

void TAlbumEditorForm::OpenAlbum()
{
    if (!CloseAlbumQuery())
        return;
    AlbumOpenDialog->FileName.clear();
    if (AlbumOpenDialog->Execute(this))
        LoadAlbum(AlbumOpenDialog->FileName);
}

void TAlbumEditorForm::ShowAlbum()
{
    if (!CheckAlbumFiles())
        return;
    ShowAlbumScreen(FullScreenKey, FAlbum.get(), FTransitionLibraries, GetStandardFilterGraphCollection(),
        TDesignHandlerObject::LoadPicture, TDesignHandlerObject::RunSlideShow);
}

void TAlbumEditorForm::OutputAlbum()
{
    // Both checks run before the dialog, and CheckAlbumFiles writes into FAlbum the rows that the
    // deployer then reads.
    if (!CheckAlbumFiles() || !CheckAlbumShowMedia())
        return;
    TConvertSettings convert;
    TNamingSettings naming;
    TOutputType outputType = otExecutable;
    bool createAutorunInf = false;
    QString exeName;
    QString outputFolder;
    if (!ExecuteUniOutputDialog(QStringLiteral("AlbumOutput"), QStringLiteral("Create Output Album"), FAlbumFileName,
            &naming, &convert, outputType, createAutorunInf, exeName, outputFolder))
        return;
    const QString documentName = AppendToFileExt(QFileInfo(FAlbumFileName).fileName(), QStringLiteral("r"));
    TAlbumDeployer* deployer = nullptr;
    // A file set uses the fixed player name; any other output type builds an executable with the
    // name and autorun choice from the dialog.
    if (outputType == otFileSet)
        deployer = new TFileSetAlbumDeployer(GetProgramFolder(), GetApplicationExeName(), outputFolder,
            QStringLiteral("lumo.exe"), documentName, FAlbum.get(), &convert, &naming);
    else
        deployer = new TExeAlbumDeployer(GetProgramFolder(), GetApplicationExeName(), outputFolder, exeName,
            documentName, FAlbum.get(), &convert, &naming, createAutorunInf);
    // The smart pointer takes over the deployer, which the code below uses through the raw pointer
    // while task holds it.
    auto task = ComPtr<IExecutableCode>::Adopt(deployer);
    deployer->SetSourceDocument(FAlbumFileName);
    deployer->SetReplaceQuestion(ReplaceQuestionBox(outputFolder));
    // Any nonzero result ends the command without the completion box.
    if (ExecuteWithProgress(QStringLiteral("Creating output album"), task, 3, TDesignHandlerObject::CustomizeForm) != 0)
        return;
    const QString folder = RemoveTrailingBackslash(outputFolder);
    // The folder is opened only when the completion box returns true.
    if (ShowOutputCompletion(QStringLiteral("The output album has been saved to the following folder:"), folder, true))
        ExploreFolder(folder);
}

void TAlbumEditorForm::AddShows()
{
    SlideShowOpenDialog->FileName.clear();
    // With multiple selection, each chosen file becomes a row.
    if (SlideShowOpenDialog->Execute(this))
        AddShowFiles(SlideShowOpenDialog->Files);
}

void TAlbumEditorForm::AddShowFiles(const QStringList& files)
{
    for (const QString& file : files) {
        // A name the album could never write is refused before it becomes a row.
        CheckAlbumFileName(file);
        const QFileInfo info(file);
        // The slide show folder follows the last file added.
        SetSlideShowFolder(info.absolutePath());
        // The caption starts as the name without its folder and last extension; for example,
        // trip.v1.ss gives trip.v1.
        AddRow(file, info.completeBaseName(), QString());
    }
    // With nothing selected, the first row gets the focus so that the row commands apply.
    if (AlbumTreeList->selectedItems().isEmpty() && AlbumTreeList->topLevelItemCount() > 0)
        AlbumTreeList->setCurrentItem(AlbumTreeList->topLevelItem(0));
    if (!files.isEmpty())
        SetModified(true);
}

void TAlbumEditorForm::RemoveShows()
{
    // TreeListDeleteSelected returns true only when rows were deleted.
    if (TreeListDeleteSelected(AlbumTreeList))
        SetModified(true);
    UpdateRowCommands();
}

void TAlbumEditorForm::MoveShow(int direction)
{
    // FLoading hides the move's row insertion from the rowsInserted handler; the returned result
    // decides instead.
    const bool loading = std::exchange(FLoading, true);
    const bool moved = TreeListMoveFocused(AlbumTreeList, direction);
    FLoading = loading;
    if (moved)
        SetModified(true);
}

void TAlbumEditorForm::EditSettings()
{
    if (ExecuteAlbumSettings(FAlbum.get(), this))
        SetModified(true);
}

void TAlbumEditorForm::EditSound()
{
    TSoundProperties sound;
    // The dialog edits a copy; the album changes only when the dialog is accepted and the copy
    // differs.
    sound.Assign(FAlbum->BackgroundSoundProperties());
    if (!ExecutePlaylistEditor(this, QStringLiteral("Background Playlist"), sound))
        return;
    if (!sound.IsEqual(FAlbum->BackgroundSoundProperties())) {
        FAlbum->SetBackgroundSoundProperties(&sound);
        SetModified(true);
    }
}

void TAlbumEditorForm::PlayShow()
{
    const TdxTreeListNode* node = AlbumTreeList->currentItem();
    if (!node)
        return;
    // Plays the current row's show file directly, without the album checks.
    PlayShowFile(FullScreenKey, RowShowFile(node), FTransitionLibraries, GetStandardFilterGraphCollection());
}

void TAlbumEditorForm::ImageButtonClick(TdxTreeListNode* node, int button)
{
    if (!node)
        return;
    // Runs through RunCommand so that a refused file name shows an error box; buttons 0 and 1
    // choose an image, and any other button clears it.
    RunCommand([this, node, button] {
        if (button == 0)
            ChooseImageFile(node);
        else if (button == 1)
            ChooseSlideImage(node);
        else
            ClearImage(node);
    });
}

void TAlbumEditorForm::ChooseImageFile(TdxTreeListNode* node)
{
    ImageOpenDialog->FileName.clear();
    if (!ImageOpenDialog->Execute(this))
        return;
    // A refused name throws before the folder or the row changes.
    CheckAlbumFileName(ImageOpenDialog->FileName);
    SetImageFolder(QFileInfo(ImageOpenDialog->FileName).absolutePath());
    SetRowImageFile(node, ImageOpenDialog->FileName);
    SetModified(true);
}

void TAlbumEditorForm::ChooseSlideImage(TdxTreeListNode* node)
{
    // The selector starts from the row's current image and may change imageName.
    QString imageName = RowImageFile(node);
    if (!ExecuteSlideListSelector(RowShowFile(node), imageName, this))
        return;
    CheckAlbumFileName(imageName);
    SetRowImageFile(node, imageName);
    SetModified(true);
}

void TAlbumEditorForm::ClearImage(TdxTreeListNode* node)
{
    // Clearing an image that is already empty changes nothing and leaves the modified mark alone.
    if (RowImageFile(node).isEmpty())
        return;
    SetRowImageFile(node, QString());
    SetModified(true);
}

// ---- Window -----------------------------------------------------------------------------------

void TAlbumEditorForm::closeEvent(QCloseEvent* event)
{
    // When the query is declined, the window stays open.
    if (!CloseAlbumQuery()) {
        event->ignore();
        return;
    }
    TSizeableGripDialogForm::closeEvent(event);
}

void TAlbumEditorForm::reject()
{
    // Esc and the close box end here: unsaved changes are asked about first.
    if (CloseAlbumQuery())
        TSizeableGripDialogForm::reject();
}

void ExecuteAlbumEditor(const QString& FileName, QWidget* Owner, ITransitionLibraryList* TransitionLibraries)
{
    TAlbumEditorForm form(Owner, TransitionLibraries);
    // A fresh form is unmodified, so CloseAlbumQuery passes without asking and the file is loaded;
    // a load failure leaves the unnamed album.
    if (!FileName.isEmpty() && form.CloseAlbumQuery())
        form.LoadAlbum(FileName);
    // The form lives on the stack, and its destructor stores the window position and folders after
    // exec returns.
    form.exec();
}

void ConnectAlbumEditor(TMainForm* MainForm)
{
    QAction* album = MainForm->Action(QStringLiteral("Album..."));
    // The main window's Album... action opens an empty editor, while OnOpenAlbum opens the editor
    // on a given file.
    album->setEnabled(true);
    QObject::connect(album, &QAction::triggered, MainForm,
        [MainForm] { ExecuteAlbumEditor(QString(), MainForm, MainForm->TransitionLibraries()); });
    MainForm->OnOpenAlbum = [MainForm](const QString& fileName) {
        ExecuteAlbumEditor(fileName, MainForm, MainForm->TransitionLibraries());
    };
}
