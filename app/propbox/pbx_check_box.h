// The properties of check boxes, radio buttons and their groups that are
// their own: the display style (90: 124 radio buttons, 125 check boxes,
// the list styles turn them back into a field object), the button values
// (126) and the on and off texts (25, 26).
#pragma once

#include "pbx_target.h"

namespace pbx {

// Whether the target is one check box or a group of check boxes or radio
// buttons.
bool PbxTargetIsButtons();
// -1 when the target or the id is not theirs (the caller answers it); else
// the result of the set dispatch (0, or 1 when the change is recorded
// already).
int PbxGetCheckBoxProperty(Request& request);
int PbxSetCheckBoxProperty(Request& request);
// Several check boxes: the appearance that they share, every other id
// through the common family.
int PbxCheckBoxLeadGet(Request& request);
int PbxCheckBoxLeadSet(Request& request);
// After the field panel query: one check box answers panel 23, one radio
// button 27.
void PbxAnswerCheckBoxPanel(Request& request);
// The target switch's entries for a button target (-1 for other ids and
// targets).
int PbxCheckBoxChoices(Request& request);

}  // namespace pbx
