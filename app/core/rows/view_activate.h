// Activating a view of the current document window and preparing it for
// browsing.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {

inline constexpr int kFormDialogTemplate = 31020;
inline constexpr int kEventDocumentViewLeave = 55501;
inline constexpr int kEventViewLeave = 30001;
inline constexpr int kEventViewEnter = 30000;
// Page height of a layout with an empty body, and design page extent.
inline constexpr int32_t kEmptyBodyExtra = 4800;

// Makes the view (by handle, or its 1-based number in the view list) the
// current view of the current document window; true on success.
bool ViewActivate(int number, HGLOBAL view, bool keepRecord);
void ViewPrepareBrowse();
void ViewScrollToOrigin();

// The found-set binding of a view (installed by the view binding).
using FoundSetBinderFn = int (*)(void* view);
void SetFoundSetBinder(FoundSetBinderFn binder);
FoundSetBinderFn FoundSetBinder();

}  // namespace app
