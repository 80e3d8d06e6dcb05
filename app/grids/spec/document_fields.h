// The grid model's field questions answered by a document: value types and
// display names of its fields, and formulas compiled in it and kept as
// calculated fields (formula columns, summary headings).
#pragma once

struct DocumentRecord;
struct ExpressionSettingsRecord;

namespace grid {

// Makes the grids ask `doc` (function names from `settings`); null for
// either leaves no document to ask.
void InstallDocumentFieldServices(DocumentRecord* doc, const ExpressionSettingsRecord* settings);

}  // namespace grid
