// The picture file types offered for import and export, built from the
// language strings: each type's tag, description and file pattern, in the
// strings' order, those without a filter (or metafile reader) left out.
#pragma once

#include <string>
#include <vector>

#include "platform/win_resources.h"

namespace objects {

struct PictType {
    std::string tag;           // at most 4 characters
    std::string description;   // at most 39
    std::string pattern;       // at most 79
};
inline constexpr size_t kPictTypeSlots = 8;

// The types `resources` names whose strings all load and whose tag this
// build can import (at most kPictTypeSlots); empty without resources.
std::vector<PictType> PictBuildTypeList(HINSTANCE resources);

}  // namespace objects
