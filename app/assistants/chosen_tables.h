// The SQL assistant's chosen tables in its scratch document.
#pragma once

#include <cstdint>

struct DocumentRecord;

// Removing a chosen table: every field pair of every join that has the
// table on either side is marked empty; the joins themselves stay.
void AsstClearTableJoins(DocumentRecord* scratch, uint16_t tableId);
