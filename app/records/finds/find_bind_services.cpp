/*
 * Answers lookups by plain int find number on top of the 16-bit find records, lending out the
 * find's own pointers without taking a reference. A caller that keeps what it got brackets the use
 * with DocFindAddRef and DocFindRelease.
 */
#include "find_bind_services.h"

#include "condition_matrix.h"
#include "find_record.h"

namespace finds {

bool FindBindServices::StoredFindAt(DocumentRecord* doc, int number, viewbind::StoredFind* out) {
    // The range test comes before the cast, which would otherwise wrap: 65537 would become find 1.
    const FindRecord* f = number > 0 && number < 0xFFFF ? FindAt(doc, static_cast<uint16_t>(number)) : nullptr;
    if (!f || !out) return false;
    *out = viewbind::StoredFind{};
    out->engineFind = f->engineFind;
    out->fieldList = f->fieldList;
    // Without a matrix the row and column counts keep their defaults.
    if (f->matrix) {
        out->conditionRows = f->requestRows;
        out->conditionColumns = f->matrix->columns;
    }
    return true;
}

const char* FindBindServices::StoredFindConditionText(DocumentRecord* doc, int number, uint16_t row,
                                                      uint16_t column, uint16_t slot) {
    const FindRecord* f = number > 0 && number < 0xFFFF ? FindAt(doc, static_cast<uint16_t>(number)) : nullptr;
    if (!f || !f->matrix || row >= f->requestRows || column >= f->matrix->columns) return nullptr;
    const ConditionCell& cell = MatrixRow(f->matrix, row)[column];
    // The text still belongs to the matrix cell; an unused slot gives null.
    return cell.texts && slot < cell.count ? cell.texts[slot] : nullptr;
}

void FindBindServices::DocFindAddRef(DocumentRecord* doc, int number) {
    if (number > 0 && number < 0xFFFF) FindAddRef(doc, static_cast<uint16_t>(number));
}

void FindBindServices::DocFindRelease(DocumentRecord* doc, int number) {
    if (number > 0 && number < 0xFFFF) FindRelease(doc, static_cast<uint16_t>(number));
}

}  // namespace finds
