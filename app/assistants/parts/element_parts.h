// The part assistants of the template elements that have no step of their
// own: titles, dates, times, page numbers and shapes.
#pragma once

#include <array>
#include <memory>

#include "assistant_steps.h"
#include "view_assistant.h"

namespace asst {

// The named style each part type gets (word k for part type k), -1 none.
struct StyleWords {
    std::array<int, 35> words;
    StyleWords() { words.fill(-1); }
    int At(int k) const { return k >= 0 && k < static_cast<int>(words.size()) ? words[static_cast<size_t>(k)] : -1; }
};

// The part of `entry` for `assistant` (a title takes the assistant's name);
// null for the types this does not make.
std::unique_ptr<APartAssistant> AsstMakeElementPart(const TemplateEntry& entry, AAssistant& assistant,
                                                    const StyleWords& styles);

}  // namespace asst
