/*
 * Works out and applies the first pane's size in a two-pane splitter. A stored pixel position is
 * clamped so that each pane keeps its minimum, and the second pane gets the rest of the extent,
 * which is the splitter's length minus its handle.
 */
#include "editor/SplitterPositions.h"

#include <QSplitter>

#include <algorithm>

namespace {

// The least a pane keeps, as the split panel's panes do.
constexpr int PaneMinSize = 20;

int Along(const QSplitter* splitter, const QSize& size)
{
    return splitter->orientation() == Qt::Horizontal ? size.width() : size.height();
}

int PaneMinimum(const QSplitter* splitter, int index)
{
    const QWidget* pane = splitter->widget(index);
    if (!pane)
        return PaneMinSize;
    // A pane's minimum is the largest of the fixed floor, its minimum size hint and its set
    // minimum size, measured along the splitter.
    return std::max({ PaneMinSize, Along(splitter, pane->minimumSizeHint()), Along(splitter, pane->minimumSize()) });
}

int Extent(const QSplitter* splitter)
{
    return std::max(0, Along(splitter, splitter->size()) - splitter->handleWidth());
}

} // namespace

int ClampSplitterPosition(const QSplitter* splitter, int position)
{
    const int extent = Extent(splitter);
    const int first = PaneMinimum(splitter, 0);
    const int second = PaneMinimum(splitter, 1);
    // If both minimums do not fit, the extent is split in half. For example, an extent of 500 with
    // minimums of 20 and 20 turns position 600 into 480 and position 5 into 20, but an extent of
    // 30 gives 15.
    if (first + second > extent)
        return extent / 2;
    return std::clamp(position, first, extent - second);
}

void ApplySplitterPosition(QSplitter* splitter, int position)
{
    const int first = ClampSplitterPosition(splitter, position);
    splitter->setSizes({ first, Extent(splitter) - first });
}
