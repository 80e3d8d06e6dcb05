/*
 * Finds one variant in a table resource by walking its records from the start, copying the
 * matching one and stepping over the others. Offsets handed to the cursor count from the record it
 * stands on, and Skip moves it to the next record, so a record's full length must be known even
 * when its content is not wanted. Every read is preceded by a bounds test that ends the search
 * with false.
 */
#include "kld_part_tables.h"

#include "own_classes.h"
#include "resource_tables.h"

namespace kldimport {
namespace {

constexpr size_t kVariantHead = 24, kPartEntry = 22, kStyleHead = 4;

// A bounded walk over the records of one table.
class FormTableCursor : public app::AResourceCursor {
public:
    FormTableCursor(int id, int type) : AResourceCursor(id, MAKEINTRESOURCE(type)) {}
    bool Has(size_t offset, size_t n) const { return AResourceCursor::Has(offset, n); }
    uint16_t Word(size_t offset) const { return AResourceCursor::Word(offset); }
    int32_t Long(size_t offset) const { return AResourceCursor::Long(offset); }
    RECT Rect(size_t offset) const { return {Long(offset), Long(offset + 4), Long(offset + 8), Long(offset + 12)}; }
    void Skip(size_t n) { at_ += n; }
};

// Reads the part entries of the variant at the cursor; false when the end
// entry is not inside the resource.
bool ReadParts(FormTableCursor& cursor, FormPartVariant* out) {
    for (size_t at = kVariantHead;; at += kPartEntry) {
        // Two bytes are enough here because the end entry is a bare id; asking for a whole entry
        // would reject a table that stops right after it.
        if (!cursor.Has(at, 2)) return false;
        const uint16_t part = cursor.Word(at);
        if (part == 0) {
            // The offset counts from the record's head, so a variant with two parts is 24 + 2 * 22
            // + 2 = 70 bytes long.
            cursor.Skip(at + 2);
            return true;
        }
        if (!cursor.Has(at, kPartEntry)) return false;
        if (out) out->parts.push_back({part, cursor.Rect(at + 2)});
    }
}

}  // namespace

const FormPartEntry* FormPartVariant::Find(int id) const {
    for (const FormPartEntry& e : parts)
        if (e.id == id) return &e;
    return nullptr;
}

bool ReadFormPartVariant(int id, int type, int variant, FormPartVariant& out) {
    out = FormPartVariant{};
    try {
        FormTableCursor cursor(id, type);
        while (cursor.Has(0, 2) && cursor.Word(0) != 0) {
            if (!cursor.Has(0, kVariantHead)) return false;
            if (cursor.Word(0) == variant) {
                out.valueKind = cursor.Word(2);
                out.firstOption = cursor.Word(4);
                out.secondOption = cursor.Word(6);
                out.rect = cursor.Rect(8);
                // When this fails, `out` keeps the settings and the parts read so far, so it means
                // something only after true.
                return ReadParts(cursor, &out);
            }
            if (!ReadParts(cursor, nullptr)) return false;
        }
    } catch (app::AResourceException*) {
    }
    return false;
}

bool ReadFormStyleVariant(int id, int type, int variant, std::vector<int32_t>& out) {
    out.clear();
    try {
        FormTableCursor cursor(id, type);
        while (cursor.Has(0, kStyleHead) && cursor.Word(0) != 0) {
            const size_t count = cursor.Word(2);
            if (!cursor.Has(kStyleHead, count * 4)) return false;
            if (cursor.Word(0) == variant) {
                for (size_t i = 0; i < count; ++i) out.push_back(cursor.Long(kStyleHead + 4 * i));
                return true;
            }
            cursor.Skip(kStyleHead + count * 4);
        }
    } catch (app::AResourceException*) {
    }
    return false;
}

}  // namespace kldimport
