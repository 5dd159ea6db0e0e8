/*
 * Draws a fixed grid of text cells, with optional one-pixel grid lines, as a plain widget. Cell
 * texts live in one row-major vector, and each column and each row keeps its own size, which
 * starts at the default size. The setters that change what is drawn call update(), and paintEvent
 * hands the painter to PaintTo, which walks the rows and then the columns.
 */
#include "controls/panels/QvGridLabel.h"

#include <QPainter>

#include "platform/vcl/SysUtils.h"

TQvCustomGridLabel::TQvCustomGridLabel(QWidget* parent)
    : QWidget(parent)
{
    // Styled desktops draw the cells over the parent, as themed windows do.
    FColWidths.assign(FColCount, FDefaultColWidth);
    // Both size vectors are filled with the defaults, so a 3 by 2 grid starts with widths
    // {64,64,64} and heights {24,24}.
    FRowHeights.assign(FRowCount, FDefaultRowHeight);
    // One text per cell, row-major: cell (col,row) sits at row*ColCount+col.
    FCells.resize(size_t(FColCount) * FRowCount);
    // Makes room for each cell plus its one-pixel line: 3*(64+1) by 2*(24+1) gives 195 by 50.
    resize(FColCount * (FDefaultColWidth + 1), FRowCount * (FDefaultRowHeight + 1));
}

void TQvCustomGridLabel::Resized()
{
    // A count change only needs a repaint; the widget keeps its own size.
    update();
}

void TQvCustomGridLabel::SetColCount(int value)
{
    // Negative counts become zero, which gives an empty grid.
    value = std::max(0, value);
    if (value == FColCount)
        return;
    // A fresh buffer is needed because the row stride changes. Going from 3 to 4 columns moves
    // cell (1,1) from index 4 to index 5; new columns start empty and dropped columns lose their
    // text.
    std::vector<QString> cells(size_t(value) * FRowCount);
    for (int r = 0; r < FRowCount; ++r)
        for (int c = 0; c < std::min(value, FColCount); ++c)
            cells[size_t(r) * value + c] = FCells[size_t(r) * FColCount + c];
    FCells.swap(cells);
    // New columns take the current default width.
    FColWidths.resize(value, FDefaultColWidth);
    FColCount = value;
    Resized();
}

void TQvCustomGridLabel::SetRowCount(int value)
{
    value = std::max(0, value);
    if (value == FRowCount)
        return;
    // A plain resize keeps the leading rows because the stride is unchanged; added rows are empty.
    FCells.resize(size_t(FColCount) * value);
    FRowHeights.resize(value, FDefaultRowHeight);
    FRowCount = value;
    Resized();
}

void TQvCustomGridLabel::SetDefaultColWidth(int value)
{
    // Also overwrites every per-column width, including widths set through SetColWidths.
    FDefaultColWidth = value;
    std::fill(FColWidths.begin(), FColWidths.end(), value);
    update();
}

void TQvCustomGridLabel::SetDefaultRowHeight(int value)
{
    // Like the column default, this resets every row height.
    FDefaultRowHeight = value;
    std::fill(FRowHeights.begin(), FRowHeights.end(), value);
    update();
}

// Each generated setter repaints only when the value actually changes.
#define TESSARO_GRID_SETTER(Name, Field)                                                                               \
    void TQvCustomGridLabel::Set##Name(decltype(Field) value)                                                          \
    {                                                                                                                  \
        if (Field != value) {                                                                                          \
            Field = value;                                                                                             \
            update();                                                                                                  \
        }                                                                                                              \
    }
TESSARO_GRID_SETTER(DrawVertLines, FDrawVertLines)
TESSARO_GRID_SETTER(DrawHorzLines, FDrawHorzLines)
TESSARO_GRID_SETTER(GridLineColor, FGridLineColor)
TESSARO_GRID_SETTER(Alignment, FAlignment)
TESSARO_GRID_SETTER(Layout, FLayout)
TESSARO_GRID_SETTER(WordWrap, FWordWrap)
TESSARO_GRID_SETTER(Color, FColor)
TESSARO_GRID_SETTER(FontColor, FFontColor)
#undef TESSARO_GRID_SETTER

void TQvCustomGridLabel::SetTransparent(bool value)
{
    // Qt may skip clearing the background only when the widget paints every pixel. That holds only
    // when PaintTo fills the rectangle, which is the non-transparent case.
    FTransparent = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TQvCustomGridLabel::CheckIndices(int col, int row) const
{
    // Each bad index raises Exception with the index in its message, before anything is written.
    if (col < 0 || col >= FColCount)
        throw Exception(QStringLiteral("Column index out of bounds (%1)").arg(col));
    if (row < 0 || row >= FRowCount)
        throw Exception(QStringLiteral("Row index out of bounds (%1)").arg(row));
}

QString TQvCustomGridLabel::Cells(int col, int row) const
{
    // Reading is lenient: out of range gives an empty string instead of throwing.
    if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount)
        return {};
    return FCells[size_t(row) * FColCount + col];
}

void TQvCustomGridLabel::SetCells(int col, int row, const QString& value)
{
    // Writes are checked so that a bad index never reaches the vector.
    CheckIndices(col, row);
    FCells[size_t(row) * FColCount + col] = value;
    update();
}

int TQvCustomGridLabel::ColWidths(int index) const
{
    // Out-of-range indices read as width 0.
    return index >= 0 && index < FColCount ? FColWidths[index] : 0;
}

void TQvCustomGridLabel::SetColWidths(int index, int value)
{
    // Only the column is really checked here; row 0 just fills the second argument.
    CheckIndices(index, 0);
    FColWidths[index] = value;
    update();
}

int TQvCustomGridLabel::RowHeights(int index) const
{
    return index >= 0 && index < FRowCount ? FRowHeights[index] : 0;
}

void TQvCustomGridLabel::SetRowHeights(int index, int value)
{
    // Only the row is really checked here; column 0 just fills the first argument.
    CheckIndices(0, index);
    FRowHeights[index] = value;
    update();
}

QSize TQvCustomGridLabel::TableSize() const
{
    int w = 0, h = 0;
    // Each drawn line adds a pixel per column: three 64-pixel columns with vertical lines give
    // 195.
    for (int c : FColWidths)
        w += c + (FDrawVertLines ? 1 : 0);
    for (int r : FRowHeights)
        h += r + (FDrawHorzLines ? 1 : 0);
    return { w, h };
}

void TQvCustomGridLabel::PaintTo(QPainter& canvas)
{
    const QPalette& pal = palette();
    // With Transparent set, the parent shows through between the texts.
    if (!FTransparent)
        canvas.fillRect(rect(), ColorToQColor(FColor, &pal));
    int flags = Qt::TextExpandTabs;
    // Maps the alignment value to Qt flags; any value other than right or centre aligns left.
    flags |= FAlignment == taRightJustify ? Qt::AlignRight : FAlignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    canvas.setFont(font());
    const QColor lineColor = ColorToQColor(FGridLineColor, &pal);
    int y = 0;
    for (int r = 0; r < FRowCount; ++r) {
        int x = 0;
        int cellHeight = FRowHeights[r];
        for (int c = 0; c < FColCount; ++c) {
            QRect cell(x, y, FColWidths[c], FRowHeights[r]);
            QRect textRect = cell;
            const QString& text = FCells[size_t(r) * FColCount + c];
            // Top layout draws from the cell top. Otherwise the text is measured and shifted down:
            // for a 24-pixel cell with 16-pixel text, centre moves it by 4 and bottom by 8.
            if (FLayout != tlTop) {
                const QRect measured = canvas.boundingRect(cell, flags, text);
                const int diff = cell.height() - measured.height();
                textRect.translate(0, FLayout == tlCenter ? diff / 2 : diff);
            }
            // A disabled grid is drawn embossed: a highlight copy offset by one pixel, with the
            // shadow copy on top.
            if (isEnabled()) {
                canvas.setPen(ColorToQColor(FFontColor, &pal));
                canvas.drawText(textRect, flags, text);
            } else {
                canvas.setPen(ColorToQColor(clBtnHighlight, &pal));
                canvas.drawText(textRect.translated(1, 1), flags, text);
                canvas.setPen(ColorToQColor(clBtnShadow, &pal));
                canvas.drawText(textRect, flags, text);
            }
            canvas.setPen(lineColor);
            // Rectangles here keep Qt's inclusive right and bottom edges: the line lies just
            // outside the cell and widens it by one pixel.
            if (FDrawVertLines) {
                // The vertical line is drawn one pixel past the cell's last column, then the cell
                // is widened so that the next cell starts after the line.
                canvas.drawLine(
                    cell.left() + cell.width(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height() - 1);
                cell.setWidth(cell.width() + 1);
            }
            // Runs after the widening, so the horizontal line also covers the crossing pixel under
            // the vertical line.
            if (FDrawHorzLines)
                canvas.drawLine(cell.left(), cell.top() + cell.height(), cell.left() + cell.width() - 1,
                    cell.top() + cell.height());
            x += cell.width();
            cellHeight = cell.height();
        }
        // Each row advances by its height plus the line pixel; cellHeight keeps the row height
        // even when the row has no columns.
        y += cellHeight + (FDrawHorzLines ? 1 : 0);
    }
}

void TQvCustomGridLabel::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // Drawing lives in PaintTo, so any QPainter can receive the same output.
    PaintTo(canvas);
}
