// Index slots served by views: parsing the engine's key list, finding a view
// that sorts the documents by the key fields or building one (saved in the
// database as a hidden "(Vellomar Index...)" view, or in the connection's
// temporary database), the slot bookkeeping and the moves along a view.
#include "index_views.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "added_columns.h"
#include "byte_order.h"
#include "design_list.h"
#include "document_sets.h"
#include "item_values.h"
#include "memo_values.h"
#include "view_design_bytes.h"
#include "view_entries.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

// ParseKeyList expects this byte at the start of a part's code, or one byte further in; a part
// that starts with anything else is refused.
constexpr uint8_t kFieldReferenceCode = 21;
// Table numbers, taken from the high half of a field operand, that ParseKeyList refuses because no
// field of the table stands behind them.
constexpr uint16_t kCalculatedTables[] = {0x7FFD, 0x7FFE, 0x7FFF, 0xAAAA};
// A key holds at most 32 parts. The field and flag arrays need one more entry, since a full key
// still gets its -1 terminator at index 32.
constexpr int kMaxParts = 32;
// A marker of this driver, passed through the Status channel when the keys cannot become view
// columns. Callers test for it and return kErrGeneral before MapClientStatus would see it.
constexpr Status kStatusRefusedKeys = 0xFFFF;
constexpr char kTempTitle[] = "Vellomar Temp Database";
constexpr uint16_t kTempDesignClasses = 0xF2;

// How far FindOrMakeIndexView may go once no existing view fits: fail, build in the temporary
// database, or save into the connection's own database. Views that already fit are reused in all
// three modes.
enum BuildMode { kExistingOnly = 1, kTempDatabase = 2, kSaveInDatabase = 3 };

}  // namespace

// The engine's key list: a part count at byte 10, 20-byte part descriptors
// from byte 14 (the offset of the part's byte code, its direction at 16).
int ParseKeyList(const VorloTable& t, const uint8_t* list, KeyList& out, EngineFieldFn map, void* context) {
    if (!list) return kErrNotSupported;
    const uint32_t parts = bytes::Get32(list + 10);
    // Checked before the loop because the count comes from the list and is used to index the fixed
    // arrays of `out`.
    if (parts < 1 || parts > kMaxParts) return kErrNotSupported;
    bool ascending = false, descending = false;
    for (uint32_t i = 0; i < parts; ++i) {
        const uint8_t* part = list + 14 + 20 * i;
        // The offset counts from the start of the list, not from the part descriptor.
        const uint8_t* code = list + bytes::Get32(part);
        // The reference may be preceded by one other byte; stepping over it lets the fixed offsets
        // 2 and 8 below hold for both forms.
        if (code[0] != kFieldReferenceCode) {
            if (code[1] != kFieldReferenceCode) return kErrNotSupported;
            ++code;
        }
        if (code[8] != 0) return kErrNotSupported;  // more than one field reference
        // The operand packs the table in its high 16 bits and the field in its low 16: 0x00020005
        // is table 2, field 5.
        const uint32_t operand = bytes::Get32(code + 2);
        const uint16_t table = static_cast<uint16_t>(operand >> 16);
        uint32_t field = static_cast<uint16_t>(operand);
        for (uint16_t calculated : kCalculatedTables)
            if (table == calculated) return kErrNotSupported;
        // A pushed-down list names engine field ids, which the engine maps.
        TableHandle* owner = nullptr;
        // With a map function the field number is replaced by the mapped one, and a nonzero result
        // refuses the whole key. Without one, as in the call from Index, the operand's low half is
        // used as it stands.
        if (map && map(operand, &owner, &field, context) != 0) return kErrNotSupported;
        // Tested after the mapping, because it is the final number that later indexes the table's
        // field arrays.
        if (field >= t.head.fieldCount) return kErrNotSupported;
        // The value 1 means ascending; any other value is taken as descending.
        const bool down = bytes::Get32(part + 16) != 1;
        out.fields[i] = field;
        out.flags[i] = down ? 1 : 0;
        (down ? descending : ascending) = true;
    }
    // The -1 ends the field list for the loops that walk it without a count, such as CompareFlag
    // and KeyColumns.
    out.fields[parts] = -1;
    out.flags[parts] = 0;
    // One direction summary for the whole key: parts up, down give mixed plus not-all-ascending;
    // down, down give all-descending plus not-all-ascending; up alone gives all-ascending.
    // MakeIndexReady chooses the search kind from these bits.
    out.direction = ascending && descending ? (kSlotMixed | kSlotNotAllAscending)
                    : descending           ? (kSlotAllDescending | kSlotNotAllAscending)
                                           : kSlotAllAscending;
    return kOk;
}

namespace {

// The field must be a real field number of the table; the -1 terminator and added columns must be
// filtered out by the caller first.
const VorloFieldInfo& FieldInfoOf(const VorloTable& t, int32_t field) { return *t.fieldInfos[field]; }

// Flag 0x1 (the driver compares keys itself) for date and time halves the
// view cannot sort as the engine would.
uint16_t CompareFlag(const VorloTable& t, const int32_t* fields) {
    size_t n = 0;
    while (fields[n] >= 0) ++n;
    // A date half in last place has no time half after it, and a time half needs the field
    // numbered just before it as the preceding part. If fields 4 and 5 are such a pair, the key
    // {4, 5} gives 0, while {4} or {5} alone gives the compare flag.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t flags = FieldInfoOf(t, fields[i]).flags;
        if (i + 1 == n && (flags & kFieldDateHalf)) return kSlotDriverCompares;
        if ((flags & kFieldTimeHalf) && (i == 0 || fields[i - 1] + 1 != fields[i])) return kSlotDriverCompares;
    }
    return 0;
}

}  // namespace

// Copies the key into the slot and derives its image length and flags from the copy. Null `flags`
// stands for all parts ascending. At most 32 parts are taken, which leaves room for the
// terminator.
void FillSlotKeys(VorloTable& t, VorloIndexSlot& slot, const int32_t* fields, const int32_t* flags,
                  uint16_t direction) {
    size_t n = 0;
    while (fields[n] >= 0 && n < kMaxParts) {
        slot.keyFields[n] = fields[n];
        slot.keyFlags[n] = flags ? flags[n] : 0;
        ++n;
    }
    slot.keyFields[n] = -1;
    slot.keyFlags[n] = 0;
    slot.keyLength = static_cast<uint16_t>(KeyImageLength(t, slot.keyFields, n));
    // The low five flag bits are rebuilt from this key, so nothing of a former key's direction or
    // compare flag survives; the higher bits stay as they were.
    slot.flags = static_cast<uint16_t>((slot.flags & ~0x1F) | CompareFlag(t, slot.keyFields) | direction);
}

namespace {

// Puts the slot at entry 1 of the top level. Needed whenever a collection has just been opened,
// because a position kept from another collection would mean nothing in the new one.
void ClearPosition(VorloIndexSlot& slot) {
    std::memset(&slot.position, 0, sizeof slot.position);
    CollectionPosition p{};
    p.numbers[0] = 1;
    std::memcpy(slot.position.positions[0].bytes, &p, sizeof p);
}

// An item's value of an open document (after its type word).
struct ItemValueBytes {
    uint16_t type = 0;
    // The bytes after the type word; empty when the item holds no more than that word.
    std::vector<uint8_t> value;
};
// Finds a named item and copies its value out, so the result stays usable after the memory is
// unlocked. A nonzero status means the item could not be found, which callers use as a test for
// its presence.
Status ReadItem(Handle document, const char* name, ItemValueBytes& out) {
    uint32_t item = 0, length = 0;
    Handle value = 0;
    if (Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(document, name, static_cast<uint16_t>(std::strlen(name)),
                                                          &item, &out.type, &value, &length))
        return s;
    const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(value));
    // The first two bytes are the type word, already delivered in `out.type`, so a 10-byte item
    // yields 8 value bytes.
    if (p && length >= 2) out.value.assign(p + 2, p + length);
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(value);
    return 0;
}

// The view borrows the vector's memory: it is good only while the vector lives and is not changed.
std::string_view AsText(const std::vector<uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// Whether an existing view's design serves the candidate as an index view.
// A design whose items are missing, of other types or damaged does not.
// Both views select with the same formula and have a view format; the
// formats are read into `newFormat` and `oldFormat`.
bool SameSelectionWithFormats(Handle candidate, Handle existing, ItemValueBytes& newFormat, ItemValueBytes& oldFormat) {
    if (!SameSelection(candidate, existing)) return false;
    if (ReadItem(existing, "$ViewFormat", oldFormat) || ReadItem(candidate, "$ViewFormat", newFormat)) return false;
    // The types are checked before the values go to the format comparison, which reads them as
    // view formats.
    return oldFormat.type == kTypeViewFormat && newFormat.type == kTypeViewFormat;
}

// The test for a plain sorting view. Both documents must have a collation, of the same item type,
// and the existing one must fit the wanted one; then selection and format are compared.
// GroupedViewMatches differs in accepting views without a collation item.
bool ViewMatches(Handle candidate, Handle existing) {
    ItemValueBytes newCollation, oldCollation, newFormat, oldFormat;
    if (ReadItem(existing, "$Collation", oldCollation) || ReadItem(candidate, "$Collation", newCollation)) return false;
    if (oldCollation.type != newCollation.type) return false;
    if (!CollationFits(newCollation.value.data(), newCollation.value.size(), oldCollation.value.data(),
                       oldCollation.value.size()))
        return false;
    if (!SameSelectionWithFormats(candidate, existing, newFormat, oldFormat)) return false;
    return ViewFormatFits(newFormat.value.data(), newFormat.value.size(), oldFormat.value.data(),
                          oldFormat.value.size(), SameFormulaText);
}

// The name's length is measured here and the value's length is passed by the caller, so a binary
// value may contain zero bytes.
Status AppendItem(Handle document, const char* name, uint16_t type, const void* value, uint32_t length) {
    return ClientEntry<ItemAppendFn>(kSlotItemAppend)(document, 4, name, static_cast<uint16_t>(std::strlen(name)), type,
                                                      value, length);
}

}  // namespace

// Compiles a formula text into its item form.
Status CompileFormula(const std::string& text, std::string& compiled) {
    std::string converted;
    // If the text does not convert within 4096 bytes, the unconverted text is compiled instead.
    if (!ToClientText(text, converted, 4096)) converted = text;
    Handle formula = 0;
    uint16_t length = 0, errorAt = 0;
    if (Status s = ClientEntry<FormulaCompileFn>(kSlotFormulaCompile)(
            converted.data(), static_cast<uint16_t>(converted.size()), &formula, &length, &errorAt))
        return s;
    uint16_t size = 0;
    // The compiled size is asked for separately; it sets how many bytes are copied out of the
    // formula's memory.
    Status s = ClientEntry<FormulaSizeFn>(kSlotFormulaSize)(formula, &size);
    if (!s) {
        const auto* p = static_cast<const char*>(ClientEntry<MemLockFn>(kSlotMemLock)(formula));
        compiled.assign(p ? p : "", p ? size : 0);
        ClientEntry<MemUnlockFn>(kSlotMemUnlock)(formula);
    }
    // Reached whether or not the size call succeeded, so the handle from a successful compile is
    // released on both paths.
    ClientEntry<MemFreeFn>(kSlotMemFree)(formula);
    return s;
}

// Whether two view design documents select with the same formula.
bool SameSelection(Handle candidate, Handle existing) {
    ItemValueBytes newFormula, oldFormula;
    // A document without a readable $Formula matches nothing, not even another document that lacks
    // one.
    if (ReadItem(existing, "$Formula", oldFormula) || ReadItem(candidate, "$Formula", newFormula)) return false;
    return oldFormula.type == newFormula.type && SameFormulaText(AsText(oldFormula.value), AsText(newFormula.value));
}

namespace {

// The tests run in a fixed order, so when several bits are set the first one listed wins: sum and
// count together give sum. With none of the four tested bits set the result is maximum.
SummaryKind SummaryKindOf(int32_t kind) {
    return (kind & kSummarySum)       ? SummaryKind::kSum
           : (kind & kSummaryOwnValue) ? SummaryKind::kOwnValue
           : (kind & kSummaryCount)    ? SummaryKind::kCount
           : (kind & kSummaryMinimum)  ? SummaryKind::kMinimum
                                       : SummaryKind::kMaximum;
}

// An added column of a grouped select: its name, value type and formula.
Status AddedColumnSpec(const VorloTable& t, const int32_t* fields, const int32_t* flags, size_t i,
                       std::vector<ViewColumnSpec>& columns) {
    const VorloAddedColumn* added = AddedColumnOf(t, fields, fields[i]);
    // An added column unknown to the table's list refuses the keys as a whole, since a view
    // without it could not deliver the select's row.
    if (!added) return kStatusRefusedKeys;
    ViewColumnSpec c;
    c.added = true;
    c.summary = SummaryKindOf(flags[i]);
    c.itemName = added->name;
    c.title = added->name;
    c.itemType = added->itemType;
    // With no formula of its own the column's name is compiled, which makes the column show the
    // item of that name.
    if (Status s = CompileFormula(added->formula.empty() ? added->name : added->formula, c.formula)) return s;
    columns.push_back(std::move(c));
    return 0;
}

// The key list as view columns: a time half right after its date half is
// served by the date column (both must sort the same way).
Status KeyColumns(const VorloTable& t, const int32_t* fields, const int32_t* flags,
                  std::vector<ViewColumnSpec>& columns) {
    for (size_t i = 0; fields[i] >= 0; ++i) {
        // Handled before FieldInfoOf is called, because this number is looked up by AddedColumnOf
        // and need not be a field of the table.
        if (flags && (flags[i] & kKeyAddedColumn)) {
            if (Status s = AddedColumnSpec(t, fields, flags, i, columns)) return s;
            continue;
        }
        const VorloFieldInfo& info = FieldInfoOf(t, fields[i]);
        const bool descending = flags && (flags[i] & 1);
        // For a date half 4 and its time half 5, the key {4, 5} yields one column. A differing
        // direction cannot be expressed by that single column, so such keys are refused.
        if ((info.flags & kFieldTimeHalf) && i > 0 && fields[i - 1] + 1 == fields[i]) {
            if (descending != (flags && (flags[i - 1] & 1))) return kStatusRefusedKeys;
            continue;
        }
        ViewColumnSpec c;
        c.grouping = flags && (flags[i] & kKeyGrouping);
        if (flags && (flags[i] & kKeySummary)) c.summary = SummaryKindOf(flags[i]);
        c.itemName = info.Name();
        c.title = t.head.fields[fields[i]].name;
        c.itemType = info.itemType;
        c.descending = descending;
        std::string formulaText = c.itemName;
        // For a field flagged as never written, the formula becomes its default text, found at an
        // offset from the start of the field's own info block.
        if ((info.flags & kFieldNeverWritten) && info.defaultLength)
            formulaText.assign(reinterpret_cast<const char*>(&info) + info.defaultOffset, info.defaultLength);
        // Comes after the default so that it takes precedence: a document key column is computed
        // by the key formula whatever the text was before.
        if (info.flags & kFieldDocumentKey) formulaText = kKeyFormula;
        if (Status s = CompileFormula(formulaText, c.formula)) return s;
        columns.push_back(std::move(c));
    }
    return 0;
}

}  // namespace

// An unsaved view design document in `database` with the columns.
Status BuildColumnView(Handle database, const char* title, const std::string& selection,
                       const std::vector<ViewColumnSpec>& columns, bool fromReader, Handle& document) {
    std::string compiledSelection;
    // Compiled before the document exists, so a bad selection returns without anything to close.
    if (Status s = CompileFormula(selection, compiledSelection)) return s;
    if (Status s = ClientEntry<DocCreateFn>(kSlotDocCreate)(database, &document)) return s;
    const uint16_t viewClass = kClassView;
    std::string clientTitle;
    if (!ToClientText(title, clientTitle, 100)) clientTitle = title;
    const std::vector<uint8_t> format = ViewFormatBytes(columns, fromReader);
    // From here each step runs only while the status is still zero; the first failure skips the
    // rest and reaches the common cleanup with its own code.
    Status s = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(document, kHeaderClass, &viewClass);
    if (!s)
        s = AppendItem(document, "$TITLE", kTypeText, clientTitle.data(), static_cast<uint32_t>(clientTitle.size()));
    if (!s)
        s = AppendItem(document, "$Formula", kTypeFormula, compiledSelection.data(),
                       static_cast<uint32_t>(compiledSelection.size()));
    if (!s)
        s = AppendItem(document, "$ViewFormat", kTypeViewFormat, format.data(), static_cast<uint32_t>(format.size()));
    // Columns that need no sorting leave the $Collation item out. ViewMatches refuses such a view,
    // GroupedViewMatches can accept it.
    if (!s && NeedsCollation(columns)) {
        const std::vector<uint8_t> collation = CollationBytes(columns);
        s = AppendItem(document, "$Collation", kTypeCollation, collation.data(),
                       static_cast<uint32_t>(collation.size()));
    }
    const std::vector<std::string> totals = TotalsEntries(columns);
    if (!s && !totals.empty()) {
        std::string joined;
        // The separator goes before each entry but the first: entries a, b and c are joined as
        // "a;b;c".
        for (size_t i = 0; i < totals.size(); ++i) joined += (i ? ";" : "") + totals[i];
        s = AppendTextList(document, "$Totals", joined);
    }
    // A half-filled document is closed and its handle zeroed, so the caller may close whatever
    // nonzero handle it gets back. On success the open, unsaved document belongs to the caller.
    if (s) {
        ClientEntry<DocCloseFn>(kSlotDocClose)(document);
        document = 0;
    }
    return s;
}

namespace {

// An unsaved view design document in `database` sorting by the key fields.
Status BuildViewDocument(const VorloTable& t, Handle database, const char* title, const std::string& selection,
                         const int32_t* fields, const int32_t* flags, Handle& document) {
    std::vector<ViewColumnSpec> columns;
    // Refused keys return here, before any document is created.
    if (Status s = KeyColumns(t, fields, flags, columns)) return s;
    return BuildColumnView(database, title, selection, columns, (t.flags & kTableFromReader) != 0, document);
}

// The first view of the list whose design serves the candidate.
// Whether an existing view's design serves the candidate as a grouped
// select's view: its categories must be exactly the candidate's.
// The entries of a text-list item's value (after its type word): a count,
// the lengths, the texts. False when they run past the value.
bool TextListEntries(const std::vector<uint8_t>& value, std::vector<std::string>& out) {
    if (value.size() < 2) return false;
    const size_t count = bytes::Get16(value.data());
    // The texts begin after the count and the length table. Two entries of 1 and 3 bytes have
    // their texts at offset 2 + 2 * 2 = 6, and the value must hold at least 10 bytes.
    size_t at = 2 + 2 * count;
    // Makes sure the whole length table lies inside the value before the loop reads from it.
    if (at > value.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = bytes::Get16(value.data() + 2 + 2 * i);
        // Written as a subtraction because `at` never exceeds the size at this point, so it cannot
        // wrap, while adding the length to `at` is left until it is known to fit.
        if (length > value.size() - at) return false;
        out.emplace_back(reinterpret_cast<const char*>(value.data()) + at, length);
        at += length;
    }
    return true;
}

// The test for a grouped select's view. A missing $Collation or $Totals does not reject by itself:
// the absence is handed on to GroupedViewFits, which compares both sides. A totals list that is
// present but malformed does reject.
bool GroupedViewMatches(Handle candidate, Handle existing) {
    ItemValueBytes newCollation, oldCollation, newFormat, oldFormat, newTotals, oldTotals;
    const bool newSorted = ReadItem(candidate, "$Collation", newCollation) == 0;
    const bool oldSorted = ReadItem(existing, "$Collation", oldCollation) == 0;
    const bool newTotalled = ReadItem(candidate, "$Totals", newTotals) == 0;
    const bool oldTotalled = ReadItem(existing, "$Totals", oldTotals) == 0;
    std::vector<std::string> wantedTotals, existingTotals;
    if (newTotalled && !TextListEntries(newTotals.value, wantedTotals)) return false;
    if (oldTotalled && (oldTotals.type != newTotals.type || !TextListEntries(oldTotals.value, existingTotals)))
        return false;
    if (!SameSelectionWithFormats(candidate, existing, newFormat, oldFormat)) return false;
    // Both structures only point into the local item values and lists, which therefore have to
    // outlive the comparison at the end.
    GroupedViewItems wanted, found;
    if (newSorted) {
        wanted.collation = newCollation.value.data();
        wanted.collationLength = newCollation.value.size();
    }
    if (oldSorted) {
        found.collation = oldCollation.value.data();
        found.collationLength = oldCollation.value.size();
    }
    wanted.format = newFormat.value.data();
    wanted.formatLength = newFormat.value.size();
    found.format = oldFormat.value.data();
    found.formatLength = oldFormat.value.size();
    if (newTotalled) wanted.totals = &wantedTotals;
    if (oldTotalled) found.totals = &existingTotals;
    return GroupedViewFits(wanted, found, SameFormulaText);
}

// Returns the first view in list order that fits and leaves `id` untouched when none does. A null
// list counts as no match, so a temporary database whose list has not been built yet can be
// searched without a special case.
bool FindFittingView(VorloDesignList* list, Handle candidate, uint32_t& id, bool grouped) {
    if (!list) return false;
    // The comparisons work on open design documents, so these are opened first; an entry that
    // still has none is passed over below.
    OpenViewDocuments(*list);
    for (size_t i = 0; i < DesignCount(list); ++i) {
        const VorloDesignEntry* e = DesignEntryAt(list, i);
        if (!e || e->noteClass != kClassView || !e->openDocument) continue;
        if (grouped ? GroupedViewMatches(candidate, e->openDocument) : ViewMatches(candidate, e->openDocument)) {
            id = e->id;
            return true;
        }
    }
    return false;
}

// The connection's temporary database, made on first need in a private
// folder (only this user may enter it, and the file name is new there).
int TempDatabase(VorloConnection& c) {
    if (c.tempDatabase) return kOk;
    const std::string folder = MakePrivateFolder("vlmr-vr-");
    if (folder.empty()) return kErrGeneral;
    const std::string path = folder + "/$VR.vkb";
    // The path must fit the connection's buffer together with its end byte. Only the folder exists
    // so far, so only that is removed.
    if (path.size() >= sizeof c.tempDatabasePath) {
        rmdir(folder.c_str());
        return kErrGeneral;
    }
    Status s = ClientEntry<DbCreateFn>(kSlotDbCreate)(path.c_str(), 0xFF01, 1);
    Handle database = 0;
    if (!s) s = ClientEntry<DbOpenFn>(kSlotDbOpen)(path.c_str(), &database);
    if (!s) s = ClientEntry<DbSetTitleFn>(kSlotDbSetTitle)(database, kTempTitle);
    // The design notes other than forms and views come along from the start.
    const uint8_t earliest[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (!s) s = ClientEntry<DbCopyDesignFn>(kSlotDbCopyDesign)(c.database, database, earliest, kTempDesignClasses);
    // The order matters: the file is closed before it is deleted, and the folder goes last because
    // rmdir removes only empty folders.
    if (s) {
        if (database) ClientEntry<DbCloseFn>(kSlotDbClose)(database);
        ClientEntry<DbDeleteFn>(kSlotDbDelete)(path.c_str());
        rmdir(folder.c_str());
        return MapClientStatus(s, 0);
    }
    // Stored only after all steps succeeded, so a nonzero handle means a titled database with its
    // design notes copied, and a failed attempt is made anew on the next call.
    c.tempDatabase = database;
    CopyWithEnd(c.tempDatabasePath, path.data(), path.size());
    return kOk;
}

// The id is read after the save, since it is the saved note that OpenSlotCollection will open by
// this id.
Status SaveView(Handle document, uint32_t& id) {
    if (Status s = ClientEntry<DocSaveFn>(kSlotDocSave)(document, 0)) return s;
    return ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(document, kHeaderId, &id);
}

// The selection a slot's view shows: a set narrowed by pushed-down
// conditions selects by its own formula, anything else by the table's.
bool SlotSelectionText(const VorloTable& t, const VorloIndexSlot* slot, std::string& text) {
    const auto* set = slot ? static_cast<const VorloDocumentSet*>(slot->documentSet) : nullptr;
    // All three must hold: a set, a formula in it and the filtered flag. Otherwise the table's own
    // selection is used, as for a null slot.
    if (!set || !set->formula || !(slot->flags & kSlotFiltered)) return SelectionText(t, text);
    char client[4096];
    uint16_t length = 0;
    if (ClientEntry<FormulaTextFn>(kSlotFormulaText)(set->formula, client, sizeof client, &length) != 0) return false;
    // The reported length is capped at the buffer size, so the view cannot reach past `client`.
    const std::string_view clientText(client, std::min<size_t>(length, sizeof client));
    // Text that does not convert within 4096 bytes is passed on in the client's character set,
    // which CompileFormula then tries to convert in turn.
    if (!FromClientText(clientText, text, 4096)) text.assign(clientText);
    return true;
}

// Finds a view that serves the keys, or makes one as the build mode allows.
int FindOrMakeIndexView(VorloTable& t, BuildMode mode, const int32_t* fields, const int32_t* flags, uint32_t& viewId,
                        Handle& viewDatabase, bool grouped = false, const VorloIndexSlot* slot = nullptr) {
    // The wanted view is first built as an unsaved candidate, because views are compared design
    // against design. It is then sought in the database, next in the temporary database, and only
    // after that is a new view saved, where the mode permits. `viewId` and `viewDatabase` go to
    // OpenSlotCollection as a pair.
    VorloConnection& c = *t.connection;
    std::string selection;
    if (!SlotSelectionText(t, slot, selection)) return kErrGeneral;
    if (!c.designList)
        if (const int r = RebuildDesignList(c, 0)) return r;
    char title[64];
    // The candidate carries a title that is already free in the database, so in the saving mode it
    // can be stored as it is.
    if (NewIndexViewName(*c.designList, title, sizeof title) != 1) return kErrGeneral;
    Handle candidate = 0;
    // Refused keys never reach MapClientStatus, because the marker is not a status of the client
    // library.
    if (Status s = BuildViewDocument(t, c.database, title, selection, fields, flags, candidate))
        return s == kStatusRefusedKeys ? kErrGeneral : MapClientStatus(s, 0);
    if (FindFittingView(c.designList, candidate, viewId, grouped)) {
        viewDatabase = c.database;
    } else if (c.tempDatabase && FindFittingView(c.tempDesignList, candidate, viewId, grouped)) {
        // A view in the temporary database is looked for even in the existing-only mode, since
        // reusing it creates nothing.
        viewDatabase = c.tempDatabase;
    } else if (mode == kSaveInDatabase && ReadSettingNumber(kSettingNeverCreateViews, 0) == 0) {
        // A nonzero setting skips this branch, and the saving mode then ends up in the temporary
        // database below rather than failing.
        Status s = SaveView(candidate, viewId);
        ClientEntry<DocCloseFn>(kSlotDocClose)(candidate);
        if (s) return MapClientStatus(s, 0);
        viewDatabase = c.database;
        // Brings the new view into the design list, so that the next request with the same keys
        // finds it instead of adding another.
        RebuildDesignList(c, 0);
        return kOk;
    } else if (mode == kExistingOnly) {
        ClientEntry<DocCloseFn>(kSlotDocClose)(candidate);
        return kErrGeneral;
    } else {
        // The candidate belongs to the connection's database and cannot be saved elsewhere, so it
        // is dropped and built again inside the temporary one.
        ClientEntry<DocCloseFn>(kSlotDocClose)(candidate);
        // Zeroed because the second build may fail before it creates a document; the close further
        // down would otherwise get the old handle again.
        candidate = 0;
        if (const int r = TempDatabase(c)) return r;
        // The design list keeps one entry per title: temporary views that
        // shared one would hide every view but the newest from reuse.
        if (!c.tempDesignList)
            if (const int r = RebuildDesignList(c, 1)) return r;
        char tempTitle[64];
        const int named = NewIndexViewName(*c.tempDesignList, tempTitle, sizeof tempTitle);
        // A negative result is a failure, while zero means that no free name was found among the
        // numbers tried and is handled next.
        if (named < 0) return kErrGeneral;
        // Every number below the entry count taken: the count itself is free.
        if (named == 0)
            std::snprintf(tempTitle, sizeof tempTitle, "(Vellomar Index%zu)", DesignCount(c.tempDesignList));
        Status s = BuildViewDocument(t, c.tempDatabase, tempTitle, selection, fields, flags, candidate);
        if (!s) s = SaveView(candidate, viewId);
        if (candidate) ClientEntry<DocCloseFn>(kSlotDocClose)(candidate);
        if (s) return s == kStatusRefusedKeys ? kErrGeneral : MapClientStatus(s, 0);
        viewDatabase = c.tempDatabase;
        RebuildDesignList(c, 1);
        return kOk;
    }
    // Reached when an existing view was found; the candidate has served its purpose and is closed
    // unsaved.
    ClientEntry<DocCloseFn>(kSlotDocClose)(candidate);
    return kOk;
}

// Opens the view as a collection over the connection's database. The two database handles differ
// when the view lives in the temporary database: the design comes from there, the documents from
// the connection. The slot is left as it was on failure.
Status OpenSlotCollection(VorloTable& t, VorloIndexSlot& slot, uint32_t viewId, Handle viewDatabase) {
    Handle collection = 0;
    Status s = ClientEntry<CollectionOpenFn>(kSlotCollectionOpen)(viewDatabase, t.connection->database, viewId, 0, 0,
                                                                  &collection, nullptr, nullptr, nullptr, nullptr);
    if (!s) slot.collection = static_cast<uint16_t>(collection);
    return s;
}

// Gives up all that the slot owns: the open collection, the document set, grouped rows, added
// columns and the search value. The view itself stays in its database for reuse.
void ReleaseSlot(VorloIndexSlot& slot) {
    if (slot.collection) ClientEntry<CollectionCloseFn>(kSlotCollectionClose)(slot.collection);
    auto* set = static_cast<VorloDocumentSet*>(slot.documentSet);
    FreeDocumentSet(set);
    FreeGroupedRows(slot);
    FreeAddedColumns(slot);
    FreeBlock(slot.searchValue);
    // Wipes the handle and the freed pointers, so releasing the slot again, as FreeIndexSlots may
    // do after DeleteIndex, does not close the collection twice.
    std::memset(&slot, 0, sizeof slot);
}

}  // namespace

// Hands out a 1-based slot number, reusing a free slot before growing the array. The slot is not
// marked as taken: until the caller sets its state, the next call would return the same number.
int TakeSlot(VorloTable& t, uint32_t& number) {
    for (uint32_t i = 0; i < t.indexSlotCount; ++i)
        if (t.indexSlots[i].state == kIndexFree) {
            number = i + 1;
            return kOk;
        }
    if (t.indexSlotCount >= kMaxIndexSlots) return kErrTooManyIndexes;
    void* grown = t.indexSlots;
    const size_t size = (t.indexSlotCount + 1u) * sizeof(VorloIndexSlot);
    // Growing may move the whole array, so references to slots obtained before this call must be
    // fetched again. On failure the table keeps its old array and count.
    if (grown ? ResizeBlock(&grown, size) != 0 : (grown = AllocateBlock(size)) == nullptr) return kErrNoMemory;
    t.indexSlots = static_cast<VorloIndexSlot*>(grown);
    std::memset(&t.indexSlots[t.indexSlotCount], 0, sizeof(VorloIndexSlot));
    // With 3 slots in use the new one sits at index 3 and gets number 4.
    number = ++t.indexSlotCount;
    return kOk;
}

bool SelectionText(const VorloTable& t, std::string& text) {
    // A table opened on a form or the like derives its selection text; one opened on a view takes
    // over that view's own formula.
    if (t.designClass != kClassView) {
        char buffer[600];
        if (!TableSelectionText(t, buffer, sizeof buffer)) return false;
        text = buffer;
        return true;
    }
    ItemValueBytes formula;
    if (!t.designHandle || ReadItem(t.designHandle, "$Formula", formula)) return false;
    if (!FromClientText(AsText(formula.value), text, 4096)) text.assign(AsText(formula.value));
    return true;
}

// Accepts a 1-based number whose slot is in use and has what its state requires: an open
// collection for a view, a document set for a sorted set. Slots in other states pass without such
// a test.
int IndexSlotCheck(const VorloTable& t, uint32_t index) {
    if (index == 0 || index > t.indexSlotCount) return kErrBadIndex;
    const VorloIndexSlot& s = t.indexSlots[index - 1];
    if (s.state == kIndexFree || (s.state == kIndexView && !s.collection) ||
        (s.state == kIndexSortedSet && !s.documentSet))
        return kErrBadIndex;
    return kOk;
}

// Leaves the table with no array and a count of zero, from which TakeSlot can start again.
void FreeIndexSlots(VorloTable& t) {
    for (uint32_t i = 0; i < t.indexSlotCount; ++i) ReleaseSlot(t.indexSlots[i]);
    FreeBlock(t.indexSlots);
    t.indexSlots = nullptr;
    t.indexSlotCount = 0;
}

// The bound is tested first, so a full key of 32 parts ends the count at 32.
size_t KeyFieldCount(const VorloIndexSlot& slot) {
    size_t n = 0;
    while (n < kMaxParts && slot.keyFields[n] >= 0) ++n;
    return n;
}

// Each part takes its field width plus one leading flag byte, so widths of 8 and 20 give 9 + 21 =
// 30. The comparison and fill loops below step through an image by the same amounts.
uint32_t KeyImageLength(const VorloTable& t, const int32_t* keyFields, size_t parts) {
    uint32_t length = 0;
    for (size_t i = 0; i < parts; ++i) length += FieldWidth(t.head.fields[keyFields[i]]) + 1;
    return length;
}

namespace {

double NumberAt(const uint8_t* p) {
    double d;
    // Copied rather than read through a pointer, because parts follow each other without padding
    // and the number may lie at an odd address.
    std::memcpy(&d, p, sizeof d);
    return d;
}

// Compares one part and returns -1, 0 or 1. Byte 0 holds the blank flag: two blanks are equal, and
// a blank sorts before any value. The value bytes are looked at only when neither side is blank.
int ComparePart(const FieldDescriptor& f, const uint8_t* a, const uint8_t* b, bool prefix) {
    const bool nullA = a[0] & kBlankValue, nullB = b[0] & kBlankValue;
    if (nullA || nullB) return nullA == nullB ? 0 : nullA ? -1 : 1;
    ++a;
    ++b;
    switch (f.valueType) {
        case kFieldNumber: {
            const double x = NumberAt(a), y = NumberAt(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case kFieldText: {
            const size_t width = FieldWidth(f);
            // For a prefix test the length comes from `b`, the searched key: "Smi" compares three
            // characters and so matches "Smithson". An empty key text compares none and matches
            // any text that is not blank.
            const size_t n = prefix ? strnlen(reinterpret_cast<const char*>(b), width) : width;
            // Upper and lower case count as equal for the plain letters strncasecmp folds, so
            // "SMITH" and "smith" are the same key.
            const int r = strncasecmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), n);
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        case kFieldDate:
        case kFieldTime: {
            const uint32_t x = bytes::Get32(a), y = bytes::Get32(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case kFieldBoolean: {
            // False sorts before true, and any nonzero word counts as true.
            const bool x = bytes::Get16(a) != 0, y = bytes::Get16(b) != 0;
            return x == y ? 0 : x ? 1 : -1;
        }
        default:
            // Other field types have no order here and count as equal, which leaves the decision
            // to the remaining parts.
            return 0;
    }
}

}  // namespace

// The first part that differs decides. The directions of the key are not applied, so a caller with
// descending parts has to allow for that itself. Both images must have been laid out for the same
// fields.
int CompareKeyImages(const VorloTable& t, const int32_t* keyFields, size_t parts, const uint8_t* a, const uint8_t* b) {
    for (size_t i = 0; i < parts; ++i) {
        const FieldDescriptor& f = t.head.fields[keyFields[i]];
        if (const int r = ComparePart(f, a, b, false)) return r;
        a += FieldWidth(f) + 1;
        b += FieldWidth(f) + 1;
    }
    return 0;
}

bool KeyImageHasPrefix(const VorloTable& t, const int32_t* keyFields, size_t parts, const uint8_t* entry,
                       const uint8_t* key) {
    for (size_t i = 0; i < parts; ++i) {
        const FieldDescriptor& f = t.head.fields[keyFields[i]];
        // Just the last part may match by its beginning, and only if it is text; the parts before
        // it must be equal. For the key {city, name}, "Rome" and "An" match "Rome", "Anna" but not
        // "Romeo", "Anna".
        if (ComparePart(f, entry, key, i + 1 == parts && f.valueType == kFieldText) != 0) return false;
        entry += FieldWidth(f) + 1;
        key += FieldWidth(f) + 1;
    }
    return true;
}

// Lays out a document's key from a view entry's summary, in the form CompareKeyImages reads. `out`
// must offer KeyImageLength bytes for the same parts.
void KeyImageFromSummary(const VorloTable& t, const int32_t* keyFields, size_t parts, const uint8_t* summary,
                         const uint8_t* unid, uint8_t* out) {
    for (size_t i = 0; i < parts; ++i) {
        const FieldDescriptor& f = t.head.fields[keyFields[i]];
        // Cleared first, so bytes that the field reader does not write are zero rather than left
        // over from an earlier image.
        std::memset(out, 0, FieldWidth(f) + 1);
        ReadFieldFromSummary(f, FieldItemName(t, keyFields[i]), IsKeyField(t, keyFields[i]), summary, unid, out);
        out += FieldWidth(f) + 1;
    }
}

// Turns a slot's recorded search into an open view. The recorded kind decides whether a view may
// be built: -2 stands for a read in key order and becomes 5 or 6, -1 is accepted for a sorted set
// alone, and other kinds are simple searches. After success the state is kIndexView, with the
// position at the start.
int MakeIndexReady(VorloTable& t, VorloIndexSlot& slot) {
    BuildMode mode = kExistingOnly;
    // A sorted set is also read first to last through the slot, so its view
    // carries the directions itself and is read forwards.
    const bool sortedSet = SortedDocumentSet(slot);
    if (slot.lastSearchKind == -1 && !sortedSet) return kErrGeneral;
    if (slot.lastSearchKind == -1) {
        // A sorted set that takes no simple search is still read in its order.
        mode = kTempDatabase;
    } else if (slot.lastSearchKind == -2) {
        if (slot.keyFields[0] < 0) return kErrGeneral;  // an unsorted set has no order to serve
        // Mixed directions also take kind 5, because the view is then built with the direction of
        // each part and gives the wanted order when read forwards.
        if (sortedSet || (slot.flags & (kSlotAllAscending | kSlotMixed)))
            slot.lastSearchKind = 5;
        else if (slot.flags & kSlotAllDescending)
            slot.lastSearchKind = 6;
        else
            return kErrGeneral;
        mode = kTempDatabase;
    } else if (slot.flags & kSlotNotAllAscending) {
        // A simple search is served only on a key whose parts all ascend.
        return kErrGeneral;
    } else if (slot.state == kIndexSortedSet) {
        // A simple search recorded from a pushed-down condition: a sorted
        // set gets its own view; an unsorted one has no key to search.
        if (!sortedSet) return kErrGeneral;
        mode = kTempDatabase;
    }
    // Tested after the kind has been settled, so a slot that already has its view still gets its
    // search kind updated.
    if (slot.collection) return kOk;
    // The view shows the form's documents as they are now: a set already
    // searched may hold another selection, so it is not served by one.
    if (const auto* set = static_cast<const VorloDocumentSet*>(slot.documentSet); set && !DocumentSetUnread(*set))
        return kErrGeneral;
    uint32_t viewId = 0;
    Handle viewDatabase = 0;
    // The directions are passed for a sorted set or a mixed key. Otherwise null is passed and the
    // view sorts ascending, which suits the backward kind 6 for an all-descending key. The slot
    // goes along only for a sorted set, so that its narrowed selection is used.
    if (const int r = FindOrMakeIndexView(t, mode, slot.keyFields, (sortedSet || (slot.flags & kSlotMixed)) ? slot.keyFlags : nullptr,
                                          viewId, viewDatabase, false, sortedSet ? &slot : nullptr))
        return r;
    // The state is changed only after the collection is open, so a failure leaves the slot in its
    // former state.
    if (Status s = OpenSlotCollection(t, slot, viewId, viewDatabase)) return MapClientStatus(s, 0);
    ClearPosition(slot);
    slot.state = kIndexView;
    return kOk;
}

// The bytes one part takes in a grouped row, flag byte included: 1 + 8 = 9 for a number, 1 + 4 = 5
// for a date or time. The minimum of a date stays a date and takes 5, while its count is a number
// and takes 9. A plain grouping field keeps its normal key width.
uint32_t GroupedPartWidth(const VorloTable& t, int32_t field, int32_t flags) {
    if (flags & kKeyAddedColumn) return (flags & (kSummaryMinimum | kSummaryMaximum)) && (flags & kKeyAddedDateOrTime) ? 5 : 9;
    if (!(flags & kKeySummary)) return KeyImageLength(t, &field, 1);
    const uint32_t type = t.head.fields[field].valueType;
    const bool dateOrTime = type == kFieldDate || type == kFieldTime;
    return (flags & (kSummaryMinimum | kSummaryMaximum)) && dateOrTime ? 5 : 9;
}

// The counterpart of MakeIndexReady for grouped selects. The view is matched by the grouped rules
// and built in the temporary database if none fits. The slot keeps its state, and a second call
// returns at once because the collection is open.
int MakeSelectReady(VorloTable& t, VorloIndexSlot& slot) {
    if (slot.state != kIndexGroupedSelect) return kErrGeneral;
    if (slot.collection) return kOk;
    const auto* set = static_cast<const VorloDocumentSet*>(slot.documentSet);
    // A set that has already been read no longer stands for the view's selection, so the select is
    // not served from a view.
    if (set && !DocumentSetUnread(*set)) return kErrGeneral;
    uint32_t viewId = 0;
    Handle viewDatabase = 0;
    if (const int r =
            FindOrMakeIndexView(t, kTempDatabase, slot.keyFields, slot.keyFlags, viewId, viewDatabase, true, &slot))
        return r;
    if (Status s = OpenSlotCollection(t, slot, viewId, viewDatabase)) {
        slot.collection = 0;
        return MapClientStatus(s, 0);
    }
    ClearPosition(slot);
    return kOk;
}

int RelativeMove(VorloTable& t, uint32_t index, int32_t& count) {
    // Index 0 means the table's own collection and position instead of a slot's.
    if (!index) return MovePosition(t.collection, t.position, count);
    if (const int r = IndexSlotCheck(t, index)) return r;
    VorloIndexSlot& slot = SlotAt(t, index);
    // These two kinds mean that MakeIndexReady has not yet settled how the slot is to be read, so
    // there is no move to make along it.
    if (slot.lastSearchKind == -1 || slot.lastSearchKind == -2) return kErrGeneral;
    return MovePosition(slot.collection, slot.position, count);
}

// Moves by `count` documents, backwards when negative, and replaces `count` with the signed number
// of steps made. Asked for -5 with three documents before the current one, it gives -3 and kOk:
// running out of entries is no error. A count of 0 reads nothing.
int MovePosition(uint16_t collection, VorloPositionState& positions, int32_t& count) {
    VorloPositionState* state = &positions;
    const bool backwards = count < 1;
    const uint16_t nav = backwards ? kNavPrevious : kNavNext;
    const int32_t wanted = backwards ? -count : count;
    int32_t remaining = wanted;
    CollectionPosition position;
    std::memcpy(&position, state->positions[0].bytes, sizeof position);
    CollectionPosition last{};
    bool first = true;
    Status status = 0;
    while (remaining > 0) {
        Chunk chunk;
        // Asks for twice the missing steps, since category rows come back too but are not counted:
        // 10 steps ask for 20 entries, up to the chunk limit.
        const uint32_t ask = std::min<uint32_t>(2u * static_cast<uint32_t>(remaining), kChunkLimit);
        // Later reads skip one entry, because the position then stands on the last entry of the
        // chunk before, which has been handled.
        status = chunk.Read(collection, position, nav, first ? 0 : 1, nav, ask, kReadId | kReadPosition);
        if (status || chunk.returned == 0) break;
        const uint8_t* at = chunk.bytes;
        bool seen = false;
        // Without a skip the read starts on the current entry, which is not a step.
        for (uint32_t i = 0; i < chunk.returned && remaining > 0; ++i) {
            const uint32_t id = bytes::Get32(at);
            CollectionPosition p{};
            p.level = bytes::Get16(at + 4);
            // An entry at level 2 carries three numbers, one for each level from 0. The second
            // bound keeps the copy inside the 32 numbers of the structure.
            for (uint32_t l = 0; l <= p.level && l < 32; ++l) p.numbers[l] = bytes::Get32(at + 8 + 4 * l);
            // Id, level words and numbers: 12 bytes plus 4 for each level below the top, so an
            // entry at level 1 takes 16. The advance comes before the `continue`, which would
            // otherwise leave `at` on the same entry.
            at += 4 + 8 + 4 * p.level;
            if (first && i == 0) continue;
            // An id with either of its two top bits set is not a document, so it uses up no step
            // and never becomes the saved position.
            if ((id & 0xC0000000u) == 0) {
                --remaining;
                last = p;
                seen = true;
            }
        }
        first = false;
        // Saved after each chunk, so if a later read fails the position still agrees with the
        // steps reported in `count`.
        if (seen) std::memcpy(state->positions[0].bytes, &last, sizeof last);
        // A chunk shorter than asked for is the end of the view, unless the signal says that more
        // entries follow.
        if (remaining == 0 || (chunk.returned < ask && !(chunk.signal & kSignalMore))) break;
    }
    count = backwards ? -(wanted - remaining) : wanted - remaining;
    return status ? MapClientStatus(status, 0) : kOk;
}

}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int Index(VorloTable* t, const uint8_t* keyList, uint32_t* number, SlotWord buildKind, SlotWord) {
    if (!t || !number) return kErrBadArgument;
    *number = 0;
    // The out number was set to 0 above, so it stays 0 on each failure below.
    KeyList keys;
    if (const int r = ParseKeyList(*t, keyList, keys)) return r;
    // An open view slot with the same fields and directions is returned again instead of a second
    // one. Other flag bits do not matter to the comparison.
    for (uint32_t i = 0; i < t->indexSlotCount; ++i) {
        const VorloIndexSlot& s = t->indexSlots[i];
        if (s.state != kIndexView) continue;
        bool same = true;
        // Both lists end in -1, so a shorter key differs where it ends: {3} against {3, 7} fails
        // at k = 1.
        for (size_t k = 0; same; ++k) {
            if (s.keyFields[k] != keys.fields[k]) same = false;
            else if (keys.fields[k] < 0) break;
            else if ((s.keyFlags[k] & 1) != (keys.flags[k] & 1)) same = false;
        }
        if (same) {
            *number = i + 1;
            return kOk;
        }
    }
    uint32_t slotNumber = 0;
    // The slot stays free until its state is set at the end, so an early return gives it back
    // without any cleanup.
    if (const int r = TakeSlot(*t, slotNumber)) return r;
    // Kind 1 saves in the database, 3 uses the temporary one, and any other value accepts existing
    // views alone.
    const BuildMode mode = buildKind == 1 ? kSaveInDatabase : buildKind == 3 ? kTempDatabase : kExistingOnly;
    uint32_t viewId = 0;
    Handle viewDatabase = 0;
    if (FindOrMakeIndexView(*t, mode, keys.fields, keys.flags, viewId, viewDatabase) != kOk) return 1;
    // Fetched after TakeSlot, which may have moved the array.
    VorloIndexSlot& slot = SlotAt(*t, slotNumber);
    if (Status s = OpenSlotCollection(*t, slot, viewId, viewDatabase)) return MapClientStatus(s, 0);
    ClearPosition(slot);
    FillSlotKeys(*t, slot, keys.fields, keys.flags, keys.direction);
    // The value -2 records a read in key order; MakeIndexReady replaces it with a definite search
    // kind.
    slot.lastSearchKind = -2;
    slot.state = kIndexView;
    *number = slotNumber;
    return kOk;
}

VLMR_EXPORT int DeleteIndex(VorloTable* t, SlotWord index) {
    if (!t) return kErrBadArgument;
    // Index 0 releases all slots. The array itself stays, and a single release does not shift the
    // others, so their numbers remain valid.
    if (index == 0) {
        for (uint32_t i = 0; i < t->indexSlotCount; ++i) ReleaseSlot(t->indexSlots[i]);
        return kOk;
    }
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    ReleaseSlot(SlotAt(*t, static_cast<uint32_t>(index)));
    return kOk;
}

// Marks the fields that have a view slot of their own. `marks` must hold one byte for each field
// of the table. A slot on {3} sets marks[3]; one on {3, 7} sets nothing, since keys of several
// fields are left out.
VLMR_EXPORT int GetIndexes(VorloTable* t, uint8_t* marks) {
    if (!t || !marks) return kErrBadArgument;
    std::memset(marks, 0, t->head.fieldCount);
    for (uint32_t i = 0; i < t->indexSlotCount; ++i) {
        const VorloIndexSlot& s = t->indexSlots[i];
        if (s.state == kIndexView && s.keyFields[0] >= 0 && s.keyFields[1] == -1 &&
            static_cast<uint32_t>(s.keyFields[0]) < t->head.fieldCount)
            marks[s.keyFields[0]] = 1;
    }
    return kOk;
}
