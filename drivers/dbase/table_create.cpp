// CreateTable: a new table file, its memo file, and temporary tables.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf_header.h"
#include "diag_log.h"
#include "driver_state.h"
#include "memo_file.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "slots.h"
#include "table_files.h"
#include "table_names.h"

namespace lqdbf {
namespace {

// Applies to named tables only: 255 fields pass and 256 are refused. A temporary table is bounded
// by the header length test in CreateDbfFile instead.
constexpr uint32_t kMaxCreateFields = 256;
// Counts the delete mark byte too, so the fields of a named table may take 4096 bytes.
constexpr uint32_t kMaxNamedRecordLength = 4097;

// Counts up from the tick count until Windows reports that no file has the name. %04X sets only a
// least width: 0x1A2B3C gives vlmr1A2B3C.DBF, and eight digits still fit in name.
std::string MakeTempTableName() {
    char folder[MAX_PATH + 1] = {};
    if (!GetTempPathA(sizeof folder, folder)) std::snprintf(folder, sizeof folder, "c:\\");
    for (DWORD n = GetTickCount();; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04X.DBF", static_cast<unsigned>(n & 0xFFFFFFFF));
        const std::string candidate = std::string(folder) + "vlmr" + name;
        if (GetFileAttributesA(candidate.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return candidate;
    }
}

uint8_t VersionByte(bool hasMemo, uint32_t typeCode) {
    if (!hasMemo) return 0x03;
    if (typeCode == kTypeDbase4) return 0x8B;
    if (typeCode == kTypeFox) return 0xF5;
    return 0x83;
}

// Lays the fields out in order from offset 1, as byte 0 of a record is its delete mark. Widths 10
// and 8 get offsets 1 and 11 and a record length of 19. The first field that DescriptorFor refuses
// ends the work, before any file is touched.
int BuildFields(const FieldDescriptor* fields, uint32_t count, std::vector<DbfField>* out, uint32_t* recordLength,
                bool* hasMemo) {
    std::vector<std::string> taken;
    *recordLength = 1;
    *hasMemo = false;
    for (uint32_t i = 0; i < count; ++i) {
        DbfField f;
        const int r = DescriptorFor(fields[i].valueType, fields[i].declaredLength, fields[i].decimals, &f);
        if (r != 0) return r;
        const std::string name = DbfNameFor(fields[i].name, fields[i].valueType, taken);
        taken.push_back(name);
        std::snprintf(f.name, sizeof f.name, "%s", name.c_str());
        f.offset = *recordLength;
        *recordLength += f.storedWidth;
        *hasMemo = *hasMemo || f.typeChar == 'M';
        out->push_back(f);
    }
    return 0;
}

// CREATE_ALWAYS empties a file already under this name, and share mode 0 keeps others out until
// the close.
int WriteNewFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? static_cast<int>(kEngineAccessDenied) : kStatusCannotCreate;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // Closed before the delete below, which would fail while this unshared handle is open.
    CloseHandle(file);
    if (ok) return 0;
    DeleteFileA(name.c_str());  // a disk that filled leaves no part of a table behind
    return kStatusCannotCreate;
}

// Engine names of up to 32 characters stay with the open table.
void RestoreEngineNames(DbfTable* t, const FieldDescriptor* fields, uint32_t count) {
    for (uint32_t i = 0; i < count && i < t->fields.size(); ++i)
        std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", fields[i].name);
}

int CreateDbfFile(DbfTable* t, const FieldDescriptor* fields, uint32_t count) {
    // Keeps the header length below 0x7FFF: 1022 fields give 32738 and pass, 1023 give 32770 and
    // are refused.
    if (32 * count + 34 >= 0x7FFF) return kStatusBadRecordLength;
    std::vector<DbfField> layout;
    uint32_t recordLength = 0;
    bool hasMemo = false;
    int r = BuildFields(fields, count, &layout, &recordLength, &hasMemo);
    if (r != 0) return r;
    if (!t->temporary && recordLength > kMaxNamedRecordLength) return kStatusBadRecordLength;
    const std::string name = t->head.tableName;
    // Index files left by an earlier table of this name would not match the new, empty one.
    DeleteIndexFiles(name.c_str());
    uint8_t today[3];
    TodayAsHeaderDate(today);
    r = WriteNewFile(name, BuildHeader(layout, VersionByte(hasMemo, t->typeCode), recordLength, today,
                                             OemLanguageByte(platform::GetOemCodePage())));
    // Skips the cleanup below, as a file that could not be opened may be an existing table that
    // another program holds.
    if (r != 0) return r;
    if (hasMemo) r = CreateMemoFile(name, t->typeCode);
    if (r == 0) r = OpenDbfFile(t, false);
    if (r == 0) {
        RestoreEngineNames(t, fields, count);
        return 0;
    }
    // The table file was written by this call, so when the memo file or the open fails, the files
    // under the name are removed again.
    DeleteTableFiles(name.c_str());
    return r;
}

}  // namespace
}  // namespace lqdbf

using namespace lqdbf;

// A null name asks for a temporary table. block[1] brings the type code in and carries the table's
// type code back. *handleVar is set on success only, and the table then belongs to the caller.
VLMR_EXPORT int CreateTable(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                            TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!handleVar || !block || (fieldCount > 0 && !fields)) return kEngineBadArgument;
    if (name && static_cast<uint32_t>(fieldCount) >= kMaxCreateFields) return kStatusTooManyFields;
    auto t = std::make_unique<DbfTable>();
    t->temporary = name == nullptr;
    const std::string path = name ? WithExtension(name, ".dbf") : MakeTempTableName();
    char full[MAX_PATH + 1] = {};
    if (!GetFullPathNameA(path.c_str(), sizeof full, full, nullptr) || std::strlen(full) > 260)
        return kEngineTableNameTooLong;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", full);
    t->typeCode = static_cast<uint32_t>(block[1]);
    block[0] = 0;
    SelectTable(&t->head);
    const int r = CreateDbfFile(t.get(), fields, static_cast<uint32_t>(fieldCount));
    if (r != 0) {
        // The table is freed on return, so the driver must not keep pointing at it.
        Driver().current = nullptr;
        return r;
    }
    LogWrite(t.get(), kLogNoCategory, "Open(net type=%u, local share=%u)", Driver().lockScheme,
             Driver().localSharing ? 1u : 0u);
    block[1] = t->typeCode;
    *handleVar = &t.release()->head;
    return 0;
}
