// Response documents of document sets: a response (a document whose "$REF"
// names a parent) belongs to a form table's set only when its parent exists
// and the set's selection formula selects the parent.
#pragma once

#include <cstdint>

#include "document_sets.h"
#include "vlmr_export.h"
#include "vorlo_records.h"

namespace lqvorlo {

// 0 when the parent opens and the set's formula selects it; -1 otherwise
// (a parent that cannot be opened or evaluated counts as not selected).
int ParentCheck(const VorloTable& table, VorloDocumentSet& set, const uint8_t unid[16]);

// True for a response in a search summary whose parent fails the check.
bool SummaryResponseLeftOut(const VorloTable& table, VorloDocumentSet& set, const uint8_t* summary);
// True for an open document that is a response whose parent fails the check.
bool DocumentResponseLeftOut(const VorloTable& table, VorloDocumentSet& set, uint32_t document);
// Whether reads of the set check each document's parent: not once the search
// has tested them, nor for a table whose responses need no check.
bool ReadsCheckParents(const VorloTable& table, const VorloDocumentSet& set);

// Runs the response search once per set while the table is still opening:
// the set's responses whose parent fails the check are removed, and later
// searches of the set test parents themselves. A search that fails leaves the
// set unmarked, to be searched again. 0 or the mapped client status.
int CheckResponses(const VorloTable& table, VorloDocumentSet& set);

}  // namespace lqvorlo

// The response search's callback: removes a response whose parent fails.
VLMR_EXPORT uint16_t VKBTableREFCallback(void* context, const uint8_t* match, const uint8_t* summary);
