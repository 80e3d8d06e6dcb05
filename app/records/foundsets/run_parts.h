// What the steps of one find run share: the run's context, the record a key
// is evaluated on, and the small record operations of the fill and of the
// special-kind filters.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document_records.h"
#include "neighbours.h"
#include "view_data_state.h"

struct EngineFind;
struct ExpressionList;

namespace foundsets {

struct FindRunEntry;

// The figures of summary fields per record, taken before a run ranks the
// records by them: keyed by the record's identity (RecordIdentity) then the
// field id's four bytes; each a null-flag byte, then the value.
using KeyFigures = std::unordered_map<std::string, std::vector<uint8_t>>;

// What one run works on.
struct Run {
    DocumentRecord* doc = nullptr;
    ViewDataState* state = nullptr;
    uint16_t main = 0;
    TableRecord* table = nullptr;
    uint32_t imageSize = 0;            // image and links
    FoundSet* base = nullptr;          // the records already found
    bool fromCurrent = false;
    app::DialogKitServices* dialogs = nullptr;
    const KeyFigures* keyFigures = nullptr;  // while a stage ranks by summaries
};

// The record a key or a condition is evaluated on.
struct RecordValues {
    DocumentRecord* doc;
    uint16_t table;
    RecordBuffer* record;
    const KeyFigures* figures = nullptr;  // summary fields' values, when keyed by them
};

// Field values of a record for exprEvalS (user data: RecordValues).
int KeyFieldValue(uint32_t fieldId, void* destination, uint32_t* blank, void* user);
// A copy of a list (null for null or when memory runs out).
ExpressionList* CopyList(const ExpressionList* list);
// A table record read into an image: state 1, the record, links zeroed.
int ImageFromRecord(const TableRecord* t, const uint8_t* record, uint32_t used, std::vector<uint8_t>* image);
// Stop pressed in the progress dialog (the data state notes it).
bool Stopped(Run* run);
// The record id of a main-table image, as far as it names the record (a
// cache's place in its ids is left out).
std::string ImageId(const Run* run, const uint8_t* image);
// The same for a table record (the bytes after an image's state byte).
std::string RecordIdentity(const TableRecord* table, const uint8_t* record);
// The record ids an engine find selects in the run's table (a later stage
// keeps the records found so far that are in this set), in ImageId's form:
// whole (the sort file's entries are as wide as the table's ids) but for a
// cache's place.
int EngineIds(Run* run, EngineFind* engineFind, std::unordered_set<std::string>* ids);

// The special kinds of a run entry: filters over the entry's main-table
// records, already sorted by the key, that keep duplicates, distinct
// records or the top or lowest records of `keys`; 0, -999 or a status. On
// failure the entry keeps its unfiltered records.
int FoundSetFindDuplicates(Run* run, FindRunEntry* e, const ExpressionList* keys);
int FoundSetFindTopLowest(Run* run, FindRunEntry* e, const ExpressionList* keys);

}  // namespace foundsets
