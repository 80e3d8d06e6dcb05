// Running expression byte code for one record on the shared value stack.
#include <cstring>

#include "code_ops.h"
#include "function_dispatch.h"
#include "operators.h"
#include "text_slots.h"
#include "value_stack.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// A memo reported as longer than this fails the fetch with kExprUnknownName.
constexpr uint32_t kMaxMemoLength = 65535;
// Means that nothing was reported. It can never pass as a length, because the room it is checked
// against comes from a 16-bit field.
constexpr uint32_t kNoReportedLength = 0xFFFFFFFFu;

// The length a field callback reported (exprFieldTextLength) and the text it
// reported it for.
const void* g_reportedText = nullptr;
uint32_t g_reportedLength = kNoReportedLength;

// The reported length when it was reported for this slot's text, fits the
// slot and ends at a NUL, else the counted one; the report is used up either
// way (a report for another place, such as a nested evaluation's, is ignored).
uint32_t FetchedLength(const char* text, uint32_t room) {
    const uint32_t reported = g_reportedLength;
    const bool mine = g_reportedText == text;
    g_reportedText = nullptr;
    g_reportedLength = kNoReportedLength;
    // The room is checked first, so the look at text[reported] stays inside the slot.
    if (mine && reported <= room && text[reported] == '\0') return reported;
    return static_cast<uint32_t>(std::strlen(text));
}

// Takes one byte more than the field length for the NUL. The callback receives the slot's pointer,
// and the text is read again from the slot afterwards instead of through the old buffer address.
// An empty text counts as blank.
int FetchText(ValueCell& cell, uint32_t id, uint16_t length, ExprFieldFn callback, uint32_t* blank, void* user) {
    const int slot = TakeTextSlot(static_cast<size_t>(length) + 1);
    if (slot < 0) return kExprBufferFull;
    char* buffer = TextSlot(slot);
    // Until the callback writes to it, the buffer measures exactly the field length with strlen.
    std::memset(buffer, 'A', length);
    buffer[length] = '\0';
    cell.textSlot = slot;
    cell.value.text.text = buffer;
    cell.value.text.length = length;
    cell.type = kValueText;
    // Discards any older report, so that only one made during this callback can match.
    g_reportedText = nullptr;
    if (callback(id, TextSlotPointer(slot), blank, user) != 0) return kExprUnknownName;
    cell.value.text.text = TextSlot(slot);
    cell.value.text.length = FetchedLength(cell.value.text.text, length);
    cell.blank = (*blank || cell.value.text.length == 0) ? 1 : 0;
    return kExprOk;
}

// The callback fills in a text pointer and a length, and the cell refers to that text without
// copying it. From here on the memo is an ordinary text.
int FetchMemo(ValueCell& cell, uint32_t id, ExprFieldFn callback, uint32_t* blank, void* user) {
    cell.value.text.text = nullptr;
    cell.value.text.length = 0;
    void* pair = &cell.value.text;
    if (callback(id, &pair, blank, user) != 0) return kExprUnknownName;
    uint32_t length = cell.value.text.length;
    if (length > kMaxMemoLength) return kExprUnknownName;
    // One closing NUL counted in the length is taken off: 6 bytes holding "Hello" and a NUL give
    // 5.
    if (length > 0 && cell.value.text.text[length - 1] == '\0') --length;
    cell.value.text.length = length;
    cell.type = kValueText;
    cell.blank = (*blank || length == 0 || !cell.value.text.text) ? 1 : 0;
    return kExprOk;
}

// The op holds the type in byte 1, the field id from byte 2 and the text length from byte 6. The
// cell is pushed before anything can fail; exprEval unwinds it on an error.
int FetchField(const uint8_t* op, ExprFieldFn callback, void* user) {
    const uint32_t type = op[1];
    const uint32_t id = ReadCode<uint32_t>(op + 2);
    const uint16_t length = ReadCode<uint16_t>(op + 6);
    ValueCell* cell = PushCell();
    if (!cell) return kExprStackOverflow;
    if (!callback) return kExprUnknownName;
    // The callback may run exprEval itself, which resets this mode. It is saved here and put back
    // before the status is returned, so the rest of the outer expression compares as before.
    const bool caseSensitive = CaseSensitiveTexts();
    uint32_t blank = 0;
    int status = kExprOk;
    switch (type) {
        case kValueNumber:
        case kValueDate:
        case kValueTime:
        case kValueBoolean: {
            // Clears the whole value, so a callback that writes fewer bytes, such as two for a
            // boolean, leaves zeros in the rest.
            std::memset(&cell->value, 0, sizeof cell->value);
            cell->type = type;
            void* target = &cell->value;
            status = callback(id, &target, &blank, user) == 0 ? kExprOk : kExprUnknownName;
            // A nested evaluation in the callback may have reused this cell's place.
            cell = StackTop();
            cell->type = type;
            cell->blank = blank ? 1 : 0;
            break;
        }
        case kValueText: status = FetchText(*cell, id, length, callback, &blank, user); break;
        case kValueMemo: status = FetchMemo(*cell, id, callback, &blank, user); break;
        default: status = kExprUnknownName; break;
    }
    SetCaseSensitiveTexts(caseSensitive);
    return status;
}

int PushLiteral(const uint8_t* op) {
    ValueCell* cell = PushCell();
    if (!cell) return kExprStackOverflow;
    switch (op[0]) {
        case kOpNumber: SetNumber(*cell, ReadCode<double>(op + 1)); break;
        case kOpDate: SetWord(*cell, kValueDate, ReadCode<uint32_t>(op + 1)); break;
        case kOpTime: SetWord(*cell, kValueTime, ReadCode<uint32_t>(op + 1)); break;
        // Texts and both kinds of format carry their length in one byte, so they hold at most 255
        // characters, starting at byte 2.
        default: SetTextRef(*cell, reinterpret_cast<const char*>(op + 2), op[1]); break;
    }
    return kExprOk;
}

// No value is copied: the result points at the cell or at the text it refers to, so it has to be
// used before another evaluation reuses the stack. Memo and picture results get only type and
// blank flag, and a blank result has length 0 but a non-null pointer.
void FillResult(const ValueCell& cell, ExprResult* result) {
    result->type = cell.type;
    result->blank = cell.blank;
    if (cell.type == kValueMemo || cell.type == kValuePicture) return;
    if (cell.blank) {
        result->length = 0;
        result->value = &cell.value;
        return;
    }
    switch (cell.type) {
        case kValueNumber: result->length = 8; result->value = &cell.value; break;
        case kValueText: result->length = cell.value.text.length; result->value = cell.value.text.text; break;
        case kValueBoolean: result->length = 2; result->value = &cell.value; break;
        default: result->length = 4; result->value = &cell.value; break;
    }
}

// Runs ops until the end op or the first error. The entry depth marks where this evaluation's
// cells begin, so a nested run does not take an outer cell for its own result.
int Run(const uint8_t* code, ExprResult* result, ExprFieldFn callback, void* summaryState, void* user, int depth) {
    for (const uint8_t *p = code, *next = code;; p = next) {
        next = p + OpLength(p);
        int status = kExprOk;
        switch (p[0]) {
            case kOpEnd:
                // Code that pushed nothing has no result to hand over.
                if (StackDepth() <= depth) return kExprSyntaxError;
                if (result) FillResult(*StackTop(), result);
                return kExprOk;
            case kOpFunction: {
                const int number = ReadCode<uint16_t>(p + 1);
                const int count = ReadCode<uint16_t>(p + 3);
                if (IsSummaryFunction(number)) {
                    const uint8_t* state = static_cast<const uint8_t*>(summaryState);
                    // Summary values are not computed here but read from the caller's state block,
                    // at the offset stored in the op.
                    status = state ? PushSummaryValue(number, state + ReadCode<uint16_t>(p + 5)) : kExprSummaryNotAllowed;
                } else {
                    status = CallFunction(number, count, user);
                }
                break;
            }
            case kOpNumber:
            case kOpText:
            case kOpNumberFormat:
            case kOpDateFormat:
            case kOpDate:
            case kOpTime: status = PushLiteral(p); break;
            case kOpField: status = FetchField(p, callback, user); break;
            // If next is already 13 and the op holds 20, the run continues at 33.
            case kOpSkip: next += ReadCode<uint16_t>(p + 1); break;  // the length counts from the end of this op
            case kOpCaseSensitive: SetCaseSensitiveTexts(true); break;
            case kOpParentheses:
            case kOpNextArgument:
            case kOpNoArguments:
            // Needs no action, since exprEval has already switched case sensitivity off.
            case kOpCaseInsensitive: break;
            default:
                // Codes up to kOpNegate that were not handled above go to the operators; higher
                // ones are unknown.
                status = p[0] <= kOpNegate ? ApplyOperator(p[0]) : kExprSyntaxError;
                break;
        }
        if (status != kExprOk) return status;
    }
}

}  // namespace
}  // namespace expr

using namespace expr;

// May be called again from within a field callback, as all evaluations share one stack. Each one
// returns the stack to the depth it found, whether it succeeds or fails.
VLMR_EXPORT int exprEval(const uint8_t* code, ExprResult* result, ExprFieldFn fieldCallback, void* summaryState,
                         void* userData) {
    if (!code) return kExprSyntaxError;
    SetCaseSensitiveTexts(false);
    const int depth = StackDepth();
    const int status = Run(code, result, fieldCallback, summaryState, userData, depth);
    UnwindStack(depth);
    return status;
}

// Looks only at the first op: 1 for sensitive, 0 for insensitive, -1 for null or code without such
// a marker.
VLMR_EXPORT int exprIsCaseSens(const uint8_t* code) {
    if (!code) return -1;
    return code[0] == kOpCaseSensitive ? 1 : (code[0] == kOpCaseInsensitive ? 0 : -1);
}

// Rewrites the leading case marker in place: one field for which the callback answers nonzero
// makes the expression case-sensitive. Without a callback it becomes insensitive. Code without a
// marker is left unchanged and gives -1.
VLMR_EXPORT int exprSetCase(uint8_t* code, ExprCaseQueryFn callback, void* userValue) {
    if (!code || (code[0] != kOpCaseSensitive && code[0] != kOpCaseInsensitive)) return -1;
    bool sensitive = false;
    // Walks the ops in stored order without following skips, so fields in branches that may not
    // run are asked about too. It stops at the first nonzero answer.
    for (const uint8_t* p = code + 1; *p != kOpEnd && !sensitive && callback; p += OpLength(p)) {
        if (*p != kOpField) continue;
        uint32_t answer = 0;
        callback(ReadCode<uint32_t>(p + 2), &answer, userValue);
        sensitive = answer != 0;
    }
    code[0] = sensitive ? kOpCaseSensitive : kOpCaseInsensitive;
    return 0;
}

// To be called from inside the field callback with the address of the text just delivered. Another
// address, or a length that does not end at a NUL, makes FetchedLength count the characters
// instead.
VLMR_EXPORT void exprFieldTextLength(const void* text, uint32_t length) {
    expr::g_reportedText = text;
    expr::g_reportedLength = length;
}
