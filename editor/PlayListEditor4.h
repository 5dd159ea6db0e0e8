#pragma once
// The playlist editor: TPlayListEditor4Form edits one TSoundProperties (a playlist of sound files
// with per-entry volume, fades, start and end time, and the repeat and random-order flags). The
// grid works on a working copy held by TPlaylistDataSource; the caller's properties change only
// on OK. A built-in sound player plays the focused entry for listening.
//
// The form keeps SoundFolder and VisibleColumns under "PlayListEditor" below the editor's
// registry root and its placement in the sub-key "FormPosition": loaded when it is made, saved
// when it goes (also after Cancel).
//
// GUI thread only: the sound player's events and the position timer run there too.

#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

#include "controls/forms/QvSizeableGripDialog.h"
#include "controls/treelist/EGridUtils.h"
#include "editor/PlaylistColumns.h"
#include "foundation/documents/SlideShow4.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class TFormPositionSettings;
class TQvDirectShowPlayer3;
class TQvFileDialog;

// The columns the user may hide; "File name" and "Length" are always shown.
inline constexpr TPlaylistColumns OptionalPlaylistColumns { clVolume, clFadeIn, clFadeOut, clStartTime, clEndTime,
    clLocation };

// The editor's own play duration of an entry, in seconds: 0 when an end time is set before the
// start time (the entry's times contradict each other), else the entry's GetPlayDuration.
double EditorPlayDuration(const SlideShow4::TPlaylistItem* item);
// The "Length" text of a play duration P and a file duration D (both in seconds, taken to the
// nearest second): empty when P <= 0, "mm:ss" of P, followed by " (mm:ss)" of D when they differ.
QString FormatPlayLength(double playSeconds, double durationSeconds);
// A file name that a show can store on one line: no line break or other control character.
bool IsStorableSoundFileName(const QString& fileName);

// The grid's data source: one row per entry of the working copy it owns, eight columns in
// TPlaylistColumn order.
class TPlaylistDataSource : public TQvGridDataSource {
    Q_OBJECT
public:
    explicit TPlaylistDataSource(QObject* parent = nullptr);
    ~TPlaylistDataSource() override;

    SlideShow4::TPlaylistCollection* Playlist() const { return FPlaylist.get(); }
    SlideShow4::TPlaylistItem* Entry(int row) const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Measures every entry whose Duration is 0 and refreshes its row.
    void FillMissingDurations();
    // Sums over all entries (seconds): the editor's play durations and the file durations.
    double TotalPlayDuration() const;
    double TotalDuration() const;

signals:
    // "Start Time" or "End Time" of an entry was edited.
    void TimesEdited();

private:
    TPlaylistDataSource(SlideShow4::TPlaylistCollection* playlist, QObject* parent);

    std::unique_ptr<SlideShow4::TPlaylistCollection> FPlaylist;
};

// The in-place editors of the grid: a spin for the volume and the fades, minutes and seconds for
// the start and end times.
class TPlaylistGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The grid: even and odd row colours, selection colours that follow the focus, and the keys and
// drag and drop of the editor's commands.
class TPlaylistGrid : public QTableView {
    Q_OBJECT
public:
    explicit TPlaylistGrid(QWidget* parent = nullptr);

    bool Editing() const { return state() == EditingState; }
    void ApplyRowColors();

    // The commands behind the keys: A (add, while no cell is edited), Del (remove), Alt+Up and
    // Alt+Down (move the focused entry; the key is consumed).
    std::function<void()> OnAdd;
    std::function<void()> OnRemove;
    std::function<void(int direction)> OnMove;
    // Right click with Shift on a row (its index).
    std::function<void(int row, const QPoint& globalPos)> OnShellMenu;
    // Drag and drop inside the grid (source, x, y in viewport coordinates).
    std::function<void(QObject* source, int x, int y, bool& accept)> OnDragOver;
    std::function<void(QObject* source, int x, int y)> OnDragDrop;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TPlayListEditor4Form : public TSizeableGripDialogForm, public TObject {
    Q_OBJECT
    TESSARO_PUBLISHED
public:
    explicit TPlayListEditor4Form(QWidget* owner = nullptr);
    // Stops the player and saves the placement and the two properties.
    ~TPlayListEditor4Form() override;
    const char* className() const override { return "TPlayListEditor4Form"; }

    // ---- Published, kept under "PlayListEditor" ----
    QString SoundFolder() const { return FSoundFolder; }
    void SetSoundFolder(const QString& value);
    TPlaylistColumns VisibleColumns() const { return FVisibleColumns; }
    void SetVisibleColumns(TPlaylistColumns value);

    // Copies the properties into the working copy, fills missing durations, sets the check boxes.
    void LoadSoundProperties(const TSoundProperties& soundProperties);
    // Writes the working copy and the check boxes into the properties.
    void SaveSoundProperties(TSoundProperties& soundProperties) const;
    void SetTitle(const QString& title);
    void UpdateCaption();

    // ---- Commands ----
    void AddCommand(); // the open-file dialog, then AddFiles
    void AddFiles(const QStringList& fileNames);
    void RemoveSelected();
    void MoveFocused(int direction); // 0 up, 1 down
    void EditColumns();
    void PlayPause();
    void StopPlaying();
    void GridDragOver(QObject* source, int x, int y, bool& accept);
    void GridDragDrop(QObject* source, int x, int y);

    // ---- Preview ----
    // The timer's step: the position text and bar.
    void PositionTimerTick();
    // The bar was moved by the user: seek there unless the bar is still held.
    void SeekToBar();
    // True while the play button shows the pause picture.
    bool PlayButtonShowsPause() const { return FShowsPause; }

    SlideShow4::TPlaylistItem* FocusedEntry() const;
    void FocusEntry(int row);

    TPlaylistDataSource* DataSource = nullptr;
    TPlaylistGrid* Grid = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;
    QPushButton* ColumnsButton = nullptr;
    QCheckBox* RepeatCheckBox = nullptr;
    QCheckBox* ShuffleCheckBox = nullptr;
    QToolButton* PlayButton = nullptr;
    QToolButton* StopButton = nullptr;
    QLabel* PositionLabel = nullptr;
    QSlider* PositionBar = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QTimer* PositionTimer = nullptr;
    TQvDirectShowPlayer3* Player() const { return FPlayer.get(); }
    TQvFileDialog* OpenDialog() const { return FOpenDialog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildPlayerBar();
    void ApplyColumnVisibility();
    void UpdatePlayButton();
    void RunPlayerCommand(const std::function<void()>& command);
    void PlayFocused();
    void ShowShellMenu(int row, const QPoint& globalPos);

    QString FTitle;
    QString FSoundFolder;
    TPlaylistColumns FVisibleColumns { clVolume, clLocation };
    std::unique_ptr<TFormPositionSettings> FFormPosition;
    std::unique_ptr<TQvDirectShowPlayer3> FPlayer;
    TQvFileDialog* FOpenDialog = nullptr;
    int FShownSecond = -1; // the second the position text shows
    bool FMovingBar = false; // the timer moves the bar
    bool FShowsPause = false;
    bool FFocusedOnShow = false;
};

// Edits soundProperties in the playlist editor titled after title; true on OK, when the playlist
// and the two flags have been written back.
bool ExecutePlaylistEditor(QWidget* owner, const QString& title, TSoundProperties& soundProperties);

// Tests answer the editor through this hook (it receives the loaded form and returns the modal
// result); QDialog::exec runs when it is empty.
extern std::function<int(TPlayListEditor4Form& form)> PlaylistEditorModalRun;
