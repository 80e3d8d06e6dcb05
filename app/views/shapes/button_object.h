// Buttons (type 18): a framed face with a centred label, pressed on click;
// the label is the type data, the rest of the text behaviour comes from the
// text object procedure.
#pragma once

#include "model/view_records.h"

namespace views {

intptr_t ButtonObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// The look of every button: flat (the default) or rounded.
void ButtonSetRoundedLook(bool rounded);
bool ButtonRoundedLook();

// The label of a button without one (language string 304, at most 40
// characters).
inline constexpr UINT kButtonDefaultLabel = 304;
inline constexpr size_t kButtonLabelMax = 40;
// Flags-dword bit of an inactive button.
inline constexpr uint32_t kButtonInert = 0x00800000;

}  // namespace views
