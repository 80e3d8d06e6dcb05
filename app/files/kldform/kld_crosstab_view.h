// The crosstab layout of an imported host form: a crosstab view whose one
// table object holds the grid definition made from the form.
#pragma once

#include "document_records.h"
#include "grid_definition.h"
#include "kld_crosstab.h"
#include "model/view_records.h"
#include "platform/win_types.h"

namespace kldimport {

// A crosstab layout of the document over the axes; null when the grid
// definition or the layout cannot be made.
HGLOBAL KldBuildCrosstabView(DocumentRecord* doc, const CrosstabAxes& axes);

// The grid definition a crosstab layout (locked) shows: its table object's;
// null for another layout or one without a crosstab table.
const grid::GridSpec* KldCrosstabDefinition(views::LayoutRecord* layout);

}  // namespace kldimport
