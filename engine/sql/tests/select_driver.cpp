// A fake data source that runs SQL itself: every statement selects the same
// rows (NAME, AMOUNT, NOTES memo) with 4-byte record ids; a statement with
// "locked" opens as a select that cannot be changed. Changes are kept in
// memory and counted. Tables whose names begin with "served" are to be
// served through a select (table property 22); a select run on such a
// table takes it over. The only category is OWNER.
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "platform/version_stamp.h"
#include "qengine.h"

// Answers the engine's driver calls from a map of rows in memory. The engine receives the function
// vector built at load time; a log-in yields a connection, and an opened table or select is a
// handle that comes back with later calls. Reads and changes work on the shared g_rows whatever
// the statement's text says, while the calls leave counts and last arguments in g_log. The
// exported Fake functions reach that same state from outside; g_rows starts empty, so the three
// standard rows exist once FakeSelectReset has run.
VELLOMAR_VERSION_STAMP(9, 5, 0, 7);

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Row {
    std::string name;
    double amount;
    std::string notes;
};

struct SelectLog {
    int opened = 0;
    int closed = 0;
    int memoReads = 0;
    // Stays -1 until a select is opened, which keeps "no select yet" apart from a changeable one
    // (0).
    int lastReadOnly = -1;
    char lastText[256] = "";
    int logins = 0;
    SlotWord lastConnection = 0;
    char lastUser[64] = "";
    char lastPassword[64] = "";
    char lastServer[64] = "";
    int tablesOpen = 0;
    char givenTable[64] = "";  // the table a select was run on
};
// Reset leaves the log alone, so its counts run on while the library stays loaded; compare them
// before and after a step.
SelectLog g_log;
std::map<uint32_t, Row> g_rows;
uint32_t g_nextId = 1;

// The handle has to stay the first member: CloseTable and OpenSelect cast the TableHandle pointer
// straight back to a Table.
struct Table {
    TableHandle head;
    FieldDescriptor fields[1];
};

struct Select {
    TableHandle head;
    FieldDescriptor fields[3];
    // The scan position points into g_rows itself, not into a copy, so changes to the rows show up
    // in a scan that is under way.
    std::map<uint32_t, Row>::iterator next;
    // Set when the select was run on an opened table. The select then owns that table, and
    // CloseSelect closes it.
    Table* table = nullptr;
};

int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord*, HMODULE) {
    auto* t = new (std::nothrow) Table{};
    if (!t) return -1000;
    ++g_log.tablesOpen;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", name ? name : "");
    t->head.fieldCount = 1;
    t->head.fields = t->fields;
    t->head.recordIdSize = 4;
    t->fields[0] = FieldDescriptor{1, 10, 0, "NAME", 0, 0, 0, 0, 0};
    // The size is worked out from the handle, so the field count, the fields and the id size have
    // to be in place first.
    t->head.recordSize = DataBuffRecSize(&t->head);
    *handleVar = &t->head;
    return 0;
}

int CloseTable(TableHandle* h) {
    --g_log.tablesOpen;
    delete reinterpret_cast<Table*>(h);
    return 0;
}

// Property 22: the table is served through a select.
int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out) {
    if (property != 22) return -3001;
    *out = std::strncmp(h->tableName, "served", 6) == 0 ? 1 : 0;
    return 0;
}

// Holds as long as head is the first member of Select.
Select* AsSelect(TableHandle* h) { return reinterpret_cast<Select*>(h); }
// Byte 21 of the buffer (8 + 12 + 1). The 3 is the field count that Fill hands to DataBuffInit, so
// the two have to change together.
uint8_t* IdIn(uint8_t* buffer) { return buffer + 8 + 4 * 3 + 1; }

void Reset() {
    g_rows.clear();
    g_nextId = 1;
    for (const char* n : {"alpha", "beta", "gamma"}) {
        const uint32_t id = g_nextId++;
        // Gives ids 1 to 3 with the amounts 1.5, 3 and 4.5; the first inserted row then gets id 4.
        g_rows[id] = Row{n, id * 1.5, std::string(n) + " notes"};
    }
    g_rows[2].notes = std::string(20000, 'm');  // longer than the first memo read
}

int InitDB() { return 0; }
int ExitDB(HMODULE) { return 0; }
int ExecEnd() { return 0; }

// Property 1: runs SQL itself; property 2: needs a log-in.
int GetPKProperty(SlotWord, SlotWord property, SlotWord, SlotWord* out) {
    if (property != 1 && property != 2) return -3001;
    *out = 1;
    return 0;
}

int DBLogin(SlotWord, const char* user, const char* password, const char* server, const char*, SlotWord* handle,
            DataSourceTypeRecord*, HMODULE) {
    ++g_log.logins;
    std::snprintf(g_log.lastUser, sizeof g_log.lastUser, "%s", user ? user : "");
    std::snprintf(g_log.lastPassword, sizeof g_log.lastPassword, "%s", password ? password : "");
    std::snprintf(g_log.lastServer, sizeof g_log.lastServer, "%s", server ? server : "");
    *handle = 500 + g_log.logins;
    return 0;
}

int DBLogout(SlotWord) { return 0; }

int OpenCategory(SlotWord, SlotWord, const char* category) {
    return category && std::strcmp(category, "OWNER") == 0 ? 0 : -1001;
}

int OpenSelect(SlotWord connection, const char* text, TableHandle** handleVar, SlotWord* block, TableHandle* table,
               SlotWord readOnly) {
    auto* s = new (std::nothrow) Select{};
    // A failure here comes before the table is taken over, so the table is still the caller's to
    // close.
    if (!s) return -1000;
    s->table = reinterpret_cast<Table*>(table);
    std::snprintf(g_log.givenTable, sizeof g_log.givenTable, "%.63s", table ? table->tableName : "");
    ++g_log.opened;
    g_log.lastConnection = connection;
    g_log.lastReadOnly = static_cast<int>(readOnly);
    std::snprintf(g_log.lastText, sizeof g_log.lastText, "%s", text ? text : "");
    std::snprintf(s->head.tableName, sizeof s->head.tableName, "select");
    s->head.fieldCount = 3;
    s->head.fields = s->fields;
    s->head.recordIdSize = 4;
    s->fields[0] = FieldDescriptor{1, 10, 0, "NAME", 0, 0, 0, 0, 0};
    s->fields[1] = FieldDescriptor{0, 8, 2, "AMOUNT", 1, 1, 0, 0, 0};
    s->fields[2] = FieldDescriptor{4, 4, 0, "NOTES", 2, 2, 0, 0, 0};
    s->head.recordSize = DataBuffRecSize(&s->head);
    s->next = g_rows.begin();
    // Reports back through the block whether the opened select is read-only; a null text counts as
    // changeable.
    if (block) block[0] = text && std::strstr(text, "locked") ? 1 : 0;
    *handleVar = &s->head;
    return 0;
}

int CloseSelect(TableHandle* h) {
    ++g_log.closed;
    // The table goes before the select, because the pointer to it is kept in the select. This also
    // brings tablesOpen back down.
    if (AsSelect(h)->table) CloseTable(&AsSelect(h)->table->head);
    delete AsSelect(h);
    return 0;
}

void Fill(Select* s, uint32_t id, const Row& row, uint8_t* buffer, SlotWord size) {
    auto* b = reinterpret_cast<RecordBuffer*>(buffer);
    DataBuffInit(3, 4, b);
    DataBuffSetValue(&s->fields[0], b, static_cast<uint32_t>(size), row.name.c_str());
    DataBuffSetValue(&s->fields[1], b, static_cast<uint32_t>(size), &row.amount);
    // The memo field holds the same reference in each row. ReadSelectMemo ignores it and finds the
    // text by record id.
    const uint8_t reference[4] = {1, 0, 0, 0};
    DataBuffSetValue(&s->fields[2], b, static_cast<uint32_t>(size), reference);
    std::memcpy(IdIn(buffer), &id, 4);
}

int ReadSelect(TableHandle* h, SlotWord size, uint8_t* buffer, SlotWord* end) {
    Select* s = AsSelect(h);
    if (s->next == g_rows.end()) {
        *end = 1;
        return 0;
    }
    Fill(s, s->next->first, s->next->second, buffer, size);
    ++s->next;
    *end = 0;
    return 0;
}

// Serves one record per call, the first of the ids, and says so through count, however many were
// asked for.
int ReadSelectRecord(TableHandle* h, int32_t* count, const uint8_t* ids, uint8_t* buffers, SlotWord size, SlotWord) {
    uint32_t id;
    std::memcpy(&id, ids, 4);
    const auto it = g_rows.find(id);
    if (it == g_rows.end()) return -1020;
    Fill(AsSelect(h), id, it->second, buffers, size);
    *count = 1;
    return 0;
}

// The notes are not taken from the buffer and stay empty in the result, so a caller that must keep
// them has to carry them over itself.
Row RowOf(Select* s, uint8_t* buffer) {
    auto* b = reinterpret_cast<RecordBuffer*>(buffer);
    Row row;
    if (auto* v = static_cast<const char*>(DataBuffGetValuePtr(&s->fields[0], b))) row.name = v;
    if (auto* v = DataBuffGetValuePtr(&s->fields[1], b)) std::memcpy(&row.amount, v, 8);
    return row;
}

// A blank amount is stored as 100, and the buffer shows what was stored.
int InsertSelectRecord(TableHandle* h, uint8_t* buffer, SlotWord) {
    const uint32_t id = g_nextId++;
    Select* s = AsSelect(h);
    auto* b = reinterpret_cast<RecordBuffer*>(buffer);
    if (!DataBuffGetValuePtr(&s->fields[1], b)) {
        const double completed = 100;
        DataBuffSetValue(&s->fields[1], b, s->head.recordSize, &completed);
    }
    g_rows[id] = RowOf(s, buffer);
    // The new id goes back into the caller's buffer, so the caller can read, change or delete the
    // row it has just inserted.
    std::memcpy(IdIn(buffer), &id, 4);
    return 0;
}

int ModifySelectRecord(TableHandle* h, uint8_t* buffer, SlotWord) {
    uint32_t id;
    std::memcpy(&id, IdIn(buffer), 4);
    const auto it = g_rows.find(id);
    if (it == g_rows.end()) return -1020;
    // RowOf returns a row without notes; without this copy a change to the name or amount would
    // wipe the memo.
    const std::string notes = it->second.notes;
    it->second = RowOf(AsSelect(h), buffer);
    it->second.notes = notes;
    return 0;
}

// The ids lie packed, 4 bytes each. An id that has no row is passed over and still counts as
// success.
int DeleteSelectRecord(TableHandle*, SlotWord count, const uint8_t* ids) {
    for (SlotWord i = 0; i < count; ++i) {
        uint32_t id;
        std::memcpy(&id, ids + 4 * i, 4);
        g_rows.erase(id);
    }
    return 0;
}

int ReadSelectMemo(TableHandle*, const uint8_t* recordId, SlotWord field, uint8_t* flag, uint32_t* length,
                   uint8_t* buffer, uint32_t* needed, uint8_t*) {
    ++g_log.memoReads;
    uint32_t id;
    std::memcpy(&id, recordId, 4);
    const auto it = g_rows.find(id);
    if (it == g_rows.end() || field != 2) return -2008;
    const std::string& text = it->second.notes;
    *flag = 0;
    *needed = static_cast<uint32_t>(text.size() + 1);
    const uint32_t n = std::min<uint32_t>(*length, *needed);
    std::memcpy(buffer, text.c_str(), n);
    *length = n;
    return 0;
}

template <typename F>
DriverSlot S(F f) {
    return reinterpret_cast<DriverSlot>(f);
}

DriverFunctionVector MakeVector() {
    // Slots not filled in below stay null.
    DriverFunctionVector v{};
    v.slots[kSlotInitDB] = S(&InitDB);
    v.slots[kSlotExitDB] = S(&ExitDB);
    v.slots[kSlotExecEnd] = S(&ExecEnd);
    v.slots[kSlotGetPKProperty] = S(&GetPKProperty);
    v.slots[kSlotDBLogin] = S(&DBLogin);
    v.slots[kSlotDBLogout] = S(&DBLogout);
    v.slots[kSlotOpenCategory] = S(&OpenCategory);
    v.slots[kSlotOpenTable] = S(&OpenTable);
    v.slots[kSlotCloseTable] = S(&CloseTable);
    v.slots[kSlotGetTableProperty] = S(&GetTableProperty);
    v.slots[kSlotOpenSelect] = S(&OpenSelect);
    v.slots[kSlotCloseSelect] = S(&CloseSelect);
    v.slots[kSlotReadSelect] = S(&ReadSelect);
    v.slots[kSlotReadSelectRecord] = S(&ReadSelectRecord);
    v.slots[kSlotInsertSelectRecord] = S(&InsertSelectRecord);
    v.slots[kSlotModifySelectRecord] = S(&ModifySelectRecord);
    v.slots[kSlotDeleteSelectRecord] = S(&DeleteSelectRecord);
    v.slots[kSlotReadSelectMemo] = S(&ReadSelectMemo);
    return v;
}
const DriverFunctionVector g_vector = MakeVector();

}  // namespace

FAKE_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE, const HostCallbackTable*, int, uint32_t* number,
                       const char*) {
    // Without a record only the number is set.
    if (record) {
        for (TypeCapability& c : record->capabilities) c = TypeCapability{0xffff, 0xffff, 0xffff, 32, 1, 1, 0};
        record->typeCode = 206;
        std::snprintf(record->displayName, sizeof record->displayName, "Fake SQL server");
        std::snprintf(record->inlineExtension, sizeof record->inlineExtension, "fq");
        // Points into the record itself, so a copy of the record would still refer to the
        // original's buffer.
        record->extensions = record->inlineExtension;
        record->maxFields = 100;
    }
    *number = 1;
    return 0;
}

FAKE_EXPORT const DriverFunctionVector* GetFuncVec() { return &g_vector; }
// SelectLog is local to this source, so a caller has to declare the same members in the same order
// to read the live log.
FAKE_EXPORT SelectLog* FakeSelectLog() { return &g_log; }
FAKE_EXPORT void FakeSelectReset() { Reset(); }
// After a reset the text is "1:alpha:1.5;2:beta:3;3:gamma:4.5;", in id order as the map keeps it.
// The result is the number of rows, not the text's length, even when the text was cut to size.
FAKE_EXPORT int FakeSelectRows(char* out, int size) {
    std::string all;
    for (const auto& [id, row] : g_rows) {
        char line[64];
        std::snprintf(line, sizeof line, "%u:%s:%g;", id, row.name.c_str(), row.amount);
        all += line;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", all.c_str());
    return static_cast<int>(g_rows.size());
}
