/*
 * Works out and shows how long a show and its background playlist run. TMediaDurationCache keys
 * each file's length by path and checks the file's size and modification time on every request, so
 * the file is read again only when one of them differs. Source wraps the cache as the callable
 * that the show's duration routines take. The text functions round to whole seconds before
 * formatting. The panel only builds its labels and the synchronisation button; callers fill in the
 * duration texts.
 */
#include "editor/DurationInfo.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <cmath>
#include <filesystem>

#include "foundation/media/QvMediaInfo.h"
#include "viewer/Common.h"

// ---- Durations ----------------------------------------------------------------------------------

double TMediaDurationCache::Duration(const QString& fileName)
{
    // The error_code overloads report a missing or unreadable file through error instead of
    // throwing, and each such case returns 0.
    std::error_code error;
    // encodeName converts the name to the file system's local encoding, so names with non-ASCII
    // characters reach the right file.
    const std::filesystem::path path(QFile::encodeName(fileName).toStdString());
    // Only regular files have a duration; the reader says the same.
    if (fileName.isEmpty() || !std::filesystem::is_regular_file(path, error))
        return 0;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return 0;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return 0;
    // Seconds stays 0 here; the key only carries what is compared with the cached entry.
    const TEntry key { int64_t(size),
        int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()), 0 };
    const auto known = FEntries.constFind(fileName);
    if (known != FEntries.cend() && known->Size == key.Size && known->ModifiedNs == key.ModifiedNs)
        return known->Seconds;
    // On a miss or a changed file, the duration is read and stored, replacing any older entry. A
    // result of 0 from an unreadable sound file is stored too, so that file is not read again
    // until its size or date changes.
    TEntry entry = key;
    entry.Seconds = GetMediaDuration(fileName);
    ++FReadCount;
    FEntries.insert(fileName, entry);
    return entry.Seconds;
}

TMediaDurationSource TMediaDurationCache::Source()
{
    // The lambda captures this, so the cache has to outlive every source made from it.
    return [this](const QString& fileName) { return Duration(fileName); };
}

namespace {

// Whole seconds as the durations are shown; halves go to the even second.
int WholeSeconds(double seconds)
{
    // For example, 89.6 gives 90 and 2.5 gives 2. NaN, infinity, zero and negative values all give
    // 0.
    return std::isfinite(seconds) && seconds > 0 ? int(std::nearbyint(seconds)) : 0;
}

} // namespace

QString SlideShowDurationText(TSlideShow* show, const TMediaDurationSource& durationOf)
{
    // If any slide does not advance automatically, the show's length cannot be known, so no sum is
    // attempted.
    if (HasNonAutomaticSlides(show))
        return QStringLiteral("<undefined>");
    const int seconds = WholeSeconds(GetSlideShowDuration(show, durationOf));
    const QString text = FormatDuration(seconds, false);
    // The per-slide part appears only while the show follows its background playlist, and the
    // Count() test keeps it from dividing by zero. It divides the total after rounding: 100
    // seconds over 3 slides shows 33 seconds per slide.
    if (show->Synchronization() != snBackgroundPlaylist || show->Count() == 0)
        return text;
    const QString perSlide = FormatDuration(WholeSeconds(double(seconds) / show->Count()), false);
    return QStringLiteral("(%1/slide) %2").arg(perSlide, text);
}

QString PlaylistDurationText(SlideShow4::TPlaylistCollection* playlist, const TMediaDurationSource& durationOf)
{
    return FormatDuration(WholeSeconds(GetPlaylistDuration(playlist, durationOf)), false);
}

// ---- Panel --------------------------------------------------------------------------------------

namespace {

// Two arrows chasing each other: the show keeps pace with the playlist.
QIcon SynchronizationGlyph()
{
    // The icon is drawn in code on a transparent 16×16 pixmap. Arc angles are in sixteenths of a
    // degree, as QPainter requires, and the two 150° arcs leave gaps where the arrowheads sit.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 90, 160), 1.6));
    painter.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
    painter.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
    painter.setBrush(QColor(40, 90, 160));
    painter.setPen(Qt::NoPen);
    const QPointF upper[] = { { 12.5, 1.5 }, { 15, 6.5 }, { 9.5, 6 } };
    const QPointF lower[] = { { 3.5, 14.5 }, { 1, 9.5 }, { 6.5, 10 } };
    painter.drawPolygon(upper, 3);
    painter.drawPolygon(lower, 3);
    return QIcon(pixmap);
}

} // namespace

TDurationInfoPanel::TDurationInfoPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DurationInfoPanel"));
    // The size is set in pixels, not points, so the two text rows keep the same height whatever
    // the screen's DPI.
    QFont small(QStringLiteral("Tahoma"));
    small.setPixelSize(9);
    setFont(small);
    auto make = [this](const QString& name, const QString& text, Qt::Alignment alignment) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    };
    SlideShowLabel = make(QStringLiteral("SlideShowLabel"), QStringLiteral("Slide Show:"), Qt::AlignLeft);
    BackgroundPlaylistLabel
        = make(QStringLiteral("BackgroundPlaylistLabel"), QStringLiteral("Background Playlist:"), Qt::AlignLeft);
    SlideShowDurationLabel = make(QStringLiteral("SlideShowDurationLabel"), QString(), Qt::AlignRight);
    BackgroundPlaylistDurationLabel
        = make(QStringLiteral("BackgroundPlaylistDurationLabel"), QString(), Qt::AlignRight);
    BkSynchButton = new QToolButton(this);
    BkSynchButton->setObjectName(QStringLiteral("BkSynchButton"));
    BkSynchButton->setAutoRaise(true);
    BkSynchButton->setIcon(SynchronizationGlyph());

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(0);
    layout->addWidget(SlideShowLabel, 0, 0);
    layout->addWidget(SlideShowDurationLabel, 0, 1);
    layout->addWidget(BackgroundPlaylistLabel, 1, 0);
    layout->addWidget(BackgroundPlaylistDurationLabel, 1, 1);
    // The button spans both rows on the right. The 90-pixel minimum of the duration column keeps
    // the layout from shifting as the texts change length.
    layout->addWidget(BkSynchButton, 0, 2, 2, 1);
    layout->setColumnMinimumWidth(1, 90);
}
