#pragma once
// The glyph of a tool-bar button: its sources (a strip of up to five state
// pictures with an optional mask, a 32-bit alpha picture, or a picture of an
// image list), the ready picture of each drawing state, and the arrangement
// of glyph, caption and drop-down arrow inside the button.
// Owned by one TQvToolbarButton97; GUI thread only.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

#include "controls/buttons/ImgList.h"
#include "platform/vcl/Classes.h"

class QFont;
class QPainter;
class QPalette;

// Drawing states; each is also the index of its picture in the strip.
enum TButtonState97 { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3, bsMouseIn = 4 };

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

using TNumGlyphs97 = int;

// What goes into the content layout of a button.
struct TButtonLayoutParams {
    QRect Rect; // the button's content rectangle
    QPoint Offset; // content offset (pressed look)
    QSize Glyph { 0, 0 }; // glyph size, (0, 0) when no glyph is drawn
    bool DrawArrow = false; // the small drop-down arrow
    int ArrowWidth = 9;
    TButtonLayout Layout = blGlyphLeft;
    int Margin = -1;
    int Spacing = 4;
    bool WordWrap = false;
};

struct TButtonContentLayout {
    QPoint GlyphPos;
    QPoint ArrowPos;
    QRect TextBounds;
};

// Measures the caption for a text width (word-breaking when the layout
// wraps); returns (0, 0) for no caption.
using TMeasureText = std::function<QSize(int width)>;

// Places glyph, caption and arrow; every division truncates toward zero.
TButtonContentLayout LayoutButtonContent(const TButtonLayoutParams& params, const TMeasureText& measure);

// The small drop-down arrow whose box starts at (x, y).
void DrawDropdownArrow97(
    QPainter& painter, int x, int y, int arrowWidth, bool enabled, const QColor& color, const QPalette& palette);

// The cell of a strip of numGlyphs pictures that a state uses; -1 when the
// disabled state needs a generated picture.
int GlyphCellOfState(TButtonState97 state, int numGlyphs);

class TButtonGlyph {
public:
    TButtonGlyph();
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& value);
    const QImage& GlyphMask() const { return FGlyphMask; }
    void SetGlyphMask(const QImage& value);
    const QImage& Glyph32A() const { return FGlyph32A; }
    // Raises Exception for a picture that is not 32 bits per pixel.
    void SetGlyph32A(const QImage& value);
    bool UseGlyph32A() const { return FUseGlyph32A; }
    void SetUseGlyph32A(bool value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    TNumGlyphs97 NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    bool OldDisabledStyle() const { return FOldDisabledStyle; }
    void SetOldDisabledStyle(bool value);

    // Colour of the strip's bottom-left pixel: transparent in the strip.
    QRgb TransparentColor() const { return FTransparentColor; }

    // Size used for layout and pictures.
    QSize GlyphSize() const;
    bool HasSource() const;

    // The ready picture of a state (ARGB32, transparent pixels alpha 0),
    // made on first use and kept; null when the source is missing. Not for
    // the 32-bit glyph, which is composed on the canvas when drawn.
    QImage StatePicture(TButtonState97 state, const QPalette& palette);

    // Forgets every made picture (after a glyph or a colour change).
    void DropPictures();

    struct TDrawParams {
        QRect Rect;
        QPoint Offset;
        TButtonState97 State = bsUp;
        bool DrawGlyph = true;
        bool DrawCaption = true;
        QString Caption;
        bool DrawArrow = false;
        int ArrowWidth = 9;
        TButtonLayout Layout = blGlyphLeft;
        int Margin = -1;
        int Spacing = 4;
        TAlignment Alignment = taCenter;
        bool WordWrap = false;
        QColor FontColor;
    };
    // Lays out the content, then draws glyph, caption and arrow.
    TButtonContentLayout Draw(QPainter& painter, const TDrawParams& params, const QPalette& palette);

    std::function<void()> OnChange;

private:
    void GlyphChanged(bool fromGlyph);
    void RecountGlyphs();
    void ApplyNumGlyphs(int value);
    QImage SourceCell(int cell, QImage* mask) const;
    QImage MakePicture(TButtonState97 state, const QPalette& palette) const;
    void Draw32A(QPainter& painter, const QPoint& pos, bool disabled) const;

    QImage FGlyph;
    QImage FGlyphMask;
    QImage FGlyph32A;
    bool FUseGlyph32A = false;
    QPointer<TCustomImageList> FImages;
    QMetaObject::Connection FImagesLink;
    int FImageIndex = -1;
    TNumGlyphs97 FNumGlyphs = 1;
    bool FOldDisabledStyle = false;
    QRgb FTransparentColor = 0;
    QImage FPictures[5];
};
