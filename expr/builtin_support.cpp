/*
 * Reads the arguments of function handlers and writes their results into cells. The readers
 * convert the cell itself, so an argument has already changed its type when a handler writes the
 * result over it. They return false both for a failed conversion and for a blank, and leave the
 * output value alone in either case. Callers therefore look at the status first and treat false
 * with a good status as a blank.
 */
#include "builtin_support.h"

#include <algorithm>
#include <cmath>

#include "value_stack.h"

namespace expr {

std::string CellText(const ValueCell& c) {
    return c.blank || !c.value.text.text ? std::string() : std::string(c.value.text.text, c.value.text.length);
}

int SetResultText(ValueCell& cell, std::string_view text) {
    return SetTextCopy(cell, text.data(), static_cast<uint32_t>(text.size())) ? kExprOk : kExprBufferFull;
}

bool NumberArg(ValueCell& c, double* value, int* status) {
    *status = ToNumberCell(c);
    if (*status != kExprOk || c.blank) return false;
    *value = c.value.number;
    return true;
}

bool TextArg(ValueCell& c, std::string* text, int* status) {
    *status = ToTextCell(c);
    if (*status != kExprOk || c.blank) return false;
    *text = CellText(c);
    return true;
}

bool DateArg(ValueCell& c, uint32_t* day, int* status) {
    *status = ToDateCell(c);
    if (*status != kExprOk || c.blank) return false;
    *day = c.value.word;
    return true;
}

bool TimeArg(ValueCell& c, uint32_t* time, int* status) {
    *status = ToTimeCell(c);
    if (*status != kExprOk || c.blank) return false;
    *time = c.value.word;
    return true;
}

int64_t CappedInteger(double value, double low, double high) {
    // NaN passes through clamp, and converting it to an integer is undefined.
    if (std::isnan(value)) return static_cast<int64_t>(low);
    // Capping comes before the conversion, so huge values stay in range: with [0, 255], 300 gives
    // 255, 3.9 gives 3 and -2.5 gives 0.
    return static_cast<int64_t>(std::floor(std::clamp(value, low, high)));
}

ValueCell* PushCopy(const ValueCell& source) {
    const ValueCell copy = source;
    ValueCell* cell = PushCell();
    if (!cell) return nullptr;
    if (copy.type == kValueText && !copy.blank && copy.textSlot >= 0) {
        // The source lives in a slot that the new slot may move: copy by slot.
        if (!SetTextCopy(*cell, copy.value.text.text, copy.value.text.length)) {
            // Takes the new cell off again, so a failed copy leaves the stack as high as before.
            PopCell();
            return nullptr;
        }
        return cell;
    }
    *cell = copy;
    // A text outside the slots is shared, not copied, so this cell must not claim a slot.
    cell->textSlot = -1;
    return cell;
}

int BlankResult(ValueCell& cell, uint32_t type) {
    SetBlank(cell, type);
    return kExprOk;
}

int NumberResult(ValueCell& cell, double value) {
    SetNumber(cell, value);
    return kExprOk;
}

int BooleanResult(ValueCell& cell, bool value) {
    SetBoolean(cell, value ? 1 : 0);
    return kExprOk;
}

}  // namespace expr
