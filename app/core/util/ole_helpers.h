// OLE state of a document and in-place deactivation, asked of the script
// host without knowing its classes.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

namespace app {

void* OleFindServerItem(DocumentRecord* document);
int OleIsInPlaceDocument(DocumentRecord* document);
intptr_t OleItemCallRoot(void* item, intptr_t request);
// 0 nothing active in place, 1 refused or already under way, 2 deactivated.
int OleDeactivateInPlace(HWND window);

// The interface's new reference count after Release; 0 for null.
template <typename Interface>
unsigned long UtilReleaseInterface(Interface* p) {
    return p ? p->Release() : 0;
}

}  // namespace app
