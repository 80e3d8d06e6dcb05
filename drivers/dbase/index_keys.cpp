// Keys of a record image: a field's value behind its flag byte, or the
// key buffer an expression list makes from the record's fields.
#include <cstring>

#include "field_values.h"
#include "own_index.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {


struct FieldSource {
    DbfTable* table;
    const uint8_t* image;
    std::string text;   // keeps a text value alive for the evaluator
};

// Writes the field's value bytes (no flag) at `out`; false when blank.
bool FieldBytes(DbfTable* t, uint32_t engineField, const uint8_t* image, uint8_t* out, uint32_t room) {
    const DbfField* f = LayoutField(t, engineField);
    if (!f) return false;
    const FieldValue v = DbfFieldToValue(*f, image + f->offset, TextCodePage(*t));
    if (v.blank) return false;
    switch (f->valueType) {
        case kValNumber: case kValX: std::memcpy(out, &v.number, 8); break;
        case kValText: case kValRaw:
            std::memcpy(out, v.text.data(), std::min<size_t>(v.text.size(), room));
            break;
        case kValBoolean: std::memcpy(out, &v.boolean, 2); break;
        default: std::memcpy(out, &v.word, 4); break;
    }
    return true;
}

int FieldCallback(uint32_t fieldId, void* destination, uint32_t* blank, void* userData) {
    auto* src = static_cast<FieldSource*>(userData);
    // Field ids name the engine's field number in their low word.
    const uint32_t field = fieldId & 0xFFFF;
    const DbfField* f = LayoutField(src->table, field);
    if (!f) return kStatusNoDbfForm;
    const FieldValue v = DbfFieldToValue(*f, src->image + f->offset, TextCodePage(*src->table));
    *blank = v.blank ? 1 : 0;
    if (v.blank) return 0;
    // The evaluator hands the address of its pointer to the value's place;
    // a text place holds the field's length + 1 bytes.
    void* place = *static_cast<void**>(destination);
    switch (f->valueType) {
        case kValNumber: case kValX: std::memcpy(place, &v.number, 8); break;
        case kValText: {
            const size_t n = std::min<size_t>(v.text.size(), f->width);
            std::memcpy(place, v.text.data(), n);
            static_cast<char*>(place)[n] = 0;
            break;
        }
        case kValBoolean: std::memcpy(place, &v.boolean, 2); break;
        default: std::memcpy(place, &v.word, 4); break;
    }
    return 0;
}

}  // namespace

int BuildKey(DbfTable* t, const OwnIndex* s, const uint8_t* image, std::vector<uint8_t>* key) {
    key->assign(s->bt.keyLength, 0);
    if (s->field >= 0) {
        const bool value = FieldBytes(t, static_cast<uint32_t>(s->field), image, key->data() + 1, s->bt.keyLength - 1);
        (*key)[0] = value ? 0 : kBlankFlag;
        if (s->bt.keyType == kIndexKeyText) (*key)[s->bt.keyLength - 1] = 0;
        return 0;
    }
    FieldSource src{t, image, {}};
    uint8_t* result = nullptr;
    const int r = exprEvalS(s->expr, FieldCallback, &src, &result);
    if (r != 0) return r;
    std::memcpy(key->data(), result, s->bt.keyLength);
    return 0;
}

}  // namespace lqdbf
