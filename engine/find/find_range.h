// Index-assisted finds on one table: the key ranges of one field's
// conditions, read from an index of the field instead of scanning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "find/find_block.h"
#include "find/find_scan.h"

namespace qengine::find {

inline constexpr int kNoUsableRange = -1;

// Bound kinds; the lower bound's kind is also where a search starts.
enum BoundKind : int {
    kBoundGreater = 1,
    kBoundGreaterEqual = 2,
    kBoundLess = 3,
    kBoundLessEqual = 4,
    kBoundOpen = 5,
    kBoundEmpty = -1,
};

// One OR alternative of a field's cell as keys of the field's index.
struct KeyRange {
    int lowerKind = kBoundOpen;
    std::vector<uint8_t> lower;   // flagged key (flag byte, value), key size bytes
    int upperKind = kBoundOpen;
    std::vector<uint8_t> upper;
    std::string prefix;           // keys that begin with this text (empty: none)
    bool undecided = false;       // some part of the alternative must still be tested
};

// The ranges of the cell that starts at part `first` (parts up to the next
// cell or the chain's end), for a field of value type `type` and width
// `width` (text) with keys of `keySize` bytes. An empty list: the cell
// cannot use an index (some alternative is unbounded, more than 30
// alternatives, or a part of another kind). Ranges whose bounds cross are
// dropped; `exact` tells whether the ranges decide the cell by themselves.
// With a document, formula operands of constants and variable fields bound
// ranges by their values at the time.
struct CellRanges {
    std::vector<KeyRange> ranges;
    bool usable = false;
    bool exact = false;
    uint32_t lastPart = 0;        // the cell's last part
};
CellRanges RangesOfCell(const EngineFind* f, uint32_t first, uint32_t type, uint32_t width, uint32_t keySize,
                        bool caseSensitiveTable, const DocumentRecord* doc = nullptr);

// The index of a field of table `t` (described by `d`), made on demand and
// kept in the field's key cache with its key list and key size. 0, -999 or
// the driver's failure.
int FieldIndex(TableRecord* t, FieldRecord* field, const FieldDescriptor& d, uint32_t* index);

// Whether a find may read the field through an index: one the engine holds
// or the driver keeps is always taken. A new one is made only for a find
// that reads its ranges to the end (`readsToEnd`: one that may give them
// up for a scan would leave an index nobody used), and then on a table of
// at most kSmallTableRecords records (-1: unknown) or for a field searched
// before since the table's open. No index file is made by asking.
inline constexpr int32_t kSmallTableRecords = 10000;
bool MayIndexField(TableRecord* t, FieldRecord* field, const FieldDescriptor& d, bool readsToEnd, int32_t records);

// The ids of records of the request's table as the record source of the
// caller's sort file (or only handed to the record callback). Each record is
// read (when `readRecords`) and tested by the chain at part `first`, or not
// tested at all with kIdsFound. 0, -999 or a failure.
inline constexpr uint32_t kIdsFound = 0xFFFFFFFEu;
int DeliverIds(const ScanRequest& request, TableHandle* h, const std::vector<uint32_t>& ids, uint32_t first,
               bool readRecords, int32_t* found);

// Strategy 3: the records of the first usable cell of the chain at `first`,
// read in key order through an index of its field (built on demand and kept
// in the field's key cache). kNoUsableRange when no cell can use one.
int RunIndexRange(const ScanRequest& request, uint32_t first, int32_t* found);

// Strategy 3 for a formula find (the request's find): the candidates come
// from the first usable cell of `narrow` (FormulaNarrowing), read through
// its field's index, and each is tested by the whole formula, unless
// `decides` (FormulaNarrowing's answer) and the cell is the only one and
// its ranges decide it: then the ids are the records found, read only where
// a sort key needs them. They are handed on in file order, as the scan
// would find them. kNoUsableRange when no cell can use an index or the
// records to read are too large a share of the table for reads by id to
// beat the scan.
int RunFormulaRange(const ScanRequest& request, EngineFind* narrow, int32_t* found, bool decides = false);

// Strategy 2, for finds of several requests on one table: the ids of every
// request's key cell gathered into one set by record number. When the set
// needs no testing and `walk` is given, the ids (ascending) go there for the
// caller to walk; when it needs no testing, a sort list is given and it holds
// more than a twentieth of the table, they go to `dense` (when given) and
// kDenseSet is returned, for delivery in the sort field's index order;
// otherwise they are delivered as RunIndexRange does.
inline constexpr int kDenseSet = 2;
int RunIndexIdSet(const ScanRequest& request, std::vector<uint32_t>* walk, int32_t* found, bool* walked,
                  std::vector<uint32_t>* dense = nullptr);

}  // namespace qengine::find
