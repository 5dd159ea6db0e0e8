#pragma once
// GIF files ("87a" and "89a", one or more frames) as plain data: reading a file into its global
// data and frames (each frame keeps its compressed data exactly as read), decoding a frame into a
// paletted picture, encoding a paletted picture into a frame, and writing a file.
//
// The GIF picture classes hold this data; everything here is plain data and pure functions, safe on
// any thread. Failures raise EInvalidGraphicOperation with the format's messages.

#include "imaging/codecs/QvGifLzw.h"
#include "imaging/core/QvCodecSupport.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QList>

#include <array>
#include <cstdint>

// A stored colour ($00BBGGRR) or none.
inline constexpr int32_t GifNoColor = 0x1FFFFFFF;

// A colour table: entry count (0 = none) and 256 red, green, blue triples.
struct TGifColorTable {
    uint32_t Count = 0;
    std::array<uint8_t, 768> Rgb{};

    // Entry i as a stored colour $00BBGGRR.
    int32_t Color(uint32_t i) const { return int32_t(Rgb[i * 3] | Rgb[i * 3 + 1] << 8 | Rgb[i * 3 + 2] << 16); }
    friend bool operator==(const TGifColorTable&, const TGifColorTable&) = default;
};

enum class TGifExtensionKind : uint8_t { GraphicControl = 0, PlainText = 1, Application = 2, Comment = 3 };

// An extension block kept with a frame: its fixed part (block-size byte first; 6 bytes for a
// graphic control block, which ends with its terminator) and its data sub-blocks.
struct TGifExtension {
    TGifExtensionKind Kind = TGifExtensionKind::Comment;
    QByteArray Fixed;
    QList<QByteArray> Data;
};

// One frame. Width and height are the descriptor's (0 replaced by the logical screen size).
struct TGifFrame {
    QByteArray CodeStream;  // minimum code size byte, sub-blocks, terminator
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    uint8_t Flags = 0;      // the image descriptor's flags byte as read
    int ColorBits = 0;      // bits of the frame's colour table (0 when there is none)
    TGifColorTable ColorTable;
    bool OwnColors = false; // the frame has a local colour table
    bool Interlaced = false;
    bool Corrupted = false;
    QList<TGifExtension> Extensions;
    int32_t TransparentColor = GifNoColor;
    int TransparentIndex = -1;
    int Delay = 0;          // milliseconds
    uint8_t DisposalMethod = 0;
};

struct TGifFile {
    int Version = 0;        // 0 unknown, 1 "87a", 2 "89a"
    int LogicalWidth = 0;
    int LogicalHeight = 0;
    uint8_t AspectRatio = 0;
    int ColorBits = 0;      // of the global table
    int ColorResolution = 0;
    TGifColorTable GlobalTable;
    int32_t BackgroundColor = GifNoColor;
    bool LoopEnabled = false;
    int LoopCount = 1;
    QList<QByteArray> Comments;
    QList<TGifFrame> Frames;
};

// Reads a whole GIF file into `file` (cleared first). On a failure the frames read so far stay in
// `file` and the exception propagates; a frame is appended only once it was read whole. Frame
// sizes are checked against the pixel ceiling and against the most pixels their compressed data
// can encode ("GIF encoded data is corrupt").
void ReadGif(const QByteArray& bytes, TGifFile& file);

// The bit count for a colour-table size that is a power of two from 2 to 256; other sizes raise
// "Wrong number of colors; must be a power of 2".
int GifColorBits(uint32_t colorCount);

// The frame as a paletted picture: 1 bit for a 2-colour table, 4 bits up to 16 colours, 8 bits
// up to 256; the palette has 2^bits entries (entries beyond the table are grey $808080). An empty
// (0 x 0) frame gives an empty picture. `corrupted` receives whether the data was damaged. A
// ColorBits outside 1-8 raises "Wrong number of colors; must be a power of 2".
TRawImage DecodeGifFrame(const TGifFrame& frame, bool* corrupted = nullptr, const TLzwProgress& progress = {});

// Makes the frame's compressed data and colour table from a 1-, 4- or 8-bit paletted picture and
// clears Interlaced. The frame's colour table takes the picture's palette (at most 256 entries).
// Other bit counts raise "GIF image encoding error".
void EncodeGifFrame(TGifFrame& frame, const TRawImage& picture, const TLzwProgress& progress = {});

// Brings the frames' graphic control blocks up to date and writes the file. No frames, or a frame
// without compressed data, raise "No GIF Data to write". Updates Version and the logical screen
// size in `file` as the written file has them.
QByteArray WriteGif(TGifFile& file);
