// Tables of a connection: bare and fetching opens, runs through OpenSelect,
// their rows, counts and properties.
#include <cstring>
#include <fstream>
#include <memory>

#include "field_descriptors.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"
#include "qengine.h"
#include "strip_down_form.h"
#include "variables_text.h"
#include "vlmrexpr.h"

namespace lqkld_driver {
namespace {

using lqkld::AKccException;

// Opens, reads, queries and closes the table records of a connection. OpenTable makes a record
// and, where the type or flag asks for it, fetches the saved object into a local file; OpenSelect
// runs the object and keeps its result reader in the record. Both may store field descriptors,
// which ReadSelect uses to turn one host row per call into an engine record. Fetched tables and
// selects stay in the global openTables list until a close call reaches FreeRecord, after which
// the handle must not be used.
constexpr SlotWord kFetchFlag = 0x200;
// Counts text characters only; the read buffer has one more byte for the NUL that getline writes.
constexpr size_t kPieceLength = 79;

// Returns null when memory runs out. The new record is not in openTables yet: the open functions
// link it once nothing can fail any more. The owner is a copy taken now.
LqkldTableRecord* NewRecord(LqkldConnectionRecord* c, const char* name) {
    auto* t = static_cast<LqkldTableRecord*>(dallocGFixed(sizeof(LqkldTableRecord)));
    if (!t) return nullptr;
    t->connection = c;
    t->head.recordIdSize = 0;
    t->one = 1;
    std::memcpy(t->owner, c->owner, sizeof t->owner);
    std::strncpy(t->head.tableName, name, sizeof t->head.tableName - 1);
    return t;
}

// Must run once per record; linking twice would make the record its own successor.
void Link(LqkldTableRecord* t) {
    t->next = Globals().openTables;
    Globals().openTables = t;
}

// A record that was never linked is passed over silently, which lets FreeRecord serve bare opens
// and failed opens too.
void Unlink(LqkldTableRecord* t) {
    // Walking the links rather than the records lets the list head be changed the same way as any
    // next pointer.
    for (LqkldTableRecord** p = &Globals().openTables; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            return;
        }
}

void DropResult(LqkldTableRecord* t) {
    delete t->result;
    t->result = nullptr;
    t->rowsDelivered = 0;
}

// Releases everything the record owns, then the record. Unlink has to come before the last free,
// or openTables would keep a dangling pointer.
void FreeRecord(LqkldTableRecord* t) {
    DropResult(t);
    dfreeGFixed(t->variablesText);
    t->variablesText = nullptr;
    Unlink(t);
    dfreeGFixed(t->head.fields);
    dfreeGFixed(t);
}

// The count is set only once the array exists, so a failed allocation leaves no count without
// descriptors. FreeRecord releases the array.
int SetFields(LqkldTableRecord* t, const std::vector<FieldDescriptor>& fields) {
    t->head.fields = FixedDescriptors(fields);
    if (!t->head.fields) return kErrNoMemory;
    t->head.fieldCount = static_cast<uint32_t>(fields.size());
    return kOk;
}

// Fills fetchedFile, and for forms also the field descriptors, worked out from the columns in the
// fetched text. No exception gets past this function; only a host exception leaves a failure text
// behind.
int Fetch(LqkldTableRecord* t) {
    LqkldConnectionRecord* c = t->connection;
    lqkld::AKccObjectInfo object;
    object.owner = c->owner;
    object.name = t->head.tableName;
    object.type = c->typeCode == kTypeForms ? lqkld::kObjectForm : lqkld::kObjectQuery;
    try {
        lqkld::AKccResultFile file;
        c->client->GetObject(object, file, 0);
        // A path as long as the field is refused too, because strcpy below also writes the
        // terminating NUL.
        if (!file.Complete() || file.Path().size() >= sizeof t->fetchedFile) return kErrHost;
        // The path is used long after file has gone out of scope, by table properties 17 and 20.
        const std::string path = file.Detach();
        std::strcpy(t->fetchedFile, path.c_str());
        if (c->typeCode != kTypeForms) return kOk;
        std::ifstream in(path, std::ios::binary);
        const kldform::AKcfStripDownForm form(in);
        std::vector<FieldDescriptor> fields;
        if (const int r = DescribeForm(form.Columns(), fields); r != kOk) return r;
        return SetFields(t, fields);
    } catch (const AKccException& e) {
        SetFailureText(e);
    } catch (...) {
    }
    return kErrHost;
}

// The fetched file as text in pieces of at most 79 characters, each
// followed by CR LF; the file is deleted afterwards.
std::string ReadFetchedFile(const char* path) {
    std::string text;
    text.reserve(500);
    std::ifstream in(path, std::ios::binary);
    if (in) {
        char piece[kPieceLength + 1];
        for (;;) {
            in.getline(piece, sizeof piece);
            // getline also fails when the piece is full before the line ends. A line of 100
            // characters thus comes as pieces of 79 and 21, while one of exactly 79 is read whole
            // without failure.
            const bool longer = in.fail() && !in.eof() && in.gcount() == static_cast<std::streamsize>(kPieceLength);
            if (in.bad() || (in.fail() && !in.eof() && !longer)) break;
            text += piece;
            text += "\r\n";
            if (in.eof()) break;
            // Without this the failed state would stop the next getline and the rest of the line
            // would be lost.
            if (longer) in.clear();
        }
    }
    std::remove(path);
    return text;
}

int PutInt(void* out, int32_t value) {
    if (out) *static_cast<int32_t*>(out) = value;
    return kOk;
}

// No size is passed, so the caller's buffer must hold the text and its NUL. A null buffer is
// accepted and skipped.
int PutText(void* out, const char* text) {
    if (out) std::strcpy(static_cast<char*>(out), text);
    return kOk;
}

}  // namespace
}  // namespace lqkld_driver

using namespace lqkld_driver;

VLMR_EXPORT int OpenTable(LqkldConnectionRecord* c, const char* name, LqkldTableRecord** out, SlotWord* block,
                          SlotWord) {
    if (!name || !name[0]) return kErrEmptyName;
    if (!c || !IsDriverType(c->typeCode)) return kErrWrongType;
    LqkldTableRecord* t = NewRecord(c, name);
    if (!t) return kErrNoMemory;
    // Must be read before block[0] is overwritten with the answer below.
    const bool fetchFlag = block && (block[0] & kFetchFlag);
    if (block) {
        block[0] = fetchFlag ? 512 : 1;
        block[1] = c->typeCode;
    }
    // Forms are fetched with or without the flag, queries only with it; any other type gets a bare
    // record without fields, which is not linked.
    const bool fetch = (c->typeCode == kTypeQueries && fetchFlag) || c->typeCode == kTypeForms;
    if (fetch) {
        if (const int r = Fetch(t); r != kOk) {
            FreeRecord(t);
            return r;
        }
        Link(t);
    }
    if (out) *out = t;
    return kOk;
}

VLMR_EXPORT int CloseTable(LqkldTableRecord* t) {
    if (t) FreeRecord(t);
    return kOk;
}

VLMR_EXPORT int CloseSelect(LqkldTableRecord* t) { return CloseTable(t); }

VLMR_EXPORT int OpenSelect(LqkldConnectionRecord* c, const char* name, LqkldTableRecord** out, SlotWord* block,
                           void* engineBlock, SlotWord) {
    // The engine's block is the driver's from here on; the record it would
    // hold is the driver's own (its natural layout is larger).
    dfreeGFixed(engineBlock);
    // The checks come after the free above, so the engine's block is released on every path.
    if (!name || !name[0]) return kErrEmptyName;
    if (!c || !IsDriverType(c->typeCode)) return kErrWrongType;
    if (block) {
        block[0] = 1;
        block[1] = c->typeCode;
    }
    LqkldTableRecord* t = NewRecord(c, name);
    if (!t) return kErrNoMemory;
    lqkld::AKccObjectInfo object;
    object.owner = c->owner;
    object.name = name;
    object.type = c->typeCode == kTypeQueries ? lqkld::kObjectQuery : lqkld::kObjectProc;
    int r = kOk;
    try {
        lqkld::AKccVariablePool pool;
        const char* encoded = block ? reinterpret_cast<const char*>(block[3]) : nullptr;
        // A text that does not decode leaves r set, so no result reader is made and the record is
        // freed below.
        if (encoded) r = DecodeVariablesText(encoded, block[4] != 0, pool);
        if (r == kOk) {
            t->result = new lqkld::AKccIxfResultConstructor(c->server, c->database, object, &pool, c->userId, "");
            // The answered variables are kept in encoded form for properties 18 and 19. If
            // encoding or allocation fails, the select still opens, just without that text.
            if (pool.Count() > 0 && pool.AllAnswered()) {
                std::string text;
                if (EncodeVariablesText(pool, text))
                    if (auto* copy = static_cast<char*>(dallocGFixed(static_cast<uint32_t>(text.size() + 1)))) {
                        std::memcpy(copy, text.c_str(), text.size() + 1);
                        t->variablesText = copy;
                        t->variablesLength = static_cast<uint32_t>(text.size());
                    }
            }
            std::vector<FieldDescriptor> fields;
            r = DescribeResult(t->result, fields);
            if (r == kOk) r = SetFields(t, fields);
        }
    } catch (const AKccException& e) {
        SetFailureText(e);
        r = kErrHost;
    } catch (...) {
        r = kErrHost;
    }
    if (r != kOk) {
        FreeRecord(t);
        return r;
    }
    // Computed from the descriptors, so SetFields must have succeeded first.
    t->head.recordSize = DataBuffRecSize(&t->head);
    Link(t);
    if (out) *out = t;
    return kOk;
}

// Delivers one row per call. End of data, a form or a missing result sets the end flag to 1 and
// still returns kOk, so callers must look at the flag.
VLMR_EXPORT int ReadSelect(LqkldTableRecord* t, SlotWord size, void* buffer, int32_t* endFlag) {
    if (!t) return kErrBadArgument;
    auto end = [endFlag](int32_t value) {
        if (endFlag) *endFlag = value;
    };
    lqkld::AKccIxfResultConstructor* result = t->result;
    if (t->connection->typeCode == kTypeForms || !result || !result->Valid() ||
        t->rowsDelivered >= result->RowCount()) {
        end(1);
        return kOk;
    }
    end(0);
    try {
        lqkld::LqkldRow row;
        // Reading on from the last row delivered reads one more line.
        if (result->CurrentRow() != t->rowsDelivered) result->Position(t->rowsDelivered + 1);
        if (!result->NextRow(row)) return kErrCellsNotTaken;
        const int r = ConvertRow(row, t->head.fields, t->head.fieldCount, t->extraBytes,
                                 static_cast<uint32_t>(size), buffer);
        if (r == kErrBufferSmall) {
            // The row was read but not delivered. Going back to it, with rowsDelivered unchanged,
            // makes the next call start on the same row: with 2 rows delivered, Position(3).
            result->Position(t->rowsDelivered + 1);
            return kOk;
        }
        if (r != kOk) return r;
        ++t->rowsDelivered;
        return kOk;
    } catch (const AKccException& e) {
        SetFailureText(e);
        return kErrCellsNotTaken;
    }
}

VLMR_EXPORT int RecordCount(LqkldTableRecord* t, uint32_t* count, SlotWord flag) {
    if (!flag) return kErrBadArgument;
    if (!t) return kErrBadArgument;
    if (t->connection->typeCode == kTypeForms) {
        if (count) *count = 0;
        return kOk;
    }
    if (!t->result || !t->result->Valid()) return kErrNoResult;
    if (count) *count = static_cast<uint32_t>(t->result->RowCount());
    return kOk;
}

// Property 1 is the only one that can be set; ReadSelect hands the value to ConvertRow for each
// row.
VLMR_EXPORT int SetTableProperty(LqkldTableRecord* t, SlotWord property, SlotWord value) {
    if (!t || property != 1) return kErrNotSupported;
    t->extraBytes = static_cast<uint32_t>(value);
    return kOk;
}

VLMR_EXPORT int GetTableProperty(LqkldTableRecord* t, SlotWord property, void* out) {
    if (!t) return kErrNotSupported;
    DriverGlobals& g = Globals();
    switch (property) {
    case 8: return PutInt(out, 1);
    case 11: return PutInt(out, 0);
    case 17: return PutText(out, t->fetchedFile);
    // The length leaves out the NUL, so a buffer for property 19 needs one byte more.
    case 18: return PutInt(out, static_cast<int32_t>(t->variablesLength));
    case 19:
        PutText(out, t->variablesText ? t->variablesText : "");
        return t->variablesText ? kOk : kErrNotSupported;
    case 20:
        try {
            // Ask for 20 before 21: this reads and deletes the file and returns the length, and 21
            // then copies the text. The text is shared by all tables, so the next request for 20
            // replaces it.
            g.propertyText = ReadFetchedFile(t->fetchedFile);
            g.hasPropertyText = true;
        } catch (...) {
            g.propertyText.clear();
            g.hasPropertyText = false;
        }
        return PutInt(out, static_cast<int32_t>(g.propertyText.size()));
    case 21: return PutText(out, g.hasPropertyText ? g.propertyText.c_str() : "");
    case 22: return PutInt(out, t->fetchedFile[0] ? 0 : 1);
    default: return kErrNotSupported;
    }
}
