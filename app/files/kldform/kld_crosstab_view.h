// The crosstab layout of an imported host form: a crosstab view whose one
// table object holds the grid definition made from the form.
#pragma once

#include "document_records.h"
#include "kld_crosstab.h"
#include "platform/win_types.h"

namespace kldimport {

// A crosstab layout of the document over the axes; null when the grid
// definition or the layout cannot be made.
HGLOBAL KldBuildCrosstabView(DocumentRecord* doc, const CrosstabAxes& axes);

}  // namespace kldimport
