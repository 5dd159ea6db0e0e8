/*
 * Exercises the sound player on real, freshly encoded files played into a GStreamer fakesink, from
 * the percent-to-volume conversion through playlist order, loop and shuffle, start and end times,
 * pause and stop, volume and mute, error messages, filter graph choice, aborts, bus errors and
 * fades. TRecordingPlayer hooks BeforeTrackComplete and the loop and playlist callbacks to log
 * what finished and where. The suite fixture encodes the WAV and MP3 files once into a temporary
 * directory that every test shares. Each test gets a new player with the standard filter graph
 * collection and a synchronised fakesink. Tests start playback and then poll with WaitFor until
 * the recorded completions or counters reach the expected state.
 */
#include "SoundTestKit.h"

#include "platform/com/Com.h"
#include "playback/QvDirectShowPlayer3.h"
#include "playback/StandardFilterGraphCollection.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

using QvPlaylistCollection::TPlaylistCollection;
using QvPlaylistCollection::TPlaylistItem;
using testsupport::WaitFor;

namespace {

// A player that records what it finished, and where.
class TRecordingPlayer : public TQvDirectShowPlayer3 {
public:
    using TQvDirectShowPlayer3::TQvDirectShowPlayer3;
    // One entry per finished track: the file name and the playlist-wide position read while
    // BeforeTrackComplete runs.
    struct Completion {
        QString file;
        double playlistPosition; // the finished file has gone back to its start by now
    };
    std::vector<Completion> completions;
    int loops = 0;
    int playlistEnds = 0;

    // Installs the counters; a test that never calls this leaves both callbacks unset, and its
    // counters stay at zero.
    void Watch()
    {
        OnLoopComplete = [this](TObject*) { ++loops; };
        OnPlaylistComplete = [this](TObject*) { ++playlistEnds; };
    }

protected:
    // Runs as each track completes. PlayIndex still names the finished track and is looked up in
    // PlayOrder, so under shuffle the name comes from the shuffled order rather than the list
    // order.
    void BeforeTrackComplete() override
    {
        completions.push_back({ PlayOrder()->Items(PlayIndex())->FileName(), GetPosition() });
    }
};

class SoundPlayerTest : public ::testing::Test {
protected:
    // Encodes the shared files once per suite: four 0.4 s WAVs, a 3 s and a 4 s WAV, and a 1 s
    // constant-bitrate 64 kbit/s MP3 at 44.1 kHz. The tests depend on these exact lengths.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        for (const char* name : { "a", "b", "c", "d" })
            ASSERT_TRUE(soundtest::Encode(Path(QString::fromLatin1(name) + ".wav"), 0.4, QStringLiteral("wavenc")));
        ASSERT_TRUE(soundtest::Encode(Path("long.wav"), 3.0, QStringLiteral("wavenc")));
        ASSERT_TRUE(soundtest::Encode(Path("fade.wav"), 4.0, QStringLiteral("wavenc")));
        ASSERT_TRUE(soundtest::Encode(
            Path("song.mp3"), 1.0, QStringLiteral("lamemp3enc target=bitrate cbr=true bitrate=64"), 44100));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes every encoded file with it.
        delete dir;
        dir = nullptr;
    }
    static QString Path(const QString& name) { return dir->filePath(name); }
    static QString Path(const char* name) { return Path(QString::fromLatin1(name)); }

    static TPlaylistItem* AddItem(TPlaylistCollection& list, const QString& fileName)
    {
        TPlaylistItem* item = list.Add();
        item->SetFileName(fileName);
        return item;
    }

    // Every test starts from the standard collection; ChainFiltersThatCannotBeMadeAreNamed
    // replaces it with its own.
    void SetUp() override { player.SetFilterGraphCollection(GetStandardFilterGraphCollection()); }

    static QTemporaryDir* dir;
    // Declared before player, so the sink override is set up first and torn down last. With
    // sync=true the fakesink consumes sound at real-time pace, without an audio device.
    soundtest::SinkOverride sink { "fakesink sync=true" };
    TRecordingPlayer player { nullptr };
};

QTemporaryDir* SoundPlayerTest::dir = nullptr;

// Returns the Message of a thrown Exception, or an empty string when the action does not throw;
// other exception types propagate.
QString ExceptionText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

} // namespace

TEST(SoundVolume, PercentToHundredthsOfDecibel)
{
    // Hundredths of a decibel, 2000 × log10(percent / 100): 50 % gives -602, 10 % gives -2000 and
    // 1 % gives -4000. Zero, negative and tiny values floor at -10000, and values above 100 cap at
    // 0.
    const std::pair<double, long> cases[] = {
        { 100, 0 },
        { 50, -602 },
        { 10, -2000 },
        { 1, -4000 },
        { 0, -10000 },
        { -5, -10000 },
        { 0.001, -10000 },
        { 120, 0 },
    };
    for (const auto& [percent, volume] : cases)
        EXPECT_EQ(PercentToVolume(percent), volume) << percent;
    EXPECT_DOUBLE_EQ(VolumeToLinear(0), 1.0);
    // VolumeToLinear maps the -10000 floor to exactly 0, not to a small gain.
    EXPECT_DOUBLE_EQ(VolumeToLinear(-10000), 0.0);
    EXPECT_NEAR(VolumeToLinear(-602), 0.5, 0.001);
}

TEST_F(SoundPlayerTest, PlaysInOrderAndCompletesThePlaylistOnce)
{
    player.Watch();
    TPlaylistCollection list;
    for (const char* name : { "a.wav", "b.wav", "c.wav" })
        AddItem(list, Path(name));
    player.SetPlaylist(&list);
    EXPECT_NEAR(player.Playlist()->Items(0)->Duration, 0.4, 0.01);
    // Three files of 0.4 s each give a playlist duration of 1.2 s.
    EXPECT_NEAR(player.GetDuration(), 1.2, 0.03);
    player.Play();
    // The states seen in these tests are 2 while playing, 1 when paused and 0 when stopped.
    EXPECT_EQ(player.GetState(), 2);
    ASSERT_TRUE(WaitFor([&] { return player.playlistEnds > 0; }));
    ASSERT_EQ(player.completions.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(player.completions[size_t(i)].file, list.Items(i)->FileName());
        // The position over the whole playlist counts the files before the finished one.
        EXPECT_NEAR(player.completions[size_t(i)].playlistPosition, 0.4 * i, 0.05);
    }
    // After the last file the loop callback fires once even without SetLoop, the index goes back
    // to 0 and the helper is released.
    EXPECT_EQ(player.loops, 1);
    EXPECT_EQ(player.PlayIndex(), 0);
    EXPECT_EQ(player.Helper(), nullptr);
    EXPECT_EQ(player.GetState(), 0);
    // Nothing plays on.
    WaitFor([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(player.completions.size(), 3u);
    EXPECT_EQ(player.playlistEnds, 1);
}

TEST_F(SoundPlayerTest, LoopRepeatsThePass)
{
    player.Watch();
    player.SetLoop(true);
    TPlaylistCollection list;
    AddItem(list, Path("a.wav"));
    AddItem(list, Path("b.wav"));
    player.SetPlaylist(&list);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.loops >= 2; }));
    EXPECT_EQ(player.playlistEnds, 0);
    ASSERT_GE(player.completions.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(player.completions[i].file, list.Items(int(i % 2))->FileName());
    // Index -1 stops playback and releases the helper; without it the looping player would keep
    // playing after the test ends.
    player.SetPlayIndex(-1);
    EXPECT_EQ(player.Helper(), nullptr);
}

TEST_F(SoundPlayerTest, ShuffledPassesAreFreshUniformOrders)
{
    // Files need not exist for the play order; their durations are simply 0.
    TPlaylistCollection list;
    for (int i = 0; i < 4; ++i)
        AddItem(list, Path(QStringLiteral("missing%1.wav").arg(i)));
    player.SetShuffle(true);
    std::map<QString, int> firstCounts;
    std::set<QStringList> orders;
    const int rounds = 4000;
    for (int round = 0; round < rounds; ++round) {
        // Each SetPlaylist draws a new shuffled play order.
        player.SetPlaylist(&list);
        QStringList order;
        for (int i = 0; i < player.PlayOrder()->Count(); ++i)
            order << player.PlayOrder()->Items(i)->FileName();
        ASSERT_EQ(QSet<QString>(order.begin(), order.end()).size(), 4);
        ++firstCounts[order.first()];
        orders.insert(order);
    }
    // All 24 orderings of four files turn up in 4000 draws.
    EXPECT_EQ(orders.size(), 24u);
    // Each file comes first a quarter of the time (within about five standard deviations).
    for (const auto& [file, count] : firstCounts)
        EXPECT_NEAR(count, rounds / 4, 140) << file.toStdString();

    // Turning shuffle off restores the list order; PlayIndex keeps its number.
    player.SetPlayIndex(2);
    player.SetShuffle(false);
    // The same index 2 now points into the list order.
    EXPECT_EQ(player.PlayIndex(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(player.PlayOrder()->Items(i)->FileName(), list.Items(i)->FileName());
}

TEST_F(SoundPlayerTest, LoopWithShuffleGivesNewOrders)
{
    player.Watch();
    player.SetLoop(true);
    player.SetShuffle(true);
    TPlaylistCollection list;
    for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav" })
        AddItem(list, Path(name));
    player.SetPlaylist(&list);
    player.Play();
    // Each pass takes 1.6 s of real-time sound, hence the longer timeout for three passes.
    ASSERT_TRUE(WaitFor([&] { return player.loops >= 3; }, std::chrono::seconds(30)));
    player.SetPlayIndex(-1);
    std::set<QStringList> passes;
    for (size_t pass = 0; pass < 3; ++pass) {
        QStringList order;
        for (size_t i = 0; i < 4; ++i)
            order << player.completions[pass * 4 + i].file;
        EXPECT_EQ(QSet<QString>(order.begin(), order.end()).size(), 4) << "every file once a pass";
        passes.insert(order);
    }
    // Three equal passes out of 24 orders would happen once in 576 runs.
    EXPECT_GT(passes.size(), 1u);
}

TEST_F(SoundPlayerTest, StartAndEndTimesLimitTheFile)
{
    player.Watch();
    TPlaylistCollection list;
    TPlaylistItem* limited = AddItem(list, Path("long.wav"));
    // This item plays from 1 s to 2 s of the 3 s file, so it lasts 1 s.
    limited->SetStartTime(1.0);
    limited->SetEndTime(2.0);
    // An end not after the start plays the whole file.
    TPlaylistItem* whole = AddItem(list, Path("long.wav"));
    whole->SetStartTime(2.0);
    whole->SetEndTime(1.5);
    player.SetPlaylist(&list);
    // 1 s from the limited item plus the whole 3 s of the second, whose start time is ignored as
    // well.
    EXPECT_NEAR(player.GetDuration(), 1.0 + 3.0, 0.03);

    QElapsedTimer clock;
    clock.start();
    player.Play();
    // GetCurrentPosition counts within the file, so the start time of 1.0 is already applied;
    // GetPosition counts over the playlist from the item's start, giving 0.
    EXPECT_NEAR(player.GetCurrentPosition(), 1.0, 0.06);
    EXPECT_NEAR(player.GetPosition(), 0.0, 0.06);
    double furthest = 0;
    ASSERT_TRUE(WaitFor([&] {
        // Keeps the highest file position seen, to show playback stopped between 1.8 s and 2.05 s
        // rather than running on.
        furthest = std::max(furthest, player.GetCurrentPosition());
        return player.completions.size() == 1;
    }));
    // The stop came at the end time, within one tracking tick, after a second of real time.
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_GT(furthest, 1.8);
    EXPECT_LE(furthest, 2.05);
    // The next item's end is not after its start: it plays from the beginning.
    EXPECT_EQ(player.PlayIndex(), 1);
    EXPECT_LT(player.GetCurrentPosition(), 0.5);
    // For the item whose end time was ignored, EffectiveEnd reads 0.
    EXPECT_NEAR(player.Helper()->EffectiveEnd(), 0.0, 1e-9);
    player.SetPlayIndex(-1);
}

TEST_F(SoundPlayerTest, PauseHoldsThePositionAndStopRewinds)
{
    TPlaylistCollection list;
    AddItem(list, Path("long.wav"))->SetStartTime(0.5);
    player.SetPlaylist(&list);
    player.Play();
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    player.Pause();
    EXPECT_EQ(player.GetState(), 1);
    const double paused = player.GetCurrentPosition();
    // Starting at 0.5 s and playing for 300 ms puts the paused position past 0.6 s.
    EXPECT_GT(paused, 0.6);
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_NEAR(player.GetCurrentPosition(), paused, 0.01);
    player.Play();
    EXPECT_EQ(player.GetState(), 2);
    ASSERT_TRUE(WaitFor([&] { return player.GetCurrentPosition() > paused + 0.1; }));
    player.Stop();
    EXPECT_EQ(player.GetState(), 0);
    // Stop goes back to the start of the file, not to the item's start time.
    EXPECT_NEAR(player.GetCurrentPosition(), 0.0, 0.01);
    // Seeking works while stopped, and the current duration is the file's full 3 s.
    player.SetCurrentPosition(2.0);
    EXPECT_NEAR(player.GetCurrentPosition(), 2.0, 0.01);
    EXPECT_NEAR(player.GetCurrentDuration(), 3.0, 0.02);
}

TEST_F(SoundPlayerTest, VolumeAndMuteReachTheGraph)
{
    TPlaylistCollection list;
    AddItem(list, Path("long.wav"))->SetVolumePercent(50);
    player.SetPlaylist(&list);
    player.Play();
    player.Pause();
    TFilterGraph* graph = player.Helper()->Graph();
    // The item's 50 % gives -602; mute forces the floor, and unmuting restores the item level.
    EXPECT_EQ(graph->Volume(), -602);
    player.SetMute(true);
    EXPECT_EQ(graph->Volume(), -10000);
    player.SetMute(false);
    EXPECT_EQ(graph->Volume(), -602);
    player.SetVolumePercent(20); // 20 % of 50 %
    // The master volume multiplies the item's: 20 % of 50 % is 10 %, which gives -2000.
    EXPECT_EQ(graph->Volume(), -2000);
    player.SetVolumePercent(0);
    EXPECT_EQ(graph->Volume(), -10000);

    // A file opened at master volume 0 stays silent, and a muted player opens muted files.
    player.SetPlayIndex(0);
    player.Play();
    EXPECT_EQ(player.Helper()->Graph()->Volume(), -10000);
    player.SetVolumePercent(100);
    // With master back at 100 %, only the item's 50 % applies.
    EXPECT_EQ(player.Helper()->Graph()->Volume(), -602);
    player.SetMute(true);
    player.SetPlayIndex(0);
    player.Play();
    EXPECT_EQ(player.Helper()->Graph()->Volume(), -10000);
}

TEST_F(SoundPlayerTest, FailuresNameTheirCause)
{
    // The message for a player with no playlist at all.
    EXPECT_EQ(
        ExceptionText([&] { player.Play(); }), QStringLiteral("PlayList is not set or contains invalid file name"));

    TPlaylistCollection list;
    const QString missing = Path("missing.wav");
    AddItem(list, missing);
    const QString fifo = Path("pipe.wav");
    // A named pipe at the path of a sound file; it gets the same not-found message as a missing
    // file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    AddItem(list, fifo);
    const QString broken = Path("broken.mp3");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4000 bytes of filler that cannot decode; the failure message starts with the expected
        // prefix.
        file.write(QByteArray(4000, 'x'));
    }
    AddItem(list, broken);
    AddItem(list, Path("a.wav"));
    player.SetPlaylist(&list);
    EXPECT_EQ(player.Playlist()->Items(0)->Duration, 0);
    EXPECT_EQ(player.Playlist()->Items(1)->Duration, 0);
    EXPECT_EQ(ExceptionText([&] { player.Play(); }), QStringLiteral("Media file \"%1\" not found").arg(missing));
    // A FIFO is no sound file and must not block.
    player.SetPlayIndex(1);
    EXPECT_EQ(ExceptionText([&] { player.Play(); }), QStringLiteral("Media file \"%1\" not found").arg(fifo));
    player.SetPlayIndex(2);
    EXPECT_TRUE(ExceptionText([&] { player.Play(); }).startsWith(QStringLiteral("Error: h")));
    // A failed Play leaves no helper behind.
    EXPECT_EQ(player.Helper(), nullptr);

    player.SetPlayIndex(3);
    player.Play();
    ASSERT_NE(player.Helper(), nullptr);
    // With four items, index 4 is out of range: the error is raised, the running helper is
    // released and the index stays at 3.
    EXPECT_EQ(ExceptionText([&] { player.SetPlayIndex(4); }), QStringLiteral("PlayIndex is out of bounds"));
    EXPECT_EQ(player.Helper(), nullptr);
    EXPECT_EQ(player.PlayIndex(), 3);
}

TEST_F(SoundPlayerTest, ChainFiltersThatCannotBeMadeAreNamed)
{
    TFilterGraphCollection graphs;
    TFilterGraphItem* graph = graphs.Add();
    // A WAV graph whose only filter has an unregistered class ID, so building it must fail.
    graph->SetExtensions(QStringLiteral("wav"));
    TFilterItem* filter = graph->FilterCollection()->Add();
    filter->SetName(QStringLiteral("Nothing"));
    filter->SetCLSID(QStringLiteral("{00000000-1111-2222-3333-444444444444}"));
    player.SetFilterGraphCollection(&graphs);
    // A null playlist item resets the index to -1.
    player.SetPlaylistItem(nullptr);
    EXPECT_EQ(player.PlayIndex(), -1);
    TPlaylistCollection list;
    AddItem(list, Path("a.wav"));
    player.SetPlaylist(&list);
    EXPECT_EQ(ExceptionText([&] { player.Play(); }),
        QStringLiteral("Cannot create filter object: \"Nothing\" {00000000-1111-2222-3333-444444444444}\r\n%1")
            .arg(HResultMessage(REGDB_E_CLASSNOTREG)));
    // As a DMO, the filter is wrapped, and the failure then names the DMO Wrapper rather than the
    // filter itself.
    filter->SetDMO(true);
    player.SetFilterGraphCollection(&graphs);
    EXPECT_TRUE(ExceptionText([&] { player.Play(); })
                    .startsWith(QStringLiteral(
                        "Cannot create filter object: \"DMO Wrapper\" {94297043-BD82-4DFD-B0DE-8177739C6D20}")));
    EXPECT_EQ(player.Helper(), nullptr);
}

TEST_F(SoundPlayerTest, Mp3PlaysThroughTheMp3GraphAndOthersThroughAutomaticBuilding)
{
    // The WMA and MIDI files are made here because only this test plays them.
    ASSERT_TRUE(soundtest::Encode(Path("song.wma"), 0.5, QStringLiteral("avenc_wmav2 ! asfmux")));
    QFile midi(Path("tune.mid"));
    ASSERT_TRUE(midi.open(QIODevice::WriteOnly));
    midi.write(soundtest::MidiFile(0.5));
    midi.close();

    player.Watch();
    for (const char* name : { "song.mp3", "a.wav", "song.wma", "tune.mid" }) {
        SCOPED_TRACE(name);
        player.completions.clear();
        TPlaylistCollection list;
        AddItem(list, Path(name));
        player.SetPlaylist(&list);
        player.Play();
        GstElement* pipeline = player.Helper()->Graph()->Pipeline();
        auto decoder = TGstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "MP3 Decoder"));
        // Only the MP3 file's pipeline holds an element named "MP3 Decoder".
        EXPECT_EQ(static_cast<bool>(decoder), QByteArray(name).endsWith(".mp3"));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(WaitFor([&] { return player.completions.size() == 1; }));
        // 250 ms is below the shortest file, a.wav at 0.4 s, so a file that ended at once would
        // fail.
        EXPECT_GE(clock.elapsed(), 250) << "the sound really played";
    }
}

TEST_F(SoundPlayerTest, UserAbortStopsAndStreamErrorsEndTheItem)
{
    player.Watch();
    TPlaylistCollection list;
    AddItem(list, Path("long.wav"));
    AddItem(list, Path("a.wav"));
    player.SetPlaylist(&list);
    player.Play();
    TGraphFilterHelper* helper = player.Helper();
    // A user abort stops the helper without a completion; the same helper stays current and can
    // play again.
    helper->Graph()->PostEvent({ EC_USERABORT, S_OK, {} });
    ASSERT_TRUE(WaitFor([&] { return helper->State() == 0; }));
    EXPECT_EQ(player.Helper(), helper);
    EXPECT_TRUE(player.completions.empty());

    // An error on the bus ends the item and the playlist goes on.
    QElapsedTimer clock;
    clock.start();
    player.Play();
    GstElement* pipeline = helper->Graph()->Pipeline();
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "broken frame");
    gst_element_post_message(pipeline, gst_message_new_error(GST_OBJECT(pipeline), error, nullptr));
    g_error_free(error);
    // A decode error on the bus counts as the end of long.wav, well before its 3 s could play out,
    // and the playlist moves on to a.wav.
    ASSERT_TRUE(WaitFor([&] { return player.completions.size() == 1; }));
    // Before the three seconds of the file could have played out at the sink's pace.
    EXPECT_LT(clock.elapsed(), 2900);
    EXPECT_EQ(player.completions[0].file, Path("long.wav"));
    ASSERT_TRUE(WaitFor([&] { return player.playlistEnds == 1; }));
    EXPECT_EQ(player.completions.size(), 2u);
}

TEST_F(SoundPlayerTest, FadesShapeTheLevel)
{
    // The level element reports every 100 ms (its interval is in nanoseconds), ahead of the
    // synchronised fakesink.
    soundtest::SinkOverride levelSink("level interval=100000000 post-messages=true ! fakesink sync=true");
    TPlaylistCollection list;
    TPlaylistItem* item = AddItem(list, Path("fade.wav"));
    // A 4 s file with a 1.5 s fade in and a 1.5 s fade out leaves full level only from 1.5 s to
    // 2.5 s.
    item->SetFadeInDuration(1.5);
    item->SetFadeOutDuration(1.5);
    player.Watch();
    player.SetPlaylist(&list);
    player.Play();
    auto bus = TGstRef<GstBus>::Adopt(gst_element_get_bus(player.Helper()->Graph()->Pipeline()));
    std::vector<std::pair<double, double>> levels; // stream time, RMS dB
    const bool ended = WaitFor([&] {
        // Drains every pending element message on each poll, without a bus watch; messages other
        // than level are skipped.
        while (auto message = TGstRef<GstMessage>::Adopt(gst_bus_pop_filtered(bus.Get(), GST_MESSAGE_ELEMENT))) {
            const GstStructure* s = gst_message_get_structure(message.Get());
            if (!s || !gst_structure_has_name(s, "level"))
                continue;
            guint64 time = 0;
            gst_structure_get_uint64(s, "stream-time", &time);
            // The level element still reports in a value array.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            auto* values = static_cast<GValueArray*>(g_value_get_boxed(gst_structure_get_value(s, "rms")));
            levels.emplace_back(double(time) / GST_SECOND, g_value_get_double(g_value_array_get_nth(values, 0)));
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        return player.playlistEnds == 1;
    });
    ASSERT_TRUE(ended);
    auto mean = [&](double from, double to) {
        double sum = 0;
        int count = 0;
        for (const auto& [time, db] : levels)
            if (time >= from && time < to) {
                // A silent block can report minus infinity, so readings are floored at -100 dB to
                // keep the mean finite.
                sum += std::max(db, -100.0);
                ++count;
            }
        // An empty window fails the test and yields 0.
        EXPECT_GT(count, 0) << from;
        return count ? sum / count : 0.0;
    };
    // The windows sit inside the fade in, the plateau and the fade out, clear of the boundaries at
    // 1.5 s and 2.5 s.
    const double start = mean(0.0, 0.2), rising = mean(0.6, 0.9), full = mean(1.8, 2.3), falling = mean(3.1, 3.4),
                 end = mean(3.8, 4.0);
    EXPECT_LT(start + 6, rising);
    EXPECT_LT(rising + 3, full);
    EXPECT_LT(falling + 3, full);
    EXPECT_LT(end + 6, falling);
}
