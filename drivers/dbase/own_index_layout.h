// The byte layout of the own index file (.VDX/.OYZ): header, directory,
// field, sequence and name tables, and the record checksum and time stamps
// kept in its header. Pure (de)serialisation, no file access.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace lqdbf {

inline constexpr uint32_t kIdxHeaderSize = 131;
inline constexpr uint32_t kIdxDirectoryOffset = 192;
// A count that moves with every hold of an index's lock that writes (as the
// lock is taken, or at the end of a hold taken only to check that wrote
// after all), little-endian, in the unused bytes between the header and the
// directory: a reader whose count is unchanged may keep the blocks it read.
inline constexpr uint32_t kIdxChangeCountOffset = 188;
inline constexpr uint32_t kIdxEntrySize = 16;
inline constexpr uint32_t kIdxFieldEntrySize = 51;
inline constexpr uint32_t kIdxSequenceSize = 28;
inline constexpr uint32_t kIdxNameSize = 11;
inline constexpr uint32_t kIdxPerField = kIdxFieldEntrySize + kIdxSequenceSize + kIdxNameSize;  // 90
inline constexpr uint32_t kIdxTextCapacity = 1024;
inline constexpr uint32_t kIdxExprCapacity = 4096;
inline constexpr uint32_t kIdxNodeSize = 1024;
inline constexpr uint32_t kIdxLeafSize = 4096;
inline constexpr uint16_t kIdxVersion = 3;
inline constexpr uint32_t kIdxNone = 0xFFFFFFFFu;
inline constexpr uint32_t kIdxAnsiFlag = 1;
inline constexpr uint16_t kNoSequence = 0xFFFF;

// Status codes of the own index file.
enum OwnIndexStatus : int {
    kIdxReadOnly = -6,
    kIdxSequenceNone = -19,
    kIdxSequenceExhausted = -20,
    kIdxTextListFull = -30,
    kIdxExprAreaFull = -36,
    kIdxCancelled = -999,
    kIdxOutOfMemory = -1000,
    kIdxWriteFailed = -1029,
    kIdxCheckFailed = -1030,
    kIdxFieldWriteFailed = -1031,
    kIdxReadFailed = -1032,
    kIdxDirectoryFull = -1040,
    kIdxOldInfo = -5006,
    kIdxNewerVersion = -5010,
    kIdxBadMode = -2008,
};

using RecordChecksum = std::array<uint16_t, 9>;
using IndexTimeStamp = std::array<uint8_t, 8>;

struct IndexFileHeader {
    uint16_t version = kIdxVersion;
    char magic[4] = {'V', 'L', 'M', 'R'};
    uint16_t firstNode = 0;
    uint32_t blockCount = 0;
    uint32_t freeNodeHead = kIdxNone;
    uint32_t freeLeafHead = kIdxNone;
    uint32_t lastId = 0;
    uint16_t fieldTableOffset = 0;
    RecordChecksum checksum{};
    uint32_t flags = 0;
    uint8_t readOnlyPassword[17] = {};
    uint8_t password[17] = {};
    char language[3] = {'e', 'n', 'u'};
    IndexTimeStamp updateStamp{};
    IndexTimeStamp directoryStamp{};
    uint16_t fieldCount = 0;
    uint16_t directorySize = 0;
    uint16_t textOffset = 0;
    uint16_t textUsed = 0;
    uint16_t textCapacity = kIdxTextCapacity;
    uint16_t exprOffset = 0;
    uint16_t exprUsed = 0;
    uint16_t exprCapacity = kIdxExprCapacity;
    uint16_t nodeSize = kIdxNodeSize;
    uint16_t leafSize = kIdxLeafSize;
    uint32_t deletedCount = kIdxNone;
    uint32_t recordCount = 0;
};

struct IndexDirectoryEntry {
    uint32_t id = 0;            // 0: free
    uint32_t root = kIdxNone;
    uint16_t fieldOrExpr = 0;   // field index, or the stored expression's file offset
    uint16_t kindWord = 0;      // below 4: field index of that kind; else length x 4 + kind
    bool IsExpression() const { return kindWord >= 4; }
    uint32_t Kind() const { return kindWord & 3u; }
    uint32_t ExprLength() const { return kindWord >> 2; }
};

struct IndexFieldEntry {
    uint16_t valueType = 0;
    uint16_t declaredLength = 0;
    uint16_t decimals = 0;
    char displayName[33] = {};
    uint16_t nativePosition = 0;
    uint16_t valueSlot = 0;
    uint16_t word1 = 0;
    uint16_t word2 = 0;
    uint32_t flags = 0;
};

struct SequenceEntry {
    uint16_t field = kNoSequence;
    uint16_t wrap = 0;
    int32_t next = 0;
    int32_t upper = INT32_MIN;   // INT32_MIN: none
    int32_t lower = INT32_MAX;   // INT32_MAX: none
    int32_t step = 0;
    uint16_t exhausted = 0;
};

// Directory size for F fields: F + 50 up to 50 fields, else 2 x F.
uint16_t DirectorySizeFor(uint32_t fieldCount);
// A version-3 header for F fields with every offset derived from F.
IndexFileHeader NewIndexHeader(uint32_t fieldCount);
// The first node block that follows an expression area at this offset.
uint16_t FirstNodeFor(uint32_t exprOffset);

void WriteIndexHeader(const IndexFileHeader& h, uint8_t out[kIdxHeaderSize]);
IndexFileHeader ReadIndexHeader(const uint8_t in[kIdxHeaderSize]);
// 0 when the header's sizes and offsets agree with each other and with a
// file of `fileSize` bytes; -1030 otherwise (never trust such a file).
int CheckIndexHeader(const IndexFileHeader& h, uint64_t fileSize);

void WriteDirectoryEntry(const IndexDirectoryEntry& e, uint8_t out[kIdxEntrySize]);
IndexDirectoryEntry ReadDirectoryEntry(const uint8_t in[kIdxEntrySize]);
void WriteFieldEntry(const IndexFieldEntry& e, uint8_t out[kIdxFieldEntrySize]);
IndexFieldEntry ReadFieldEntry(const uint8_t in[kIdxFieldEntrySize]);
void WriteSequenceEntry(const SequenceEntry& e, uint8_t out[kIdxSequenceSize]);
SequenceEntry ReadSequenceEntry(const uint8_t in[kIdxSequenceSize]);

inline uint32_t SequenceOffset(const IndexFileHeader& h, uint32_t field) {
    return h.fieldTableOffset + kIdxFieldEntrySize * h.fieldCount + kIdxSequenceSize * field;
}
inline uint32_t NameTableOffset(const IndexFileHeader& h) {
    return h.fieldTableOffset + (kIdxFieldEntrySize + kIdxSequenceSize) * h.fieldCount;
}

// Adds (sign +1) or removes (-1) record n's contribution: the bytes after
// the deletion flag, byte k into sum (n + k) mod 9.
void AddToChecksum(RecordChecksum& sum, uint32_t n, const uint8_t* image, uint32_t recordLength, int sign);

IndexTimeStamp StampFromSystemTime(const SYSTEMTIME& st);
SYSTEMTIME SystemTimeFromStamp(const IndexTimeStamp& s);
// Four u16 words compared in order: year, month/day, hour/minute, second/hundredths.
int CompareStamps(const IndexTimeStamp& a, const IndexTimeStamp& b);

}  // namespace lqdbf
