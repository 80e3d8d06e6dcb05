/*
 * Gives scripts the background, border, font and line style of an object as small value objects.
 * These hold no settings of their own: a get reads a block of the style from the owner and turns
 * one field into a script value, and a set reads the block, changes that field and writes the
 * whole block back. Dispatch is the way in, passing property messages to Get or Set by id. Colours
 * go out as separate colour objects and come back by copying. ScrStyleValueCreate makes and
 * registers a value, and Dispatch releases it on a delete message or when the engine drops its
 * last reference.
 */
#include "script_style_values.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "class_protocol.h"
#include "message_box.h"
#include "platform/vlmrsup.h"
#include "script_color.h"
#include "script_members.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {

constexpr uint32_t kMsgDelete = 258;
constexpr int kErrUnknownConstant = 173;
constexpr int kErrNeedsObject = 11036;
constexpr int kErrNoSuchFace = 11027;

// The order matters: a width's place in this table is its distance from kFirstWidthConstant. 320
// stands at place 2, so it reads as 0x3F100172. A width put in the middle would shift the
// constants of those after it.
constexpr uint16_t kWidths[] = {76, 160, 320, 640, 960, 1920, 3840};
constexpr int32_t kFirstWidthConstant = 0x3F100170;

// Border patterns 0 to 8 as they read.
constexpr int32_t kBorderPatternConstants[] = {0x3F000032, 0x3F000038, 0x3F000039, 0x3F000036, 0x3F000037,
                                               0x3F000033, 0x3F000034, 0x3F00003A, 0x3F000031};
// Also the lowest border constant, so ScrBorderPatternOf counts its table places from here.
constexpr int32_t kBorderNone = 0x3F000031;
constexpr int32_t kBorderStyleConstant = 0x3F0000EC;

// Line patterns 0 to 7 as they read (1 and 2 have none).
constexpr int32_t kLineSolid = 0x3F000097;
// A 0 marks a pattern without a constant; ScrLinePatternConstant treats it like a pattern past the
// end of the table.
constexpr int32_t kLinePatternConstants[] = {kLineSolid, 0, 0, 0x3F00009A, 0x3F000098, 0x3F00009E, 0x3F00009F, 0x3F100050};

constexpr int32_t kReliefNone = 0x3F100010, kReliefOne = 0x3F100011, kReliefTwo = 0x3F100012;
// Two bits of the font's style word hold the relief; a set clears both before it turns one on, so
// they are not left on together.
constexpr uint16_t kReliefBits = 0xC000, kReliefOneBit = 0x4000, kReliefTwoBit = 0x8000;
constexpr uint16_t kItalicBit = 0x02, kUnderlineBit = 0x04, kStrikeBit = 0x08;
constexpr int kWeightShift = 7;
// The weight is a four-bit number in bits 7 to 10 of the style word. Bold is 7 << 7 = 0x0380 and
// normal is 4 << 7 = 0x0200.
constexpr uint16_t kWeightBits = 0x0780;
constexpr uint16_t kWeightBold = 7, kWeightNormal = 4;
// In the change mask the weight has its own bit, 0x01, while italic, underline, strike and relief
// reuse their style bits there.
constexpr uint16_t kMaskWeight = 0x01;

// Clears the whole payload first, as the 16-bit member fills just part of it. Callers pass -1 for
// true and 0 for false.
void SetInteger(ScrValueRecord* record, int32_t value) {
    record->payload.bits = 0;
    record->payload.i16 = static_cast<int16_t>(value);
    record->tag = kRecInteger;
}

void SetConstant(ScrValueRecord* record, int32_t value) {
    record->payload.bits = 0;
    record->payload.i32 = value;
    record->tag = kRecConstant;
}

// A set's value as a number: integers and constants as they are, reals cut
// towards 0.
int64_t NumberOf(const ScrValueRecord& value) {
    // Anything that is not a number, such as a string or an object, counts as 0. For a yes/no
    // member that means off; for a width or pattern it is an unknown constant, which raises an
    // error.
    switch (value.tag) {
    case kRecInteger:
    case kRecBoolean: return value.payload.i16;
    case kRecLong:
    case kRecConstant: return value.payload.i32;
    case kRecSingle: return std::isfinite(value.payload.single) ? static_cast<int64_t>(value.payload.single) : 0;
    // The bound lies just under the largest 64-bit integer (about 9.22e18), because converting a
    // real beyond that range is undefined in C++. Infinities and NaN give 0 too.
    case kRecDouble: return std::isfinite(value.payload.number) && std::fabs(value.payload.number) < 9e18
                                ? static_cast<int64_t>(value.payload.number)
                                : 0;
    default: return 0;
    }
}

// Keeps the fraction that NumberOf would cut, which the font size needs: 10.5 must not become 10.
double RealOf(const ScrValueRecord& value) {
    if (value.tag == kRecSingle) return value.payload.single;
    if (value.tag == kRecDouble) return value.payload.number;
    return static_cast<double>(NumberOf(value));
}

void SetBit(uint16_t* word, uint16_t bit, bool on) {
    *word = static_cast<uint16_t>(on ? *word | bit : *word & ~bit);
}

// A method the value classes accept and ignore (RevertToStyle); others are
// shown as unknown.
void AcceptOnly(uint32_t accepted, const ScrMethodBlock& call) {
    // The mark is taken off the id before the comparison, so a marked and an unmarked id are
    // treated alike.
    if ((call.id & ~kMethodMark) != accepted) ShowMessageId(kErrMethodUnknown, MB_OK | MB_ICONSTOP, {});
}

// A background is nothing but a colour. It is read and written under kSelectorBackColor, so the
// selector handed to the constructor or to CopyInto plays no part in it.
class AScriptBackground final : public AScriptStyleValue {
public:
    AScriptBackground(AScriptObject* owner, uint16_t selector) : AScriptStyleValue(kClassBackground, owner, selector) {}
    bool CopyInto(AScriptObject* target, uint16_t) override {
        // The read comes first, so a source without an owner leaves the target as it was.
        ScrColorBlock color;
        return ReadCode(kSelectorBackColor + kStyleAccessColor, &color) && target &&
               target->WriteStyleValue(kSelectorBackColor + kStyleAccessColor, &color);
    }

protected:
    bool Get(void*, uint32_t id, ScrValueRecord* record) override {
        // Two ids lead to the same colour; 10502 has no stored value and reads 0.
        if (id == 10500 || id == 10501) GetColor(kSelectorBackColor, record);
        else if (id == 10502) SetInteger(record, 0);
        else return false;
        return true;
    }
    bool Set(void* context, uint32_t id, const ScrValueRecord& value) override {
        if (id == 10500 || id == 10501) SetColor(context, kSelectorBackColor, value);
        // 10502 is accepted without effect. The answer tells whether the id is known, not whether
        // the colour was taken: SetColor has raised its own error by then.
        return id >= 10500 && id <= 10502;
    }
};

// Border settings sit in two places of the owner: the colour under kSelectorBorderColor, and
// width, pattern, sides and label flag in one block under this value's own selector.
class AScriptBorder final : public AScriptStyleValue {
public:
    AScriptBorder(AScriptObject* owner, uint16_t selector) : AScriptStyleValue(kClassBorder, owner, selector) {}
    bool CopyInto(AScriptObject* target, uint16_t selector) override {
        ScrColorBlock color;
        ScrBorderBlock border;
        // Both parts are read before either is written, so a failing read cannot leave the target
        // with the new colour and the old border.
        if (!target || !ReadCode(kSelectorBorderColor + kStyleAccessColor, &color) ||
            !Read(kStyleAccessBorder, &border))
            return false;
        return target->WriteStyleValue(kSelectorBorderColor + kStyleAccessColor, &color) &&
               target->WriteStyleValue(selector + kStyleAccessBorder, &border);
    }

protected:
    bool Get(void*, uint32_t id, ScrValueRecord* record) override {
        // The colour is answered before the block is read, since it is not part of it and goes out
        // as an object.
        if (id == 11001) {
            GetColor(kSelectorBorderColor, record);
            return true;
        }
        ScrBorderBlock b;
        Read(kStyleAccessBorder, &b);
        switch (id) {
        case 11000: SetConstant(record, ScrWidthConstant(b.width)); return true;
        case 11002: SetConstant(record, ScrBorderPatternConstant(b.pattern)); return true;
        // Each side is one bit of b.sides and reads as -1 when on, the script value for true.
        case 11003: SetInteger(record, b.sides & kBorderLeft ? -1 : 0); return true;
        case 11004: SetInteger(record, b.sides & kBorderRight ? -1 : 0); return true;
        case 11005: SetInteger(record, b.sides & kBorderTop ? -1 : 0); return true;
        case 11006: SetInteger(record, b.sides & kBorderBottom ? -1 : 0); return true;
        case 11007: SetInteger(record, b.sides & kBorderBaseline ? -1 : 0); return true;
        case 11008: SetInteger(record, b.encloseLabel ? -1 : 0); return true;
        case 11009: SetConstant(record, kBorderStyleConstant); return true;
        default: return false;
        }
    }
    bool Set(void* context, uint32_t id, const ScrValueRecord& value) override {
        if (id == 11001) {
            SetColor(context, kSelectorBorderColor, value);
            return true;
        }
        // Ids outside the range are turned away before the owner is read. The switch below names
        // 11000 and 11002 to 11008, so its default case stands for 11009 alone.
        if (id < 11000 || id > 11009) return false;
        ScrBorderBlock b;
        // The whole block is fetched because the whole block is written back; the fields this set
        // does not touch must keep their values.
        Read(kStyleAccessBorder, &b);
        const int64_t number = NumberOf(value);
        switch (id) {
        case 11000:
            if (!ScrWidthOfConstant(static_cast<int32_t>(number), &b.width)) {
                // Returning true means that the id was known. Leaving here skips the Write, so a
                // bad constant changes nothing in the owner.
                ScrRaiseError(context, kErrUnknownConstant);
                return true;
            }
            break;
        case 11002: {
            uint16_t pattern = 0;
            if (!ScrBorderPatternOf(static_cast<int32_t>(number), &pattern)) {
                ScrRaiseError(context, kErrUnknownConstant);
                return true;
            }
            // No side: the pattern would not show; "none" takes them all off.
            if (!(b.sides & kBorderFourSides)) b.sides |= kBorderFourSides;
            // Must follow the line that turns the sides on, or "none" on a border without sides
            // would end with all four showing. Setting 0x3F000031 clears the four sides and stores
            // pattern 8; a later 0x3F000032 finds no side, turns the four on and stores pattern 0.
            if (number == kBorderNone) b.sides &= static_cast<uint16_t>(~kBorderFourSides);
            b.pattern = pattern;
            break;
        }
        case 11003: SetBit(&b.sides, kBorderLeft, number != 0); break;
        case 11004: SetBit(&b.sides, kBorderRight, number != 0); break;
        case 11005: SetBit(&b.sides, kBorderTop, number != 0); break;
        case 11006: SetBit(&b.sides, kBorderBottom, number != 0); break;
        case 11007: SetBit(&b.sides, kBorderBaseline, number != 0); break;
        case 11008: b.encloseLabel = static_cast<int16_t>(number); break;
        default: b.pattern = static_cast<uint16_t>(number); break;
        }
        Write(kStyleAccessBorder, &b);
        return true;
    }
};

// Unlike border and line style, a font has its colour under its own selector, next to the font
// block.
class AScriptFont final : public AScriptStyleValue {
public:
    AScriptFont(AScriptObject* owner, uint16_t selector) : AScriptStyleValue(kClassFont, owner, selector) {}
    bool CopyInto(AScriptObject* target, uint16_t selector) override {
        ScrColorBlock color;
        ScrFontBlock font;
        // Colour and font are both read before the first write, so a failed read leaves the target
        // untouched.
        if (!target || !Read(kStyleAccessColor, &color) || !Read(kStyleAccessFont, &font)) return false;
        return target->WriteStyleValue(selector + kStyleAccessColor, &color) &&
               target->WriteStyleValue(selector + kStyleAccessFont, &font);
    }

protected:
    bool Get(void* context, uint32_t id, ScrValueRecord* record) override {
        if (id == 11502) {
            GetColor(selector(), record);
            return true;
        }
        ScrFontBlock f;
        Read(kStyleAccessFont, &f);
        switch (id) {
        // Bold means a weight of exactly 7; every other weight reads as not bold.
        case 11500: SetInteger(record, ((f.style & kWeightBits) >> kWeightShift) == kWeightBold ? -1 : 0); return true;
        case 11504:
            ScrMakeStringValue(context, owner() ? owner()->FontFaceName(f.face) : std::string(), record, true);
            return true;
        case 11505: SetInteger(record, f.style & kItalicBit ? -1 : 0); return true;
        case 11513: SetInteger(record, f.style & kUnderlineBit ? -1 : 0); return true;
        case 11509: SetInteger(record, f.style & kStrikeBit ? -1 : 0); return true;
        case 11507:
            record->payload.bits = 0;
            // Sizes are stored in twentieths of a point, so 240 reads as 12.0.
            record->payload.single = static_cast<float>(f.size * 0.05);
            record->tag = kRecSingle;
            return true;
        case 11516:
            // Should both bits be on, the first one decides.
            SetConstant(record, f.style & kReliefOneBit ? kReliefOne : f.style & kReliefTwoBit ? kReliefTwo : kReliefNone);
            return true;
        default:
            // Case, DoubleUnderline and the other hidden members read 0.
            if (id < 11500 || id > 11516) return false;
            SetInteger(record, 0);
            return true;
        }
    }
    bool Set(void* context, uint32_t id, const ScrValueRecord& value) override {
        if (id == 11502) {
            SetColor(context, selector(), value);
            return true;
        }
        if (id < 11500 || id > 11516) return false;
        ScrFontBlock f;
        Read(kStyleAccessFont, &f);
        // The block also tells the owner what has changed. These markers are cleared first so that
        // the write names just the member being set, and not something left over from the read.
        f.newSize = 0;
        f.newFace = 0;
        f.mask = 0;
        const int64_t number = NumberOf(value);
        switch (id) {
        case 11500: {
            // Any number but 0 gives weight 7, and 0 gives weight 4, so switching bold off does
            // not bring back another weight the font had before.
            const uint16_t weight = number ? kWeightBold : kWeightNormal;
            f.style = static_cast<uint16_t>((f.style & ~kWeightBits) | weight << kWeightShift);
            f.mask = kMaskWeight;
            break;
        }
        // The same bit goes into the style and into the mask: the style says on or off, the mask
        // says that this bit is the one that counts.
        case 11505: SetBit(&f.style, kItalicBit, number != 0), f.mask = kItalicBit; break;
        case 11513: SetBit(&f.style, kUnderlineBit, number != 0), f.mask = kUnderlineBit; break;
        case 11509: SetBit(&f.style, kStrikeBit, number != 0), f.mask = kStrikeBit; break;
        case 11507: {
            // Twentieths of a point, cut; a size out of range changes nothing.
            const double twentieths = RealOf(value) * 20;
            // Checked before the conversion, because turning a real outside the 32-bit range into
            // an unsigned integer is undefined. The early return skips the Write.
            if (!std::isfinite(twentieths) || twentieths < 0 || twentieths > 0xFFFFFFFF) {
                ScrRaiseError(context, kErrUnknownConstant);
                return true;
            }
            // The small addition keeps rounding errors from costing a step: 239.9999999999 becomes
            // 240 and not 239. A size of 10.5 gives 210.
            f.size = f.newSize = static_cast<uint32_t>(twentieths + 1e-9);
            break;
        }
        case 11504: {
            const std::string name = value.tag == kRecString && value.payload.string ? value.payload.string : "";
            // Faces are numbers that belong to the owner, so the owner looks up the name. Without
            // an owner the search counts as failed.
            const int face = owner() ? owner()->FindFontFace(name) : -1;
            if (face < 0) {
                ScrRaiseError(context, kErrNoSuchFace);
                f.face = 0xFFFF;  // nothing marked as changed
            } else {
                f.face = f.newFace = static_cast<uint16_t>(face);
            }
            break;
        }
        case 11516:
            if (number != kReliefNone && number != kReliefOne && number != kReliefTwo) {
                ScrRaiseError(context, kErrUnknownConstant);
                return true;
            }
            // Both bits go off first, so changing from one relief to the other does not leave the
            // old bit behind.
            f.style &= static_cast<uint16_t>(~kReliefBits);
            if (number == kReliefOne) f.style |= kReliefOneBit;
            if (number == kReliefTwo) f.style |= kReliefTwoBit;
            // Taking the relief off marks both bits (0xC000), as either may have been on; setting
            // one marks just that bit.
            f.mask = number == kReliefNone ? kReliefBits : number == kReliefOne ? kReliefOneBit : kReliefTwoBit;
            break;
        // Returns before the Write, so the owner is not told of a change.
        default: return true;  // the hidden members ignore sets
        }
        Write(kStyleAccessFont, &f);
        return true;
    }
};

// Width and pattern share one block under this value's selector; the colour lies apart, under
// kSelectorLineColor.
class AScriptLineStyle final : public AScriptStyleValue {
public:
    AScriptLineStyle(AScriptObject* owner, uint16_t selector) : AScriptStyleValue(kClassLineStyle, owner, selector) {}
    bool CopyInto(AScriptObject* target, uint16_t selector) override {
        ScrColorBlock color;
        ScrLineStyleBlock line;
        if (!target || !ReadCode(kSelectorLineColor + kStyleAccessColor, &color) ||
            !Read(kStyleAccessLineStyle, &line))
            return false;
        return target->WriteStyleValue(kSelectorLineColor + kStyleAccessColor, &color) &&
               target->WriteStyleValue(selector + kStyleAccessLineStyle, &line);
    }

protected:
    bool Get(void*, uint32_t id, ScrValueRecord* record) override {
        ScrLineStyleBlock l;
        switch (id) {
        // The block is read inside the cases that use it, so asking for the colour does not fetch
        // it.
        case 12500: Read(kStyleAccessLineStyle, &l), SetConstant(record, ScrWidthConstant(l.width)); return true;
        case 12501: GetColor(kSelectorLineColor, record); return true;
        case 12502: Read(kStyleAccessLineStyle, &l), SetConstant(record, ScrLinePatternConstant(l.pattern)); return true;
        default: return false;
        }
    }
    bool Set(void* context, uint32_t id, const ScrValueRecord& value) override {
        if (id == 12501) {
            SetColor(context, kSelectorLineColor, value);
            return true;
        }
        if (id != 12500 && id != 12502) return false;
        ScrLineStyleBlock l;
        Read(kStyleAccessLineStyle, &l);
        const auto number = static_cast<int32_t>(NumberOf(value));
        // Both members take the same path: the constant is looked up and, if known, its stored
        // form goes straight into the block. 0x3F100173 as a width stores 640. An unknown one
        // leaves the block alone and is not written.
        const bool known = id == 12500 ? ScrWidthOfConstant(number, &l.width) : ScrLinePatternOf(number, &l.pattern);
        if (!known) {
            ScrRaiseError(context, kErrUnknownConstant);
            return true;
        }
        Write(kStyleAccessLineStyle, &l);
        return true;
    }
};

}  // namespace

int32_t ScrWidthConstant(uint16_t width) {
    for (size_t i = 0; i < std::size(kWidths); ++i)
        if (kWidths[i] == width) return kFirstWidthConstant + static_cast<int32_t>(i);
    // A width that is not in the table reads as the first constant: 100 gives 0x3F100170, the same
    // as 76.
    return kFirstWidthConstant;
}

bool ScrWidthOfConstant(int32_t constant, uint16_t* width) {
    // Subtracted in 64 bits, since a constant near the lowest 32-bit number would overflow
    // otherwise. On false the caller's width is left as it was.
    const int64_t at = static_cast<int64_t>(constant) - kFirstWidthConstant;
    if (at < 0 || at >= static_cast<int64_t>(std::size(kWidths))) return false;
    *width = kWidths[at];
    return true;
}

int32_t ScrBorderPatternConstant(uint16_t pattern) {
    // A pattern past the table reads like pattern 0, without an error.
    return pattern < std::size(kBorderPatternConstants) ? kBorderPatternConstants[pattern] : kBorderPatternConstants[0];
}

bool ScrBorderPatternOf(int32_t constant, uint16_t* pattern) {
    // 0x3F000031 to 0x3F00003A; 35 and 36 both store 3.
    static constexpr uint16_t kStored[] = {8, 0, 5, 6, 3, 3, 4, 1, 2, 7};
    // The way back from ScrBorderPatternConstant. 0x3F000036 is place 5 and stores 3, which reads
    // as 0x3F000036 again; 0x3F000035 is place 4, also stores 3, and so reads back as 0x3F000036.
    // The two tables must be changed together.
    const int64_t at = static_cast<int64_t>(constant) - kBorderNone;
    if (at < 0 || at >= static_cast<int64_t>(std::size(kStored))) return false;
    *pattern = kStored[at];
    return true;
}

int32_t ScrLinePatternConstant(uint16_t pattern) {
    // The size check and the 0 entries meet here: patterns 1, 2 and those above 7 all end with 0.
    // They are reported as an internal error and then read as solid, so the script still gets a
    // valid constant.
    const int32_t constant = pattern < std::size(kLinePatternConstants) ? kLinePatternConstants[pattern] : 0;
    if (constant) return constant;
    VlmrSupInternalError();
    return kLineSolid;
}

bool ScrLinePatternOf(int32_t constant, uint16_t* pattern) {
    switch (constant) {
    case 0x3F000097: *pattern = 0; return true;
    case 0x3F000098: *pattern = 4; return true;
    // Five constants share pattern 3, which reads back as 0x3F00009A whichever of them was set.
    // Patterns 1 and 2 are not stored by this function, so a script cannot set a pattern that has
    // no constant.
    case 0x3F000099:
    case 0x3F00009A:
    case 0x3F00009B:
    case 0x3F00009C:
    case 0x3F00009D: *pattern = 3; return true;
    case 0x3F00009E: *pattern = 5; return true;
    case 0x3F00009F: *pattern = 6; return true;
    case 0x3F100050: *pattern = 7; return true;
    default: return false;
    }
}

bool AScriptStyleValue::ScrWrapperIsLive(const AScriptObject* wrapper) { return ScrWrapperLive(wrapper); }

ScrIdentity AScriptStyleValue::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    // The class number is kept per value, so the identity of the base is corrected with it.
    identity.classNumber = classNumber_;
    return identity;
}

// Takes the full code, selector and access added together, for parts that lie under a fixed
// selector, such as the border colour. False when the owner is gone or refuses; Read adds this
// value's own selector and comes through here.
bool AScriptStyleValue::ReadCode(uint16_t code, void* block) const {
    AScriptObject* from = owner();
    return from && from->ReadStyleValue(code, block);
}

bool AScriptStyleValue::Read(uint16_t access, void* block) const {
    return ReadCode(static_cast<uint16_t>(selector_ + access), block);
}

bool AScriptStyleValue::Write(uint16_t access, const void* block) const {
    AScriptObject* to = owner();
    return to && to->WriteStyleValue(static_cast<uint16_t>(selector_ + access), block);
}

// Makes a new colour object at each get. Its owner is this value's owner, not the value itself, so
// it does not depend on this value staying alive. Without an owner the record is left as it came.
void AScriptStyleValue::GetColor(uint16_t selector, ScrValueRecord* record) const {
    if (owner()) ScrMakeObjectValue(ScrStyleValueCreate(kClassColor, owner(), selector), record);
}

bool AScriptStyleValue::SetColor(void* context, uint16_t selector, const ScrValueRecord& value) const {
    // An object record can hold an object of another class, so the cast is checked at run time; a
    // wrong class, a null object and a value that is no object all end in the same error.
    auto* color = value.tag == kRecObject ? dynamic_cast<AScriptColor*>(static_cast<AScriptObject*>(value.payload.object))
                                          : nullptr;
    if (!color) {
        ScrRaiseError(context, kErrNeedsObject);
        return false;
    }
    // The colour is copied into the owner and the object itself is not kept, so the script may go
    // on using it for something else.
    return owner() && color->CopyInto(owner(), selector);
}

uint32_t AScriptStyleValue::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    // The gate comes before everything else; when it answers false the message ends here with 0.
    if (!ScrClassGate(context, message, slot, block, classNumber_)) return 0;
    switch (message) {
    case kMsgDelete:
        // Checked for being live so that a wrapper already let go is not released a second time.
        // Nothing of this object may be used after the release.
        if (ScrWrapperLive(this)) ScrReleaseWrapper(this);
        return 0;
    case kMsgDropReference:
        // The engine's last reference: the value has no other holder.
        ScrDispatchMessage(this, context, message, slot, block);
        // The count is read after the message has been passed on, so that it includes the
        // reference just dropped.
        if (engineReferences() == 0 && ScrWrapperLive(this)) ScrReleaseWrapper(this);
        return 0;
    case kMsgGetProperty:
    case kMsgSetProperty: {
        auto* access = static_cast<ScrPropertyBlock*>(block);
        if (!access || !access->record) return 0;
        const bool known = message == kMsgGetProperty ? Get(context, access->id, access->record)
                                                      : Set(context, access->id, *access->record);
        // Get and Set answer false for an id they do not know, and that is all this reports. A bad
        // value for a known id has already raised a script error and counts as known.
        if (!known) VlmrSupInternalError();
        return 0;
    }
    case kMsgCallMethod:
        // RevertToStyle is accepted and does nothing; Background accepts any.
        if (block && classNumber_ != kClassBackground) {
            // Method ids are counted apart from property ids: 11000 is the width of a border as a
            // property, but RevertToStyle as a method.
            const uint32_t revert = classNumber_ == kClassBorder ? 11000 : classNumber_ == kClassFont ? 11500 : 12500;
            AcceptOnly(revert, *static_cast<ScrMethodBlock*>(block));
        }
        return 0;
    default: return ScrDispatchMessage(this, context, message, slot, block);
    }
}

AScriptObject* ScrStyleValueCreate(int classNumber, AScriptObject* owner, uint16_t selector) {
    AScriptObject* made = nullptr;
    switch (classNumber) {
    case kClassColor: made = new AScriptColor(owner, selector); break;
    case kClassBackground: made = new AScriptBackground(owner, selector); break;
    case kClassBorder: made = new AScriptBorder(owner, selector); break;
    case kClassFont: made = new AScriptFont(owner, selector); break;
    case kClassLineStyle: made = new AScriptLineStyle(owner, selector); break;
    // An unknown class leaves before the registration, so no null wrapper is registered.
    default: return nullptr;
    }
    // Registered before it is handed out, because Dispatch releases a value only if ScrWrapperLive
    // finds it.
    ScrRegisterWrapper(made, true);
    return made;
}

uint32_t ScrStyleValueClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!held) return 0;
    const auto* value = dynamic_cast<const AScriptStyleValue*>(static_cast<AScriptObject*>(*held));
    // The slot may hold nothing yet, or an object that is no style value; the gate is then asked
    // with the border's class number.
    const int number = value ? value->ClassNumber() : kClassBorder;
    if (!ScrClassGate(context, message, held, block, number)) return 0;
    // Creation is answered with 0 and makes nothing, because a style value needs an owner and a
    // selector, which ScrStyleValueCreate is given.
    if (message == kMsgCreate) return 0;
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
