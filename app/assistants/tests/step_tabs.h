// The texts of an assistant dialog's step tabs, in order.
#pragma once

#include <string>
#include <vector>

#include "assistant_dialog.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace assttest {

// Reads the list box itself, not the step model, so tests see what the user sees. LB_ERR as the
// count is -1, so the loop does not run and the result is empty.
inline std::vector<std::string> StepTabTexts(HWND dialog) {
    HWND tabs = ::GetDlgItem(dialog, asst::kIdStepTabs);
    std::vector<std::string> out;
    const int count = static_cast<int>(::SendMessageA(tabs, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        ::SendMessageA(tabs, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

}  // namespace assttest
