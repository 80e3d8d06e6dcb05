// The table file's header and field descriptors: reading them from bytes
// (with every length checked against what was read) and writing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf_table.h"

namespace lqdbf {

inline constexpr size_t kHeaderStartSize = 16;
inline constexpr uint32_t kMaxHeaderLength = 0x7FFF;
inline constexpr uint32_t kMaxRecordLength = 0x8000;   // refused from here on
inline constexpr uint8_t kDescriptorEnd = 0x0D;
inline constexpr uint8_t kEndOfData = 0x1A;
inline constexpr uint8_t kPasswordMarker = 'L';
inline constexpr size_t kPasswordMarkerByte = 15;
inline constexpr size_t kLanguageByte = 29;

bool IsVisualFoxVersion(uint8_t version);

// Whether the header's language byte names a Windows (ANSI) code page; any
// other value (0, the DOS pages) keeps the text in the OEM character set.
bool LanguageIsAnsi(uint8_t language);
// The language byte that names the OEM code page the text is written in.
uint8_t OemLanguageByte(uint32_t oemCodePage);
// The OEM code page a language byte names (437, 850), or 0 when it names
// none the driver converts by itself (the system's page is used then).
uint32_t OemPageOfLanguage(uint8_t language);

struct DbfHeaderStart {
    uint8_t version = 0;
    uint8_t date[3] = {};
    uint32_t recordCount = 0;
    uint32_t headerLength = 0;
    uint32_t recordLength = 0;    // as stored
    uint8_t passwordMarker = 0;
};

// The first 16 bytes. 0, -18 (byte 15 neither 0 nor "L"), -1002 (short, or a
// header length above 0x7FFF), -1039 (a Visual FoxPro table: version byte
// 0x30, 0x31 or 0x32, with field types and memos of its own).
int ParseHeaderStart(const uint8_t* bytes, size_t size, DbfHeaderStart* out);

// Memo kind by version byte: the type code and whether the file has a memo.
struct MemoKind {
    bool hasMemo = false;
    uint32_t typeCode = kTypeDbase3;
    const char* extension = ".dbt";
};
MemoKind MemoKindOf(uint8_t version, uint32_t typeCode);

// The descriptors of a whole header (header length bytes). Fills every
// descriptor and the engine's field list. 0, -1002 (header shorter than a
// descriptor needs), -1025 (no supported field), -1003 (record length too
// large, or not the one the header states).
struct DbfLayout {
    std::vector<DbfField> all;
    std::vector<FieldDescriptor> kept;
    uint32_t recordLength = 0;
    bool unsupported = false;
};
int ParseFieldDescriptors(const uint8_t* header, size_t size, uint32_t statedRecordLength, DbfLayout* out);

// Field names of a new table: upper case, 10 characters, "TM9"/"PC9" suffixes,
// numbers against duplicates.
std::string DbfNameFor(const char* engineName, uint32_t valueType, const std::vector<std::string>& taken);

// The descriptor a value type is stored with, or -1038. `length` and
// `decimals` are the engine's.
int DescriptorFor(uint32_t valueType, uint32_t length, uint32_t decimals, DbfField* out);

// Header bytes of a new table: header, descriptors, 0x0D and 0x1A.
std::vector<uint8_t> BuildHeader(const std::vector<DbfField>& fields, uint8_t version, uint32_t recordLength,
                                 const uint8_t date[3], uint8_t language);

// The byte that ends a table file after its last record.
inline constexpr uint8_t kEndOfFile = 0x1A;

}  // namespace lqdbf
