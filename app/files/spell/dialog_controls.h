// Control helpers the spelling and find dialogs share: enabling a set of
// controls, and the scope's check box following the scope chosen.
#pragma once

#include <initializer_list>

#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "text_walk.h"

namespace files {

inline void EnableControls(HWND dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids) EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The check box is offered for the record and found-set scopes only, and
// then shows the walker's flag.
inline void ScopeCheckBoxFollows(HWND dialog, int checkBox, const TextWalk& walk, int scope) {
    const bool box = !(walk.flags & kWalkDesignMode) && scope != kScopeField && scope != kScopeSelection;
    EnableControls(dialog, {checkBox}, box);
    CheckDlgButton(dialog, checkBox, box && (walk.flags & kWalkCheckBox) ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace files
