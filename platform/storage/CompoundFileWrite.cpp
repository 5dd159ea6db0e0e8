// Writing a compound file: stream contents, sector allocation and the structure written by Commit.
#include "platform/storage/CompoundFile.h"

#include "platform/storage/CompoundFileFormat.h"
#include "platform/storage/Storage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cfb {

namespace {

// Rounds up to whole units: 4097 bytes in units of 512 take 9, exactly 4096 take 8, and 0 bytes
// take none.
uint64_t SectorsFor(uint64_t bytes, uint32_t unit)
{
    return (bytes + unit - 1) / unit;
}

// Streams of version 3 keep their size in 32 bits.
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull;

} // namespace

// ---- Sector allocation -----------------------------------------------------------------------

void CompoundFile::GrowFat()
{
    // Keeps fat_ covering every sector number below sectorCount_, in whole FAT sectors of
    // kIdsPerSector entries; the table only ever grows, and new entries start as kFreeSect.
    if (fat_.size() >= sectorCount_)
        return;
    // The table grows in large steps: capacity not yet used is never touched and takes no memory,
    // while every move of a large table touches each page of it afresh, and those first touches
    // cost more than the rest of the growth.
    const size_t wanted = SectorsFor(sectorCount_, kIdsPerSector) * kIdsPerSector;
    // Capacity grows at least eightfold, so a file that keeps appending moves the table only a few
    // times.
    if (fat_.capacity() < wanted)
        fat_.reserve(std::max(wanted, fat_.capacity() * 8));
    fat_.resize(wanted, kFreeSect);
}

// Adds one sector past the current end and marks it as the end of a chain; linking it to a
// previous sector is left to the caller. It fails with STG_E_MEDIUMFULL once kMaxRegSect sectors
// exist, and freeCount_ is untouched because the new sector never was free.
HRESULT CompoundFile::Append(uint32_t* sector)
{
    if (sectorCount_ >= kMaxRegSect)
        return STG_E_MEDIUMFULL;
    *sector = sectorCount_++;
    GrowFat();
    fat_[*sector] = kEndOfChain;
    return S_OK;
}

// Appends count sectors as one consecutive run, linked in order and joined to the chain's current
// last sector. Example: a chain ending at 9, sectorCount_ 10 and count 3 give fat_[9]=10,
// fat_[10]=11, fat_[11]=12, and fat_[12] ends the chain.
HRESULT CompoundFile::AppendRun(SectorChain& chain, uint64_t count)
{
    const uint32_t first = sectorCount_;
    // Near kMaxRegSect only the sectors that still fit are taken; they stay in the chain, and the
    // call then reports STG_E_MEDIUMFULL.
    const uint32_t taken = uint32_t(std::min<uint64_t>(count, kMaxRegSect - sectorCount_));
    if (taken == 0)
        return STG_E_MEDIUMFULL;
    sectorCount_ += taken;
    GrowFat();
    if (!chain.empty())
        fat_[chain.back()] = first;
    for (uint32_t k = 0; k + 1 < taken; ++k)
        fat_[first + k] = first + k + 1;
    fat_[first + taken - 1] = kEndOfChain;
    chain.push_run(first, taken);
    return taken == count ? S_OK : STG_E_MEDIUMFULL;
}

// Marks a sector the caller found free as a one-sector chain and counts it out of the free total;
// moving freeHint_ is left to the caller.
void CompoundFile::Take(uint32_t sector)
{
    fat_[sector] = kEndOfChain;
    --freeCount_;
}

HRESULT CompoundFile::AllocateAfter(uint32_t previous, uint64_t wanted, uint32_t* sector)
{
    // Keep a stream contiguous: the sector after its last one when that is free, else the
    // first hole that takes all the sectors still wanted, else the end of the file.
    if (previous != kFreeSect) {
        const uint32_t next = previous + 1;
        if (next < sectorCount_ && fat_[next] == kFreeSect) {
            Take(next);
            *sector = next;
            return S_OK;
        }
        // The previous sector is the file's last one, so appending keeps the stream contiguous.
        if (next == sectorCount_)
            return Append(sector);
    }
    // The hole search runs only when enough sectors are free in all to hold the rest of the
    // stream.
    if (freeCount_ >= wanted) {
        uint64_t run = 0;
        // Counts consecutive free sectors from freeHint_, restarting at each used one. Example:
        // wanted 3 with sectors 5, 6 and 7 free; run reaches 3 at s 7 and sector 5 is taken. Only
        // that first sector is taken here; the following calls find 6 and 7 free right after the
        // previous one.
        for (uint32_t s = freeHint_; s < sectorCount_; ++s) {
            run = fat_[s] == kFreeSect ? run + 1 : 0;
            if (run == wanted) {
                *sector = uint32_t(s + 1 - wanted);
                Take(*sector);
                return S_OK;
            }
        }
    }
    // No hole is large enough, or too few sectors are free: the stream continues at the end of the
    // file.
    return Append(sector);
}

// Takes the lowest free sector at or after freeHint_, ignoring contiguity, and moves the hint past
// it; with nothing free it appends.
HRESULT CompoundFile::AllocateAny(uint32_t* sector)
{
    if (freeCount_ > 0) {
        for (uint32_t s = freeHint_; s < sectorCount_; ++s) {
            if (fat_[s] == kFreeSect) {
                Take(s);
                freeHint_ = s + 1;
                *sector = s;
                return S_OK;
            }
        }
    }
    return Append(sector);
}

// Returns a sector to the free pool; pulling freeHint_ back keeps every free sector at or after
// the hint, where the scans look.
void CompoundFile::FreeSector(uint32_t sector)
{
    fat_[sector] = kFreeSect;
    ++freeCount_;
    freeHint_ = std::min(freeHint_, sector);
}

HRESULT CompoundFile::ResizeChain(SectorChain& chain, uint64_t sectors)
{
    // Shrinking frees from the tail, so the kept sectors stay in order.
    if (chain.size() > sectors) {
        while (chain.size() > sectors) {
            FreeSector(chain.back());
            chain.pop_back();
        }
        // The new last sector must end the chain; its entry still points at the freed sector.
        if (!chain.empty())
            fat_[chain.back()] = kEndOfChain;
        return S_OK;
    }
    while (chain.size() < sectors) {
        uint32_t sector = 0;
        // An empty chain passes kFreeSect as having no previous sector, and the count still
        // missing lets AllocateAfter look for a hole that holds the whole rest.
        const HRESULT hr = AllocateAfter(chain.empty() ? kFreeSect : chain.back(), sectors - chain.size(), &sector);
        if (FAILED(hr))
            return hr;
        // AllocateAfter hands back an end-of-chain sector; the previous tail now points at it.
        if (!chain.empty())
            fat_[chain.back()] = sector;
        chain.push_back(sector);
        // A sector from the end of the file: every further one would come from there too, one
        // after the other, so they are taken at once.
        if (sector + 1 == sectorCount_ && chain.size() < sectors)
            return AppendRun(chain, sectors - chain.size());
    }
    return S_OK;
}

// Like ResizeChain, but growth takes any free sector from the lowest up, filling holes instead of
// seeking a contiguous run.
HRESULT CompoundFile::ResizeMetaChain(SectorChain& chain, uint64_t sectors)
{
    if (chain.size() >= sectors)
        return ResizeChain(chain, sectors);
    while (chain.size() < sectors) {
        uint32_t sector = 0;
        const HRESULT hr = AllocateAny(&sector);
        if (FAILED(hr))
            return hr;
        if (!chain.empty())
            fat_[chain.back()] = sector;
        chain.push_back(sector);
    }
    return S_OK;
}

HRESULT CompoundFile::AllocateMini(uint32_t previous, uint32_t* sector)
{
    // Only mini sectors inside the root's current size can be handed out, even when miniFat_ is
    // longer.
    const uint32_t usable = uint32_t(root_->size / kMiniSectorSize);
    uint32_t chosen = kFreeSect;
    // First choice keeps the chain contiguous: the mini sector right after the previous one.
    if (previous != kFreeSect && previous + 1 < usable && miniFat_[previous + 1] == kFreeSect)
        chosen = previous + 1;
    // The loop stops at the first free mini sector; miniFreeHint_ moves only when this scan is
    // what chooses.
    for (uint32_t m = miniFreeHint_; chosen == kFreeSect && m < usable; ++m) {
        if (miniFat_[m] == kFreeSect) {
            chosen = m;
            miniFreeHint_ = m + 1;
        }
    }
    if (chosen == kFreeSect) {
        // Grow the mini stream by one mini sector.
        chosen = usable;
        // The root chain is resized to whole regular sectors covering the new size; when it
        // already has that many sectors, nothing is allocated.
        const uint64_t newSize = uint64_t(usable + 1) * kMiniSectorSize;
        const HRESULT hr = ResizeChain(root_->chain, SectorsFor(newSize, kSectorSize));
        if (FAILED(hr))
            return hr;
        root_->size = newSize;
        // miniFat_ grows in whole mini FAT sectors, the new entries free.
        if (miniFat_.size() <= chosen)
            miniFat_.resize(SectorsFor(chosen + 1, kIdsPerSector) * kIdsPerSector, kFreeSect);
    }
    miniFat_[chosen] = kEndOfChain;
    *sector = chosen;
    return S_OK;
}

// Same shape as ResizeChain over miniFat_: shrinking frees from the tail and re-terminates,
// growing asks AllocateMini for the sector after the current tail.
HRESULT CompoundFile::ResizeMiniChain(SectorChain& chain, uint64_t sectors)
{
    if (chain.size() > sectors) {
        while (chain.size() > sectors) {
            miniFat_[chain.back()] = kFreeSect;
            miniFreeHint_ = std::min(miniFreeHint_, chain.back());
            chain.pop_back();
        }
        if (!chain.empty())
            miniFat_[chain.back()] = kEndOfChain;
        return S_OK;
    }
    while (chain.size() < sectors) {
        uint32_t sector = 0;
        const HRESULT hr = AllocateMini(chain.empty() ? kFreeSect : chain.back(), &sector);
        if (FAILED(hr))
            return hr;
        if (!chain.empty())
            miniFat_[chain.back()] = sector;
        chain.push_back(sector);
    }
    return S_OK;
}

// ---- Stream contents -------------------------------------------------------------------------

HRESULT CompoundFile::ResizeLocked(Entry& stream, uint64_t size)
{
    // Sizes above what a 32-bit size field holds are refused before anything changes.
    if (size > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // kMiniCutoff splits the two kinds: a size below it lives in mini sectors, a size equal to it
    // or above in regular sectors.
    const bool wasMini = stream.size < kMiniCutoff;
    const bool willMini = size < kMiniCutoff;
    dirty_ = true;
    // Same kind on both sides: only the chain changes, and stream.size follows only when resizing
    // succeeded.
    if (wasMini == willMini) {
        const HRESULT hr = willMini ? ResizeMiniChain(stream.chain, SectorsFor(size, kMiniSectorSize))
                                    : ResizeChain(stream.chain, SectorsFor(size, kSectorSize));
        if (SUCCEEDED(hr))
            stream.size = size;
        return hr;
    }
    // The stream moves between the mini stream and regular sectors: at most 4 KB travel.
    std::vector<uint8_t> kept(std::min(stream.size, size));
    HRESULT hr = ReadLocked(stream, 0, kept.data(), uint32_t(kept.size()));
    if (FAILED(hr))
        return hr;
    // The old chain is taken out of the entry and freed before the new one is built, so the new
    // one can reuse its sectors; freeing down to zero only returns S_OK.
    SectorChain oldChain = std::move(stream.chain);
    stream.chain.clear();
    if (wasMini)
        ResizeMiniChain(oldChain, 0);
    else
        ResizeChain(oldChain, 0);
    // Between freeing and allocating, the entry holds no chain and size 0; if the new allocation
    // fails it stays that way.
    stream.size = 0;
    hr = willMini ? ResizeMiniChain(stream.chain, SectorsFor(size, kMiniSectorSize))
                  : ResizeChain(stream.chain, SectorsFor(size, kSectorSize));
    if (FAILED(hr))
        return hr;
    // The size is set before the kept bytes are written back through the new chain.
    stream.size = size;
    return WriteLocked(stream, 0, kept.data(), uint32_t(kept.size()));
}

// Writes a byte range the stream's chain already covers: MapRuns splits it into pieces contiguous
// in the file, each written with one call. The first failure stops the loop, and pieces written
// before it stay written.
HRESULT CompoundFile::WriteLocked(Entry& stream, uint64_t position, const void* buffer, uint32_t count)
{
    std::vector<Run> runs;
    MapRuns(stream, position, count, &runs);
    for (const Run& run : runs) {
        const HRESULT hr = WriteRaw(run.fileOffset, static_cast<const uint8_t*>(buffer) + run.bufferOffset, run.length);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CompoundFile::Write(Entry& stream, uint64_t position, const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(stream);
    if (FAILED(hr))
        return hr;
    // A zero-length write succeeds without resizing the stream, whatever the position.
    if (count == 0)
        return S_OK;
    // Example: position 10 and count 5 give end 15, and a stream shorter than 15 bytes is first
    // grown to 15.
    const uint64_t end = position + count;
    if (end > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // Write only grows a stream; a write inside it leaves its size alone.
    if (end > stream.size && FAILED(hr = ResizeLocked(stream, end)))
        return hr;
    dirty_ = true;
    if (FAILED(hr = WriteLocked(stream, position, buffer, count)))
        return hr;
    // written reports count only when every piece was written; a failure leaves it 0 even if some
    // pieces landed.
    if (written)
        *written = count;
    return S_OK;
}

// Copies count bytes from a file descriptor into the stream at position, growing it as Write does.
HRESULT CompoundFile::CopyFromFile(
    Entry& stream, uint64_t position, int fd, uint64_t fileOffset, uint32_t count, uint32_t* copied)
{
    *copied = 0;
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(stream);
    if (FAILED(hr))
        return hr;
    if (count == 0)
        return S_OK;
    const uint64_t end = position + count;
    if (end > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // Mini-stream bytes are scattered through the root's chain: they go through Write.
    if (end < kMiniCutoff)
        return E_NOTIMPL;
    // From here end is at least kMiniCutoff, so after the resize the stream lives in regular
    // sectors and MapRuns yields file pieces.
    if (end > stream.size && FAILED(hr = ResizeLocked(stream, end)))
        return hr;
    dirty_ = true;
    std::vector<Run> runs;
    MapRuns(stream, position, count, &runs);
    for (const Run& run : runs) {
        uint32_t done = 0;
        // bufferOffset is the piece's offset within the copied range, so it also advances the
        // source file offset.
        hr = source_->CopyFromFileAt(run.fileOffset, fd, fileOffset + run.bufferOffset, run.length, &done);
        if (FAILED(hr))
            return hr;
        // A short copy counts as a read failure.
        if (done != run.length)
            return STG_E_READFAULT;
    }
    *copied = count;
    return S_OK;
}

// Resizes in either direction; an unchanged size returns at once without marking the file dirty.
HRESULT CompoundFile::SetStreamSize(Entry& stream, uint64_t size)
{
    std::lock_guard lock(mutex_);
    const HRESULT hr = CheckChange(stream);
    if (FAILED(hr))
        return hr;
    if (size == stream.size)
        return S_OK;
    return ResizeLocked(stream, size);
}

// ---- Commit ----------------------------------------------------------------------------------

HRESULT CompoundFile::Commit(bool flush)
{
    std::lock_guard lock(mutex_);
    // A file opened without write access has nothing to write, so its commit succeeds doing
    // nothing.
    if (!writable_)
        return S_OK;
    return CommitLocked(flush);
}

// data holds the sectors in list order, sector i at byte i times kSectorSize, wherever they lie in
// the file. Example: sectors 4, 5, 6 and 9 become one three-sector write at sector 4 and a
// one-sector write at 9; a run is cut at 1024 sectors.
template <class Sectors> HRESULT CompoundFile::WriteSectors(const Sectors& sectors, const uint8_t* data)
{
    // One write for each run of consecutive sectors.
    size_t i = 0;
    while (i < sectors.size()) {
        size_t j = i + 1;
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 && (j - i) < 1024)
            ++j;
        const HRESULT hr = WriteRaw(SectorOffset(sectors[i]), data + i * kSectorSize, uint32_t((j - i) * kSectorSize));
        if (FAILED(hr))
            return hr;
        i = j;
    }
    return S_OK;
}

namespace {

// Sibling and child links of one directory entry, kept by directory index while Commit builds the
// trees; kNoStream marks no link.
struct DirLinks {
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
};

// Gives a sorted child list the shape of a balanced binary tree; every node is black, which the
// format allows for a tree of this shape.
uint32_t BuildSiblingTree(
    const std::vector<std::shared_ptr<Entry>>& children, size_t first, size_t last, std::vector<DirLinks>& links)
{
    // Builds over the half-open range [first, last) with its middle as the subtree root. Example:
    // five children give the third as root, the second on its left with the first below, and the
    // fifth on its right with the fourth below. Links go into links at each child's dirIndex,
    // which must already be set.
    if (first >= last)
        return kNoStream;
    const size_t middle = first + (last - first) / 2;
    const uint32_t index = children[middle]->dirIndex;
    links[index].left = BuildSiblingTree(children, first, middle, links);
    links[index].right = BuildSiblingTree(children, middle + 1, last, links);
    return index;
}

void PutEntry(uint8_t* raw, const Entry& e, const DirLinks& links, uint32_t start)
{
    std::memset(raw, 0, kDirEntrySize);
    // The name goes in as UTF-16 units from offset 0; the zeroed record supplies the terminator.
    for (size_t k = 0; k < e.name.size(); ++k)
        Put16(raw + 2 * k, e.name[k]);
    // The length counts bytes with the terminator: a 4-unit name gives 10.
    Put16(raw + 0x40, uint16_t((e.name.size() + 1) * 2));
    raw[0x42] = uint8_t(e.type);
    raw[0x43] = 1; // black
    Put32(raw + 0x44, links.left);
    Put32(raw + 0x48, links.right);
    Put32(raw + 0x4C, links.child);
    PutGuid(raw + 0x50, e.clsid);
    Put32(raw + 0x60, e.stateBits);
    // Streams carry no times; storages and the root keep their modify time, while the root's
    // create time is written as 0.
    if (e.type != EntryType::Stream) {
        Put64(raw + 0x64, e.type == EntryType::Root ? 0 : e.createTime);
        Put64(raw + 0x6C, e.modifyTime);
    }
    Put32(raw + 0x74, start);
    // A storage's size field is 0; the root records the mini stream's size here.
    Put64(raw + 0x78, e.type == EntryType::Storage ? 0 : e.size);
}

// An unused slot: all zero except the three links, which are kNoStream.
void PutEmptyEntry(uint8_t* raw)
{
    std::memset(raw, 0, kDirEntrySize);
    Put32(raw + 0x44, kNoStream);
    Put32(raw + 0x48, kNoStream);
    Put32(raw + 0x4C, kNoStream);
}

} // namespace

HRESULT CompoundFile::CommitLocked(bool flush)
{
    HRESULT hr = S_OK;

    // Directory order: the root, then every storage's children, breadth first.
    std::vector<Entry*> order { root_.get() };
    // order grows while it is walked, so the loop also reaches the entries it appends.
    for (size_t i = 0; i < order.size(); ++i)
        for (const auto& child : order[i]->children)
            order.push_back(child.get());
    // Indexes are reassigned on each commit, the root at 0, and must be set before any sibling
    // tree is built.
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->dirIndex = uint32_t(i);
    std::vector<DirLinks> links(order.size());
    // Each storage's child link is the root of a balanced tree over its children.
    for (Entry* e : order)
        if (e->IsStorage())
            links[e->dirIndex].child = BuildSiblingTree(e->children, 0, e->children.size(), links);

    // The mini stream ends after its last used mini sector.
    size_t miniUsed = miniFat_.size();
    // Trailing free mini sectors are dropped. Example: a mini FAT whose last used entry is index
    // 40 keeps 41 entries, and the root's size becomes 41 mini sectors.
    while (miniUsed > 0 && miniFat_[miniUsed - 1] == kFreeSect)
        --miniUsed;
    miniFat_.resize(miniUsed);
    // The hint may not point past the shortened table.
    miniFreeHint_ = std::min<uint32_t>(miniFreeHint_, uint32_t(miniUsed));
    root_->size = uint64_t(miniUsed) * kMiniSectorSize;
    // The root's chain shrinks to just cover the mini stream; with no mini sectors in use it is
    // freed entirely.
    if (FAILED(hr = ResizeChain(root_->chain, SectorsFor(root_->size, kSectorSize))))
        return hr;

    // The directory gets enough sectors for every entry; the root is always in order, so there is
    // at least one, which the header's first-directory-sector field needs.
    if (FAILED(hr = ResizeMetaChain(dirChain_, SectorsFor(order.size(), kEntriesPerSector))))
        return hr;
    // The mini FAT chain matches the trimmed table and is empty when no mini sectors are used.
    if (FAILED(hr = ResizeMetaChain(miniFatChain_, SectorsFor(miniUsed, kIdsPerSector))))
        return hr;

    // Free sectors at the end leave the file.
    while (sectorCount_ > 0 && fat_[sectorCount_ - 1] == kFreeSect) {
        // Each dropped sector was counted free, so freeCount_ falls with sectorCount_; fat_ keeps
        // its length and those entries stay free.
        --sectorCount_;
        --freeCount_;
    }
    freeHint_ = std::min(freeHint_, sectorCount_);

    // Enough FAT sectors for every sector, themselves and the DIFAT sectors included.
    for (;;) {
        // Each round adds one FAT or DIFAT sector and checks again, because an added sector can
        // itself extend the file and need room in the FAT. Existing FAT and DIFAT sectors are
        // kept; this loop only adds.
        if (fatSectors_.size() * kIdsPerSector < sectorCount_) {
            uint32_t sector = 0;
            if (FAILED(hr = AllocateAny(&sector)))
                return hr;
            fat_[sector] = kFatSect;
            fatSectors_.push_back(sector);
            continue;
        }
        // The header holds the first kHeaderDifat FAT sector numbers; each DIFAT sector holds
        // kIdsPerSector - 1 more, its last slot linking to the next DIFAT sector.
        const size_t difatNeeded
            = fatSectors_.size() > kHeaderDifat ? SectorsFor(fatSectors_.size() - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (difatSectors_.size() < difatNeeded) {
            uint32_t sector = 0;
            if (FAILED(hr = AllocateAny(&sector)))
                return hr;
            fat_[sector] = kDifSect;
            difatSectors_.push_back(sector);
            continue;
        }
        break;
    }

    // Directory sectors.
    std::vector<uint8_t> data(dirChain_.size() * kSectorSize);
    // Every slot in the directory's sectors is written, those beyond the last entry as empty
    // records.
    for (size_t i = 0; i < dirChain_.size() * kEntriesPerSector; ++i) {
        uint8_t* raw = data.data() + i * kDirEntrySize;
        if (i >= order.size()) {
            PutEmptyEntry(raw);
            continue;
        }
        const Entry& e = *order[i];
        // An entry without sectors starts at kEndOfChain, and a storage always records 0; the
        // root's chain is the mini stream's.
        const uint32_t start = e.chain.empty() ? kEndOfChain : e.chain.front();
        PutEntry(raw, e, links[i], e.type == EntryType::Storage ? 0 : start);
    }
    if (FAILED(hr = WriteSectors(dirChain_, data.data())))
        return hr;

    // Mini FAT, FAT and DIFAT sectors.
    auto tableData = [](std::span<const uint32_t> table, size_t sectors) {
        std::vector<uint8_t> bytes(sectors * kSectorSize, 0xFF);
        for (size_t i = 0; i < std::min(table.size(), sectors * kIdsPerSector); ++i)
            Put32(bytes.data() + 4 * i, table[i]);
        return bytes;
    };
    if (FAILED(hr = WriteSectors(miniFatChain_, tableData(miniFat_, miniFatChain_.size()).data())))
        return hr;
    // The FAT is as large as the file: on a little-endian machine its sectors are written from the
    // table itself, which holds the format's bytes, rather than from a copy of several megabytes.
    if constexpr (std::endian::native == std::endian::little) {
        // Pads fat_ to whole FAT sectors so every written sector lies inside the vector.
        if (fat_.size() < fatSectors_.size() * kIdsPerSector)
            fat_.resize(fatSectors_.size() * kIdsPerSector, kFreeSect);
        hr = WriteSectors(fatSectors_, reinterpret_cast<const uint8_t*>(fat_.data()));
    } else {
        hr = WriteSectors(fatSectors_, tableData(fat_, fatSectors_.size()).data());
    }
    if (FAILED(hr))
        return hr;
    // FAT sector numbers beyond the header's share go in DIFAT order: the k-th lands in DIFAT
    // sector k / (kIdsPerSector - 1), slot k % (kIdsPerSector - 1).
    data.assign(difatSectors_.size() * kSectorSize, 0xFF);
    for (size_t i = kHeaderDifat; i < fatSectors_.size(); ++i) {
        const size_t k = i - kHeaderDifat;
        Put32(data.data() + (k / (kIdsPerSector - 1)) * kSectorSize + 4 * (k % (kIdsPerSector - 1)), fatSectors_[i]);
    }
    // The last slot of each DIFAT sector links to the next, and the final one ends the chain.
    for (size_t d = 0; d < difatSectors_.size(); ++d)
        Put32(data.data() + d * kSectorSize + 4 * (kIdsPerSector - 1),
            d + 1 < difatSectors_.size() ? difatSectors_[d + 1] : kEndOfChain);
    if (FAILED(hr = WriteSectors(difatSectors_, data.data())))
        return hr;

    // The header.
    uint8_t header[kHeaderSize];
    // The header is built from zero and written after every table it points at.
    std::memset(header, 0, sizeof header);
    std::memcpy(header, kSignature, sizeof kSignature);
    Put16(header + 0x18, 0x003E);
    Put16(header + 0x1A, 3);
    Put16(header + 0x1C, 0xFFFE);
    Put16(header + 0x1E, 9);
    Put16(header + 0x20, 6);
    Put32(header + 0x2C, uint32_t(fatSectors_.size()));
    Put32(header + 0x30, dirChain_.front());
    Put32(header + 0x38, kMiniCutoff);
    Put32(header + 0x3C, miniFatChain_.empty() ? kEndOfChain : miniFatChain_.front());
    Put32(header + 0x40, uint32_t(miniFatChain_.size()));
    Put32(header + 0x44, difatSectors_.empty() ? kEndOfChain : difatSectors_.front());
    Put32(header + 0x48, uint32_t(difatSectors_.size()));
    // Header DIFAT slots beyond the FAT sector count are kFreeSect.
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(header + 0x4C + 4 * i, i < fatSectors_.size() ? fatSectors_[i] : kFreeSect);
    if (FAILED(hr = WriteRaw(0, header, kHeaderSize)))
        return hr;

    // The byte source is cut or extended to exactly sectorCount_ sectors, dropping trimmed
    // trailing sectors.
    if (FAILED(hr = source_->SetSize(SectorOffset(sectorCount_))))
        return hr;
    if (flush && FAILED(hr = source_->Flush()))
        return hr;
    // dirty_ is cleared only after every step, flush included, has succeeded.
    dirty_ = false;
    return S_OK;
}

} // namespace cfb
