/*
 * Keeps the depth of the value stack, whose cells live in the shared working areas, and converts
 * cells from one type to another in place. A cell either owns a text slot, named by textSlot, or
 * has -1 there and only refers to its text. The setters release the old slot as they store a new
 * value, and the slot code calls MoveStackTexts whenever it moves a text. Conversions turn a blank
 * cell into a blank of the new type and unreadable text into a blank; only those that produce text
 * can fail, with kExprBufferFull.
 */
#include "value_stack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "expr_state.h"
#include "text_slots.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Cells below this index are live; what lies at or above it is leftover data that must not be
// read.
int g_depth = 0;

constexpr int kNumberTextWidth = 129;
constexpr int kTextToNumberLimit = 32;
constexpr double kDateCap = 2000000.0;
// The last hundredth of a day: 24 * 360000 - 1.
constexpr double kTimeCap = 8639999.0;

// Numbers into day numbers and times: capped and truncated. Negative numbers
// wrap as 32-bit values, so date arithmetic with them steps backwards.
uint32_t CappedWord(double v, double cap) {
    if (!std::isfinite(v)) return 0;
    // The step through int64_t makes a negative number wrap: -1.0 becomes 4294967295, and adding
    // that to day 100 in 32 bits gives 99. A fraction is dropped, so 3.9 becomes 3.
    return static_cast<uint32_t>(static_cast<int64_t>(std::min(v, cap)));
}

// A NUL-terminated copy of a cell's text, for the conversions that read one.
struct TerminatedText {
    // Texts of up to 259 bytes fit here with their NUL; longer ones go to the string. The pointer
    // from Of lasts only as long as this object.
    char small[260];
    std::string large;
    const char* Of(const ValueCell& c) {
        const uint32_t n = c.value.text.length;
        if (n < sizeof small) {
            std::memcpy(small, c.value.text.text, n);
            small[n] = '\0';
            return small;
        }
        large.assign(c.value.text.text, n);
        return large.c_str();
    }
};

}  // namespace

int StackDepth() { return g_depth; }
ValueCell* StackCell(int index) { return Areas().valueStack + index; }
ValueCell* StackTop() { return g_depth ? StackCell(g_depth - 1) : nullptr; }

ValueCell* PushCell() {
    if (!Areas().valueStack || g_depth >= kValueStackCells) return nullptr;
    ValueCell* c = StackCell(g_depth++);
    // Must come before SetBlank, which releases the cell's slot: a leftover number from an earlier
    // use could free a slot that now belongs to another cell.
    c->textSlot = -1;
    SetBlank(*c, kValueNumber);
    return c;
}

void PopCell() {
    if (g_depth == 0) return;
    ReleaseCellText(*StackCell(g_depth - 1));
    --g_depth;
}

void UnwindStack(int depth) {
    while (g_depth > depth) PopCell();
}

// Drops the cells without releasing their slots, unlike UnwindStack; clearing the slot table is
// left to ResetTextSlots.
void ResetValueStack() { g_depth = 0; }

void MoveStackTexts(int slot, const char* from, char* to) {
    for (int i = 0; i < g_depth; ++i) {
        ValueCell& c = *StackCell(i);
        // Both the slot and the exact address must match, so a cell whose text starts elsewhere
        // keeps its pointer.
        if (c.textSlot == slot && c.value.text.text == from) c.value.text.text = to;
    }
}

void ReleaseCellText(ValueCell& c) {
    if (c.textSlot >= 0) ReleaseTextSlot(c.textSlot);
    // Clearing the number makes a second release harmless.
    c.textSlot = -1;
}

void SetBlank(ValueCell& c, uint32_t type) {
    ReleaseCellText(c);
    // A blank is all zero bytes, so it reads as zero, or as a null text of length 0.
    std::memset(&c.value, 0, sizeof c.value);
    c.type = type;
    c.blank = 1;
}

void SetNumber(ValueCell& c, double v) {
    ReleaseCellText(c);
    c.value.number = v;
    c.type = kValueNumber;
    c.blank = 0;
}

void SetWord(ValueCell& c, uint32_t type, uint32_t v) {
    ReleaseCellText(c);
    c.value.word = v;
    c.type = type;
    c.blank = 0;
}

void SetBoolean(ValueCell& c, int16_t v) {
    ReleaseCellText(c);
    // The boolean fills only two bytes; clearing the word first keeps remains of the old value out
    // of the others.
    c.value.word = 0;
    std::memcpy(&c.value, &v, sizeof v);
    c.type = kValueBoolean;
    c.blank = 0;
}

int16_t BooleanOf(const ValueCell& c) {
    int16_t v;
    std::memcpy(&v, &c.value, sizeof v);
    return v;
}

// The cell does not own this text, which must outlive it. With textSlot at -1, MoveStackTexts
// passes the cell by, so the text must not sit in a buffer that can move.
void SetTextRef(ValueCell& c, const char* text, uint32_t length) {
    ReleaseCellText(c);
    c.value.text.text = const_cast<char*>(text);
    c.value.text.length = length;
    c.type = kValueText;
    c.blank = length == 0 ? 1 : 0;
}

bool SetTextCopy(ValueCell& c, const char* text, uint32_t length) {
    // Copy first: the text may live in the cell's own slot.
    int slot = TakeTextSlotCopy(text, length);
    // Old and new slot are both held up to here, so a copy needs a free slot even when the cell
    // already has one. On failure the old text is lost too and the cell is a blank text.
    ReleaseCellText(c);
    if (slot < 0) {
        SetBlank(c, kValueText);
        return false;
    }
    c.textSlot = slot;
    c.value.text.text = TextSlot(slot);
    c.value.text.length = length;
    c.type = kValueText;
    c.blank = length == 0 ? 1 : 0;
    return true;
}

int ToNumberCell(ValueCell& c) {
    if (c.blank) {
        SetBlank(c, kValueNumber);
        return kExprOk;
    }
    switch (c.type) {
        case kValueNumber: return kExprOk;
        case kValueText:
        case kValueMemo: {
            TerminatedText t;
            int error = 0;
            double v = atodouble(t.Of(c), kTextToNumberLimit, kTextToNumberLimit, &error);
            if (error) SetBlank(c, kValueNumber);
            else SetNumber(c, v);
            return kExprOk;
        }
        // The word is read into the argument before SetNumber overwrites the value it shares
        // storage with. It is unsigned, so a wrapped negative becomes a large positive number.
        case kValueDate:
        case kValueTime: SetNumber(c, c.value.word); return kExprOk;
        case kValueBoolean: SetNumber(c, BooleanOf(c) != 0 ? 1 : 0); return kExprOk;
        default: SetBlank(c, kValueNumber); return kExprOk;
    }
}

namespace {

// Writes a converted text into a new slot; the widest form first, narrower
// ones while the buffer cannot grow.
int NumberToText(ValueCell& c) {
    const double v = c.value.number;
    // Tries widths 129, 16, 15 and so on down to 2.
    for (int width = kNumberTextWidth; width >= 2; width = width > 16 ? 16 : width - 1) {
        int slot = TakeTextSlot(static_cast<size_t>(width));
        if (slot < 0) continue;
        doubletoa(v, width, TextSlot(slot));
        // The old slot is released only now, after the number, saved in `v`, has been written out.
        ReleaseCellText(c);
        c.textSlot = slot;
        c.value.text.text = TextSlot(slot);
        c.value.text.length = static_cast<uint32_t>(std::strlen(c.value.text.text));
        c.type = kValueText;
        c.blank = 0;
        return kExprOk;
    }
    SetBlank(c, kValueText);
    return kExprBufferFull;
}

int WordToText(ValueCell& c) {
    char text[64];
    int error = 0;
    if (c.type == kValueDate) datetoa(c.value.word, sizeof text, text, &error, 1);
    else timetoa(c.value.word, sizeof text, 3, text, &error);
    if (error) {
        // A value that cannot be written becomes a blank text and not an error, so evaluation goes
        // on.
        SetBlank(c, kValueText);
        return kExprOk;
    }
    return SetTextCopy(c, text, static_cast<uint32_t>(std::strlen(text))) ? kExprOk : kExprBufferFull;
}

}  // namespace

int ToTextCell(ValueCell& c) {
    if (c.blank) {
        SetBlank(c, kValueText);
        return kExprOk;
    }
    const ExpressionSettingsRecord& s = Settings();
    switch (c.type) {
        case kValueText: return kExprOk;
        // Only the type changes: a memo already holds its text and length the way a text cell
        // does.
        case kValueMemo: c.type = kValueText; return kExprOk;
        case kValueNumber: return NumberToText(c);
        case kValueDate:
        case kValueTime: return WordToText(c);
        case kValueBoolean: {
            const bool yes = BooleanOf(c) != 0;
            return SetTextCopy(c, yes ? s.yesText : s.noText, yes ? s.yesLength : s.noLength) ? kExprOk
                                                                                                : kExprBufferFull;
        }
        default: SetBlank(c, kValueText); return kExprOk;
    }
}

namespace {

// Shared by dates and times, which are both 32-bit words; `type` selects the cap and the text
// reader.
int ToWordCell(ValueCell& c, uint32_t type) {
    const bool date = type == kValueDate;
    if (c.blank) {
        SetBlank(c, type);
        return kExprOk;
    }
    switch (c.type) {
        case kValueNumber: SetWord(c, type, CappedWord(c.value.number, date ? kDateCap : kTimeCap)); break;
        case kValueText:
        case kValueMemo: {
            TerminatedText t;
            int error = 0;
            uint32_t v = date ? atodate(t.Of(c), &error) : atotime(t.Of(c), &error);
            if (error) SetBlank(c, type);
            else SetWord(c, type, v);
            break;
        }
        // A day number turned into a time is held to the last time of day, while a time turned
        // into a date is taken as it is.
        case kValueDate: SetWord(c, type, date ? c.value.word : std::min<uint32_t>(c.value.word, 8639999u)); break;
        case kValueTime: SetWord(c, type, c.value.word); break;
        case kValueBoolean: SetWord(c, type, BooleanOf(c) != 0 ? 1u : 0u); break;
        default: SetBlank(c, type); break;
    }
    return kExprOk;
}

}  // namespace

int ToDateCell(ValueCell& c) { return ToWordCell(c, kValueDate); }
int ToTimeCell(ValueCell& c) { return ToWordCell(c, kValueTime); }

int ToBooleanCell(ValueCell& c) {
    if (c.blank) {
        SetBlank(c, kValueBoolean);
        return kExprOk;
    }
    switch (c.type) {
        // Rounding remains count as false: 1e-11 gives 0, while 0.001 and -2 give 1.
        case kValueNumber: SetBoolean(c, std::fabs(c.value.number) > 1e-10 ? 1 : 0); break;
        case kValueText:
        case kValueMemo: {
            TerminatedText t;
            SetBoolean(c, atobool(t.Of(c)) ? 1 : 0);
            break;
        }
        case kValueDate:
        case kValueTime: SetBoolean(c, c.value.word != 0 ? 1 : 0); break;
        case kValueBoolean: break;
        default: SetBlank(c, kValueBoolean); break;
    }
    return kExprOk;
}

int ConvertCell(ValueCell& c, uint32_t type) {
    switch (type) {
        case kValueNumber: return ToNumberCell(c);
        case kValueText: return ToTextCell(c);
        case kValueDate: return ToDateCell(c);
        case kValueTime: return ToTimeCell(c);
        case kValueBoolean: return ToBooleanCell(c);
        // Any other target, memo included, leaves the cell as it was and still reports success.
        default: return kExprOk;
    }
}

}  // namespace expr
