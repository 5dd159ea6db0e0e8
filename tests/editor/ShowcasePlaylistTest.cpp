// The playlist editor over generated sound files, and its "Choose Columns" dialog, drawn and saved
// as pictures for a person to look at. Saved to $TESSARO_SCREENSHOT_DIR when it is set, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=/tmp
//       build/tests/test_editor --gtest_filter=ShowcasePlaylist.*

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "editor/PlayListEditor4.h"
#include "platform/media/GstMedia.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using editortest::SaveShot;

// A WAV file of silence of the given length, written by hand (the picture needs no sound).
void WriteSilence(const QString& path, int seconds)
{
    const uint32_t rate = 8000, dataSize = rate * 2 * uint32_t(seconds);
    QByteArray header("RIFF");
    auto le32 = [&header](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header.append(char(v >> (8 * i)));
    };
    auto le16 = [&header](uint16_t v) {
        header.append(char(v));
        header.append(char(v >> 8));
    };
    le32(36 + dataSize);
    header += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    header += "data";
    le32(dataSize);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.write(QByteArray(int(dataSize), '\0'));
}

TEST(ShowcasePlaylist, EditorAndColumnsDialog)
{
    testsupport::Sandbox sandbox;
    const QString folder = sandbox.FilePath(QStringLiteral("Music"));
    QDir().mkpath(folder);
    TSoundProperties sound;
    const struct {
        const char* name;
        int seconds, startMs, endMs, volume;
    } songs[] = {
        { "Morning Walk.wav", 185, 0, 0, 100 },
        { "Harbour Lights.wav", 242, 12000, 0, 80 },
        { "Evening Theme.wav", 131, 0, 120000, 65 },
    };
    for (const auto& song : songs) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(song.name);
        WriteSilence(path, song.seconds);
        SlideShow4::TPlaylistItem* item = sound.PlaylistCollection()->AddFile(path);
        item->SetStartTime(song.startMs);
        item->SetEndTime(song.endMs);
        item->SetVolumePercent(song.volume);
        item->SetFadeInDuration(2500);
    }
    sound.SetAutoRepeat(true);

    TPlayListEditor4Form form;
    form.LoadSoundProperties(sound);
    form.SetTitle(QStringLiteral("Background Playlist"));
    form.SetVisibleColumns({ clVolume, clFadeIn, clStartTime, clEndTime, clLocation });
    form.resize(760, 330);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    (void)QTest::qWaitForWindowActive(&form); // without a window manager it may stay inactive
    form.Grid->setFocus();
    form.FocusEntry(1);
    QTest::qWait(200);
    SaveShot(&form, QStringLiteral("playlist-editor.png"));

    PlaylistColumnsModalRun = [](TPlaylistColumnsForm& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100);
        SaveShot(&dialog, QStringLiteral("playlist-columns.png"));
        return int(QDialog::Rejected);
    };
    form.ColumnsButton->click();
    PlaylistColumnsModalRun = nullptr;
}

} // namespace
