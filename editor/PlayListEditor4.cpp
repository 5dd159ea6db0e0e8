/*
 * Implements the playlist editor form. The constructor sets up a sound-file dialog, a preview
 * player, the grid with its data source and delegate, the buttons and a 100 ms position timer,
 * then restores placement and published properties from the registry. ExecutePlaylistEditor loads
 * the caller's TSoundProperties into the data source's working copy, runs the form modally or
 * through PlaylistEditorModalRun, and writes back only on accept. Grid keys, buttons and drag and
 * drop call the command methods, which change the working copy and then refresh durations and the
 * caption. The destructor stops the player and saves placement and properties whatever the modal
 * result was.
 */
#include "editor/PlayListEditor4.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvFormPosition.h"
#include "editor/FileProperties.h"
#include "editor/GeneralSettings.h"
#include "foundation/media/QvMediaInfo.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "playback/QvDirectShowPlayer3.h"
#include "playback/StandardFilterGraphCollection.h"
#include "viewer/Common.h"

using SlideShow4::TPlaylistItem;

// Empty unless something assigns it, in which case ExecutePlaylistEditor calls it instead of exec.
std::function<int(TPlayListEditor4Form& form)> PlaylistEditorModalRun;

namespace {

const QString PlayListEditorSection = QStringLiteral("PlayListEditor");
const QString SoundFileMask = QStringLiteral("*.mp3;*.wma;*.wav;*.mid;*.midi");
// These columns are shown whatever FVisibleColumns holds.
constexpr TPlaylistColumns FixedColumns { clFileName, clLength };

// The name as a message can show it: control characters become "?".
QString PrintableName(QString name)
{
    // The name arrives by value, so the loop edits a copy. Only Other_Control characters are
    // replaced: "a\nb.mp3" becomes "a?b.mp3".
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return name;
}

} // namespace

// ---- TPlayListEditor4Form -----------------------------------------------------------------------------

const TTypeInfo* TPlayListEditor4Form::StaticClassInfo()
{
    using F = TPlayListEditor4Form;
    // The function-local static is built once, on the first call, and shared by every form. It
    // names the two published properties with their getter and setter.
    static const TTypeInfo info = TClassInfoBuilder<F>("TPlayListEditor4Form")
                                      .Property("SoundFolder", &F::SoundFolder, &F::SetSoundFolder)
                                      .Property("VisibleColumns", &F::VisibleColumns, &F::SetVisibleColumns)
                                      .Build();
    return &info;
}

TPlayListEditor4Form::TPlayListEditor4Form(QWidget* owner)
    : TSizeableGripDialogForm(owner)
    , FFormPosition(std::make_unique<TFormPositionSettings>())
{
    setObjectName(QStringLiteral("PlayListEditor4Form"));
    setMinimumSize(330, 250);
    resize(560, 340);
    // Parented to the form, so Qt deletes it with the form. It exists before anything can call
    // SetSoundFolder, which writes its InitialDir.
    FOpenDialog = new TQvFileDialog(dkOpen, this);
    FOpenDialog->Options = ofHideReadOnly | ofAllowMultiSelect | ofPathMustExist | ofFileMustExist;
    // Each %s takes the mask, giving "Sound files (*.mp3;…)|*.mp3;…": the description, a bar, then
    // the pattern.
    FOpenDialog->Filter = Format(QStringLiteral("Sound files (%s)|%s"), { SoundFileMask, SoundFileMask });

    // The player has no Qt owner; the unique_ptr owns it, and the destructor resets it explicitly
    // after stopping it.
    FPlayer = std::make_unique<TQvDirectShowPlayer3>(nullptr);
    FPlayer->SetFilterGraphCollection(GetStandardFilterGraphCollection());
    FPlayer->SetLoop(false);
    FPlayer->SetShuffle(false);
    FPlayer->OnGetMediaDuration
        = [](TObject*, const QString& filePath, double& duration) { duration = GetMediaDuration(filePath); };
    // When the playlist finishes, the button goes back to the play picture.
    FPlayer->OnPlaylistComplete = [this](TObject*) { UpdatePlayButton(); };

    // The grid must exist before ApplyColumnVisibility, which does nothing while Grid is null.
    BuildControls();
    ApplyColumnVisibility();
    UpdatePlayButton();

    // A damaged stored value must not keep the editor from opening.
    try {
        FFormPosition->LoadFromRegistry(RegistryRootKey + PlayListEditorSection, QStringLiteral("FormPosition"));
        // A stored placement is applied only when its width is positive. A zero width, such as
        // Left 0 and Right 0, keeps the size set above.
        if (FFormPosition->Right() > FFormPosition->Left())
            FFormPosition->ApplyToForm(this);
        LoadPropsFromRegistry(RegistryRootKey, PlayListEditorSection, this);
    } catch (const std::exception&) {
    }

    // Parented to the form. It ticks every 100 ms for the form's whole life, whether or not
    // anything plays.
    PositionTimer = new QTimer(this);
    PositionTimer->setInterval(100);
    connect(PositionTimer, &QTimer::timeout, this, &TPlayListEditor4Form::PositionTimerTick);
    PositionTimer->start();
}

TPlayListEditor4Form::~TPlayListEditor4Form()
{
    // The timer stops first so that no tick can reach the player after the reset below.
    PositionTimer->stop();
    try {
        // A failing Stop must not prevent the settings from being saved.
        FPlayer->Stop();
    } catch (const std::exception&) {
    }
    FPlayer.reset();
    // This runs after Cancel as well as after OK, so the placement and the two properties are kept
    // either way.
    try {
        FFormPosition->ReadFromForm(this);
        FFormPosition->SaveToRegistry(RegistryRootKey + PlayListEditorSection, QStringLiteral("FormPosition"));
        SavePropsToRegistry(RegistryRootKey, PlayListEditorSection, this);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

void TPlayListEditor4Form::BuildControls()
{
    DataSource = new TPlaylistDataSource(this);
    Grid = new TPlaylistGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(DataSource);
    Grid->setItemDelegate(new TPlaylistGridDelegate(Grid));
    // One width per column in TPlaylistColumn order. The array is sized by PlaylistColumnCount, so
    // a surplus initialiser fails to compile and a missing one is zero.
    const int widths[PlaylistColumnCount] = { 140, 90, 70, 90, 90, 75, 75, 160 };
    for (int column = 0; column < PlaylistColumnCount; ++column)
        Grid->setColumnWidth(column, widths[column]);
    Grid->OnAdd = [this] { AddCommand(); };
    Grid->OnRemove = [this] { RemoveSelected(); };
    // Direction 0 moves the focused entry up and 1 moves it down, the same values the arrow
    // buttons pass.
    Grid->OnMove = [this](int direction) { MoveFocused(direction); };
    Grid->OnShellMenu = [this](int row, const QPoint& pos) { ShowShellMenu(row, pos); };
    Grid->OnDragOver = [this](QObject* source, int x, int y, bool& accept) { GridDragOver(source, x, y, accept); };
    Grid->OnDragDrop = [this](QObject* source, int x, int y) { GridDragDrop(source, x, y); };
    // WM_USER+100: the caption follows edited times once the edit is through.
    connect(DataSource, &TPlaylistDataSource::TimesEdited, this,
        [this] { QMetaObject::invokeMethod(this, &TPlayListEditor4Form::UpdateCaption, Qt::QueuedConnection); });

    AddButton = new QPushButton(QStringLiteral("Add..."), this);
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    UpButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    UpButton->setToolTip(QStringLiteral("Move Up"));
    DownButton = new QToolButton(this);
    DownButton->setArrowType(Qt::DownArrow);
    DownButton->setToolTip(QStringLiteral("Move Down"));
    ColumnsButton = new QPushButton(QStringLiteral("Columns..."), this);
    connect(AddButton, &QPushButton::clicked, this, &TPlayListEditor4Form::AddCommand);
    connect(RemoveButton, &QPushButton::clicked, this, &TPlayListEditor4Form::RemoveSelected);
    connect(UpButton, &QToolButton::clicked, this, [this] { MoveFocused(0); });
    connect(DownButton, &QToolButton::clicked, this, [this] { MoveFocused(1); });
    connect(ColumnsButton, &QPushButton::clicked, this, &TPlayListEditor4Form::EditColumns);

    auto* side = new QVBoxLayout;
    side->addWidget(AddButton);
    side->addWidget(RemoveButton);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(UpButton);
    arrows->addWidget(DownButton);
    arrows->addStretch();
    side->addLayout(arrows);
    side->addStretch();
    side->addWidget(ColumnsButton);

    auto* top = new QHBoxLayout;
    top->addWidget(Grid, 1);
    top->addLayout(side);

    RepeatCheckBox = new QCheckBox(QStringLiteral("&Repeat playlist"), this);
    ShuffleCheckBox = new QCheckBox(QStringLiteral("Random &order"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    // The default button answers Enter, so Enter accepts the dialog.
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(RepeatCheckBox);
    bottom->addWidget(ShuffleCheckBox);
    bottom->addStretch();
    bottom->addWidget(OKButton);
    bottom->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(BuildPlayerBar());
    layout->addLayout(bottom);
}

QWidget* TPlayListEditor4Form::BuildPlayerBar()
{
    auto* bar = new QWidget(this);
    PlayButton = new QToolButton(bar);
    PlayButton->setObjectName(QStringLiteral("PlayButton"));
    StopButton = new QToolButton(bar);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    StopButton->setToolTip(QStringLiteral("Stop"));
    PositionLabel = new QLabel(FormatDuration(0, false), bar);
    PositionLabel->setObjectName(QStringLiteral("PositionLabel"));
    PositionBar = new QSlider(Qt::Horizontal, bar);
    PositionBar->setObjectName(QStringLiteral("PositionBar"));
    // The bar holds a percentage of the current item's duration, from 0 to 100.
    PositionBar->setRange(0, 100);
    connect(PlayButton, &QToolButton::clicked, this, &TPlayListEditor4Form::PlayPause);
    connect(StopButton, &QToolButton::clicked, this, &TPlayListEditor4Form::StopPlaying);
    // WM_USER+101: a move by the user seeks once the event that moved the bar is through.
    auto postSeek = [this] {
        // valueChanged also fires when PositionTimerTick sets the value. FMovingBar is true then,
        // so the timer's own moves never seek.
        if (!FMovingBar)
            QMetaObject::invokeMethod(this, &TPlayListEditor4Form::SeekToBar, Qt::QueuedConnection);
    };
    connect(PositionBar, &QSlider::valueChanged, this, postSeek);
    // A drag seeks where it is let go.
    connect(PositionBar, &QSlider::sliderReleased, this, postSeek);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PlayButton);
    layout->addWidget(StopButton);
    layout->addWidget(PositionBar, 1);
    layout->addWidget(PositionLabel);
    return bar;
}

void TPlayListEditor4Form::SetSoundFolder(const QString& value)
{
    // The folder also becomes where the open dialog starts next time.
    FSoundFolder = value;
    FOpenDialog->InitialDir = value;
}

void TPlayListEditor4Form::SetVisibleColumns(TPlaylistColumns value)
{
    FVisibleColumns = value * OptionalPlaylistColumns;
    ApplyColumnVisibility();
}

void TPlayListEditor4Form::ApplyColumnVisibility()
{
    if (!Grid)
        return;
    for (int column = 0; column < PlaylistColumnCount; ++column) {
        const auto value = TPlaylistColumn(column);
        // A column is hidden only when it is neither fixed nor in FVisibleColumns. With the
        // default {clVolume, clLocation}, Volume is shown and Fade In is hidden.
        Grid->setColumnHidden(column, !FixedColumns.Contains(value) && !FVisibleColumns.Contains(value));
    }
}

void TPlayListEditor4Form::LoadSoundProperties(const TSoundProperties& soundProperties)
{
    // Repainting is off while the copy is replaced, then switched back on once the rows and
    // caption are ready.
    Grid->setUpdatesEnabled(false);
    DataSource->Playlist()->Assign(soundProperties.PlaylistCollection());
    DataSource->DataChanged();
    // Runs after DataChanged so the rows it refreshes already exist; it measures only entries
    // whose Duration is 0.
    DataSource->FillMissingDurations();
    UpdateCaption();
    Grid->setUpdatesEnabled(true);
    RepeatCheckBox->setChecked(soundProperties.AutoRepeat());
    ShuffleCheckBox->setChecked(soundProperties.AutoShuffle());
}

void TPlayListEditor4Form::SaveSoundProperties(TSoundProperties& soundProperties) const
{
    // Only the working copy and the check boxes are written; the player and grid keep nothing of
    // their own.
    soundProperties.SetPlaylistCollection(DataSource->Playlist());
    soundProperties.SetAutoRepeat(RepeatCheckBox->isChecked());
    soundProperties.SetAutoShuffle(ShuffleCheckBox->isChecked());
}

void TPlayListEditor4Form::SetTitle(const QString& title)
{
    FTitle = title;
    UpdateCaption();
}

void TPlayListEditor4Form::UpdateCaption()
{
    // With title "Intro" and no positive play total, the caption is "Sound - Intro". With play 200
    // s and file 240 s, it is "Sound - Intro, 03:20 (04:00)".
    QString caption = Format(QStringLiteral("Sound - %s"), { FTitle });
    const QString sums = FormatPlayLength(DataSource->TotalPlayDuration(), DataSource->TotalDuration());
    if (!sums.isEmpty())
        caption = Format(QStringLiteral("%s, %s"), { caption, sums });
    setWindowTitle(caption);
}

void TPlayListEditor4Form::showEvent(QShowEvent* event)
{
    TSizeableGripDialogForm::showEvent(event);
    // std::exchange returns the old flag and sets it, so only the first show focuses row 0, and
    // later shows keep the user's focus.
    if (!std::exchange(FFocusedOnShow, true) && DataSource->Playlist()->Count() > 0)
        FocusEntry(0);
}

TPlaylistItem* TPlayListEditor4Form::FocusedEntry() const
{
    return static_cast<TPlaylistItem*>(GridGetFocusedItem(Grid, DataSource->Playlist()));
}

void TPlayListEditor4Form::FocusEntry(int row)
{
    GridFocusItem(Grid, DataSource->Playlist(), DataSource->Entry(row), false);
}

// ---- Commands -----------------------------------------------------------------------------------------

void TPlayListEditor4Form::AddCommand()
{
    // Clearing first makes Files hold only this run's choice, so a cancelled run adds nothing from
    // the previous one.
    FOpenDialog->FileName.clear();
    FOpenDialog->Files.clear();
    if (FOpenDialog->Execute(this))
        AddFiles(FOpenDialog->Files);
}

void TPlayListEditor4Form::AddFiles(const QStringList& fileNames)
{
    // An empty list changes nothing, not even the sound folder.
    if (fileNames.isEmpty())
        return;
    QStringList refused;
    TPlaylistItem* first = nullptr;
    for (const QString& fileName : fileNames) {
        // A show keeps each file name on one line; such a name could never be saved.
        if (!IsStorableSoundFileName(fileName)) {
            refused.append(PrintableName(fileName));
            continue;
        }
        // New entries are appended, and the first accepted one gets the focus.
        TPlaylistItem* entry = DataSource->Playlist()->AddFile(fileName);
        if (!first)
            first = entry;
    }
    DataSource->DataChanged();
    if (first)
        FocusEntry(first->Index());
    // The folder comes from the first name given, even when that name was refused.
    SetSoundFolder(QFileInfo(fileNames.first()).absolutePath());
    DataSource->FillMissingDurations();
    UpdateCaption();
    if (!refused.isEmpty())
        MessageDlg(QStringLiteral("These file names hold a line break or another control character, which a "
                                  "show cannot store; they were not added:\n%1")
                       .arg(refused.join(QLatin1Char('\n'))),
            TMsgDlgType::mtWarning, mbOK);
}

void TPlayListEditor4Form::RemoveSelected()
{
    GridDeleteSelectedItems(Grid, DataSource->Playlist());
    DataSource->FillMissingDurations();
    UpdateCaption();
}

void TPlayListEditor4Form::MoveFocused(int direction)
{
    GridMoveFocusedItem(Grid, DataSource->Playlist(), direction);
}

void TPlayListEditor4Form::GridDragOver(QObject* source, int x, int y, bool& accept)
{
    ::GridDragOver(source, Grid, x, y, accept);
}

void TPlayListEditor4Form::GridDragDrop(QObject* source, int x, int y)
{
    ::GridDragDrop(source, Grid, x, y, DataSource->Playlist());
}

void TPlayListEditor4Form::EditColumns()
{
    TPlaylistColumns visible = FVisibleColumns;
    if (ExecutePlaylistColumns(OptionalPlaylistColumns, visible, this))
        SetVisibleColumns(visible);
}

void TPlayListEditor4Form::ShowShellMenu(int row, const QPoint& globalPos)
{
    // No menu appears for a row without an entry or for a file that no longer exists.
    const TPlaylistItem* entry = DataSource->Entry(row);
    if (!entry || !QFileInfo(entry->FileName()).isFile())
        return;
    // The desktop's own actions on the file: open it with its program, or show its properties.
    const QString fileName = entry->FileName();
    // The menu lives on the stack and exec blocks until it closes. Each action captures the file
    // name by value.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this, [fileName] { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); });
    menu.addAction(QStringLiteral("Properties"), this, [fileName] { ShowItemProperties({ fileName }); });
    menu.exec(globalPos);
}

// ---- Preview player ---------------------------------------------------------------------------------

void TPlayListEditor4Form::RunPlayerCommand(const std::function<void()>& command)
{
    // A failing command is shown to the user. Either way the play button is refreshed, so its
    // picture matches the player's state afterwards.
    try {
        command();
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
    UpdatePlayButton();
}

void TPlayListEditor4Form::PlayPause()
{
    RunPlayerCommand([this] {
        // State 0 starts the focused entry afresh, state 1 resumes with Play, and any other state
        // pauses.
        switch (FPlayer->GetState()) {
        case 0:
            PlayFocused();
            break;
        case 1:
            FPlayer->Play();
            break;
        default:
            FPlayer->Pause();
            break;
        }
    });
}

void TPlayListEditor4Form::PlayFocused()
{
    const TPlaylistItem* entry = FocusedEntry();
    if (!entry) {
        FPlayer->Stop();
        return;
    }
    // A one-item collection carries only the focused entry to the player. Fades and times are
    // divided by 1000, so 2500 becomes 2.5, while Duration is copied unchanged.
    QvPlaylistCollection::TPlaylistCollection single;
    QvPlaylistCollection::TPlaylistItem* item = single.Add();
    item->SetFileName(entry->FileName());
    item->SetVolumePercent(entry->VolumePercent());
    item->SetFadeInDuration(entry->FadeInDuration() / 1000.0);
    item->SetFadeOutDuration(entry->FadeOutDuration() / 1000.0);
    item->SetStartTime(entry->StartTime() / 1000.0);
    item->SetEndTime(entry->EndTime() / 1000.0);
    item->Duration = entry->Duration;
    FPlayer->SetPlaylistItem(item);
    // -1 matches no second, so the next tick rewrites the label even if it shows the same second
    // as before.
    FShownSecond = -1;
    FPlayer->Play();
}

void TPlayListEditor4Form::StopPlaying()
{
    RunPlayerCommand([this] { FPlayer->Stop(); });
}

void TPlayListEditor4Form::UpdatePlayButton()
{
    // Only state 2 shows the pause picture; every other state shows play.
    FShowsPause = FPlayer->GetState() == 2;
    PlayButton->setIcon(style()->standardIcon(FShowsPause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    PlayButton->setToolTip(FShowsPause ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void TPlayListEditor4Form::PositionTimerTick()
{
    const double position = FPlayer->GetCurrentPosition();
    const double duration = FPlayer->GetCurrentDuration();
    // A negative position counts as 0, and the label changes only when the whole second changes.
    const int second = int(std::floor(std::max(position, 0.0)));
    if (second != FShownSecond) {
        FShownSecond = second;
        PositionLabel->setText(FormatDuration(second, false));
    }
    // While the user holds the slider the label still updates, but the bar is left where the user
    // put it.
    if (PositionBar->isSliderDown())
        return;
    FMovingBar = true;
    // For example, 45 s of 180 s sets the bar to 25. A duration of 0 or less sets it to 0.
    PositionBar->setValue(duration > 0 ? int(Round(position * 100.0 / duration)) : 0);
    FMovingBar = false;
}

void TPlayListEditor4Form::SeekToBar()
{
    if (PositionBar->isSliderDown())
        return;
    RunPlayerCommand([this] {
        // The inverse of the timer's percentage: bar 25 with a duration of 180 s seeks to 45 s.
        FPlayer->SetCurrentPosition(FPlayer->GetCurrentDuration() * PositionBar->value() / 100.0);
    });
}

// ---- Entry point --------------------------------------------------------------------------------------

bool ExecutePlaylistEditor(QWidget* owner, const QString& title, TSoundProperties& soundProperties)
{
    // The form lives on the stack, so its destructor saves settings on return whether the user
    // chose OK or Cancel.
    TPlayListEditor4Form form(owner);
    SetDefaultGuiFont(&form);
    form.LoadSoundProperties(soundProperties);
    form.SetTitle(title);
    const int result = PlaylistEditorModalRun ? PlaylistEditorModalRun(form) : form.exec();
    if (result != QDialog::Accepted)
        return false;
    form.SaveSoundProperties(soundProperties);
    return true;
}
