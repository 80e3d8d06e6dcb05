// The Propbox's format panel: the display-format dialog hosted, hidden,
// inside the program, its controls read and changed through the format
// properties (10 and 200 to 305), and every format it builds applied to the
// Propbox target.
#pragma once

#include <cstdint>

#include "pbx_target.h"
#include "platform/win_types.h"

namespace pbx {

inline constexpr uint16_t kPropFormatCheck = 10;
inline constexpr uint16_t kPropFormatKind = 200;
inline constexpr uint16_t kPropFormatDetail = 201;
inline constexpr uint16_t kPropFormatText = 202;
inline constexpr uint16_t kPropFormatSample = 203;
inline constexpr uint16_t kPropFormatReload = 205;
inline constexpr uint16_t kPropFormatWeekday = 210;
inline constexpr uint16_t kPropFormatFirstPart = 211;  // 211 to 213 in the current order
inline constexpr uint16_t kPropFormatFirstLiteral = 220;  // 220 to 222
inline constexpr uint16_t kPropFormatClock = 230;
inline constexpr uint16_t kPropFormatSuffix1 = 240;
inline constexpr uint16_t kPropFormatSuffix2 = 241;
inline constexpr uint16_t kPropFormatSeparator = 242;
inline constexpr uint16_t kPropFormatPattern = 243;
// 297 (the format choice) is kPropFormatChoice of pbx_format_options.h.
inline constexpr uint16_t kPropFormatOptions = 298;
inline constexpr uint16_t kPropFormatDecimals = 299;
inline constexpr uint16_t kPropFormatEnd = 305;

// The format word's bit set by the field panel query.
inline constexpr uint16_t kFormatWordFields = 0x8000;
// A reference's mark of a kind default.
inline constexpr uint16_t kFormatRefKindDefault = 0x8000;

// Whether an id belongs to the format properties.
bool PbxIsFormatProperty(uint16_t id);

// Loads the context's format into the hosted panel, creating the panel on
// first use; sets the no-format flag when the format word names no value
// type.
void PbxFormatPanelReload();
// The hosted panel (null before the first reload) and its release.
HWND PbxFormatPanel();
void PbxFormatPanelDestroy();
// Whether the format properties are unavailable now.
bool PbxNoFormat();

// Getter, setter and choice-list builder of the format properties; 0.
int PbxGetFormatProperty(Request& request);
int PbxSetFormatProperty(Request& request);
int PbxFormatChoices(Request& request);

}  // namespace pbx
