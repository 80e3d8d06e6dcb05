/*
 * Turns a list of field ids into a record key by appending each field's formula to one expression
 * list and noting where its value will stand. The finished layout is then written a second time as
 * a flat block in the document's segment. Both the building and the comparing of lists first drop
 * the skipped entries, so they agree on what a key contains.
 */
#include "field_key_layout.h"

#include "byte_order.h"
#include "expression_parts.h"
#include "formulas.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace sorts {

namespace {

// A null list gives an empty result whatever its count.
std::vector<uint32_t> Kept(const uint32_t* ids, uint16_t count) {
    std::vector<uint32_t> kept;
    for (uint16_t i = 0; ids && i < count; ++i)
        if (ids[i] != kNoKeyField) kept.push_back(ids[i]);
    return kept;
}

}  // namespace

FieldKeyLayout* FieldKeyLayoutBuild(DocumentRecord* doc, uint16_t mainTable, const uint32_t* fieldIds, uint16_t count) {
    const std::vector<uint32_t> fields = Kept(fieldIds, count);
    if (!doc || fields.empty()) return nullptr;
    auto* layout = new FieldKeyLayout;
    layout->table = mainTable;
    uint32_t at = 0;
    for (uint32_t id : fields) {
        uint8_t* block = schema::FormulaForField(doc, id, 0);
        bool added = false;
        if (block) {
            const uint32_t width = bytes::Get32(block + kFormulaResultSizeAt);
            const viewbind::ListPart part{FormulaCode(block), bytes::Get16(block + kFormulaCodeLengthAt),
                                          bytes::Get32(block + kFormulaResultTypeAt), width, 1};
            added = viewbind::ListAppendPart(&layout->key, part) == 0;
            schema::FormulaFree(block);
            layout->fields.push_back(id);
            // The value stands one byte past the null flag. With widths 4 and 8 the offsets are 1
            // and 6, and the running position ends at 14.
            layout->offsets.push_back(at + 1);
            at += width + 1;
        }
        // One field that cannot be keyed discards the whole layout, never leaving a shorter key.
        if (!added) {
            FieldKeyLayoutFree(layout);
            return nullptr;
        }
    }
    layout->length = exprSizeS(layout->key);
    const size_t n = layout->fields.size();
    // Six bytes hold the length and count, and each field adds eight. Two fields take 22 bytes,
    // with ids at 6 and 10 and offsets at 14 and 18.
    layout->block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, static_cast<uint32_t>(6 + 8 * n), doc->segment));
    if (!layout->block) {
        FieldKeyLayoutFree(layout);
        return nullptr;
    }
    bytes::Put32(layout->block, layout->length);
    bytes::Put16(layout->block + 4, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
        bytes::Put32(layout->block + 6 + 4 * i, layout->fields[i]);
        bytes::Put32(layout->block + 6 + 4 * (n + i), layout->offsets[i]);
    }
    return layout;
}

// Also takes a half-built layout, whose key or block is still null.
void FieldKeyLayoutFree(FieldKeyLayout* layout) {
    if (!layout) return;
    if (layout->key) exprDelS(layout->key);
    if (layout->block) schema::DocHeapFree(layout->block);
    delete layout;
}

// Order matters: {5, kNoKeyField, 7} equals {5, 7} but not {7, 5}.
bool FieldIdListEqual(const uint32_t* a, uint16_t countA, const uint32_t* b, uint16_t countB) {
    return Kept(a, countA) == Kept(b, countB);
}

}  // namespace sorts
