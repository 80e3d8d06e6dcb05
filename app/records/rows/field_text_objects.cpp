/*
 * Turns one field of one row into text or raw bytes, either as a moveable global block or in a
 * caller's buffer. The objects interface chooses the block builder by view mode first and field
 * type second: typed condition, memo, picture, then the display form. Document and mode come from
 * the current view, so a call answers for whichever view is current at that moment. The four field
 * block builders zero the caller's length before anything can fail and answer a null handle when
 * there is nothing to give; a block that is returned belongs to the caller.
 */
#include "field_text_objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "display_format.h"
#include "editing.h"
#include "expr_types.h"
#include "find_list.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"

namespace rows {

namespace {

const FieldRecord* FieldOf(uint32_t fieldId) {
    if (fieldId == kNoFieldId) return nullptr;
    return schema::FldGetById(app::CurrentView().document, fieldId);
}

// Only the low 16 bits of dataType are compared, so flags in the upper bits do not matter. A null
// record gives false, which lets FieldOf's answer be passed in unchecked.
bool IsMemo(const FieldRecord* f) { return f && (f->dataType & 0xFFFF) == kValueMemo; }
bool IsPicture(const FieldRecord* f) { return f && (f->dataType & 0xFFFF) == kValuePicture; }

// A picture value's bytes whole, as stored or as the pending edit holds
// them (a text block would stop at the first zero byte).
HGLOBAL FieldPictureBlock(uint32_t fieldId, void* row, uint32_t* length) {
    if (length) *length = 0;
    std::vector<uint8_t> value;
    if (!row || !editing::RowGetLongValue(static_cast<editing::Row*>(row), fieldId, &value) || value.empty())
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, value.size());
    void* p = block ? GlobalLock(block) : nullptr;
    // A null p covers a failed allocation and a failed lock; only the second leaves a block to
    // free.
    if (!p) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, value.data(), value.size());
    GlobalUnlock(block);
    if (length) *length = static_cast<uint32_t>(value.size());
    return block;
}

// Values the display formats show as text of their own (memos and pictures
// are references: their display form is only a placeholder).
bool HasTextForm(const FieldRecord* f) {
    // The record is dereferenced here without a test, so callers check it for null first.
    switch (f->dataType & 0xFFFF) {
        case kValueNumber: case kValueText: case kValueDate: case kValueTime: case kValueBoolean: return true;
        default: return false;
    }
}

// A new moveable block with the text and its zero.
HGLOBAL TextBlock(const char* text, size_t size, uint32_t* length) {
    // The extra byte is for the terminating zero, which the reported length leaves out.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size + 1);
    auto* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text, size);
    p[size] = '\0';
    GlobalUnlock(block);
    if (length) *length = static_cast<uint32_t>(size);
    return block;
}

class FieldTextObjects : public app::ObjectsServices {
public:
    HGLOBAL FldGetTextHandle(uint32_t fieldId, void* row, uint32_t* length) override {
        // Find mode has to be tested before the field type: the memo and value builders answer
        // null there, and a memo or picture field can carry a condition too.
        if (app::CurrentInFindMode()) return FieldConditionTextBlock(fieldId, row, length);
        if (IsMemo(FieldOf(fieldId))) return FieldMemoTextBlock(fieldId, row, length);
        if (IsPicture(FieldOf(fieldId))) return FieldPictureBlock(fieldId, row, length);
        return FieldValueTextBlock(fieldId, row, length);
    }
};

}  // namespace

HGLOBAL FieldMemoTextBlock(uint32_t fieldId, void* row, uint32_t* length) {
    if (length) *length = 0;
    if (!row || app::CurrentInFindMode() || !IsMemo(FieldOf(fieldId))) return nullptr;
    std::string text;
    if (!editing::RowGetLongText(static_cast<editing::Row*>(row), fieldId, &text)) return nullptr;
    return TextBlock(text.c_str(), text.size(), length);
}

HGLOBAL FieldValueTextBlock(uint32_t fieldId, void* row, uint32_t* length) {
    if (length) *length = 0;
    const FieldRecord* f = FieldOf(fieldId);
    if (!row || !f || !HasTextForm(f) || app::CurrentInFindMode()) return nullptr;
    // The row answers the value with its null-flag byte in front.
    const uint8_t* flagged = editing::RowGetFieldValue(fieldId, static_cast<editing::Row*>(row));
    if (!flagged || (flagged[0] & kValueBlankFlag)) return nullptr;
    char text[kFieldTextBlockMax + 1] = {};
    const int n = records::FmtFormatValue(text, sizeof text, flagged + 1, f, records::FmtNone());
    // Brings the formatter's count into 0 to 4095: 5000 becomes 4095, and -1 becomes 0, which is
    // answered as no text.
    const size_t size = std::min<size_t>(static_cast<size_t>(std::max(n, 0)), kFieldTextBlockMax);
    if (size == 0) return nullptr;
    return TextBlock(text, size, length);
}

HGLOBAL FieldConditionTextBlock(uint32_t fieldId, void* row, uint32_t* length) {
    if (length) *length = 0;
    if (!row || fieldId == kNoFieldId) return nullptr;
    char condition[kFieldTextBlockMax + 1] = {};
    viewbind::FindGetConditionText(static_cast<editing::Row*>(row), fieldId, condition, sizeof condition);
    const size_t size = strnlen(condition, kFieldTextBlockMax);
    if (size == 0) return nullptr;
    // The block is the whole condition buffer; the length counts the zero.
    HGLOBAL block = TextBlock(condition, sizeof condition - 1, nullptr);
    // Unlike the other text blocks, the length includes the zero: the condition "abc" reports 4,
    // not 3.
    if (block && length) *length = static_cast<uint32_t>(size + 1);
    return block;
}

namespace {

bool ShownAsSummaryLabel(const FieldRecord* f, uint32_t fieldId) {
    const uint16_t table = FieldIdTable(fieldId);
    if (table != kTableCalculated && table != kTablePlacedCalc) return false;
    const auto* definition = static_cast<const uint8_t*>(f->summaryDefinition);
    return definition && (bytes::Get16(definition + 2) & kSummaryShownAsLabel);
}

}  // namespace

int FldGetValueText(char* buffer, int length, uint32_t fieldId, uint16_t format, void* row) {
    if (!buffer || length <= 0) return 0;
    buffer[0] = '\0';
    if (fieldId == kNoFieldId || !row) return 0;
    if (app::CurrentInFindMode()) {
        viewbind::FindGetConditionText(static_cast<editing::Row*>(row), fieldId, buffer, static_cast<uint32_t>(length));
        return static_cast<int>(strnlen(buffer, static_cast<size_t>(length - 1)));
    }
    const FieldRecord* f = FieldOf(fieldId);
    if (!f) return 0;
    if (ShownAsSummaryLabel(f, fieldId)) return std::max(app::UtilLoadString(kStringSummaryLabel, buffer, length), 0);
    const uint8_t* flagged = editing::RowGetFieldValue(fieldId, static_cast<editing::Row*>(row));
    if (!flagged || (flagged[0] & kValueBlankFlag)) return 0;
    const int n = records::FmtFormatValue(buffer, length, flagged + 1, f, format);
    // length is at least 1 here, so the range is valid. With length 10, a count of 12 becomes 9
    // and the zero goes into the last byte.
    const int written = std::clamp(n, 0, length - 1);
    buffer[written] = '\0';
    return written;
}

void InstallFieldTextObjects() {
    // Static because the installed neighbours keep its address after this function returns.
    static FieldTextObjects objects;
    // The present set is copied and one entry replaced, so the other installed interfaces stay as
    // they are.
    app::Neighbours n = app::Neighbour();
    n.objects = &objects;
    app::InstallNeighbours(n);
}

}  // namespace rows
