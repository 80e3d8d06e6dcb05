/*
 * Gives scripts a Document object over a DocumentRecord. What the record itself holds (name,
 * flags, counts, tables, joins) is read from it directly; the rest goes through one program-wide
 * set of callbacks, installed by SetScrDocumentServices and tested before each use. Dispatch
 * checks the class and sends property reads, property writes and calls to their own methods, which
 * pass ids they do not know to the shared handler. The schema methods act on the current document,
 * which need not be the wrapped one. Each wrapper is made with a globals object, and the two are
 * released together.
 */
#include "script_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "class_protocol.h"
#include "script_collection.h"
#include "script_doc_window.h"
#include "script_members.h"
#include "script_registry.h"
#include "script_table.h"
#include "script_view.h"

namespace app::script {

using namespace scriptengine;

namespace {

// Property ids overlap the method ids below: 40000 is kDocNumTables in a property message and
// kDocActivate in a call.
enum DocumentProperty : uint32_t {
    kDocNumTables = 40000,
    kDocTables = 40001,
    kDocNumJoins = 40002,
    kDocNumViews = 40003,
    kDocViews = 40004,
    kDocModified = 40005,
    kDocDescription = 40006,
    kDocAuthor = 40007,
    kDocKeywords = 40008,
    kDocCreateDate = 40009,
    kDocLastModified = 40010,
    kDocNumRevisions = 40011,
    kDocParent = 40012,
    kDocName = 40013,
    kDocNamedFindSorts = 40014,
    kDocNamedStyles = 40015,
    kDocWindow = 40016,
    kDocMenus = 40017,
    kDocCalcTable = 40018,
    kDocVarTable = 40019,
    kDocFullName = 40020,
    kDocPath = 40021,
    kDocFileName = 40022,
    kDocUser = 40023,
    kDocJoinsInternal = 40024,
    kDocAllViews = 40025,
    kDocTitle = 40026,
};
enum DocumentMethod : uint32_t {
    kDocActivate = 40000,
    kDocGetTableByName = 40001,
    kDocCreateCalcField = 40003,
    kDocDeleteCalcField = 40004,
    kDocSwitchView = 40005,
    kDocAddTable = 40006,
    kDocRemoveTable = 40007,
    kDocAddJoin = 40008,
    kDocRemoveJoin = 40009,
};
constexpr uint32_t kDocModifiedBit = 0x02;
// The status of a schema method that failed (no script error is raised).
constexpr uint32_t kSchemaMethodFailed = 0xFFFF;
// Days from the program's day 0 to the scripts' (30 December 1899).
constexpr int64_t kScriptDayZero = 693594;
constexpr uint32_t kMinutesPerDay = 1440;

// Held in a function so that the set exists at its first use, whatever runs first at start-up.
// SetScrDocumentServices overwrites the whole set, so its caller must fill in every callback that
// is to stay available.
ScrDocumentServices& DocumentServices() {
    static ScrDocumentServices services;
    return services;
}

// The summary text a property names; false for another property.
bool SummaryTextOf(uint32_t id, ScrSummaryText* which) {
    switch (id) {
    case kDocDescription: *which = ScrSummaryText::Description; return true;
    case kDocAuthor: *which = ScrSummaryText::Author; return true;
    case kDocKeywords: *which = ScrSummaryText::Keywords; return true;
    case kDocTitle: *which = ScrSummaryText::Title; return true;
    // The output is left unset here, so a caller may read it only after true.
    default: return false;
    }
}

void SetDocumentDate(ScrValueRecord* record, double date) {
    record->payload.bits = 0;
    record->payload.number = date;
    record->tag = kRecDate;
}

void SetDocumentLong(ScrValueRecord* record, int32_t value) {
    record->payload.bits = 0;
    record->payload.i32 = value;
    record->tag = kRecLong;
}

// A tag that is not numeric, such as a string, gives 0, which is the scripts' day 0 and not an
// error. ScrDateToMinutes then turns it into 998775360 minutes (693594 days of 1440).
double DocumentDateOf(const ScrValueRecord& r) {
    switch (r.tag) {
    case kRecDate:
    case kRecDouble: return r.payload.number;
    case kRecSingle: return r.payload.single;
    case kRecLong: return r.payload.i32;
    case kRecInteger: return r.payload.i16;
    default: return 0;
    }
}

// A field's name as a join lists it (without its table).
std::string JoinFieldName(const DocumentRecord* doc, uint32_t id) {
    // A field id holds a table number and a field index, both starting at 1, hence the minus 1 at
    // each array access. An id that leads nowhere gives an empty name, so the list in
    // JoinsInternal keeps its layout.
    const uint16_t table = FieldIdTable(id), index = FieldIdIndex(id);
    if (table < 1 || table > doc->tableCount || !doc->tables[table - 1]) return {};
    const TableRecord* t = doc->tables[table - 1];
    if (!t->fields || index < 1 || index > t->fieldCount) return {};
    // strnlen stops at the array's size, so a name that fills it without a closing zero is read
    // whole and not past its end.
    return std::string(t->fields[index - 1].name, strnlen(t->fields[index - 1].name, sizeof t->fields[index - 1].name));
}

// Per join: the two tables' numbers minus 1, the pair count, then the
// names of each pair, first side first.
std::vector<std::string> JoinsInternal(const DocumentRecord* doc) {
    std::vector<std::string> texts;
    // A join of tables 1 and 3 over one field pair gives "0", "2", "1" and then the two field
    // names. Readers step through the flat list by the pair count. A join without field id arrays
    // still gives its first three texts.
    for (const JoinRecord* join = doc->joins; join; join = join->next) {
        texts.push_back(std::to_string(join->sideA.tableId - 1));
        texts.push_back(std::to_string(join->sideB.tableId - 1));
        texts.push_back(std::to_string(join->pairCount));
        for (uint16_t i = 0; i < join->pairCount && join->sideA.fieldIds && join->sideB.fieldIds; ++i) {
            texts.push_back(JoinFieldName(doc, join->sideA.fieldIds[i]));
            texts.push_back(JoinFieldName(doc, join->sideB.fieldIds[i]));
        }
    }
    return texts;
}

// One element per style: the names that are there fill the array from
// the first element on and the elements left over stay empty.
std::vector<std::string> NamesFirst(const std::vector<std::string>& styles) {
    // {"", "Bold", "", "Head"} becomes {"Bold", "Head", "", ""}. The result has the size of the
    // input, so the write position cannot run past the end.
    std::vector<std::string> names(styles.size());
    auto next = names.begin();
    for (const std::string& name : styles)
        if (!name.empty()) *next++ = name;
    return names;
}

std::string DocumentFullPath(const DocumentRecord* doc) { return std::string(doc->name, strnlen(doc->name, sizeof doc->name)); }

// Gives the position just after the last slash of either kind, or 0 when there is none. For
// C:\data\orders.v2.dat that is 8: the part before it is the folder with its slash, the part from
// it on is the file name.
size_t DocumentFolderEnd(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

void SetDocumentInteger(ScrValueRecord* record, int16_t value) {
    record->payload.bits = 0;
    record->payload.i16 = value;
    record->tag = kRecInteger;
}

}  // namespace

void SetScrDocumentServices(const ScrDocumentServices& services) { DocumentServices() = services; }

double ScrMinutesToDate(uint32_t minutes) {
    // The day is signed because dates before the scripts' day 0 come out negative. 998776080
    // minutes are day 693594 and 720 minutes, which gives 0.5, noon of the scripts' day 0.
    const int64_t day = minutes / kMinutesPerDay;
    return static_cast<double>(day - kScriptDayZero) + static_cast<double>(minutes % kMinutesPerDay) / kMinutesPerDay;
}

uint32_t ScrDateToMinutes(double date) {
    // NaN and the infinities have no day, and converting them to an integer would be undefined.
    // They give 0, unlike finite dates out of range, which give 1440.
    if (!std::isfinite(date)) return 0;
    // floor, not truncation, keeps the time of day positive for negative dates: -0.25 is day -1
    // and 1080 minutes. This matches what ScrMinutesToDate produces.
    double day = std::floor(date);
    double minute = std::round((date - day) * kMinutesPerDay);
    // Rounding can reach a full day: 0.9999 gives 1439.856, rounded to 1440, which must become
    // minute 0 of the next day.
    if (minute >= kMinutesPerDay) {
        minute -= kMinutesPerDay;
        day += 1;
    }
    // The sum stays in double until the range is checked, as converting a double that does not fit
    // into 32 bits is undefined.
    const double programDay = day + static_cast<double>(kScriptDayZero);
    // Before the program's day 1 or past what 32 bits of minutes hold: day 1.
    if (programDay < 1 || programDay * kMinutesPerDay + minute > 4294967295.0) return kMinutesPerDay;
    return static_cast<uint32_t>(programDay * kMinutesPerDay + minute);
}

std::string AScriptDocument::ScriptName() const {
    if (!doc_) return {};
    const std::string path = DocumentFullPath(doc_);
    std::string name = path.substr(DocumentFolderEnd(path));
    // Cut at the first dot, not the last: orders.v2.dat is named "orders". The name is then
    // shortened to kScriptNameMax characters.
    name = name.substr(0, name.find('.'));
    return name.substr(0, kScriptNameMax);
}

ScrIdentity AScriptDocument::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = kClassDocument;
    return identity;
}

// A property or call message without a block is not handled here but goes to the shared handler,
// so the three methods can take their block by reference.
uint32_t AScriptDocument::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, kClassDocument)) return 0;
    if (block) {
        if (message == kMsgGetProperty) return GetProperty(context, *static_cast<ScrPropertyBlock*>(block));
        if (message == kMsgSetProperty) return SetProperty(context, *static_cast<ScrPropertyBlock*>(block));
        if (message == kMsgCallMethod) return CallMethod(context, message, slot, *static_cast<ScrMethodBlock*>(block));
    }
    return ScrDispatchMessage(this, context, message, slot, block);
}

uint32_t AScriptDocument::GetProperty(void* context, ScrPropertyBlock& get) {
    ScrValueRecord* record = get.record;
    if (!record) return 0;
    // Answered before the test of doc_, so the parent can be read even when the document has gone.
    if (get.id == kDocParent) {
        if (AScriptObject* application = ScrApplicationWrapper()) application->StoreReference(record);
        return 0;
    }
    // A document that has gone reads as nothing.
    if (!doc_) return 0;
    const std::string path = DocumentFullPath(doc_);
    switch (get.id) {
    case kDocNumTables: SetDocumentInteger(record, static_cast<int16_t>(doc_->tableCount)); return 0;
    case kDocModified: SetDocumentInteger(record, (doc_->flags & kDocModifiedBit) ? -1 : 0); return 0;
    case kDocName: ScrMakeStringValue(context, ScriptName(), record, true); return 0;
    case kDocFullName: ScrMakeStringValue(context, path, record, true); return 0;
    case kDocPath: ScrMakeStringValue(context, path.substr(0, DocumentFolderEnd(path)), record, true); return 0;
    case kDocFileName: ScrMakeStringValue(context, path.substr(DocumentFolderEnd(path)), record, true); return 0;
    // Builds a new list at each read, so a script that keeps one does not see tables added later.
    // A table that gets no wrapper is left out, and the list can then be shorter than
    // kDocNumTables says.
    case kDocTables: {
        AScriptCollection* list = ScrCollectionCreate(kClassBaseCollection);
        for (uint16_t t = 0; doc_->tables && t < doc_->tableCount; ++t)
            if (AScriptTable* table = ScrWrapTable(doc_, doc_->tables[t])) ScrCollectionAdd(list, table);
        ScrMakeObjectValue(list, record);
        return 0;
    }
    case kDocNumJoins: SetDocumentInteger(record, static_cast<int16_t>(doc_->joinCount)); return 0;
    // When there is no wrapper for the table the record is left as it came in, and no error is
    // raised.
    case kDocCalcTable:
    case kDocVarTable:
        if (AScriptTable* table = ScrWrapTable(doc_, get.id == kDocCalcTable ? doc_->calcTable : doc_->variableTable))
            ScrMakeObjectValue(table, record);
        return 0;
    case kDocJoinsInternal: ScrMakeStringArrayValue(context, JoinsInternal(doc_), record); return 0;
    case kDocNamedFindSorts:
        if (DocumentServices().namedFinds) ScrMakeStringArrayValue(context, DocumentServices().namedFinds(doc_), record);
        return 0;
    case kDocViews: {
        // Every view in the order of the document's list, each with its
        // wrapper (made when it has none).
        AScriptCollection* list = ScrCollectionCreate(kClassBaseCollection);
        // Without the callback the script still gets a collection, an empty one, so counting and
        // walking it work.
        if (DocumentServices().layouts)
            for (const void* layout : DocumentServices().layouts(doc_))
                if (AScriptObject* view = ScrWrapView(doc_, const_cast<void*>(layout))) ScrCollectionAdd(list, view);
        ScrMakeObjectValue(list, record);
        return 0;
    }
    case kDocNamedStyles:
        if (DocumentServices().namedStyles) ScrMakeStringArrayValue(context, NamesFirst(DocumentServices().namedStyles(doc_)), record);
        return 0;
    case kDocMenus:
        if (DocumentServices().menuNames) ScrMakeStringArrayValue(context, DocumentServices().menuNames(doc_), record);
        return 0;
    case kDocUser:
        ScrMakeStringValue(context, DocumentServices().userName ? DocumentServices().userName(doc_) : std::string(), record, true);
        return 0;
    // Both use the names from layoutNames, so the count agrees with the array of kDocAllViews.
    // kDocViews is built from another callback, layouts.
    case kDocNumViews:
    case kDocAllViews: {
        const std::vector<std::string> names =
            DocumentServices().layoutNames ? DocumentServices().layoutNames(doc_) : std::vector<std::string>{};
        if (get.id == kDocNumViews) SetDocumentInteger(record, static_cast<int16_t>(names.size()));
        else ScrMakeStringArrayValue(context, names, record);
        return 0;
    }
    // The window's wrapper is made on demand and is found again at the next read. Without a window
    // the record is left alone.
    case kDocWindow:
        if (HWND window = DocumentServices().firstWindow ? DocumentServices().firstWindow(doc_) : nullptr)
            if (AScriptDocWindow* wrapper = ScrDocWindowWrapper(window, doc_, true)) ScrMakeObjectValue(wrapper, record);
        return 0;
    case kDocCreateDate:
    case kDocLastModified:
    case kDocNumRevisions: {
        // One callback gives all three values. The two times are kept in minutes and converted for
        // the script; the revision count goes out as a long, as it may pass 16 bits.
        const ScrSummaryStamps stamps = DocumentServices().summaryStamps ? DocumentServices().summaryStamps(doc_) : ScrSummaryStamps{};
        if (get.id == kDocNumRevisions) SetDocumentLong(record, static_cast<int32_t>(stamps.revisions));
        else SetDocumentDate(record, ScrMinutesToDate(get.id == kDocCreateDate ? stamps.created : stamps.modified));
        return 0;
    }
    default: {
        ScrSummaryText which;
        if (SummaryTextOf(get.id, &which)) {
            ScrMakeStringValue(context, DocumentServices().summaryText ? DocumentServices().summaryText(doc_, which) : std::string(),
                               record, true);
            return 0;
        }
        return ScrDispatchMessage(this, context, kMsgGetProperty, nullptr, &get);
    }
    }
}

uint32_t AScriptDocument::SetProperty(void* context, ScrPropertyBlock& set) {
    ScrSummaryText which;
    const bool text = SummaryTextOf(set.id, &which);
    // Only the modified flag, the last-modified date, the revision count and the four summary
    // texts can be written here. Other ids are passed on before doc_ is tested, so the shared
    // handler gets them for a document that has gone too.
    if (set.id != kDocModified && set.id != kDocLastModified && set.id != kDocNumRevisions && !text)
        return ScrDispatchMessage(this, context, kMsgSetProperty, nullptr, &set);
    if (!doc_ || !set.record) return 0;
    const ScrValueRecord& value = *set.record;
    if (set.id == kDocModified) {
        // A value that is not a long is read through its 16-bit member, which serves integers and
        // booleans alike.
        const int number = value.tag == kRecLong ? value.payload.i32 : value.payload.i16;
        // Only the low byte decides: -1 and 1 set the flag, 0 clears it, and so does 256.
        if (number & 0xFF) doc_->flags |= kDocModifiedBit;
        else doc_->flags &= ~kDocModifiedBit;
    } else if (text) {
        // A value that is not a string, or a string without text, stores an empty text.
        if (DocumentServices().setSummaryText)
            DocumentServices().setSummaryText(doc_, which, value.tag == kRecString && value.payload.string ? value.payload.string : "");
    } else if (DocumentServices().summaryStamps && DocumentServices().setSummaryStamps) {
        // The stamps are written back as a whole, so they are read first and one member is
        // changed. Starting from an empty set would lose the creation time and the other stamp.
        ScrSummaryStamps stamps = DocumentServices().summaryStamps(doc_);
        if (set.id == kDocLastModified) stamps.modified = ScrDateToMinutes(DocumentDateOf(value));
        else stamps.revisions = static_cast<uint32_t>(value.tag == kRecLong ? value.payload.i32 : value.payload.i16);
        DocumentServices().setSummaryStamps(doc_, stamps);
    }
    return 0;
}

uint32_t AScriptDocument::CallMethod(void* context, uint32_t message, void** slot, ScrMethodBlock& call) {
    // The mark bits are taken off so that ids compare equal with or without them. In these calls
    // record 0 takes the result and the arguments start at record 1.
    const uint32_t method = call.id & ~kMethodMark;
    switch (method) {
    case kDocGetTableByName: return GetTableByName(context, call);
    case kDocActivate:
        if (doc_ && DocumentServices().activate) DocumentServices().activate(doc_);
        return 0;
    case kDocCreateCalcField:
    case kDocDeleteCalcField: {
        // Failure shows only in the result: -1 done, 0 not.
        if (!call.records) return 0;
        // Argument 0 is record 1. An argument the script left out reads as empty text, so records
        // past the count are not touched.
        const auto text = [&](uint16_t i) { return i < call.count ? ScrArgumentText(call.records[1 + i]) : std::string(); };
        bool done = false;
        // A missing document or callback leaves the result at 0, just as a refusal by the callback
        // does.
        if (doc_ && method == kDocCreateCalcField)
            done = DocumentServices().createCalcField && DocumentServices().createCalcField(doc_, text(0), text(1));
        else if (doc_)
            done = DocumentServices().deleteCalcField && DocumentServices().deleteCalcField(doc_, text(0));
        SetDocumentInteger(call.records, done ? -1 : 0);
        return 0;
    }
    // These five leave the switch to share the checks and the status below; a method added here
    // needs its own case in the second switch, whose default removes a join.
    case kDocSwitchView:
    case kDocAddTable:
    case kDocRemoveTable:
    case kDocAddJoin:
    case kDocRemoveJoin: break;
    default: return ScrDispatchMessage(this, context, message, slot, &call);
    }
    // These work on the current document; failure shows only in the status.
    DocumentRecord* doc = DocumentServices().currentDocument ? DocumentServices().currentDocument() : nullptr;
    // Each of these methods needs at least one argument; without it no callback that changes the
    // document is called.
    if (!doc || !call.records || call.count < 1) return kSchemaMethodFailed;
    ScrValueRecord* args = call.records + 1;
    const auto text = [&](uint16_t i) { return i < call.count ? ScrArgumentText(args[i]) : std::string(); };
    bool done = false;
    switch (method) {
    case kDocAddTable: {
        std::vector<std::string> texts;
        // The callback gets five texts in every case, with empty ones for arguments the script
        // left out, so it can index them without testing the size.
        for (uint16_t i = 0; i < 5; ++i) texts.push_back(text(i));
        done = DocumentServices().addTable && DocumentServices().addTable(doc, texts);
        // The copies of the user id, password and server go with the call.
        for (std::string& t : texts) std::fill(t.begin(), t.end(), '\0');
        break;
    }
    case kDocRemoveTable: {
        const uint16_t id = DocumentServices().findTable ? DocumentServices().findTable(doc, text(0)) : 0;
        // The record must be looked up before the removal, as the number may not lead to it
        // afterwards. Its wrapper is released only when the removal succeeded; after a failure
        // scripts can go on using the table. Numbers start at 1, and 0 means not found.
        TableRecord* table = id && doc->tables ? doc->tables[id - 1] : nullptr;
        done = DocumentServices().removeTable && DocumentServices().removeTable(doc, text(0));
        if (done) ScrReleaseTableWrapper(table);
        break;
    }
    case kDocAddJoin: {
        // The options are optional and count as 0 when the script gives only the two texts.
        const int options = call.count > 2 ? static_cast<int>(ScrArgumentNumber(args[2])) : 0;
        done = DocumentServices().addJoin && DocumentServices().addJoin(doc, text(0), text(1), options);
        break;
    }
    case kDocSwitchView: done = DocumentServices().switchView && DocumentServices().switchView(doc, text(0)); break;
    default: done = DocumentServices().removeJoin && DocumentServices().removeJoin(doc, text(0), text(1)); break;
    }
    return done ? 0 : kSchemaMethodFailed;
}

// The name goes in double quotes unless it has them; no table of that
// name raises 11015.
uint32_t AScriptDocument::GetTableByName(void* context, ScrMethodBlock& call) {
    std::string name = call.records && call.count >= 1 ? ScrArgumentText(call.records[1]) : std::string();
    // Orders becomes "Orders" with the quotes, while a name already quoted stays as it is. The
    // size test comes first because front and back need a character, and because a single quote
    // mark would otherwise pass as both the opening and the closing one.
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') name = '"' + name + '"';
    const uint16_t id = doc_ && DocumentServices().findTable ? DocumentServices().findTable(doc_, name) : 0;
    AScriptTable* table = id && doc_->tables ? ScrWrapTable(doc_, doc_->tables[id - 1]) : nullptr;
    if (!table) {
        ScrRaiseError(context, kErrTableNotFound);
        return 0;
    }
    ScrMakeObjectValue(table, call.records);
    return 0;
}

// The globals object answers with class number 0 and second number 1 instead of the Document's
// class, so the two objects of one document can be told apart by identity.
ScrIdentity AScriptGlobals::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = 0;
    identity.secondNumber = 1;
    return identity;
}

AScriptDocument* ScrDocumentWrapper(DocumentRecord* doc, bool make) {
    if (!doc) return nullptr;
    // A record has one wrapper at most, so a known one is answered whatever `make` says. If the
    // object registered for the record is not a Document the answer is null, and no second wrapper
    // is made.
    if (AScriptObject* known = ScrWrapperOfObject(doc)) return dynamic_cast<AScriptDocument*>(known);
    if (!make) return nullptr;
    auto* wrapper = new AScriptDocument(doc);
    ScrRegisterWrapper(wrapper, true);
    // The globals object is built on the document's wrapper, so it comes second. SetGlobals then
    // gives the wrapper the way back, which ScrDocumentScriptObject and the release below depend
    // on.
    auto* globals = new AScriptGlobals(wrapper);
    ScrRegisterWrapper(globals, true);
    wrapper->SetGlobals(globals);
    return wrapper;
}

AScriptObject* ScrDocumentScriptObject(const DocumentRecord* doc) {
    // Only looks up: a document no script has used yet gives null here and gets no wrapper.
    auto* wrapper = doc ? dynamic_cast<AScriptDocument*>(ScrWrapperOfObject(doc)) : nullptr;
    return wrapper ? wrapper->globals() : nullptr;
}

void ScrReleaseDocumentWrapper(DocumentRecord* doc) {
    // Looks up without making, so closing a document that scripts never used does not create a
    // wrapper just to release it.
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, false);
    if (!wrapper) return;
    // The document goes whole: the wrappers under it (windows, views and
    // their objects) go with it.
    if (auto* globals = static_cast<AScriptGlobals*>(wrapper->globals())) {
        globals->Forget();
        ScrReleaseWrapperTree(globals);
    }
    wrapper->Forget();
    ScrReleaseWrapperTree(wrapper);
}

uint32_t ScrDocumentClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!ScrClassGate(context, message, held, block, kClassDocument)) return 0;
    // For this message the block is the name itself, as plain text, and not a structure; the slot
    // is handed on for the object found. Creation has no case of its own and goes to the default
    // procedure.
    if (message == kMsgFindByName) return ScrFindObjectByName(context, kClassDocument, held, static_cast<const char*>(block));
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
