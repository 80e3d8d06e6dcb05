// The Propbox's new-field property (6): the field definition runs for the
// target's table and the field it returns, when it suits the object, is
// bound to it through the field panel's area.
#pragma once

#include <cstdint>
#include <functional>

#include "pbx_target.h"

namespace pbx {

inline constexpr uint16_t kPropNewField = 6;

// Runs the field definition starting on `field` of `table`; the field
// current at OK (0xAAAAAAAA none), 0 when cancelled. Tests replace it;
// null puts back the define-fields command.
using NewFieldDefiner = std::function<uint32_t(uint32_t field, uint16_t table)>;
void SetNewFieldDefiner(NewFieldDefiner definer);

// Get: state 2 (a button with nothing to show) for one object or a group
// of buttons, no value otherwise.
int PbxGetNewField(Request& request);
// Set: see above; the refresh request is raised, result 0.
int PbxSetNewField(Request& request);

}  // namespace pbx
