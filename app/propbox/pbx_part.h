// Parts and bands of the layout in the Propbox (target kind 8): the panel
// query, a part's repetitions and flags, a band's break, position, heading
// and new page; the rest through the common family.
#pragma once

#include "pbx_target.h"

namespace pbx {

int PbxGetPartProperty(Request& request);
int PbxSetPartProperty(Request& request);
// The target switch names the active part (value 8) and the view (16);
// the style and macro lists are the common ones.
int PbxPartChoices(Request& request);

}  // namespace pbx
