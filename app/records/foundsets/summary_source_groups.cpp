/*
 * Computes a view's summaries from grouped figures delivered by its data source, in place of
 * accumulating them record by record. SumComputeFromSource first tests that the maps and their
 * items can be expressed that way, then turns the items into source items, compiles one list of
 * expressions and hands it to the installed grouped find. The rows that come back are compared
 * with one walk over the found set and then fed into the maps. The tests and the formula texts
 * must come before the conversion, which clears the formulas they read. After a failure past that
 * point the formula items are put back, and kCannotGroup sends SumComputeAll to its own walk.
 */
#include "summary_source_groups.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "calc_eval.h"
#include "calc_internal.h"
#include "engine_summaries.h"
#include "expression_parts.h"
#include "find_run.h"
#include "formulas.h"
#include "neighbours.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"
#include "rec_pos.h"
#include "rows.h"
#include "sort_list.h"
#include "summary_caches.h"
#include "summary_values.h"
#include "vlmrexpr.h"

namespace foundsets {

using namespace summaries;

namespace {

// Progress moves, and Stop is noticed, once per this many records of the checking walk.
constexpr uint32_t kChecksPerStep = 64;

// One find serves every view state. While it is null, SumComputeFromSource answers kCannotGroup
// before it touches the maps.
GroupedFind g_find = &SumEngineGroupedFind;
void* g_findUser = nullptr;

// The codes whose figures the data source computes.
bool SourceCode(uint16_t code) {
    // The found count lies outside the run from average to variance, so it is tested by itself.
    return (code >= kSumAverage && code <= kSumVariance) || code == kSumFoundCount;
}

// "Name(argument)" as one call: its argument; false for any other text.
bool OneCall(const std::string& text, std::string* argument) {
    const size_t open = text.find('(');
    // text.back() is reached only once a '(' was found, so the text is not empty there.
    if (open == std::string::npos || open == 0 || text.back() != ')') return false;
    // The name may hold only letters, digits and underscores, so "1+Total(x)" fails at the plus
    // sign.
    for (size_t i = 0; i < open; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return false;
    int depth = 0;
    // The first parenthesis must close at the very end. In "Total(a)+Total(b)" the depth is back
    // at 0 after "Total(a)" with text still to come, so it is refused; "Total((a+b)*2)" passes
    // with the argument "(a+b)*2".
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0 && i + 1 != text.size()) return false;
    }
    *argument = text.substr(open + 1, text.size() - open - 2);
    // A depth above 0 means an unclosed parenthesis, as in "Total((a)"; "Total()" fails for its
    // empty argument.
    return depth == 0 && !argument->empty();
}

// The formula texts collected while the items still had their formulas. A field that is an item of
// several maps is listed once for each; the first entry found answers for it.
struct Describe {
    std::vector<std::pair<uint32_t, EngineItemText>> texts;   // by field
};

// Callback for SumBuildEngineList, with the Describe passed as `user`. It looks texts up by field
// because the items no longer carry a formula when it runs.
bool DescribeItem(const SummaryItem& item, EngineItemText* text, void* user) {
    const auto* d = static_cast<const Describe*>(user);
    for (const auto& [field, known] : d->texts)
        if (field == item.fieldId) {
            *text = known;
            return true;
        }
    return false;
}

// The text of a summary field's formula and its argument; false when the
// formula is more than one summary call over the main table.
bool ItemText(ViewDataState* s, const SummaryItem& item, EngineItemText* text) {
    const auto* formula = static_cast<const uint8_t*>(item.formula);
    // A pass above 0 means the formula summarises other summary fields, whose figures are not
    // stored in records the source could group.
    if (!formula || item.pass != 0 || !SourceCode(item.code)) return false;
    if (records::CalcFieldTable(s->doc, FormulaCode(formula), s->mainTable) != s->mainTable) return false;
    char buffer[schema::kFormulaCodeMax * 2] = {};
    uint32_t room = sizeof buffer;
    if (schema::FldFormulaText(FormulaCode(formula), s->doc, s->mainTable, 0, &room, buffer) != 0) return false;
    text->formula = buffer;
    // Holds because a formula over another table has already been refused above.
    text->mainTable = true;
    return OneCall(text->formula, &text->argument);
}

// The break fields of the maps in the found set's sort order, with their
// directions; false when a map is no break on a stored field of the main
// table (or the whole set), or the sort does not begin with those fields.
bool BreakFields(ViewDataState* s, std::vector<uint32_t>* fields, std::vector<uint32_t>* directions) {
    // Each break field once, in the order of the maps; two maps may break on the same field.
    std::vector<uint32_t> wanted;
    for (const auto& m : s->summaryMaps->maps) {
        const SummaryGroup* g = SumGroupAt(s->summaryMaps, m->group);
        if (!g || SumMapTable(s->summaryMaps, m.get(), s->mainTable) != s->mainTable) return false;
        // The whole-set group needs no break field. Groups of every N records with N above 0 fall
        // through to the next test and are refused there.
        if (g->kind == kGroupEveryN && g->everyN == 0) continue;
        if (g->kind != kGroupBreak || FieldIdTable(g->breakField) != s->mainTable) return false;
        if (std::find(wanted.begin(), wanted.end(), g->breakField) == wanted.end()) wanted.push_back(g->breakField);
    }
    const ExpressionList* sort = s->foundSet->sort;
    // Ensures that the loop below asks only for sort keys that exist; without a sort only
    // whole-set maps can pass.
    if (wanted.size() > (sort ? sorts::SortListKeyCount(sort) : 0)) return false;
    // The result follows the sort, not the maps: breaks on B and A with a sort on A, B, C give A,
    // B. A sort on A, C, B is refused at C, since the records of one group would not lie together.
    for (uint32_t k = 0; k < wanted.size(); ++k) {
        const uint32_t field = sorts::SortListKeyField(sort, k);
        if (std::find(wanted.begin(), wanted.end(), field) == wanted.end()) return false;
        fields->push_back(field);
        directions->push_back(sorts::SortListKeyDirection(sort, k));
    }
    return true;
}

// The maps' items as the source's: each keeps its formula as the one its
// figures stand for.
void UseSourceItems(SummaryMaps* maps) {
    // The list is swapped out first, so that SumMapAddItem fills an empty one and lays the items
    // out anew without room for a running state. SumUseFormulaItems reverses this, finding the
    // items to convert by their sourceFormula.
    for (auto& m : maps->maps) {
        std::vector<SummaryItem> items;
        items.swap(m->items);
        for (SummaryItem item : items) {
            item.sourceFormula = item.formula;
            item.formula = nullptr;
            item.stateSize = 0;
            SumMapAddItem(maps, m.get(), item);
        }
    }
    // SumUseFormulaItems does nothing unless this is set.
    maps->fedBySource = true;
}

bool SameBreak(const BreakValue& v, const GroupedRow& row, size_t at, const SummaryGroup& g) {
    // A break the row does not hold counts as blank. Two blanks match; a blank never matches a
    // value.
    const bool blank = at >= row.blankBreaks.size() || row.blankBreaks[at];
    if (v.blank || blank) return v.blank == blank;
    const std::vector<uint8_t>& b = row.breaks[at];
    if (v.size != b.size()) return false;
    // Numbers, dates and other values that are not text must agree byte for byte, as must text
    // unless the group's flag says case-blind; then "Smith" matches "SMITH". Lengths have to agree
    // in either case.
    if (!v.text || g.caseFlag != kCaseBlind) return std::memcmp(v.bytes, b.data(), v.size) == 0;
    for (uint32_t i = 0; i < v.size; ++i)
        if (std::tolower(v.bytes[i]) != std::tolower(b[i])) return false;
    return true;
}

// Walks the found set once: each record must hold the break values of the
// group the rows give it (a group's record count from entry `counted`).
// The counts per group into `records`; 0, kCannotGroup on a difference,
// kStopped, or kOutOfMemory.
int CheckRecords(ViewDataState* s, const std::vector<GroupedRow>& rows, const std::vector<uint32_t>& fields,
                 uint16_t counted, std::vector<uint32_t>* records, std::vector<bool>* texts) {
    Row* row = app::RecPosAllocFor(s->doc, 0);
    if (!row) return kOutOfMemory;
    std::vector<SummaryGroup*> groups;   // by break field
    for (uint32_t field : fields)
        for (size_t n = 1; n < s->summaryMaps->groups.size(); ++n)
            if (s->summaryMaps->groups[n].kind == kGroupBreak && s->summaryMaps->groups[n].breakField == field) {
                // Pointers and not copies, because SumRowBreakValue stores the case flag it finds
                // in the group, and SameBreak reads it there. Position f here belongs to position
                // f of `fields` and of each row's breaks.
                groups.push_back(&s->summaryMaps->groups[n]);
                break;
            }
    app::DialogKitServices* dialogs = app::Neighbour().dialogs;
    const int32_t count = s->foundSet->recordCount;
    const bool progress = dialogs && count > 0;
    if (progress) {
        dialogs->DlgProgressOpen(0);
        // One phase per 64 records and one for the rest: 130 records give 130 / 64 + 1 = 3.
        dialogs->DlgProgressSetPhase(count / static_cast<int32_t>(kChecksPerStep) + 1, kPhaseSummaries);
    }
    records->assign(rows.size(), 0);
    texts->assign(fields.size(), false);
    std::vector<uint8_t> room;
    int status = 0;
    size_t group = 0;
    uint32_t k = 0;
    for (int ok = rows::RowMoveTableRecord(row, s->mainTable, rows::kMoveFirst); ok == 1 && status == 0;
         ok = rows::RowMoveTableRecord(row, s->mainTable, rows::kMoveNext)) {
        ++k;
        // The group's count is reached: the next group starts.
        while (group < rows.size() && counted < rows[group].values.size() && !rows[group].blankValues[counted] &&
               (*records)[group] >= static_cast<uint32_t>(rows[group].values[counted]))
            ++group;
        // With group counts 3 and 2, records 1 to 3 fall to the first group and 4 and 5 to the
        // second. A sixth record moves past the last group and ends up here: the found set holds
        // more than the source counted.
        if (group >= rows.size()) {
            status = kCannotGroup;
            break;
        }
        for (size_t f = 0; f < groups.size() && status == 0; ++f) {
            const BreakValue v = SumRowBreakValue(s, row, groups[f], &room);
            // The rows carry bytes without a type, so whether a field is text is noted here for
            // Feed.
            if (v.text) (*texts)[f] = true;
            if (!SameBreak(v, rows[group], f, *groups[f])) status = kCannotGroup;
        }
        ++(*records)[group];
        // Stop is asked for only while the records still agree, so a difference keeps its own
        // status.
        if (status == 0 && progress && k % kChecksPerStep == 0 && dialogs->DlgProgressStep()) status = kStopped;
    }
    if (progress) dialogs->DlgProgressClose();
    app::RecPosFree(row);
    // The dialog and the row are released before this return, so a stop or a difference leaks
    // neither. The check that follows catches a found set that is too short: counts 3 and 2 with
    // four records leave the second group at 1.
    if (status != 0) return status;
    // Every group's records were there, and nothing more.
    for (size_t n = 0; n < rows.size(); ++n)
        if (rows[n].blankValues[counted] || (*records)[n] != static_cast<uint32_t>(rows[n].values[counted]))
            return kCannotGroup;
    return 0;
}

// Feeds the groups into the maps (every map over the main table's array).
int Feed(ViewDataState* s, const std::vector<GroupedRow>& rows, const std::vector<uint32_t>& fields,
         const std::vector<uint32_t>& records, const std::vector<bool>& texts) {
    SummaryMaps* maps = s->summaryMaps;
    // One array serves all the maps, since BreakFields refused any map that counts another table.
    const OffsetArray array = FoundSetOffsetArray(FoundSetEntryOf(s->foundSet, s->mainTable));
    // The entries built here point into `rows` for their values and break bytes, so `rows` must
    // stay unchanged until SumReadGroupResults returns.
    std::vector<EngineGroupRecord> delivered(rows.size());
    for (size_t n = 0; n < rows.size(); ++n) {
        EngineGroupRecord& d = delivered[n];
        // The count found by the walk, which CheckRecords has matched with the source's figure.
        d.records = records[n];
        for (size_t v = 0; v < rows[n].values.size(); ++v)
            d.values.push_back(rows[n].blankValues[v] ? nullptr : &rows[n].values[v]);
        // One break value per map, in the order of the maps. A whole-set map gets a default one,
        // as it has no break field.
        for (const auto& m : maps->maps) {
            const SummaryGroup* g = SumGroupAt(maps, m->group);
            BreakValue b;
            const auto at = std::find(fields.begin(), fields.end(), g->breakField);
            if (g->kind == kGroupBreak && at != fields.end()) {
                // The map's place among the break fields, which is also the column of its value in
                // each row.
                const size_t f = static_cast<size_t>(at - fields.begin());
                b.blank = rows[n].blankBreaks[f];
                b.bytes = rows[n].breaks[f].data();
                b.size = static_cast<uint32_t>(rows[n].breaks[f].size());
                b.text = texts[f];
            }
            d.breaks.push_back(b);
        }
    }
    EngineReadState read;
    // Whatever status the maps report, the caller sees out of memory, which ends the computation
    // instead of starting the walk.
    return SumReadGroupResults(maps, array, delivered, &read, true) == 0 ? 0 : kOutOfMemory;
}

constexpr SlotWord kPropertyExtendedQueries = 12;
constexpr SlotWord kPropertyQueryHandle = 2;
constexpr int kGroupedEntries = 20;
// Also the mark of the end: a batch with fewer entries than this is taken as the last.
constexpr uint32_t kEntriesPerRead = 100;

// The data source's question for a field of an extended query: its table
// handle and field number (the main table's own fields only).
int FieldOfMainTable(uint32_t fieldId, TableHandle** table, uint32_t* field, void* user) {
    // `user` is the GroupedRequest that SumEngineGroupedFind passed along with this callback.
    const auto* r = static_cast<const GroupedRequest*>(user);
    *table = nullptr;
    if (FieldIdTable(fieldId) != r->mainTable) return kEngineNotFound;
    const FieldRecord* f = schema::FldGetById(r->doc, fieldId);
    // Tables are numbered from 1, the array from 0.
    TableRecord* t = r->doc->tables[r->mainTable - 1];
    if (!f || !t || !t->engineTable) return kEngineNotFound;
    // The handle the data source names in its queries, when it is another.
    SlotWord named = 0;
    *table = XGetTableProperty(t->engineTable, kPropertyQueryHandle, reinterpret_cast<SlotWord>(&named)) == 0 && named
                 ? reinterpret_cast<TableHandle*>(named)
                 : t->engineTable;
    *field = f->engineFieldNumber;
    return 0;
}

// One grouped entry: the record id area, then each group value and each
// summary, every one a flag byte (0x80 blank) and its value.
GroupedRow ParseEntry(const uint8_t* entry, uint32_t idSize, const ExpressionList* groups,
                      const ExpressionList* summaries) {
    GroupedRow row;
    const uint8_t* p = entry + idSize;
    for (uint32_t n = 0; n < viewbind::ListPartCount(groups); ++n) {
        const viewbind::ListPart part = viewbind::ListPartAt(groups, n);
        const bool blank = (p[0] & kValueBlankFlag) != 0;
        size_t size = part.valueLength;
        // A text fills a fixed width and ends at its zero byte, or at the full width when there is
        // none. Only the characters are kept, to compare with SumRowBreakValue, which also leaves
        // the zero out.
        if ((part.valueType & 0xFFFF) == kValueText) size = strnlen(reinterpret_cast<const char*>(p + 1), size);
        row.breaks.emplace_back(p + 1, p + 1 + (blank ? 0 : size));
        row.blankBreaks.push_back(blank);
        // Steps over the full width even for a blank or short value, since the next flag byte has
        // a fixed place.
        p += 1 + part.valueLength;
    }
    for (uint32_t n = 0; n < viewbind::ListPartCount(summaries); ++n) {
        const viewbind::ListPart part = viewbind::ListPartAt(summaries, n);
        double v = 0;
        // A summary that is not a number is taken as blank, as only a double can be read into the
        // row.
        const bool blank = (p[0] & kValueBlankFlag) != 0 || (part.valueType & 0xFFFF) != kValueNumber;
        // Copied bytewise because the value follows a flag byte and may not be aligned for a
        // double.
        if (!blank) std::memcpy(&v, p + 1, sizeof v);
        row.values.push_back(v);
        row.blankValues.push_back(blank);
        p += 1 + part.valueLength;
    }
    return row;
}

// Reads the query's grouped entries from the table that answers it (`h`,
// or the source it names), each with a record id area of `idSize` bytes.
int ReadGroups(TableHandle* h, int32_t index, const ExpressionList* groups, const ExpressionList* summaries,
               std::vector<GroupedRow>* rows) {
    SlotWord named = 0;
    if (XGetTableProperty(h, kPropertyQueryHandle, reinterpret_cast<SlotWord>(&named)) == 0 && named)
        h = reinterpret_cast<TableHandle*>(named);
    const uint32_t idSize = h->recordIdSize;
    // The width of one entry as ParseEntry steps through it. With 4 id bytes, a text group of 20
    // and a number of 8 it is 4 + 21 + 9 = 34: the group's flag is at 4, the summary's at 25 and
    // its double at 26.
    uint32_t width = idSize;
    for (const ExpressionList* list : {groups, summaries})
        for (uint32_t n = 0; n < viewbind::ListPartCount(list); ++n) width += 1 + viewbind::ListPartAt(list, n).valueLength;
    std::vector<uint8_t> batch(static_cast<size_t>(width) * kEntriesPerRead);
    SlotWord cursor = 0;
    int r = 0;
    for (bool first = true;; first = false) {
        // Goes in as the number of entries wanted and comes back as the number delivered, so it is
        // set again for each read.
        int32_t count = static_cast<int32_t>(kEntriesPerRead);
        r = first ? XSeqSearchIdx(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(&count),
                                  reinterpret_cast<SlotWord>(batch.data()), reinterpret_cast<SlotWord>(&cursor), idSize)
                  : XSeqMoreIdx(h, cursor, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(batch.data()),
                                static_cast<SlotWord>(batch.size()));
        // Running out of entries is the normal end, not a failure.
        if (r == kEngineNotFound) r = 0;
        if (r != 0 || count <= 0) break;
        for (int32_t i = 0; i < count; ++i)
            rows->push_back(ParseEntry(batch.data() + static_cast<size_t>(i) * width, idSize, groups, summaries));
        // 230 groups arrive as 100, 100 and 30. With exactly 200 a third read is needed to learn
        // that nothing follows.
        if (count < static_cast<int32_t>(kEntriesPerRead)) break;
    }
    // Reached after a failed read too, so an opened cursor is closed on the table it was opened
    // on.
    if (cursor) XSeqClose(h, cursor);
    return r;
}

}  // namespace

int SumEngineGroupedFind(const GroupedRequest& request, std::vector<GroupedRow>* rows, void*) {
    if (!request.doc || request.mainTable == 0 || request.mainTable > request.doc->tableCount || !request.foundSet ||
        !request.list)
        return kCannotGroup;
    TableRecord* table = request.doc->tables[request.mainTable - 1];
    TableHandle* h = table ? table->engineTable : nullptr;
    SlotWord takes = 0;
    if (!h || XGetTableProperty(h, kPropertyExtendedQueries, reinterpret_cast<SlotWord>(&takes)) != 0 || !takes)
        return kCannotGroup;
    // The data source gives its groups in ascending order.
    for (uint32_t direction : request.directions)
        if (direction != 1) return kCannotGroup;
    // Stays null for a view with whole-set summaries only; no grouping is then added to the query.
    ExpressionList* groups = nullptr;
    if (!request.breakFields.empty()) {
        groups = sorts::SortListFromFields(request.doc, request.breakFields.data(),
                                           static_cast<uint32_t>(request.breakFields.size()), request.directions.data(),
                                           static_cast<uint32_t>(request.directions.size()));
        if (!groups) return kCannotGroup;
    }
    // The found set's conditions, when a find made it.
    const FoundSetEntry* e = FoundSetEntryOf(const_cast<FoundSet*>(request.foundSet), request.mainTable);
    ExpressionList* conditions = nullptr;
    // Without the find's conditions the source would summarise records outside the found set, so a
    // missing token gives up. A set without an engine find is queried with no conditions, and
    // CheckRecords detects when its records differ from the groups.
    if (e && e->engineFind) {
        conditions = FndGetToken(e->engineFind, nullptr, request.mainTable, 0, request.doc);
        if (!conditions) {
            if (groups) exprDelS(groups);
            return kCannotGroup;
        }
    }
    const SlotWord callback = reinterpret_cast<SlotWord>(&FieldOfMainTable);
    const SlotWord user = reinterpret_cast<SlotWord>(&request);
    // Stays 0 when no query was created, which is how the clean-up below knows whether there is
    // one to delete.
    int32_t index = 0;
    int r = XExtCreate(h, 0, reinterpret_cast<SlotWord>(&index), callback, user);
    // Each step runs only if the ones before it succeeded; the first refusal skips the rest and
    // goes to the clean-up.
    if (r == 0 && conditions) r = XExtAddExpr(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(conditions));
    if (r == 0 && groups)
        r = XExtAddGroupBy(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(groups), callback, user);
    if (r == 0)
        r = XExtAddSummary(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(request.list), callback, user);
    // A query the data source cannot make leaves the groups to the walk.
    if (r != 0) r = kCannotGroup;
    // So does a read that fails: the walk reads the records itself.
    if (r == 0 && ReadGroups(h, index, groups, request.list, rows) != 0) r = kCannotGroup;
    // The query goes before the lists it was built from. request.list is not released here, as it
    // belongs to the caller.
    if (index) XDeleteIndex(h, static_cast<SlotWord>(index));
    if (conditions) exprDelS(conditions);
    if (groups) exprDelS(groups);
    return r;
}

// `user` is kept as a bare pointer and handed to each call of the find, so it must stay valid
// while that find is installed.
void SumSetGroupedFind(GroupedFind find, void* user) {
    g_find = find;
    g_findUser = user;
}

int SumComputeFromSource(ViewDataState* state) {
    if (!g_find || !state || !state->summaryMaps || !state->foundSet || !state->doc) return kCannotGroup;
    // Summaries counted over a separate detail table are left to the walk.
    if (state->detailTable && state->detailTable != state->mainTable) return kCannotGroup;
    SummaryMaps* maps = state->summaryMaps;
    GroupedRequest request;
    request.doc = state->doc;
    request.mainTable = state->mainTable;
    request.foundSet = state->foundSet;
    // Up to UseSourceItems nothing in the maps has changed, so these refusals can return directly
    // with nothing to restore.
    if (!BreakFields(state, &request.breakFields, &request.directions)) return kCannotGroup;
    Describe describe;
    for (const auto& m : maps->maps)
        for (const SummaryItem& item : m->items) {
            EngineItemText text;
            if (!ItemText(state, item, &text)) return kCannotGroup;
            describe.texts.emplace_back(item.fieldId, text);
        }

    // From here on the items have no formula, so every failure must pass through the reset at the
    // end.
    UseSourceItems(maps);
    const EngineFunctionNames names;
    EngineList list;
    int status = SumBuildEngineList(maps, &DescribeItem, &describe, names, &list) ? 0 : kCannotGroup;
    // Each group's record count: the found set holds the records themselves.
    const std::string countText = names.count + "(1)";
    auto counted = std::find(list.texts.begin(), list.texts.end(), countText);
    // The count is appended, so the entries the items already refer to keep their places. If the
    // list holds two other expressions, the count becomes entry 2; a count already listed is used
    // where it stands.
    if (status == 0 && counted == list.texts.end()) counted = list.texts.insert(list.texts.end(), countText);
    const uint16_t countAt = static_cast<uint16_t>(counted - list.texts.begin());
    ExpressionList* compiled = nullptr;
    // Compiled in the order of the texts, so value n of a delivered row belongs to text n.
    for (size_t n = 0; status == 0 && n < list.texts.size(); ++n) {
        uint8_t* block = nullptr;
        if (schema::FormulaCompile(list.texts[n].c_str(), state->doc, state->mainTable, 0, &block) != 0 || !block ||
            viewbind::ListAppendBlock(&compiled, block) != 0)
            status = kCannotGroup;
        schema::FormulaFree(block);
    }
    std::vector<GroupedRow> rows;
    if (status == 0) {
        request.texts = list.texts;
        request.list = compiled;
        status = g_find(request, &rows, g_findUser);
    }
    // The list is needed only while the find runs; the rows hold their own values.
    if (compiled) exprDelS(compiled);
    // CheckRecords and Feed index the rows by these sizes, so a row of another shape, which an
    // installed find could deliver, is refused first.
    for (const GroupedRow& row : rows)
        if (status == 0 && (row.values.size() != list.texts.size() || row.blankValues.size() != row.values.size() ||
                            row.breaks.size() != request.breakFields.size() ||
                            row.blankBreaks.size() != row.breaks.size()))
            status = kCannotGroup;
    std::vector<uint32_t> records;
    std::vector<bool> texts;
    // While this is set, SumComputeAll and SumFollowViewLayout return at once, so a summary read
    // during the walk can neither start a second computation nor replace the maps in use.
    maps->computing = true;
    if (status == 0) status = CheckRecords(state, rows, request.breakFields, countAt, &records, &texts);
    if (status == 0) status = Feed(state, rows, request.breakFields, records, texts);
    maps->computing = false;
    if (status != 0) {
        // Discards figures that were already fed in, then restores the formula items. After
        // kCannotGroup the walk can start from them; after a stop or an error they are ready for
        // the next computation.
        for (auto& m : maps->maps) SumMapReset(m.get());
        SumUseFormulaItems(state);
    }
    return status;
}

}  // namespace foundsets
