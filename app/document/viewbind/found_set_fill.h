// The record step of a found-set fill for a related table: the records of
// the table under the current parent that meet the table's find (or, for a
// table without an entry of its own, that have matching records in the
// tables hanging from it) go into the table's sort one by one.
#pragma once

#include <cstdint>

#include "view_bind_services.h"

struct EngineFind;

namespace viewbind {

// Records a table with a record limit looks at before it gives up.
inline constexpr uint32_t kRelatedLookLimit = 50;

struct RelatedFill {
    uint16_t table = 0;
    Row* row = nullptr;                 // the row whose parent record the fill walks under
    bool hasEntry = false;              // the table has an entry in the find list
    EngineFind* find = nullptr;         // that entry's engine find (null: every record matches)
    RelatedFill** children = nullptr;   // fills of the tables whose parent is this table
    uint16_t childCount = 0;
    uint32_t sortHandle = 0;            // the table's sort of found record ids (0: none)
    bool limited = false;               // the table has a record limit
    // Walk state.
    bool started = false;
    uint32_t looked = 0;
    int32_t count = 0;                  // matches so far, -1 once the limit stopped the walk
};

// Starts the fill again at the first record under the current parent.
void FoundSetRestartRelated(RelatedFill* fill);
// The next matching record: its id and image (either may be null), result
// 0; 1 when no record is left or the look limit was reached.
int FoundSetNextRelated(RelatedFill* fill, uint32_t* record, const uint8_t** data);

}  // namespace viewbind
