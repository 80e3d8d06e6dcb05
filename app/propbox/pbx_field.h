// Field objects in the Propbox: the field panel's query, which loads the
// hosted format panel with the format the bound fields share; every other
// id goes to the text family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pbx_target.h"
#include "platform/win_types.h"

namespace pbx {

// Panel codes of field objects.
inline constexpr int kPanelField = 20;
inline constexpr int kPanelCalculatedField = 21;
inline constexpr int kPanelSeveralFields = 34;

// The value types a display format may suit for a field of value type
// `type`: its own type, all four kinds for text, none past the picture type.
uint16_t PbxFieldTypeBits(uint32_t type);

// The display style (90) and the value list (126) of one field object.
inline constexpr uint16_t kPropFieldStyle = 90, kPropValueList = 126;
// The display styles (90): a plain box, the three value-list styles, radio
// buttons and check boxes.
inline constexpr intptr_t kStylePlain = 120, kStyleCombo = 121, kStyleDropDown = 122, kStyleInPlace = 0x7B,
                          kStyleRadio = 124, kStyleCheck = 125;
int PbxGetFieldStyle(Request& request);
int PbxSetFieldStyle(Request& request);
int PbxGetFieldValueList(Request& request);
int PbxSetFieldValueList(Request& request);

// The panel area that holds the field list last asked for (null when
// none is placed).
HWND PbxFieldListArea();

int PbxGetFieldProperty(Request& request);
int PbxSetFieldProperty(Request& request);
int PbxFieldChoices(Request& request);
// The target switch's entries for one object bound to a field: string
// `pattern` formatted with the field's display name cut to `nameLength`
// characters, and the view entry.
int PbxBoundObjectChoices(Request& request, int pattern, size_t nameLength);

}  // namespace pbx
