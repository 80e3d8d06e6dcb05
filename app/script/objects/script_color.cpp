/*
 * Answers the engine's messages for colour objects and builds the component blocks behind them.
 * Dispatch checks the class first, then hands property reads to GetProperty and calls to
 * CallMethod; other messages go to the shared handler. Component reads go through color(), which
 * refreshes color_ from a live owner, so a colour bound to an owner follows changes made
 * elsewhere. SetRGB goes the other way: it replaces color_ and then writes it to the owner.
 * ScrColorFrom computes black from the other three components.
 */
#include "script_color.h"

#include <algorithm>
#include <cstdint>

#include "class_protocol.h"
#include "script_members.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {

// Properties and methods are numbered separately, so values repeat: 10000 is kBlack in GetProperty
// and kSameColor in CallMethod. Each name belongs in one of the two switches only.
enum ColorMember : uint32_t {
    kBlack = 10000,
    kBlue = 10001,
    kCyan = 10002,
    kGreen = 10003,
    kIndex = 10004,
    kMagenta = 10005,
    kRed = 10006,
    kSource = 10007,
    kYellow = 10008,
    kTransparent = 10009,
    kSameColor = 10000,
    kNew = 10001,
    kGetRGB = 10002,
    kSetRGB = 10003,
};
constexpr uint32_t kErrObjectNeeded = 11036;

void SetColorInteger(ScrValueRecord* record, int value) {
    record->payload.bits = 0;
    record->payload.i16 = static_cast<int16_t>(value);
    record->tag = kRecInteger;
}

// True is -1, all 16 bits set, as in BASIC. The payload is cleared first so that nothing of an
// older value stays beside the 16 bits.
void SetColorBoolean(ScrValueRecord* record, bool value) {
    record->payload.bits = 0;
    record->payload.i16 = value ? -1 : 0;
    record->tag = kRecBoolean;
}

// Follows an argument passed as a variable to the variable's own record, so that tag and payload
// can be tested directly. The reference is good only as long as that record is.
const ScrValueRecord& ColorArgument(ScrValueRecord& record) {
    const ScrValueRecord* variable = ScrArgumentVariable(record);
    return variable ? *variable : record;
}

// NEW's values are read as unsigned 16-bit numbers, so -1 is 65535.
uint32_t Unsigned16(ScrValueRecord& record) { return static_cast<uint16_t>(ScrArgumentNumber(record)); }

}  // namespace

ScrColorBlock ScrColorFrom(uint32_t red, uint32_t green, uint32_t blue, uint32_t transparent) {
    ScrColorBlock c;
    c.red = static_cast<uint16_t>(std::min<uint32_t>(red, 255));
    c.green = static_cast<uint16_t>(std::min<uint32_t>(green, 255));
    c.blue = static_cast<uint16_t>(std::min<uint32_t>(blue, 255));
    c.transparent = static_cast<uint16_t>(std::min<uint32_t>(transparent, 255));
    // The limits above keep this from going below 0. Red 200, green 100, blue 50 give black 55;
    // red 300 counts as 255 and gives black 0.
    c.black = static_cast<uint16_t>(255 - std::max({c.red, c.green, c.blue}));
    return c;
}

// 0x00FF8000 gives red 0, green 128, blue 255 here, while SetRGB reads the same number with red
// and blue the other way round.
ScrColorBlock ScrColorFromRGB(uint32_t rgb) { return ScrColorFrom(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF, 0); }

ScrIdentity AScriptColor::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = kClassColor;
    return identity;
}

uint32_t AScriptColor::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, kClassColor)) return 0;
    switch (message) {
    case kMsgDropReference:
        // The engine's last reference: a stand-alone colour has no other owner.
        ScrDispatchMessage(this, context, message, slot, block);
        if (engineReferences() == 0 && ScrWrapperLive(this)) ScrReleaseWrapper(this);
        return 0;
    case kMsgGetProperty:
        if (block) return GetProperty(*static_cast<ScrPropertyBlock*>(block));
        return 0;
    case kMsgCallMethod:
        if (block) return CallMethod(context, slot, *static_cast<ScrMethodBlock*>(block));
        return 0;
    default: return ScrDispatchMessage(this, context, message, slot, block);
    }
}

const ScrColorBlock& AScriptColor::color() {
    ScrColorBlock read;
    // The owner's value replaces color_ only when the read succeeds. With the owner gone or the
    // read refused, the last known colour stays and is answered.
    if (owner_ && ScrWrapperLive(owner_) && owner_->ReadStyleValue(selector_ + kStyleAccessColor, &read)) color_ = read;
    return color_;
}

bool AScriptColor::CopyInto(AScriptObject* target, uint16_t selector) {
    const ScrColorBlock value = color();
    return target && target->WriteStyleValue(selector + kStyleAccessColor, &value);
}

uint32_t AScriptColor::GetProperty(ScrPropertyBlock& get) {
    ScrValueRecord* record = get.record;
    if (!record) return 0;
    const ScrColorBlock& c = color();
    switch (get.id) {
    case kBlack: SetColorInteger(record, c.black); return 0;
    case kBlue: SetColorInteger(record, c.blue); return 0;
    // Cyan, magenta and yellow are the distance of red, green and blue from the largest component.
    // For red 200, green 100, blue 50 black is 55, so cyan is 0, magenta 100 and yellow 150.
    case kCyan: SetColorInteger(record, 255 - c.black - c.red); return 0;
    case kGreen: SetColorInteger(record, c.green); return 0;
    case kIndex:
    case kSource: SetColorInteger(record, 0); return 0;
    case kMagenta: SetColorInteger(record, 255 - c.black - c.green); return 0;
    case kRed: SetColorInteger(record, c.red); return 0;
    case kYellow: SetColorInteger(record, 255 - c.black - c.blue); return 0;
    case kTransparent: SetColorInteger(record, c.transparent); return 0;
    default: return ScrDispatchMessage(this, nullptr, kMsgGetProperty, nullptr, &get);
    }
}

uint32_t AScriptColor::CallMethod(void* context, void** slot, ScrMethodBlock& call) {
    ScrValueRecord* result = call.records;
    ScrValueRecord* args = call.records ? call.records + 1 : nullptr;
    switch (call.id & ~kMethodMark) {
    case kSameColor: {
        const ScrValueRecord* other = args && call.count >= 1 ? &ColorArgument(args[0]) : nullptr;
        auto* color = other && other->tag == kRecObject ? static_cast<AScriptObject*>(other->payload.object) : nullptr;
        // A missing argument, a value that is no object and an object of another class all end as
        // null here and raise the same error.
        auto* otherColor = dynamic_cast<AScriptColor*>(color);
        if (!otherColor) {
            ScrRaiseError(context, kErrObjectNeeded);
            return 0;
        }
        const ScrColorBlock o = otherColor->color();
        const ScrColorBlock& c = this->color();
        // Transparency does not count: two colours that differ only in it are the same.
        if (result) SetColorBoolean(result, o.red == c.red && o.green == c.green && o.blue == c.blue);
        return 0;
    }
    case kGetRGB:
        color();
        if (result) {
            result->payload.bits = 0;
            // Packed from the top byte down as transparent, red, green, blue: an opaque 255, 128,
            // 0 gives 0x00FF8000. A transparent value of 128 or more sets the top bit and makes
            // the long negative.
            result->payload.i32 = static_cast<int32_t>(static_cast<uint32_t>(color_.transparent) << 24 |
                                                       static_cast<uint32_t>(color_.red) << 16 | color_.green << 8 |
                                                       color_.blue);
            result->tag = kRecLong;
        }
        return 0;
    case kSetRGB: {
        const auto rgb = static_cast<uint32_t>(args && call.count >= 1 ? ScrArgumentNumber(args[0]) : 0);
        // Same layout as GetRGB, and black is computed anew. A call without an argument counts as
        // 0 and sets black. color_ must be set before the owner is written, as the owner is handed
        // this very block.
        color_ = ScrColorFrom(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, rgb >> 24);
        if (owner_ && ScrWrapperLive(owner_)) owner_->WriteStyleValue(selector_ + kStyleAccessColor, &color_);
        if (result) SetColorBoolean(result, true);
        return 0;
    }
    case kNew:
        // Missing components count as 0 and ScrColorFrom limits the others: -1 and 10 are read as
        // 65535 and 10 and give red 255, green 10, blue 0.
        if (result && args)
            ScrMakeObjectValue(ScrColorCreate(ScrColorFrom(call.count >= 1 ? Unsigned16(args[0]) : 0,
                                                           call.count >= 2 ? Unsigned16(args[1]) : 0,
                                                           call.count >= 3 ? Unsigned16(args[2]) : 0,
                                                           call.count >= 4 ? Unsigned16(args[3]) : 0)),
                               result);
        return 0;
    default: return ScrDispatchMessage(this, context, kMsgCallMethod, slot, &call);
    }
}

AScriptColor* ScrColorCreate(const ScrColorBlock& color) {
    auto* wrapper = new AScriptColor(color);
    ScrRegisterWrapper(wrapper, true);
    return wrapper;
}

uint32_t ScrColorClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!ScrClassGate(context, message, held, block, kClassColor)) return 0;
    if (message == kMsgCreate) {
        *held = ScrColorCreate(ScrColorBlock{0, 0, 0, 255, 0});
        return 0;
    }
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
