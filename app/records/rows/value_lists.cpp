/*
 * Reads a field's distinct values from its index page by page and gives them as display text,
 * optionally only those from records where another field matches. ValueListCreate makes the key
 * expression and its width, on which later reads, comparisons and typed searches depend. Pages
 * append raw keys to `values` and the places of the kept ones to `offsets`; callers' positions
 * count kept values, while paging goes on from the last raw key. Typed text becomes a key through
 * the same expression. A relation must be set before the first page is read, since keys are
 * filtered as they arrive.
 */
#include "value_lists.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch_reads.h"
#include "display_format.h"
#include "expr_types.h"
#include "field_values.h"
#include "formulas.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace rows {

namespace {

constexpr int kTextMax = 255;
// A key is a flag byte followed by the value; this bit in the flag byte marks a null.
constexpr uint8_t kKeyBlank = 0x80;
// The engine's search for the records of one key.
constexpr SlotWord kSearchExactKey = 18;

bool Listable(const FieldRecord* field) {
    if (!field) return false;
    const uint32_t type = field->dataType & 0xFFFF;
    return type != kValueMemo && type != kValuePicture;
}

bool Real(uint32_t id) { return id != 0 && id != kValueListNoField; }

struct KeySource {
    const uint8_t* value;
    uint32_t type;
};

// The key expression asks for the field's value: the typed value stands in.
int TypedFieldValue(uint32_t, void* destination, uint32_t* blank, void* userData) {
    const auto* source = static_cast<const KeySource*>(userData);
    *blank = (source->value[0] & schema::kValueEmpty) ? 1 : 0;
    if (*blank) return 0;
    void* out = *static_cast<void**>(destination);
    std::memcpy(out, source->value + 1, schema::FldValueSize(source->type, source->value));
    return 0;
}

// The source field's index: its number, made (on demand, as the lookup
// rules make theirs) when `create` and missing.
int32_t IndexOf(DocumentRecord* doc, uint32_t source, ExpressionList* key, bool create) {
    FieldRecord* field = schema::FldGetById(doc, source);
    TableRecord* table = schema::DocGetTable(doc, FieldIdTable(source));
    if (!field || !TableIsOpen(table)) return 0;
    // A number already held is returned without asking the engine; ValueListReadPage deals with
    // one that has gone stale.
    if (field->indexHandle) return static_cast<int32_t>(field->indexHandle);
    if (!create || !key) return 0;
    int32_t number = 0;
    constexpr SlotWord kOnDemand = 3;
    if (XIndex(table->engineTable, reinterpret_cast<SlotWord>(key), reinterpret_cast<SlotWord>(&number), kOnDemand,
               0) != 0 ||
        number <= 0)
        return 0;
    field->indexHandle = static_cast<uint32_t>(number);
    return number;
}

// One call of the engine for up to `n` keys after the last loaded one (or
// from the first); the keys land at `out`.
int AskEngine(ValueListRecord* list, int32_t index, int32_t* n, uint8_t* out) {
    TableRecord* table = schema::DocGetTable(list->document, FieldIdTable(list->source));
    // A closed table answers like a missing index; the caller then tries once more and ends with
    // this status.
    if (!TableIsOpen(table)) return kStatusNoIndex;
    if (list->values.empty())
        return XList(table->engineTable, index, 0, reinterpret_cast<SlotWord>(n), reinterpret_cast<SlotWord>(out));
    // The next page starts after the last key read (a null one too).
    const uint8_t* last = list->values.data() + list->values.size() - list->width;
    return XListNext(table->engineTable, index, 0, reinterpret_cast<SlotWord>(last), reinterpret_cast<SlotWord>(n),
                     reinterpret_cast<SlotWord>(out));
}

// Counts the kept values only: after 251 keys with one null it is 250, while `values` holds 251
// keys.
uint32_t Loaded(const ValueListRecord* list) { return static_cast<uint32_t>(list->offsets.size()); }

// The pointer is good only until the next page, since appending may move `values`.
const uint8_t* KeyAt(const ValueListRecord* list, uint32_t i) { return list->values.data() + list->offsets[i]; }

// A value of `field` as display text; a null value is blank.
std::string FormatValue(const void* value, const FieldRecord* field) {
    if (!value) return std::string();
    char text[kTextMax + 1] = {};
    const int n = records::FmtFormatValue(text, kTextMax + 1, value, field, 0);
    return std::string(text, static_cast<size_t>(std::clamp(n, 0, kTextMax)));
}

std::string TextOf(const ValueListRecord* list, uint32_t i) {
    return FormatValue(KeyAt(list, i) + 1, schema::FldGetById(list->document, list->source));
}

// Texts compared for a relation end at their last non-blank (stored texts
// keep their padding).
std::string Trimmed(std::string text) {
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whether a key read from the index stays in a related list.
bool Kept(const ValueListRecord* list, const uint8_t* key) {
    if (key[0] & kKeyBlank) return false;
    if (!list->related) return true;
    const FieldRecord* field = schema::FldGetById(list->document, list->source);
    return list->relatedTexts.count(Trimmed(FormatValue(key + 1, field))) != 0;
}

// A field's value in a packed record of its table (null: blank).
const void* RecordValue(TableRecord* table, const FieldRecord* field, const uint8_t* record) {
    FieldDescriptor scratch{};
    const FieldDescriptor* d = schema::FldDescriptor(table, field, &scratch);
    return d ? DataBuffGetValuePtr(d, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(record))) : nullptr;
}

// The typed text as a key of the list's index; false when it does not
// parse for the source field.
bool TypedKey(ValueListRecord* list, const char* text, std::vector<uint8_t>* key) {
    FieldRecord* field = schema::FldGetById(list->document, list->source);
    TableRecord* table = schema::DocGetTable(list->document, FieldIdTable(list->source));
    if (!field || !list->key || !text) return false;
    uint8_t value[schema::kValueCapacity] = {};
    if (schema::FldParseInputText(table, field, text, value) != 0) return false;
    KeySource source{value, field->dataType & 0xFFFF};
    uint8_t* made = nullptr;
    if (exprEvalS(list->key, &TypedFieldValue, &source, &made) != 0 || !made) return false;
    key->assign(made, made + list->width);
    return true;
}

}  // namespace

ValueListRecord* ValueListCreate(DocumentRecord* doc, uint32_t field, uint32_t source, uint32_t second,
                                 const char* typedText) {
    if (!doc) return nullptr;
    if (!Real(source)) source = field;
    // The second value is read from a record found through the source's index, so it must lie in
    // the same table; another one is dropped and the list still made.
    if (Real(second) && FieldIdTable(second) != FieldIdTable(source)) second = kValueListNoField;
    if (!Listable(schema::FldGetById(doc, source))) return nullptr;
    auto* list = new ValueListRecord;
    list->document = doc;
    list->field = field;
    list->source = source;
    list->second = Real(second) ? second : kValueListNoField;
    list->key = schema::FormulaMakeExpression(doc, source, schema::kFormulaForEngine);
    if (!list->key) {
        delete list;
        return nullptr;
    }
    // The width has to be known before TypedKey copies that many bytes. Text that does not parse
    // leaves the list without a typed key to start at.
    list->width = exprSizeS(list->key);
    if (typedText && *typedText && !TypedKey(list, typedText, &list->typed)) list->typed.clear();
    return list;
}

void ValueListFree(ValueListRecord* list) {
    if (!list) return;
    if (list->key) exprDelS(list->key);
    delete list;
}

bool ValueListSetRelation(ValueListRecord* list, uint32_t match, const char* compareText, int* status) {
    if (status) *status = 0;
    if (!list) return false;
    // Set before the checks: on each false return below the list stays related with no texts, so
    // it shows nothing rather than everything. Keys loaded earlier are not filtered again.
    list->related = true;
    list->relatedTexts.clear();
    DocumentRecord* doc = list->document;
    const uint16_t t = FieldIdTable(list->source);
    TableRecord* table = schema::DocGetTable(doc, t);
    const FieldRecord* matchField = Real(match) ? schema::FldGetById(doc, match) : nullptr;
    const FieldRecord* source = schema::FldGetById(doc, list->source);
    if (!matchField || FieldIdTable(match) != t || !Listable(matchField) || !source || !TableIsOpen(table))
        return false;
    // The compare text as the match field shows its values.
    std::string wanted;
    // Without compare text `wanted` stays empty and matches the records whose match field is
    // blank.
    if (compareText && *compareText) {
        uint8_t value[schema::kValueCapacity] = {};
        if (schema::FldParseInputText(table, matchField, compareText, value) != 0)
            return false;
        if (!(value[0] & schema::kValueEmpty)) wanted = Trimmed(FormatValue(value + 1, matchField));
    }
    // One pass over the table: the source values of the matching records.
    std::string lastKey;
    for (bool first = true;; first = false) {
        BatchRequest request;
        request.type = first ? 0 : 1;
        request.referenceKey = first ? nullptr : &lastKey;
        BatchResult batch;
        // Texts of the batches read so far are dropped, so a failed pass cannot be taken for a
        // complete relation.
        if (const int s = ReadTableBatch(table, request, &batch); s != 0) {
            if (status) *status = s;
            list->relatedTexts.clear();
            return false;
        }
        for (const BatchRecord& record : batch.records) {
            if (Trimmed(FormatValue(RecordValue(table, matchField, record.bytes), matchField)) != wanted) continue;
            if (const void* value = RecordValue(table, source, record.bytes))
                list->relatedTexts.insert(Trimmed(FormatValue(value, source)));
        }
        if (batch.records.empty() || batch.atEnd) break;
        // Copied while the batch still holds the record; the next request reads on after this key.
        lastKey = RecordKey(table, batch.records.back().bytes, batch.records.back().size);
    }
    return true;
}

uint32_t ValueListReadPage(ValueListRecord* list, uint32_t from, uint32_t wanted, int* status) {
    if (status) *status = 0;
    if (!list || !list->width) return 0;
    int32_t index = IndexOf(list->document, list->source, list->key, true);
    bool rebuilt = false;
    // Both limits count kept values, so a relation that drops many keys can take several pages for
    // a small request.
    while (!list->endReached && Loaded(list) < from + wanted) {
        std::vector<uint8_t> page(static_cast<size_t>(kValueListPage) * list->width);
        int32_t n = static_cast<int32_t>(kValueListPage);
        int s = index ? AskEngine(list, index, &n, page.data()) : kStatusNoIndex;
        // `rebuilt` allows one repair per call; if the new index fails too, the status goes to the
        // caller.
        if (s == kStatusNoIndex && !rebuilt) {
            // An index the driver dropped (or never had): made and asked again.
            rebuilt = true;
            if (FieldRecord* f = schema::FldGetById(list->document, list->source)) f->indexHandle = 0;
            index = IndexOf(list->document, list->source, list->key, true);
            continue;
        }
        if (s != 0) {
            if (status) *status = s;
            break;
        }
        n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(kValueListPage));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* key = page.data() + static_cast<size_t>(i) * list->width;
            const uint32_t at = static_cast<uint32_t>(list->values.size());
            // Dropped keys are stored as well: the last key of the page is where XListNext goes
            // on, kept or not.
            list->values.insert(list->values.end(), key, key + list->width);
            if (Kept(list, key)) list->offsets.push_back(at);
        }
        // A short page is the end. With exactly 200 keys the second page is full, so a third call
        // that brings none is needed to notice it.
        if (n < static_cast<int32_t>(kValueListPage)) list->endReached = true;
    }
    // A start beyond the loaded values gives 0, where the plain unsigned subtraction would wrap.
    const uint32_t have = Loaded(list) > from ? Loaded(list) - from : 0;
    return std::min(have, wanted);
}

// Lower bound: the first position from `low` whose key is not below `key`, or `high` when there is
// none. With W104 at 52 and W106 at 53, W105 gives 53. The keys must stand in the order of
// exprCmpValS.
uint32_t ValueListFind(const ValueListRecord* list, uint32_t low, uint32_t high, const uint8_t* key) {
    if (!list || !key) return low;
    high = std::min(high, Loaded(list));
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (exprCmpValS(KeyAt(list, mid), key, list->key) < 0) low = mid + 1;
        else high = mid;
    }
    return low;
}

uint32_t ValueListSeek(ValueListRecord* list, const uint8_t* key) {
    if (!list) return 0;
    if (Loaded(list) == 0) ValueListReadPage(list, 0, kValueListPage);
    uint32_t at = ValueListFind(list, 0, Loaded(list), key);
    // A place at the end of the loaded values may still move, because the next page can hold
    // smaller keys than the one sought. Earlier values are known to be below it, so the search
    // goes on from `at`.
    while (at == Loaded(list) && !list->endReached) {
        const uint32_t before = Loaded(list);
        ValueListReadPage(list, before, kValueListPage);
        // No growth means that the read failed or nothing more was kept; without this a failing
        // engine would keep the loop running.
        if (Loaded(list) == before) break;
        at = ValueListFind(list, at, Loaded(list), key);
    }
    return at;
}

bool ValueListStatus(const ValueListRecord* list, uint32_t* count) {
    if (count) *count = list ? Loaded(list) : 0;
    return list && list->endReached;
}

// The start is chosen in this order: text in the request, the list's own typed key, a given
// position, the end when going backwards, else 0. Request text that does not parse skips the
// list's key and falls to the position.
ValueListText ValueListBuildText(ValueListRecord* list, const ValueListTextRequest& request) {
    ValueListText out;
    if (!list) return out;
    std::vector<uint8_t> typed;
    uint32_t start = 0;
    const uint32_t wanted = request.wanted ? request.wanted : UINT32_MAX;
    if (request.typedText && *request.typedText && TypedKey(list, request.typedText, &typed)) {
        start = ValueListSeek(list, typed.data());
    } else if (!request.typedText && !list->typed.empty()) {
        start = ValueListSeek(list, list->typed.data());
    } else if (request.start >= 0) {
        const uint32_t asked = static_cast<uint32_t>(request.start);
        ValueListReadPage(list, 0, asked + 1, &out.status);
        // A position past the end is moved to the last value: 400 asked of 250 gives 249.
        start = std::min(asked, Loaded(list) ? Loaded(list) - 1 : 0);
    } else if (request.backwards) {
        while (!list->endReached && out.status == 0) ValueListReadPage(list, Loaded(list), kValueListPage, &out.status);
        start = Loaded(list) ? Loaded(list) - 1 : 0;
    }
    // All values are asked for as UINT32_MAX - start, so that adding the start in
    // ValueListReadPage does not wrap around. A request smaller than a page is raised to one.
    if (!request.backwards && !list->endReached)
        ValueListReadPage(list, start, std::max(kValueListPage, wanted == UINT32_MAX ? UINT32_MAX - start : wanted),
                          &out.status);
    if (request.backwards) {
        const uint32_t count = Loaded(list) ? std::min(wanted, start + 1) : 0;
        for (uint32_t k = 0; k < count; ++k) out.items.push_back(TextOf(list, start - k));
        out.first = start;
        out.next = start + 1 >= count ? start + 1 - count : 0;
        return out;
    }
    // Added in 64 bits against overflow, then cut to what is loaded: start 249 with 3 wanted ends
    // at 250.
    const uint32_t end = wanted == UINT32_MAX ? Loaded(list) : std::min<uint64_t>(Loaded(list), uint64_t{start} + wanted);
    for (uint32_t i = start; i < end; ++i) out.items.push_back(TextOf(list, i));
    out.first = start;
    out.next = end;
    return out;
}

std::string ValueListSecondValue(ValueListRecord* list, const char* typedText) {
    if (!list || !Real(list->second) || !typedText) return std::string();
    DocumentRecord* doc = list->document;
    const uint16_t t = FieldIdTable(list->source);
    const FieldRecord* second = schema::FldGetById(doc, list->second);
    TableRecord* table = schema::DocGetTable(doc, t);
    if (FieldIdTable(list->second) != t || !Listable(second) || !TableIsOpen(table))
        return std::string();
    std::vector<uint8_t> key;
    if (!TypedKey(list, typedText, &key)) return std::string();
    const int32_t index = IndexOf(doc, list->source, list->key, true);
    if (index <= 0) return std::string();
    // The first record with exactly that key, its packed record.
    std::vector<uint8_t> record(RecordSizeOf(table));
    int32_t count = 1;
    // Only an exact key counts: W105 between W104 and W106 finds no record and gives an empty
    // text, although ValueListSeek would stop at W106.
    const int status = XSearch(table->engineTable, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(key.data()),
                               kSearchExactKey, reinterpret_cast<SlotWord>(&count),
                               static_cast<SlotWord>(record.size()), reinterpret_cast<SlotWord>(record.data()));
    if (status != 0 || count < 1) return std::string();
    FieldDescriptor scratch{};
    const FieldDescriptor* d = schema::FldDescriptor(table, second, &scratch);
    const void* value = d ? DataBuffGetValuePtr(d, reinterpret_cast<RecordBuffer*>(record.data())) : nullptr;
    if (!value) return std::string();
    char text[kTextMax + 1] = {};
    const int n = records::FmtFormatValue(text, kTextMax + 1, value, second, 0);
    return std::string(text, static_cast<size_t>(std::clamp(n, 0, kTextMax)));
}

// -1 means that no index is possible for these fields, 0 that there is none, 1 that there is one.
// Unlike in ValueListCreate, a second field of another table is refused.
int ValueListPrepareIndex(DocumentRecord* doc, uint32_t field, uint32_t source, uint32_t second, int mode) {
    if (!doc) return -1;
    if (!Real(source)) source = field;
    if (Real(second) && FieldIdTable(second) != FieldIdTable(source)) return -1;
    FieldRecord* f = schema::FldGetById(doc, source);
    TableRecord* table = schema::DocGetTable(doc, FieldIdTable(source));
    if (!Listable(f) || !TableIsOpen(table)) return -1;
    if (f->indexHandle) return 1;
    if (mode != kIndexCreate) return 0;
    ExpressionList* key = schema::FormulaMakeExpression(doc, source, schema::kFormulaForEngine);
    const int32_t index = IndexOf(doc, source, key, true);
    if (key) exprDelS(key);
    // Reached only when the index was to be made here; a field that had one returned earlier with
    // its flags unchanged.
    if (index > 0) f->optionFlags |= 0x01;
    return index > 0 ? 1 : 0;
}

std::vector<std::string> ValueListTexts(DocumentRecord* doc, uint32_t source, int* status) {
    return ValueListTexts(doc, source, kValueListNoField, nullptr, status);
}

std::vector<std::string> ValueListTexts(DocumentRecord* doc, uint32_t source, uint32_t match, const char* compareText,
                                        int* status) {
    if (status) *status = 0;
    ValueListRecord* list = ValueListCreate(doc, source, source, kValueListNoField, nullptr);
    if (!list) return {};
    // The relation comes before any page is read. When it is refused `status` stays 0, so an empty
    // result alone does not tell why; an engine failure is reported.
    if (Real(match) && !ValueListSetRelation(list, match, compareText, status)) {
        ValueListFree(list);
        return {};
    }
    ValueListText text = ValueListBuildText(list, ValueListTextRequest{});
    ValueListFree(list);
    if (status) *status = text.status;
    return std::move(text.items);
}

}  // namespace rows
