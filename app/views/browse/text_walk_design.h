// The texts of a view in design mode for the spelling check and find and
// replace: the text object being edited, or else the selected text and
// rich-text objects, read and changed through the objects' text messages.
#pragma once

#include <memory>

#include "text_walk.h"

namespace browse {

// The design walker for the current view, null when it is not in design
// or has no text to walk (no text object in edit or selected).
std::unique_ptr<files::TextWalk> BeginDesignWalk(uint32_t flags);

}  // namespace browse
