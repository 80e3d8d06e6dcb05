// AlterTable: new names and types for a table's existing fields. A field
// changes only between kinds the same item can serve (a text item as text or
// memo, a composite item as memo or picture); it never gains or loses fields.
#include <cstring>

#include "client/client_loader.h"
#include "item_values.h"
#include "platform/vorlo_client.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

using namespace lqvorlo;

namespace {

constexpr uint32_t kNoValue = 0xFFFFFFFFu;
constexpr uint32_t kFlagLowBits = 0x1F;
constexpr uint32_t kMemoFlagBits = 0x05;
constexpr uint32_t kPictureFlagBits = 0x19;
constexpr uint32_t kTextWidthFromMemo = 254;

bool TextItem(uint16_t itemType) { return itemType == vorlo::kTypeText || itemType == vorlo::kTypeTextList; }

// Changes one copied descriptor to the new one's type and name; false when
// the item behind the field cannot take that type.
bool ChangeField(FieldDescriptor& field, uint16_t itemType, const FieldDescriptor& wanted, uint16_t& tableFlags) {
    if (wanted.valueType != field.valueType) {
        switch (wanted.valueType) {
        case kFieldText:
            if (field.valueType != kFieldMemo || !TextItem(itemType)) return false;
            field.declaredLength = kTextWidthFromMemo;
            break;
        case kFieldMemo:
            if (field.valueType == kFieldText && TextItem(itemType)) {
                // the flag word stays as it is
            } else if (field.valueType == kFieldPicture && itemType == vorlo::kTypeComposite) {
                field.flags &= ~kFlagLowBits;
                if (!(tableFlags & kTableMemoWritable)) field.flags |= kMemoFlagBits;
            } else {
                return false;
            }
            field.declaredLength = 0;
            field.driverWord2 = 0;
            tableFlags |= kTableTextAsMemoField;
            break;
        case kFieldPicture:
            if (field.valueType != kFieldMemo || itemType != vorlo::kTypeComposite) return false;
            field.flags = (field.flags & ~kFlagLowBits) | kPictureFlagBits;
            break;
        default:
            return false;
        }
        field.valueType = wanted.valueType;
    }
    CopyWithEnd(field.name, wanted.name, strnlen(wanted.name, sizeof field.name - 1));
    return true;
}

// The position of the current field with that driver number, or -1.
int32_t FieldOfDriverNumber(const VorloTable& t, uint32_t number) {
    for (uint32_t i = 0; i < t.head.fieldCount; ++i)
        if (t.head.fields[i].nativePosition == number) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

VLMR_EXPORT int AlterTable(VorloTable** handleVar, SlotWord count, const FieldDescriptor* changes) {
    if (EnsureClientLibrary() != 0) return kErrNotSupported;
    VorloTable* t = handleVar ? *handleVar : nullptr;
    if (!t || (count && !changes)) return kErrNotSupported;
    const uint32_t n = t->head.fieldCount;
    auto* copy = static_cast<FieldDescriptor*>(AllocateBlock(sizeof(FieldDescriptor) * (n ? n : 1)));
    if (!copy) return kErrNoMemory;
    if (n) std::memcpy(copy, t->head.fields, sizeof(FieldDescriptor) * n);
    uint16_t flags = t->flags;
    for (SlotWord k = 0; k < count; ++k) {
        const FieldDescriptor& wanted = changes[k];
        const int32_t i = wanted.valueType == kNoValue || wanted.nativePosition == kNoValue
                              ? -1
                              : FieldOfDriverNumber(*t, wanted.nativePosition);
        if (i < 0 || !ChangeField(copy[i], t->fieldInfos[i]->itemType, wanted, flags)) {
            FreeBlock(copy);
            return kErrNotSupported;
        }
    }
    FreeBlock(t->head.fields);
    t->head.fields = copy;
    t->head.recordSize = RecordSizeOf(copy, n);
    t->flags = flags;
    // Index views were built over the old types.
    DeleteIndex(t, 0);
    return kOk;
}
