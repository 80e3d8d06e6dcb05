// Sounds of events and files: PlaySound over the desktop's audio. An event
// plays the WAV file set for it as the default value of the current user's
// key AppEvents\Schemes\Apps\<application or .Default>\<event>\.Current
// (none is set unless the user sets one); a missing or empty entry plays
// nothing.
#pragma once

#include "platform/win_types.h"

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_PURGE 0x0040
#define SND_APPLICATION 0x0080
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000

// TRUE when a sound was started (or, with SND_SYNC, played to its end).
// With SND_APPLICATION the application scheme is the current program's
// module name set by SetSoundApplication.
PLATFORM_API BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
PLATFORM_API void SetSoundApplication(LPCSTR name);
// The file an event would play ("" when none is set).
PLATFORM_API DWORD SoundFileForEvent(LPCSTR event, BOOL application, LPSTR buffer, DWORD size);
#define PlaySound PlaySoundA
