// The distinct values of a field as a drop-down list: read from the field's
// index through the engine's list operations in pages of 100 (so scrolling
// a long list reads only what is shown), in the index's order, nulls left
// out; the display text of a window of them and the place of a typed value
// among them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "document_records.h"

struct ExpressionList;

namespace rows {

inline constexpr uint32_t kValueListPage = 100;
inline constexpr uint32_t kValueListNoField = 0xAAAAAAAA;
// The engine's answer when the index asked for does not exist.
inline constexpr int kStatusNoIndex = -1021;
// ValueListPrepareIndex modes.
inline constexpr int kIndexCheck = 1;
inline constexpr int kIndexCreate = 3;

struct ValueListRecord {
    DocumentRecord* document = nullptr;
    uint32_t field = kValueListNoField;    // the field the list belongs to
    uint32_t source = kValueListNoField;   // the field whose values are listed
    uint32_t second = kValueListNoField;   // shown beside each value (same table), or none
    ExpressionList* key = nullptr;         // the source field's index key (owned)
    uint32_t width = 0;                    // bytes of one key: null flag and value
    bool endReached = false;               // every value is loaded
    std::vector<uint8_t> values;           // the keys read so far, `width` bytes each
    std::vector<uint32_t> offsets;         // of each non-null key
    std::vector<uint8_t> typed;            // a typed value as a key (empty: none)
    // A relation (ValueListSetRelation): only the values, as display texts,
    // of the records whose match field holds the compare value are kept.
    bool related = false;
    std::set<std::string> relatedTexts;
};

// A list of `source`'s values (the field's own when none); a second field of
// another table is dropped. `typedText`, when given, is the text the field
// holds (parsed for the source field) from which the list starts. Null when
// the field cannot list values (memo, picture, no table) or out of memory.
ValueListRecord* ValueListCreate(DocumentRecord* doc, uint32_t field, uint32_t source, uint32_t second,
                                 const char* typedText);
void ValueListFree(ValueListRecord* list);

// Limits the list to the values of the records of the source's table whose
// `match` field equals `compareText` (the compare field's text, read as a
// value of the match field; empty: a blank match field). Call before any
// value is read. False, with nothing listed, when the match field is not
// of the source's table, the text is no value of it, or the table cannot
// be read (`*status` then holds the engine's status when given).
bool ValueListSetRelation(ValueListRecord* list, uint32_t match, const char* compareText, int* status = nullptr);

// Loads pages until `wanted` values from `from` on are loaded or the end is
// reached; how many of them are available. An engine status other than a
// missing index ends the reading (kept in `*status` when given).
uint32_t ValueListReadPage(ValueListRecord* list, uint32_t from, uint32_t wanted, int* status = nullptr);
// Among the loaded values low..high-1: the index of the first not below
// `key` (a key of the list's index).
uint32_t ValueListFind(const ValueListRecord* list, uint32_t low, uint32_t high, const uint8_t* key);
// The same over every value, loading pages while the answer is the end of
// what is loaded.
uint32_t ValueListSeek(ValueListRecord* list, const uint8_t* key);
// The end-reached flag; the number of values loaded in `*count`.
bool ValueListStatus(const ValueListRecord* list, uint32_t* count);

// A window of values as display text: from the typed text's place, else
// from `start` (-1 none), else backwards from the last value, else from
// the first; `wanted` values (0 all of them).
struct ValueListTextRequest {
    const char* typedText = nullptr;
    int32_t start = -1;
    bool backwards = false;
    uint32_t wanted = 0;
};
struct ValueListText {
    std::vector<std::string> items;
    uint32_t first = 0;    // index of the first item
    uint32_t next = 0;     // where to continue
    int status = 0;        // an engine status that ended the reading
};
ValueListText ValueListBuildText(ValueListRecord* list, const ValueListTextRequest& request);

// The second field's value, formatted (at most 255 characters), of the
// record whose source value is `typedText` (the first such record in the
// index's order); empty when the list has no second field, the text does
// not parse for the source field, or no record holds it.
std::string ValueListSecondValue(ValueListRecord* list, const char* typedText);

// Whether the index that lists `source`'s values exists (mode 1) or is made
// (mode 3): 1 when it does, 0 when it does not, -1 when the field lists no
// values (memo, picture, no table, a second field of another table).
int ValueListPrepareIndex(DocumentRecord* doc, uint32_t field, uint32_t source, uint32_t second, int mode);

// Every distinct value of a field as its display text, in the index's
// order; empty when it has none or cannot list them.
std::vector<std::string> ValueListTexts(DocumentRecord* doc, uint32_t source, int* status = nullptr);
// The same limited by a relation (ValueListSetRelation) when `match` is a
// field: the values of the records whose match field holds `compareText`.
// Empty when no record is related or the relation cannot be read.
std::vector<std::string> ValueListTexts(DocumentRecord* doc, uint32_t source, uint32_t match, const char* compareText,
                                        int* status = nullptr);

}  // namespace rows
