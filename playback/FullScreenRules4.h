#pragma once
// The player's pure decisions, apart from its window and its timers so that each can be checked by
// a table: where the next and previous commands lead, how far a slide's playlist reaches, which
// commands are enabled, where the window and its tool bar go, the elapsed-time text and the
// screen-saver mouse rule. Any thread; nothing here keeps state. The one exception,
// ApplyPlayerWindowLayout, puts those decisions on a window and runs on the GUI thread.

#include "foundation/documents/SlideShow4.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// ---- Stepping ----------------------------------------------------------------------------------

enum class TNextSlideAction {
    naNone, // stay where the show is
    naClose, // close with the OK result
    naGoTo, // go to Index
    naWrap // go back to slide 0, reshuffling first when the show shuffles
};

struct TNextSlideStep {
    TNextSlideAction Action = TNextSlideAction::naNone;
    int Index = -1;
};

// Where NextSlide leads from Index in a show of Count slides. An index beyond the show wraps like
// the last slide when the show repeats.
TNextSlideStep DecideNextSlide(int count, int index, bool autoRepeat, bool autoClose);
// Where PrevSlide leads; -1 when it does nothing. No wrap-around.
int DecidePrevSlide(int count, int index);
// The slide a typed number (counted from 1) goes to: clamped into the show.
int SlideNumberToIndex(double value, int count);

// The slides a slide's own playlist is spread over: the slide itself and every slide without sound
// that directly follows it.
int SlidePlaylistSpan(const TSlideShow* show, int index);
// The slide has a playlist of its own to play.
bool SlideHasOwnPlaylist(const TSlideItem* slide);

// ---- Commands ----------------------------------------------------------------------------------

// What the enabled states of the commands depend on.
struct TCommandStateInputs {
    int SlideCount = 0;
    int CurrentIndex = -1;
    bool ManualAdvance = true;
    int SyncState = 0;
    bool HasFileName = false; // the current slide has a file name
    bool InTransition = false;
    bool CanRotate = false; // the shown picture can rotate
    bool CanPrint = false; // a print callback was given
};

// The commands enabled in that state.
TFullScreenCommands EnabledCommands(const TCommandStateInputs& in);

// ---- Layout ------------------------------------------------------------------------------------

// The bounds of a windowed player in the work area: its size by pixels or by per cent of the work
// area, centred, never left of or above the work area's origin.
QRect WindowedPlayerBounds(const TFormLayoutProperties* layout, const QRect& workArea);
// Lays a player window out in the work area: full screen, frameless over the whole area in the
// given state; otherwise a window of the given kind with the layout's caption, border and bounds.
void ApplyPlayerWindowLayout(QWidget* window, const TFormLayoutProperties* layout, const QRect& workArea,
    Qt::WindowType kind, Qt::WindowState fullScreenState);
// The offset of the floating tool bar from the player window's top-left corner.
QPoint ToolbarOffset(THorzPosition horz, TVertPosition vert, const QSize& window, const QSize& bar);
// Elapsed show time as "mm:ss", or "hh:mm:ss" from one hour on.
QString FormatShowTime(int seconds);

// ---- Mouse -------------------------------------------------------------------------------------

// In a screen-saver show a mouse move closes the player when it lies 15 pixels or more from the
// first move, horizontally or vertically.
bool ScreenSaverMoveCloses(const QPoint& firstMove, const QPoint& move);
