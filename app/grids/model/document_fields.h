// The grid model's field questions answered by a document: value types and
// display names of its fields, and formulas compiled in it and kept as
// calculated fields (formula columns, summary headings).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid_definition.h"

struct DocumentRecord;
struct ExpressionSettingsRecord;

namespace grid {

// Makes the grids ask `doc` (function names from `settings`); null for
// either leaves no document to ask.
void InstallDocumentFieldServices(DocumentRecord* doc, const ExpressionSettingsRecord* settings);

// The expression settings in force when a grid asks (null: none yet).
using ExpressionSettingsSource = const ExpressionSettingsRecord* (*)();

// The program's form: the grids ask whatever document is current when they
// ask (the current view's), with function names from `settings` (null: no
// names). Without a current document the fields answer as unknown.
void InstallDocumentFieldServices(ExpressionSettingsSource settings = nullptr);

// A worksheet over a field list (up to the first id the document does not
// know) or, without one, over every field offered for a new layout; each
// column titled with its field's name.
std::unique_ptr<GridSpec> GridSpecFromFieldList(DocumentRecord* doc, const std::vector<uint32_t>* fieldIds,
                                                const ColumnMeasure& measure);

}  // namespace grid
