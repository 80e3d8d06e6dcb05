// Applying the display format built in the Propbox's format panel to the
// Propbox target: registered in the document and sent to the text being
// edited, or to each selected table and field object it fits.
#pragma once

#include <cstdint>

namespace pbx {

// Object message that carries a display format id to a table or field object.
inline constexpr unsigned kMsgDisplayFormat = 46;
// The format word bit that marks the format as chosen by the user.
inline constexpr uint16_t kFormatWordMark = 0x4000;

// Applies the context's format to the target: 1 when applied, 0 when there
// was nothing to do, when the format could not be registered, or at once for
// a non-zero flag.
int PbxApplyFormat(int flag);

}  // namespace pbx
