/*
 * Each function turns plain values or read-only show and layout objects into one answer without
 * side effects; only ApplyPlayerWindowLayout acts, putting a layout on a window with the bounds
 * WindowedPlayerBounds gives.
 */
#include "playback/FullScreenRules4.h"

#include "platform/vcl/Graphics.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Checks run in order: one or no slide, the end of a show that does not repeat, a negative index,
// then the inside of the show; whatever is left wraps. With 5 slides and repeat on, 2 goes to 3,
// -1 goes to 0, and 4 or 7 wraps.
TNextSlideStep DecideNextSlide(int count, int index, bool autoRepeat, bool autoClose)
{
    if (count <= 1)
        return { autoClose ? TNextSlideAction::naClose : TNextSlideAction::naNone, -1 };
    if (!autoRepeat && index >= count - 1)
        return { autoClose ? TNextSlideAction::naClose : TNextSlideAction::naNone, -1 };
    if (index < 0)
        return { TNextSlideAction::naGoTo, 0 };
    if (index < count - 1)
        return { TNextSlideAction::naGoTo, index + 1 };
    return { TNextSlideAction::naWrap, 0 };
}

int DecidePrevSlide(int count, int index)
{
    // An index past the end steps back to the last slide, so 9 in a show of 5 gives 4.
    if (count == 0 || index < 1)
        return -1;
    if (index > count - 1)
        return count - 1;
    return index - 1;
}

int SlideNumberToIndex(double value, int count)
{
    // A non-finite value picks the first slide; the cast truncates, so 2.7 gives index 1.
    const double wanted = std::isfinite(value) ? value - 1 : 0;
    return int(std::clamp(wanted, 0.0, double(std::max(count - 1, 0))));
}

int SlidePlaylistSpan(const TSlideShow* show, int index)
{
    int span = 1;
    // Stops at the first slide with any sound type but stNoSound: a playlist slide, two silent
    // slides, then a sound-file slide give a span of 3.
    for (int i = index + 1; i < show->Count() && show->Items(i)->SoundType() == stNoSound; ++i)
        ++span;
    return span;
}

bool SlideHasOwnPlaylist(const TSlideItem* slide)
{
    return slide && slide->SoundType() == stPlayList && slide->SoundProperties()->PlaylistCollection()->Count() > 0;
}

TFullScreenCommands EnabledCommands(const TCommandStateInputs& in)
{
    TFullScreenCommands result;
    // Stepping commands and Goto need manual advance with SyncState 0; a step past either end of
    // the show stays disabled.
    const bool manual = in.ManualAdvance && in.SyncState == 0;
    const auto enable = [&result](TFullScreenCommand command, bool on) {
        if (on)
            result.Include(command);
    };
    enable(fcNext, manual && in.CurrentIndex < in.SlideCount - 1);
    enable(fcLastSlide, manual && in.CurrentIndex < in.SlideCount - 1);
    enable(fcPrev, manual && in.CurrentIndex > 0);
    enable(fcFirstSlide, manual && in.CurrentIndex > 0);
    enable(fcGoto, manual && in.SlideCount > 0);
    enable(fcShowInfo, in.HasFileName && in.SlideCount > 0 && !in.InTransition);
    enable(fcShowCaptions, in.SlideCount > 0 && !in.InTransition);
    enable(fcRotate, in.CanRotate);
    enable(fcSave, in.HasFileName);
    enable(fcPrint, in.HasFileName && in.CanPrint);
    enable(fcFitImage, !in.InTransition);
    enable(fcStretchImage, !in.InTransition);
    for (TFullScreenCommand always : { fcCopy, fcPause, fcMute, fcVolume, fcClose })
        result.Include(always);
    return result;
}

QRect WindowedPlayerBounds(const TFormLayoutProperties* layout, const QRect& workArea)
{
    QSize size;
    // 50 % of a 1920 by 1080 work area at the origin gives 960 by 540 at (480, 270); a window
    // larger than the work area has its corner clamped to 0.
    if (layout->SizeUnit() == suPixel)
        size = QSize(layout->PixelWidth(), layout->PixelHeight());
    else
        size = QSize(MulDiv(workArea.width(), layout->PercentWidth(), 100),
            MulDiv(workArea.height(), layout->PercentHeight(), 100));
    // Halves truncate toward zero, as integer division does.
    const int left = std::max((workArea.width() - size.width()) / 2 + workArea.left(), 0);
    const int top = std::max((workArea.height() - size.height()) / 2 + workArea.top(), 0);
    return QRect(QPoint(left, top), size);
}

void ApplyPlayerWindowLayout(QWidget* window, const TFormLayoutProperties* layout, const QRect& workArea,
    Qt::WindowType kind, Qt::WindowState fullScreenState)
{
    if (layout->LayoutMode() == lmFullscreen) {
        window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(workArea);
        window->setWindowState(fullScreenState);
        return;
    }
    window->setWindowTitle(layout->WindowCaption());
    Qt::WindowFlags flags = kind;
    if (layout->WindowBorderStyle() == wbNone)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(WindowedPlayerBounds(layout, workArea));
}

QPoint ToolbarOffset(THorzPosition horz, TVertPosition vert, const QSize& window, const QSize& bar)
{
    // For an 800-pixel window and a 300-pixel bar, centre gives x 250 and right gives 500; a bar
    // wider than the window stays at 0.
    int x = 0;
    if (horz == hpCenter)
        x = std::max((window.width() - bar.width()) / 2, 0);
    else if (horz == hpRight)
        x = std::max(window.width() - bar.width(), 0);
    int y = 0;
    if (vert == vpCenter)
        y = std::max((window.height() - bar.height()) / 2, 0);
    else if (vert == vpBottom)
        y = std::max(window.height() - bar.height(), 0);
    return QPoint(x, y);
}

QString FormatShowTime(int seconds)
{
    QString text;
    // 3725 seconds give "01:02:05" and 59 give "00:59"; the width 2 is a minimum, so 100 hours
    // print all three digits.
    const int hours = seconds / 3600;
    if (hours > 0) {
        text = QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0'));
        seconds -= hours * 3600;
    }
    return text
        + QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool ScreenSaverMoveCloses(const QPoint& firstMove, const QPoint& move)
{
    // Each axis counts on its own: a move of 10 by 10 pixels keeps the player open, one of 15 by 0
    // closes it.
    return std::abs(move.x() - firstMove.x()) >= 15 || std::abs(move.y() - firstMove.y()) >= 15;
}
