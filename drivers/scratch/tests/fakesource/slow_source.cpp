// A slow data source for the cache tests: its tables ask the engine for a
// scratch-table cache (table property 11) and are read through the
// sequential slots in batches of at most ten records. It counts every call
// the cache makes, so that the tests can tell what reached the source.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "driver_interface.h"
#include "platform/version_stamp.h"
#include "qengine.h"

// Keeps its records in one in-memory map that every open table shares, and answers the engine
// through a vector of function slots built at load time. A sequential read or search makes a
// ReadCursor on the heap and hands its address back as the cursor; later batches move it on by
// record id until SeqClose frees it. Fill writes records into engine buffers and FromBuffer takes
// them apart, with the 4-byte id at the place IdPlace gives. Hold copies the map, and Flush keeps
// the changes or puts the copy back. The exported Slow functions change contents and behaviour
// directly, past the slots and their counters.
VELLOMAR_VERSION_STAMP(9, 5, 0, 7);

#define SLOW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kTypeCode = 230;
constexpr int kBatch = 10;

struct Record {
    std::string name;
    double amount = 0;
    std::string memo;
};

// Counters the tests read (order fixed: see SlowCounter in the tests).
struct Counters {
    // These must stay plain ints in a row, because SlowCounters hands out the address of seqStart
    // and the others are reached by position from it: readRecord is at index 4, insert at index 5.
    int seqStart = 0, seqMore = 0, recordsDelivered = 0, emptyBatches = 0, readRecord = 0, insert = 0, modify = 0,
        remove = 0, readMemo = 0, writeMemo = 0, count = 0, hold = 0, flush = 0, setProperty1 = 0, close = 0;
} g_counters;

// Ordered by id, so a read can go on from the last delivered id with upper_bound even when that
// record has been deleted meanwhile.
std::map<uint32_t, Record> g_records;
std::map<uint32_t, Record> g_saved;  // the state before a transaction
bool g_inTransaction = false;
// Ids start at 1, which leaves 0 free to mean "before the first record" in ReadCursor and "no
// ghost" in g_ghostId.
uint32_t g_nextId = 1;
bool g_refuseHold = false;
SlotWord g_property13 = 2;
// Zero when no ghost is waiting. DeliverIds clears it after one delivery, so each SlowGhostId call
// affects a single batch.
uint32_t g_ghostId = 0;
// The entry spacing of the latest SeqSearchIdx. SeqMoreIdx uses it instead of its own last
// argument, so one spacing is remembered for the whole source and not one per cursor.
uint32_t g_idSize = 0;
unsigned g_latency = 0;  // microseconds each read call waits, as a remote source would  // an id the next id search delivers though no record has it

// The engine sees just the address of head, and the slots cast it back to SlowTable. That needs
// head to stay the first member. The field array lives in the same object, so it goes away with
// the table.
struct SlowTable {
    TableHandle head;
    FieldDescriptor fields[4];
    SlotWord property1 = 0;
};

// Made by the three start slots and owned by the engine's cursor value until SeqClose. An empty
// prefix matches each name, which is how a plain read shares the code of a search.
struct ReadCursor {
    uint32_t after = 0;  // the last id delivered
    std::string prefix;  // a search: names that begin with it
};

// Restores the contents, the counters, property 13 and the ghost id. g_refuseHold and g_latency
// keep their values, so a test that sets them has to set them back itself. Open tables are not
// touched and see the new records.
void Reset(int count) {
    g_property13 = 2;
    g_ghostId = 0;
    g_records.clear();
    g_saved.clear();
    g_inTransaction = false;
    g_nextId = 1;
    for (int i = 0; i < count; ++i) {
        char name[32], memo[64];
        // The two digits make name order agree with id order up to 99, and give prefixes of known
        // size: with 25 records "name 0" matches ids 1 to 9 and "name 2" matches ids 20 to 25.
        std::snprintf(name, sizeof name, "name %02d", i + 1);
        std::snprintf(memo, sizeof memo, "the memo of record %d", i + 1);
        g_records[g_nextId++] = Record{name, (i + 1) * 1.5, memo};
    }
    g_counters = Counters{};
}

// Fills the source with 25 records when the library is loaded. It has to stand below the globals
// that Reset touches, since globals of one file are initialised from top to bottom and the maps
// must exist first.
const bool g_filled = (Reset(25), true);

// The id lies behind 8 bytes of header, 4 bytes for each field and one more byte: offset 21 with
// three fields, 25 with four. It therefore moves when AlterTable changes the field count.
uint8_t* IdPlace(const TableHandle* h, RecordBuffer* b) {
    return reinterpret_cast<uint8_t*>(b) + 8 + 4 * h->fieldCount + 1;
}

// Writes one record into a record buffer; false when it does not fit.
bool Fill(const TableHandle* h, uint32_t id, const Record& r, RecordBuffer* b, uint32_t space) {
    // Asks for room for a record of full size, although the record may use less. A batch can thus
    // end while some bytes are still free.
    if (space < h->recordSize) return false;
    DataBuffInit(h->fieldCount, h->recordIdSize, b);
    DataBuffSetValue(&h->fields[0], b, space, r.name.c_str());
    DataBuffSetValue(&h->fields[1], b, space, &r.amount);
    const uint32_t memo = id;  // the source's own memo reference
    // An empty memo gets no reference, so the field stays as DataBuffInit left it.
    if (!r.memo.empty()) DataBuffSetValue(&h->fields[2], b, space, &memo);
    bytes::Put32(IdPlace(h, b), id);
    return true;
}

// Called by the record reads, Deliver and ReadRecord; the id searches and the memo slots do not
// wait.
void Wait() {
    if (g_latency) usleep(g_latency);
}

// Fills one batch from the cursor's position and sets count to the number of records written. The
// cursor moves only past delivered records, so one that did not fit comes first in the next batch.
// Running out of records is no error: the status is 0 and the count is 0.
int Deliver(TableHandle* h, ReadCursor* c, int32_t* count, uint32_t space, RecordBuffer* buffers) {
    Wait();
    // A negative count asks for as many as possible and gets the batch limit; 25 is cut to 10, and
    // 3 stays 3.
    const int32_t wanted = *count < 0 || *count > kBatch ? kBatch : *count;
    auto* at = reinterpret_cast<uint8_t*>(buffers);
    int32_t n = 0;
    for (auto it = g_records.upper_bound(c->after); it != g_records.end() && n < wanted; ++it) {
        // The comparison is by bytes, so upper and lower case differ here.
        if (it->second.name.compare(0, c->prefix.size(), c->prefix) != 0) continue;
        auto* b = reinterpret_cast<RecordBuffer*>(at);
        if (!Fill(h, it->first, it->second, b, space)) break;
        // The first four bytes of a filled buffer hold its length, and the next record starts
        // right behind it.
        const uint32_t used = bytes::Get32(at);
        at += used;
        space -= used;
        c->after = it->first;
        ++n;
    }
    *count = n;
    g_counters.recordsDelivered += n;
    if (n == 0) ++g_counters.emptyBatches;
    return 0;
}

// Starts from old so that the memo, which the buffer does not carry, survives a change. Without a
// value pointer the name becomes empty, while the amount keeps its old value.
Record FromBuffer(const TableHandle* h, RecordBuffer* b, const Record& old) {
    Record r = old;
    const auto* name = static_cast<const char*>(DataBuffGetValuePtr(&h->fields[0], b));
    r.name = name ? name : "";
    if (const void* v = DataBuffGetValuePtr(&h->fields[1], b)) std::memcpy(&r.amount, v, 8);
    return r;
}

int InitDB() { return 0; }
int ExitDB(HMODULE) { return 0; }

// Each open makes a table object of its own, whatever the name, and they all show the same
// records. CloseTable frees it.
int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord*, HMODULE) {
    auto* t = new SlowTable{};
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", name);
    t->head.fieldCount = 3;
    t->head.fields = t->fields;
    t->head.recordIdSize = 4;
    t->fields[0] = FieldDescriptor{1, 20, 0, "NAME", 0, 0, 0, 0, 0};
    t->fields[1] = FieldDescriptor{0, 10, 2, "AMOUNT", 1, 1, 0, 0, 0};
    t->fields[2] = FieldDescriptor{4, 10, 0, "NOTE", 2, 2, 0, 0, 0};
    // Computed last, because the size depends on the field count, the descriptors and the id size
    // set above.
    t->head.recordSize = DataBuffRecSize(&t->head);
    *handleVar = &t->head;
    return 0;
}

int CloseTable(TableHandle* h) {
    ++g_counters.close;
    delete reinterpret_cast<SlowTable*>(h);
    return 0;
}

// Properties outside this list answer -3001 and leave out unwritten.
int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out) {
    switch (property) {
        // The answer 1 is what asks for the cache.
        case 11: *out = 1; return 0;
        case 9: *out = 0; return 0;
        case 1: *out = reinterpret_cast<SlowTable*>(h)->property1; return 0;
        // Read from the global on each call, so SlowSetProperty13 also affects tables that are
        // already open.
        case 13: *out = g_property13; return 0;
        default: return -3001;
    }
}

int SetTableProperty(TableHandle* h, SlotWord property, SlotWord value) {
    if (property != 1) return -3001;
    ++g_counters.setProperty1;
    reinterpret_cast<SlowTable*>(h)->property1 = value;
    return 0;
}

// Counts as a start and delivers the first batch at once. The cursor is handed over before the
// delivery and must go to SeqClose afterwards.
int SeqReadStart(TableHandle* h, SlotWord* cursor, SlotWord, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    ++g_counters.seqStart;
    auto* c = new ReadCursor{};
    *cursor = reinterpret_cast<SlotWord>(c);
    return Deliver(h, c, count, static_cast<uint32_t>(space), buffers);
}

// Searches for names that begin with the key's text, whatever the type.
int SeqSearchStart(TableHandle* h, SlotWord* cursor, SlotWord, const uint8_t* key, SlotWord, int32_t* count,
                   SlotWord space, RecordBuffer* buffers) {
    ++g_counters.seqStart;
    auto* c = new ReadCursor{};
    // The text begins after one leading byte of the key and runs to its terminator. The prefix is
    // a copy, so the key need not outlive the call.
    c->prefix = reinterpret_cast<const char*>(key + 1);
    *cursor = reinterpret_cast<SlotWord>(c);
    return Deliver(h, c, count, static_cast<uint32_t>(space), buffers);
}

int SeqReadMore(TableHandle* h, SlotWord cursor, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    ++g_counters.seqMore;
    return Deliver(h, reinterpret_cast<ReadCursor*>(cursor), count, static_cast<uint32_t>(space), buffers);
}

// Record ids of the names that begin with the key's text, `idSize` bytes
// apart; the first entry says how far apart after its source id.
int DeliverIds(ReadCursor* c, int32_t* count, uint8_t* out, uint32_t idSize) {
    const int32_t wanted = *count < 0 || *count > kBatch ? kBatch : *count;
    int32_t n = 0;
    // The ghost takes the first place in the batch and counts towards the wanted number, but does
    // not move the cursor. With 10 wanted, 9 real ids follow it.
    if (g_ghostId && wanted > 0) {
        std::memset(out, 0, idSize);
        bytes::Put32(out, g_ghostId);
        g_ghostId = 0;
        ++n;
    }
    for (auto it = g_records.upper_bound(c->after); it != g_records.end() && n < wanted; ++it) {
        if (it->second.name.compare(0, c->prefix.size(), c->prefix) != 0) continue;
        uint8_t* entry = out + static_cast<size_t>(n) * idSize;
        // Clears the entry before the id goes in, so the bytes behind the id are zero in each
        // entry but the first, where the spacing is added below.
        std::memset(entry, 0, idSize);
        bytes::Put32(entry, it->first);
        c->after = it->first;
        ++n;
    }
    // Must come after the loop, which clears the entries. With a spacing of 12, entries start at
    // 0, 12 and 24, and the bytes from 4 hold the number 12. An empty batch writes nothing.
    if (n > 0) bytes::Put32(out + 4, idSize);
    *count = n;
    g_counters.recordsDelivered += n;
    return 0;
}

int SeqSearchIdx(TableHandle*, const uint8_t* key, int32_t* count, uint8_t* out, SlotWord* cursor, SlotWord idSize) {
    ++g_counters.seqStart;
    auto* c = new ReadCursor{};
    c->prefix = reinterpret_cast<const char*>(key + 1);
    c->after = 0;
    *cursor = reinterpret_cast<SlotWord>(c);
    g_idSize = static_cast<uint32_t>(idSize);
    return DeliverIds(c, count, out, g_idSize);
}

int SeqMoreIdx(TableHandle*, SlotWord cursor, int32_t* count, uint8_t* out, SlotWord) {
    ++g_counters.seqMore;
    return DeliverIds(reinterpret_cast<ReadCursor*>(cursor), count, out, g_idSize);
}

int SeqClose(TableHandle*, SlotWord cursor) {
    delete reinterpret_cast<ReadCursor*>(cursor);
    return 0;
}

// The count comes by address and goes back as the number of records
// delivered; a record the source no longer has ends the read there.
int ReadRecord(TableHandle* h, int32_t* count, const uint8_t* ids, SlotWord space, RecordBuffer* buffers, SlotWord) {
    ++g_counters.readRecord;
    Wait();
    const int32_t wanted = *count;
    *count = 0;
    auto* at = reinterpret_cast<uint8_t*>(buffers);
    for (int32_t i = 0; i < wanted; ++i) {
        const auto it = g_records.find(bytes::Get32(ids + 4 * i));
        if (it == g_records.end()) return 0;
        if (!Fill(h, it->first, it->second, reinterpret_cast<RecordBuffer*>(at), static_cast<uint32_t>(space)))
            return -2000;
        // The length has to be read from the current record before the pointer moves on in the
        // next step.
        space -= bytes::Get32(at);
        at += bytes::Get32(at);
        ++*count;
    }
    return 0;
}

// Gives the record the next id and writes that id back into the caller's buffer. The memo starts
// empty and is set through WriteMemo.
int InsertRecord(TableHandle* h, RecordBuffer* b, SlotWord) {
    ++g_counters.insert;
    const uint32_t id = g_nextId++;
    g_records[id] = FromBuffer(h, b, Record{});
    bytes::Put32(IdPlace(h, b), id);
    return 0;
}

// Finds the record by the id inside the buffer, so the caller must have put it there; an unknown
// id gives -1013.
int ModifyRecord(TableHandle* h, RecordBuffer* b, SlotWord) {
    ++g_counters.modify;
    const auto it = g_records.find(bytes::Get32(IdPlace(h, b)));
    if (it == g_records.end()) return -1013;
    it->second = FromBuffer(h, b, it->second);
    return 0;
}

// Stops at the first id that is not there. Records deleted before it in the same call stay
// deleted.
int DeleteRecord(TableHandle*, SlotWord count, const uint8_t* ids) {
    ++g_counters.remove;
    for (SlotWord i = 0; i < count; ++i)
        if (g_records.erase(bytes::Get32(ids + 4 * i)) == 0) return -1013;
    return 0;
}

int ReadMemo(TableHandle*, const uint8_t* id, SlotWord, const uint8_t*, uint32_t* size, uint8_t* buffer,
             uint32_t* length, uint8_t*) {
    ++g_counters.readMemo;
    const auto it = g_records.find(bytes::Get32(id));
    if (it == g_records.end()) return -1013;
    const std::string& m = it->second.memo;
    // The size includes the terminator. "the memo of record 7" has 20 characters and needs 21
    // bytes; with room for 20 the call copies nothing, sets size to 0 and length to 21, and still
    // returns 0, so the caller can ask again with enough room.
    const auto needed = static_cast<uint32_t>(m.size() + 1);
    *length = needed;
    if (*size < needed) {
        *size = 0;
        return 0;
    }
    std::memcpy(buffer, m.c_str(), needed);
    *size = needed;
    return 0;
}

int WriteMemo(TableHandle*, const uint8_t* id, SlotWord, uint8_t* reference, SlotWord length, const uint8_t* data) {
    ++g_counters.writeMemo;
    const auto it = g_records.find(bytes::Get32(id));
    if (it == g_records.end()) return -1013;
    // The length counts the terminator, which is left off the stored text. A length of 0 or less
    // empties the memo.
    it->second.memo.assign(reinterpret_cast<const char*>(data), length > 0 ? static_cast<size_t>(length) - 1 : 0);
    reference[0] = 0;
    // The reference is the record id again, the same value that Fill puts into the memo field.
    bytes::Put32(reference + 1, it->first);
    return 0;
}

int RecordCount(TableHandle*, int32_t* count, SlotWord) {
    ++g_counters.count;
    *count = static_cast<int32_t>(g_records.size());
    return 0;
}

// Counted even when refused, so a test can see the attempt. A successful call saves the whole map;
// another one before Flush replaces that copy with the current state.
int Hold(TableHandle*, SlotWord mode) {
    ++g_counters.hold;
    if (g_refuseHold) return -3;
    if (mode != 1) return -2008;
    g_saved = g_records;
    g_inTransaction = true;
    return 0;
}

int Flush(TableHandle*, SlotWord mode) {
    ++g_counters.flush;
    if (!g_inTransaction) return 0;
    // Mode 2 undoes the changes; other modes keep them. g_nextId is not put back: if an insert got
    // id 26 and is undone, the next one gets 27.
    if (mode == 2) g_records = g_saved;
    g_inTransaction = false;
    return 0;
}

int Index(TableHandle*, const void*, int32_t* number, SlotWord, SlotWord) {
    *number = 1;  // one index, on the name
    return 0;
}

// A new field list (at most four fields; the first three keep their meaning).
int AlterTable(TableHandle** handleVar, SlotWord fieldCount, const FieldDescriptor* fields) {
    auto* t = reinterpret_cast<SlowTable*>(*handleVar);
    // Checked before anything is written, so a refused list leaves the table as it was. The upper
    // limit is the size of the array in SlowTable.
    if (fieldCount < 3 || fieldCount > 4) return -2008;
    for (SlotWord i = 0; i < fieldCount; ++i) t->fields[i] = fields[i];
    t->head.fieldCount = static_cast<uint32_t>(fieldCount);
    // The record size follows from the new list and must be renewed with it. The stored records do
    // not change, and Fill writes no value for a fourth field.
    t->head.recordSize = DataBuffRecSize(&t->head);
    return 0;
}

// An extended query: handle 7 whatever is asked.
int ExtCreate(TableHandle*, const void*, int32_t* handle, SlotWord, SlotWord) {
    *handle = 7;
    return 0;
}

// Compares names and not addresses, since two opens of one table give two handles.
int IsSameTable(TableHandle* a, TableHandle* b) { return std::strcmp(a->tableName, b->tableName) == 0 ? 1 : 0; }

// Brings slot functions of different signatures to one type. The call through a slot must cast
// back to the function's exact type, so a changed signature has to be changed at the caller too.
template <typename F>
DriverSlot S(F f) {
    return reinterpret_cast<DriverSlot>(f);
}

DriverFunctionVector MakeVector() {
    // Starts with every slot empty, so a function that is not listed below stays null in the
    // vector.
    DriverFunctionVector v{};
    v.slots[kSlotInitDB] = S(&InitDB);
    v.slots[kSlotExitDB] = S(&ExitDB);
    v.slots[kSlotOpenTable] = S(&OpenTable);
    v.slots[kSlotCloseTable] = S(&CloseTable);
    v.slots[kSlotGetTableProperty] = S(&GetTableProperty);
    v.slots[kSlotSetTableProperty] = S(&SetTableProperty);
    v.slots[kSlotSeqReadStart] = S(&SeqReadStart);
    v.slots[kSlotSeqReadMore] = S(&SeqReadMore);
    v.slots[kSlotSeqSearchStart] = S(&SeqSearchStart);
    v.slots[kSlotSeqClose] = S(&SeqClose);
    v.slots[kSlotSeqSearchIdx] = S(&SeqSearchIdx);
    v.slots[kSlotSeqMoreIdx] = S(&SeqMoreIdx);
    v.slots[kSlotReadRecord] = S(&ReadRecord);
    v.slots[kSlotInsertRecord] = S(&InsertRecord);
    v.slots[kSlotModifyRecord] = S(&ModifyRecord);
    v.slots[kSlotDeleteRecord] = S(&DeleteRecord);
    v.slots[kSlotReadMemo] = S(&ReadMemo);
    v.slots[kSlotWriteMemo] = S(&WriteMemo);
    v.slots[kSlotRecordCount] = S(&RecordCount);
    v.slots[kSlotHold] = S(&Hold);
    v.slots[kSlotFlush] = S(&Flush);
    v.slots[kSlotIsSameTable] = S(&IsSameTable);
    v.slots[kSlotIndex] = S(&Index);
    v.slots[kSlotAlterTable] = S(&AlterTable);
    v.slots[kSlotExtCreate] = S(&ExtCreate);
    return v;
}

// Built once and constant; GetFuncVec returns its address, which stays valid while the library is
// loaded.
const DriverFunctionVector g_vector = MakeVector();

}  // namespace

// Either output may be null and is then skipped.
SLOW_EXPORT int DBInfo(DataSourceTypeRecord* r, HMODULE, const HostCallbackTable*, int, uint32_t* number,
                       const char*) {
    if (r) {
        for (TypeCapability& c : r->capabilities) c = TypeCapability{0xffff, 0xffff, 0xffff, 32, 1, 1, 0};
        r->typeCode = kTypeCode;
        std::snprintf(r->displayName, sizeof r->displayName, "%s", "Slow source");
        std::snprintf(r->inlineExtension, sizeof r->inlineExtension, "%s", "slw");
        // Points into the record itself, so it is valid for as long as r is and still refers to r
        // after a plain copy.
        r->extensions = r->inlineExtension;
        r->maxFields = 100;
        std::snprintf(r->openFilter, sizeof r->openFilter, "%s", "Slow (*.SLW)|*.SLW|");
    }
    if (number) *number = 1;
    return 0;
}

SLOW_EXPORT const DriverFunctionVector* GetFuncVec() { return &g_vector; }

// Test controls.
SLOW_EXPORT int* SlowCounters() { return &g_counters.seqStart; }
SLOW_EXPORT void SlowReset(int records) { Reset(records); }
SLOW_EXPORT int SlowRecordCount() { return static_cast<int>(g_records.size()); }
// While set, Hold answers -3 and saves nothing.
SLOW_EXPORT void SlowRefuseHold(int refuse) { g_refuseHold = refuse != 0; }
SLOW_EXPORT void SlowSetProperty13(int value) { g_property13 = value; }
SLOW_EXPORT void SlowGhostId(uint32_t id) { g_ghostId = id; }
SLOW_EXPORT void SlowSetLatency(unsigned microseconds) { g_latency = microseconds; }
// Changes a record behind the cache's back.
SLOW_EXPORT void SlowRename(uint32_t id, const char* name) { g_records[id].name = name; }
// Removes a record without counting it, so that a later ReadRecord of the id ends early. An
// unknown id is ignored.
SLOW_EXPORT void SlowForget(uint32_t id) { g_records.erase(id); }
// "name=amount;" for every record in the source's order.
SLOW_EXPORT int SlowContents(char* out, int size) {
    std::string text;
    for (const auto& [id, r] : g_records) {
        char line[96];
        std::snprintf(line, sizeof line, "%s=%g;", r.name.c_str(), r.amount);
        text += line;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
    return static_cast<int>(text.size());
}
