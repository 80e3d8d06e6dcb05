// The properties of field objects kept in their flags and label bits: 22
// (the label inside the frame: message 96's bit 0x2 clear), 30 (the label's
// place, bits 0xE0 of message 42), 91 (ruled lines, flags bit 0x10 through
// message 41), 92 (label bit 0x20), 95 (no entry, flags bit 0x800) and the
// macros 111 to 113, which calculated fields lack.
#pragma once

#include "pbx_target.h"

namespace pbx {

// -1 when the id is not one of these; else 0 (get) or the set dispatch's
// result.
int PbxGetFieldFlagProperty(Request& request);
int PbxSetFieldFlagProperty(Request& request);

}  // namespace pbx
