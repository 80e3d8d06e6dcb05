/*
 * Writes a document's finds to its file and reads them back, including the forms of older file
 * versions. Each slot becomes one record, even an empty one, because a find is known by its
 * position and reading appends records in the same order. Writing announces a record's size first
 * and then its fields, so FindRecordSize, FindWriteRecord and ReadBody have to agree on order and
 * widths. Reading passes the file version down to ReadBody, which decides by it which fields
 * exist. Old conditions kept as texts go into a matrix and are compiled after the body is read. A
 * record that fails to read is cleared and dropped from the list.
 */
#include "find_section.h"

#include <algorithm>
#include <cstring>

#include "condition_matrix.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "document_io.h"
#include "engine_find_pack.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "find_services.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace finds {
namespace {

constexpr uint32_t kVersionBase = 0x80000000u;
// File versions (without the base) where the record changed.
constexpr uint32_t kTwoWords = 0x05;          // from: reference count and sort table as two u16
constexpr uint32_t kSpecialKind = 0x13;       // from: special kind and keys
constexpr uint32_t kLastTextForm = 0x1A;      // up to: conditions kept as texts
constexpr uint32_t kPackedForm = 0x106;       // from: kind, packed find, sort and name
constexpr uint32_t kAssistantItem = 0x110;    // from: assistant item and top/lowest
constexpr uint32_t kWideTopCount = 0x116;     // from: top/lowest count as u16
constexpr uint32_t kLayoutName = 0x119;       // from: layout name

// ---- the condition field list ----

uint32_t FieldListLength(const uint32_t* list) {
    // A null list has length 0.
    uint32_t n = 0;
    while (list && list[n]) ++n;
    return n;
}

int WriteFieldList(const uint32_t* list) {
    const uint32_t ids = FieldListLength(list);
    // The length is in bytes and includes the closing 0: three ids give 4 * (3 + 1) = 16. A null
    // list is written as length 4 and a single 0.
    int s = DocWriteU16(static_cast<uint16_t>(4 * (ids + 1)));
    for (uint32_t i = 0; s == 0 && i < ids; ++i) s = DocWriteU32(list[i]);
    return s == 0 ? DocWriteU32(0) : s;
}

int ReadFieldList(DocumentRecord* doc, uint32_t** list) {
    *list = nullptr;
    uint16_t n = 0;
    if (int s = DocReadU16(&n)) return s;
    // The length must be whole ids with room for the closing 0. For 16 bytes four ids are read,
    // and the fourth has to be 0, since FieldListLength relies on it to stop.
    if (n < 4 || n % 4 != 0) return kPackRefused;
    auto* ids = static_cast<uint32_t*>(SubAlloc(schema::kZeroFill, n, doc->segment));
    if (!ids) return kOutOfMemory;
    int s = 0;
    for (uint32_t i = 0; s == 0 && i < n / 4u; ++i) s = DocReadU32(&ids[i]);
    if (s == 0 && ids[n / 4 - 1] != 0) s = kPackRefused;
    // The caller's pointer is set only on success, so clearing the record later cannot free this
    // block a second time.
    if (s != 0) {
        schema::DocHeapFree(ids);
        return s;
    }
    *list = ids;
    return 0;
}

// ---- writing ----

uint32_t NameSize(const char* name) { return static_cast<uint32_t>(strnlen(name, kFindNameSize - 1)) + 2; }

// The length goes out without a NUL and takes two bytes, which NameSize counts: "Sales" needs 2 +
// 5 = 7.
int WriteName(const char* name) {
    const uint16_t n = static_cast<uint16_t>(strnlen(name, kFindNameSize - 1));
    int s = DocWriteU16(n);
    return s == 0 && n ? DocWriteBytes(name, n) : s;
}

// ---- reading older forms ----

// Conditions kept as texts (up to version 0x1A): rows of field ids and
// texts, compiled once read.
int ReadTextConditions(DocumentRecord* doc, FindRecord* f, uint32_t v) {
    // Versions below 5 store no row count and have a single row.
    uint16_t rows = 1;
    if (v >= kTwoWords) {
        if (int s = DocReadU16(&rows)) return s;
    }
    const uint16_t columns = static_cast<uint16_t>(doc->tableCount + 2);
    // A stored count of 0 still gets a matrix of one row, but the loop below then reads no
    // conditions.
    f->matrix = MatrixAlloc(doc->segment, rows ? rows : 1, columns);
    if (!f->matrix) return kOutOfMemory;
    // Set as soon as the matrix exists: after a failed read, FindClear needs the row count to free
    // it.
    f->requestRows = rows ? rows : 1;
    for (uint16_t r = 0; r < rows; ++r) {
        for (;;) {
            uint32_t fieldId = 0;
            if (int s = DocReadU32(&fieldId)) return s;
            // Field id 0 ends a row.
            if (fieldId == 0) break;
            // An id whose table has no column in this document, or whose field index is 0, is
            // refused before it can pick a cell.
            if (TableColumn(FieldIdTable(fieldId), columns) < 0 || FieldIdIndex(fieldId) == 0) return kPackRefused;
            uint16_t length = 0;
            if (int s = DocReadU16(&length)) return s;
            // The length is checked before memory is taken for it. A negative remainder counts as
            // 0; converted to unsigned as it is, it would let any length pass.
            if (length > static_cast<uint32_t>(std::max(DocContext().remaining, 0))) return kPackRefused;
            // The text as a string of the segment (the stored bytes have no NUL).
            char* condition = static_cast<char*>(SubAlloc(schema::kZeroFill, length + 1u, doc->segment));
            if (!condition) return kOutOfMemory;
            uint32_t got = length;
            if (int s = length ? DocReadBytes(condition, &got) : 0; s != 0 || got != length) {
                schema::DocHeapFree(condition);
                return s ? s : kDocReadError;
            }
            if (FindMatrixSetCell(fieldId, MatrixRow(f->matrix, r), columns, condition) != 1) return kOutOfMemory;
        }
    }
    // These versions store one more expression here. It is read to get past it and then freed,
    // though a failure to read it still refuses the record.
    if (v < kSpecialKind) {
        uint8_t* thrownAway = nullptr;
        if (int s = DocReadExpression(&thrownAway)) return s;
        if (thrownAway) dfreeGFixed(thrownAway);
    }
    return 0;
}

// Compiles the texts of an old record; the matrix goes when that worked.
void CompileTextConditions(DocumentRecord* doc, FindRecord* f) {
    // A failure is reported but does not refuse the record, which then keeps its matrix with the
    // texts.
    if (FindCompile(doc, f) != 1) {
        Services().InternalError();
        return;
    }
    FindMatrixFree(f->requestRows, f->matrix);
    f->matrix = nullptr;
    f->requestRows = 0;
}

int ReadEngineFind(DocumentRecord* doc, FindRecord* f, uint32_t v) {
    uint32_t marker = 0;
    if (int s = DocReadU32(&marker)) return s;
    // Marker 0 means no conditions, and neither a packed find nor a field list follows.
    if (marker == 0) return 0;
    // Stays refused unless the packed form is read, so a nonzero marker in a version below 0x106
    // ends the record here.
    int s = kPackRefused;
    if (v >= kPackedForm) {
        if (marker != 1) return kPackRefused;
        s = EngineFindRead(doc, &f->engineFind);
    }
    // The raw engine-find blocks that files of versions 0x39 to 0xFF keep
    // are not converted: such a record is refused with status 2.
    if (s != 0) return s;
    return ReadFieldList(doc, &f->fieldList);
}

// Fields are read strictly in file order, and a return for an old version comes where its record
// ends. What a version lacks keeps the zeros of the new record. On an error the part already read
// stays in the record for FindReadRecord to clear.
int ReadBody(DocumentRecord* doc, FindRecord* f, uint32_t v) {
    int s = DocReadU16(&f->refCount);
    if (s == 0) s = DocReadU16(&f->sortTable);
    if (s != 0) return s;
    if (v <= kLastTextForm) {
        f->kind = kKindFind;
        if ((s = ReadTextConditions(doc, f, v)) != 0) return s;
    } else {
        f->kind = kKindFind;
        // Older records carry no kind and keep kKindFind from the line above.
        if (v >= kPackedForm && (s = DocReadU16(&f->kind)) != 0) return s;
        if ((s = ReadEngineFind(doc, f, v)) != 0) return s;
    }
    if (v >= kSpecialKind) {
        if ((s = DocReadU16(&f->specialKind)) != 0) return s;
        if (f->specialKind && (s = ListBlockRead(&f->specialKeys)) != 0) return s;
    }
    if (v < kPackedForm) return 0;
    if ((s = ListBlockRead(&f->sort)) != 0) return s;
    if ((s = DocReadString(f->name, kFindNameSize)) != 0) return s;
    if (v >= kLayoutName && (s = DocReadString(f->layoutName, kFindNameSize)) != 0) return s;
    if (v < kAssistantItem) return 0;
    uint8_t hasItem = 0;
    if ((s = DocReadU8(&hasItem)) != 0) return s;
    if (hasItem && (s = Services().AssistantItemRead(&f->assistantItem)) != 0) return s;
    if ((s = DocReadU8(&f->topType)) != 0) return s;
    // Without a top or lowest type neither count nor key is stored.
    if (f->topType == kTopNone) return 0;
    // The count was one byte up to version 0x115 and could not exceed 255.
    if (v < kWideTopCount) {
        uint8_t count = 0;
        s = DocReadU8(&count);
        f->topCount = count;
    } else {
        s = DocReadU16(&f->topCount);
    }
    return s == 0 ? ListBlockRead(&f->topKey) : s;
}

// ---- the section with the document file ----

int WriteOwner(DocumentRecord* doc, bool sectioned) {
    const FindRecord empty{};
    // A null slot is written as an empty record. If slot 2 of 3 were left out, find 3 would come
    // back as find 2, and stored references to it would go astray.
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        uint32_t id = 0;
        if (sectioned) {
            if (int s = DocAddDirEntry(&id, i)) return s;
        }
        const FindRecord* f = FindAt(doc, i);
        if (int s = FindWriteRecord(f ? f : &empty)) return s;
    }
    return 0;
}

int ReadOwner(DocumentRecord* doc, uint16_t type, uint32_t, uint32_t version, uint32_t, uint32_t) {
    // Records of other types are passed over without an error.
    if (type != kFindRecordType) return 0;
    FindRecord* f = FindAppendRecord(doc);
    if (!f) return kOutOfMemory;
    const int s = FindReadRecord(doc, f, version);
    // The failed record was the last one appended, so dropping it leaves just the finds read
    // completely.
    if (s != 0) FindDropLast(doc);
    return s;
}

}  // namespace

uint32_t FindRecordSize(const FindRecord* f) {
    // The 6 bytes are the reference count, sort table and kind. A record without conditions,
    // names, item or top part takes 6 + 4 + 2 + 2 + 2 + 1 + 1 = 18 bytes plus the block of its
    // sort. A new field in FindWriteRecord has to be added here as well.
    uint32_t size = 6;
    size += f->engineFind ? EngineFindPackedSize(f->engineFind) + 4 * (FieldListLength(f->fieldList) + 1) + 2 : 4;
    size += 2 + (f->specialKind ? ListBlockSize(f->specialKeys) : 0);
    size += ListBlockSize(f->sort) + NameSize(f->name) + NameSize(f->layoutName);
    size += 1 + (f->assistantItem ? Services().AssistantItemSize(f->assistantItem) : 0);
    size += f->topType != kTopNone ? ListBlockSize(f->topKey) + 3 : 1;
    return size;
}

int FindWriteRecord(const FindRecord* f) {
    // Conditions that cannot be packed are refused before the record is begun, so no half-written
    // record results.
    if (f->engineFind && EngineFindPackedSize(f->engineFind) == 0) return kPackRefused;
    // Once a step fails, the status skips all later ones and is what the caller gets.
    int s = DocBeginRecord(FindRecordSize(f), kFindRecordType);
    if (s == 0) s = DocWriteU16(f->refCount);
    if (s == 0) s = DocWriteU16(f->sortTable);
    if (s == 0) s = DocWriteU16(f->kind);
    if (s == 0) s = DocWriteU32(f->engineFind ? 1 : 0);
    if (s == 0 && f->engineFind) s = EngineFindWrite(f->engineFind);
    if (s == 0 && f->engineFind) s = WriteFieldList(f->fieldList);
    if (s == 0) s = DocWriteU16(f->specialKind);
    if (s == 0 && f->specialKind) s = ListBlockWrite(f->specialKeys);
    if (s == 0) s = ListBlockWrite(f->sort);
    if (s == 0) s = WriteName(f->name);
    if (s == 0) s = WriteName(f->layoutName);
    if (s == 0) s = DocWriteU8(f->assistantItem ? 1 : 0);
    if (s == 0 && f->assistantItem) s = Services().AssistantItemWrite(f->assistantItem);
    if (s == 0) s = DocWriteU8(f->topType);
    if (s == 0 && f->topType != kTopNone) s = DocWriteU16(f->topCount);
    if (s == 0 && f->topType != kTopNone) s = ListBlockWrite(f->topKey);
    return s;
}

int FindSectionWrite(DocumentRecord* doc) {
    if (int s = DocOpenSectionStorage(docfile::kFind)) return s;
    return WriteOwner(doc, true);
}

int FindReadRecord(DocumentRecord* doc, FindRecord* f, uint32_t version) {
    // 0x80000119 becomes 0x119; a version without the base is used as it is.
    const uint32_t v = version >= kVersionBase ? version - kVersionBase : version;
    int s = ReadBody(doc, f, v);
    if (s == 0 && v <= kLastTextForm) CompileTextConditions(doc, f);
    // The stored sort table is read to keep the field order but not kept: a find starts with 0
    // after loading.
    f->sortTable = 0;
    if (s != 0) FindClear(f);
    return s;
}

int FindSectionRead(DocumentRecord* doc, uint32_t version) {
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    int s = DocReadSectionDirectory(docfile::kFind, &count, &entries);
    for (uint16_t i = 0; s == 0 && i < count; ++i) {
        s = DocOpenRecordStream(entries[i].recordId);
        uint32_t length = 0;
        uint16_t type = 0;
        if (s == 0) s = DocReadRecordHeader(&length, &type);
        // ReadOwner would pass over a foreign type silently, and the finds after it would move
        // down one index. Here it is an error.
        if (s == 0 && type != kFindRecordType) s = kDocReadError;
        if (s == 0) s = ReadOwner(doc, type, length, version, 0, 0);
    }
    // Reached after success and failure alike. Finds read before an error stay in the document's
    // list.
    delete[] entries;
    return s;
}

void InstallFindSection() {
    // Static, because the address is handed over and has to stay valid after this function
    // returns.
    static const docio::DocSectionOwner owner{&WriteOwner, &ReadOwner};
    docio::DocSetSectionOwner(docfile::kFind, &owner);
}

}  // namespace finds
