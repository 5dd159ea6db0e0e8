// An album document of any bytes loads without crashing, hanging or failing, and the texts it
// carries expand as caption tags and information templates. Entries with nothing in them are
// written as empty lines and vanish on the next load, so the text is compared from the second save
// on: from then on saving and loading give the same text.

#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShowUtils4.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray SaveAndReload(TAlbum& album)
{
    TMemoryStream stream;
    album.SaveToStream(&stream);
    album.LoadFromStream(&stream);
    return stream.ToByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream input;
    input.WriteBuffer(data, static_cast<int64_t>(size));
    TAlbum album;
    album.LoadFromStream(&input);
    (void)TAlbum::IsAlbumStream(&input);

    const TSlideInfoValues values { QStringLiteral("/p/{SlideInfo:FileName}&fn.jpg"), 5000, 45000.5, 2, 7, 10 };
    for (int i = 0; i < album.Count(); ++i) {
        const QString& caption = album.Items(i)->Caption();
        const QString expanded = ExpandCaptionMacros(caption, values);
        if (!caption.contains(u'{') && expanded != caption)
            std::abort();
    }
    (void)ExpandInfoTemplate(album.Title(), values);

    SaveAndReload(album);
    const QByteArray second = SaveAndReload(album);
    const QByteArray third = SaveAndReload(album);
    if (second != third)
        std::abort();
    return 0;
}
