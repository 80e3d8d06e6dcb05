// Opening a document's view window and the views' handling of its close.
#pragma once

#include "platform/win_types.h"

struct DocumentRecord;

namespace app {
struct DocWindowData;
}

namespace views {

// A new view window: a document child window of the main frame when
// visible, else a hidden 10 x 10 child of the MDI client; its data block
// through *block. Null when no window could be made.
HWND ViewCreateChildWindow(bool visible, app::DocWindowData** block);

// A new view window whose open failed: closed the way the user would close
// it when visible, else destroyed.
void CloseNewWindow(HWND window, bool visible);

// Opens the first window of a document: the window, its instance made
// current with the document and the window's data block filled. Without a
// window or an instance message 32800 is shown and null returned (no
// window stays behind); the document stays the caller's.
HWND DocOpenViewWindow(DocumentRecord* document, bool visible, const char* title);

// What a new view window asks of the field objects once they are
// installed: the default layout of a document that has none (listed in the
// document), and the view's current record.
struct ViewFormServices {
    HGLOBAL (*buildDefaultLayout)(DocumentRecord* document, const char* title) = nullptr;
    void (*prepareRecord)(void* view) = nullptr;
};
void InstallViewFormServices(const ViewFormServices& services);
const ViewFormServices& InstalledViewFormServices();

// Makes the views take the close of document windows that hold an
// instance (asked with ViewCloseQuery, closed with ViewCloseWindow).
void InstallViewWindowHandling();

}  // namespace views
