#pragma once
// The main window's duration panel and what it shows: how long the show runs and how long its
// background playlist plays. Sound files are read once; TMediaDurationCache remembers each file's
// duration with its size and date, so a later display (after a caption edit, say) reads no file
// that has not changed.
//
// GUI thread only.

#include <QHash>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "foundation/documents/SlideShowUtils4.h"

class QLabel;
class QToolButton;

class TMediaDurationCache {
public:
    // Seconds, 0 when unknown; the file is read only when it is new to the cache or changed.
    double Duration(const QString& fileName);
    // A source for the show's duration routines, reading through this cache.
    TMediaDurationSource Source();
    void Clear() { FEntries.clear(); }
    // How many times a file was actually read.
    int ReadCount() const { return FReadCount; }

private:
    struct TEntry {
        int64_t Size = 0;
        int64_t ModifiedNs = 0;
        double Seconds = 0;
    };
    QHash<QString, TEntry> FEntries;
    int FReadCount = 0;
};

// The text of the show's duration: "<undefined>" when a slide waits for the user, else the
// duration in whole seconds, preceded by the time per slide while the show follows its
// background playlist, e.g. "(00:30/slide) 02:00".
QString SlideShowDurationText(TSlideShow* show, const TMediaDurationSource& durationOf);
// The background playlist's duration in whole seconds, e.g. "02:00".
QString PlaylistDurationText(SlideShow4::TPlaylistCollection* playlist, const TMediaDurationSource& durationOf);

// The panel: "Slide Show:" and "Background Playlist:" with their durations, and the toggle that
// ties the show to its background playlist.
class TDurationInfoPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDurationInfoPanel(QWidget* parent = nullptr);

    QLabel* SlideShowLabel;
    QLabel* BackgroundPlaylistLabel;
    QLabel* SlideShowDurationLabel;
    QLabel* BackgroundPlaylistDurationLabel;
    QToolButton* BkSynchButton;
};
