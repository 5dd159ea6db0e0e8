/*
 * Holds the sizes and special sector ids of the version 3 layout, the file offset of a sector, and
 * little-endian readers and writers for 16-, 32- and 64-bit fields and GUIDs. It also gives the
 * present time as a FILETIME. The helpers work on raw byte pointers and check no bounds, so
 * callers must supply enough bytes.
 */
#pragma once
// Layout constants and little-endian field access of the compound-file format (version 3).

#include "platform/com/Com.h"

#include <chrono>
#include <cstdint>

namespace cfb {

inline constexpr uint32_t kHeaderSize = 512;
inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniCutoff = 4096;
inline constexpr uint32_t kDirEntrySize = 128;
// 512 / 128 gives 4 directory entries per sector.
inline constexpr uint32_t kEntriesPerSector = kSectorSize / kDirEntrySize;
// Sector ids take 4 bytes, so one FAT or DIFAT sector holds 128.
inline constexpr uint32_t kIdsPerSector = kSectorSize / 4;
inline constexpr uint32_t kHeaderDifat = 109;

// Ids above this one are markers, not sectors; kNoStream shares kFreeSect's value but marks
// directory links.
inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr uint8_t kSignature[8] = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };
inline constexpr char16_t kRootName[] = u"Root Entry";

// Sectors start after the header, so sector 3 lies at 512 + 3 * 512 = 2048; widening first keeps
// large ids from overflowing.
inline constexpr uint64_t SectorOffset(uint32_t sector)
{
    return kHeaderSize + uint64_t(sector) * kSectorSize;
}

inline uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p)
{
    // The high half is widened before the shift so it is not lost.
    return Get32(p) | (uint64_t(Get32(p + 4)) << 32);
}
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

// The first three fields are little-endian, and Data4 is copied byte by byte in order.
inline GUID GetGuid(const uint8_t* p)
{
    GUID g;
    g.Data1 = Get32(p);
    g.Data2 = Get16(p + 4);
    g.Data3 = Get16(p + 6);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = p[8 + i];
    return g;
}
inline void PutGuid(uint8_t* p, const GUID& g)
{
    Put32(p, g.Data1);
    Put16(p + 4, g.Data2);
    Put16(p + 6, g.Data3);
    for (int i = 0; i < 8; ++i)
        p[8 + i] = g.Data4[i];
}

// The present time as a FILETIME value (100 ns since 1601-01-01 UTC).
inline uint64_t FileTimeNow()
{
    constexpr uint64_t kEpochDifference = 116444736000000000ULL; // 1601 to 1970 in 100 ns
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Division by 100 truncates any remainder below 100 ns.
    return kEpochDifference + uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100);
}

} // namespace cfb
