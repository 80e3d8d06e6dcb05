// Passwords, SQL tables and the engine table taken over once open.
#include "table_open_steps.h"

#include "engine_errors.h"
#include "error_report.h"
#include "qengine.h"
#include "qengine_sql.h"
#include "schema.h"
#include "table_helpers.h"

namespace docopen {
namespace {

// Takes the steps around an engine open: works out the access flags, picks the stored password
// that fits them, and moves the opened handle into the document's table record. OpenSqlTable runs
// the whole path for a table with stored SQL text, from flags through SQLOpen to FinishTableOpen.
// The parameter block carries data both ways: word 0 goes in as access flags and is read back as
// the engine's answer bits. FinishTableOpen owns the handle it is given, so a caller must not
// close it after a failure.
constexpr SlotWord kPropertyRemoteSql = 9;
constexpr int kStoredFirst = 0;   // the table password
constexpr int kStoredSecond = 1;  // the read-only password

const uint8_t* Stored(const TableRecord* t, int which) {
    // A stored length of 0 means no password, and the null returned is what lets TableOpenPassword
    // fall back from one to the other.
    return t->storedPasswordLength[which] ? t->storedPasswords[which] : nullptr;
}

void ReportTableMessage(DocumentRecord* doc, uint16_t n, int message) {
    app::ErrorReportRecord report;
    report.messageId = message;
    report.status = message;
    report.document = doc;
    report.tableId = n;
    app::ReportError(&report);
}

void ReportNoWriteAccess(DocumentRecord* doc, uint16_t n) { ReportTableMessage(doc, n, kMsgNoWriteAccess); }

}  // namespace

uint32_t TableAccessFlags(const DocumentRecord* doc, const TableRecord* t, const OpenContext& context, int readOnly,
                          bool* restricted) {
    // Exactly one of the two open modes is set. Reader flags 0x90 with readOnly 1 give 0x10, then
    // 0x01, then 0x20, so 0x31.
    uint32_t flags = (context.readerFlags & kReaderNoIndexCreate) ? kAccessNoIndexCreate : kAccessNormal;
    *restricted = TblUserMayWrite(doc->privileges, t->displayName);
    if (readOnly || *restricted) flags |= kAccessReadOnly;
    if (context.readerFlags & kReaderDriverTable) flags |= kAccessDriverTable;
    return flags;
}

const uint8_t* TableOpenPassword(const DocumentRecord* doc, const TableRecord* t, uint32_t accessFlags) {
    if (!t || DocPrivilegesAllowAll(doc ? doc->privileges : nullptr)) return nullptr;
    // Read-only access without a second password still falls through to the first one.
    if ((accessFlags & kAccessReadOnly) && Stored(t, kStoredSecond)) return Stored(t, kStoredSecond);
    return Stored(t, kStoredFirst);
}

int FinishTableOpen(DocumentRecord* doc, uint16_t n, TableHandle* handle, const OpenParameterBlock& block,
                    bool restricted, uint32_t* access) {
    TableRecord* t = schema::DocGetTable(doc, n);
    // Set before the field list is loaded, because TblLoadFieldList gets only the record and reads
    // the open table through it.
    t->engineTable = handle;
    if (!TblLoadFieldList(t, 1) || !schema::TblAllocRecordBuffer(t)) {
        XCloseTable(handle);
        t->engineTable = nullptr;
        return kOpenNoFieldList;
    }
    if (restricted) t->tableFlags |= schema::kTableReadOnly;
    else t->tableFlags &= static_cast<uint16_t>(~schema::kTableReadOnly);
    const SlotWord answer = block.words[0];
    if (access) *access = static_cast<uint32_t>(answer);
    // Marks are only added here, so a record that is reused must have its old ones cleared first,
    // as AdoptPickedTable does. An answer of 0x1003 sets 0x8000 and 0x4000, then reports the count
    // message.
    if (answer & 0x01) t->accessMarks |= kMarkReadOnly;
    if (answer & 0x02) t->accessMarks |= kMarkMemoMissing;
    if (answer & 0x04) t->accessMarks |= kMarkState;
    if (answer & 0x0400) ReportNoWriteAccess(doc, n);
    if (answer & kAnswerCountBeyondFile) ReportTableMessage(doc, n, kMsgCountBeyondFile);
    // A zero word leaves the type already in the record; OpenSqlTable relies on this.
    if (block.words[1]) t->dataSourceType = static_cast<uint32_t>(block.words[1]);
    if (t->dataSourceType == 16) t->connection = nullptr;
    int32_t records = -1;
    // A failed count is stored as -1, which keeps it apart from an empty table's 0.
    if (XRecordCount(handle, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
    t->recordCount = records;
    return 0;
}

int OpenSqlTable(DocumentRecord* doc, uint16_t n, const OpenContext& context, int readOnly, uint32_t* access) {
    TableRecord* t = schema::DocGetTable(doc, n);
    if (context.readerFlags & kReaderNoSql) return kOpenNotFound;
    bool restricted = false;
    OpenParameterBlock block{};
    block.words[0] = TableAccessFlags(doc, t, context, readOnly, &restricted);
    TableHandle* handle = nullptr;
    const int status = SQLOpen(t->connection, static_cast<int>(t->typeIndex), t->queryText, &handle, &block);
    if (status != 0) return status;
    // Success without a handle is treated as not found, so FinishTableOpen is not given a null
    // table.
    if (!handle) return kOpenNotFound;
    // The result's type code is the scratch table's, not the source's.
    block.words[1] = 0;
    return FinishTableOpen(doc, n, handle, block, restricted, access);
}

bool TblIsRemoteSql(TableHandle* table) {
    if (!table) return false;
    SlotWord value = 0;
    // Any other failure status gives false.
    const int status = XGetTableProperty(table, kPropertyRemoteSql, reinterpret_cast<SlotWord>(&value));
    return status == kEngineNotSupported || (status == 0 && value == 1);
}

}  // namespace docopen
