#pragma once
// Short texts about a picture and its file for the editor's status bar, and resized copies of
// pictures for the outputs: a JPEG picture of at most a given size and a 24-bit bitmap fitted into
// a given size. GUI thread, or whichever thread owns the pictures.

#include "foundation/documents/QvGraphicInterfaces.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <cstdint>

class TQvJpegGraphic;

class TStrings;

// Empty for 0, "True color" for 16,777,216, "True color-32bit" for $FFFFFFFF, else "%d colors".
QString ColorCountText(uint32_t Count);
// The colour count of a bit depth: 32 bits is "True color-32bit", 0 or less is empty.
QString BitDepthText(int BitsPerPixel);
QString PngBitsText(IPngInfo* PngInfo);
// "1,023 bytes", "1KB", "977KB", "0.954MB", "4.66GB": three significant digits, never an exponent.
QString FormatByteSize(int64_t Size);
QString AppendPart(const QString& Base, const QString& Part, const QString& Separator);
QString JoinLines(const QString& Base, const TStrings* Lines, const QString& Separator);
bool IsAnimatable(TGraphic* Graphic);
bool IsAnimating(TGraphic* Graphic);

// The four status-bar texts of a picture: its file ("name   (size • date)"), its image
// ("800x600, True color, 50%"), its format ("BMP") and its details (frames and format details).
// ZoomPercent -1 leaves the zoom out. All four are empty without a file name or a picture.
void GetPictureInfoTexts(const QString& FileName, TGraphic* Graphic, int ZoomPercent, TDateTime FileDate,
                         int64_t FileSize, QString& FileText, QString& ImageText, QString& FormatText,
                         QString& DetailsText);

// Draws Source into a new 32-bit image of Target, shrunk (never enlarged) into MaxWidth x MaxHeight
// when Resize is set, over BackgroundColor unless that is $1FFFFFFF. A source with transparency is
// first composed over the background at its own size, so the resampler never mixes in the colour
// of its transparent pixels.
void ResizeIntoDib(IGraphic* Source, IGraphic* Target, bool Resize, int MaxWidth, int MaxHeight, TColor BackgroundColor,
                   bool AntiAlias);
// A new JPEG picture of Graphic, resized as ResizeIntoDib does, that saves with Quality. The
// caller owns it.
TQvJpegGraphic* CreateResizedJpeg(TGraphic* Graphic, bool Resize, int MaxWidth, int MaxHeight, TColor BackgroundColor,
                                  uint8_t Quality, bool AntiAlias);
// Loads the picture file for a copy fitted into MaxWidth x MaxHeight (CreateResizedJpeg with
// Resize, LoadFittedBitmap): a JPEG file is decoded reduced by libjpeg when the copy is anti-aliased
// and at most half its size; the copy keeps the size it has from the whole picture.
void LoadPictureForFittedCopy(TPicture& Picture, const QString& FileName, int MaxWidth, int MaxHeight, bool AntiAlias);
// The picture file fitted (shrunk, never enlarged) into a 24-bit bitmap of at most
// MaxWidth x MaxHeight. The caller owns it; loading errors pass through.
TBitmap* LoadFittedBitmap(const QString& FileName, int MaxWidth, int MaxHeight, TColor BackgroundColor, bool AntiAlias);
