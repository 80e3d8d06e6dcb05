// The display formats that the merge fields of an imported text get: the
// format of the edit code of the column or calculation each one shows,
// found or added in the document.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"
#include "form_column.h"
#include "kld_merge_text.h"

namespace kldimport {

// The document's format id for the column's edit code; 0 when the code
// gives no format.
uint16_t FmtIdFromEditCode(DocumentRecord* doc, const kldform::FormColumn& column);

// One format id per placeholder, in order; 0 for a merge field without one.
std::vector<uint16_t> MergeFieldFormats(DocumentRecord* doc, const std::vector<MergePlaceholder>& placeholders);

}  // namespace kldimport
