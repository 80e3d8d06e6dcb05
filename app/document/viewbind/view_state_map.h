// The document's map of view data states: each entry with the object
// stored beside it and the function that frees both.
#pragma once

#include "view_bind_services.h"

namespace viewbind {

using ViewStateFree = void (*)(DataStateWords* state, void* object);

// 0 when out of memory.
int DocAddViewState(DocumentRecord* doc, DataStateWords* state, void* object, ViewStateFree release);
// Frees every entry (the current view loses a data state that is one of
// them), then the map.
void DocFreeViewStates(DocumentRecord* doc);
// Removes and frees one entry; 0 when it is not in the map.
int DocRemoveViewState(DataStateWords* state, DocumentRecord* doc);

}  // namespace viewbind
