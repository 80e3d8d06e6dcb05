// The fields of a new table the user picks among, when the table's data
// source asks for a choice; a further field with a made-up name may be
// added when the source allows it.
#pragma once

#include <cstdint>

#include "document_records.h"

// One field definition of table creation as the dialog reads and marks it.
struct FieldSelectEntry {
    uint32_t first = 0;
    uint32_t type = 0;
    uint32_t third = 0;
    char name[33] = {};
    int32_t state = 0;
};
inline constexpr int32_t kFieldPreselected = 0xFFFF;
inline constexpr int32_t kFieldSelected = -1;
inline constexpr int32_t kFieldNotSelected = 0;
inline constexpr int32_t kFieldAdded = 0xFFFE;

// What the table's data-source type allows (read from its type record).
struct FieldSelectOptions {
    bool addField = false;     // button 3 offers a further field
    bool emptyChoice = false;  // OK with nothing selected
    uint32_t addedType = 0;    // the further field's type: the type record's first word
};

// Runs template 32731 on `count` entries of `entries` (room for one more
// when the options allow adding): 0 Cancel, 1 OK, 2 OK with the added field
// (then *count has grown by 1). Each entry's state is set to selected or
// not; the added one's to kFieldAdded.
int FieldSelectDialogRun(DocumentRecord* doc, uint16_t table, FieldSelectEntry* entries, uint32_t* count,
                         const FieldSelectOptions& options);

// String 241 made unique among the entries' names by appending 0, 1, 2 ...
// when it is taken.
void FieldSelectNewName(const FieldSelectEntry* entries, uint32_t count, char* name, uint32_t room);
