// Compound-file bytes in; the schema section readers over them: DOCINFO,
// CALCTABLE, JOIN, FORMAT and LCONNECTION records and field definitions
// (with their auto-enter and validation records), read into a document of
// four tables. Any input gives statuses, never a crash, a hang or a read
// past a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conn_record.h"
#include "doc_file.h"
#include "docinfo.h"
#include "field_record.h"
#include "format_records.h"
#include "field_definition.h"
#include "joins.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "schema.h"
#include "schema_fuzz_last_read.h"
#include "vlmrexpr.h"

namespace schemafuzz {
// Turns one input into a compound file in memory, runs the schema section readers over it and
// closes it again. LLVMFuzzerTestOneInput wraps the bytes in a storage object, and ReadSchema
// makes that the root of the global document context, which the readers work through. A section
// that fails does not stop the ones after it, so the join walks also run over whatever a damaged
// section left in the document. Successful reads are counted in last, which keeps its old values
// when an input does not open as storage.
LastRead last{};
}  // namespace schemafuzz

namespace {

uint32_t DefaultPreference(int, uint32_t value) { return value; }
// NoCode and NoDataSize fill the callback places of the connection reader's context with a
// constant 0, so the result depends on the input bytes alone.
uint32_t NoCode(const char*, void*) { return 0; }
uint32_t NoDataSize(uint32_t, void*) { return 0; }

// Returns null only when DocCreate fails. When a later allocation fails, the document comes back
// with fewer tables but is still usable.
DocumentRecord* NewDocument() {
    DocumentRecord* doc = schema::DocCreate("fuzz", 0);
    if (!doc) return nullptr;
    constexpr uint16_t kTables = 4;
    auto* tables = static_cast<TableRecord**>(SubReAlloc(doc->tables, sizeof(TableRecord*) * kTables, 0x40));
    if (!tables) return doc;
    doc->tables = tables;
    for (uint16_t t = 2; t <= kTables; ++t) {
        tables[t - 1] = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
        if (!tables[t - 1]) return doc;
        tables[t - 1]->tableId = t;
        // Raised only once the slot is filled, so the count never covers a missing table: a
        // failure at t = 3 leaves it at 2.
        doc->tableCount = t;
    }
    return doc;
}

void ReadEachRecord(const char* section, void (*read)(uint16_t type, uint32_t length, void* user), void* user) {
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    if (DocReadSectionDirectory(section, &count, &entries) != 0) return;
    for (uint16_t i = 0; i < count; ++i) {
        // A record that cannot be opened, or whose header cannot be read, is passed over and the
        // next one tried, so one bad directory entry does not hide the rest.
        if (DocOpenRecordStream(entries[i].recordId) != 0) continue;
        uint32_t length = 0;
        uint16_t type = 0;
        if (DocReadRecordHeader(&length, &type) == 0) read(type, length, user);
    }
    delete[] entries;
}

void ReadDocInfo(uint16_t, uint32_t length, void*) {
    docrecords::DocInfo info{};
    if (docrecords::DocInfoRead(length, DocContext().fileVersion, &info) == 0 && DocCheckRecordComplete() == 0)
        ++schemafuzz::last.docInfo;
    // Runs even after a failed read, so the load rules also meet partly filled values; info starts
    // zeroed, which gives the unread members a defined value.
    docrecords::DocInfoApplyLoadRules(&info, DocContext().fileVersion, nullptr);
}

void ReadConnection(uint16_t type, uint32_t length, void*) {
    const docrecords::ConnReadContext context{"!", &NoCode, &NoDataSize, nullptr};
    docrecords::StoredConnection c{};
    if (docrecords::ConnReadRecord(type, length, DocContext().fileVersion, context, &c) == 0)
        ++schemafuzz::last.connections;
    // Called whatever the status, because a read that fails midway may already have filled part of
    // c.
    docrecords::ConnFreeStored(&c);
}

// Field definitions one after the other until the record is used up.
void ReadFieldDefinitions(uint16_t, uint32_t, void* user) {
    auto* doc = static_cast<DocumentRecord*>(user);
    // A successful read has to use up some of the record, or this loop would not end; a failed one
    // leaves it.
    while (DocContext().remaining > 0) {
        FieldRecord field{};
        const int s = schema::DocReadTableSubRecord(doc, &field, DocContext().fileVersion);
        // Released before the status is looked at, so a half-read definition gives up its contents
        // too.
        schema::FldFreeContents(&field);
        if (s != 0) return;
        ++schemafuzz::last.fieldDefinitions;
    }
}

void ReadSchema(IStorage* root) {
    schemafuzz::last = {};
    DocResetContext();
    DocContext().root = root;
    // The context gets a reference of its own; the caller still releases the one it got from
    // opening the storage.
    root->AddRef();
    const uint32_t version = DocReadVersion(root);
    DocContext().fileVersion = version;
    DocumentRecord* doc = NewDocument();
    if (doc) {
        ReadEachRecord("DOCINFO", &ReadDocInfo, nullptr);
        if (docrecords::DocReadCalcTable(doc, version) == 0) schemafuzz::last.calcFields = doc->calcTable->fieldCount;
        // The count is taken before JoinCompact, which can drop joins, so it tells what was read.
        if (joins::JoinReadSection(doc, version) == 0) schemafuzz::last.joins = doc->joinCount;
        // The walks over what was read stay inside the document.
        for (uint16_t a = 1; a <= doc->tableCount; ++a) {
            joins::JoinWalkTree(doc, a, a, 0, [](uint16_t, uint16_t, void*) { return 1; }, nullptr);
            // Pairs each table with the next and wraps at the end: of four tables, 4 goes with 4 %
            // 4 + 1 = 1.
            joins::JoinFirstKey(doc, a, static_cast<uint16_t>(a % doc->tableCount + 1));
            joins::JoinHasCalculatedKey(doc, a, 1);
        }
        for (uint16_t i = 0; doc->calcTable && i < doc->calcTable->fieldCount; ++i)
            joins::FormulaBaseTable(doc, doc->calcTable->fields[i].formula, true);
        joins::JoinCompact(doc);
        if (formats::FmtReadSection(doc, version) == 0) schemafuzz::last.formats = doc->formatCount;
        ReadEachRecord("LCONNECTION", &ReadConnection, nullptr);
        ReadEachRecord("FIELDDEFS", &ReadFieldDefinitions, doc);
        formats::FormatFreeList(doc);
        schema::DocDestroy(doc, 1);
    }
    // Runs even when no document could be made, as the context already holds the root.
    DocCloseFile(1, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reporter, the preference reader and the read buffer are set up once per process, on the
    // first input.
    static const bool ready = [] {
        DocSetRecordReporter([](int, uint32_t) {});
        schema::SetPreferenceReader(&DefaultPreference);
        return DocReserveReadBuffer(64);
    }();
    (void)ready;
    // An empty input still asks for one byte, since a movable block of size zero comes back
    // discarded.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return 0;
    if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    ILockBytes* bytes = nullptr;
    // TRUE hands the block to the lock-bytes object, which frees it on its last release; only when
    // this call fails is it freed here.
    if (FAILED(CreateILockBytesOnHGlobal(block, TRUE, &bytes))) {
        GlobalFree(block);
        return 0;
    }
    if (size) {
        // GlobalAlloc may round the block up, and the lock bytes take their length from the block,
        // so the length is cut back to the input's own.
        ULARGE_INTEGER exact;
        exact.QuadPart = size;
        bytes->SetSize(exact);
    }
    IStorage* root = nullptr;
    if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) {
        ReadSchema(root);
        root->Release();
    }
    bytes->Release();
    return 0;
}
