// Opening, checking and reading a compound file, and the directory operations.
#include "platform/storage/CompoundFile.h"

#include "platform/storage/CompoundFileFormat.h"
#include "platform/storage/Storage.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace cfb {

namespace {

// ASCII letters are upper-cased by arithmetic. Surrogate halves have no case on their own and stay
// as they are. Any other unit goes through Qt's per-character mapping.
char16_t UpperUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    return QChar(c).toUpper().unicode();
}

uint64_t SectorsFor(uint64_t bytes, uint32_t unit)
{
    // Ceiling division: 513 bytes in 512-byte units take 2 sectors.
    return (bytes + unit - 1) / unit;
}

} // namespace

// A shorter name sorts first whatever its content, then names compare unit by unit without regard
// to case. So "Z" sorts before "AB", and "abc" equals "ABC".
int CompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t ua = UpperUnit(a[i]);
        const char16_t ub = UpperUnit(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

bool IsValidElementName(std::u16string_view name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength || name == u"." || name == u"..")
        return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    }
    return true;
}

namespace {

// Position of `name` in a sorted child list, or where it would go.
std::vector<std::shared_ptr<Entry>>::iterator LowerBound(
    std::vector<std::shared_ptr<Entry>>& children, std::u16string_view name)
{
    // Child lists are kept sorted by CompareNames, which is what makes this binary search valid.
    return std::lower_bound(children.begin(), children.end(), name,
        [](const std::shared_ptr<Entry>& e, std::u16string_view n) { return CompareNames(e->name, n) < 0; });
}

std::shared_ptr<Entry> FindChild(Entry& storage, std::u16string_view name)
{
    auto it = LowerBound(storage.children, name);
    if (it != storage.children.end() && CompareNames((*it)->name, name) == 0)
        return *it;
    return nullptr;
}

bool InsertChild(Entry& storage, std::shared_ptr<Entry> child)
{
    // A name that is already present, in any letter case, is refused and the list stays unchanged.
    auto it = LowerBound(storage.children, child->name);
    if (it != storage.children.end() && CompareNames((*it)->name, child->name) == 0)
        return false;
    // parent is a plain pointer to the owning storage; the storage owns its children through
    // shared_ptr.
    child->parent = &storage;
    storage.children.insert(it, std::move(child));
    return true;
}

void RemoveChild(Entry& storage, const Entry* child)
{
    auto& list = storage.children;
    // Children are matched by identity, not by name.
    list.erase(
        std::remove_if(list.begin(), list.end(), [child](const std::shared_ptr<Entry>& e) { return e.get() == child; }),
        list.end());
}

ElementInfo MakeInfo(const Entry& e)
{
    ElementInfo info;
    info.name = e.name;
    info.type = e.type;
    // Storages and the root always report size 0.
    info.size = e.type == EntryType::Stream ? e.size : 0;
    info.clsid = e.clsid;
    info.stateBits = e.stateBits;
    info.createTime = e.createTime;
    info.modifyTime = e.modifyTime;
    return info;
}

} // namespace

// ---- Opening ---------------------------------------------------------------------------------

CompoundFile::CompoundFile(std::shared_ptr<ByteSource> source)
    : source_(std::move(source))
{
}

CompoundFile::~CompoundFile()
{
    // A writable file with pending changes commits them when it is destroyed; a failure at this
    // point cannot be reported to anyone.
    if (writable_ && dirty_) {
        std::lock_guard lock(mutex_);
        CommitLocked(false);
    }
}

HRESULT CompoundFile::Create(std::shared_ptr<ByteSource> source, std::shared_ptr<CompoundFile>* file)
{
    if (!source || !file)
        return STG_E_INVALIDPOINTER;
    file->reset();
    uint8_t probe = 0;
    uint32_t written = 0;
    // A zero-length write checks that the source accepts writes before anything is built.
    const HRESULT hr = source->WriteAt(0, &probe, 0, &written);
    if (FAILED(hr))
        return hr;
    std::shared_ptr<CompoundFile> result(new CompoundFile(std::move(source)));
    result->writable_ = true;
    // A new file starts dirty, so it is written out even if nothing is ever added to it.
    result->dirty_ = true;
    result->root_ = std::make_shared<Entry>();
    result->root_->name = kRootName;
    result->root_->type = EntryType::Root;
    *file = std::move(result);
    return S_OK;
}

HRESULT CompoundFile::Open(std::shared_ptr<ByteSource> source, bool write, std::shared_ptr<CompoundFile>* file)
{
    if (!source || !file)
        return STG_E_INVALIDPOINTER;
    file->reset();
    std::shared_ptr<CompoundFile> result(new CompoundFile(std::move(source)));
    if (write) {
        // A zero-length write tells whether the byte source accepts writes at all.
        uint8_t probe = 0;
        uint32_t written = 0;
        // A source that refuses writes opens read-only rather than failing.
        result->writable_ = SUCCEEDED(result->source_->WriteAt(0, &probe, 0, &written));
    }
    const HRESULT hr = result->Load();
    if (FAILED(hr)) {
        // Cleared so that destroying the half-loaded object cannot commit anything to the source.
        result->writable_ = false;
        return hr;
    }
    *file = std::move(result);
    return S_OK;
}

HRESULT CompoundFile::ReadRaw(uint64_t offset, void* buffer, uint32_t count) const
{
    uint32_t read = 0;
    const HRESULT hr = source_->ReadAt(offset, buffer, count, &read);
    if (FAILED(hr))
        return hr;
    // A short read counts as a fault, so callers may take S_OK to mean that every byte arrived;
    // WriteRaw applies the same rule to writes.
    return read == count ? S_OK : STG_E_READFAULT;
}

HRESULT CompoundFile::WriteRaw(uint64_t offset, const void* buffer, uint32_t count)
{
    uint32_t written = 0;
    const HRESULT hr = source_->WriteAt(offset, buffer, count, &written);
    if (FAILED(hr))
        return hr;
    return written == count ? S_OK : STG_E_WRITEFAULT;
}

// ---- Chains ----------------------------------------------------------------------------------

const SectorChain::SectorRun& SectorChain::RunOf(size_t index) const
{
    // The last run that begins at or before `index`; most lookups ask for the last run.
    if (runs_.back().index <= index)
        return runs_.back();
    // Otherwise the answer is the run just before the first run that starts after index.
    const auto after = std::upper_bound(
        runs_.begin(), runs_.end(), index, [](size_t i, const SectorRun& run) { return i < run.index; });
    return *(after - 1);
}

uint32_t SectorChain::operator[](size_t index) const
{
    const SectorRun& run = RunOf(index);
    // Sectors within a run are consecutive: run {index 4, first 100, count 3} maps index 6 to
    // sector 102.
    return run.first + uint32_t(index - run.index);
}

size_t SectorChain::Consecutive(size_t index) const
{
    const SectorRun& run = RunOf(index);
    // Gives how many sectors from index onward are contiguous in the file; with the run above,
    // index 5 gives 2.
    return run.index + run.count - index;
}

void SectorChain::push_back(uint32_t sector)
{
    push_run(sector, 1);
}

void SectorChain::push_run(uint32_t first, uint32_t count)
{
    // A sector that directly follows the last one extends the last run, so a contiguous chain of
    // any length is stored as one run. The count check keeps the run length from overflowing.
    if (!runs_.empty() && runs_.back().count <= UINT32_MAX - count && first == back() + 1)
        runs_.back().count += count;
    else
        runs_.push_back({ size_, first, count });
    size_ += count;
}

void SectorChain::pop_back()
{
    // The run is removed once it has no sectors left.
    if (--runs_.back().count == 0)
        runs_.pop_back();
    --size_;
}

void SectorChain::clear()
{
    runs_.clear();
    size_ = 0;
}

HRESULT CompoundFile::ReadSector(uint32_t sector, uint8_t* buffer) const
{
    return ReadRaw(SectorOffset(sector), buffer, kSectorSize);
}

HRESULT CompoundFile::WalkChain(uint32_t start, std::span<const uint32_t> table, std::vector<bool>& owned,
    uint64_t needed, SectorChain* chain) const
{
    chain->clear();
    uint32_t sector = start;
    // Follows the next-sector links in table until kEndOfChain, marking each sector in owned.
    while (sector != kEndOfChain) {
        // Each sector may belong to one chain only: this also ends every loop.
        if (sector >= owned.size() || sector >= table.size() || owned[sector])
            return STG_E_DOCFILECORRUPT;
        owned[sector] = true;
        chain->push_back(sector);
        sector = table[sector];
    }
    // The chain must be at least needed sectors long; extra sectors at its end are accepted.
    return chain->size() >= needed ? S_OK : STG_E_DOCFILECORRUPT;
}

HRESULT CompoundFile::Load()
{
    uint64_t total = 0;
    HRESULT hr = source_->GetSize(&total);
    if (FAILED(hr))
        return hr;
    // A file that is too short or has the wrong signature gives STG_E_FILEALREADYEXISTS. A
    // matching signature with the wrong header values gives STG_E_INVALIDHEADER instead.
    if (total < kHeaderSize)
        return STG_E_FILEALREADYEXISTS;
    uint8_t header[kHeaderSize];
    hr = ReadRaw(0, header, kHeaderSize);
    if (FAILED(hr))
        return hr;
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;
    // Only headers carrying exactly these fixed values are accepted, including a mini cutoff equal
    // to kMiniCutoff.
    if (Get16(header + 0x1C) != 0xFFFE || Get16(header + 0x1A) != 3 || Get16(header + 0x1E) != 9
        || Get16(header + 0x20) != 6 || Get32(header + 0x38) != kMiniCutoff)
        return STG_E_INVALIDHEADER;

    // Sectors inside the file; a short last sector is accepted, but reads never pass the end.
    const uint64_t fileSectors = std::min<uint64_t>((total - kHeaderSize + kSectorSize - 1) / kSectorSize, kMaxRegSect);
    // owned has one flag per sector in the file. It is shared by the FAT, DIFAT, mini FAT,
    // directory and stream chains, so a sector claimed twice anywhere is reported as corruption.
    std::vector<bool> owned(fileSectors, false);
    hr = LoadFat(header, owned);
    if (FAILED(hr))
        return hr;

    // The mini FAT.
    const uint32_t firstMiniFat = Get32(header + 0x3C);
    // Both the end marker and the free marker mean there is no mini FAT.
    if (firstMiniFat != kEndOfChain && firstMiniFat != kFreeSect) {
        hr = WalkChain(firstMiniFat, fat_, owned, 0, &miniFatChain_);
        if (FAILED(hr))
            return hr;
        // Every sector of the chain is read whole, so the mini FAT may hold more ids than there
        // are mini sectors.
        miniFat_.resize(miniFatChain_.size() * kIdsPerSector);
        uint8_t buffer[kSectorSize];
        for (size_t i = 0; i < miniFatChain_.size(); ++i) {
            if (FAILED(hr = ReadSector(miniFatChain_[i], buffer)))
                return hr;
            for (uint32_t k = 0; k < kIdsPerSector; ++k)
                miniFat_[i * kIdsPerSector + k] = Get32(buffer + 4 * k);
        }
    }
    // The directory is loaded last because stream chains need both FATs and the same owned flags.
    return LoadDirectory(Get32(header + 0x30), owned);
}

HRESULT CompoundFile::LoadFat(const uint8_t* header, std::vector<bool>& owned)
{
    const uint32_t fatCount = Get32(header + 0x2C);
    // A FAT with no sectors, or with more sectors than the file holds, cannot be valid.
    if (fatCount == 0 || fatCount > owned.size())
        return STG_E_DOCFILECORRUPT;
    auto claim = [&owned](uint32_t sector) {
        if (sector >= owned.size() || owned[sector])
            return false;
        owned[sector] = true;
        return true;
    };

    // The first FAT sector numbers come from the header's DIFAT array; the rest come from the
    // chain of DIFAT sectors.
    for (uint32_t i = 0; i < kHeaderDifat && fatSectors_.size() < fatCount; ++i)
        fatSectors_.push_back(Get32(header + 0x4C + 4 * i));
    uint32_t difat = Get32(header + 0x44);
    uint8_t buffer[kSectorSize];
    // Each DIFAT sector holds kIdsPerSector - 1 FAT sector numbers, and its last slot names the
    // next DIFAT sector. claim stops a DIFAT chain that loops back on itself.
    while (fatSectors_.size() < fatCount) {
        if (!claim(difat))
            return STG_E_DOCFILECORRUPT;
        difatSectors_.push_back(difat);
        const HRESULT hr = ReadSector(difat, buffer);
        if (FAILED(hr))
            return hr;
        for (uint32_t k = 0; k < kIdsPerSector - 1 && fatSectors_.size() < fatCount; ++k)
            fatSectors_.push_back(Get32(buffer + 4 * k));
        difat = Get32(buffer + 4 * (kIdsPerSector - 1));
    }

    // fat_ covers every sector its FAT sectors can describe, even beyond the end of the file.
    fat_.resize(size_t(fatCount) * kIdsPerSector);
    for (uint32_t s : fatSectors_)
        if (!claim(s))
            return STG_E_DOCFILECORRUPT;
    // One read for each run of consecutive FAT sectors.
    std::vector<uint8_t> run;
    for (size_t i = 0; i < fatSectors_.size();) {
        size_t j = i + 1;
        // Consecutive FAT sectors are grouped, at most 1024 per read, so a contiguous FAT of 3000
        // sectors takes 3 reads.
        while (j < fatSectors_.size() && fatSectors_[j] == fatSectors_[j - 1] + 1 && j - i < 1024)
            ++j;
        run.resize((j - i) * kSectorSize);
        const HRESULT hr = ReadRaw(SectorOffset(fatSectors_[i]), run.data(), uint32_t(run.size()));
        if (FAILED(hr))
            return hr;
        for (size_t k = 0; k < (j - i) * kIdsPerSector; ++k)
            fat_[i * kIdsPerSector + k] = Get32(run.data() + 4 * k);
        i = j;
    }
    // The FAT describes its own sectors and those of the DIFAT.
    for (uint32_t s : fatSectors_) {
        if (s >= fat_.size())
            return STG_E_DOCFILECORRUPT;
        // These slots get the markers whatever value the file stored in them.
        fat_[s] = kFatSect;
    }
    for (uint32_t s : difatSectors_) {
        if (s >= fat_.size())
            return STG_E_DOCFILECORRUPT;
        fat_[s] = kDifSect;
    }
    // The file's sectors as far as the FAT uses them; later ones are free space.
    sectorCount_ = 0;
    // sectorCount_ is one past the last used slot: a FAT whose last non-free slot is 41 gives 42.
    for (size_t s = fat_.size(); s > 0; --s) {
        if (fat_[s - 1] != kFreeSect) {
            sectorCount_ = uint32_t(s);
            break;
        }
    }
    // Only free slots below sectorCount_ are counted, that is, the holes inside the used range.
    freeCount_ = uint32_t(std::count(fat_.begin(), fat_.begin() + sectorCount_, kFreeSect));
    return S_OK;
}

HRESULT CompoundFile::LoadDirectory(uint32_t firstSector, std::vector<bool>& owned)
{
    // The directory needs at least one sector.
    HRESULT hr = WalkChain(firstSector, fat_, owned, 1, &dirChain_);
    if (FAILED(hr))
        return hr;
    std::vector<uint8_t> dir(dirChain_.size() * kSectorSize);
    for (size_t i = 0; i < dirChain_.size(); ++i)
        if (FAILED(hr = ReadSector(dirChain_[i], dir.data() + i * kSectorSize)))
            return hr;
    const uint32_t entryCount = uint32_t(dirChain_.size() * kEntriesPerSector);
    std::vector<bool> visited(entryCount, false);
    // miniOwned does for mini sectors what owned does for regular ones; it is sized once the root
    // entry, which holds the mini stream, has been read.
    std::vector<bool> miniOwned;

    auto parse = [&](uint32_t index, Entry& e) -> HRESULT {
        const uint8_t* raw = dir.data() + size_t(index) * kDirEntrySize;
        const uint16_t nameBytes = Get16(raw + 0x40);
        // The stored name length is in bytes and includes the terminating zero: 10 allows at most
        // four characters.
        if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
            return STG_E_DOCFILECORRUPT;
        e.name.clear();
        for (uint32_t k = 0; k + 1 < nameBytes / 2u; ++k) {
            const char16_t c = Get16(raw + 2 * k);
            if (c == 0)
                break;
            e.name.push_back(c);
        }
        if (e.name.empty())
            return STG_E_DOCFILECORRUPT;
        const uint8_t type = raw[0x42];
        if (type != 1 && type != 2 && type != 5)
            return STG_E_DOCFILECORRUPT;
        e.type = EntryType(type);
        e.clsid = GetGuid(raw + 0x50);
        e.stateBits = Get32(raw + 0x60);
        e.createTime = Get64(raw + 0x64);
        e.modifyTime = Get64(raw + 0x6C);
        // Version 3 keeps sizes in 32 bits; the upper half is not always cleared by writers.
        e.size = Get32(raw + 0x78);
        if (e.type == EntryType::Storage)
            e.size = 0;
        const uint32_t start = Get32(raw + 0x74);
        if (e.type == EntryType::Root) {
            // A root with size 0 has no mini stream and so no chain.
            if (e.size == 0)
                return S_OK;
            // The root's chain is the mini stream, stored in regular sectors.
            return WalkChain(start, fat_, owned, SectorsFor(e.size, kSectorSize), &e.chain);
        }
        if (e.type == EntryType::Stream && e.size > 0) {
            // Streams at or above kMiniCutoff use regular sectors. Smaller streams chain through
            // the mini FAT in mini sectors, checked against miniOwned.
            if (e.size >= kMiniCutoff)
                return WalkChain(start, fat_, owned, SectorsFor(e.size, kSectorSize), &e.chain);
            return WalkChain(start, miniFat_, miniOwned, SectorsFor(e.size, kMiniSectorSize), &e.chain);
        }
        return S_OK;
    };

    root_ = std::make_shared<Entry>();
    // Entry 0 is taken as the root and must have the root type.
    visited[0] = true;
    if (FAILED(hr = parse(0, *root_)))
        return hr;
    if (root_->type != EntryType::Root)
        return STG_E_DOCFILECORRUPT;
    // The stored root name is replaced by kRootName.
    root_->name = kRootName;
    // A mini sector counts as in range only if it lies both inside the mini FAT and inside the
    // mini stream's length.
    miniOwned.assign(std::min<uint64_t>(miniFat_.size(), root_->size / kMiniSectorSize), false);

    // Storages still to fill: (storage, index of the root of its sibling tree, depth).
    struct Pending {
        Entry* storage;
        uint32_t child;
        int depth;
    };
    // The root's child tree starts at the index stored in directory entry 0.
    std::vector<Pending> storages { { root_.get(), Get32(dir.data() + 0x4C), 0 } };
    std::vector<uint32_t> siblings;
    std::vector<Entry*> storagesLoaded;
    // The walk uses explicit stacks instead of recursion, so a deep or long tree cannot overflow
    // the call stack. visited rejects any entry reached twice, which also ends cycles.
    while (!storages.empty()) {
        const Pending pending = storages.back();
        storages.pop_back();
        // A storage's children form a tree through left and right sibling indexes; flattening it
        // gives the child list in arbitrary order, which is sorted afterwards.
        siblings.assign(1, pending.child);
        while (!siblings.empty()) {
            const uint32_t index = siblings.back();
            siblings.pop_back();
            // kNoStream marks an absent sibling or child.
            if (index == kNoStream)
                continue;
            if (index >= entryCount || visited[index])
                return STG_E_DOCFILECORRUPT;
            visited[index] = true;
            auto entry = std::make_shared<Entry>();
            if (FAILED(hr = parse(index, *entry)))
                return hr;
            if (entry->type == EntryType::Root)
                return STG_E_DOCFILECORRUPT;
            const uint8_t* raw = dir.data() + size_t(index) * kDirEntrySize;
            siblings.push_back(Get32(raw + 0x44));
            siblings.push_back(Get32(raw + 0x48));
            if (entry->type == EntryType::Storage) {
                // Storage nesting that reaches kMaxStorageDepth is treated as corruption.
                if (pending.depth + 1 >= kMaxStorageDepth)
                    return STG_E_DOCFILECORRUPT;
                storages.push_back({ entry.get(), Get32(raw + 0x4C), pending.depth + 1 });
            }
            entry->parent = pending.storage;
            pending.storage->children.push_back(std::move(entry));
        }
        storagesLoaded.push_back(pending.storage);
    }
    // Each child list in directory order, sorted once; two elements of one name are an error.
    for (Entry* storage : storagesLoaded) {
        auto& children = storage->children;
        std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
        // After sorting, names that are equal without regard to case sit side by side, so checking
        // neighbours is enough.
        for (size_t i = 1; i < children.size(); ++i)
            if (CompareNames(children[i - 1]->name, children[i]->name) == 0)
                return STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

// ---- Reading ---------------------------------------------------------------------------------

void CompoundFile::MapRuns(const Entry& stream, uint64_t position, uint32_t count, std::vector<Run>* runs) const
{
    // Runs of consecutive units of one chain, as (offset in the container, length).
    auto units = [](const SectorChain& chain, uint32_t unit, uint64_t pos, uint64_t n, auto&& visit) {
        // For each position, chain[index] gives the unit and Consecutive gives how far it runs
        // contiguously. With 512-byte units, position 700 inside a run of 3 units gives one piece
        // of 3*512-188 = 1348 bytes, capped at n.
        uint64_t done = 0;
        while (done < n) {
            const uint64_t at = pos + done;
            const size_t index = size_t(at / unit);
            const uint32_t within = uint32_t(at % unit);
            const uint64_t start = uint64_t(chain[index]) * unit + within;
            const uint64_t length = std::min<uint64_t>(uint64_t(chain.Consecutive(index)) * unit - within, n - done);
            visit(start, length, done);
            done += length;
        }
    };
    runs->clear();
    auto emitFile = [runs](uint64_t containerOffset, uint64_t length, uint64_t bufferOffset) {
        // Container offsets count from the first sector, so the header size is added to get the
        // file offset.
        runs->push_back({ kHeaderSize + containerOffset, uint32_t(length), uint32_t(bufferOffset) });
    };
    // Storages, the root and large streams map straight onto regular sectors.
    if (stream.type != EntryType::Stream || stream.size >= kMiniCutoff) {
        units(stream.chain, kSectorSize, position, count, emitFile);
        return;
    }
    // A small stream is mapped twice: first to offsets in the mini stream, then through the root's
    // chain to file offsets. One mini run may therefore split where the mini stream's sectors are
    // not contiguous.
    units(stream.chain, kMiniSectorSize, position, count,
        [&](uint64_t miniOffset, uint64_t length, uint64_t bufferOffset) {
            units(root_->chain, kSectorSize, miniOffset, length,
                [&](uint64_t containerOffset, uint64_t part, uint64_t partOffset) {
                    emitFile(containerOffset, part, bufferOffset + partOffset);
                });
        });
}

HRESULT CompoundFile::ReadLocked(Entry& stream, uint64_t position, void* buffer, uint32_t count)
{
    std::vector<Run> runs;
    MapRuns(stream, position, count, &runs);
    for (const Run& run : runs) {
        const HRESULT hr = ReadRaw(run.fileOffset, static_cast<uint8_t*>(buffer) + run.bufferOffset, run.length);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CompoundFile::Read(Entry& stream, uint64_t position, void* buffer, uint32_t count, uint32_t* read)
{
    if (read)
        *read = 0;
    std::vector<Run> runs;
    {
        std::lock_guard lock(mutex_);
        if (stream.deleted)
            return STG_E_REVERTED;
        // A read at or past the end, or of zero bytes, succeeds with nothing read.
        if (position >= stream.size || count == 0)
            return S_OK;
        // The count is cut to what the stream holds: asking for 100 bytes at 950 in a 1000-byte
        // stream reads 50.
        count = uint32_t(std::min<uint64_t>(count, stream.size - position));
        // A writable file is read entirely under the lock, because its chains may change.
        if (writable_) {
            const HRESULT hr = ReadLocked(stream, position, buffer, count);
            if (SUCCEEDED(hr) && read)
                *read = count;
            return hr;
        }
        // For a read-only file only the mapping is done under the lock.
        MapRuns(stream, position, count, &runs);
    }
    // Nothing changes in a file without write access: the reads need no lock.
    for (const Run& run : runs) {
        const HRESULT hr = ReadRaw(run.fileOffset, static_cast<uint8_t*>(buffer) + run.bufferOffset, run.length);
        if (FAILED(hr))
            return hr;
    }
    if (read)
        *read = count;
    return S_OK;
}

HRESULT CompoundFile::StreamSize(Entry& stream, uint64_t* size)
{
    std::lock_guard lock(mutex_);
    if (stream.deleted)
        return STG_E_REVERTED;
    *size = stream.size;
    return S_OK;
}

// ---- Directory operations --------------------------------------------------------------------

HRESULT CompoundFile::CheckChange(const Entry& element) const
{
    if (element.deleted)
        return STG_E_REVERTED;
    // A deleted element reports STG_E_REVERTED before access is checked.
    return writable_ ? S_OK : STG_E_ACCESSDENIED;
}

HRESULT CompoundFile::Find(Entry& storage, std::u16string_view name, std::shared_ptr<Entry>* found)
{
    std::lock_guard lock(mutex_);
    found->reset();
    if (storage.deleted)
        return STG_E_REVERTED;
    // Lookups check only the name's length; the full name rules apply only to new names.
    if (name.empty() || name.size() > kMaxNameLength)
        return STG_E_INVALIDNAME;
    *found = FindChild(storage, name);
    return *found ? S_OK : STG_E_FILENOTFOUND;
}

HRESULT CompoundFile::CreateElement(
    Entry& storage, std::u16string_view name, EntryType type, bool replace, std::shared_ptr<Entry>* created)
{
    std::lock_guard lock(mutex_);
    created->reset();
    HRESULT hr = CheckChange(storage);
    if (FAILED(hr))
        return hr;
    if (!IsValidElementName(name))
        return STG_E_INVALIDNAME;
    if (auto existing = FindChild(storage, name)) {
        if (!replace)
            return STG_E_FILEALREADYEXISTS;
        // Replacing destroys the old element and its whole subtree before the new one is added.
        DestroyLocked(existing);
    }
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->type = type;
    // Only storages get creation and modification times.
    if (type == EntryType::Storage)
        entry->createTime = entry->modifyTime = FileTimeNow();
    // The insert cannot fail here, because the name was just checked to be free.
    InsertChild(storage, entry);
    dirty_ = true;
    *created = std::move(entry);
    return S_OK;
}

HRESULT CompoundFile::DestroyElement(Entry& storage, std::u16string_view name)
{
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(storage);
    if (FAILED(hr))
        return hr;
    auto existing = FindChild(storage, name);
    if (!existing)
        return STG_E_FILENOTFOUND;
    DestroyLocked(existing);
    dirty_ = true;
    return S_OK;
}

void CompoundFile::DestroyLocked(const std::shared_ptr<Entry>& element)
{
    // The element is unlinked from its parent first; its subtree is then walked with a stack.
    if (element->parent)
        RemoveChild(*element->parent, element.get());
    std::vector<std::shared_ptr<Entry>> pending { element };
    while (!pending.empty()) {
        auto e = std::move(pending.back());
        pending.pop_back();
        // Marked deleted so that anyone still holding a shared_ptr to it gets STG_E_REVERTED.
        e->deleted = true;
        e->parent = nullptr;
        if (e->type == EntryType::Stream) {
            // Frees the stream's sectors in whichever table its size selects.
            if (e->size >= kMiniCutoff)
                ResizeChain(e->chain, 0);
            else
                ResizeMiniChain(e->chain, 0);
        }
        for (auto& child : e->children)
            pending.push_back(std::move(child));
        e->children.clear();
    }
}

HRESULT CompoundFile::RenameElement(Entry& storage, std::u16string_view oldName, std::u16string_view newName)
{
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(storage);
    if (FAILED(hr))
        return hr;
    if (!IsValidElementName(newName))
        return STG_E_INVALIDNAME;
    auto existing = FindChild(storage, oldName);
    if (!existing)
        return STG_E_FILENOTFOUND;
    // A new name that differs from the old one only in case finds the element itself and is
    // refused as existing.
    if (FindChild(storage, newName))
        return STG_E_FILEALREADYEXISTS;
    // The element is removed and reinserted so the child list stays sorted under its new name.
    RemoveChild(storage, existing.get());
    existing->name = newName;
    InsertChild(storage, existing);
    dirty_ = true;
    return S_OK;
}

HRESULT CompoundFile::SetTimes(Entry& element, const uint64_t* createTime, const uint64_t* modifyTime)
{
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(element);
    if (FAILED(hr))
        return hr;
    // The format keeps no times for streams.
    if (element.type == EntryType::Stream)
        return S_OK;
    if (createTime)
        element.createTime = *createTime;
    if (modifyTime)
        element.modifyTime = *modifyTime;
    dirty_ = true;
    return S_OK;
}

HRESULT CompoundFile::SetClass(Entry& element, const GUID& clsid)
{
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(element);
    if (FAILED(hr))
        return hr;
    element.clsid = clsid;
    dirty_ = true;
    return S_OK;
}

HRESULT CompoundFile::SetStateBits(Entry& element, uint32_t bits, uint32_t mask)
{
    std::lock_guard lock(mutex_);
    HRESULT hr = CheckChange(element);
    if (FAILED(hr))
        return hr;
    // Only bits inside mask change: state 0b1100 with bits 0b0011 and mask 0b0110 gives 0b1010.
    element.stateBits = (element.stateBits & ~mask) | (bits & mask);
    dirty_ = true;
    return S_OK;
}

HRESULT CompoundFile::List(Entry& storage, std::vector<ElementInfo>* elements)
{
    std::lock_guard lock(mutex_);
    elements->clear();
    if (storage.deleted)
        return STG_E_REVERTED;
    elements->reserve(storage.children.size());
    // Elements come out in the children's sorted order.
    for (const auto& child : storage.children)
        elements->push_back(MakeInfo(*child));
    return S_OK;
}

HRESULT CompoundFile::Info(Entry& element, ElementInfo* info)
{
    std::lock_guard lock(mutex_);
    if (element.deleted)
        return STG_E_REVERTED;
    *info = MakeInfo(element);
    return S_OK;
}

} // namespace cfb
