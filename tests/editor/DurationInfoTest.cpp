// The main window's duration panel: the show's and the background playlist's durations from
// generated sound files, the synchronisation toggle, the queued refresh after a sound choice, and
// sound files read once while they stay unchanged.

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include "editor/DurationInfo.h"
#include "editor/Main.h"
#include "imaging/core/GraphicLib.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/TestSupport.h"

namespace {

class DurationInfoTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        RegisterAllFormats();
        previousHook = SetMessageHook([this](const TMessageRequest& request) {
            messages.append(request.text);
            return int(mrNo);
        });
    }
    void TearDown() override
    {
        SetMessageHook(previousHook);
        UnregisterAllFormats();
    }

    // Seconds of silence as a WAV file made by GStreamer's own encoder.
    QString MakeWav(const QString& name, int seconds)
    {
        const QString path = sandbox.FilePath(name);
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
            { QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("wave=silence"),
                QStringLiteral("samplesperbuffer=8000"), QStringLiteral("num-buffers=%1").arg(seconds),
                QStringLiteral("!"), QStringLiteral("audio/x-raw,format=S16LE,rate=8000,channels=1"),
                QStringLiteral("!"), QStringLiteral("wavenc"), QStringLiteral("!"), QStringLiteral("filesink"),
                QStringLiteral("location=") + path });
        EXPECT_TRUE(gst.waitForFinished(30000));
        EXPECT_EQ(gst.exitCode(), 0) << gst.readAllStandardError().toStdString();
        return path;
    }

    // A project of `slides` blank slides (3 s each by default) with `background` as its playlist.
    QString WriteShow(int slides, const QString& background, TSynchronization synchronization = snNone)
    {
        TSlideShow show;
        for (int i = 0; i < slides; ++i)
            show.Add();
        if (!background.isEmpty())
            show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(background);
        show.SetSynchronization(synchronization);
        const QString path = sandbox.FilePath(QStringLiteral("show.ss"));
        show.SaveToFile(path);
        return path;
    }

    static QString ShowText(const TMainForm& form) { return form.DurationInfoPanel->SlideShowDurationLabel->text(); }
    static QString PlaylistText(const TMainForm& form)
    {
        return form.DurationInfoPanel->BackgroundPlaylistDurationLabel->text();
    }

    QStringList messages;
    TMessageHook previousHook;
};

TEST_F(DurationInfoTest, SynchronizingFourSlidesWithATwoMinutePlaylistGivesHalfAMinuteEach)
{
    TESSARO_REQUIRE_PROGRAM("gst-launch-1.0");
    const QString wav = MakeWav(QStringLiteral("two minutes.wav"), 120);
    TMainForm form;
    EXPECT_EQ(ShowText(form), QStringLiteral("00:00"));
    EXPECT_EQ(PlaylistText(form), QStringLiteral("00:00"));
    ASSERT_TRUE(form.LoadProject(WriteShow(4, wav)));
    EXPECT_EQ(ShowText(form), QStringLiteral("00:12"));
    EXPECT_EQ(PlaylistText(form), QStringLiteral("02:00"));
    QAction* synchronize = form.Action(QStringLiteral("Synchronize with Background Playlist"));
    EXPECT_FALSE(synchronize->isChecked());

    // The panel's button is the item's face.
    form.DurationInfoPanel->BkSynchButton->click();
    EXPECT_EQ(ShowText(form), QStringLiteral("(00:30/slide) 02:00"));
    EXPECT_TRUE(synchronize->isChecked());
    EXPECT_TRUE(form.DurationInfoPanel->BkSynchButton->isChecked());
    EXPECT_EQ(form.Document()->Synchronization(), snBackgroundPlaylist);
    EXPECT_TRUE(form.Modified());

    synchronize->trigger();
    EXPECT_EQ(form.Document()->Synchronization(), snNone);
    EXPECT_EQ(ShowText(form), QStringLiteral("00:12"));
    EXPECT_FALSE(form.DurationInfoPanel->BkSynchButton->isChecked());

    // A slide that waits for the user leaves the duration open.
    TSlideProperties manual;
    manual.SetAutomaticAdvance(false);
    form.SlideList->Node(2)->SlideItem()->SetSlideProperties(&manual);
    form.UpdateDurationInfo();
    EXPECT_EQ(ShowText(form), QStringLiteral("<undefined>"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    // A synchronised project opens with its toggle down; without slides there is no share.
    ASSERT_TRUE(form.LoadProject(WriteShow(0, wav, snBackgroundPlaylist)));
    EXPECT_TRUE(synchronize->isChecked());
    EXPECT_EQ(ShowText(form), QStringLiteral("02:00"));
    form.ResetProject();
    EXPECT_FALSE(synchronize->isChecked());
    EXPECT_EQ(PlaylistText(form), QStringLiteral("00:00"));
}

TEST_F(DurationInfoTest, ChoosingASoundRefreshesTheDisplayOnceTheEventIsDone)
{
    TESSARO_REQUIRE_PROGRAM("gst-launch-1.0");
    const QString wav = MakeWav(QStringLiteral("song.wav"), 10);
    TMainForm form;
    ASSERT_TRUE(form.LoadProject(WriteShow(2, QString())));
    // The first slide follows its own playlist once its sound cell says so.
    TSlideProperties own;
    own.SetAutomaticMode(amPlaylist);
    TSlideItem* first = form.SlideList->Node(0)->SlideItem();
    first->SetSlideProperties(&own);
    first->SoundProperties()->PlaylistCollection()->AddFile(wav);
    form.UpdateDurationInfo();
    EXPECT_EQ(ShowText(form), QStringLiteral("00:03"));

    form.SlideList->Node(0)->setData(TSlideList::SoundColumnIndex, Qt::EditRole, QStringLiteral("PlayList"));
    EXPECT_EQ(ShowText(form), QStringLiteral("00:03")); // queued, not yet
    EXPECT_TRUE(testsupport::WaitFor([&] { return ShowText(form) == QStringLiteral("00:13"); }))
        << ShowText(form).toStdString();
}

TEST_F(DurationInfoTest, SoundFilesAreReadOnceWhileTheyStayUnchanged)
{
    TESSARO_REQUIRE_PROGRAM("gst-launch-1.0");
    const QString wav = MakeWav(QStringLiteral("a.wav"), 4);
    TMainForm form;
    ASSERT_TRUE(form.LoadProject(WriteShow(3, wav, snBackgroundPlaylist)));
    TMediaDurationCache* cache = form.MediaDurations();
    EXPECT_EQ(cache->ReadCount(), 1);
    EXPECT_EQ(PlaylistText(form), QStringLiteral("00:04"));

    form.SlideList->Node(1)->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("edited"));
    form.UpdateDurationInfo();
    form.UpdateBackgroundPlaylistDuration();
    EXPECT_EQ(cache->ReadCount(), 1);

    // Another file under the same name is read again.
    QFile::remove(wav);
    MakeWav(QStringLiteral("a.wav"), 7);
    form.UpdateBackgroundPlaylistDuration();
    EXPECT_EQ(cache->ReadCount(), 2);
    EXPECT_EQ(PlaylistText(form), QStringLiteral("00:07"));

    // Missing files and folders have no duration and cost no read.
    EXPECT_EQ(cache->Duration(sandbox.FilePath(QStringLiteral("missing.wav"))), 0);
    EXPECT_EQ(cache->Duration(sandbox.Path()), 0);
    EXPECT_EQ(cache->Duration(QString()), 0);
    EXPECT_EQ(cache->ReadCount(), 2);
}

} // namespace
