// Open engine results: a find whose engine result delivers its records a
// batch at a time leaves the rest in the engine. The run reads the first
// window of records into the main table's sort file; more are read when the
// view moves past what has been read, and all of them before anything else
// reads the whole file (appends, re-sorts, a move to the last record). The
// entry's count is the number of records read so far; its 0x2000 flag stays
// set until the engine has delivered the last one.
#pragma once

#include <cstdint>
#include <vector>

#include "found_set.h"

namespace foundsets {

struct Run;

// The engine's record callback state of one run, kept with the entry while
// its results are open.
struct OpenResult {
    DocumentRecord* doc = nullptr;
    TableRecord* table = nullptr;
    Run* run = nullptr;                 // during the fill: progress steps and Stop
    EngineFind* find = nullptr;         // the engine's copy of the find (owned)
    std::vector<uint8_t> image;         // the image handed to the engine
    std::vector<uint8_t> record;        // a record read by id, reused
    uint32_t counter = 0;               // images delivered
    int status = 0;                     // a failure of the callback
};

void OpenResultFree(OpenResult* open);

// One more batch from the engine into the table's sort file: 1 when the
// table still has records to come or more came, 0 when it is complete,
// negative the status (the records read stay; the result closes).
int FoundSetReadMore(FoundSet* set, uint16_t table);
// Reads on until the table holds at least n records or is complete; 0 or
// a negative status.
int FoundSetReadTo(FoundSet* set, uint16_t table, uint32_t n);
// Reads every record still to come; 0 or a negative status.
int FoundSetComplete(FoundSet* set, uint16_t table);
bool FoundSetIsOpen(FoundSet* set, uint16_t table);
// The number of records of the set: one the engine has not counted (-1)
// is counted by reading its records to the end. -1 without a set or when
// reading fails before the count is known.
int32_t FoundSetCountAll(FoundSet* set);
// Before the table's engine table closes or changes: the records still to
// come are read, and a result the engine cannot finish is let go with the
// records read so far (their count then final). Nothing of the set reads
// from the engine table afterwards.
void FoundSetSettleOpen(FoundSet* set, uint16_t table);

}  // namespace foundsets
