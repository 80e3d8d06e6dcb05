// The DOCINFO record: the counts the loader sizes a document from, the
// document's option words, the view-kind counters and its password.
#pragma once

#include <cstdint>

namespace docrecords {

inline constexpr uint32_t kDocInfoPathMax = 259;
inline constexpr uint32_t kDocInfoPasswordMax = 20;
inline constexpr uint32_t kDocInfoFixedPayload = 42;  // beside the path and password
// Files up to this version hold one fixed block: path, counts from byte 80.
inline constexpr uint32_t kVersionFixedDocInfo = 0x80000004u;
inline constexpr uint32_t kFixedBlockCountsAt = 80;
inline constexpr uint32_t kFixedBlockSize = kFixedBlockCountsAt + 10 * 2;
// Fields present from these versions on.
inline constexpr uint32_t kVersionViewKind4 = 0x8000000Fu;
inline constexpr uint32_t kVersionViewKind5 = 0x80000022u;
inline constexpr uint32_t kVersionViewKind67 = 0x80000031u;
inline constexpr uint32_t kVersionViewKind8 = 0x80000111u;
inline constexpr uint32_t kVersionDocumentWord = 0x8000001Bu;
inline constexpr uint32_t kVersionOptionWord = 0x80000009u;
inline constexpr uint32_t kVersionOptionDword = 0x80000112u;
inline constexpr uint32_t kVersionFindNumber = 0x8000012Cu;
inline constexpr uint32_t kVersionPassword = 0x80000006u;
inline constexpr uint32_t kVersionMixedCasePassword = 0x80000014u;  // up to: mixed case
inline constexpr uint32_t kVersionPref839Option = 0x80000036u;
inline constexpr uint32_t kVersionPrefOptions = 0x80000050u;

// Largest counts a document can hold: tables are numbered 1..255.
inline constexpr uint16_t kMaxTables = 255;

struct DocInfo {
    char path[kDocInfoPathMax + 1];
    uint16_t tableCount, joinCount, viewCount, macroCount, connectionCount, formatCount, findCount;
    // Forms, reports, mailing labels, form letters, charts, worksheets, crosstabs, envelopes.
    uint16_t viewKinds[8];
    uint16_t documentWord;
    uint16_t optionWord;
    uint32_t optionDword;
    uint16_t currentView;
    uint16_t findNumber;
    uint8_t passwordLength;
    uint8_t password[kDocInfoPasswordMax];  // masked stored form
};

uint32_t DocInfoSize(const DocInfo& info);
// DocBeginRecord and the record (current layout).
int DocInfoWrite(const DocInfo& info);
// Reads a DOCINFO payload (header read) of a file of `version` into info;
// fields the file does not have keep what info held. -1 when the record is
// too short for its fields, the password is longer than 20 bytes or a
// count is beyond what a document holds.
int DocInfoRead(uint32_t payloadLength, uint32_t version, DocInfo* info);

// Turns a masked password of an old file into its upper-case masked form
// (the files subsystem knows the mask); null leaves the bytes as they are.
using PasswordUpperCaser = void (*)(uint8_t* masked, uint8_t length);
void DocInfoSetPasswordUpperCaser(PasswordUpperCaser upper);

// The option rules a load applies after reading the record; `preference`
// reads a numbered preference (0 when not set).
using DocInfoPreference = uint32_t (*)(int number);
void DocInfoApplyLoadRules(DocInfo* info, uint32_t version, DocInfoPreference preference);

// The path the loaded document goes by: with option bit 0x1000 the stored
// path (taken as equal to the file's); otherwise the file's real path, and
// the result tells whether the stored one differs from it (case counts), as
// the opening of the tables needs to know.
bool DocInfoApplyPathRule(const DocInfo& info, const char* realPath, char* documentPath, uint32_t capacity);

}  // namespace docrecords
