#pragma once
// A thumbnail collection for thumbnail sheets: each item holds a picture's file name, the
// picture's width and height in pixels and a stream with the thumbnail image (a BMP image, as
// the component library's bitmap writes it). Typed access for the print-outs and the print
// preview: item by index, the item's image as a picture, and the image's size.
//
// Filled and read by one thread at a time (the GUI thread while a sheet is previewed or printed).

#include "platform/vcl/Classes.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <memory>
#include <vector>

class TQvThumbItem : public TObject {
public:
    const char* className() const override { return "TQvThumbItem"; }

    QString FileName;
    int Width = 0;   // the picture's own size in pixels
    int Height = 0;
    TMemoryStream Stream;

    // Stores the thumbnail image into Stream.
    void SetImage(TBitmap* image);
};

class TQvThumbList : public TObject {
public:
    const char* className() const override { return "TQvThumbList"; }

    int Count() const { return int(items_.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TQvThumbItem* Items(int index) const;
    TQvThumbItem* Add();
    void Clear() { items_.clear(); }

    // Loads item Index's image into Bitmap (the stream is rewound first).
    void LoadImage(int index, TBitmap* bitmap) const;
    // The size of item Index's image, read through a temporary bitmap.
    int ImageWidth(int index) const;
    int ImageHeight(int index) const;

private:
    std::vector<std::unique_ptr<TQvThumbItem>> items_;
};
