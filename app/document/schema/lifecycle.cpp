// Creating, copying and destroying a document record.
#include <cstring>

#include "handle_list.h"
#include "preferences.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

uint32_t ReadSettingsPreference(int number, uint32_t defaultValue) {
    return app::GetPreference(number, defaultValue);
}

PreferenceReader& Reader() {
    static PreferenceReader reader = &ReadSettingsPreference;
    return reader;
}

int (*nameMapNew)(DocumentRecord*) = nullptr;

// The document's name map (its custom menus) from the menus that own it;
// a program without menus has none.
bool CreateNameMap(DocumentRecord* doc) { return !nameMapNew || nameMapNew(doc) != 0; }

// Zero filled, so that a table given up half built has null pointers where nothing was allocated
// yet.
TableRecord* NewTable(uint16_t segment, uint16_t tableId) {
    auto* table = static_cast<TableRecord*>(SubAlloc(kZeroFill, sizeof(TableRecord), segment));
    if (table) table->tableId = tableId;
    return table;
}

// A special table: no data source, not open, an empty field array.
bool InitSpecialTable(TableRecord* table) {
    table->dataSourceType = kNoDataSource;
    table->thirdEngineWord = kNoDataSource;
    table->engineTable = kNoEngineTable;
    table->fieldCount = 0;
    // One element is allocated although fieldCount is 0, so fields is not null for an empty table,
    // and null means out of memory.
    table->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    return table->fields != nullptr;
}

void FreeTable(DocumentRecord* doc, TableRecord* table) {
    if (!table) return;
    TblFreeRecord(doc, table);
    DocHeapFree(table);
}

void FreeJoins(DocumentRecord* doc) {
    JoinRecord* join = doc->joins;
    while (join) {
        JoinRecord* next = join->next;
        if (join->sideA.keyExpression) exprDelS(join->sideA.keyExpression);
        if (join->sideB.keyExpression) exprDelS(join->sideB.keyExpression);
        DocHeapFree(join);
        join = next;
    }
    doc->joins = nullptr;
    doc->joinCount = 0;
    DocHeapFree(doc->joinMatrix);
    doc->joinMatrix = nullptr;
}

// Destroys data as well as records: in a document with the temporary-tables bit, the open engine
// tables are deleted too.
void FreeTables(DocumentRecord* doc) {
    if (doc->tables) {
        const bool temporaryDocument = doc->optionBits & kDocTemporaryTables;
        for (uint16_t i = 0; i < doc->tableCount; ++i) {
            TableRecord* table = doc->tables[i];
            if (!table) continue;
            if (temporaryDocument && TableIsOpen(table)) {
                // The hook gets the handle while the table still exists; clearing engineTable
                // afterwards keeps FreeTable from meeting a deleted table.
                TblBeforeClose(table->engineTable);
                XDeleteTable(table->engineTable);
                table->engineTable = nullptr;
            }
            FreeTable(doc, table);
        }
        DocHeapFree(doc->tables);
        doc->tables = nullptr;
    }
    FreeTable(doc, doc->calcTable);
    FreeTable(doc, doc->variableTable);
    doc->calcTable = doc->variableTable = nullptr;
}

// Gives false only when memory runs out; what was built by then hangs on the copy, for DocDestroy
// to release.
bool CopyInstances(const DocumentRecord* source, DocumentRecord* copy) {
    if (!source->calcInstances) return true;
    const uint16_t count = source->calcInstances->count;
    copy->calcInstances = static_cast<CalcInstanceList*>(SubAlloc(kZeroFill, sizeof(CalcInstanceList), copy->segment));
    if (!copy->calcInstances) return false;
    if (count == 0 || !source->calcInstances->entries) return true;
    auto* entries = static_cast<CalcInstance*>(dallocGFixed(static_cast<uint32_t>(count * sizeof(CalcInstance))));
    if (!entries) return false;
    copy->calcInstances->entries = entries;
    copy->calcInstances->count = count;
    for (uint16_t i = 0; i < count; ++i) {
        entries[i] = source->calcInstances->entries[i];
        // Each copied entry names itself, by the 1-based index that DocGetAlias expects:
        // entries[0] gets index 1.
        entries[i].remapId = entries[i].copyMark = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
    }
    return true;
}

}  // namespace

// Returns the former reader so that a caller can put it back; null restores the settings reader.
PreferenceReader SetPreferenceReader(PreferenceReader reader) {
    PreferenceReader old = Reader();
    Reader() = reader ? reader : &ReadSettingsPreference;
    return old;
}

uint16_t DocOptionBitsFromPreferences() {
    const PreferenceReader read = Reader();
    // The temporary mode goes into the word as its own number, cut to 16 bits; the other
    // preferences set one bit each. If the reader returns the defaults, the result is 0x0001 |
    // 0x0040 | 0x0080 | 0x0400 = 0x04C1.
    uint16_t bits = static_cast<uint16_t>(read(kPrefTemporaryMode, 1));
    if (read(kPrefOption0040, 1)) bits |= 0x0040;
    if (read(kPrefOption0080, 1)) bits |= 0x0080;
    // Inverted: the bit is set when the preference is off.
    if (!read(kPrefOption0100, 1)) bits |= 0x0100;
    if (read(kPrefOption0400, 1)) bits |= 0x0400;
    if (read(kPrefOption8000, 0)) bits |= 0x8000;
    return bits;
}

uint32_t DocFlagsFromPreferences() {
    return Reader()(kPrefFlagsBit1, 1) ? 0x2u : 0u;
}

// Makes a document with one blank table and the two special ones. Only the low 16 bits of
// segmentArgument count; 0 asks for a new segment, which is released again on failure, while a
// caller's segment is kept.
DocumentRecord* DocCreate(const char* name, uint32_t segmentArgument) {
    uint16_t segment = static_cast<uint16_t>(segmentArgument & 0xFFFF);
    const bool ownSegment = segment == 0;
    if (ownSegment && (segment = AllocSubSeg(0, kDocSegmentSize)) == 0) return nullptr;
    auto* doc = static_cast<DocumentRecord*>(SubAlloc(kZeroFill, sizeof(DocumentRecord), segment));
    if (!doc) {
        if (ownSegment) DisposeSubSeg(segment);
        return nullptr;
    }
    doc->segment = segment;
    if (name) {
        std::strncpy(doc->name, name, sizeof doc->name - 1);
        doc->name[sizeof doc->name - 1] = '\0';
    }
    doc->viewList = app::HandleListCreate(10);
    doc->optionBits = DocOptionBitsFromPreferences();
    doc->flags = DocFlagsFromPreferences();
    doc->totalRecordSize = 1;

    doc->tables = static_cast<TableRecord**>(SubAlloc(kZeroFill, sizeof(TableRecord*), segment));
    bool built = doc->tables && (doc->tables[0] = NewTable(segment, 1)) != nullptr;
    if (built) doc->tableCount = 1;
    // Each step runs only if the ones before it succeeded, so the first failure leads straight to
    // the one cleanup below.
    built = built && (doc->calcTable = NewTable(segment, kTableCalculated)) != nullptr;
    built = built && (doc->variableTable = NewTable(segment, kTableVariable)) != nullptr;
    built = built && doc->viewList && CreateNameMap(doc);
    built = built && InitSpecialTable(doc->calcTable) && InitSpecialTable(doc->variableTable);
    if (!built) {
        // With 0 the segment outlives the document, so that only a segment made here is disposed
        // of.
        DocDestroy(doc, 0);
        if (ownSegment) DisposeSubSeg(segment);
        return nullptr;
    }
    return doc;
}

namespace {
// Cleanup steps installed through the DocSet functions below; a step whose pointer is null is
// skipped.
void (*nameMapFree)(DocumentRecord*) = nullptr;
void (*layoutsFree)(DocumentRecord*) = nullptr;
void (*findListFree)(DocumentRecord*) = nullptr;
void (*macrosFree)(DocumentRecord*) = nullptr;
void (*keptStorageFree)(DocumentRecord*) = nullptr;
void (*stylesFree)(DocumentRecord*) = nullptr;
void (*docInfoFree)(DocumentRecord*) = nullptr;
void (*tableClosing)(TableHandle*) = nullptr;
}

void DocSetNameMapNew(int (*newMap)(DocumentRecord*)) { nameMapNew = newMap; }
void DocSetNameMapFree(void (*freeMap)(DocumentRecord*)) { nameMapFree = freeMap; }
void DocSetLayoutsFree(void (*freeLayouts)(DocumentRecord*)) { layoutsFree = freeLayouts; }
void DocSetFindListFree(void (*freeList)(DocumentRecord*)) { findListFree = freeList; }
void DocSetMacrosFree(void (*freeLists)(DocumentRecord*)) { macrosFree = freeLists; }
void DocSetKeptStorageFree(void (*freeKept)(DocumentRecord*)) { keptStorageFree = freeKept; }
void DocSetStylesFree(void (*freeStyles)(DocumentRecord*)) { stylesFree = freeStyles; }
void DocSetDocInfoFree(void (*freeInfo)(DocumentRecord*)) { docInfoFree = freeInfo; }
void DocSetTableClosingHook(void (*closing)(TableHandle*)) { tableClosing = closing; }

// To be called while the handle is still valid, before the table is closed or deleted. Null and
// the kNoEngineTable marker of special tables are not passed on.
void TblBeforeClose(TableHandle* table) {
    if (tableClosing && table && table != kNoEngineTable) tableClosing(table);
}

// Frees the parts before the record that points to them, and returns 1 in each case, also for a
// null document.
int DocDestroy(DocumentRecord* doc, int freeSegment) {
    if (!doc) return 1;
    // Kept in a local, since the record lies in the segment and is freed before the segment is
    // disposed of.
    const uint16_t segment = doc->segment;
    if (doc->nameMap && nameMapFree) nameMapFree(doc);
    if (doc->findArray && findListFree) findListFree(doc);
    if ((doc->macros || doc->sendKeys || doc->oldMacroTable) && macrosFree) macrosFree(doc);
    // Unlike its neighbours, this step runs without a test of the document's fields, so the
    // installed function must cope with having nothing to free.
    if (keptStorageFree) keptStorageFree(doc);
    if (doc->styleArrays && stylesFree) stylesFree(doc);
    if (doc->documentInformation && docInfoFree) docInfoFree(doc);
    FreeJoins(doc);
    FreeTables(doc);
    CalcInstanceFreeList(doc);
    // The list of the views' layout handles (the layouts are the views').
    if (doc->viewList && layoutsFree) layoutsFree(doc);
    app::HandleListDestroy(static_cast<app::AHandleList*>(doc->viewList));
    doc->viewList = nullptr;
    DocHeapFree(doc);
    if (freeSegment) DisposeSubSeg(segment);
    return 1;
}

// Copies the table definitions, option bits and calculated instances; the name, flags, joins and
// view list stay zero. With newSegment 0 the copy shares the source's segment, which must then
// outlive it.
DocumentRecord* DocCopySchema(const DocumentRecord* source, int remap, int newSegment) {
    if (!source) return nullptr;
    const uint16_t segment = newSegment ? AllocSubSeg(0, kDocSegmentSize) : source->segment;
    if (segment == 0) return nullptr;
    auto* copy = static_cast<DocumentRecord*>(SubAlloc(kZeroFill, sizeof(DocumentRecord), segment));
    if (!copy) {
        if (newSegment) DisposeSubSeg(segment);
        return nullptr;
    }
    copy->segment = segment;
    copy->optionBits = source->optionBits;
    const uint16_t count = source->tables ? source->tableCount : 0;

    bool built = true;
    if (count) {
        copy->tables = static_cast<TableRecord**>(SubAlloc(kZeroFill, sizeof(TableRecord*) * count, segment));
        built = copy->tables != nullptr;
    }
    built = built && (copy->calcTable = NewTable(segment, kTableCalculated)) != nullptr;
    built = built && (copy->variableTable = NewTable(segment, kTableVariable)) != nullptr;
    // One loop covers the ordinary tables and the two special ones: with 3 tables, i runs from 1
    // to 3 for those, 4 is the calculated table and 5 the variable table.
    for (uint32_t i = 1; built && i <= count + 2u; ++i) {
        const TableRecord* from = i <= count ? source->tables[i - 1]
                                  : i == count + 1u ? source->calcTable : source->variableTable;
        TableRecord* to;
        if (i <= count) {
            to = copy->tables[i - 1] = NewTable(segment, static_cast<uint16_t>(i));
            if (!to) { built = false; break; }
            // Raised table by table, so that DocDestroy after a failure visits just the slots
            // already filled.
            copy->tableCount = static_cast<uint16_t>(i);
        } else {
            to = i == count + 1u ? copy->calcTable : copy->variableTable;
        }
        // A missing source table leaves a blank one in the copy, so that later tables keep their
        // ids.
        if (!from) continue;
        to->dataSourceType = from->dataSourceType;
        to->typeIndex = from->typeIndex;
        to->thirdEngineWord = from->thirdEngineWord;
        if (i > count) to->engineTable = kNoEngineTable;
        built = TblCopyDefinition(from, to, segment, remap) == 0;
    }
    built = built && CopyInstances(source, copy);
    if (!built) {
        // Passing newSegment on disposes of the segment only if it was made here; a shared one
        // still holds the source.
        DocDestroy(copy, newSegment);
        return nullptr;
    }
    return copy;
}

}  // namespace schema
