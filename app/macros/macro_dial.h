// Telephone dialing: the number of the field in edit, or one typed into the
// dial dialog, handed to the assisted-telephony library's call request.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace macros {

inline constexpr int kDialDialog = 32461;
inline constexpr int kDialNumberEdit = 101;
inline constexpr size_t kDialNumberMax = 79;

// The Dial command (1040): the number comes from the field in edit of the
// current view, else from the dial dialog; 0.
int MacDialCommand();
// Asks the telephony library to place a call to `number`: 0 when the
// request was taken (or the library is missing, which is reported), else
// the library's negative code, reported.
int MacDial(HWND owner, const std::string& number);
// How many times the telephony library was loaded in this process.
int MacDialLibraryLoads();

}  // namespace macros
