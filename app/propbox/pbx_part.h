// Parts and bands of the layout in the Propbox (target kind 8): the panel
// query, a part's repetitions and flags, a band's break, position, heading
// and new page; the rest through the common family.
#pragma once

#include "pbx_target.h"

namespace pbx {

int PbxGetPartProperty(Request& request);
int PbxSetPartProperty(Request& request);

}  // namespace pbx
