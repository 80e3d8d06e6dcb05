// Reading a document file: version checks, the sections or the flat record
// sequence, the record dispatcher, the login, packed tables, the
// conversion question and the messages of a failed load.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "calc_order.h"
#include "conn_open.h"
#include "conn_record.h"
#include "doc_file.h"
#include "doc_internal.h"
#include "doc_layout.h"
#include "docinfo.h"
#include "document_io.h"
#include "error_report.h"
#include "field_record.h"
#include "format_records.h"
#include "ghost_table.h"
#include "joins.h"
#include "neighbours.h"
#include "normtable.h"
#include "platform/vlmrans1.h"
#include "privileges.h"
#include "qengine.h"
#include "revision.h"
#include "schema.h"
#include "table_files.h"
#include "table_helpers.h"
#include "script_storage.h"
#include "table_record.h"
#include "view_list.h"
#include "vlmrexpr.h"

namespace docio {

using namespace docfile;

namespace {

// Errors of a load and what they show.
constexpr int kErrNoMemory = 1;
constexpr int kErrDamaged = 2;
// The openTable hook uses the same value 3 for a cancelled table, and MessageFor turns it into 0,
// so that no further message follows.
constexpr int kErrQuiet = 3;
constexpr int kErrTooNew = 4;
constexpr int kErrLogin = 5;
constexpr int kErrUnreadable = -1;  // not a document file, or one damaged past reading
constexpr int kErrNoDesignRight = 33042;

// Set in optionBits when DOCINFO is read, and cleared by ReadDocument once the records are done,
// also when they failed.
constexpr uint16_t kOptionReading = 0x2000;
constexpr uint32_t kPrivLoginRequired = 0x02;

constexpr int kMsgReadOnly = -9899;
constexpr int kMsgWriteRefused = -9900;
constexpr int kMsgUnpackFailed = -9989;
constexpr int kMsgTableMissing = -9996;
constexpr int kMsgTableFailed = -9995;
constexpr int kMsgConvert = 55545;
constexpr int kMsgConvertReport = 55717;

// The working state of one load, passed through all its steps. The root pointer carries no
// reference of its own: ReadRecords hands the storage to the file context, so root can be used
// only until ReadDocument resets that context.
struct LoadState {
    DocumentRecord* doc = nullptr;
    IStorage* root = nullptr;
    uint32_t version = kVersionMissing;
    uint32_t openFlags = 0;
    // Set once DOCINFO has been applied in full; until then the dispatcher refuses every record
    // that depends on its counts.
    bool docInfoSeen = false;
    bool calcRead = false;
    bool variableRead = false;
    bool endFlag = false;
    bool skipped = false;  // the last record went unread (no owner)
    // Tells AfterRecord to leave out the check of the record's end. It is also set where another
    // reader did take the record and checks the end itself.
    uint16_t tablesRead = 0;
    // The number of entries allocated for formats, while formatCount in the document counts those
    // already read.
    uint16_t formatsAnnounced = 0;
    uint16_t connectionCapacity = 0;
    std::string realPath;  // where the file was read from
};

// The path DOCINFO recorded, while the load that read it runs, when it
// differs from where the file was read.
std::string& StoredPathOfLoad() {
    // The string outlives the load and is emptied when the next one starts, so a pointer from
    // DocLoadStoredPath must not be kept across loads.
    static std::string path;
    return path;
}

// Translates a load status into the message to show, with 0 for none. A status without a case of
// its own ends in the default, so a new error needs a case here to get its own message.
int MessageFor(int error) {
    switch (error) {
        case kErrNoMemory: return 32800;
        case kErrDamaged: return 32769;
        case kErrTooNew: return -9992;
        case kErrLogin: return -9986;
        case kErrNoDesignRight: return 33042;
        case -9985: return -9985;
        case -2: return -9999;
        case kErrUnreadable: return -10000;
        case kErrQuiet: return 0;  // shown already, or cancelled
        // Any other status of the file's reading (a record cut short): the
        // file is no document or a damaged one, and the message says so.
        default: return -10000;
    }
}

// Callback for ConnReadRecord: searches the engine's type list for an exact display name. An
// unknown name, a null name or an engine without a list gives 0.
uint32_t TypeCodeByName(const char* name, void*) {
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; name && link.types && i < link.typeCount; ++i)
        if (std::strcmp(link.types[i].displayName, name) == 0) return link.types[i].typeCode;
    return 0;
}

uint32_t ConnectionDataSize(uint32_t typeCode, void*) { return docrecords::ConnDataSize(typeCode); }

uint32_t CurrentPreference(int number) {
    // The schema's reader is the program's settings (or a test's).
    schema::PreferenceReader reader = schema::SetPreferenceReader(nullptr);
    // Swapping is the way to get at the installed reader: the call above returned it and left none
    // in place, so it has to be put back before it is used.
    schema::SetPreferenceReader(reader);
    return reader ? reader(number, 0) : 0;
}

// ---- DOCINFO -----------------------------------------------------------------------------

bool GrowTables(DocumentRecord* doc, uint16_t count) {
    // A document without tables still gets one slot with a record in it, although tableCount
    // becomes 0.
    const uint16_t slots = count ? count : 1;
    auto* tables = static_cast<TableRecord**>(SubAlloc(schema::kZeroFill, sizeof(TableRecord*) * slots, doc->segment));
    if (!tables) return false;
    // Slot 0 can exist while tableCount is 0, so it is carried over apart from the loop, which
    // starts at 1.
    tables[0] = doc->tables ? doc->tables[0] : nullptr;
    for (uint16_t i = 1; doc->tables && i < doc->tableCount && i < slots; ++i) tables[i] = doc->tables[i];
    for (uint16_t i = 0; i < slots; ++i) {
        if (tables[i]) continue;
        tables[i] = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
        if (!tables[i]) {
            for (uint16_t k = 0; k < slots; ++k)
                if (!doc->tables || k >= doc->tableCount || tables[k] != doc->tables[k]) schema::DocHeapFree(tables[k]);
            schema::DocHeapFree(tables);
            return false;
        }
    }
    for (uint16_t i = 0; i < slots; ++i) {
        // Table ids count from 1: the record in slot 0 is table 1. A recordCount of -1 means not
        // known, until OpenTables asks the engine.
        tables[i]->tableId = static_cast<uint16_t>(i + 1);
        tables[i]->recordCount = -1;
    }
    // Only the old pointer array goes; the records carried over live on in the new one.
    schema::DocHeapFree(doc->tables);
    doc->tables = tables;
    doc->tableCount = count;
    return true;
}

// Applies the document-wide record that sizes everything read later. Tables, formats and
// connections get their room here, and the readers of those records then fill it slot by slot and
// refuse any record beyond it.
int ReadDocInfoRecord(LoadState& st, uint32_t length) {
    DocumentRecord* doc = st.doc;
    if (st.docInfoSeen) return kErrDamaged;  // the counts are given once
    docrecords::DocInfo info{};
    if (int s = docrecords::DocInfoRead(length, st.version, &info)) return s;
    docrecords::DocInfoApplyLoadRules(&info, st.version, CurrentPreference);
    // The length comes from the file and is used for the copy below, so it may not exceed the
    // document's password field.
    if (info.passwordLength > sizeof doc->password) return kDocReadError;
    if (!GrowTables(doc, info.tableCount)) return kErrNoMemory;
    // Formats and connections are counted again as their records arrive.
    formats::FormatFreeList(doc);
    if (info.formatCount) {
        doc->formatList = SubAlloc(schema::kZeroFill, sizeof(formats::FormatEntry) * info.formatCount, doc->segment);
        if (!doc->formatList) return kErrNoMemory;
    }
    st.formatsAnnounced = info.formatCount;
    // The count starts again at 0 and ReadFormat raises it, so it covers only the entries that
    // hold a finished format.
    doc->formatCount = 0;
    DocFreeStoredConnections(doc);
    // Room for one connection per table beyond the stated number. The sum is capped to fit 16
    // bits: 65530 connections and 10 tables give 65540, which becomes 65535.
    st.connectionCapacity = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, info.connectionCount + info.tableCount));
    if (st.connectionCapacity) {
        doc->connectionList = dallocGFixed(sizeof(docrecords::StoredConnection) * st.connectionCapacity);
        if (!doc->connectionList) return kErrNoMemory;
    }
    // Joins are counted by the dispatcher as their records arrive, whereas the view count is taken
    // from DOCINFO as it stands.
    doc->joinCount = 0;
    doc->viewCount = info.viewCount;
    doc->oldMacroCount = info.macroCount;
    doc->findCount = 0;  // finds are read by their owner
    std::memcpy(doc->viewKindCounters, info.viewKinds, sizeof info.viewKinds);
    doc->documentWords[0] = info.documentWord;
    doc->optionBits = info.optionWord | kOptionReading;
    doc->flags = info.optionDword;
    doc->currentViewNumber = info.currentView;
    doc->currentFindNumber = info.findNumber;
    // The document goes by its stored path (option 0x1000) or by where it
    // was read; a differing stored path tells the table opening it moved.
    const bool differs = docrecords::DocInfoApplyPathRule(info, st.realPath.c_str(), doc->name, sizeof doc->name);
    // An empty string means that the file was read from where it was saved, or that no load has
    // recorded anything else.
    StoredPathOfLoad() = differs ? info.path : "";
    doc->passwordLength = info.passwordLength;
    std::memset(doc->password, 0, sizeof doc->password);
    std::memcpy(doc->password, info.password, info.passwordLength);
    std::memset(info.password, 0, sizeof info.password);
    st.tablesRead = 0;
    st.docInfoSeen = true;
    return 0;
}

// ---- The dispatcher ----------------------------------------------------------------------

const char* OwnerSection(uint16_t type) {
    // Types without a section give null, for which DocGetSectionOwner finds no owner, so ToOwner
    // passes over the record.
    switch (type) {
        case kRecLayout: case kRecLayoutPage: case kRecLayoutObject: return kView;
        case kRecFind: return kFind;
        case kRecFontTable: return kFont;
        case kRecOldMacro: case kRecOlderMacro: case kRecMacro: return kMacro;
        case kRecMenu: return kMenu;
        case kRecExDocInfo: return kExDocInfo;
        case kRecOldStyle: case kRecStyle: return kStyle;
        case kRecSendKey: return kSendKey;
        default: return nullptr;
    }
}

int ToOwner(LoadState& st, uint16_t type, uint32_t length, uint32_t recordId, uint32_t changeCount) {
    const DocSectionOwner* owner = DocGetSectionOwner(OwnerSection(type));
    // A section whose owner is not installed does not fail the load; its records are left unread.
    if (!owner || !owner->read) {
        st.skipped = true;
        return 0;
    }
    st.skipped = true;  // the owner checks its own record
    return owner->read(st.doc, type, length, st.version, recordId, changeCount);
}

// A table record is placed by its position, not by anything it says about its target. With two
// tables, the first two records fill them; a third goes to the calculation table in versions up to
// kVersionCalcTableRecord, or else to the variable table from kVersionVariableTable on. A record
// left without a target means damage.
int ReadTable(LoadState& st, uint32_t length) {
    DocumentRecord* doc = st.doc;
    TableRecord* target = nullptr;
    if (st.tablesRead < doc->tableCount) {
        target = doc->tables[st.tablesRead];
        ++st.tablesRead;
    } else if (!st.calcRead && st.version <= kVersionCalcTableRecord) {
        target = doc->calcTable;
        st.calcRead = true;
    } else if (!st.variableRead && st.version >= kVersionVariableTable) {
        target = doc->variableTable;
        st.variableRead = true;
    } else {
        return kErrDamaged;
    }
    st.skipped = true;  // the table reader checks the record's end
    const int s = DocReadTableRecord(doc, target, length, st.version);
    if (target == doc->calcTable || target == doc->variableTable) {
        // Set after the read, so that these two tables carry the markers for no engine table and
        // no data source whatever the reader put there, even when it failed.
        target->engineTable = kNoEngineTable;
        target->thirdEngineWord = kNoDataSource;
    }
    return s;
}

int ReadConnection(LoadState& st, uint16_t type, uint32_t length) {
    DocumentRecord* doc = st.doc;
    // Checked before the list is indexed; with a capacity of 0 the list is null and the first
    // record already stops here.
    if (doc->connectionCount >= st.connectionCapacity) return kErrDamaged;
    const docrecords::ConnReadContext context{docrecords::kConnSeparatorText, TypeCodeByName, ConnectionDataSize,
                                              nullptr};
    auto* list = static_cast<docrecords::StoredConnection*>(doc->connectionList);
    docrecords::StoredConnection* record = &list[doc->connectionCount];
    const int s = docrecords::ConnReadRecord(type, length, st.version, context, record);
    ++doc->connectionCount;  // freed with the list even when the read failed
    if (s != 0) return s;
    // The engine's connection, logged in when a table first needs it.
    return docrecords::ConnMakeFromRecord(record);
}

int ReadFormat(LoadState& st, uint32_t length) {
    DocumentRecord* doc = st.doc;
    if (doc->formatCount >= st.formatsAnnounced) return kErrDamaged;
    auto* entries = formats::FormatEntries(doc);
    const int s = formats::FmtReadRecord(doc, length, st.version, &entries[doc->formatCount]);
    if (s != 0) return s;
    // The reader can report success and still leave no blob, which is treated as lack of memory.
    if (!entries[doc->formatCount].blob) return kErrNoMemory;
    // The count rises only for a complete entry, unlike the connection count, which includes a
    // failed one.
    ++doc->formatCount;
    return 0;
}

// Find and macro records are refused from kVersionRefusedFirst to kVersionRefusedLast, both
// included. One such record ends the whole load as damaged.
bool MacroRefused(uint16_t type, uint32_t v) {
    return (type == kRecFind || type == kRecOldMacro || type == kRecOlderMacro || type == kRecMacro) &&
           v >= kVersionRefusedFirst && v <= kVersionRefusedLast;
}

// Routes one record, whose header has been read, to the code that reads it. The status goes back
// to the caller together with st.skipped, and both have to pass through AfterRecord.
int DispatchDocRecord(LoadState& st, uint32_t length, uint16_t type, uint32_t recordId, uint32_t changeCount) {
    DocumentRecord* doc = st.doc;
    const uint32_t v = st.version;
    st.skipped = false;
    // Types past the last known one are passed over, not treated as damage.
    if (type > kLastRecordType) {
        st.skipped = true;
        return 0;
    }
    if (MacroRefused(type, v)) return kErrDamaged;
    // Every record but the version mark needs the counts DOCINFO gives.
    if (!st.docInfoSeen && type != kRecDocInfo && type != kRecVersion && type != kRecEnd) return kErrDamaged;
    switch (type) {
        case kRecEnd:
            // Ends the record loop of ReadFlat, or the loop over the current section's directory.
            st.endFlag = true;
            return 0;
        case kRecDocInfo:
            return ReadDocInfoRecord(st, length);
        case kRecTable:
            return ReadTable(st, length);
        case kRecJoin: {
            const int s = joins::JoinReadRecord(doc, length, v);
            if (s == 0) ++doc->joinCount;
            return s;
        }
        case kRecVersion: {
            // Once DOCINFO has been read under one version, a later mark is ignored, so the rest
            // of the file is read under that same version.
            if (st.docInfoSeen) {
                st.skipped = true;
                return 0;
            }
            uint32_t stated = 0;
            if (int s = DocReadU32(&stated)) return s;
            if (stated > kVersionFlatWritten) return kErrTooNew;
            // The version is held in three places, and all must change together: this state for
            // the dispatcher, the file context for the low-level readers, and the document itself.
            st.version = stated;
            DocContext().fileVersion = stated;
            doc->formatVersion = stated;
            if (stated >= kVersionOldFileMark) DocResetSharedState(doc);
            else doc->forceFullSave = 1;
            return 0;
        }
        case kRecOldConnection:
        case kRecConnection:
            return ReadConnection(st, type, length);
        case kRecFormat:
            return ReadFormat(st, length);
        case kRecStyle:
            // In this single version the style record type carries the old norm table; in the
            // other versions before kVersionStyles such a record is passed over.
            if (v == kVersionStyleNormTable) return docrecords::NormTableReadOld(doc, length);
            if (v < kVersionStyles) {
                st.skipped = true;
                return 0;
            }
            return ToOwner(st, type, length, recordId, changeCount);
        case kRecOldStyle:
            if (v > 0x80000103u) return kErrDamaged;
            if (v < kVersionStyles) {
                st.skipped = true;
                return 0;
            }
            return ToOwner(st, type, length, recordId, changeCount);
        case kRecExDocInfo:
            // Extended document information reaches its owner only when the source is a compound
            // file.
            if (!st.root) {
                st.skipped = true;
                return 0;
            }
            return ToOwner(st, type, length, recordId, changeCount);
        case kRecGhostTable:
            return schema::CalcInstanceReadRecord(doc, length);
        case kRecOldNormTable:
            return docrecords::NormTableReadOld(doc, length);
        case kRecNormTable:
            return docrecords::NormTableRead(doc, length, v);
        case kRecCalcField:
            return kErrDamaged;  // read by the CALCTABLE section reader
        // OwnerSection names a section for the two layout types, yet they stop here and are not
        // handed to its owner as records of their own.
        case kRecLayoutPage:
        case kRecLayoutObject:
        case kRecUnused:
            st.skipped = true;
            return 0;
        default:
            return ToOwner(st, type, length, recordId, changeCount);
    }
}

// A record read by this code must end where its length says.
int AfterRecord(LoadState& st, int status) {
    // An error goes through unchanged, since the position within a record that failed says nothing
    // about its length.
    if (status != 0 || st.skipped) return status;
    return DocCheckRecordComplete();
}

// ---- Sections and the flat sequence ---------------------------------------------------------

int ReadCalcSection(LoadState& st) {
    int s = docrecords::DocReadCalcTable(st.doc, st.version);
    if (s != 0) return s;
    // Has to come before the directory is read, because that opens the same section again.
    DocReleaseSection();  // the reader holds the section open
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    s = DocReadSectionDirectory(kCalcTable, &count, &entries);
    if (s == 0) s = DocKeepLoadedDirectories(st.doc, entries, count, kCalcTable);
    // The directory array is freed here on success and on failure alike.
    delete[] entries;
    return s;
}

int ReadDocSection(LoadState& st, const char* name) {
    // Files up to this version are read without a norm table section, so its absence is not an
    // error.
    if (std::strcmp(name, kNormTable) == 0 && st.version <= kVersionNormSection) return 0;
    if (std::strcmp(name, kCalcTable) == 0) return ReadCalcSection(st);
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    int s = DocReadSectionDirectory(name, &count, &entries);
    // Each directory entry names a stream, and one record is read from it. An error or an end
    // record stops the walk.
    for (uint16_t i = 0; s == 0 && i < count && !st.endFlag; ++i) {
        s = DocOpenRecordStream(entries[i].recordId);
        uint32_t length = 0;
        uint16_t type = 0;
        if (s == 0) s = DocReadRecordHeader(&length, &type);
        if (s == 0) s = AfterRecord(st, DispatchDocRecord(st, length, type, entries[i].recordId, entries[i].changeCount));
    }
    // An empty record stream (a section written without records) ends nothing.
    st.endFlag = false;
    if (s == 0 && std::strcmp(name, kView) == 0) s = DocKeepLoadedDirectories(st.doc, entries, count, name);
    delete[] entries;
    return s;
}

int ReadSections(LoadState& st) {
    // The order matters: DOCINFO has to be read before the sections whose records need its counts,
    // or the dispatcher refuses them as damaged.
    for (const char* name : kSectionReadOrder)
        if (int s = ReadDocSection(st, name)) return s;
    DocResetSharedState(st.doc);
    return 0;
}

int ReadFlat(LoadState& st) {
    // Looking past an old connection record can already consume the header of the record that
    // follows. That header waits here and is used in the next round instead of reading another.
    docrecords::ConnPendingHeader pending{};
    for (;;) {
        uint32_t length = pending.payloadLength;
        uint16_t type = pending.type;
        int s = 0;
        if (!pending.present) s = DocReadRecordHeader(&length, &type);
        // Emptied in each round so that a waiting header is used once only.
        pending = docrecords::ConnPendingHeader{};
        if (s != 0) return s;
        if (length == 0 && type == 0) return 0;  // end of the data, or an end record
        // Flat records have no directory, hence the zeros for record id and change count.
        s = AfterRecord(st, DispatchDocRecord(st, length, type, 0, 0));
        if (s != 0 || st.endFlag) return s;
        // Old files follow a connection record with an unused type-8 one.
        if (type == kRecConnection || type == kRecOldConnection) s = docrecords::ConnSkipOldTail(st.version, &pending);
        if (s != 0) return s;
    }
}

// ---- After the records -----------------------------------------------------------------------

// Formulas are walked below (and later by the engine): code that is not
// whole operations is a damaged file.
int SetFormulaBaseTables(DocumentRecord* doc) {
    TableRecord* calc = doc->calcTable;
    for (uint16_t i = 0; calc && calc->fields && i < calc->fieldCount; ++i) {
        const uint8_t* formula = calc->fields[i].formula;
        if (formula && !exprCodeFits(FormulaCode(formula), bytes::Get16(formula + kFormulaCodeLengthAt)))
            return kErrDamaged;
    }
    // Formulas are changed only after the loop above has accepted them all, since finding the base
    // table walks their code. The table found goes into the first two bytes of the formula.
    for (uint16_t i = 0; calc && calc->fields && i < calc->fieldCount; ++i) {
        uint8_t* formula = calc->fields[i].formula;
        if (formula) bytes::Put16(formula, joins::FormulaBaseTable(doc, formula));
    }
    return 0;
}

int CheckJoins(DocumentRecord* doc) {
    // A join whose first side is marked unused is not checked. For the others both ids must lie
    // within the table count: with three tables, id 3 passes and id 4 is damage.
    for (const JoinRecord* j = doc->joins; j; j = j->next)
        if (j->sideA.tableId != kTableUnused && (j->sideA.tableId > doc->tableCount || j->sideB.tableId > doc->tableCount))
            return kErrDamaged;
    // Built after the ids have been checked, and only when there are joins at all.
    if (doc->joinCount && !joins::JoinBuildMatrix(doc)) return kErrNoMemory;
    return 0;
}

int Login(DocumentRecord* doc, IStorage* root, uint32_t openFlags, const char* login) {
    APrivileges* list = DocLoadPrivileges(doc, root);
    // Attached before any check, so that DocDiscard frees the list when the login fails.
    doc->privileges = list;
    // No privileges list means no login. With one, the user is checked when the list demands it or
    // when the caller passed kOpenCheckLogin.
    if (!list || !((list->flags & kPrivLoginRequired) || (openFlags & kOpenCheckLogin))) return 0;
    if (!CheckDocumentUser(doc, login)) return kErrLogin;
    // Only a caller that passed kOpenCheckLogin needs the design right; a login demanded by the
    // document alone does not ask for it.
    if ((openFlags & kOpenCheckLogin) && !PrivHasDesignRight(list, false)) return kErrNoDesignRight;
    return 0;
}

bool HasDataStorage(IStorage* root, IStorage** data) {
    return root && SUCCEEDED(root->OpenStorage(kDataStorage, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, data));
}

int UnpackTables(LoadState& st) {
    IStorage* data = nullptr;
    // A document without this storage keeps no tables in its file; it passes without
    // kDocOptionTablesKept being set.
    if (!HasDataStorage(st.root, &data)) return 0;
    int s = 0;
    // Collects the files unpacked so far, so that a failure at a later table can delete those of
    // the earlier ones too.
    std::vector<std::string> written;
    if (!(st.openFlags & kOpenKeepTables)) {
        for (uint16_t n = 1; s == 0 && n <= st.doc->tableCount; ++n)
            s = TblUnpackFiles(st.doc, data, nullptr, n, &written);
        if (s != 0) {
            DocGetIoHooks().showMessage(kMsgUnpackFailed, st.doc, st.doc->name, s);
            for (const std::string& f : written) DeleteFileA(f.c_str());
            // The message has been shown above, and this status keeps ReadDocument from showing
            // another.
            s = kErrQuiet;
        }
    }
    data->Release();
    // Also set when kOpenKeepTables left the tables packed: the bit tells where they are kept, not
    // whether they were unpacked.
    if (s == 0) st.doc->optionBits |= kDocOptionTablesKept;
    return s;
}

bool IsReportFile(const char* path) {
    const char* dot = std::strrchr(path, '.');
    // The rest of the path after its last dot must match in full, ignoring case: "SALES.RPT" is a
    // report, while "x.rpt/file" is not.
    return dot && (strcasecmp(dot, ".rpt") == 0 || strcasecmp(dot, ".nrp") == 0);
}

int AskConversion(LoadState& st, const char* path) {
    if (st.version >= kVersionFlatWritten) return 0;
    // With kOpenConvertQuietly the answer is Yes and the hook is not called.
    const bool yes = (st.openFlags & kOpenConvertQuietly) ||
                     DocGetIoHooks().askConvert(IsReportFile(path) ? kMsgConvertReport : kMsgConvert, path);
    // Declining ends the load without a message, and ReadDocument then destroys the document.
    if (!yes) return kErrQuiet;
    // From here on the document in memory counts as one of the current version: it is marked as
    // changed, and its next save has to be a full one.
    st.doc->changedFlags |= 0x01;
    st.version = kVersionCurrent;
    st.doc->formatVersion = kVersionCurrent;
    st.doc->forceFullSave = 1;
    return 0;
}

int OpenTables(LoadState& st) {
    const DocIoHooks& hooks = DocGetIoHooks();
    DocumentRecord* doc = st.doc;
    const bool ignore = st.openFlags & kOpenKeepTables;
    for (uint16_t i = 1; i <= doc->tableCount; ++i) {
        // Table numbers passed to the hook start at 1, the array at 0.
        TableRecord* t = doc->tables[i - 1];
        const int s = hooks.openTable(doc, i, st.openFlags);
        if (s != 0 && !ignore) {
            // All three outcomes return kErrQuiet: a cancelled table shows nothing, and the other
            // two show their own message naming the table.
            if (s == kErrQuiet) return kErrQuiet;
            if (s == kMsgTableMissing) hooks.showMessage(kMsgTableMissing, doc, t->displayName, 0);
            else hooks.showMessage(kMsgTableFailed, doc, t->displayName, s);
            return kErrQuiet;
        }
        // Reached with an error only under kOpenKeepTables; the table stays closed and its record
        // count is not asked for.
        if (s != 0) continue;
        if (TableIsOpen(t)) {
            if (!(st.openFlags & kOpenNoRecordCount)) {
                SlotWord count = 0;
                // The engine takes the address of the count as a plain word. If the call fails,
                // the count goes back to -1, not known.
                t->recordCount = XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(&count), 0) == 0
                                     ? static_cast<int32_t>(count)
                                     : -1;
            }
        }
    }
    // These two tables are not in the numbered list that the loop walks, so their record buffers
    // are made here.
    if (!schema::TblAllocRecordBuffer(doc->calcTable) || !schema::TblAllocRecordBuffer(doc->variableTable))
        return kErrQuiet;  // the buffer code has shown its message
    return 0;
}

void ShowFailure(DocumentRecord* doc, int error, const char* path) {
    const int message = MessageFor(error);
    if (message == 0) return;
    // The file's own fault: the message names it.
    const bool namesFile = error == kErrTooNew || message == MessageFor(kErrUnreadable);
    DocGetIoHooks().showMessage(message, doc, namesFile ? path : nullptr, 0);
}

}  // namespace

void DocDiscard(DocumentRecord* doc) {
    if (!doc) return;
    // What the load attached is freed first, because DocDestroy takes away the record that holds
    // the pointers, and the segment with it.
    DocFreeStoredConnections(doc);
    delete static_cast<APrivileges*>(doc->privileges);
    doc->privileges = nullptr;
    DocFreeKeptDirectories(doc);
    formats::FormatFreeList(doc);
    schema::DocDestroy(doc, 1);
}

namespace {

// Hands the source to the file context, settles the version as far as it is known, and reads all
// records. Each handle is nulled in the request once the context has it, so the caller's
// releaseSource does not release it again.
int ReadRecords(LoadState& st, DocOpenRequest* request) {
    DocFileContext& c = DocContext();
    if (request->root) {
        st.version = DocReadVersion(request->root);
        st.doc->formatVersion = st.version;
        st.doc->saveRevision = DocReadRevision(request->root);
        c.root = request->root;
        request->root = nullptr;  // the context releases it
        c.fileVersion = st.version;
        // A compound file of an unsectioned version holds the flat record sequence in a single
        // stream of its root, which ReadFlat then reads like a flat file.
        if (!IsSectionedVersion(st.version) && DocOpenRootRecordStream(kDocumentStream) != 0) return kErrDamaged;
    } else {
        if (!request->flatFile || request->flatFile == INVALID_HANDLE_VALUE) return -1;
        c.flatFile = request->flatFile;
        request->flatFile = nullptr;
        // A flat file starts with the version still missing; its version record sets the real one.
        c.fileVersion = st.version;
    }
    if (request->readOnly) DocGetIoHooks().showMessage(kMsgReadOnly, st.doc, request->path, 0);
    return st.root && IsSectionedVersion(st.version) ? ReadSections(st) : ReadFlat(st);
}

}  // namespace

const char* DocLoadStoredPath() { return StoredPathOfLoad().c_str(); }

int DocPrepareOpenRequest(const char* path, bool readOnly, DocOpenRequest* request) {
    if (!path || !request) return -1;
    *request = DocOpenRequest{};
    std::snprintf(request->path, sizeof request->path, "%s", path);
    request->readOnly = readOnly;
    // The content decides between the two kinds of file, not the extension.
    if (AnsStgIsStorageFile(path) == S_OK) {
        const HRESULT hr =
            AnsStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &request->root);
        if (SUCCEEDED(hr)) return 0;
        request->root = nullptr;
        // Only the status for a file in use is passed on; every other storage error becomes -1.
        return AnsStatusOf(hr, -1) == kDocInUse ? kDocInUse : -1;
    }
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    request->flatFile = h;
    return 0;
}

// Runs a load from the opened source to the finished document. Each step is skipped once error is
// set, so that the first failure decides the message, and all later failures meet in one place
// that shows it and destroys the document. Steps that need the storage come before the context is
// reset, and the tables are opened after it.
bool ReadDocument(DocOpenRequest* request, uint16_t segment, uint32_t openFlags, void** viewOut,
                  uint16_t* findNumberOut, DocumentRecord** document, const char* login) {
    if (viewOut) *viewOut = nullptr;
    if (findNumberOut) *findNumberOut = 0;
    if (!request || !document) return false;
    DocInstallFieldCodecs();
    // The source belongs to the load from here on, whatever happens.
    auto releaseSource = [request] {
        if (request->root) request->root->Release();
        if (request->flatFile && request->flatFile != INVALID_HANDLE_VALUE) CloseHandle(request->flatFile);
        request->root = nullptr;
        request->flatFile = nullptr;
    };
    const DocIoHooks& hooks = DocGetIoHooks();
    // Asked before any reading, so that keys pressed during a long load do not count. The answer
    // is used near the end, for the field ids.
    const bool modifier = hooks.modifierHeld && hooks.modifierHeld();
    DocumentRecord* doc = *document ? *document : schema::DocCreate(request->path, segment);
    if (!doc) {
        releaseSource();
        hooks.showMessage(MessageFor(kErrNoMemory), nullptr, nullptr, 0);
        return false;
    }
    DocResetContext();
    if (!DocReserveReadBuffer(256)) {
        releaseSource();
        hooks.showMessage(MessageFor(kErrNoMemory), doc, nullptr, 0);
        DocDiscard(doc);
        *document = nullptr;
        return false;
    }
    LoadState st;
    st.doc = doc;
    st.root = request->root;
    st.openFlags = openFlags;
    st.realPath = request->path;
    StoredPathOfLoad().clear();
    const std::string path = request->path;

    int error = ReadRecords(st, request);
    releaseSource();  // what the context did not take
    doc->optionBits &= static_cast<uint16_t>(~kOptionReading);
    // A source that ends properly before any DOCINFO, such as an empty sequence of records, reads
    // without an error but makes no document.
    if (error == 0 && !st.docInfoSeen) error = kErrDamaged;
    if (error == 0) error = DocFinishSectionOwners(doc, st.version);
    if (error == 0) error = SetFormulaBaseTables(doc);
    // The storage is still open here, because the file context holds it until the reset below.
    if (error == 0 && st.root) error = Login(doc, st.root, openFlags, login);
    if (error == 0 && st.root) DocLoadScriptStorage(doc, st.root);
    if (error == 0 && st.root && st.version > kVersionMaRevision) {
        // A missing or negative revision is stored as 0.
        const int64_t shared = DocReadMaRevision(st.root);
        doc->sharedRevision = shared > 0 ? static_cast<uint32_t>(shared) : 0;
    }
    // The placed instances were read with view numbers; the views are in.
    if (error == 0) docsupport::DocFixViewReferences(doc);
    if (error == 0) error = CheckJoins(doc);
    if (error == 0 && !(openFlags & kOpenRecordsOnly)) {
        // The kept bit read from DOCINFO is dropped, and UnpackTables sets it again only if the
        // file has a data storage.
        doc->optionBits = static_cast<uint16_t>((doc->optionBits | kDocOptionOpened) & ~kDocOptionTablesKept);
        error = UnpackTables(st);
        if (error == 0) error = AskConversion(st, path.c_str());
    }
    // Runs on failure too. After this line st.root must not be used.
    DocResetContext();  // closes the source and forgets the storages
    // Without an openTable hook the tables stay closed, and the stored connections remain with the
    // document until it is discarded.
    if (error == 0 && !(openFlags & kOpenRecordsOnly) && hooks.openTable) {
        error = OpenTables(st);
        // The live connections belong to the tables from now on.
        if (error == 0) DocFreeStoredConnections(doc);
        if (error == 0) hooks.askTableDates(doc);
    }
    // A document opened for its records only still has its old version here, as AskConversion did
    // not run for it. A modifier key held at the start asks for the same step in any version.
    if (error == 0 && (st.version < kVersionFlatWritten || modifier) && app::Neighbour().records)
        app::Neighbour().records->DocRemapFieldIds(doc, doc, 3);
    // Neither the calculation order nor the formulas' dependency flags are
    // stored: they are built from the formulas just read.
    if (error == 0 && !fields::DocRebuildFieldInfo(doc)) error = kErrNoMemory;
    if (error != 0) {
        // Comes before the document is destroyed, because the message hook is given the document.
        ShowFailure(doc, error, path.c_str());
        if (!*document || *document == doc) DocDiscard(doc);
        *document = nullptr;
        return false;
    }
    if (findNumberOut) *findNumberOut = doc->currentFindNumber;
    *document = doc;
    return true;
}

}  // namespace docio
