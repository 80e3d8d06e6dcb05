// The custom-controls library (qrctl01): the program's own list class
// "Quarn_HListbox32_01" and combo class "fComboBox". Both answer the
// standard list-box / combo-box messages; they are registered for the whole
// process while at least one caller has started the library.
#pragma once

#include "platform/win_user.h"

#define QRCTL_LISTBOX_CLASS "Quarn_HListbox32_01"
#define QRCTL_COMBOBOX_CLASS "fComboBox"

extern "C" {
// Registers the classes (counted: each call needs its EndVellomarControls).
// FALSE when a class could not be registered; VellomarControlsError says why.
PLATFORM_API BOOL InitVellomarControls(HINSTANCE program);
// Unregisters the classes at the last matching call.
PLATFORM_API void EndVellomarControls(HINSTANCE program);
// The error of the last InitVellomarControls (0: none).
PLATFORM_API DWORD VellomarControlsError();
}
