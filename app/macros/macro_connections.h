// The connections of the macros' Import and Export steps in the document
// file. In memory a step holds the engine connection of its source or
// target; the file names it by its place in the document's connection
// list, so the steps are numbered before a save and given their
// connections back after a load.
#pragma once

#include "document_records.h"

namespace macros {

// Before the document is written: each step's connection becomes its
// 1-based place in the document's connection list, a connection no table
// uses being appended to the list (while it holds fewer than 128).
inline constexpr int kStepConnectionsToFile = 0;
// After the save, whether it succeeded or not: the places are dropped; the
// steps keep their connections.
inline constexpr int kStepConnectionsSaved = 1;
// After the document was read: place n becomes the engine connection of
// the document's n-th connection record (none beyond the count).
inline constexpr int kStepConnectionsRead = 2;

// One of the three modes over every Import and Export step of the
// document's macros. Returns 0, or 1 when the list could not grow (the
// steps whose connection is not listed then keep no place: they come back
// without a connection).
int MacMapStepConnections(DocumentRecord* doc, int mode);

}  // namespace macros
