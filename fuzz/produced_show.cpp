// Reads the input as the storage of a produced show the way the viewer does: the stored autorun
// file, the document it names, show or album, and every stored name the document holds. A hostile
// output must fail with the stream error, never crash, hang or reach outside its storage.
#include "fuzz/InputBytes.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "platform/storage/Storage.h"
#include "viewer/runtime/RuntimeProcess.h"

#include <algorithm>

namespace {

using fuzzinput::InputBytes;

void ReadNames(IStorage* storage, const QString& folder, TStrings* names)
{
    for (int i = 0; i < names->Count() && i < 64; ++i) {
        try {
            ReadStoragePath(storage, folder + names->Get(i));
        } catch (const Exception&) {
        }
        ThumbnailPathFor(names->Get(i), QStringLiteral("Thumbs"));
    }
}

void ReadProducedShow(IStorage* storage)
{
    const QString document = ReadAutorunDocument(storage);
    const QByteArray bytes = ReadStoragePath(storage, document);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    const int kind = DocumentKindOfStream(&stream);
    stream.SetPosition(0);
    const int separator = std::max(document.lastIndexOf(u'\\'), document.lastIndexOf(u'/'));
    const QString folder = document.left(separator + 1);
    if (kind == 1) {
        TSlideShow show;
        show.LoadFromStream(&stream);
        ReadNames(storage, folder, show.FileNames());
        ReadNames(storage, folder, show.SoundFileNames());
        ReadNames(storage, folder, show.BkImageFileNames());
    } else if (kind == 2) {
        TAlbum album;
        album.LoadFromStream(&stream);
        ReadNames(storage, QString(), album.FileNames());
        ReadNames(storage, QString(), album.ImageFileNames());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ComPtr<ILockBytes> bytes = ComPtr<ILockBytes>::Adopt(new InputBytes(data, size));
    ComPtr<IStorage> root;
    if (FAILED(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, 0x10, nullptr, 0, root.Receive())))
        return 0;
    try {
        ReadProducedShow(root.Get());
    } catch (const Exception&) {
        // Stream errors and document errors are the expected answers.
    }
    return 0;
}
