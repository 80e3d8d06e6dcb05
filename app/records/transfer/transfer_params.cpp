/*
 * Creates, copies, frees, sizes, writes and reads the parameter records of import and export
 * steps. A location's type code, looked up in the engine's type list, selects the form of the
 * format options, so sizing, writing and reading have to see the same list. Each stored-size
 * function walks the same parts as its write function, and a change to one needs the same change
 * in the other. When reading, the size word and the document version choose between the current
 * layout and the old packed block. Connections are stored as positions, which
 * DocMapStepConnections sets before writing and resolves after reading.
 */
#include "transfer_params.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "doc_file.h"
#include "error_report.h"
#include "field_definition.h"
#include "field_record.h"
#include "locale_settings.h"
#include "schema.h"
#include "table_record.h"
#include "vlmrexpr.h"

namespace transfer {

using schemaops::FieldIdMap;
using schemaops::FieldIdMapEntry;

// ---- Types ----------------------------------------------------------------------------

const DataSourceTypeRecord* TypeOfCode(uint32_t typeCode) {
    // A missing type list counts as an empty one. If two rows had the same code, the first would
    // win. The result points into the engine's own list, so it is good only as long as that list
    // stays in place.
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i)
        if (link.types[i].typeCode == typeCode) return &link.types[i];
    return nullptr;
}

// Takes a row position such as tableSpec.typeIndex and not a type code. A position outside the
// list gives null, so a stale or unset index can be passed in.
const DataSourceTypeRecord* TypeRow(int typeIndex) {
    const app::EngineLink& link = app::Engine();
    if (typeIndex < 0 || !link.types || static_cast<uint32_t>(typeIndex) >= link.typeCount) return nullptr;
    return &link.types[typeIndex];
}

namespace {

// The same search as TypeOfCode, but it gives the row's position for tableSpec.typeIndex, and
// kSourceNoType when no row has the code.
int32_t TypeIndexOfCode(uint32_t typeCode) {
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i)
        if (link.types[i].typeCode == typeCode) return static_cast<int32_t>(i);
    return schema::kSourceNoType;
}

}  // namespace

// The test for fixed-length text comes first, because such a type can be built in as well and
// would otherwise be taken for text options. An unknown code falls through to the two-word form.
FormatForm FormatFormOf(uint32_t typeCode) {
    const DataSourceTypeRecord* type = TypeOfCode(typeCode);
    if (type && type->textFileKind == 1) return FormatForm::kFixedLength;
    if (type && type->libraryKind == kLibraryKindBuiltIn) return FormatForm::kTextOptions;
    return FormatForm::kTwoWords;
}

// The parts add up: built-in fixed-length text gives 1 + 2 = 3, another built-in type 2, a
// driver's type 4. An unknown code gives 0.
uint32_t KindCodeOf(uint32_t typeCode) {
    const DataSourceTypeRecord* type = TypeOfCode(typeCode);
    if (!type) return 0;
    uint32_t kind = type->textFileKind == 1 ? 1 : 0;
    if (type->libraryKind == kLibraryKindBuiltIn) kind += 2;
    if (type->libraryKind == kLibraryKindDriver) kind += 4;
    return kind;
}

// Applied to the codes of old blocks only; current records store codes that are already converted.
// A code that is not listed is returned unchanged, so 200 becomes 17 and 7 stays 7.
uint32_t ConvertOldTypeCode(uint32_t oldCode) {
    static constexpr std::pair<uint32_t, uint32_t> kRenumbered[] = {{200, 17}, {201, 18}, {3, 205},
                                                                    {8, 204},  {11, 206}, {15, 207}};
    for (const auto& [from, to] : kRenumbered)
        if (from == oldCode) return to;
    return oldCode;
}

// ---- Lifetime -------------------------------------------------------------------------

FixedLengthFieldRecord* CopyFixedFields(const FixedLengthFieldRecord* fields, uint32_t n, bool* ok) {
    *ok = true;
    // A null result has two meanings, nothing to copy or no memory, and ok tells them apart: it
    // stays true here and turns false when the allocation fails.
    if (!fields || n == 0) return nullptr;
    FixedLengthFieldRecord* copy = AllocFixedLengthFieldInfo(n);
    if (!copy) {
        *ok = false;
        return nullptr;
    }
    // A plain byte copy is enough, since an entry keeps its name in an array of its own and holds
    // no block that would need copying.
    std::memcpy(copy, fields, sizeof(FixedLengthFieldRecord) * n);
    return copy;
}

namespace {

// Pointer and count are cleared together, because FormatOptionsWrite refuses a count that has no
// entries behind it.
void FreeFixedFields(FormatOptions* options) {
    FreeFixedLengthFieldInfo(options->fixedFields);
    options->fixedFields = nullptr;
    options->fixedCount = 0;
}

// Copies the options, the fixed-length entries afresh (the destination's
// own entries freed first).
bool CopyFormat(FormatOptions* destination, const FormatOptions& source) {
    // This has to come before the assignment, which overwrites the only pointer to the old
    // entries. It also means source must be a different object; both record copy functions return
    // early when given the same one.
    FreeFixedFields(destination);
    *destination = source;
    bool ok = true;
    // After the assignment the destination points at the source's entries for a moment. This line
    // replaces that pointer with a copy or with null, so the two never end up freeing the same
    // array.
    destination->fixedFields = CopyFixedFields(source.fixedFields, source.fixedCount, &ok);
    if (!destination->fixedFields) destination->fixedCount = 0;
    return ok;
}

// The option word is left alone; just the entries and the two counts that describe them go.
void FreeMap(FieldIdMap* map) {
    schemaops::FieldMapFree(map->entries);
    map->entries = nullptr;
    map->count = 0;
    map->keyCount = 0;
}

// The table of a location: what is open stays with the record it was opened for.
void CopyLocation(TransferLocation* destination, const TransferLocation& source) {
    *destination = source;
    // The connection pointer is not among the cleared ones, so a copied location goes on using the
    // same connection as its source.
    destination->tableSpec.table = nullptr;
    destination->tableSpec.file = nullptr;
    destination->tableSpec.storage = nullptr;
    destination->tableSpec.sqlText = nullptr;
    destination->tableSpec.valueMap = nullptr;
}

// The contents of each field go before the array that holds them. The loop trusts fieldCount, so
// whoever fills the array must count a field as soon as it may own blocks.
void FreeSourceTable(ImportParams* params) {
    TableRecord& t = params->sourceTable;
    if (t.fields) {
        for (uint16_t i = 0; i < t.fieldCount; ++i) schema::FldFreeContents(&t.fields[i]);
        dfreeGFixed(t.fields);
    }
    t = TableRecord{};
}

}  // namespace

// The segment is remembered because ImportParamsSetTable later copies the blocks of the source
// fields into it.
std::unique_ptr<ImportParams> ImportParamsCreate(uint16_t segment) {
    auto params = std::make_unique<ImportParams>();
    params->map.options = 1;
    params->segment = segment;
    params->sourceTable.tableId = 1;
    return params;
}

// Gives back the blocks the record owns but keeps the record itself, with its path, type code and
// map options. It can be filled again afterwards.
void ImportParamsClear(ImportParams* params) {
    if (!params) return;
    FreeMap(&params->map);
    FreeSourceTable(params);
    FreeFixedFields(&params->format);
}

// The map entries, source fields and fixed-length entries sit behind raw pointers, so they are
// released here before the record is deleted on return.
void ImportParamsFree(std::unique_ptr<ImportParams> params) { ImportParamsClear(params.get()); }

// The old table is freed first, so source must not be the destination's own table. On failure the
// fields copied so far stay in place and are released by the usual free.
bool ImportParamsSetTable(ImportParams* destination, const TableRecord& source) {
    FreeSourceTable(destination);
    TableRecord& t = destination->sourceTable;
    std::memcpy(t.fileName, source.fileName, sizeof t.fileName);
    std::memcpy(t.displayName, source.displayName, sizeof t.displayName);
    t.dataSourceType = source.dataSourceType;
    t.typeIndex = source.typeIndex;
    t.tableFlags = source.tableFlags;
    t.tableId = 1;
    const uint16_t n = source.fields ? source.fieldCount : 0;
    // One field more than needed is allocated and zeroed. An empty table thus still gets a valid
    // array, and there is a blank field after the last one.
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (n + 1u))));
    if (!fields) return false;
    std::memset(static_cast<void*>(fields), 0, sizeof(FieldRecord) * (n + 1u));
    t.fields = fields;
    bool ok = true;
    for (uint16_t i = 0; i < n; ++i) {
        // The assignment also copies the source's block pointers. They belong to the source until
        // FldCopyBlocks below gives this field blocks of its own.
        fields[i] = source.fields[i];
        // The copy owns copies of the source's blocks; nothing engine-side.
        fields[i].keyList = nullptr;
        fields[i].indexHandle = 0;
        if (!schema::FldCopyBlocks(fields[i], destination->segment)) ok = false;
        // Ids are numbered by position whatever the source had: the first field becomes 0x10001
        // and the second 0x10002. The map's source side refers to these ids.
        fields[i].remapId = MakeFieldId(1, static_cast<uint16_t>(i + 1));
        fields[i].copyMark = fields[i].remapId;
        // The count is raised even for a field whose copy failed, and before the loop is left, so
        // that FreeSourceTable reaches it too.
        t.fieldCount = static_cast<uint16_t>(i + 1);
        if (!ok) break;
    }
    return ok;
}

// A failure in one part does not stop the others, so the destination ends up complete apart from
// what could not be copied and can be freed as usual. Its own segment is kept and used for the new
// blocks.
bool ImportParamsCopy(ImportParams* destination, const ImportParams& source) {
    if (destination == &source) return true;
    bool ok = ImportParamsSetTable(destination, source.sourceTable);
    FreeMap(&destination->map);
    if (!schemaops::FieldMapCopy(&destination->map, source.map)) {
        // After a failed copy the map is set to empty, so that no count stands without its
        // entries.
        destination->map = FieldIdMap{};
        ok = false;
    }
    CopyLocation(&destination->source, source.source);
    if (!CopyFormat(&destination->format, source.format)) ok = false;
    return ok;
}

// Target and format are created at once, and the old-block reader relies on both being there. The
// separator starts as the list separator of the current locale.
std::unique_ptr<ExportParams> ExportParamsCreate() {
    auto params = std::make_unique<ExportParams>();
    params->target = std::make_unique<TransferLocation>();
    params->format = std::make_unique<FormatOptions>();
    params->format->separator = static_cast<uint8_t>(app::Locale().listSep);
    params->format->textWord1 = 0;
    params->format->textWord2 = 1;
    return params;
}

void ExportParamsFree(std::unique_ptr<ExportParams> params) {
    if (!params) return;
    if (params->format) FreeFixedFields(params->format.get());
    FreeMap(&params->map);
}

// A part the source lacks is removed from the destination as well, so an absent target or format
// stays absent in the copy and is stored as a size word of 0.
bool ExportParamsCopy(ExportParams* destination, const ExportParams& source) {
    if (destination == &source) return true;
    destination->storedWord = source.storedWord;
    destination->options = source.options;
    bool ok = true;
    if (source.target) {
        if (!destination->target) destination->target = std::make_unique<TransferLocation>();
        CopyLocation(destination->target.get(), *source.target);
    } else {
        destination->target.reset();
    }
    if (source.format) {
        if (!destination->format) destination->format = std::make_unique<FormatOptions>();
        if (!CopyFormat(destination->format.get(), *source.format)) ok = false;
    } else if (destination->format) {
        // The entries are released while the options still hold the pointer to them; after the
        // reset it would be gone.
        FreeFixedFields(destination->format.get());
        destination->format.reset();
    }
    FreeMap(&destination->map);
    if (!schemaops::FieldMapCopy(&destination->map, source.map)) {
        destination->map = FieldIdMap{};
        ok = false;
    }
    return ok;
}

const char* ImportParamsPath(const ImportParams* params) { return params ? params->source.tableSpec.name : nullptr; }

// The path belongs to the record and lives as long as its target. Without a record or a target the
// answer is null.
const char* ExportParamsPath(const ExportParams* params) {
    return params && params->target ? params->target->tableSpec.name : nullptr;
}

// ---- Stored forms -----------------------------------------------------------------

namespace {

// A negative remainder is turned into 0. Cast directly it would become a huge number, and the
// checks of counts against the remaining bytes would let anything through.
uint32_t Left() { return DocContext().remaining > 0 ? static_cast<uint32_t>(DocContext().remaining) : 0; }

// Two bytes of length plus the text without its terminator: "out.csv" takes 2 + 7 = 9. The limit
// has to be the one given to WriteCounted, or size and bytes differ for a long text.
uint32_t CountedSize(const char* text, size_t max) { return static_cast<uint32_t>(strnlen(text, max) + 2); }

int WriteCounted(const char* text, size_t max) {
    const auto n = static_cast<uint16_t>(strnlen(text, max));
    int s = DocWriteU16(n);
    if (s == 0 && n) s = DocWriteBytes(text, n);
    return s;
}

// A u16-counted text into dest (size bytes with the terminator): longer
// than the place it goes to is malformed.
int ReadCounted(char* dest, size_t size) {
    uint16_t n = 0;
    if (int s = DocReadU16(&n)) return s;
    // Equal is refused too, because the terminator needs the last byte of dest. The check comes
    // before anything is copied, so a text that is too long never reaches dest.
    if (n >= size) return kParamsMalformed;
    if (n > Left()) return kDocShortRead;
    if (int s = DocReadAll(dest, n)) return s;
    dest[n] = 0;
    return 0;
}

uint32_t FixedEntrySize(const FixedLengthFieldRecord& f) { return CountedSize(f.name, sizeof f.name - 1) + 12; }

}  // namespace

// Text options take 1 + 4 + 4 = 9 bytes and two words take 8. Fixed-length options start with
// three words: with entries named CODE and PRICE that is 12 + 18 + 19 = 49.
uint32_t FormatOptionsStoredSize(const FormatOptions& options, FormatForm form) {
    switch (form) {
        case FormatForm::kTextOptions: return 9;
        case FormatForm::kTwoWords: return 8;
        case FormatForm::kFixedLength: break;
    }
    uint32_t size = 12;
    for (uint32_t i = 0; options.fixedFields && i < options.fixedCount; ++i) size += FixedEntrySize(options.fixedFields[i]);
    return size;
}

int FormatOptionsWrite(const FormatOptions& options, FormatForm form) {
    if (form == FormatForm::kTextOptions) {
        int s = DocWriteU8(options.separator);
        if (s == 0) s = DocWriteU32(options.textWord1);
        if (s == 0) s = DocWriteU32(options.textWord2);
        return s;
    }
    if (form == FormatForm::kTwoWords) {
        int s = DocWriteU32(options.words[0]);
        if (s == 0) s = DocWriteU32(options.words[1]);
        return s;
    }
    // Checked before the first word goes out, so a refused record has none of its options written.
    if (options.fixedCount && !options.fixedFields) return kParamsMalformed;
    int s = DocWriteU32(options.fixedCount);
    if (s == 0) s = DocWriteU32(options.fixedOem);
    if (s == 0) s = DocWriteU32(options.fixedFromFirstLine);
    for (uint32_t i = 0; s == 0 && i < options.fixedCount; ++i) {
        const FixedLengthFieldRecord& f = options.fixedFields[i];
        s = WriteCounted(f.name, sizeof f.name - 1);
        if (s == 0) s = DocWriteU32(f.valueType);
        if (s == 0) s = DocWriteU32(f.startColumn);
        if (s == 0) s = DocWriteU32(f.width);
    }
    return s;
}

namespace {

// An entry takes 2 bytes for an empty name and 12 for its words. The product is formed in 64 bits
// because in 32 bits a count of 306783379 would wrap round to 10 and pass the check.
int ReadFixedEntries(FormatOptions* options, uint32_t count) {
    FreeFixedFields(options);
    if (count == 0) return 0;
    // Every entry takes at least 14 bytes: a count the record cannot hold lies.
    if (uint64_t{count} * 14 > Left()) return kDocShortRead;
    options->fixedFields = AllocFixedLengthFieldInfo(count);
    if (!options->fixedFields) return kParamsNoMemory;
    // The count is set before the entries are read, so after a failure halfway the options still
    // describe the array they own.
    options->fixedCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        FixedLengthFieldRecord& f = options->fixedFields[i];
        // The entries are packed: their words are read into aligned ones.
        uint32_t type = 0, start = 0, width = 0;
        int s = ReadCounted(f.name, sizeof f.name);
        if (s == 0) s = DocReadU32(&type);
        if (s == 0) s = DocReadU32(&start);
        if (s == 0) s = DocReadU32(&width);
        if (s != 0) return s;
        f.valueType = type;
        f.startColumn = start;
        f.width = width;
    }
    return 0;
}

}  // namespace

// The form is not in the stream; the caller derives it from the type code that was read before.
// Members that belong to the other forms keep the values they had.
int FormatOptionsRead(FormatOptions* options, FormatForm form) {
    if (form == FormatForm::kTextOptions) {
        int s = DocReadU8(&options->separator);
        if (s == 0) s = DocReadU32(&options->textWord1);
        if (s == 0) s = DocReadU32(&options->textWord2);
        return s;
    }
    if (form == FormatForm::kTwoWords) {
        int s = DocReadU32(&options->words[0]);
        if (s == 0) s = DocReadU32(&options->words[1]);
        return s;
    }
    // The count goes into a local first. It reaches the options only once ReadFixedEntries has
    // checked it and has the entries to go with it.
    uint32_t count = 0;
    int s = DocReadU32(&count);
    if (s == 0) s = DocReadU32(&options->fixedOem);
    if (s == 0) s = DocReadU32(&options->fixedFromFirstLine);
    if (s == 0) s = ReadFixedEntries(options, count);
    return s;
}

namespace {

// The 12 bytes are the type code, the connection position and the kind code. The connection must
// have been mapped to its position before the write.
uint32_t LocationStoredSize(const TransferLocation& location) {
    return CountedSize(location.tableSpec.name, kPathMax) + 12;
}

int WriteLocation(const TransferLocation& location) {
    int s = WriteCounted(location.tableSpec.name, kPathMax);
    if (s == 0) s = DocWriteU32(location.typeCode);
    if (s == 0) s = DocWriteU32(location.storedConnection);
    if (s == 0) s = DocWriteU32(KindCodeOf(location.typeCode));
    return s;
}

// Path, type code, connection position and (from kVersionKindCode) the kind
// code, which is recomputed from the type.
int ReadLocation(TransferLocation* location, uint32_t version) {
    int s = ReadCounted(location->tableSpec.name, sizeof location->tableSpec.name);
    if (s == 0) s = DocReadU32(&location->typeCode);
    if (s == 0) s = DocReadU32(&location->storedConnection);
    uint32_t kind = 0;
    // The kind is read to move past its four bytes and is then dropped. Files from before
    // kVersionKindCode do not have it, and reading it there would swallow the start of the next
    // part.
    if (s == 0 && version >= kVersionKindCode) s = DocReadU32(&kind);
    if (s != 0) return s;
    // The type is looked up after the whole location has been read, so on kParamsUnknownType the
    // stream stands at the next part and a caller may go on.
    location->tableSpec.typeIndex = TypeIndexOfCode(location->typeCode);
    return location->tableSpec.typeIndex == schema::kSourceNoType ? kParamsUnknownType : 0;
}

uint16_t StoredFieldCount(const TableRecord& t) { return t.fields ? t.fieldCount : 0; }

// The map's entries as the old forms kept them: u16 flags, u32 source, u32 target.
int ReadOldEntries(FieldIdMap* map, uint16_t count) {
    if (count == 0) return 0;
    // Ten bytes for each entry, compared with what is left before anything is allocated. The
    // largest count, 65535, gives 655350, which fits the type.
    if (uint32_t{count} * 10 > Left()) return kDocShortRead;
    map->entries = schemaops::FieldMapAlloc(count);
    if (!map->entries) return kParamsNoMemory;
    map->count = count;
    for (uint16_t i = 0; i < count; ++i) {
        FieldIdMapEntry& e = map->entries[i];
        uint16_t flags = 0;
        int s = DocReadU16(&flags);
        if (s == 0) s = DocReadU32(&e.sourceId);
        if (s == 0) s = DocReadU32(&e.targetId);
        if (s != 0) return s;
        e.flags = flags;
    }
    return 0;
}

// The top byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// as an int would run into the sign bit.
uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The old blocks' two format words: form 1 kept the separator in the low
// byte of the first and the names-line flag in the second.
void OldFormatWords(FormatOptions* options, uint32_t typeCode, const uint8_t* words) {
    // For a text type a first word of 0x3B becomes the separator ';' and the second word goes to
    // textWord2. For other types both words are kept as they are.
    const uint32_t a = GetU32(words), b = GetU32(words + 4);
    if (FormatFormOf(typeCode) == FormatForm::kTextOptions) {
        options->separator = static_cast<uint8_t>(a & 0xFF);
        options->textWord1 = 0;
        options->textWord2 = b;
    } else {
        options->words[0] = a;
        options->words[1] = b;
    }
}

void OldPath(TransferLocation* location, const uint8_t* bytes, size_t n) {
    // The field may be filled to its end without a terminator, so the length is bounded by the
    // field and by kPathMax, and the terminator is added here.
    const size_t len = strnlen(reinterpret_cast<const char*>(bytes), std::min(n, kPathMax));
    std::memcpy(location->tableSpec.name, bytes, len);
    location->tableSpec.name[len] = 0;
}

// Type code (converted), connection position and type index of an old block.
int OldLocation(TransferLocation* location, const uint8_t* typeAndConnection) {
    // The code is converted before the lookup, which knows current codes only, and before
    // OldFormatWords and the entry readers choose their form from it.
    location->typeCode = ConvertOldTypeCode(GetU32(typeAndConnection));
    location->storedConnection = GetU32(typeAndConnection + 4);
    location->tableSpec.typeIndex = TypeIndexOfCode(location->typeCode);
    return location->tableSpec.typeIndex == schema::kSourceNoType ? kParamsUnknownType : 0;
}

// Fixed-length entries of the old forms: u32 count, then the 45-byte
// entries as the engine lays them out.
int ReadOldFixedEntries(FormatOptions* options, uint32_t typeCode, uint32_t version) {
    // Answers 0 without touching the stream where no such entries were stored. Reading a count
    // there would take the first bytes of the part that follows.
    if (version < kVersionOldFixedFields || FormatFormOf(typeCode) != FormatForm::kFixedLength) return 0;
    uint32_t count = 0;
    if (int s = DocReadU32(&count)) return s;
    if (count == 0) return 0;
    // These entries are read straight into the array as one run of bytes, so the room needed is
    // the full size of an entry, not the 14-byte minimum of the current form.
    if (uint64_t{count} * sizeof(FixedLengthFieldRecord) > Left()) return kDocShortRead;
    options->fixedFields = AllocFixedLengthFieldInfo(count);
    if (!options->fixedFields) return kParamsNoMemory;
    options->fixedCount = count;
    return DocReadAll(options->fixedFields, static_cast<uint32_t>(sizeof(FixedLengthFieldRecord) * count));
}

// The source table's fields: a u16 count and the field records of the TABLE
// section.
int ReadSourceFields(ImportParams* params, DocumentRecord* doc, uint32_t version) {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    // A field record takes well over 8 bytes: a count beyond that lies.
    if (uint32_t{count} * 8 > Left()) return kDocShortRead;
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (count + 1u))));
    if (!fields) return kParamsNoMemory;
    std::memset(static_cast<void*>(fields), 0, sizeof(FieldRecord) * (count + 1u));
    TableRecord& t = params->sourceTable;
    t.fields = fields;
    t.fieldCount = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // The field is counted before it is read, so one that fails halfway is still reached when
        // the record is freed. The zeroed array makes the untouched members of such a field empty.
        t.fieldCount = static_cast<uint16_t>(i + 1);
        if (int s = schema::DocReadTableSubRecord(doc, &fields[i], version)) return s;
        // The links are set by position here, as in ImportParamsSetTable: the field at index 1
        // gets 0x10002, whatever order or ids it had in its table.
        fields[i].remapId = MakeFieldId(1, static_cast<uint16_t>(i + 1));
        fields[i].copyMark = fields[i].remapId;
    }
    return 0;
}

// An old import block: the map header (8), the path (260), type code and
// connection position (8), the two format words (8); the rest of the block
// was working state. Then the entries, the fixed-length entries and the
// source table.
int ReadOldImport(ImportParams* params, DocumentRecord* doc, uint32_t version) {
    // Offsets in the block: options at 0, key count at 4, entry count at 6, path at 8, type code
    // at 268, connection at 272, format words at 276. What follows byte 284 is read and ignored.
    uint8_t block[kOldImportSize];
    if (int s = DocReadAll(block, sizeof block)) return s;
    params->map.options = GetU32(block);
    params->map.keyCount = GetU16(block + 4);
    const uint16_t count = GetU16(block + 6);
    OldPath(&params->source, block + 8, 260);
    // An unknown type is noted and reported at the end, so that the entries and source fields are
    // still read into the record.
    const int typeStatus = OldLocation(&params->source, block + 268);
    OldFormatWords(&params->format, params->source.typeCode, block + 276);
    int s = ReadOldEntries(&params->map, count);
    if (s == 0) s = ReadOldFixedEntries(&params->format, params->source.typeCode, version);
    if (s != 0) return s;
    // From this version on, the fields follow directly after a count. Before it, a whole table
    // record with a header of its own follows, so the fields get their links in the loop below.
    if (version >= kVersionOldTableRecord) {
        s = ReadSourceFields(params, doc, version);
    } else {
        uint32_t length = 0;
        uint16_t type = 0;
        s = DocReadRecordHeader(&length, &type);
        if (s == 0) s = docio::DocReadTableRecord(doc, &params->sourceTable, length, version);
        params->sourceTable.tableId = 1;
        for (uint16_t i = 0; s == 0 && params->sourceTable.fields && i < params->sourceTable.fieldCount; ++i) {
            params->sourceTable.fields[i].remapId = MakeFieldId(1, static_cast<uint16_t>(i + 1));
            params->sourceTable.fields[i].copyMark = params->sourceTable.fields[i].remapId;
        }
    }
    // A failed read outranks the unknown type, because then the record is incomplete as well.
    return s != 0 ? s : typeStatus;
}

// An old export block: the stored u16, the option word, the map header (8),
// the path (144), type code and connection position (8), the two format
// words (8). Then the entries and the fixed-length entries.
int ReadOldExport(ExportParams* params, uint32_t version) {
    // Offsets in the block: stored word at 0, options at 2, map options at 6, key count at 10,
    // entry count at 12, path at 14, type code at 158, connection at 162, format words at 166, 174
    // bytes in all.
    uint8_t block[kOldExportSize];
    if (int s = DocReadAll(block, sizeof block)) return s;
    params->storedWord = GetU16(block);
    params->options = GetU32(block + 2);
    params->map.options = GetU32(block + 6);
    params->map.keyCount = GetU16(block + 10);
    const uint16_t count = GetU16(block + 12);
    OldPath(params->target.get(), block + 14, 144);
    const int typeStatus = OldLocation(params->target.get(), block + 158);
    OldFormatWords(params->format.get(), params->target->typeCode, block + 166);
    int s = ReadOldEntries(&params->map, count);
    if (s == 0) s = ReadOldFixedEntries(params->format.get(), params->target->typeCode, version);
    return s != 0 ? s : typeStatus;
}

}  // namespace

uint32_t ImportParamsStoredSize(const ImportParams* params) {
    if (!params) return 4;
    // A map without entries is sized as if its count were 0. A missing record takes just the 4
    // bytes of its zero size word.
    uint32_t size = 4 + schemaops::FieldMapStoredSize(params->map.entries ? params->map.count : 0);
    size += LocationStoredSize(params->source);
    size += FormatOptionsStoredSize(params->format, FormatFormOf(params->source.typeCode));
    size += 2;
    const TableRecord& t = params->sourceTable;
    for (uint16_t i = 0; i < StoredFieldCount(t); ++i)
        size += docrecords::FldRecordSize(&t.fields[i], docrecords::FieldLayout::kCurrent);
    return size;
}

int ImportParamsWrite(const ImportParams* params) {
    if (!params) return DocWriteU32(0);
    // The size word marks the kind of record and is not its length. Readers compare it with the
    // constant, so it has to stay the same even if a part grows.
    int s = DocWriteU32(kImportRecordSize);
    if (s == 0) s = schemaops::FieldMapWrite(params->map);
    if (s == 0) s = WriteLocation(params->source);
    if (s == 0) s = FormatOptionsWrite(params->format, FormatFormOf(params->source.typeCode));
    const TableRecord& t = params->sourceTable;
    if (s == 0) s = DocWriteU16(StoredFieldCount(t));
    for (uint16_t i = 0; s == 0 && i < StoredFieldCount(t); ++i)
        s = docrecords::FldWriteRecord(&t.fields[i], i, docrecords::FieldLayout::kCurrent);
    return s;
}

// On failure out may hold a partly filled record, which the caller still has to pass to
// ImportParamsFree. A status of 0 with no record means that the step was stored without
// parameters.
int ImportParamsRead(std::unique_ptr<ImportParams>* out, DocumentRecord* doc, uint32_t version) {
    out->reset();
    uint32_t size = 0;
    if (int s = DocReadU32(&size)) return s;
    if (size == 0) return 0;
    const bool current = version >= kVersionParamRecords && size == kImportRecordSize;
    const bool old = version < kVersionOldFormsEnd && size == kOldImportSize;
    // Version and size have to agree. A current size word in a file from before these forms is
    // refused, and so is an old block in a later file.
    if (!current && !old) return kParamsMalformed;
    *out = ImportParamsCreate(doc ? doc->segment : 0);
    ImportParams* params = out->get();
    if (old) return ReadOldImport(params, doc, version);
    int s = schemaops::FieldMapRead(&params->map);
    // An unknown type ends the read here, with the options and source fields left unread. An
    // export in the same position reads on to its end.
    if (s == 0) s = ReadLocation(&params->source, version);
    if (s == 0) s = FormatOptionsRead(&params->format, FormatFormOf(params->source.typeCode));
    if (s == 0) s = ReadSourceFields(params, doc, version);
    return s;
}

namespace {

// Exports keep their options in form 3 for fixed-length text, else form 1.
FormatForm ExportForm(uint32_t typeCode) {
    // An export to a driver's type or to an unknown one uses the 9-byte text form, where an import
    // of the same type would use two words. Size, write and read of exports must all go through
    // here.
    return FormatFormOf(typeCode) == FormatForm::kFixedLength ? FormatForm::kFixedLength : FormatForm::kTextOptions;
}

}  // namespace

uint32_t ExportParamsStoredSize(const ExportParams* params) {
    if (!params) return 4;
    // The size word, the stored word, the options and the location's size word, 14 bytes. The 4
    // added further down are the size word of the format options.
    uint32_t size = 4 + 2 + 4 + 4;
    if (params->target) size += LocationStoredSize(*params->target);
    size += 4;
    if (params->format) {
        const uint32_t type = params->target ? params->target->typeCode : kDefaultTypeCode;
        size += FormatOptionsStoredSize(*params->format, ExportForm(type));
    }
    return size + schemaops::FieldMapStoredSize(params->map.entries ? params->map.count : 0);
}

int ExportParamsWrite(const ExportParams* params) {
    if (!params) return DocWriteU32(0);
    int s = DocWriteU32(kExportRecordSize);
    if (s == 0) s = DocWriteU16(params->storedWord);
    if (s == 0) s = DocWriteU32(params->options);
    // The word says whether a location follows: 0 for none, otherwise a fixed value that is not
    // the length of the bytes behind it.
    if (s == 0) s = DocWriteU32(params->target ? kLocationSize : 0);
    if (s == 0 && params->target) s = WriteLocation(*params->target);
    if (s == 0) s = DocWriteU32(params->format ? kFormatOptionsSize : 0);
    // Without a target the default type code picks the form. ExportParamsRead makes the same
    // choice, since nothing in the stream names the form.
    const uint32_t type = params->target ? params->target->typeCode : kDefaultTypeCode;
    if (s == 0 && params->format) s = FormatOptionsWrite(*params->format, ExportForm(type));
    if (s == 0) s = schemaops::FieldMapWrite(params->map);
    return s;
}

int ExportParamsRead(std::unique_ptr<ExportParams>* out, uint32_t version) {
    out->reset();
    uint32_t size = 0;
    if (int s = DocReadU32(&size)) return s;
    if (size == 0) return 0;
    const bool current = version >= kVersionParamRecords && size == kExportRecordSize;
    const bool old = version < kVersionOldFormsEnd && size == kOldExportSize;
    if (!current && !old) return kParamsMalformed;
    *out = ExportParamsCreate();
    ExportParams* params = out->get();
    if (old) return ReadOldExport(params, version);
    uint32_t locationSize = 0, formatSize = 0;
    int s = DocReadU16(&params->storedWord);
    if (s == 0) s = DocReadU32(&params->options);
    if (s == 0) s = DocReadU32(&locationSize);
    if (s != 0) return s;
    if (locationSize != 0 && locationSize != kLocationSize) return kParamsMalformed;
    int typeStatus = 0;
    if (locationSize == 0) {
        // ExportParamsCreate has made a target, so a stored absence is restored by removing it
        // again. The format is treated the same way below.
        params->target.reset();
    } else {
        s = ReadLocation(params->target.get(), version);
        // An unknown type still lets the rest be read in form 1.
        if (s == kParamsUnknownType) typeStatus = s;
        else if (s != 0) return s;
    }
    if ((s = DocReadU32(&formatSize))) return s;
    if (formatSize != 0 && formatSize != kFormatOptionsSize) return kParamsMalformed;
    if (formatSize == 0) {
        params->format.reset();
    } else {
        const uint32_t type = params->target ? params->target->typeCode : kDefaultTypeCode;
        if ((s = FormatOptionsRead(params->format.get(), ExportForm(type)))) return s;
    }
    s = schemaops::FieldMapRead(&params->map);
    // The unknown type noted earlier is reported once everything has been read, so the caller gets
    // a full record along with the status. A failed read goes first.
    return s != 0 ? s : typeStatus;
}

// ---- Connections of stored steps ------------------------------------------------

void LocationStepConnection(TransferLocation* location, StepConnections* connections, int direction) {
    if (!location) return;
    if (direction == kConnectionsBeforeWrite) {
        // Set to 0 before anything is decided, so a step without a connection, or one that finds
        // the table full, does not store a position left from an earlier save.
        location->storedConnection = 0;
        EngineConnectionRecord* c = location->tableSpec.connection;
        if (!c) return;
        auto& table = connections->table;
        // Connections are matched by address, so steps that share one also share its position. A
        // full table stops new connections only; one already in it is still found.
        auto found = std::find(table.begin(), table.end(), c);
        if (found == table.end()) {
            if (table.size() >= kMaxStoredConnections) return;
            table.push_back(c);
            found = table.end() - 1;
        }
        // One more than the index, because 0 stands for no connection: the first entry in the
        // table is stored as 1.
        location->storedConnection = static_cast<uint32_t>(found - table.begin() + 1);
        return;
    }
    // A position of 0, one beyond the count, or a missing list gives a null connection. With 128
    // records, 128 takes index 127 and 200 takes none.
    const uint32_t n = location->storedConnection;
    location->tableSpec.connection =
        n >= 1 && n <= connections->readCount && connections->read ? connections->read[n - 1] : nullptr;
    // The position has a meaning only between mapping and file, so it is cleared once the pointer
    // has been resolved.
    location->storedConnection = 0;
}

void ImportStepConnection(ImportParams* params, StepConnections* connections, int direction) {
    if (params) LocationStepConnection(&params->source, connections, direction);
}

void ExportStepConnection(ExportParams* params, StepConnections* connections, int direction) {
    if (params) LocationStepConnection(params->target.get(), connections, direction);
}

// Before a write the table fills in the order of the steps, imports first, so the positions are
// valid only for this table. The records read back must be in the same order when the steps are
// resolved.
void DocMapStepConnections(const StepRecords& steps, StepConnections* connections, int direction) {
    for (ImportParams* p : steps.imports) ImportStepConnection(p, connections, direction);
    for (ExportParams* p : steps.exports) ExportStepConnection(p, connections, direction);
}

// ---- Ids ----------------------------------------------------------------------------

bool ExportParamsRemapIds(const DocumentRecord* doc, ExportParams* params) {
    // In an export the document's own fields are the sources of the map, so that side is remapped.
    // A missing record has nothing to remap and counts as success.
    return !params || schemaops::FieldMapRemapIds(doc, &params->map, schemaops::kMapSourceSide);
}

// In an import the document's fields are the targets. The source side refers to the stored source
// table, whose ids are numbered by position, and is left alone.
bool ImportParamsRemapIds(const DocumentRecord* doc, ImportParams* params) {
    return !params || schemaops::FieldMapRemapIds(doc, &params->map, schemaops::kMapTargetSide);
}

}  // namespace transfer
