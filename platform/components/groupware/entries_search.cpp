// Selection formulas and the database search.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"
#include "collection.h"
#include "formula_eval.h"
#include "platform/win_memory.h"

namespace vorlo {
namespace {

// Checks and stores formulas as plain text in global memory blocks, and runs searches that report
// each hit to a callback. A search parses the formula's text anew, either as simple terms or as a
// full formula. An open database is scanned note by note, while an open folder lists its databases
// and subfolders instead. Both hand the callback a fixed-size match record and a summary of the
// items, and a nonzero status from the callback ends the search.
constexpr uint16_t kMatchVisited = 0x0001;
constexpr uint8_t kMatchSelected = 0x01;

// A selection formula starts with the word SELECT; anything else is a column formula.
bool IsSelection(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    // The length is tested first because the view has no terminator and the comparison could run
    // past its end.
    return at != std::string_view::npos && text.size() - at >= 6 && strncasecmp(text.data() + at, "SELECT", 6) == 0;
}

// A search's selection: the simple terms, or a whole formula whose SELECT
// statement decides (a condition pushed down by a caller).
struct SearchSelection {
    // These count only while `formula` is null.
    std::vector<SelectTerm> terms;
    std::unique_ptr<CompiledFormula> formula;
};

Status ReadSearchSelection(std::string_view text, SearchSelection& selection) {
    // Simple terms are tried first, and the formula compiler gets only what they cannot express.
    // Terms left over from a failed attempt do no harm, because SearchSelects looks at the formula
    // first.
    if (ReadSelection(text, selection.terms) == kStatusOk) return kStatusOk;
    size_t errorAt = 0;
    std::string error;
    selection.formula = CompiledFormula::Compile(text, errorAt, error);
    return selection.formula ? kStatusOk : kStatusBadFormula;
}

bool SearchSelects(const StoredNote& note, const SearchSelection& selection) {
    if (!selection.formula) return SelectionHolds(note, selection.terms);
    // The formula's value is dropped; the selected flag that Evaluate sets is the answer.
    bool selected = false;
    selection.formula->Evaluate(note, selected);
    return selected;
}

// The text of a compiled formula block (the block is the text).
bool FormulaText(Handle formula, std::string& text) {
    HGLOBAL h = U32ToHandle(formula);
    const size_t size = GlobalSize(h);
    const auto* p = static_cast<const char*>(GlobalLock(h));
    if (!p) return false;
    // The block has no terminator, so its size gives the length of the text.
    text.assign(p, size);
    GlobalUnlock(h);
    return true;
}

// A folder's databases (by their titles) and its folders ("$Type" "$DIR").
Status SearchFolder(const std::string& folder, SearchCallback callback, void* context) {
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) entries.push_back(e);
    if (ec) return kStatusIo;
    // Directory order is unspecified, so sorting gives callers the same sequence each time.
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        std::string title = name, type;
        if (e.is_directory(ec)) {
            type = "$DIR";
        } else {
            const std::string ext = e.path().extension().string();
            if (strcasecmp(ext.c_str(), ".vkb") != 0) continue;
            Store store;
            std::string stored;
            // A database that cannot be opened, or has no title, is still listed under its file
            // name.
            if (store.Open(e.path().string()) == kStatusOk && store.Title(stored) == kStatusOk && !stored.empty())
                title = stored;
        }
        // The id, class and time fields stay zero, since these entries are not notes. Each entry
        // is marked as selected because no formula is applied to a folder.
        uint8_t match[kMatchRecordSize] = {};
        bytes::Put16(match + 48, kMatchVisited);
        match[50] = kMatchSelected;
        StoredNote entry;
        for (const auto& [item, text] : {std::pair<std::string, std::string>{"$TITLE", title}, {"$Type", type},
                                         {"$Path", name}})
            entry.items.push_back({item, kTypeText, 0, std::vector<uint8_t>(text.begin(), text.end())});
        // An empty type marks a database. A file "sales.vkb" titled "Sales" gets "$TITLE" "Sales",
        // an empty "$Type" and "$Path" "sales.vkb"; a folder has "$DIR" as its type and skips this
        // part.
        if (type.empty()) {
            // A database also tells its size and its description (its title), in
            // the order the program reads them.
            const double size = static_cast<double>(e.file_size(ec));
            std::vector<uint8_t> number(8);
            std::memcpy(number.data(), &size, 8);
            entry.items.push_back({"$Length", kTypeNumber, 0, number});
            entry.items.push_back({"$Info", kTypeText, 0, std::vector<uint8_t>(title.begin(), title.end())});
        }
        const std::vector<uint8_t> summary = NoteSummary(entry);
        if (Status s = callback(context, match, summary.data())) return s;
    }
    return kStatusOk;
}

}  // namespace

// Puts the source text itself into the block, so the compile here is just a check for selection
// formulas. A column formula is accepted unless it is blank, and its errors show up when it is
// first compiled.
Status ClientFormulaCompile(const char* text, uint16_t length, Handle* formula, uint16_t* formulaLength,
                            uint16_t* errorOffset) {
    if (!text || !formula) return kStatusBadHandle;
    const std::string_view source(text, length);
    if (IsSelection(source)) {
        SearchSelection selection;
        if (Status s = ReadSearchSelection(source, selection)) {
            if (errorOffset) *errorOffset = 0;
            return s;
        }
    } else if (source.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        // A column formula is kept as it is written; an empty one is none.
        if (errorOffset) *errorOffset = 0;
        return kStatusBadFormula;
    }
    // Blank text was refused above, so the length is at least 1 here.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, length);
    if (!h) return kStatusNoMemory;
    std::memcpy(GlobalLock(h), text, length);
    GlobalUnlock(h);
    *formula = HandleToU32(h);
    if (formulaLength) *formulaLength = length;
    return kStatusOk;
}

Status ClientFormulaToText(Handle formula, char* text, uint16_t size, uint16_t* length) {
    if (!text || size == 0) return kStatusBadHandle;
    std::string source;
    if (!FormulaText(formula, source)) return kStatusBadHandle;
    // The equal case is too small as well, because the terminator needs a byte: a 10-character
    // formula needs a size of 11.
    if (source.size() >= size) return kStatusBufferSmall;
    std::memcpy(text, source.data(), source.size());
    text[source.size()] = 0;
    if (length) *length = static_cast<uint16_t>(source.size());
    return kStatusOk;
}

Status ClientFormulaSize(Handle formula, uint16_t* size) {
    if (!size) return kStatusBadHandle;
    HGLOBAL h = U32ToHandle(formula);
    // The lock is used as a test that the handle names a live block before its size is reported.
    if (!GlobalLock(h)) return kStatusBadHandle;
    GlobalUnlock(h);
    *size = static_cast<uint16_t>(GlobalSize(h));
    return kStatusOk;
}

// Holds the client lock across the callbacks, so other threads' calls wait until the search ends.
Status ClientSearch(Handle database, Handle formula, const char*, uint16_t, uint16_t noteClass,
                    const uint8_t since[8], SearchCallback callback, void* context, uint8_t until[8]) {
    if (!callback) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db) return kStatusBadHandle;
    // For a folder the formula, the note class and both time stamps are left unused, and `until`
    // is not written.
    if (!db->folder.empty()) return SearchFolder(db->folder, callback, context);
    SearchSelection selection;
    selection.terms.resize(1);  // no formula selects every note
    if (formula) {
        std::string text;
        if (!FormulaText(formula, text)) return kStatusBadHandle;
        if (Status s = ReadSearchSelection(text, selection)) return s;
    }
    // A missing or all-zero `since` turns the time filter off.
    const uint64_t after = since ? bytes::Get64(since) : 0;
    uint8_t began[8];
    // The time is taken before the scan, so a note changed while the scan runs is newer than
    // `until` and turns up in a follow-up search that starts from it.
    bytes::Put64(began, NowStamp());
    const Status scanned = db->store.Scan(noteClass ? noteClass : kClassDocument, [&](StoredNote& note) -> Status {
        // Only strictly newer notes pass; one stamped exactly `since` was covered by the search
        // before.
        if (after && note.modified <= after) return kStatusOk;
        uint8_t match[kMatchRecordSize] = {};
        std::memcpy(match, note.unid, 16);
        bytes::Put32(match + 16, note.id);
        bytes::Put16(match + 20, note.noteClass);
        bytes::Put64(match + 24, note.modified);
        bytes::Put16(match + 48, kMatchVisited);
        // Notes that fail the selection are reported too, with this byte left 0, so the callback
        // must test it.
        if (SearchSelects(note, selection)) match[50] = kMatchSelected;
        const std::vector<uint8_t> summary = NoteSummary(note);
        return callback(context, match, summary.data());
    });
    if (scanned) return scanned;
    // Written only after a complete scan, so a failed or stopped search does not move the caller's
    // starting point forward.
    if (until) std::memcpy(until, began, 8);
    return kStatusOk;
}

}  // namespace vorlo
