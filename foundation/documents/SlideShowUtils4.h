#pragma once
// Operations on a show shared by the player, the start screen, the web-gallery builder and the
// editor: the information text and caption tags of a slide, shuffling, duplicate removal, label
// placement, playlist and show durations, the sound player's playlist, slide rotation, and
// reflection helpers. Safe to call from any thread on objects that thread owns; CalcLabelRect
// measures with the canvas's font on the canvas's thread.

#include "foundation/documents/SlideShow4.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vclgraphics/GraphicsTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

class TCanvas;
class TGraphic;

namespace QvPlaylistCollection {
class TPlaylistCollection;
}

// ---- Slide texts -------------------------------------------------------------------------------
// Dates and times use the short and long formats of the default QLocale (the user's region unless
// the program sets another).

// What a slide's texts can show: the picture's file name as passed, its size in bytes and date,
// the slide index from 0, the number of slides and the picture's loading time.
struct TSlideInfoValues {
    QString FileName;
    int64_t FileSize = 0;
    TDateTime FileDate = 0;
    int SlideIndex = 0;
    int SlideCount = 0;
    int64_t LoadingTime = 0;
};

// The information text of a slide from its template. Codes, letter case exact: "&fn" name
// without folder, "&fp" name as passed, "&fN" name without folder and extension, "&fs" size in
// kilobytes ("2KB"), "&fd"/"&ft" file date/time short, "&fD"/"&fT" long, "&fl" loading time
// (these only when the file name is not empty; otherwise they stay), "&p" slide number from 1, "&P"
// slide count, "&d"/"&t"/"&D"/"&T" the current date and time, short and long; then "&&" gives "&".
// The codes are found in that order, before "&&", so "&&P" gives "&" and the count. Inserted values
// are never scanned again: a file named "Rock&Pop.jpg" shows as it is.
QString ExpandInfoTemplate(const QString& templateText, const QString& fileName, int64_t fileSize, TDateTime fileDate,
    int slideIndex, int slideCount, int64_t loadingTime);
QString ExpandInfoTemplate(const QString& templateText, const TSlideInfoValues& values);

// The caption with its "{SlideInfo:Property}" tags (kind compared without letter case) replaced by
// the property's text; a "SlideInfo" tag with an unknown property gives nothing, tags of other
// kinds stay.
QString ExpandCaptionMacros(const QString& caption, const QString& fileName, int64_t fileSize, TDateTime fileDate,
    int slideIndex, int slideCount, int64_t loadingTime);
QString ExpandCaptionMacros(const QString& caption, const TSlideInfoValues& values);

// 1..11 for "FileName", "FileNameWoExt", "FilePath", "FileSize", "FileDateShort", "FileTimeShort",
// "FileDateLong", "FileTimeLong", "SlideNumber", "SlideCount", "LoadingTime" (exact letter case);
// 0 otherwise.
int CaptionPropertyIndex(const QString& name);
// The text of one caption property; empty for an unknown name.
QString GetCaptionPropertyValue(const QString& name, const TSlideInfoValues& values);

// ---- Slide lists -------------------------------------------------------------------------------

// Puts the slides in a uniformly random order (one generator for the process, seeded once); the
// settings stay. False, doing nothing, for fewer than two slides.
bool ShuffleSlideShow(TSlideShow* show);
// Keeps the first slide of each file name (names compare exactly, as the file system does) and
// every slide without a name; true when some were removed.
bool DeleteDuplicateSlides(TSlideShow* show);
// True when the effective settings of some slide have AutomaticAdvance off.
bool HasNonAutomaticSlides(TSlideShow* show);

// ---- Labels ------------------------------------------------------------------------------------

// Measures the text with the canvas's font (tabs expanded, "&" shown as it is, lines broken only at
// line breaks; the alignment of the lines does not change the size) and places it in an area of the given size with a
// margin of 10 pixels: left or top at 10, centred, or right or bottom 10 from the edge, never closer than 10 to the
// left or top.
void CalcLabelRect(TCanvas* canvas, const QString& text, THorzPosition horzPosition, TAlignment alignment,
    TVertPosition vertPosition, const TSize& areaSize, TRect& rect);

// ---- Durations (seconds) -----------------------------------------------------------------------

// Where durations come from: a sound file's length in seconds, 0 when unknown. Without one the
// files are read (GetMediaDuration); a caller that shows durations often hands one that
// remembers what it has read.
using TMediaDurationSource = std::function<double(const QString& fileName)>;

// Sets each entry's Duration to its file's media duration (0 when it cannot be read).
void UpdatePlaylistDurations(SlideShow4::TPlaylistCollection* playlist);
void UpdatePlaylistDurations(SlideShow4::TPlaylistCollection* playlist, const TMediaDurationSource& durationOf);
// UpdatePlaylistDurations, then the sum of the entries' play durations.
float GetPlaylistDuration(SlideShow4::TPlaylistCollection* playlist);
float GetPlaylistDuration(SlideShow4::TPlaylistCollection* playlist, const TMediaDurationSource& durationOf);
// How long the slide stays on screen; with `synchronization` the show's Synchronization mode
// applies, otherwise the slide's own timing alone.
float GetSlideDuration(TSlideItem* slide, bool synchronization);
// How long the whole show runs.
float GetSlideShowDuration(TSlideShow* show);
float GetSlideShowDuration(TSlideShow* show, const TMediaDurationSource& durationOf);

// ---- Sound and pictures ------------------------------------------------------------------------

// The sound player's playlist for a document playlist: same file names and volumes, times in
// seconds; Duration is not copied.
std::unique_ptr<QvPlaylistCollection::TPlaylistCollection> CreatePlayerPlaylist(
    const SlideShow4::TPlaylistCollection* playlist);
// Rotates the picture in place when the rotation is not srNone and the picture offers
// IGraphicRotation; false otherwise.
bool RotateSlideGraphic(TGraphic* picture, TSlideRotation rotation);

// ---- Reflection --------------------------------------------------------------------------------

// A new list (owned by the caller) of the object's published property names, in name order.
TStringList* GetPublishedPropNames(const TObject* object);
// Copies the source's published values onto the destination's properties of the same names:
// simple values by their text (enumerations and sets by name), objects into objects recursively.
// Properties the destination does not publish are skipped.
void CopyPublishedProps(const TObject* source, TObject* destination);
