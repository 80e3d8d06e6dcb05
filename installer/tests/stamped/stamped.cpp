// A library that stands for one of the system's files in the installer's
// fixtures: its stamps are chosen by the build (STAMP_TEXT, STAMP_FIXED,
// STAMP_ODD) and its code does nothing.
#include "platform/version_stamp.h"

#ifdef STAMP_TEXT
VELLOMAR_FILE_VERSION_STAMP(::platform::kStampTranslation, STAMP_TEXT);
#endif
#ifdef STAMP_FIXED
VELLOMAR_VERSION_STAMP(9, 5, 9904, STAMP_FIXED);
#endif
#ifdef STAMP_ODD
// A last group whose final character lies above ASCII.
VELLOMAR_FILE_VERSION_STAMP(::platform::kStampTranslation, "N9.5.9904.280\xE9");
#endif

extern "C" __attribute__((visibility("default"))) int StampedLibrary() { return 1; }
