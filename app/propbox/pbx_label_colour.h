// The label colour of field objects (property 47): the text colour of the
// labels' own line and fill description, exchanged through message 95.
#pragma once

#include "pbx_target.h"

namespace pbx {

inline constexpr uint16_t kPropLabelColour = 47;

// Get: the palette index every selected label shares, mixed when they
// differ, no value when no selected object has a label.
int PbxGetLabelColour(Request& request);
// Set: -2 (no choice) changes nothing; else every selected label takes the
// colour. Result 2.
int PbxSetLabelColour(Request& request);

}  // namespace pbx
