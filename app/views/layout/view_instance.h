// The view instance of a view window: finding it from a window, creating
// and freeing it, and closing view windows.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "view_context.h"

namespace views {

inline constexpr char kInstanceProp[] = "ZFSFShwd";
inline constexpr char kPaneOwnerProp[] = "RARERizo";
inline constexpr const char* kClosingProp = app::kViewClosingProp;
inline constexpr UINT kCmdStartupDialog = 1550;

// The instance handle of a window: the owner's (named by the pane's
// "RARERizo") or the window's own "ZFSFShwd".
HGLOBAL ViewGetWindowState(HWND window);
// A new instance kept on the window and in the list of all instances;
// null when memory is short.
HGLOBAL ViewInstanceCreate(HWND window);
void ViewInstanceFree(HGLOBAL instance);
// An instance for a new window showing the current view: document, layout,
// mode, current page, data state and options copied.
HGLOBAL ViewInstanceClone(HGLOBAL source, HWND window);
// Every live instance, in creation order.
uint32_t ViewInstanceCount();
HGLOBAL ViewInstanceAt(uint32_t n);
// The first instance whose document lists the layout.
HGLOBAL ViewFindInstanceForLayout(HGLOBAL layout);
// High four bits of the view's measurement unit code (0x1000 without one).
uint16_t ViewGetUnitFlags(HWND window);

// Sets the view's grid step from its layout's measurement unit word: an
// inch (above 15: an inch system) or a centimetre, divided by the word's
// low 12 bits when nonzero, both ways. With toggle the view's snap-to-grid
// option flips. The view is redrawn.
void ViewSetGridSpacing(HGLOBAL instance, int toggle);

// Design mode: scrolls the current view to a point of the surface, kept
// within the scroll limits; an axis past the page goes back to 0.
void ViewScrollTo(POINT point);

// The window's client rectangle (device pixels); for a report whose header
// and footer stay at the window's edges (browse outside page view, or find
// mode) less their heights, unless `object` lies in one of the four areas.
RECT ViewGetClientRectLessAreas(HWND window, ObjSlot* object);

// Invalidates every top-level child of the MDI client that has no owner.
void ViewInvalidateAll();
// The counter of the frame's wait-cursor marker (another component drives
// the wait cursor while it is raised); releasing returns 1 when there was
// no counter.
void FrameHoldCursorMark();
int FrameReleaseCursorMark();
// Shows the current document's layout of that name in the current window;
// 1 when there is none.
int ViewSwitchByName(const char* name);

// What closing a window needs of the record and document code: leaving the
// current record (nonzero when left) and destroying a document.
struct ViewWindowServices {
    int (*leaveRecord)(HWND window, int mode) = nullptr;
    void (*destroyDocument)(DocumentRecord* document) = nullptr;
    // Saves the document (through the save-as road when untitled); 0 on success.
    int (*saveDocument)(DocumentRecord* document, bool saveAs) = nullptr;
    // Shows another layout in the current view window; nonzero on success.
    int (*activateLayout)(HGLOBAL layout) = nullptr;
};
const ViewWindowServices& InstalledViewWindowServices();
void InstallViewWindowServices(const ViewWindowServices& services);

// The data state of a view (its found set and what the records code keeps
// for it), named by the view's locked instance: made when its window opens,
// released when it closes, before its document may go.
struct ViewDataStateServices {
    void (*create)(const void* view, DocumentRecord* document) = nullptr;
    void (*release)(const void* view) = nullptr;
};
const ViewDataStateServices& InstalledViewDataStateServices();
void InstallViewDataStateServices(const ViewDataStateServices& services);

// Whether a view window may close, saving its changed document as the
// user chooses (message 33040: Yes saves, No closes, Cancel keeps it).
bool ViewCloseQuery(HWND window);

// Closes a view window's view: 1 when closed, 0 when the record could not
// be left (the window stays).
int ViewCloseWindow(HWND window);

}  // namespace views
