// Reads the input as the storage of a produced show the way the viewer does: the stored autorun
// file, the document it names, show or album, and every stored name the document holds. A hostile
// output must fail with the stream error, never crash, hang or reach outside its storage.
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "platform/storage/Storage.h"
#include "viewer/runtime/RuntimeProcess.h"

#include <algorithm>
#include <cstring>

namespace {

// The input as a byte source that refuses writes.
class InputBytes final : public ComObject<ILockBytes> {
public:
    InputBytes(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size)
    {
    }
    HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) override
    {
        const uint64_t available = offset < size_ ? size_ - offset : 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
        if (n)
            std::memcpy(buffer, data_ + offset, n);
        if (read)
            *read = n;
        return n == count ? S_OK : STG_E_READFAULT;
    }
    HRESULT WriteAt(uint64_t, const void*, uint32_t, uint32_t* written) override
    {
        if (written)
            *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(uint64_t) override { return STG_E_ACCESSDENIED; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, uint32_t) override
    {
        *stat = STATSTG {};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize = size_;
        return S_OK;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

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
