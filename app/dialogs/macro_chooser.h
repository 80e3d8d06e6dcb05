// The macro chooser (template 32708): the document's macros in a list, the
// chosen one's index back to the caller.
#pragma once

#include "platform/win_types.h"

struct DocumentRecord;

// The chosen macro's index in the document's macro list, or -1 (Cancel, OK
// without a selection, or a list that could not be filled). `preselect`
// is the index selected at first (-1: the first macro); `unused` is kept
// for the callers that pass it.
int DlgChooseMacro(DocumentRecord* doc, int preselect, int unused);
