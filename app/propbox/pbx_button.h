// Buttons and picture-plus fields in the Propbox: the properties that are
// their own (a button's label; a picture's fit, aspect and option bits)
// and their panels and target entries. Every other id goes to the field
// objects' family.
#pragma once

#include "pbx_target.h"

namespace pbx {

// Panel codes: one button, several buttons or a group of them, one
// picture-plus field, several of them.
inline constexpr int kPanelButton = 40, kPanelSeveralButtons = 37, kPanelPicturePlus = 22,
                     kPanelSeveralPictures = 35;

// -1 when the target or the id is not theirs; else the result of the set
// dispatch.
int PbxGetButtonProperty(Request& request);
int PbxSetButtonProperty(Request& request);
int PbxButtonChoices(Request& request);
int PbxGetPictureFieldProperty(Request& request);
int PbxSetPictureFieldProperty(Request& request);
int PbxPictureFieldChoices(Request& request);

// Several picture-plus fields: their options show and change nothing,
// every other id goes to the common family.
int PbxPictureLeadGet(Request& request);
int PbxPictureLeadSet(Request& request);

// After the field panel query: the button or picture panel for the
// target, when it is one of theirs.
void PbxAnswerButtonPanel(Request& request);
void PbxAnswerPicturePanel(Request& request);

}  // namespace pbx
