// A view window keeps its floating field picker as a window property: the
// picker sets it when it is made and clears it when it goes; the views ask
// for it (is one attached, is it shown) and hide it when they leave design.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace app {

inline constexpr char kViewFieldPickerProp[] = "VlmViewFieldPicker";

// The picker window of a view window, or null (also when it has gone).
inline HWND ViewFieldPickerOf(HWND viewWindow) {
    if (!viewWindow) return nullptr;
    auto picker = static_cast<HWND>(GetPropA(viewWindow, kViewFieldPickerProp));
    return picker && IsWindow(picker) ? picker : nullptr;
}

inline void ViewSetFieldPicker(HWND viewWindow, HWND picker) {
    if (!viewWindow) return;
    if (picker) SetPropA(viewWindow, kViewFieldPickerProp, picker);
    else RemovePropA(viewWindow, kViewFieldPickerProp);
}

}  // namespace app
