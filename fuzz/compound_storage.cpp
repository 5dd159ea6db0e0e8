// Opens the input as a compound file and as a program file with an appended storage, and reads
// every element: a hostile produced show must fail cleanly, never crash, hang or read outside.
#include "fuzz/InputBytes.h"
#include "foundation/storage/QvFilePartLockBytes.h"
#include "platform/com/StreamAdapter.h"
#include "platform/storage/Storage.h"

#include <vector>

namespace {

using fuzzinput::InputBytes;

void ReadAll(IStorage* storage, int depth)
{
    if (depth > 200)
        __builtin_trap(); // the engine limits nesting well below this
    STATSTG self;
    if (SUCCEEDED(storage->Stat(&self, STATFLAG_DEFAULT)))
        FreeStatStgName(self);
    ComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Receive())))
        return;
    ComPtr<IEnumSTATSTG> clone;
    if (SUCCEEDED(elements->Clone(clone.Receive())))
        clone->Skip(2);
    std::vector<uint8_t> buffer(4096);
    STATSTG stat;
    uint32_t fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> sub;
            if (SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, 0x12, nullptr, 0, sub.Receive())))
                ReadAll(sub.Get(), depth + 1);
        } else {
            ComPtr<IStream> stream;
            if (SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, 0x12, 0, stream.Receive()))) {
                uint64_t total = 0;
                uint32_t read = 0;
                while (SUCCEEDED(stream->Read(buffer.data(), uint32_t(buffer.size()), &read)) && read > 0)
                    total += read;
                if (total > stat.cbSize)
                    __builtin_trap(); // read more than the stream holds
                stream->Seek(-1, STREAM_SEEK_END, nullptr);
                stream->Read(buffer.data(), 2, &read);
                stream->Write(buffer.data(), 1, nullptr); // refused: the source is read-only
            }
        }
        FreeStatStgName(stat);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as a compound file.
    {
        auto bytes = MakeComObject<InputBytes>(data, size);
        ComPtr<IStorage> root;
        if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, 0x12, nullptr, 0, root.Receive())))
            ReadAll(root.Get(), 0);
    }
    // The input as a program file with a storage behind it.
    try {
        auto* memory = new TMemoryStream;
        memory->WriteBuffer(data, int64_t(size));
        ComPtr<IStream> stream = ComPtr<IStream>::Adopt(new TStreamAdapter(memory, TStreamOwnership::soOwned));
        ComPtr<TFilePartLockBytes> part = TFilePartLockBytes::Open(stream, kExeStorageSignature);
        ComPtr<IStorage> root;
        if (SUCCEEDED(StgOpenStorageOnILockBytes(part.Get(), nullptr, 0x12, nullptr, 0, root.Receive())))
            ReadAll(root.Get(), 0);
    } catch (const Exception&) {
        // "Stream does not contain executable storage" and stream errors are expected.
    }
    return 0;
}
