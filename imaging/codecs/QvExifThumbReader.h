#pragma once
// TExifThumbReader: pulls the small JPEG thumbnail that cameras store in the EXIF block of a JPEG
// file, without decoding the main picture. It walks the JPEG segments to the APP1 "Exif" segment,
// reads the TIFF header in either byte order, steps from the first image directory to the second
// (the thumbnail directory), checks that the thumbnail is JPEG-compressed and copies its bytes.
//
// One reader per read, on the reading thread.

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <optional>

TESSARO_DECLARE_EXCEPTION(EExifThumbReaderException, Exception);

class TExifThumbReader : public TObject {
public:
    TExifThumbReader() = default;
    const char* className() const override { return "TExifThumbReader"; }

    // Reads from the source's current position and fills Thumbnail with exactly the thumbnail's
    // JPEG bytes, positioned at 0. Raises EExifThumbReaderException when the stream holds no
    // usable thumbnail (Thumbnail is then left as it was), and the stream's read error when the
    // source ends inside the structures walked.
    void ReadThumbnail(TStream* Source);
    TMemoryStream* Thumbnail() { return &thumbnail_; }

private:
    uint16_t ReadU16(TStream* source) const;
    uint32_t ReadU32(TStream* source) const;
    // The value of the first entry of the directory at `directory` with the tag; empty when the
    // entry's type holds no integer. Raises "Tag "%x" not found" when no entry has the tag.
    std::optional<int64_t> FindTag(TStream* source, int64_t directory, uint16_t tag) const;

    TMemoryStream thumbnail_;
    bool motorola_ = false;
};
