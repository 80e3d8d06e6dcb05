// A stored dialog template given only by its address (the in-memory
// template of CreateDialogIndirectParam).
#pragma once

#include <cstddef>

#include "platform/resource_templates.h"

namespace platform {

// Decoded as far as the template's own counts and lengths lead; false when
// it is not well formed within kStoredDialogLimit bytes.
constexpr size_t kStoredDialogLimit = 1u << 20;
PLATFORM_API bool DecodeStoredDialogTemplate(const void* stored, DialogTemplate& dialog);

}  // namespace platform
