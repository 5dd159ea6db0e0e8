#pragma once
// The compound-file engine: the Compound File Binary format, version 3 (512-byte sectors, 64-byte
// mini sectors, 4,096-byte mini-stream cut-off, DIFAT), over a byte source that reads and writes at
// an offset.
//
// The structure (FAT, mini FAT, DIFAT, directory tree) lives in memory: it is read and checked as a
// whole when a file is opened and written back by Commit. Stream contents go straight to the byte
// source. Opening walks every chain once against a map of owned sectors, so a sector outside the
// file, a loop, or a sector that two chains share fails the open with STG_E_DOCFILECORRUPT; reads
// later never need to check again.
//
// New sectors of a stream follow its last sector where that one is free or at the end of the
// file, so a stream written in one go lies contiguously and a read of it is one call of the byte
// source.
//
// Threads: any thread. One mutex per file guards the structure; a file opened without write
// access does its reads outside the mutex, so several threads may read one file at once.

#include "platform/com/Com.h"
#include "platform/storage/LargeTable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cfb {

// Where the compound file lives; offsets count from the compound file's first byte.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT GetSize(uint64_t* size) = 0;
    // Copies `count` bytes of the open file `fd` from `fileOffset` to `offset` inside the kernel;
    // E_NOTIMPL when this source cannot (the caller writes the bytes itself then).
    virtual HRESULT CopyFromFileAt(uint64_t, int, uint64_t, uint32_t, uint32_t* copied)
    {
        *copied = 0;
        return E_NOTIMPL;
    }
};

enum class EntryType : uint8_t { Storage = 1, Stream = 2, Root = 5 };

// The sectors of one chain in their order, kept as runs of consecutive sectors: the chain of a
// stream written in one go is a single run however long the stream is, where a list would hold
// four bytes for each of its sectors.
class SectorChain {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint32_t front() const { return runs_.front().first; }
    uint32_t back() const { return runs_.back().first + runs_.back().count - 1; }
    // The sector at `index` (below size()).
    uint32_t operator[](size_t index) const;
    // How many sectors from `index` on follow each other (at least 1).
    size_t Consecutive(size_t index) const;
    void push_back(uint32_t sector);
    // `count` (at least 1) consecutive sectors from `first` on.
    void push_run(uint32_t first, uint32_t count);
    void pop_back();
    void clear();

private:
    struct SectorRun {
        size_t index; // of `first` in the chain
        uint32_t first;
        uint32_t count;
    };
    // The run that holds the sector at `index`.
    const SectorRun& RunOf(size_t index) const;

    std::vector<SectorRun> runs_;
    size_t size_ = 0;
};

// One element of the directory tree. Owned by its parent's child list; storage and stream objects
// keep a reference, and a destroyed element is marked `deleted` so they answer STG_E_REVERTED.
struct Entry {
    std::u16string name;
    EntryType type = EntryType::Stream;
    GUID clsid;
    uint32_t stateBits = 0;
    uint64_t createTime = 0; // FILETIME values, UTC
    uint64_t modifyTime = 0;
    uint64_t size = 0;
    // Regular sectors, or mini sectors for a stream below the cut-off.
    SectorChain chain;
    Entry* parent = nullptr;
    std::vector<std::shared_ptr<Entry>> children; // in directory order (CompareNames)
    bool deleted = false;
    uint32_t dirIndex = 0; // scratch for Commit

    bool IsStorage() const { return type != EntryType::Stream; }
};

struct ElementInfo {
    std::u16string name;
    EntryType type = EntryType::Stream;
    uint64_t size = 0;
    GUID clsid;
    uint32_t stateBits = 0;
    uint64_t createTime = 0;
    uint64_t modifyTime = 0;
};

// Directory order: shorter names first, then by upper-cased UTF-16 units.
int CompareNames(std::u16string_view a, std::u16string_view b);
inline constexpr uint32_t kMaxNameLength = 31;

// A name a new element may carry: 1 to `maxLength` units, not "." or "..", none of / \ : ! and no
// control character.
bool IsValidElementName(std::u16string_view name, size_t maxLength = kMaxNameLength);
inline constexpr int kMaxStorageDepth = 128;

class CompoundFile {
public:
    // A new, empty compound file; its content is written by Commit.
    static HRESULT Create(std::shared_ptr<ByteSource> source, std::shared_ptr<CompoundFile>* file);
    // An existing one. With `write` the file accepts changes when the byte source accepts writes;
    // a byte source that refuses them gives a file that answers every change STG_E_ACCESSDENIED.
    static HRESULT Open(std::shared_ptr<ByteSource> source, bool write, std::shared_ptr<CompoundFile>* file);
    // A writable file with unsaved changes writes its structure (without flushing the source).
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    bool Writable() const { return writable_; }
    std::shared_ptr<Entry> Root() const { return root_; }

    HRESULT Find(Entry& storage, std::u16string_view name, std::shared_ptr<Entry>* found);
    HRESULT CreateElement(
        Entry& storage, std::u16string_view name, EntryType type, bool replace, std::shared_ptr<Entry>* created);
    HRESULT DestroyElement(Entry& storage, std::u16string_view name);
    HRESULT RenameElement(Entry& storage, std::u16string_view oldName, std::u16string_view newName);
    HRESULT SetTimes(Entry& element, const uint64_t* createTime, const uint64_t* modifyTime);
    HRESULT SetClass(Entry& element, const GUID& clsid);
    HRESULT SetStateBits(Entry& element, uint32_t bits, uint32_t mask);
    HRESULT List(Entry& storage, std::vector<ElementInfo>* elements);
    HRESULT Info(Entry& element, ElementInfo* info);

    HRESULT Read(Entry& stream, uint64_t position, void* buffer, uint32_t count, uint32_t* read);
    HRESULT Write(Entry& stream, uint64_t position, const void* buffer, uint32_t count, uint32_t* written);
    // Write's counterpart for bytes of an open file, which the byte source copies itself (see
    // ByteSource::CopyFromFileAt). The sectors are the ones Write would take. E_NOTIMPL for bytes
    // that would stay in the mini stream, or when the byte source cannot copy.
    HRESULT CopyFromFile(Entry& stream, uint64_t position, int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied);
    HRESULT SetStreamSize(Entry& stream, uint64_t size);
    HRESULT StreamSize(Entry& stream, uint64_t* size);

    // Writes the structure and sets the byte source's size to the file's length; with `flush`
    // the byte source is flushed after that.
    HRESULT Commit(bool flush);

private:
    struct Run {
        uint64_t fileOffset;
        uint32_t length;
        uint32_t bufferOffset;
    };

    explicit CompoundFile(std::shared_ptr<ByteSource> source);
    HRESULT Load();
    HRESULT LoadFat(const uint8_t* header, std::vector<bool>& owned);
    HRESULT LoadDirectory(uint32_t firstSector, std::vector<bool>& owned);
    HRESULT WalkChain(uint32_t start, std::span<const uint32_t> table, std::vector<bool>& owned, uint64_t needed,
        SectorChain* chain) const;
    HRESULT ReadSector(uint32_t sector, uint8_t* buffer) const;
    HRESULT ReadRaw(uint64_t offset, void* buffer, uint32_t count) const;
    HRESULT WriteRaw(uint64_t offset, const void* buffer, uint32_t count);

    void MapRuns(const Entry& stream, uint64_t position, uint32_t count, std::vector<Run>* runs) const;
    HRESULT ReadLocked(Entry& stream, uint64_t position, void* buffer, uint32_t count);
    HRESULT WriteLocked(Entry& stream, uint64_t position, const void* buffer, uint32_t count);
    HRESULT ResizeLocked(Entry& stream, uint64_t size);
    HRESULT ResizeChain(SectorChain& chain, uint64_t sectors);
    HRESULT ResizeMiniChain(SectorChain& chain, uint64_t sectors);
    HRESULT ResizeMetaChain(SectorChain& chain, uint64_t sectors);
    HRESULT AllocateAfter(uint32_t previous, uint64_t wanted, uint32_t* sector);
    void Take(uint32_t sector);
    HRESULT AllocateAny(uint32_t* sector);
    // Makes the FAT cover every sector of the file.
    void GrowFat();
    HRESULT Append(uint32_t* sector);
    // `count` new sectors at the end of the file, following each other, linked to the end of
    // `chain`; as many as there is room for, then STG_E_MEDIUMFULL.
    HRESULT AppendRun(SectorChain& chain, uint64_t count);
    HRESULT AllocateMini(uint32_t previous, uint32_t* sector);
    void FreeSector(uint32_t sector);
    void DestroyLocked(const std::shared_ptr<Entry>& element);
    HRESULT CheckChange(const Entry& element) const;

    HRESULT CommitLocked(bool flush);
    // `data` holds a sector's worth of bytes for each of `sectors` (a list or a chain), in their order.
    template <class Sectors> HRESULT WriteSectors(const Sectors& sectors, const uint8_t* data);

    std::shared_ptr<ByteSource> source_;
    bool writable_ = false;
    bool dirty_ = false;
    mutable std::mutex mutex_;

    std::vector<uint32_t, LargeTableAllocator<uint32_t>> fat_;
    std::vector<uint32_t> fatSectors_;
    std::vector<uint32_t> difatSectors_;
    std::vector<uint32_t> miniFat_;
    SectorChain miniFatChain_;
    SectorChain dirChain_;
    std::shared_ptr<Entry> root_;
    uint32_t sectorCount_ = 0; // sectors 0 .. sectorCount_ - 1 are the file's
    uint32_t freeCount_ = 0; // free sectors below sectorCount_
    uint32_t freeHint_ = 0; // no free sector below this one
    uint32_t miniFreeHint_ = 0;
};

} // namespace cfb
