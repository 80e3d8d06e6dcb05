// The part assistants of the template elements that have no step of their
// own: titles, dates, times, page numbers and shapes.
#pragma once

#include <memory>

#include "assistant_steps.h"
#include "layout_template.h"
#include "view_assistant.h"

namespace asst {

// The part of `entry` for `assistant` (a title takes the assistant's name);
// null for the types this does not make.
std::unique_ptr<APartAssistant> AsstMakeElementPart(const TemplateEntry& entry, AAssistant& assistant,
                                                    const StyleWords& styles);

}  // namespace asst
