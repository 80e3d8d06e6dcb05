// The simple-condition recogniser of pushed-down conditions. The byte code
// is postfix: each condition is a field reference and a literal, then a
// comparison (or the begins-with function, whose literal comes first); "and"
// joins two whole conditions. Whatever else the code holds leaves the slot
// without a simple search; the condition itself still narrows the set
// through its selection formula.
#include "simple_conditions.h"

#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "index_views.h"
#include "item_values.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

enum : uint8_t {
    kCodeEnd = 0,
    kCodeLess = 1,
    kCodeGreater = 2,
    kCodeLessEqual = 3,
    kCodeGreaterEqual = 4,
    kCodeAnd = 6,
    kCodeEqual = 8,
    kCodeFunction = 15,
    kCodeNumber = 16,
    kCodeText = 17,
    kCodeParentheses = 18,
    kCodeNextArgument = 19,
    kCodeField = 21,
    kCodeCaseSensitive = 24,
    kCodeCaseInsensitive = 25,
};
constexpr int kFunctionBeginsWith = 39;
constexpr int kKindEqual = 0, kKindBeginsWith = 7;
constexpr int kNotSimple = -1;

uint32_t Word(const uint8_t* p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// The search kind of a comparison with the field on its left; the mirrored
// kind when the literal stands on the left ("5 < Amount" is "Amount > 5").
int ComparisonKind(uint8_t code, bool fieldFirst) {
    switch (code) {
        case kCodeLess: return fieldFirst ? 3 : 1;
        case kCodeGreater: return fieldFirst ? 1 : 3;
        case kCodeLessEqual: return fieldFirst ? 4 : 2;
        case kCodeGreaterEqual: return fieldFirst ? 2 : 4;
        case kCodeEqual: return kKindEqual;
        default: return kNotSimple;
    }
}

struct Literal {
    bool number = false;
    double value = 0;
    std::string text;
};

// The literal as the field's value image (flag byte and value), read the way
// the condition's translated formula reads it so that both select the same
// documents.
bool ValueImage(const FieldDescriptor& f, const Literal& v, uint8_t* out) {
    std::memset(out, 0, FieldWidth(f) + 1);
    switch (f.valueType) {
        case kFieldNumber:
        case kFieldText: {
            if (v.number) {
                ConvertItemValue(f, reinterpret_cast<const uint8_t*>(&v.value), kTypeNumber, sizeof v.value, out);
                return !(out[0] & kBlankValue);
            }
            std::string client;
            if (!ToClientText(v.text, client)) return false;
            // An empty text is the blank value; a longer one is cut to the field.
            ConvertItemValue(f, reinterpret_cast<const uint8_t*>(client.data()), kTypeText,
                             static_cast<uint32_t>(client.size()), out);
            return f.valueType == kFieldText || !(out[0] & kBlankValue);
        }
        case kFieldDate:
        case kFieldTime: {
            double units = v.value;
            if (!v.number) {
                int a = 0, b = 0, c = 0;
                if (f.valueType == kFieldDate ? !LiteralDate(v.text, a, b, c) : !LiteralTime(v.text, a, b, c))
                    return false;
                units = f.valueType == kFieldDate ? DayNumber(a, b, c) : TimeValue(a, b, c, 0);
            }
            if (!(units >= 0 && units < 4294967296.0)) return false;
            bytes::Put32(out + 1, static_cast<uint32_t>(units));
            return true;
        }
        default: return false;
    }
}

class Recogniser {
public:
    Recogniser(const VorloTable& t, const VorloIndexSlot& slot, const uint8_t* code, size_t length, VorloFieldMapFn map,
               void* context)
        : t_(t), slot_(slot), code_(code), length_(length), map_(map), context_(context) {}

    int Run() {
        for (size_t at = 0; at < length_;) {
            size_t step = 1;
            switch (code_[at]) {
                case kCodeEnd: return Finish();
                case kCodeField:
                    if (const int r = Field(at)) return r;
                    step = 8;
                    break;
                case kCodeNumber:
                case kCodeText:
                    if (!LiteralAt(at, step)) return kNotSimple;
                    break;
                case kCodeParentheses:
                case kCodeNextArgument:
                case kCodeCaseSensitive:
                case kCodeCaseInsensitive: break;
                case kCodeAnd:
                    // Joins the two whole conditions before it.
                    if (pending_ || conditions_ < ands_ + 2) return kNotSimple;
                    ++ands_;
                    break;
                case kCodeFunction:
                    if (length_ - at < 5 || Word(code_ + at + 1, 2) != kFunctionBeginsWith || Word(code_ + at + 3, 2) != 2)
                        return kNotSimple;
                    // The prefix is the first argument: the literal comes first.
                    if (!Condition(kKindBeginsWith, !fieldFirst_)) return kNotSimple;
                    step = 5;
                    break;
                default: {
                    const int kind = ComparisonKind(code_[at], fieldFirst_);
                    if (kind == kNotSimple || !Condition(kind, true)) return kNotSimple;
                }
            }
            at += step;
        }
        return kNotSimple;  // no end inside the code's length
    }

    int kind() const { return kind_; }
    const std::vector<uint8_t>& value() const { return value_; }
    size_t conditions() const { return conditions_; }

private:
    // End: whole conditions all joined, and, for a sorted set, one on each
    // key part (the searches compare whole key images).
    int Finish() const {
        if (pending_ || conditions_ == 0 || ands_ + 1 != conditions_) return kNotSimple;
        if (slot_.keyFields[0] >= 0 && conditions_ != KeyFieldCount(slot_)) return kNotSimple;
        return kOk;
    }

    int Field(size_t at) {
        if (length_ - at < 8 || hasField_) return kNotSimple;
        const uint32_t id = Word(code_ + at + 2, 4);
        for (uint16_t calculated : kCalculatedTableIds)
            if ((id >> 16) == calculated) return kErrNotTranslatable;
        uint32_t field = id & 0xFFFF;
        if (map_ && map_(id, &field, context_) != 0) return kNotSimple;
        if (field >= t_.head.fieldCount || !t_.fieldInfos || !t_.fieldInfos[field]) return kNotSimple;
        hasField_ = true;
        fieldFirst_ = !hasValue_;
        field_ = field;
        pending_ = true;
        return kOk;
    }

    bool LiteralAt(size_t at, size_t& step) {
        if (hasValue_) return false;
        if (code_[at] == kCodeNumber) {
            if (length_ - at < 9) return false;
            std::memcpy(&literal_.value, code_ + at + 1, 8);
            literal_.number = true;
            step = 9;
        } else {
            if (length_ - at < 2) return false;
            const size_t n = code_[at + 1];
            if (length_ - at < n + 3 || code_[at + 2 + n] != 0) return false;
            literal_.text.assign(reinterpret_cast<const char*>(code_ + at + 2), n);
            if (literal_.text.find('\0') != std::string::npos) return false;
            literal_.number = false;
            step = n + 3;
        }
        hasValue_ = true;
        pending_ = true;
        return true;
    }

    // One field against one value: same kind as the conditions before, on
    // the next ascending key part of a sorted set; its value image appended.
    bool Condition(int kind, bool inOrder) {
        if (!hasField_ || !hasValue_ || !inOrder) return false;
        if (conditions_ > 0 && kind != kind_) return false;
        const VorloFieldInfo& info = *t_.fieldInfos[field_];
        const uint16_t item = info.itemType;
        if (item == kTypeComposite || item == kTypeTextList || item == kTypeNumberList || item == kTypeTimeList)
            return false;
        if ((info.flags & kFieldComputed) && !(info.flags & kFieldDefaultOnChange)) return false;
        const FieldDescriptor& f = t_.head.fields[field_];
        if (kind == kKindBeginsWith && (f.valueType != kFieldText || literal_.number)) return false;
        // Key images hold texts cut to the field's length: a longer literal
        // still finds every equal or prefixed value, but an order search
        // from a cut value would pass over values longer than the field.
        const bool cutSafe = kind == kKindEqual || kind == kKindBeginsWith;
        if (f.valueType == kFieldText && !literal_.number && literal_.text.size() > f.declaredLength && !cutSafe)
            return false;
        if (slot_.keyFields[0] >= 0) {
            if (conditions_ >= KeyFieldCount(slot_)) return false;
            if (slot_.keyFields[conditions_] != static_cast<int32_t>(field_) || (slot_.keyFlags[conditions_] & 1))
                return false;
        }
        std::vector<uint8_t> image(FieldWidth(f) + 1);
        if (!ValueImage(f, literal_, image.data())) return false;
        value_.insert(value_.end(), image.begin(), image.end());
        kind_ = kind;
        ++conditions_;
        hasField_ = hasValue_ = pending_ = false;
        return true;
    }

    const VorloTable& t_;
    const VorloIndexSlot& slot_;
    const uint8_t* code_;
    size_t length_;
    VorloFieldMapFn map_;
    void* context_;
    bool hasField_ = false, hasValue_ = false, pending_ = false, fieldFirst_ = true;
    uint32_t field_ = 0;
    Literal literal_;
    int kind_ = kNotSimple;
    size_t conditions_ = 0, ands_ = 0;
    std::vector<uint8_t> value_;
};

}  // namespace

int RecogniseSimpleConditions(const VorloTable& table, VorloIndexSlot& slot, const uint8_t* code, size_t length,
                              VorloFieldMapFn map, void* context) {
    if (!code) return kNotSimple;
    Recogniser r(table, slot, code, length, map, context);
    if (const int result = r.Run()) return result;
    if (r.value().size() > 0xFFFF) return kNotSimple;
    auto* value = static_cast<uint8_t*>(AllocateBlock(r.value().size()));
    if (!value) return kErrNoMemory;
    std::memcpy(value, r.value().data(), r.value().size());
    FreeBlock(slot.searchValue);
    slot.searchValue = value;
    slot.searchValueLength = static_cast<uint16_t>(r.value().size());
    slot.simpleSearchParts = static_cast<uint16_t>(r.conditions());
    slot.lastSearchKind = static_cast<int16_t>(r.kind());
    return kOk;
}

}  // namespace lqvorlo
