// The document file's container layout: root entries, section storages and
// the order they are written and read in, record types and format versions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace docfile {

// ---- Root entries ----------------------------------------------------------
inline constexpr const char kVersionStream[] = "VERSION";
inline constexpr const char kDocumentStream[] = "DOCUMENT";
inline constexpr const char kDataStorage[] = "DATA";
inline constexpr const char kQuickViewStorage[] = "QUICKVIEW";
inline constexpr const char kQuickViewStream[] = "CurrentView";
inline constexpr const char kUsersStorage[] = "USERS";
inline constexpr const char kPrivilegesStream[] = "PRIVILEGES";
inline constexpr const char kRevisionStream[] = "REVISION";
inline constexpr const char kMaRevisionStream[] = "MAREVISION";
inline constexpr const char kMaFieldNamesStream[] = "MAFIELDNAMES";
inline constexpr const char kScriptStorage[] = "SCRIPT";
inline constexpr const char kInfoStream[] = "INFO";
inline constexpr const char kRouteInfoStream[] = "ROUTEINFO";
inline constexpr const char kDataTableFormat[] = "TABLE_%d";
inline constexpr const char kHeaderStream[] = "HEADER";

// ---- Sections --------------------------------------------------------------
inline constexpr const char kDocInfo[] = "DOCINFO";
inline constexpr const char kTable[] = "TABLE";
inline constexpr const char kAuxTable[] = "AUXTABLE";
inline constexpr const char kCalcTable[] = "CALCTABLE";
inline constexpr const char kNormTable[] = "NORMTABLE";
inline constexpr const char kGhostTable[] = "GHOSTTABLE";
inline constexpr const char kConnection[] = "LCONNECTION";
inline constexpr const char kJoin[] = "JOIN";
inline constexpr const char kStyle[] = "STYLE";
inline constexpr const char kView[] = "VIEW";
inline constexpr const char kMenu[] = "MENU";
inline constexpr const char kMacro[] = "MACRO";
inline constexpr const char kSendKey[] = "SENDKEY";
inline constexpr const char kFormat[] = "FORMAT";
inline constexpr const char kFind[] = "FIND";
inline constexpr const char kFont[] = "FONT";
inline constexpr const char kExDocInfo[] = "EXDOCINFO";

inline constexpr size_t kSectionCount = 17;
// The order in which the writer creates the section storages.
inline constexpr const char* kSectionWriteOrder[kSectionCount] = {
    kDocInfo, kTable, kAuxTable, kCalcTable, kNormTable, kGhostTable, kConnection, kJoin, kStyle,
    kView,    kMenu,  kMacro,    kSendKey,   kFormat,    kFind,       kFont,       kExDocInfo};
// The order in which the reader reads them.
inline constexpr const char* kSectionReadOrder[kSectionCount] = {
    kDocInfo, kTable, kAuxTable, kCalcTable, kGhostTable, kNormTable, kConnection, kJoin, kStyle,
    kView,    kMenu,  kMacro,    kSendKey,   kFormat,     kFind,      kFont,       kExDocInfo};

// ---- Directories and record framing ------------------------------------------
inline constexpr uint32_t kSectionHeadSize = 6;      // u16 count, u32 next record id
inline constexpr uint32_t kDirectoryEntrySize = 112;  // id, change count, name[100], value
inline constexpr uint32_t kEntryNameSize = 100;
inline constexpr uint32_t kRecordHeaderSize = 6;      // u32 total length, u16 type
inline constexpr uint32_t kFieldNameSize = 100;       // MAFIELDNAMES entries

enum RecordType : uint16_t {
    kRecEnd = 0,
    kRecDocInfo = 1,
    kRecTable = 2,
    kRecLayout = 3,
    kRecLayoutPage = 4,
    kRecLayoutObject = 5,
    kRecJoin = 6,
    kRecVersion = 7,
    kRecOldConnection = 8,
    kRecFormat = 9,
    kRecFind = 10,
    kRecFontTable = 11,
    kRecOldMacro = 12,
    kRecConnection = 13,
    kRecOlderMacro = 14,
    kRecMacro = 15,
    kRecGhostTable = 16,
    kRecMenu = 17,
    kRecExDocInfo = 18,
    kRecOldStyle = 19,
    kRecStyle = 20,
    kRecSendKey = 21,
    kRecOldNormTable = 22,
    kRecCalcField = 23,
    kRecUnused = 24,
    kRecNormTable = 25,
};
inline constexpr uint16_t kLastRecordType = kRecNormTable;  // higher types are skipped

// ---- Format versions -----------------------------------------------------------
inline constexpr uint32_t kVersionMissing = 0x80000001u;       // no or short VERSION stream
inline constexpr uint32_t kVersionOldExprHeader = 0x80000002u;  // pooled expression head changes
inline constexpr uint32_t kVersionFixedDocInfo = 0x80000004u;   // up to: one fixed DOCINFO block
inline constexpr uint32_t kVersionDocPassword = 0x80000006u;
inline constexpr uint32_t kVersionOptionWord = 0x80000009u;
inline constexpr uint32_t kVersionViewCounter4 = 0x8000000Fu;
inline constexpr uint32_t kVersionVariableTable = 0x80000013u;
inline constexpr uint32_t kVersionUpperPassword = 0x80000014u;  // up to: password upper-cased
inline constexpr uint32_t kVersionConnRemainder = 0x80000018u;  // before: type-8 tail skipped
inline constexpr uint32_t kVersionExprFmtFlag = 0x80000019u;    // before: exprFmtCvt number formats
inline constexpr uint32_t kVersionFieldOptions = 0x8000001Bu;
inline constexpr uint32_t kVersionOldMacros = 0x80000021u;      // before: old macro reader
inline constexpr uint32_t kVersionViewCounter5 = 0x80000022u;
inline constexpr uint32_t kVersionCountedBlocks = 0x80000022u;  // after: counted expression blocks
inline constexpr uint32_t kVersionOldFileMark = 0x80000025u;    // before: next save writes anew
inline constexpr uint32_t kVersionViewCounter6 = 0x80000031u;
inline constexpr uint32_t kVersionFmtCvt = 0x80000031u;         // before: exprFmtCvt
inline constexpr uint32_t kVersionPref839 = 0x80000036u;
inline constexpr uint32_t kVersionStyles = 0x8000004Au;
inline constexpr uint32_t kVersionPrefOptions = 0x80000050u;
inline constexpr uint32_t kVersionStyleNormTable = 0x80000055u;
inline constexpr uint32_t kVersionRefusedFirst = 0x80000100u;   // FIND and macro records refused
inline constexpr uint32_t kVersionRefusedLast = 0x80000102u;
inline constexpr uint32_t kVersionNoOldStyles = 0x80000104u;
inline constexpr uint32_t kVersionViewCounter8 = 0x80000111u;
inline constexpr uint32_t kVersionOptionDword = 0x80000112u;
inline constexpr uint32_t kVersionExprCode = 0x80000116u;       // before: code converted
inline constexpr uint32_t kVersionConnTypes = 0x80000117u;
inline constexpr uint32_t kVersionMacroUpdate = 0x80000119u;
inline constexpr uint32_t kVersionCurrentFind = 0x8000012Cu;
inline constexpr uint32_t kVersionFlatWritten = 0x8000012Eu;    // the previous-version writer
inline constexpr uint32_t kVersionLastFlat = 0x8000012Fu;
inline constexpr uint32_t kVersionCalcTableRecord = 0x80000130u;  // up to: 0x7FFF as a TABLE record
inline constexpr uint32_t kVersionMaRevision = 0x80000133u;     // after: MAREVISION read
inline constexpr uint32_t kVersionFieldExtraWord = 0x80000134u;
inline constexpr uint32_t kVersionNormSection = 0x80000135u;    // after: NORMTABLE section read
inline constexpr uint32_t kVersionCurrent = 0x80000136u;

inline constexpr bool IsSectionedVersion(uint32_t v) { return v > kVersionLastFlat; }
// Whether a document's version (0: never read from a file, written in the
// current one) is an older one.
inline constexpr bool IsOlderVersion(uint32_t v) { return v != 0 && v != kVersionCurrent; }
// Whether the reader refuses records of this type in a file of version v.
inline constexpr bool RecordRefused(uint16_t type, uint32_t v) {
    if ((type == kRecFind || type == kRecMacro || type == kRecOldMacro || type == kRecOlderMacro) &&
        v >= kVersionRefusedFirst && v <= kVersionRefusedLast)
        return true;
    return type == kRecOldStyle && v >= kVersionNoOldStyles;
}

}  // namespace docfile
