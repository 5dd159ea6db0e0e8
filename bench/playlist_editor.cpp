// Opening the playlist editor on 200 MP3 files whose durations are not yet known (100 at a
// constant bit rate, 100 at a variable bit rate without a frame count), which it measures on the
// GUI thread before the window shows, beside `gst-discoverer-1.0` over the same 200 files. Both
// sides run as whole processes in alternating rounds. Goal: not slower (at most 1.0).

#include "bench/support/PairedRounds.h"
#include "editor/PlayListEditor4.h"
#include "platform/media/GstMedia.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace benchsupport;

namespace {

constexpr int kFilesPerKind = 100;
constexpr double kSeconds = 180; // a song's length

bool Encode(const QString& path, const QString& encoder)
{
    MediaInitialize();
    const QString description
        = QStringLiteral("audiotestsrc wave=pink-noise volume=0.3 samplesperbuffer=2205 num-buffers=%1 ! "
                         "audio/x-raw,rate=44100,channels=2 ! audioconvert ! %2 ! filesink location=\"%3\"")
              .arg(int(kSeconds * 20))
              .arg(encoder, path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        std::fprintf(stderr, "%s\n", error->message);
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

QStringList FilesOf(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.mp3") }, QDir::Files, QDir::Name))
        files << QDir(folder).filePath(name);
    return files;
}

// One file of each kind, copied under 100 names each.
int MakeFilesJob(const std::string& folderName)
{
    const QString folder = QString::fromStdString(folderName);
    const QString cbr = QDir(folder).filePath(QStringLiteral("cbr.src"));
    const QString vbr = QDir(folder).filePath(QStringLiteral("vbr.src"));
    if (!Encode(cbr, QStringLiteral("lamemp3enc target=bitrate bitrate=192 cbr=true"))
        || !Encode(vbr, QStringLiteral("lamemp3enc target=quality quality=2")))
        return 1;
    for (int i = 0; i < kFilesPerKind; ++i) {
        if (!QFile::copy(cbr, QDir(folder).filePath(QStringLiteral("cbr%1.mp3").arg(i, 3, 10, QLatin1Char('0'))))
            || !QFile::copy(vbr, QDir(folder).filePath(QStringLiteral("vbr%1.mp3").arg(i, 3, 10, QLatin1Char('0')))))
            return 1;
    }
    return 0;
}

// Opens the editor as the main window's commands do and closes it at once; fails when a file has
// no duration.
int EditorJob(const std::string& folder)
{
    int argc = 1;
    char name[] = "bench_playlist_editor";
    char* argv[] = { name, nullptr };
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TSoundProperties sound;
    for (const QString& file : FilesOf(QString::fromStdString(folder)))
        sound.PlaylistCollection()->AddFile(file);
    bool measured = true;
    PlaylistEditorModalRun = [&measured](TPlayListEditor4Form& form) {
        for (int row = 0; row < form.DataSource->rowCount(); ++row)
            measured = measured && form.DataSource->Entry(row)->Duration > kSeconds - 1;
        return int(QDialog::Rejected);
    };
    ExecutePlaylistEditor(nullptr, QStringLiteral("Background Playlist"), sound);
    return measured && sound.PlaylistCollection()->Count() == 2 * kFilesPerKind ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "make-files" && arguments.size() == 1)
            return MakeFilesJob(arguments[0]);
        if (job == "editor" && arguments.size() == 1)
            return EditorJob(arguments[0]);
        return 2;
    }
    if (!HasProgram("gst-discoverer-1.0")) {
        std::printf("gst-discoverer-1.0 is missing: no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // The settings the editor reads and writes stay in the scratch folder.
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    if (!RunOnce(SelfJob("files", "make-files", { folder })).ok)
        return 1;
    std::printf("%d MP3 files of %.0f s (%d at 192 kbit/s CBR, %d VBR without a frame count)\n\n",
        2 * kFilesPerKind, kSeconds, kFilesPerKind, kFilesPerKind);
    TCommand peer { "gst-discoverer-1.0 over the same files", { "gst-discoverer-1.0" }, {} };
    for (const QString& file : FilesOf(QString::fromStdString(folder)))
        peer.arguments.push_back(file.toStdString());
    RunPairedRounds({ "Opening the playlist editor on 200 MP3 files of unknown duration", 1.0, 7, 1 },
        SelfJob("TPlayListEditor4Form", "editor", { folder }), peer);
    return 0;
}
