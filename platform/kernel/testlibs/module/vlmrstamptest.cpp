// A library with both stamps: fixed numbers and version strings.
#include "platform/version_stamp.h"

VELLOMAR_VERSION_STAMP(9, 5, 9904, 2803);
VELLOMAR_FILE_VERSION_STAMP(0x04070352u, "N9.5.9904.2803");

extern "C" __attribute__((visibility("default"))) int VlmrStampTestAnswer() { return 7; }
