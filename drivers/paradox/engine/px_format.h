// The Paradox table-file format: the fixed header, field descriptors, the
// names area, block headers, primary-index entries and the classification of
// a table file. Header words and block links are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "px_collate.h"

namespace lqpdx {

// File kinds (header byte 4).
enum PxFileKind : uint8_t {
    kKindKeyed = 0,
    kKindPrimaryIndex = 1,
    kKindUnkeyed = 2,
    kKindSecondaryData = 3,
    kKindSecondaryTree = 4,
    kKindMaintainedSingle = 5,
    kKindMaintainedComposite = 8,
};
inline bool PxIsMaintainedKind(unsigned kind) {
    return kind == kKindMaintainedSingle || kind == kKindMaintainedComposite;
}

// Field type codes of the descriptors.
enum PxFieldType : uint8_t {
    kTypeAlpha = 1, kTypeDate = 2, kTypeShort = 3, kTypeLong = 4, kTypeMoney = 5, kTypeNumber = 6,
    kTypeLogical = 9, kTypeMemo = 12, kTypeBinary = 13, kTypeFormatted = 14, kTypeOle = 15, kTypeGraphic = 16,
    kTypeTime = 20, kTypeTimestamp = 21, kTypeAutoInc = 22, kTypeBcd = 23, kTypeBytes = 24,
};

// Header offsets.
namespace hdr {
inline constexpr size_t kRecordSize = 0, kHeaderSize = 2, kKind = 4, kBlockSize = 5, kRecordCount = 6,
                        kBlocksInUse = 10, kTotalBlocks = 12, kFirstBlock = 14, kLastBlock = 16, kRootBlock = 30,
                        kIndexLevels = 32, kFieldCount = 33, kKeyFields = 35, kOldProtection = 37, kSortOrder = 41,
                        kChangeMarks = 44, kWriteProtected = 56, kVersion = 57, kTotalBlocksCopy = 58,
                        kCounter73 = 73, kFirstFree = 77, kCaseInsensitive = 85, kExtLength = 86,
                        kNewProtection = 92, kCodePage = 106, kSecondCounter = 112, kChangeCounter = 116;
inline constexpr size_t kFixedSize = 88;     // the fixed header of every file
inline constexpr size_t kRefreshSize = 120;  // what a flush or a refresh rewrites
}  // namespace hdr

inline constexpr size_t kBlockHeaderSize = 6;
inline constexpr size_t kMaxFieldName = 25;
inline constexpr size_t kMaxBlockSize = 64 * 1024;

// Stored width of a field of `type` declared `size`; -1 for an unknown type.
int PxFieldWidth(uint8_t type, uint8_t size);
// The letter callers see for a type code, or 0 for an unknown one.
char PxFieldLetter(uint8_t type);
inline bool PxIsBlobType(uint8_t type) { return type >= kTypeMemo && type <= kTypeGraphic; }

struct PxField {
    uint8_t type = 0;
    uint8_t size = 0;
    int width = 0;       // stored width, -1 for an unknown type
    int offset = 0;      // in the record
    std::string name;    // empty for index files
};

struct PxHeader {
    uint16_t recordSize = 0, headerSize = 0;
    uint8_t kind = 0, blockSizeK = 0;
    int32_t recordCount = 0;
    uint16_t blocksInUse = 1, totalBlocks = 1, firstBlock = 1, lastBlock = 1, rootBlock = 0;
    uint8_t indexLevels = 1;
    uint16_t fieldCount = 0;
    uint8_t keyFieldCount = 0, sortOrder = 0, writeProtected = 0, version = 0, caseInsensitive = 0;
    uint32_t protection = 0;
    uint8_t changeMarks[4] = {};
    uint32_t counter73 = 0, secondCounter = 0, changeCounter = 0;
    uint16_t firstFree = 0, extLength = 0;
    uint16_t codePage = 0;   // the code page a new-form data table names for its text (0: none)
    std::vector<PxField> fields;
    int autoIncField = -1;   // the last + field
    int unknownField = -1;   // first field whose type code is unknown

    bool IsNew() const { return version >= 5; }
    bool IsIndex() const { return kind == kKindPrimaryIndex || kind == 4 || kind == 7; }
    bool IsDataTable() const { return kind == kKindKeyed || kind == kKindUnkeyed; }
    size_t BlockSize() const { return size_t{blockSizeK} * 1024; }
    int RecordsPerBlock() const { return static_cast<int>((BlockSize() - kBlockHeaderSize) / recordSize); }
    int64_t BlockOffset(uint32_t block) const {
        return headerSize + static_cast<int64_t>(block - 1) * static_cast<int64_t>(BlockSize());
    }
    // Whether `block` is one of the file's blocks (numbered from 1).
    bool HoldsBlock(uint32_t block) const { return block >= 1 && block <= totalBlocks; }
    bool HasBlobs() const;
    // Offset of the change counter that flushes raise (116 for new data
    // tables, 73 for old tables and every index file).
    size_t CounterOffset() const { return IsNew() && IsDataTable() ? hdr::kChangeCounter : hdr::kCounter73; }
    // Index entries: key length and whether the count's high half is stored.
    int IndexKeyLength() const { return recordSize - (headerSize < 172 ? 4 : 6); }
    bool IndexHasHighCount() const { return headerSize >= 173; }
};

// Where the protection word of a header stands: offset 92 when the header
// extension of version 5 and above covers it, else offset 37 (old files and
// index files, whose headers have no extension: their bytes from 88 on are
// the descriptors and the file name).
size_t PxProtectionOffset(const uint8_t* head);

// Where the field descriptors start: 88 below version 5, else 88 + the
// extension length.
size_t PxDescriptorOffset(const uint8_t* head);

// Reads the header from the first `size` bytes of a file (at least the
// header size of them for the names). A clear status for every
// inconsistency: a short or truncated header, a block size of 0 or above
// 64 KB, field counts or names past the header, a record size that
// disagrees with the descriptors.
int PxParseHeader(const uint8_t* data, size_t size, PxHeader* out);
// A field lookup: -1 (detail 1003) for an unknown type code.
int PxLookupField(const PxHeader& h, int index, const PxField** field);

// The 6-byte block header.
struct PxBlockHead {
    uint16_t next = 0, prev = 0;
    int16_t lastOffset = 0;
};
PxBlockHead PxReadBlockHead(const uint8_t* block);
void PxWriteBlockHead(const PxBlockHead& head, uint8_t* block);
// Records in a block from its last record offset; -1 when the offset is not
// a multiple of the record size or gives more records than the block holds.
int PxBlockRecordCount(int16_t lastOffset, const PxHeader& h);

struct PxIndexEntry {
    const uint8_t* key = nullptr;
    int keyLength = 0;
    uint16_t child = 0;
    uint32_t count = 0;
};
// Reads entry `slot` of an index block; -3 for an entry past the block.
int PxReadIndexEntry(const uint8_t* block, size_t blockSize, const PxHeader& h, int slot, PxIndexEntry* out);
void PxWriteIndexEntry(const PxHeader& h, const uint8_t* key, uint16_t child, uint32_t count, uint8_t* entry);

// Classification flags of PxProbeTableFile.
enum PxProbeFlag : int {
    kProbeReadOnly = 1, kProbeEncrypted = 2, kProbeUnkeyed = 4, kProbeKeyed = 8,
    kProbeOld = 16, kProbeMiddle = 32, kProbeNew = 64,
};
// What kind of table file `table` (a path without extension) is: the flags
// (positive) or a negative status.
int PxProbeTableFile(const std::string& table);

}  // namespace lqpdx
