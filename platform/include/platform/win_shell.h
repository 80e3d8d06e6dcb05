// The shell's change notices: a program tells the shell that a file or
// folder changed, and the windows showing folders (the open and save
// dialogs) refresh what they list.
#pragma once

#include "platform/win_types.h"

// Events.
#define SHCNE_RENAMEITEM 0x00000001L
#define SHCNE_CREATE 0x00000002L
#define SHCNE_DELETE 0x00000004L
#define SHCNE_MKDIR 0x00000008L
#define SHCNE_RMDIR 0x00000010L
#define SHCNE_ATTRIBUTES 0x00000800L
#define SHCNE_UPDATEDIR 0x00001000L
#define SHCNE_UPDATEITEM 0x00002000L
// What the items are.
#define SHCNF_IDLIST 0x0000
#define SHCNF_PATHA 0x0001
#define SHCNF_PATH SHCNF_PATHA
#define SHCNF_FLUSH 0x1000

extern "C" PLATFORM_API void SHChangeNotify(LONG event, UINT flags, LPCVOID item1, LPCVOID item2);

namespace platform::shell {

// Called with each change notice given as paths (a null second path when
// there is none).
using ChangeListener = void (*)(LONG event, const char* path1, const char* path2);
PLATFORM_API void AddChangeListener(ChangeListener listener);
PLATFORM_API void RemoveChangeListener(ChangeListener listener);

}  // namespace platform::shell
