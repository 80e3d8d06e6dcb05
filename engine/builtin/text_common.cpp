// Close, delete, field retyping and the property answer of both text types.
#include <string>

#include "platform/win_files.h"
#include "text_slots.h"
#include "text_table.h"
#include "vlmrexpr.h"

namespace qengine::text {
namespace {

constexpr SlotWord kAnyExtensionProperty = 26;
constexpr uint32_t kUnchanged = 0xFFFFFFFFu;   // value type or column -1: entry not used
constexpr uint32_t kRefusedTextLength = 255;


FieldDescriptor* FieldInColumn(TextTableHandle* t, uint32_t column) {
    for (uint32_t i = 0; i < t->head.fieldCount; ++i)
        if (t->head.fields[i].nativePosition == column) return &t->head.fields[i];
    return nullptr;
}

// Retypes one field; 0 or kTypeRefused. The fixed-length variant keeps the
// field's width.
int Retype(const TextTableHandle* t, FieldDescriptor& f, const FieldDescriptor& wanted, bool keepWidth) {
    const uint32_t type = wanted.valueType;
    // Memo is accepted only where this table's handle allows it; types above kValueBoolean are
    // refused for both variants.
    const bool allowed = type <= kValueBoolean && (type != kValueMemo || t->memoAllowed);
    if (!allowed) {
        // Refusal still retypes the field as text, so the caller finds a usable field along with
        // the error.
        f.valueType = kValueText;
        if (!keepWidth) f.declaredLength = kRefusedTextLength;
        f.decimals = 0;
        return kTypeRefused;
    }
    f.valueType = type;
    if (type == kValueNumber) {
        // The decimals asked for are ignored for numbers: a request for 2 still leaves any number.
        f.decimals = kUnchanged;  // any number of decimals
        if (!keepWidth) f.declaredLength = 0;
        return 0;
    }
    f.decimals = wanted.decimals;
    if (!keepWidth) f.declaredLength = wanted.declaredLength;
    return 0;
}

int Alter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* wanted, bool fixed) {
    TextTableHandle* t = handleVar ? AsText(*handleVar) : nullptr;
    if (!t || count < 0 || (count > 0 && !wanted)) return kEngineBadArgument;
    int result = 0;
    // Valid entries are applied even when others fail, and the last failure is returned. Nothing
    // is rolled back.
    for (SlotWord i = 0; i < count; ++i) {
        const FieldDescriptor& w = wanted[i];
        if (w.valueType == kUnchanged || w.nativePosition == kUnchanged) continue;
        FieldDescriptor* f = FieldInColumn(t, w.nativePosition);
        if (!f) {
            result = kNoSuchColumn;
            continue;
        }
        if (const int r = Retype(t, *f, w, fixed)) result = r;
    }
    // Only the variant without fixed widths renumbers its value slots in field order; the fixed
    // one keeps those it has.
    if (!fixed)
        for (uint32_t i = 0; i < t->head.fieldCount; ++i) t->head.fields[i].valueSlot = i;
    UpdateRecordSize(t);
    return result;
}

}  // namespace

int TextClose(TableHandle* h) {
    TextTableHandle* t = AsText(h);
    if (!t) return kEngineBadArgument;
    // Pending writes go out while the stream still exists. The handle is released even if this
    // fails, so the error can be reported but the close cannot be repeated.
    const int r = t->written ? FlushWrites(t->stream) : 0;
    FreeHandle(t);
    return r;
}

int TextDelete(TableHandle* h) {
    TextTableHandle* t = AsText(h);
    if (!t) return kEngineBadArgument;
    // The name is copied because it is needed after the handle has been released.
    const std::string name = t->head.tableName;
    // Closed before deletion, since Windows may refuse to delete an open file. Clearing the member
    // keeps FreeHandle from meeting a stale file handle. Pending writes are not flushed here, as
    // the file is about to go.
    CloseHandle(t->stream.file);
    t->stream.file = nullptr;
    FreeHandle(t);
    DeleteQuietly(name.c_str());
    return 0;
}

int TextAlter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields) {
    return Alter(handleVar, count, fields, false);
}

// Column widths survive retyping: asking for text of 40 in a field 12 wide leaves it at 12.
int FixedAlter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields) {
    return Alter(handleVar, count, fields, true);
}

int TextPKProperty(SlotWord, SlotWord property, SlotWord, SlotWord* out) {
    if (property != kAnyExtensionProperty) return kEngineNotSupported;
    // A caller may pass no output and learn from the return code alone that the property is known.
    if (out) *out = 1;
    return 0;
}

}  // namespace qengine::text
