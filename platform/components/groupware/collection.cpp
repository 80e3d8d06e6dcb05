// Builds a view's collection from its design note and the stored documents.
#include "collection.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "byte_order.h"
#include "collection_totals.h"
#include "formula_eval.h"
#include "response_levels.h"
#include "value_codec.h"

namespace vorlo {
namespace {

// The table's total length is stored in a 16-bit word, so no table may grow past 65,535 bytes.
constexpr size_t kSummaryLimit = 0xFFFF;

// The sizes are compared first because strncasecmp looks at b.size() characters only; without that
// test "Formula" would match "Form".
bool SameName(const std::string& a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), b.size()) == 0;
}

// Returns the first item of that name; later ones with the same name are not seen. The pointer
// leads into note.items, so it ends when the note is moved from or destroyed.
const StoredItem* ItemOf(const StoredNote& note, std::string_view name) {
    for (const StoredItem& item : note.items)
        if (SameName(item.name, name)) return &item;
    return nullptr;
}

// Whether a text or any entry of a text list equals `text`, without regard to
// case.
bool ItemEquals(const StoredItem& item, const std::string& text) {
    auto equal = [&](std::string_view v) {
        return v.size() == text.size() && strncasecmp(v.data(), text.data(), v.size()) == 0;
    };
    if (item.type == kTypeText)
        return equal(std::string_view(reinterpret_cast<const char*>(item.value.data()), item.value.size()));
    std::vector<std::string_view> entries;
    if (item.type == kTypeTextList && DecodeTextList(item.value.data(), item.value.size(), entries))
        return std::any_of(entries.begin(), entries.end(), equal);
    return false;
}

// The terms are alternatives: one match is enough. A term without an item name accepts every
// document, and an empty list accepts none, which is why Build adds an empty term for a view
// without a formula.
bool Selected(const StoredNote& note, const std::vector<SelectTerm>& terms) {
    for (const SelectTerm& term : terms) {
        if (term.item.empty()) return true;
        const StoredItem* item = ItemOf(note, term.item);
        if (item && ItemEquals(*item, term.text)) return true;
    }
    return false;
}

// Appends one name and value (type word first) to an item table under
// construction.
void AddSummaryValue(std::vector<uint8_t>& names, std::vector<uint8_t>& body, const std::string& name,
                     const StoredItem* item) {
    if (!item) return;
    const size_t valueLength = 2 + item->value.size();
    // Counts the table as it would be with this entry: the 4-byte header, the length pairs so far,
    // 4 bytes for the new pair, then the names and values. An entry that does not fit is left out
    // whole, and a later, smaller one may still go in.
    if (4 + names.size() + 4 + body.size() + name.size() + valueLength > kSummaryLimit) return;
    uint8_t lengths[4];
    bytes::Put16(lengths, static_cast<uint32_t>(name.size()));
    bytes::Put16(lengths + 2, static_cast<uint32_t>(valueLength));
    names.insert(names.end(), lengths, lengths + 4);
    body.insert(body.end(), name.begin(), name.end());
    uint8_t type[2];
    bytes::Put16(type, item->type);
    body.insert(body.end(), type, type + 2);
    body.insert(body.end(), item->value.begin(), item->value.end());
}

// Puts the header before the length pairs and the body. One item "Form" with the text "Contact"
// has a 4-byte pair and a body of 4 + 2 + 7 = 13 bytes, so the header reads 21 bytes and 1 entry.
std::vector<uint8_t> FinishSummary(const std::vector<uint8_t>& names, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> table(4);
    bytes::Put16(table.data(), static_cast<uint32_t>(4 + names.size() + body.size()));
    bytes::Put16(table.data() + 2, static_cast<uint32_t>(names.size() / 4));
    table.insert(table.end(), names.begin(), names.end());
    table.insert(table.end(), body.begin(), body.end());
    return table;
}

// The entry's position as @DocNumber shows it: "2", "1.3".
std::string PositionText(const CollectionEntry& entry) {
    std::string text;
    for (size_t level = 0; level <= entry.level; ++level)
        text += (level ? "." : "") + std::to_string(entry.numbers[level]);
    return text;
}

// A column without a stored item shows the value of its formula, evaluated
// on the document at its place in the view.
using ColumnFormulas = std::vector<std::unique_ptr<CompiledFormula>>;

// The columns' formulas, compiled once per build; null where a column has
// none or it does not compile.
ColumnFormulas CompileColumnFormulas(const ViewDesign& design) {
    ColumnFormulas out;
    for (const ViewColumn& column : design.columns) {
        size_t errorAt = 0;
        std::string error;
        // A formula that only names the column's item adds nothing.
        const bool own = column.formula.empty() || SameName(column.item, column.formula);
        // A null is pushed too, so that the list keeps one entry per column; DocumentSummary uses
        // the column's index for both.
        out.push_back(own ? nullptr : CompiledFormula::Compile(column.formula, errorAt, error));
    }
    return out;
}

std::vector<uint8_t> DocumentSummary(const StoredNote& note, const ViewDesign& design, const ColumnFormulas& formulas,
                                     const CollectionEntry& entry) {
    std::vector<uint8_t> names, body;
    for (size_t k = 0; k < design.columns.size(); ++k) {
        const ViewColumn& column = design.columns[k];
        const StoredItem* item = ItemOf(note, column.item);
        // Declared outside the branch because `item` may point to it until AddSummaryValue has
        // copied the value.
        StoredItem computed;
        if (!item && formulas[k]) {
            bool selected = true;
            // The encoded value starts with its type word. A StoredItem keeps the type apart, so
            // the first two bytes become the type and the rest the value.
            const std::vector<uint8_t> value =
                EncodeFormulaValue(formulas[k]->Evaluate(note, selected, PositionText(entry)));
            computed = {column.item, bytes::Get16(value.data()), 0,
                        std::vector<uint8_t>(value.begin() + 2, value.end())};
            item = &computed;
        }
        AddSummaryValue(names, body, column.item, item);
    }
    return FinishSummary(names, body);
}

struct Candidate {
    StoredNote note;
    std::vector<SortValue> keys;
};

// The first differing column decides, and a descending column only flips the sign. Both key lists
// must have one entry per sort column, which Build ensures by adding a default key for a missing
// item.
int CompareKeys(const std::vector<SortValue>& a, const std::vector<SortValue>& b,
                const std::vector<SortColumn>& sorts) {
    for (size_t i = 0; i < sorts.size(); ++i) {
        const int c = CompareSortValues(a[i], b[i]);
        if (c) return sorts[i].descending ? -c : c;
    }
    return 0;
}

}  // namespace

bool SelectionHolds(const StoredNote& note, const std::vector<SelectTerm>& terms) { return Selected(note, terms); }

std::vector<uint8_t> NoteSummary(const StoredNote& note) {
    std::vector<uint8_t> names, body;
    for (const StoredItem& item : note.items) AddSummaryValue(names, body, item.name, &item);
    return FinishSummary(names, body);
}

// Reduces an item to one key: a list is represented by its first entry. An unknown type, an empty
// list or a value too short to read keeps the default SortValue, so bad data affects the order but
// does not fail the build.
SortValue SortValueOf(uint16_t type, const uint8_t* value, size_t length) {
    SortValue v;
    auto number = [&](const uint8_t* p) {
        const uint64_t bits = bytes::Get64(p);
        std::memcpy(&v.number, &bits, 8);
        v.kind = 1;
    };
    auto time = [&](const uint8_t* p) {
        // The second 32-bit word becomes the high half, so it decides the order and the first word
        // only breaks ties.
        v.time = (static_cast<uint64_t>(bytes::Get32(p + 4)) << 32) | bytes::Get32(p);
        v.kind = 2;
    };
    switch (type) {
    case kTypeNumber:
        if (length >= 8) number(value);
        break;
    case kTypeTime:
        if (length >= 8) time(value);
        break;
    case kTypeNumberList:
        // A list has its count in the first word and its values from byte 4, so one 8-byte number
        // needs at least 12 bytes.
        if (length >= 12 && bytes::Get16(value) > 0) number(value + 4);
        break;
    case kTypeTimeList:
        if (length >= 12 && bytes::Get16(value) > 0) time(value + 4);
        break;
    case kTypeText:
        v.kind = 3;
        v.text.assign(reinterpret_cast<const char*>(value), length);
        break;
    case kTypeTextList: {
        std::vector<std::string_view> entries;
        if (DecodeTextList(value, length, entries) && !entries.empty()) {
            v.kind = 3;
            v.text.assign(entries[0]);
        }
        break;
    }
    default:
        break;
    }
    return v;
}

// Values of different kinds are ordered by kind: numbers (1) before times (2) before texts (3).
// Texts ignore case. With `prefix` only the shorter length is compared, so "Con" equals "Contact";
// without it "Con" comes first because it ends first.
int CompareSortValues(const SortValue& a, const SortValue& b, bool prefix) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case 1:
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    case 2:
        return a.time < b.time ? -1 : a.time > b.time ? 1 : 0;
    case 3: {
        const size_t n = prefix ? std::min(a.text.size(), b.text.size()) : std::max(a.text.size(), b.text.size());
        for (size_t i = 0; i < n; ++i) {
            if (i >= a.text.size()) return -1;
            if (i >= b.text.size()) return 1;
            // The cast is needed because tolower is undefined for negative values, which a plain
            // char above 127 may have.
            const int ca = tolower(static_cast<unsigned char>(a.text[i]));
            const int cb = tolower(static_cast<unsigned char>(b.text[i]));
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Lists the form, view and other design notes as flat rows, without a view's columns or sorting.
// Unlike Build, it clears the old rows before loading, so a failure does not leave the former list
// in place.
Status Collection::BuildDesign(const Store& store) {
    design_ = {};
    entries_.clear();
    roots_.clear();
    for (uint16_t noteClass : {kClassForm, kClassView, kClassDesign}) {
        std::vector<uint32_t> ids;
        if (Status s = store.List(noteClass, ids)) return s;
        for (uint32_t id : ids) {
            StoredNote note;
            if (Status s = store.Load(id, note)) return s;
            CollectionEntry e;
            e.id = id;
            e.noteClass = noteClass;
            std::memcpy(e.unid, note.unid, 16);
            std::vector<uint8_t> names, body;
            AddSummaryValue(names, body, "$TITLE", ItemOf(note, "$TITLE"));
            AddSummaryValue(names, body, "$Flags", ItemOf(note, "$Flags"));
            // The time comes from the note's own modified stamp and not from an item, so it is
            // wrapped in a temporary item to pass through AddSummaryValue.
            StoredItem modified{"$Modified", kTypeTime, 0, std::vector<uint8_t>(8)};
            bytes::Put64(modified.value.data(), note.modified);
            AddSummaryValue(names, body, "$Modified", &modified);
            e.summary = FinishSummary(names, body);
            entries_.push_back(std::move(e));
        }
    }
    // The rows were gathered class by class. They must be in id order before the numbers are given
    // out below, since a row's number is its index plus one and Find relies on that.
    std::sort(entries_.begin(), entries_.end(),
              [](const CollectionEntry& a, const CollectionEntry& b) { return a.id < b.id; });
    for (size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].numbers[0] = static_cast<uint32_t>(i + 1);
        roots_.push_back(static_cast<int>(i));
    }
    return kStatusOk;
}

// Reads the design, picks and sorts the documents, then lays them out as a tree of categories,
// documents and responses. The work is done in local variables and moved into the members at the
// end, so an error return leaves the previous collection as it was.
Status Collection::Build(const Store& views, const Store& store, uint32_t viewId) {
    StoredNote view;
    if (Status s = views.Load(viewId, view)) return s;
    if (view.noteClass != kClassView) return kStatusBadDesign;
    ViewDesign design;
    const StoredItem* format = ItemOf(view, "$ViewFormat");
    if (!format) return kStatusBadDesign;
    if (Status s = ReadViewFormat(format->value.data(), format->value.size(), design.columns)) return s;
    if (const StoredItem* collation = ItemOf(view, "$Collation"))
        if (Status s = ReadCollation(collation->value.data(), collation->value.size(), design.sorts)) return s;
    // A selection beyond simple terms (conditions pushed down into it) is
    // decided by the whole formula, its SELECT statement last.
    std::unique_ptr<CompiledFormula> wholeSelection;
    if (const StoredItem* formula = ItemOf(view, "$Formula")) {
        const std::string_view text(reinterpret_cast<const char*>(formula->value.data()), formula->value.size());
        // Simple selections become terms, which Selected checks without evaluating a formula. If
        // the text is more than that, the whole formula is compiled, and the status of
        // ReadSelection is returned only when this fails as well.
        if (Status s = ReadSelection(text, design.select)) {
            size_t errorAt = 0;
            std::string error;
            wholeSelection = CompiledFormula::Compile(text, errorAt, error);
            if (!wholeSelection) return s;
        }
    } else {
        design.select.push_back({});
    }
    // Grouping columns come first; a grouping column after a plain one is not
    // one.
    size_t grouping = 0;
    while (grouping < design.sorts.size() && design.sorts[grouping].category) ++grouping;
    // With the sort columns category, plain, category, `grouping` is 1 and the third column only
    // sorts. The later code can then treat the first `grouping` keys as the category levels.
    for (size_t i = grouping; i < design.sorts.size(); ++i) design.sorts[i].category = false;

    std::vector<Candidate> chosen;
    const Status scanned = store.Scan(kClassDocument, [&](StoredNote& note) -> Status {
        bool selected = true;
        if (wholeSelection) wholeSelection->Evaluate(note, selected);
        else selected = Selected(note, design.select);
        if (!selected) return kStatusOk;
        Candidate c;
        // The note is moved, not copied, so from here on its items must be read from c.note.
        c.note = std::move(note);
        for (const SortColumn& sort : design.sorts) {
            const StoredItem* item = ItemOf(c.note, sort.item);
            c.keys.push_back(item ? SortValueOf(item->type, item->value.data(), item->value.size()) : SortValue{});
        }
        chosen.push_back(std::move(c));
        return kStatusOk;
    });
    if (scanned) return scanned;
    // Stable, so documents with equal keys keep the order of the scan. Sorting also brings equal
    // grouping keys together, without which the loop below would open the same category more than
    // once.
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Candidate& a, const Candidate& b) {
        return CompareKeys(a.keys, b.keys, design.sorts) < 0;
    });

    std::vector<CollectionEntry> entries;
    std::vector<int> roots;
    std::vector<int> open;  // the category entry open at each grouping level
    uint32_t nextCategory = 1;
    // Places an entry as the last child of `parent` (-1: at the top).
    auto place = [&](CollectionEntry entry, int parent) {
        const int index = static_cast<int>(entries.size());
        const size_t level = parent < 0 ? 0 : entries[static_cast<size_t>(parent)].level + 1u;
        entry.level = static_cast<uint16_t>(level);
        entry.parent = parent;
        std::vector<int>& peers = level ? entries[static_cast<size_t>(parent)].children : roots;
        // A child takes over its parent's numbers and adds its own: the third child of the entry
        // numbered 2 gets 2, 3. Each number has four bytes, hence 4 * level.
        if (level) std::memcpy(entry.numbers, entries[static_cast<size_t>(entry.parent)].numbers, 4 * level);
        entry.numbers[level] = static_cast<uint32_t>(peers.size() + 1);
        // `peers` may refer to a child list inside `entries`, and the push_back on `entries` can
        // move them all. The index therefore has to be added first, and callers get an index back,
        // not a reference.
        peers.push_back(index);
        entries.push_back(std::move(entry));
        return index;
    };
    const ColumnFormulas formulas = CompileColumnFormulas(design);
    auto placeDocument = [&](const Candidate& c, int parent) {
        CollectionEntry doc;
        doc.id = c.note.id;
        std::memcpy(doc.unid, c.note.unid, 16);
        doc.keys = c.keys;
        // The document is placed before its summary is made, because a column formula may ask for
        // the position, which place() assigns.
        const int at = place(std::move(doc), parent);
        entries[static_cast<size_t>(at)].summary = DocumentSummary(c.note, design, formulas, entries[static_cast<size_t>(at)]);
        return at;
    };
    std::vector<std::optional<Unid>> parents;
    // Runs after the sort, since the response index refers to documents by their place in
    // `chosen`.
    for (const Candidate& c : chosen) parents.push_back(ReferencedParent(ItemOf(c.note, "$REF")));
    const ResponseIndex responses = IndexResponses(parents);
    std::vector<bool> placed(chosen.size(), false);
    // A document's responses follow it one level down, in view order, each
    // with its own responses below it.
    std::function<void(int, const Candidate&)> placeResponses = [&](int parent, const Candidate& of) {
        const std::vector<size_t>* below = responses.ResponsesTo(of.note.unid);
        // At kDeepestLevel no further level is opened. Responses below that point do not appear in
        // the view, as the main loop skips them too.
        if (!below || entries[static_cast<size_t>(parent)].level >= kDeepestLevel) return;
        for (size_t k : *below) {
            // Marked before going deeper, so documents that refer to each other in a circle cannot
            // recurse without end and none is placed twice.
            if (placed[k]) continue;
            placed[k] = true;
            // Placing a response and then at once its own responses keeps `entries` in display
            // order, parent before children. Move depends on this when it takes the next index as
            // the next row.
            placeResponses(placeDocument(chosen[k], parent), chosen[k]);
        }
    };
    const std::vector<SortValue>* previous = nullptr;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Candidate& c = chosen[i];
        // Responses are reached through placeResponses only. Skipping them also leaves `previous`
        // alone, so their keys do not open or close a category.
        if (responses.isResponse[i]) continue;
        size_t same = 0;
        while (previous && same < grouping && CompareSortValues((*previous)[same], c.keys[same]) == 0) ++same;
        // Keeps the categories shared with the previous document and opens the rest anew. After
        // (East, Kiel), a document with (East, Bonn) has `same` = 1: East stays open and only a
        // Bonn category is added under it. The comparison ignores case, so "east" joins "East".
        open.resize(same);
        for (size_t level = same; level < grouping; ++level) {
            CollectionEntry category;
            // The bit sets category ids apart from note ids. The counter starts at 1 in each
            // build, so the same category may have another id after a rebuild.
            category.id = kCategoryBit | nextCategory++;
            std::vector<uint8_t> names, body;
            // A category row carries only its own grouping column, with the value as spelled in
            // the first document of the group.
            AddSummaryValue(names, body, design.sorts[level].item, ItemOf(c.note, design.sorts[level].item));
            category.summary = FinishSummary(names, body);
            open.push_back(place(std::move(category), level ? open[level - 1] : -1));
        }
        // `open` now has one entry per grouping level, so its last one is the innermost category.
        // Without grouping columns the document goes to the top.
        placeResponses(placeDocument(c, grouping ? open[grouping - 1] : -1), c);
        previous = &c.keys;
    }
    // Runs last because the totals are worked out over the finished tree, and before the moves
    // below, which empty `design`, `entries` and `roots`.
    if (const StoredItem* totals = ItemOf(view, "$Totals"))
        AddColumnTotals(design, ReadTotals(*totals), entries, roots);
    design_ = std::move(design);
    entries_ = std::move(entries);
    roots_ = std::move(roots);
    return kStatusOk;
}

// Follows the numbers down from the top: level 1 with 2, 3 is the third child of the second top
// entry. Returns its index, -1 when there is no such entry, or -2 for the place before the first
// row (level 0, number 0).
int Collection::Find(const CollectionPosition& position) const {
    if (position.level > 31) return -1;
    if (position.level == 0 && position.numbers[0] == 0) return -2;
    const std::vector<int>* peers = &roots_;
    int at = -1;
    for (size_t level = 0; level <= position.level; ++level) {
        const uint32_t n = position.numbers[level];
        if (n == 0 || n > peers->size()) return -1;
        at = (*peers)[n - 1];
        peers = &entries_[static_cast<size_t>(at)].children;
    }
    return at;
}

const std::vector<int>& Collection::PeersOf(int entry) const {
    const int parent = entries_[static_cast<size_t>(entry)].parent;
    return parent < 0 ? roots_ : entries_[static_cast<size_t>(parent)].children;
}

// Takes an index or the -2 from Find. From -2 only the two forward moves lead anywhere, namely to
// row 0 if there is one. A result of -1 means there is no such row.
int Collection::Move(int from, uint16_t navigation) const {
    const int count = static_cast<int>(entries_.size());
    if (from == -2) return navigation == kNavNext || navigation == kNavNextPeer ? (count ? 0 : -1) : -1;
    if (from < 0 || from >= count) return -1;
    const CollectionEntry& e = entries_[static_cast<size_t>(from)];
    const std::vector<int>& peers = PeersOf(from);
    // Numbers count from 1 among the entries with the same parent, so the entry's own number less
    // one is its index in `peers`.
    const size_t place = e.numbers[e.level] - 1;
    switch (navigation) {
    case kNavCurrent:
        return from;
    case kNavNext:
        return from + 1 < count ? from + 1 : -1;
    case kNavPrevious:
        // For row 0 this gives -1, which already means no row, so no separate test is needed. The
        // parent of a top entry is -1 in the same way.
        return from - 1;
    case kNavParent:
        return e.parent;
    case kNavFirstChild:
        return e.children.empty() ? -1 : e.children.front();
    case kNavNextPeer:
        return place + 1 < peers.size() ? peers[place + 1] : -1;
    case kNavPrevPeer:
        return place > 0 ? peers[place - 1] : -1;
    case kNavFirstPeer:
        return peers.front();
    case kNavLastPeer:
        return peers.back();
    default:
        return -1;
    }
}

// A negative entry gives a position of all zeros, which Find reads back as -2, the place before
// the first row.
void Collection::PositionOf(int entry, CollectionPosition& position) const {
    std::memset(&position, 0, sizeof position);
    if (entry < 0) return;
    const CollectionEntry& e = entries_[static_cast<size_t>(entry)];
    position.level = e.level;
    std::memcpy(position.numbers, e.numbers, sizeof position.numbers);
}

}  // namespace vorlo
