// Colours for scripts (class Color): a stand-alone colour value made by
// Application.GetColorFromRGB or NEW Color, or one colour of an owner (a
// drawn object's, a panel's) read from the owner before each use and
// written back after a change; read through its components and compared
// with another colour. It goes when the engine lets go of it.
#pragma once

#include <cstdint>

#include "class_messages.h"
#include "script_object.h"

namespace app::script {

constexpr int kClassColor = 30;
// The access bit of colour values in an owner's value codes.
constexpr uint16_t kStyleAccessColor = 0x0100;

struct ScrColorBlock {
    uint16_t red = 0, green = 0, blue = 0, black = 255, transparent = 0;
};
// The block of red, green and blue (each limited to 255) with black
// computed: 255 minus the largest of the three.
ScrColorBlock ScrColorFrom(uint32_t red, uint32_t green, uint32_t blue, uint32_t transparent);
// From an RGB value: red the lowest byte, then green, then blue.
ScrColorBlock ScrColorFromRGB(uint32_t rgb);

class AScriptColor final : public AScriptObject {
public:
    explicit AScriptColor(const ScrColorBlock& color) : color_(color) {}
    // The colour of `selector` of the owner.
    AScriptColor(AScriptObject* owner, uint16_t selector) : owner_(owner), selector_(selector) {}
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    int ClassNumber() const override { return kClassColor; }
    ScrIdentity Identity() override;
    // The colour now: the owner's (read again), or its own.
    const ScrColorBlock& color();
    // Writes the colour into the target owner's colour of `selector`.
    bool CopyInto(AScriptObject* target, uint16_t selector);

private:
    uint32_t GetProperty(scriptengine::ScrPropertyBlock& get);
    uint32_t CallMethod(void* context, void** slot, scriptengine::ScrMethodBlock& call);
    ScrColorBlock color_;
    AScriptObject* owner_ = nullptr;
    uint16_t selector_ = 0;
};

// A new registered stand-alone colour.
AScriptColor* ScrColorCreate(const ScrColorBlock& color);
uint32_t ScrColorClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
