#pragma once
// TQvGridLabel: a label that draws a small table of text cells with optional grid lines.
// GUI thread only.

#include <QString>
#include <QWidget>

#include <vector>

#include "controls/buttons/TbButton97Glyph.h"
#include "platform/vcl/GraphicsQt.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TQvCustomGridLabel : public QWidget {
    Q_OBJECT
public:
    explicit TQvCustomGridLabel(QWidget* parent = nullptr);

    int ColCount() const { return FColCount; }
    void SetColCount(int value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    bool DrawVertLines() const { return FDrawVertLines; }
    void SetDrawVertLines(bool value);
    bool DrawHorzLines() const { return FDrawHorzLines; }
    void SetDrawHorzLines(bool value);
    TColor GridLineColor() const { return FGridLineColor; }
    void SetGridLineColor(TColor value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    // Reading does not check the indices; a cell outside the table reads empty.
    QString Cells(int col, int row) const;
    // Raises Exception "Column index out of bounds (%d)" or "Row index out of bounds (%d)".
    void SetCells(int col, int row, const QString& value);
    int ColWidths(int index) const;
    void SetColWidths(int index, int value);
    int RowHeights(int index) const;
    void SetRowHeights(int index, int value);

    // The size the table takes with its grid lines.
    QSize TableSize() const;

    void PaintTo(QPainter& canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CheckIndices(int col, int row) const;
    void Resized();

    int FColCount = 3;
    int FRowCount = 2;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    bool FDrawVertLines = true;
    bool FDrawHorzLines = true;
    TColor FGridLineColor = 0xC0C0C0;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    bool FTransparent = true;
    TColor FColor = clWindow;
    TColor FFontColor = clWindowText;
    std::vector<QString> FCells; // row-major, RowCount x ColCount
    std::vector<int> FColWidths;
    std::vector<int> FRowHeights;
};

class TQvGridLabel : public TQvCustomGridLabel {
    Q_OBJECT
public:
    using TQvCustomGridLabel::TQvCustomGridLabel;
};
