// Per-process state of the window layer: handle maps, the object being
// created, and the message being handled (for Default()).
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/afx/afxwin.h"

namespace afx_internal {
struct WindowState {
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
    CWnd* creating = nullptr;
    MSG current{};
};
WindowState& State();
// The message the innermost window procedure is handling.
struct CurrentMessage {
    explicit CurrentMessage(const MSG& msg) : saved(State().current) { State().current = msg; }
    ~CurrentMessage() { State().current = saved; }
    MSG saved;
};
}  // namespace afx_internal
