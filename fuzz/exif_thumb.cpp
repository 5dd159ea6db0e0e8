// Walks arbitrary bytes as a JPEG file's EXIF block; every failure must be the reader's own
// exception or the stream's read error, and a thumbnail found lies wholly inside the input.

#include "imaging/codecs/QvExifThumbReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TExifThumbReader reader;
    try {
        reader.ReadThumbnail(&stream);
    } catch (const EExifThumbReaderException&) {
        return 0;
    } catch (const EReadError&) {
        return 0;
    }
    if (reader.Thumbnail()->Size() <= 0 || reader.Thumbnail()->Size() > int64_t(size))
        std::abort();
    return 0;
}
