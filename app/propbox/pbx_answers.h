// Helpers every property family shares: the walk over the selected objects
// of the current layout and the answers a getter gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "pbx_target.h"
#include "platform/qruin22.h"

namespace pbx {

// The line-width table, layout units; width choice n is entry n.
inline constexpr int32_t kLineWidths[10] = {76, 160, 320, 640, 960, 1920, 3840, 3840, 3840, 3840};

// Calls f(index, slot) for each selected object of the current layout, in
// object-chain order.
template <typename F>
void ForSelected(F f) {
    views::LayoutRecord* l = CurrentLayoutRecord();
    if (!l || !l->current.objects) return;
    views::LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject, n = 0; i && i < page.capacity && n++ < views::kMaxPageObjects;
         i = page.objects[i].next)
        if (page.objects[i].selected && page.objects[i].proc) f(i, page.objects[i]);
}

// A length in layout units as the user's measurement text, and a typed
// measurement back in layout units (false when it is not a length; a null
// text is the empty measurement).
void MeasureText(int32_t units, char* out, size_t size);
bool ParseUnits(const char* text, int32_t* units);

inline void Answer(Request& r, intptr_t value, uint16_t state = kQruiValue) {
    r.record->value = value;
    r.record->state = r.reply = state;
}
// The field an object is bound to (message 9's answer or the id it fills in).
inline uint32_t BoundField(views::ObjSlot* s) {
    uint32_t id = 0;
    const auto answer = static_cast<uint32_t>(views::ObjSend(s, views::OM_GETFIELD, views::kOmQuery,
                                                             reinterpret_cast<LPARAM>(&id)));
    return id ? id : answer;
}

inline void NoValue(Request& r) { Answer(r, 0, kQruiNoValue); }
inline void Mixed(Request& r) {
    r.record->value = -1;
    r.record->size = 0;
    r.record->state = r.reply = kQruiMixed;
}

}  // namespace pbx
