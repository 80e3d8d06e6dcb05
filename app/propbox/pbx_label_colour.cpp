// Field objects' label colour, read from and sent to every selected label.
#include "pbx_label_colour.h"

#include <cstdint>

#include "design/selection.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_palette.h"

namespace pbx {
namespace {

using views::ObjSlot;

// Message 95: the label's line and fill description and font.
constexpr UINT kMsgLabelStyle = 95;
// Names the style field to change in the set message; it travels in the high word of wParam, as
// 0x20000000.
constexpr uint32_t kTextColourMask = 0x2000;
constexpr intptr_t kNoColourChoice = -2;
constexpr int kAppliedNoRedraw = 2;

}  // namespace

int PbxGetLabelColour(Request& r) {
    bool any = false, agreed = true;
    uint32_t colour = 0;
    ForSelected([&](uint16_t, ObjSlot& s) {
        views::ObjStyleAndFont label;
        // An object that answers 0 is skipped, so it neither counts as a value nor makes the
        // result mixed.
        if (!views::ObjSend(&s, kMsgLabelStyle, views::kOmQuery, reinterpret_cast<LPARAM>(&label))) return;
        // Compares with the label before. Once false it stays false, so the colours A, B, B still
        // come out mixed.
        if (any && label.style.textColour != colour) agreed = false;
        colour = label.style.textColour;
        any = true;
    });
    if (!any) NoValue(r);
    else if (!agreed) Mixed(r);
    else Answer(r, PbxColorToIndex(colour));
    return 0;
}

int PbxSetLabelColour(Request& r) {
    // Filled in before the early return, so the request is answered even when no colour was
    // chosen.
    r.record->state = r.reply = kQruiValue;
    if (r.record->value == kNoColourChoice) return 0;
    views::ObjStyleAndFont label;
    label.style.textColour = PbxIndexToColor(static_cast<int>(r.record->value));
    bool any = false;
    ForSelected([&](uint16_t, ObjSlot& s) {
        views::ObjSend(&s, kMsgLabelStyle, views::kOmSet | (static_cast<WPARAM>(kTextColourMask) << 16),
                       reinterpret_cast<LPARAM>(&label));
        views::ObjInvalidateWithHandles(&s);
        any = true;
    });
    // Marked once after the loop, and not at all when nothing was selected.
    if (any) views::LayoutMarkChanged(CurrentLayoutRecord());
    return kAppliedNoRedraw;
}

}  // namespace pbx
