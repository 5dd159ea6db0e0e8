// The storage, stream and element-enumerator objects of a compound file, over the engine.
#include "platform/storage/CompoundFile.h"
#include "platform/storage/Storage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using cfb::CompoundFile;
using cfb::ElementInfo;
using cfb::Entry;
using cfb::EntryType;

// Frees a record's name and clears the pointer, so a second call frees nothing.
void FreeStatStgName(STATSTG& statStg)
{
    CoTaskMemFree(statStg.pwcsName);
    statStg.pwcsName = nullptr;
}

// Rejects null, then counts at most maxLength + 1 units, so an overlong name stops early and
// fails: with maxLength 31, a 40-unit name stops at 32 and is refused before the element-name
// check.
bool IsValidStorageName(const char16_t* name, size_t maxLength)
{
    if (!name)
        return false;
    size_t length = 0;
    while (name[length] && length <= maxLength)
        ++length;
    return length <= maxLength && cfb::IsValidElementName(std::u16string_view(name, length), maxLength);
}

namespace {

// The two low mode bits select read, write or read-write access.
constexpr uint32_t kAccessMask = 3;

// True for write-only and read-write modes.
bool ModeWrites(uint32_t mode)
{
    return (mode & kAccessMask) == STGM_WRITE || (mode & kAccessMask) == STGM_READWRITE;
}
// Both low bits set is no access mode, so such a mode is refused.
bool ModeValid(uint32_t mode)
{
    return (mode & kAccessMask) != kAccessMask;
}

// Returns a NUL-terminated copy in task memory, which FreeStatStgName releases, or null when
// allocation fails.
char16_t* AllocName(std::u16string_view name)
{
    auto* text = static_cast<char16_t*>(CoTaskMemAlloc((name.size() + 1) * sizeof(char16_t)));
    if (!text)
        return nullptr;
    std::copy(name.begin(), name.end(), text);
    text[name.size()] = 0;
    return text;
}

// A caller's name, read up to one unit past the longest allowed, so a longer one stays too long.
std::u16string_view NameOf(const char16_t* name)
{
    // name must not be null; every caller here checks it first.
    size_t length = 0;
    while (name[length] && length <= cfb::kMaxNameLength)
        ++length;
    return std::u16string_view(name, length);
}

// Builds a record from element info; the root gets no name, and STATFLAG_NONAME skips the copy.
// Zeroing first leaves pwcsName null on every early return, so a failed name allocation leaves
// nothing to free.
HRESULT FillStat(const ElementInfo& info, STATSTG* statStg, uint32_t flag, uint32_t mode)
{
    *statStg = STATSTG {};
    statStg->type = info.type == EntryType::Stream ? STGTY_STREAM : STGTY_STORAGE;
    statStg->cbSize = info.size;
    statStg->ctime = UInt64ToFileTime(info.createTime);
    statStg->mtime = UInt64ToFileTime(info.modifyTime);
    statStg->grfMode = mode;
    statStg->clsid = info.clsid;
    statStg->grfStateBits = info.stateBits;
    if (flag != STATFLAG_NONAME && info.type != EntryType::Root) {
        statStg->pwcsName = AllocName(info.name);
        if (!statStg->pwcsName)
            return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

// IStream::Stat and IStorage::Stat of an open element: its record as the file holds it now.
HRESULT StatElement(CompoundFile& file, Entry& element, uint32_t mode, STATSTG* statStg, uint32_t flag)
{
    // The record is cleared before the file is asked, so a failure still leaves an empty record.
    if (!statStg)
        return STG_E_INVALIDPOINTER;
    *statStg = STATSTG {};
    ElementInfo info;
    const HRESULT hr = file.Info(element, &info);
    if (FAILED(hr))
        return hr;
    return FillStat(info, statStg, flag, mode);
}

// ---- Byte source over ILockBytes -------------------------------------------------------------

class LockBytesSource final : public cfb::ByteSource {
public:
    // Asks the lock bytes for the file-copy interface once; when it is not offered, fileCopy_
    // stays empty and CopyFromFileAt uses the ByteSource version.
    explicit LockBytesSource(ComPtr<ILockBytes> lockBytes)
        : lockBytes_(std::move(lockBytes))
    {
        lockBytes_->QueryInterface(ILockBytesFileCopy::IID, reinterpret_cast<void**>(fileCopy_.Receive()));
    }
    HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) override
    {
        return lockBytes_->ReadAt(offset, buffer, count, read);
    }
    HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) override
    {
        return lockBytes_->WriteAt(offset, buffer, count, written);
    }
    HRESULT Flush() override { return lockBytes_->Flush(); }
    HRESULT SetSize(uint64_t size) override { return lockBytes_->SetSize(size); }
    HRESULT GetSize(uint64_t* size) override
    {
        STATSTG statStg;
        // STATFLAG_NONAME keeps Stat from allocating a name; FreeStatStgName still clears the
        // field.
        const HRESULT hr = lockBytes_->Stat(&statStg, STATFLAG_NONAME);
        FreeStatStgName(statStg);
        *size = statStg.cbSize;
        return hr;
    }
    HRESULT CopyFromFileAt(uint64_t offset, int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied) override
    {
        if (!fileCopy_)
            return ByteSource::CopyFromFileAt(offset, fd, fileOffset, count, copied);
        return fileCopy_->CopyFromFileAt(offset, fd, fileOffset, count, copied);
    }

private:
    ComPtr<ILockBytes> lockBytes_;
    ComPtr<ILockBytesFileCopy> fileCopy_;
};

// ---- Stream ----------------------------------------------------------------------------------

class TCompoundStream final : public ComObject<IStream, IStreamFileCopy> {
public:
    // Each stream object keeps its own position over a shared file and entry, so clones and other
    // openings of the element see the same contents.
    TCompoundStream(std::shared_ptr<CompoundFile> file, std::shared_ptr<Entry> entry, uint32_t mode)
        : file_(std::move(file))
        , entry_(std::move(entry))
        , mode_(mode)
    {
    }

    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override
    {
        if (read)
            *read = 0;
        // Only write-only mode is refused; read and read-write modes may read.
        if ((mode_ & kAccessMask) == STGM_WRITE)
            return STG_E_ACCESSDENIED;
        // A null buffer passes when nothing is asked for.
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        uint32_t done = 0;
        const HRESULT hr = file_->Read(*entry_, position_, buffer, count, &done);
        // The position moves by the bytes actually transferred, even when the file reports a
        // failure.
        position_ += done;
        if (read)
            *read = done;
        return hr;
    }
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override
    {
        if (written)
            *written = 0;
        if (!ModeWrites(mode_))
            return STG_E_ACCESSDENIED;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        uint32_t done = 0;
        const HRESULT hr = file_->Write(*entry_, position_, buffer, count, &done);
        position_ += done;
        if (written)
            *written = done;
        return hr;
    }
    // copied must not be null. Below the mini cutoff the file answers E_NOTIMPL, which is passed
    // back with the position unmoved.
    HRESULT CopyFromFile(int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied) override
    {
        *copied = 0;
        if (!ModeWrites(mode_))
            return STG_E_ACCESSDENIED;
        const HRESULT hr = file_->CopyFromFile(*entry_, position_, fd, fileOffset, count, copied);
        position_ += *copied;
        return hr;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        int64_t base = 0;
        // Example: position 100 and move -30 from STREAM_SEEK_CUR give 70; a move of -101 would go
        // below 0 and is refused.
        if (origin == STREAM_SEEK_CUR) {
            base = int64_t(position_);
        } else if (origin == STREAM_SEEK_END) {
            uint64_t size = 0;
            const HRESULT hr = file_->StreamSize(*entry_, &size);
            if (FAILED(hr))
                return hr;
            base = int64_t(size);
        } else if (origin != STREAM_SEEK_SET) {
            return STG_E_INVALIDFUNCTION;
        }
        // Checked before adding, so base + move cannot overflow int64. Positions past the end are
        // allowed, and a later Write grows the stream to reach them.
        if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move))
            return STG_E_INVALIDFUNCTION;
        position_ = uint64_t(base + move);
        if (newPosition)
            *newPosition = position_;
        return S_OK;
    }
    // Either direction; the file resizes the chain and moves the data between mini and regular
    // sectors when the size crosses the cutoff.
    HRESULT SetSize(uint64_t newSize) override
    {
        if (!ModeWrites(mode_))
            return STG_E_ACCESSDENIED;
        return file_->SetStreamSize(*entry_, newSize);
    }
    HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) override
    {
        if (read)
            *read = 0;
        if (written)
            *written = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        // Copies through a 64 KB buffer; a zero-byte read marks the stream's end and stops the
        // loop before count.
        std::vector<uint8_t> buffer(1 << 16);
        uint64_t totalRead = 0, totalWritten = 0;
        HRESULT hr = S_OK;
        while (totalRead < count) {
            uint32_t got = 0;
            hr = Read(buffer.data(), uint32_t(std::min<uint64_t>(buffer.size(), count - totalRead)), &got);
            if (FAILED(hr) || got == 0)
                break;
            totalRead += got;
            uint32_t put = 0;
            // A target that takes fewer bytes without failing does not stop the loop, so written
            // may fall below read.
            hr = target->Write(buffer.data(), got, &put);
            totalWritten += put;
            if (FAILED(hr))
                break;
        }
        if (read)
            *read = totalRead;
        if (written)
            *written = totalWritten;
        // Any failure is returned, while read and written still report how far the copy got.
        return FAILED(hr) ? hr : S_OK;
    }
    // Writes go straight into the file, so stream commit and revert have nothing to do; the root
    // storage's Commit writes the structure.
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* statStg, uint32_t flag) override { return StatElement(*file_, *entry_, mode_, statStg, flag); }
    // The clone starts at this stream's position and moves on its own afterwards.
    HRESULT Clone(IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        auto clone = MakeComObject<TCompoundStream>(file_, entry_, mode_);
        clone->position_ = position_;
        *stream = clone.Detach();
        return S_OK;
    }

protected:
    // IStream derives from ISequentialStream, so this object answers that interface too.
    bool QueryOtherInterface(REFIID iid, void** object) override
    {
        if (iid == ISequentialStream::IID) {
            *object = static_cast<ISequentialStream*>(this);
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<CompoundFile> file_;
    std::shared_ptr<Entry> entry_;
    uint32_t mode_;
    uint64_t position_ = 0;
};

// ---- Element enumerator ----------------------------------------------------------------------

class TCompoundEnum final : public ComObject<IEnumSTATSTG> {
public:
    // Walks a list of element records taken when it was made; clones share the list, and file_
    // keeps the file alive while any of them exists.
    TCompoundEnum(std::shared_ptr<CompoundFile> file, std::shared_ptr<std::vector<ElementInfo>> elements)
        : file_(std::move(file))
        , elements_(std::move(elements))
    {
    }

    HRESULT Next(uint32_t count, STATSTG* records, uint32_t* fetched) override
    {
        if (fetched)
            *fetched = 0;
        // records is required even when count is 0.
        if (!records)
            return STG_E_INVALIDPOINTER;
        uint32_t filled = 0;
        while (filled < count && index_ < elements_->size()) {
            // Records get names and mode 0. A failure frees the names already handed out and
            // returns none of them.
            const HRESULT hr = FillStat((*elements_)[index_], &records[filled], STATFLAG_DEFAULT, 0);
            if (FAILED(hr)) {
                for (uint32_t k = 0; k < filled; ++k)
                    FreeStatStgName(records[k]);
                return hr;
            }
            ++filled;
            ++index_;
        }
        if (fetched)
            *fetched = filled;
        // S_FALSE when the list ran out before count records; fetched says how many were filled.
        return filled == count ? S_OK : S_FALSE;
    }
    // Example: with five elements at index 3, Skip(4) lands at 5 and returns S_FALSE, while
    // Skip(2) gives S_OK.
    HRESULT Skip(uint32_t count) override
    {
        const size_t left = elements_->size() - index_;
        if (count > left) {
            index_ = elements_->size();
            return S_FALSE;
        }
        index_ += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        index_ = 0;
        return S_OK;
    }
    // The clone shares the snapshot but keeps its own index, starting from this one's.
    HRESULT Clone(IEnumSTATSTG** enumerator) override
    {
        if (!enumerator)
            return STG_E_INVALIDPOINTER;
        auto clone = MakeComObject<TCompoundEnum>(file_, elements_);
        clone->index_ = index_;
        *enumerator = clone.Detach();
        return S_OK;
    }

private:
    std::shared_ptr<CompoundFile> file_;
    std::shared_ptr<std::vector<ElementInfo>> elements_;
    size_t index_ = 0;
};

// ---- Storage ---------------------------------------------------------------------------------

class TCompoundStorage final : public ComObject<IStorage> {
public:
    // A storage object over one directory entry; writes_ gates every change made through it.
    TCompoundStorage(std::shared_ptr<CompoundFile> file, std::shared_ptr<Entry> entry, uint32_t mode, bool writes)
        : file_(std::move(file))
        , entry_(std::move(entry))
        , mode_(mode)
        , writes_(writes)
    {
    }

    HRESULT CreateStream(const char16_t* name, uint32_t mode, uint32_t, uint32_t, IStream** stream) override
    {
        return CreateElement(name, mode, EntryType::Stream, reinterpret_cast<void**>(stream));
    }
    HRESULT OpenStream(const char16_t* name, void*, uint32_t mode, uint32_t, IStream** stream) override
    {
        return OpenElement(name, mode, EntryType::Stream, reinterpret_cast<void**>(stream));
    }
    HRESULT CreateStorage(const char16_t* name, uint32_t mode, uint32_t, uint32_t, IStorage** storage) override
    {
        return CreateElement(name, mode, EntryType::Storage, reinterpret_cast<void**>(storage));
    }
    HRESULT OpenStorage(
        const char16_t* name, IStorage* priority, uint32_t mode, SNB exclude, uint32_t, IStorage** storage) override
    {
        if (storage)
            *storage = nullptr;
        // A priority storage and an exclusion list are not supported.
        if (priority || exclude)
            return STG_E_INVALIDPARAMETER;
        return OpenElement(name, mode, EntryType::Storage, reinterpret_cast<void**>(storage));
    }
    HRESULT CopyTo(uint32_t, const ::IID*, SNB, IStorage*) override { return E_NOTIMPL; }
    HRESULT MoveElementTo(const char16_t*, IStorage*, const char16_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override
    {
        // Changes are written as they are made; the root's commit writes the structure and
        // flushes the byte source, which is what finishes a file.
        if (entry_->type != EntryType::Root || !writes_)
            return S_OK;
        return file_->Commit(true);
    }
    HRESULT Revert() override { return S_OK; }
    // The list is taken now; elements created or removed later do not show in this enumerator.
    HRESULT EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG** enumerator) override
    {
        if (!enumerator)
            return STG_E_INVALIDPOINTER;
        *enumerator = nullptr;
        auto elements = std::make_shared<std::vector<ElementInfo>>();
        const HRESULT hr = file_->List(*entry_, elements.get());
        if (FAILED(hr))
            return hr;
        *enumerator = MakeComObject<TCompoundEnum>(file_, std::move(elements)).Detach();
        return S_OK;
    }
    HRESULT DestroyElement(const char16_t* name) override
    {
        if (!name)
            return STG_E_INVALIDPOINTER;
        if (!writes_)
            return STG_E_ACCESSDENIED;
        // NameOf reads at most one unit past the longest allowed name, leaving the length check to
        // the file.
        return file_->DestroyElement(*entry_, NameOf(name));
    }
    HRESULT RenameElement(const char16_t* oldName, const char16_t* newName) override
    {
        if (!oldName || !newName)
            return STG_E_INVALIDPOINTER;
        if (!writes_)
            return STG_E_ACCESSDENIED;
        return file_->RenameElement(*entry_, NameOf(oldName), NameOf(newName));
    }
    // A null name sets the times of this storage itself; the access time is ignored.
    HRESULT SetElementTimes(
        const char16_t* name, const FILETIME* created, const FILETIME*, const FILETIME* written) override
    {
        if (!writes_)
            return STG_E_ACCESSDENIED;
        std::shared_ptr<Entry> element = entry_;
        if (name) {
            const HRESULT hr = file_->Find(*entry_, NameOf(name), &element);
            if (FAILED(hr))
                return hr;
        }
        // A time not given is passed on as a null pointer, so its 0 here is never used.
        const uint64_t createTime = created ? FileTimeToUInt64(*created) : 0;
        const uint64_t modifyTime = written ? FileTimeToUInt64(*written) : 0;
        return file_->SetTimes(*element, created ? &createTime : nullptr, written ? &modifyTime : nullptr);
    }
    HRESULT SetClass(REFCLSID clsid) override
    {
        if (!writes_)
            return STG_E_ACCESSDENIED;
        return file_->SetClass(*entry_, clsid);
    }
    HRESULT SetStateBits(uint32_t bits, uint32_t mask) override
    {
        if (!writes_)
            return STG_E_ACCESSDENIED;
        return file_->SetStateBits(*entry_, bits, mask);
    }
    HRESULT Stat(STATSTG* statStg, uint32_t flag) override { return StatElement(*file_, *entry_, mode_, statStg, flag); }

private:
    // A child storage writes only when this one does and its own mode asks for writing; a stream
    // keeps its mode and checks it on each call.
    HRESULT MakeObject(std::shared_ptr<Entry> element, uint32_t mode, void** object)
    {
        if (element->type == EntryType::Stream)
            *object = static_cast<IStream*>(MakeComObject<TCompoundStream>(file_, std::move(element), mode).Detach());
        else
            *object = static_cast<IStorage*>(
                MakeComObject<TCompoundStorage>(file_, std::move(element), mode, writes_ && ModeWrites(mode)).Detach());
        return S_OK;
    }

    HRESULT CreateElement(const char16_t* name, uint32_t mode, EntryType type, void** object)
    {
        if (!object)
            return STG_E_INVALIDPOINTER;
        *object = nullptr;
        if (!name)
            return STG_E_INVALIDNAME;
        // The checks run in this order, so a bad mode is reported before missing write permission.
        if (!ModeValid(mode))
            return STG_E_INVALIDFLAG;
        if (!writes_)
            return STG_E_ACCESSDENIED;
        std::shared_ptr<Entry> element;
        // Whether STGM_CREATE is set is handed to the file as a flag.
        const HRESULT hr = file_->CreateElement(*entry_, NameOf(name), type, (mode & STGM_CREATE) != 0, &element);
        if (FAILED(hr))
            return hr;
        return MakeObject(std::move(element), mode, object);
    }

    // STGM_CREATE is refused for opening; write access needs this storage to write too, read
    // access does not.
    HRESULT OpenElement(const char16_t* name, uint32_t mode, EntryType type, void** object)
    {
        if (!object)
            return STG_E_INVALIDPOINTER;
        *object = nullptr;
        if (!name)
            return STG_E_INVALIDNAME;
        if (!ModeValid(mode) || (mode & STGM_CREATE))
            return STG_E_INVALIDFLAG;
        if (ModeWrites(mode) && !writes_)
            return STG_E_ACCESSDENIED;
        std::shared_ptr<Entry> element;
        const HRESULT hr = file_->Find(*entry_, NameOf(name), &element);
        if (FAILED(hr))
            return hr;
        // A name of the other kind reports not found: OpenStream on a storage's name gives
        // STG_E_FILENOTFOUND.
        if ((element->type == EntryType::Stream) != (type == EntryType::Stream))
            return STG_E_FILENOTFOUND;
        return MakeObject(std::move(element), mode, object);
    }

    std::shared_ptr<CompoundFile> file_;
    std::shared_ptr<Entry> entry_;
    uint32_t mode_;
    bool writes_; // this storage and the ones above it were opened with write access
};

// The root's write permission comes from the opening mode alone.
HRESULT MakeRoot(std::shared_ptr<CompoundFile> file, uint32_t mode, IStorage** storage)
{
    auto root = file->Root();
    *storage = MakeComObject<TCompoundStorage>(std::move(file), std::move(root), mode, ModeWrites(mode)).Detach();
    return S_OK;
}

} // namespace

// Creates a new compound file on the lock bytes; the mode must be valid and include write access.
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, uint32_t mode, uint32_t, IStorage** storage)
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!lockBytes)
        return STG_E_INVALIDPOINTER;
    if (!ModeValid(mode) || !ModeWrites(mode))
        return STG_E_INVALIDFLAG;
    std::shared_ptr<CompoundFile> file;
    const HRESULT hr
        = CompoundFile::Create(std::make_shared<LockBytesSource>(ComPtr<ILockBytes>::Retain(lockBytes)), &file);
    if (FAILED(hr))
        return hr;
    return MakeRoot(std::move(file), mode, storage);
}

// Opens an existing compound file, writable when the mode asks for writing; STGM_CREATE, a
// priority storage and an exclusion list are refused.
HRESULT StgOpenStorageOnILockBytes(
    ILockBytes* lockBytes, IStorage* priority, uint32_t mode, SNB exclude, uint32_t, IStorage** storage)
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!lockBytes)
        return STG_E_INVALIDPOINTER;
    if (priority || exclude)
        return STG_E_INVALIDPARAMETER;
    if (!ModeValid(mode) || (mode & STGM_CREATE))
        return STG_E_INVALIDFLAG;
    std::shared_ptr<CompoundFile> file;
    const HRESULT hr = CompoundFile::Open(
        std::make_shared<LockBytesSource>(ComPtr<ILockBytes>::Retain(lockBytes)), ModeWrites(mode), &file);
    if (FAILED(hr))
        return hr;
    return MakeRoot(std::move(file), mode, storage);
}
