// Running a find (or all records) with an optional sort for the current
// view into a new found set, and ending find mode by performing the typed
// find. The engine find list of a stored find comes from the document
// code's FindBuildEngineList; each of its entries runs in the engine (the
// found records' images go straight into a sort file) or, where the engine
// cannot run it or the records already found are the base, through the
// record source of this code.
#pragma once

#include <cstdint>
#include <vector>

#include "found_set.h"

struct EngineFind;
struct ExpressionList;

namespace foundsets {

// Statuses.
inline constexpr int kNothingFound = 33008;
inline constexpr int kRunFailed = 33017;
inline constexpr int kKeysOutsideMain = 33020;
inline constexpr int kOutOfMemory = 32800;
inline constexpr int kStopped = -999;
inline constexpr int kEngineCannotRun = -1046;
inline constexpr int kRecordGone = -1013;   // another program deleted the record

// Run flags.
inline constexpr int kRunRestore = 0x0001;
inline constexpr int kRunFromCurrent = 0x0002;
inline constexpr int kRunKeepCurrent = 0x0004;
// All records in table order still make a found set (summaries count its
// records by their place in it).
inline constexpr int kRunWholeTable = 0x0008;
inline constexpr int kRunQuiet = 0x8000;

// Run-entry flags.
inline constexpr uint16_t kRunSummaryStage = 0x0001;
inline constexpr uint16_t kRunNoTest = 0x0002;
inline constexpr uint16_t kRunReadRecords = 0x0004;

// Progress phases.
inline constexpr int kPhaseFind = 1;
inline constexpr int kPhaseSort = 2;

// One stage of a run on one table.
struct FindRunEntry {
    FindRunEntry* next = nullptr;
    uint16_t flags = 0;
    int32_t status = 0;
    uint32_t sourceStarted = 0;
    uint16_t table = 0;
    uint16_t secondTable = 0;
    EngineFind* engineFind = nullptr;     // owned until moved to the found set
    ExpressionList* sortKeys = nullptr;   // owned until moved
    uint16_t keySize = 0;
    uint16_t specialKind = 0;
    uint8_t topType = 0;
    uint16_t topCount = 0;
    ExpressionList* filterKeys = nullptr; // the special or top/lowest keys the filters compare (owned)
    ExpressionList* groupKeys = nullptr;  // a top/lowest find's group break: the count restarts per run (owned)
    int32_t found = -1;
    // Its engine find has conditions on summary fields: the figures are
    // computed over the records the entry reads, and each record is tested
    // with the figures of its groups.
    bool summaryConditions = false;
    // Its special keys name summary fields: the records found so far are
    // its base, and their figures, computed over them in their order, are
    // the keys' values.
    bool summaryKeys = false;
    std::vector<FoundSetEntry> work;      // table t at index t - 1
    std::vector<uint8_t> keyBuffer;
    std::vector<uint8_t> recordBuffer;
};

// Appends a run entry (takes the engine find and the keys); null when out
// of memory.
FindRunEntry* FindEntryNew(const DocumentRecord* doc, uint16_t table, uint16_t secondTable, EngineFind* engineFind,
                           ExpressionList* sortKeys, FindRunEntry** head, FindRunEntry** tail);
void FindRunListFree(FindRunEntry* list);

// Runs find `find` (0 all records, 0xFFFF the current find) with a sort
// (copied; null none) for the current view. 0, 33008, -999 or a status.
int FindRunForView(int find, const ExpressionList* sort, int flags, const uint8_t* perTableFlags);
// Performs a find and ends find mode: 1 when the view shows a result or the
// user gave up, 0 when it stays in find mode.
int FindPerformCurrent(int find);
// Opens the current view's records: runs the find its flags ask for; a
// view with summaries that has no found set gets one of every record of
// its main table in table order (no find, no sort), so that its totals
// need no find.
int ViewOpenFoundSet();
// After a layout switch: the previous-layout state takes the current found
// set and its find runs again with the sort.
int FoundSetRerunSaved(const ExpressionList* sort);
// The main table's record count asked again; -1 when that fails.
int32_t TblRecountMain();

// Marks the tables a set needs: the main table, every table the entries'
// engine finds and sort keys refer to, the tables on the join path to them
// and every table whose per-table flag byte is set; each marked table but
// the main one gets an empty sort file (flags 0x6000). *noCalculated (may be
// null) is 1 when no calculated field was involved.
void FoundSetMarkTables(DocumentRecord* doc, FoundSet* set, FindRunEntry* list, int* noCalculated,
                        const uint8_t* perTableFlags);

// Engine record callback: the found record's image for the sort file.
int FindRecordCallback(const void* recordId, const void** entry, void* context);

}  // namespace foundsets
