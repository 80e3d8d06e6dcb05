// Join keys over row images: marking the tables below a join as not yet
// read, testing, comparing and copying a join side's key values.
#include <algorithm>
#include <cstring>
#include <vector>

#include "field_values.h"
#include "joins.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "qengine.h"
#include "row_image.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace joins {

namespace {

// The exact complement of JoinSideOf: when neither side belongs to `table`, that one gives side B
// and this one side A, so the two never return the same side.
const JoinSide* OtherSide(const JoinRecord* join, uint16_t table) {
    return join->sideA.tableId == table ? &join->sideB : &join->sideA;
}

uint32_t FormulaResultType(const uint8_t* formula) {
    uint32_t type = 0;
    std::memcpy(&type, formula + kFormulaResultTypeAt, sizeof type);
    return type & 0xFFFF;
}
// The cap keeps the buffer EvaluateKey allocates at no more than 2 x 65535 + 2 = 131072 bytes,
// which fits the int size passed to the evaluator.
uint32_t FormulaResultSize(const uint8_t* formula) {
    uint32_t size = 0;
    std::memcpy(&size, formula + kFormulaResultSizeAt, sizeof size);
    return std::min<uint32_t>(size, 0xFFFF);
}

// A calculated key evaluated for a row: a null-flag byte and the value, in a
// zero-filled buffer of 2 x result size + 2 bytes (the byte comparison of
// two such buffers then sees only the value).
struct CalculatedValue {
    std::vector<uint8_t> bytes;
    uint32_t type = 0;
    bool Empty() const { return bytes.empty() || bytes[0] != 0; }
    // The pointer leads into `bytes`, so it is valid only while this object lives and the vector
    // is not reassigned.
    const void* Value() const { return Empty() ? nullptr : bytes.data() + 1; }
};

// False means that there is no such field or it has no formula. A failed evaluation still returns
// true, with the null flag set and the other bytes cleared again, so that partial output cannot
// make two rows without a value compare as different.
bool EvaluateKey(DocumentRecord* doc, uint32_t id, void* row, CalculatedValue* out) {
    const FieldRecord* field = schema::FldGetById(doc, id);
    if (!field || !field->formula) return false;
    out->type = FormulaResultType(field->formula);
    out->bytes.assign(2u * FormulaResultSize(field->formula) + 2u, 0);
    const int size = static_cast<int>(out->bytes.size());
    if (!app::Neighbour().records->CalcEvalIntoBuffer(field->formula, row, out->bytes.data(), size)) {
        out->bytes.assign(out->bytes.size(), 0);
        out->bytes[0] = 1;  // no value
    }
    return true;
}

// An ordinary field of a table and its value in the table's image of a row.
struct KeyField {
    TableRecord* table = nullptr;
    FieldRecord* field = nullptr;
    FieldDescriptor scratch{};
    const FieldDescriptor* descriptor = nullptr;
};

// `scratch` is handed to FldDescriptor as working space for the descriptor, so keep the KeyField
// in place while `descriptor` is in use; the helpers below take it by reference.
bool LocateKey(DocumentRecord* doc, uint32_t id, KeyField* key) {
    key->table = schema::DocGetTable(doc, FieldIdTable(id));
    key->field = schema::FldGetById(doc, id);
    if (!key->table || !key->field) return false;
    key->descriptor = schema::FldDescriptor(key->table, key->field, &key->scratch);
    return true;
}

// A table without a record for the row (state 2) has no values.
const void* ImageValue(const KeyField& key, uint8_t* image) {
    // Only the empty state hides the record. An image in another state, kImageUnknown included,
    // has its record bytes read as they are. A recordImageSize of 1 leaves room for the state byte
    // alone, so there is no value either.
    if (!image || image[0] == kImageEmpty || key.table->recordImageSize <= 1) return nullptr;
    return DataBuffGetValuePtr(key.descriptor, ImageRecord(image));
}

// The target of a key copy is being filled whatever its state says.
const void* TargetValue(const KeyField& key, uint8_t* image) {
    // There is no null test on the image here; JoinCopyKeys has already rejected a null target.
    return key.table->recordImageSize > 1 ? DataBuffGetValuePtr(key.descriptor, ImageRecord(image)) : nullptr;
}

bool ValueIsEmpty(uint32_t type, const void* value) {
    if (!value) return true;
    // Only text and memo values can be empty while present. A number 0 counts as a value, so a key
    // holding 0 is not an empty key.
    return (type == schema::kTypeText || type == schema::kTypeMemo) && *static_cast<const char*>(value) == 0;
}

// The value converted to the field's type and stored; a value that does not
// convert (or a text that does not fit) stores empty.
void StoreConverted(const KeyField& key, uint8_t* image, uint32_t sourceType, const void* value) {
    RecordBuffer* record = ImageRecord(image);
    const uint32_t capacity = ImageRecordCapacity(key.table);
    const uint32_t type = key.field->dataType & 0xFFFF;
    uint8_t converted[schema::kValueCapacity] = {};
    const void* stored = nullptr;
    if (!ValueIsEmpty(sourceType, value)) {
        // Text is left out of the direct store even when the types match, because its length still
        // has to be checked against the target field.
        if (sourceType == type && type != schema::kTypeText) {
            stored = value;
        } else {
            // One byte of the field's storage is kept for the terminator: a storageSize of 21
            // allows 20 characters. A size of 0 falls back to 255.
            const uint32_t limit = key.field->storageSize ? key.field->storageSize - 1u : 255u;
            ConversionTarget to{type, limit, key.field->decimals < 0 ? 0xFFFFFFFFu : uint32_t(key.field->decimals)};
            int error = 0;
            if (sourceType == schema::kTypeText && type == schema::kTypeText) {
                const size_t n = std::strlen(static_cast<const char*>(value));
                if (n <= std::min<uint32_t>(limit, 255)) std::memcpy(converted, value, n + 1);
                else error = 1;
            } else {
                ConvertVal(sourceType, 0, value, &to, &error, converted);
                if (type == schema::kTypeText && std::strlen(reinterpret_cast<char*>(converted)) > limit) error = 1;
            }
            if (!error) stored = converted;
        }
    }
    // A result above the capacity means the value was not accepted for this record, so the field
    // is set again with null and ends up empty.
    if (DataBuffSetValue(key.descriptor, record, capacity, stored) > capacity)
        DataBuffSetValue(key.descriptor, record, capacity, nullptr);
}

int Sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

}  // namespace

// Table numbers start at 1 while `tables` starts at 0, so table 3 is tables[2]. Callers pass the
// null result on to ImageValue, which turns it into an empty value.
uint8_t* RowTableImage(const DocumentRecord* doc, void* row, uint16_t table) {
    if (!doc || !row || table == 0 || table > doc->tableCount || !doc->tables[table - 1]) return nullptr;
    return static_cast<uint8_t*>(row) + RowImagesOffset(doc) + doc->tables[table - 1]->recPosOffset;
}

void JoinMarkRowBelow(void* row, const DocumentRecord* doc, uint16_t a, uint16_t b) {
    if (!doc || b > doc->tableCount) {
        VlmrSupInternalError();
        return;
    }
    // In a chain 1-2-3-4 with a = 1 and b = 2, the way back from 4 goes through 3 to 2 and the one
    // from 3 reaches 2 at once, so both are marked. Table 2 leads straight to the root and keeps
    // its state. This needs the join matrix; without one no table is marked.
    for (uint16_t i = 1; i <= doc->tableCount; ++i) {
        if (!JoinPathPasses(doc, a, b, i)) continue;
        if (uint8_t* image = RowTableImage(doc, row, i)) image[0] = kImageUnknown;
    }
}

bool JoinKeyIsEmpty(DocumentRecord* doc, void* row, uint16_t a, uint16_t b) {
    const JoinRecord* join = JoinBetween(doc, a, b);
    if (!join) {
        VlmrSupInternalError();
        return true;
    }
    const JoinSide* side = JoinSideOf(join, a);
    uint8_t* image = RowTableImage(doc, row, a);
    // One key with a value settles the answer. Pairs whose field cannot be found are skipped, so a
    // join with only such pairs counts as empty.
    for (uint16_t i = 0; i < join->pairCount; ++i) {
        const uint32_t id = side->fieldIds[i];
        if (FieldIdIsCalculated(id)) {
            CalculatedValue value;
            if (EvaluateKey(doc, id, row, &value) && !ValueIsEmpty(value.type, value.Value())) return false;
            continue;
        }
        KeyField key;
        if (!LocateKey(doc, id, &key)) continue;
        if (!ValueIsEmpty(key.field->dataType & 0xFFFF, ImageValue(key, image))) return false;
    }
    return true;
}

int JoinCompareKeys(DocumentRecord* doc, uint16_t a, uint16_t b, void* row1, void* row2) {
    const JoinRecord* join = JoinBetween(doc, a, b);
    if (!join) {
        VlmrSupInternalError();
        return 0;
    }
    const JoinSide* side = JoinSideOf(join, a);
    uint8_t* image1 = RowTableImage(doc, row1, a);
    uint8_t* image2 = RowTableImage(doc, row2, a);
    for (uint16_t i = 0; i < join->pairCount; ++i) {
        const uint32_t id = side->fieldIds[i];
        int r = 0;
        if (FieldIdIsCalculated(id)) {
            CalculatedValue v1, v2;
            if (!EvaluateKey(doc, id, row1, &v1) || !EvaluateKey(doc, id, row2, &v2)) continue;
            // Both buffers come from the same formula and so have the same size. The null flag is
            // the first byte and is compared before the value.
            r = std::memcmp(v1.bytes.data(), v2.bytes.data(), v1.bytes.size());
        } else {
            KeyField key;
            if (!LocateKey(doc, id, &key)) continue;
            r = DataBuffCmpValues(key.descriptor, ImageValue(key, image1), ImageValue(key, image2), 1);
        }
        if (r != 0) return Sign(r);
    }
    return 0;
}

// The result is 0 on every path; what happened is reported through `changed` and the change marks.
// Only record bytes are written, so the image's state byte is left to the caller.
int JoinCopyKeys(DocumentRecord* doc, uint16_t a, uint8_t* targetImage, uint8_t* changed, uint16_t b,
                 void* sourceRow, bool force) {
    const JoinRecord* join = JoinBetween(doc, a, b);
    if (!join || !targetImage) {
        VlmrSupInternalError();
        return 0;
    }
    const JoinSide* targetSide = JoinSideOf(join, a);
    const JoinSide* sourceSide = OtherSide(join, a);
    uint8_t* sourceImage = RowTableImage(doc, sourceRow, b);
    for (uint16_t i = 0; i < join->pairCount; ++i) {
        const uint32_t sourceId = sourceSide->fieldIds[i];
        const uint32_t targetId = targetSide->fieldIds[i];
        KeyField target;
        // A calculated field has no place in the record to store into, so a pair with one on the
        // target side is skipped.
        if (FieldIdIsCalculated(targetId) || !LocateKey(doc, targetId, &target)) continue;
        // The source value: a calculated key evaluated for the row, else the
        // value in table b's image.
        CalculatedValue calculated;
        KeyField source;
        const void* value = nullptr;
        uint32_t sourceType = 0;
        // This stays false for a calculated source, so without `force` such a key fills an empty
        // target but does not replace an existing value.
        bool sourceChanged = false;
        if (FieldIdIsCalculated(sourceId)) {
            if (!EvaluateKey(doc, sourceId, sourceRow, &calculated)) continue;
            value = calculated.Value();
            sourceType = calculated.type;
        } else if (LocateKey(doc, sourceId, &source)) {
            value = ImageValue(source, sourceImage);
            sourceType = source.field->dataType & 0xFFFF;
            sourceChanged = (source.field->optionFlags & kFieldChangeMark) != 0;
        } else {
            continue;
        }
        const uint32_t targetType = target.field->dataType & 0xFFFF;
        // This has to be read before StoreConverted overwrites the target.
        const bool hadValue = !ValueIsEmpty(targetType, TargetValue(target, targetImage));
        if (!force && hadValue && !sourceChanged) continue;
        StoreConverted(target, targetImage, sourceType, value);
        if (force) continue;
        // The mark sits on the document's field record, not in the row. A later copy that uses
        // this field as its source sees it and carries the change on to the next table.
        target.field->optionFlags = static_cast<uint16_t>(target.field->optionFlags | kFieldChangeMark);
        // The target is read again because a value that did not convert was stored as empty. If it
        // was empty before as well, *changed stays as it was, though the field is still marked.
        const bool received = !ValueIsEmpty(targetType, TargetValue(target, targetImage));
        if (changed && (hadValue || received)) *changed |= 1;
    }
    return 0;
}

}  // namespace joins
