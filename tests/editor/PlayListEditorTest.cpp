// The playlist editor on real WAV and MP3 files made by GStreamer's encoders: lengths and caption,
// edits, the keys and drag and drop, the columns and what persists, OK and Cancel, and the preview
// player playing into a fakesink.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>

#include <cmath>

#include "controls/editors/QvCxEditors.h"
#include "editor/GeneralSettings.h"
#include "editor/PlayListEditor4.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/registry/Registry.h"
#include "playback/QvDirectShowPlayer3.h"
#include "tests/playback/SoundTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using SlideShow4::TPlaylistItem;

// The sound files are made once for the test suite, outside the tests' sandboxes.
struct SoundFiles {
    // A low rate keeps the 200-second files small and quick to encode.
    static constexpr int kRate = 8000;
    // Removed with its files when the SoundFiles object is destroyed, which TearDownTestSuite does
    // by resetting soundFiles.
    QTemporaryDir dir;
    QString wav200, mp3200, wav5;
    // Encodes three files, two of 200 seconds and one of 5 seconds; the tests' expected lengths
    // (03:20, and 06:45 for 5 + 200 + 200) rest on these durations.
    SoundFiles()
    {
        wav200 = dir.filePath(QStringLiteral("long.wav"));
        mp3200 = dir.filePath(QStringLiteral("long.mp3"));
        wav5 = dir.filePath(QStringLiteral("short.wav"));
        soundtest::Encode(wav200, 200, QStringLiteral("wavenc"), kRate);
        // The MP3 pipeline passes lamemp3enc's output through xingmux, which adds a Xing header to
        // the stream; the tests expect the same 03:20 length for this file as for the WAV.
        soundtest::Encode(mp3200, 200, QStringLiteral("lamemp3enc ! xingmux"), kRate);
        soundtest::Encode(wav5, 5, QStringLiteral("wavenc"), kRate);
    }
};

// Empty outside the suite; built by SetUpTestSuite and released by TearDownTestSuite.
std::unique_ptr<SoundFiles> soundFiles;

// Dereferences without a check, so it may only be called while the suite is set up, that is, from
// inside a PlayListEditorTest test.
const SoundFiles& Sounds()
{
    return *soundFiles;
}

class PlayListEditorTest : public testsupport::SandboxTest {
protected:
    // Runs once per suite, so the costly encoding is shared by every test of the fixture instead
    // of being repeated per test.
    static void SetUpTestSuite() { soundFiles = std::make_unique<SoundFiles>(); }
    static void TearDownTestSuite() { soundFiles.reset(); }
    void SetUp() override
    {
        // GStreamer's fakesink with sync=true discards the audio but still follows the clock, so
        // preview playback advances in real time without a sound device; the position checks, such
        // as "00:01" after a second, depend on this.
        qputenv("TESSARO_AUDIO_SINK", "fakesink sync=true");
        // Every message box is recorded and answered OK at once, so no modal box blocks a test and
        // tests can count what was said.
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return int(mrOk);
        });
        // Stops the test early when encoding produced an empty or absent file, instead of failing
        // later on lengths.
        ASSERT_GT(QFileInfo(Sounds().wav200).size(), 0) << "GStreamer made no WAV file";
        ASSERT_GT(QFileInfo(Sounds().mp3200).size(), 0) << "GStreamer made no MP3 file";
    }
    void TearDown() override
    {
        // The hooks are lambdas that capture the finished test's locals by reference; clearing
        // them keeps a later call from reaching dead variables.
        PlaylistEditorModalRun = nullptr;
        PlaylistColumnsModalRun = nullptr;
        TQvFileDialog::ModalRun = nullptr;
        SetMessageHook(previousHook);
    }

    // Times are in milliseconds; an end of 0 plays to the file's end, so a start of 10000 on a
    // 200-second file gives 190 seconds to play.
    static TPlaylistItem* AddEntry(TSoundProperties& sound, const QString& file, int startMs = 0, int endMs = 0)
    {
        TPlaylistItem* item = sound.PlaylistCollection()->AddFile(file);
        item->SetStartTime(startMs);
        item->SetEndTime(endMs);
        return item;
    }
    // Reads the display text, the formatted value a user sees, not the stored number.
    static QString Cell(TPlayListEditor4Form& form, int row, TPlaylistColumn column)
    {
        return form.DataSource->index(row, column).data().toString();
    }
    // The file name column in model row order, used to check the order after adds, moves, deletes
    // and drops.
    static QStringList Names(TPlayListEditor4Form& form)
    {
        QStringList names;
        for (int row = 0; row < form.DataSource->rowCount(); ++row)
            names << Cell(form, row, clFileName);
        return names;
    }
    // The text line of the cell editor that is open.
    static QLineEdit* CellEditorLine(TPlayListEditor4Form& form)
    {
        // Cell editors are spin-box based widgets created on the grid's viewport; with no cell
        // being edited this yields null.
        auto* editor = form.Grid->viewport()->findChild<QAbstractSpinBox*>();
        return editor ? editor->findChild<QLineEdit*>() : nullptr;
    }
    // A loaded editor, shown, as ExecutePlaylistEditor prepares it.
    std::unique_ptr<TPlayListEditor4Form> OpenEditor(const TSoundProperties& sound)
    {
        // The title set here gives captions their "Sound - Background Playlist" prefix.
        auto form = std::make_unique<TPlayListEditor4Form>();
        form->LoadSoundProperties(sound);
        form->SetTitle(QStringLiteral("Background Playlist"));
        form->show();
        form->activateWindow();
        // Keys sent with QTest go to the grid, and the row colours depend on whether it has focus.
        form->Grid->setFocus();
        return form;
    }

    TMessageHook previousHook;
    QStringList messages;
};

// Traced: 190 of 200 shows both times; 200 and 200.4 both round to 200, so one time; a play of 0,
// or of 0.4 rounding to 0, gives empty text; 3725 seconds is 1 h 2 min 5 s and adds an hour field;
// 59.5 rounds up to 60, shown as "01:00".
TEST(PlayListEditorRules, LengthText)
{
    struct Case {
        double play, duration;
        const char* text;
    } cases[] = {
        { 190, 200, "03:10 (03:20)" },
        { 200, 200.4, "03:20" }, // both to the nearest second
        { 0, 200, "" },
        { 0.4, 0.4, "" },
        { 3725, 3725, "01:02:05" },
        { 59.5, 59.6, "01:00" },
    };
    // The streamed values name the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(FormatPlayLength(c.play, c.duration), QLatin1String(c.text)) << c.play << " " << c.duration;
}

// With a duration of 200 s and a start of 10 s the play is 190; an end of 5 s before that start
// clamps to 0 rather than going negative; an end of 60 s gives 60 − 10 = 50.
TEST(PlayListEditorRules, PlayDurationOfAnEntry)
{
    SlideShow4::TPlaylistCollection playlist;
    TPlaylistItem* item = playlist.AddFile(QStringLiteral("a.wav"));
    item->Duration = 200;
    item->SetStartTime(10000);
    EXPECT_DOUBLE_EQ(EditorPlayDuration(item), 190);
    item->SetEndTime(5000); // before the start
    EXPECT_DOUBLE_EQ(EditorPlayDuration(item), 0);
    item->SetEndTime(60000);
    EXPECT_DOUBLE_EQ(EditorPlayDuration(item), 50);
    // Non-ASCII letters and spaces are accepted in a name; a newline or a tab makes it unstorable.
    EXPECT_TRUE(IsStorableSoundFileName(QStringLiteral("/music/Straße 1.mp3")));
    EXPECT_FALSE(IsStorableSoundFileName(QStringLiteral("/music/a\nb.mp3")));
    EXPECT_FALSE(IsStorableSoundFileName(QStringLiteral("/music/a\tb.mp3")));
}

// The caption sums all entries: plays 190 + 190 + 0 = 380 s (06:20) over durations 3 × 200 = 600 s
// (10:00).
TEST_F(PlayListEditorTest, LengthsAndCaptionOfRealFiles)
{
    TSoundProperties sound;
    AddEntry(sound, Sounds().wav200, 10000);
    AddEntry(sound, Sounds().mp3200, 10000);
    // A start of 20 s with an end of 10 s plays nothing, so its length cell is empty.
    AddEntry(sound, Sounds().wav200, 20000, 10000); // ends before it starts
    auto form = OpenEditor(sound);
    EXPECT_EQ(form->FocusedEntry(), form->DataSource->Entry(0)) << "the first entry is focused on show";
    EXPECT_EQ(Cell(*form, 0, clLength), QStringLiteral("03:10 (03:20)"));
    EXPECT_EQ(Cell(*form, 1, clLength), QStringLiteral("03:10 (03:20)"));
    EXPECT_EQ(Cell(*form, 2, clLength), QString());
    EXPECT_EQ(Cell(*form, 0, clFileName), QStringLiteral("long.wav"));
    // The location column shows the absolute folder of the file, while the file name column shows
    // only its name.
    EXPECT_EQ(Cell(*form, 0, clLocation), QFileInfo(Sounds().wav200).absolutePath());
    EXPECT_EQ(Cell(*form, 0, clStartTime), QStringLiteral("00:10"));
    EXPECT_EQ(Cell(*form, 0, clVolume), QStringLiteral("100"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sound - Background Playlist, 06:20 (10:00)"));

    // One entry alone gives the Part's example caption; an empty list only the title.
    TSoundProperties single;
    AddEntry(single, Sounds().wav200, 10000);
    // With no entries the caption has no length part at all.
    EXPECT_EQ(OpenEditor(single)->windowTitle(), QStringLiteral("Sound - Background Playlist, 03:10 (03:20)"));
    EXPECT_EQ(OpenEditor(TSoundProperties())->windowTitle(), QStringLiteral("Sound - Background Playlist"));
}

TEST_F(PlayListEditorTest, OkWritesTheWorkingCopyBackAndCancelKeepsTheCallers)
{
    TSoundProperties sound;
    AddEntry(sound, Sounds().wav200);
    sound.SetAutoRepeat(true);
    // The 5-second file is copied into a new sandbox folder so that adding it changes the folder
    // the editor remembers.
    const QString newFolder = sandbox.FilePath(QStringLiteral("music"));
    QDir().mkpath(newFolder);
    QFile::copy(Sounds().wav5, newFolder + QStringLiteral("/added.wav"));

    // Cancel after adding: the caller's playlist stays, the folder is remembered.
    PlaylistEditorModalRun = [&](TPlayListEditor4Form& form) {
        // The whole 200-second file plays, so the caption shows one time with no total in
        // brackets.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Sound - Background Playlist, 03:20"));
        EXPECT_TRUE(form.RepeatCheckBox->isChecked());
        form.AddFiles({ newFolder + QStringLiteral("/added.wav") });
        return int(QDialog::Rejected);
    };
    // A copy taken with Assign lets IsEqual prove afterwards that Cancel left every property
    // untouched.
    TSoundProperties before;
    before.Assign(&sound);
    // Rejected makes ExecutePlaylistEditor return false; no parent window is needed here.
    EXPECT_FALSE(ExecutePlaylistEditor(nullptr, QStringLiteral("Background Playlist"), sound));
    EXPECT_TRUE(sound.IsEqual(&before));
    // A fresh form reads back the added file's folder, so the folder is kept even though the
    // dialog was cancelled.
    EXPECT_EQ(TPlayListEditor4Form().SoundFolder(), newFolder);

    // OK: the working copy and both check boxes go back.
    PlaylistEditorModalRun = [&](TPlayListEditor4Form& form) {
        form.AddFiles({ newFolder + QStringLiteral("/added.wav") });
        form.RepeatCheckBox->setChecked(false);
        form.ShuffleCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    };
    // Accepted makes it return true and copy the working playlist and both check box states into
    // sound.
    EXPECT_TRUE(ExecutePlaylistEditor(nullptr, QStringLiteral("Background Playlist"), sound));
    ASSERT_EQ(sound.PlaylistCollection()->Count(), 2);
    // The stored entry holds the full path, not the name shown in the grid.
    EXPECT_EQ(sound.PlaylistCollection()->Items(1)->FileName(), newFolder + QStringLiteral("/added.wav"));
    EXPECT_FALSE(sound.AutoRepeat());
    EXPECT_TRUE(sound.AutoShuffle());
}

TEST_F(PlayListEditorTest, EditedValuesAreStoredAsRoundedMilliseconds)
{
    TSoundProperties sound;
    AddEntry(sound, Sounds().wav200);
    auto form = OpenEditor(sound);
    // The five edited columns are made visible before their cell editors are created.
    form->SetVisibleColumns({ clVolume, clFadeIn, clFadeOut, clStartTime, clEndTime });
    TPlaylistItem* entry = form->DataSource->Entry(0);

    // Each value is typed into the cell's own editor, which the delegate then commits.
    QAbstractItemDelegate* delegate = form->Grid->itemDelegate();
    // Creates the editor the delegate gives for the cell, loads the current value, types the text
    // and commits it through setModelData, the same path a user edit takes.
    auto typeInto = [&](TPlaylistColumn column, const QString& text) {
        const QModelIndex index = form->DataSource->index(0, column);
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(delegate->createEditor(form->Grid->viewport(), option, index));
        ASSERT_NE(editor, nullptr) << "no editor for column " << column;
        // Loads the cell's value first, so the time editor has digits to overwrite from the caret.
        delegate->setEditorData(editor.get(), index);
        editor->show();
        editor->setFocus();
        QLineEdit* line = editor->findChild<QLineEdit*>();
        // The time editor overwrites its digits from the caret on; the spins take new text.
        if (qobject_cast<TQvCxMinSecEdit*>(editor.get()))
            line->setCursorPosition(0);
        else
            line->selectAll();
        QTest::keyClicks(editor.get(), text);
        // Commits the typed value to the model, which converts it to the stored milliseconds.
        delegate->setModelData(editor.get(), form->DataSource, index);
    };
    // stored reads the entry's value after the commit; expected is in milliseconds except for
    // volume.
    struct Case {
        TPlaylistColumn column;
        const char* text;
        std::function<int()> stored;
        int expected;
    } cases[] = {
        { clFadeIn, "32.3", [&] { return entry->FadeInDuration(); }, 32300 },
        { clFadeOut, "2.5", [&] { return entry->FadeOutDuration(); }, 2500 },
        { clFadeOut, "1.005", [&] { return entry->FadeOutDuration(); }, 1005 },
        { clVolume, "55", [&] { return int(entry->VolumePercent()); }, 55 },
        { clStartTime, "0130", [&] { return entry->StartTime(); }, 90000 },
        { clEndTime, "0240", [&] { return entry->EndTime(); }, 160000 },
    };
    // Traced: "32.3" seconds becomes 32300 ms and "1.005" exactly 1005; "0130" typed over the time
    // digits reads 01:30, 90000 ms; "0240" reads 02:40, 160000 ms.
    for (const Case& c : cases) {
        typeInto(c.column, QLatin1String(c.text));
        EXPECT_EQ(c.stored(), c.expected) << c.text;
    }
    // A start of 90 s and an end of 160 s leave 70 s of the 200-second file: "01:10 (03:20)".
    EXPECT_EQ(Cell(*form, 0, clLength), QStringLiteral("01:10 (03:20)"));
    // The caption follows the edited times once the posted update has run.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return form->windowTitle() == QStringLiteral("Sound - Background Playlist, 01:10 (03:20)"); }));
}

TEST_F(PlayListEditorTest, KeysAddRemoveAndMove)
{
    TSoundProperties sound;
    auto form = OpenEditor(sound);
    const QString folder = QFileInfo(Sounds().wav5).absolutePath();

    // A: the open dialog, multi-select, in the remembered folder; the first added entry is focused.
    QString seenFolder, seenFilter;
    // Checks how the dialog was set up, then types three quoted names into its file name line, so
    // accepting returns them in that order.
    TQvFileDialog::ModalRun = [&](QFileDialog& dialog) {
        seenFolder = dialog.directory().absolutePath();
        seenFilter = dialog.nameFilters().join(QLatin1Char('|'));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"short.wav\" \"long.mp3\" \"long.wav\""));
        return int(QDialog::Accepted);
    };
    // The open dialog starts in this folder, which seenFolder confirms.
    form->SetSoundFolder(folder);
    QTest::keyClick(form->Grid, Qt::Key_A);
    EXPECT_EQ(seenFolder, folder);
    EXPECT_EQ(seenFilter, QStringLiteral("Sound files (*.mp3 *.wma *.wav *.mid *.midi)"));
    EXPECT_EQ(Names(*form), QStringList({ "short.wav", "long.mp3", "long.wav" }));
    EXPECT_EQ(form->FocusedEntry(), form->DataSource->Entry(0));
    EXPECT_EQ(form->SoundFolder(), folder);
    // 5 + 200 + 200 = 405 s, shown as 06:45; every entry plays whole, so no total is bracketed.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sound - Background Playlist, 06:45"));

    // Alt+Down twice moves the focused entry to the end; Alt+Up once back.
    QTest::keyClick(form->Grid, Qt::Key_Down, Qt::AltModifier);
    // Focus is on short.wav at row 0; two moves take it to row 2, and the moved entry keeps the
    // focus.
    QTest::keyClick(form->Grid, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Names(*form), QStringList({ "long.mp3", "long.wav", "short.wav" }));
    QTest::keyClick(form->Grid, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Names(*form), QStringList({ "long.mp3", "short.wav", "long.wav" }));
    // The focus moved with short.wav back to row 1.
    EXPECT_EQ(form->FocusedEntry(), form->DataSource->Entry(1));

    // Del removes the selected entry and focuses the next one.
    QTest::keyClick(form->Grid, Qt::Key_Delete);
    // short.wav at row 1 is removed and long.wav moves up into row 1, which takes the focus; the
    // caption drops to 400 s, 06:40.
    EXPECT_EQ(Names(*form), QStringList({ "long.mp3", "long.wav" }));
    EXPECT_EQ(form->FocusedEntry(), form->DataSource->Entry(1));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sound - Background Playlist, 06:40"));

    // A while a cell is edited is a letter of the edit, not the add command.
    form->SetVisibleColumns({ clVolume });
    // Counts how often the open dialog would run; each run is cancelled.
    int dialogs = 0;
    // The comma expression counts the call, then yields Rejected.
    TQvFileDialog::ModalRun = [&](QFileDialog&) { return ++dialogs, int(QDialog::Rejected); };
    const QModelIndex volume = form->DataSource->index(0, clVolume);
    form->Grid->setCurrentIndex(volume);
    // Opens the volume cell's editor; Editing() confirms the grid is in edit mode before the key
    // is sent.
    form->Grid->edit(volume);
    ASSERT_TRUE(form->Grid->Editing());
    ASSERT_NE(CellEditorLine(*form), nullptr);
    QTest::keyClick(CellEditorLine(*form), Qt::Key_A);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(PlayListEditorTest, ControlCharactersInFileNamesAreRefused)
{
    TSoundProperties sound;
    auto form = OpenEditor(sound);
    // The valid file after the refused name is still added, and the refusal produces one message.
    form->AddFiles({ QStringLiteral("/music/two\nlines.wav"), Sounds().wav5 });
    EXPECT_EQ(Names(*form), QStringList({ "short.wav" }));
    ASSERT_EQ(messages.size(), 1);
    // The message shows the name with a '?' in place of the newline.
    EXPECT_TRUE(messages.first().contains(QStringLiteral("/music/two?lines.wav"))) << qPrintable(messages.first());
}

TEST_F(PlayListEditorTest, DragAndDropReorders)
{
    TSoundProperties sound;
    for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav" })
        AddEntry(sound, QStringLiteral("/nowhere/") + QLatin1String(name));
    auto form = OpenEditor(sound);
    form->Grid->selectionModel()->clearSelection();
    // Rows 0 and 1 (a.wav and b.wav) are selected as the dragged rows.
    for (int row : { 0, 1 })
        form->Grid->selectionModel()->select(
            form->DataSource->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect target = form->Grid->visualRect(form->DataSource->index(3, 0));

    bool accept = true;
    // Accept is an in-out flag; a drag from the grid onto an unselected row keeps it true.
    form->GridDragOver(form->Grid, target.center().x(), target.center().y(), accept);
    EXPECT_TRUE(accept);
    const QRect selected = form->Grid->visualRect(form->DataSource->index(1, 0));
    form->GridDragOver(form->Grid, selected.center().x(), selected.center().y(), accept);
    EXPECT_FALSE(accept) << "a drop on a dragged row";
    form->GridDragOver(nullptr, target.center().x(), target.center().y(), accept);
    EXPECT_FALSE(accept) << "a drag from elsewhere";

    // Dropping the selected a and b on d's row places them after d: c, d, a, b.
    form->GridDragDrop(form->Grid, target.center().x(), target.center().y());
    EXPECT_EQ(Names(*form), QStringList({ "c.wav", "d.wav", "a.wav", "b.wav" }));
}

TEST_F(PlayListEditorTest, ColumnsAndWhatPersists)
{
    {
        // The scope ends the form's life before its settings are read from the registry below.
        TPlayListEditor4Form form;
        // The form's own choice: Volume and Location besides the two fixed columns.
        for (int column = 0; column < PlaylistColumnCount; ++column)
            EXPECT_EQ(form.Grid->isColumnHidden(column), column != clFileName && column != clLength
                    && column != clVolume && column != clLocation)
                << column;
        // Each offered column is recorded with "+" when checked and "-" when not, in list order.
        QStringList offered;
        PlaylistColumnsModalRun = [&](TPlaylistColumnsForm& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Columns"));
            for (int row = 0; row < dialog.ColumnList->count(); ++row) {
                QListWidgetItem* item = dialog.ColumnList->item(row);
                offered << item->text() + (item->checkState() == Qt::Checked ? "+" : "-");
                // Uncheck everything but "Start Time".
                item->setCheckState(item->text() == QStringLiteral("Start Time") ? Qt::Checked : Qt::Unchecked);
            }
            return int(QDialog::Accepted);
        };
        form.ColumnsButton->click();
        // File Name and Length are not offered, as they are always shown.
        EXPECT_EQ(offered,
            QStringList({ "Volume+", "Fade In-", "Fade Out-", "Start Time-", "End Time-", "Location+" }));
        EXPECT_TRUE(form.VisibleColumns() == TPlaylistColumns({ clStartTime }));
        EXPECT_FALSE(form.Grid->isColumnHidden(clFileName));
        EXPECT_FALSE(form.Grid->isColumnHidden(clLength));
        EXPECT_FALSE(form.Grid->isColumnHidden(clStartTime));
        EXPECT_TRUE(form.Grid->isColumnHidden(clVolume));

        // Cancel changes nothing.
        PlaylistColumnsModalRun = [](TPlaylistColumnsForm& dialog) {
            dialog.ColumnList->item(0)->setCheckState(Qt::Checked);
            return int(QDialog::Rejected);
        };
        form.ColumnsButton->click();
        EXPECT_TRUE(form.VisibleColumns() == TPlaylistColumns({ clStartTime }));
        form.SetSoundFolder(QStringLiteral("/music/best"));
        // The folder and size set here are what the next form must start with.
        form.resize(480, 300);
    }
    // The next editor starts with the choice, the folder and the size, read from "PlayListEditor".
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(RegistryRootKey + QStringLiteral("PlayListEditor")));
    // The visible columns are stored as a bracketed list of column names.
    EXPECT_EQ(registry.ReadString(QStringLiteral("VisibleColumns")), QStringLiteral("[clStartTime]"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("SoundFolder")), QStringLiteral("/music/best"));
    EXPECT_TRUE(registry.KeyExists(RegistryRootKey + QStringLiteral("PlayListEditor\\FormPosition")));
    TPlayListEditor4Form next;
    EXPECT_TRUE(next.VisibleColumns() == TPlaylistColumns({ clStartTime }));
    EXPECT_EQ(next.SoundFolder(), QStringLiteral("/music/best"));
    // The open dialog of a new form starts in the stored folder.
    EXPECT_EQ(next.OpenDialog()->InitialDir, QStringLiteral("/music/best"));
    EXPECT_EQ(next.size(), QSize(480, 300));
    EXPECT_EQ(next.minimumSize(), QSize(330, 250));
}

TEST_F(PlayListEditorTest, RowColoursFollowTheFocus)
{
    TSoundProperties sound;
    AddEntry(sound, QStringLiteral("/nowhere/a.wav"));
    auto form = OpenEditor(sound);
    const QPalette system = QApplication::palette(form->Grid);
    // HSL lightness scaled to 0..240, the range in which the row colours are compared.
    auto luminance = [](const QColor& color) { return int(std::lround(color.toHsl().lightnessF() * 240)); };
    auto expectLighter = [&](const QColor& color, const QColor& from, int by) {
        EXPECT_EQ(luminance(color), std::min(240, luminance(from) + by));
    };
    form->Grid->ApplyRowColors();
    const QPalette focused = form->Grid->palette();
    // Focus is recorded before clearFocus, so the focused-colour checks run only if the grid
    // really had focus when that palette was taken.
    const bool hasFocus = form->Grid->hasFocus();
    form->Grid->clearFocus();
    form->Grid->ApplyRowColors();
    const QPalette unfocused = form->Grid->palette();
    // Without focus, alternate rows are the system base darkened by 10, clamped at 0, and the
    // selection is the button colour lightened by 10 with button text.
    EXPECT_EQ(luminance(unfocused.color(QPalette::AlternateBase)), std::max(0, luminance(system.color(QPalette::Base)) - 10));
    expectLighter(unfocused.color(QPalette::Highlight), system.color(QPalette::Button), 10);
    EXPECT_EQ(unfocused.color(QPalette::HighlightedText), system.color(QPalette::ButtonText));
    if (hasFocus) {
        // With focus, the selection is the system highlight lightened by 40, clamped at 240.
        expectLighter(focused.color(QPalette::Highlight), system.color(QPalette::Highlight), 40);
        EXPECT_EQ(focused.color(QPalette::HighlightedText), system.color(QPalette::HighlightedText));
    }
}

TEST_F(PlayListEditorTest, PreviewPlaysTheFocusedEntry)
{
    TSoundProperties sound;
    AddEntry(sound, Sounds().wav200);
    auto form = OpenEditor(sound);
    TQvDirectShowPlayer3* player = form->Player();
    form->FocusEntry(0);
    EXPECT_FALSE(form->PlayButtonShowsPause());

    form->PlayButton->click();
    EXPECT_EQ(player->GetState(), 2);
    EXPECT_TRUE(form->PlayButtonShowsPause());
    // The position text and the bar move on their own.
    EXPECT_TRUE(testsupport::WaitFor([&] { return form->PositionLabel->text() == QStringLiteral("00:01"); }));

    // Moving the bar seeks: 50 of 100 is the middle of the file.
    form->PositionBar->setValue(50);
    // The bar spans 0..100 over the 200-second file, so 50 seeks to about 100 s, with 5 s allowed
    // for playback running on.
    EXPECT_TRUE(testsupport::WaitFor([&] { return std::abs(player->GetCurrentPosition() - 100) < 5; }));
    // Shortly after the seek to 100 s (01:40) the label shows 01:4x.
    EXPECT_TRUE(testsupport::WaitFor([&] { return form->PositionLabel->text().startsWith(QStringLiteral("01:4")); }));
    // Playback keeps moving the bar on from the seek point.
    EXPECT_GE(form->PositionBar->value(), 50);

    // Play again pauses, and again resumes.
    form->PlayButton->click();
    EXPECT_EQ(player->GetState(), 1);
    EXPECT_FALSE(form->PlayButtonShowsPause());
    form->PlayButton->click();
    EXPECT_EQ(player->GetState(), 2);

    form->StopButton->click();
    EXPECT_EQ(player->GetState(), 0);
    EXPECT_FALSE(form->PlayButtonShowsPause());

    // With no focused entry, play stops instead of playing.
    form->Grid->setCurrentIndex(QModelIndex());
    // Clearing the current index leaves no focused entry for the player to take.
    ASSERT_EQ(form->FocusedEntry(), nullptr);
    form->PlayButton->click();
    EXPECT_EQ(player->GetState(), 0);
    // None of the preview steps may raise a message box.
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));
}

TEST_F(PlayListEditorTest, PreviewButtonFollowsTheEndOfTheEntry)
{
    TSoundProperties sound;
    // Starting at 3 s in a 5-second file leaves 2 s to play, after which the button must leave its
    // pause state and the player stop.
    AddEntry(sound, Sounds().wav5, 3000);
    auto form = OpenEditor(sound);
    form->FocusEntry(0);
    form->PlayButton->click();
    EXPECT_TRUE(form->PlayButtonShowsPause());
    EXPECT_TRUE(testsupport::WaitFor([&] { return !form->PlayButtonShowsPause(); }));
    EXPECT_EQ(form->Player()->GetState(), 0);
}

} // namespace
