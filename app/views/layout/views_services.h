// The views as the application core reaches them (its ViewsServices).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {
struct RecPosBufferData;
struct FoundSetData;
}  // namespace app

namespace views {

// Installs the views into the core's neighbour interfaces, keeping the
// other subsystems' interfaces as they are.
void InstallViewsServices();
// Lets the core's object messages reach the objects' own procedures, over
// the objects interface installed so far (which answers everything else):
// install it after that one.
void InstallObjectMessages();

// What browse mode answers for the core about a view's current record (the
// views library lies below it); null members answer as a view without
// browse mode. The views hold the current row in the instance's record
// state themselves.
struct BrowseViewHooks {
    void (*setCurrentRow)(void* view, app::RecPosBufferData* row) = nullptr;   // takes the row
    bool (*refreshRecord)(void* view) = nullptr;
    bool (*hasPendingEdit)(const void* view) = nullptr;
    int32_t (*recordNumber)(const void* view) = nullptr;
    void (*setRecordNumber)(void* view, int32_t number) = nullptr;
    void (*showRecord)(void* view, const app::RecPosBufferData* row) = nullptr;
    void (*redrawRows)(void* view) = nullptr;
    // Shows the view's records afresh where it stands (its page rows built
    // again from the tables).
    void (*redisplay)(void* view) = nullptr;
    app::FoundSetData* (*foundSet)(const void* view) = nullptr;
    // Moves a row's table `to` to its first (mode 0) or next (mode 1)
    // record under its parent `from`; 1 when a record was reached.
    int (*moveAlongPath)(app::RecPosBufferData* row, uint16_t from, uint16_t to, int mode, int flags) = nullptr;
    // Moves a row to the first (mode 0) or next (mode 1) record of a
    // repeating panel in the panel's sort order; false leaves the move to
    // the records' own order.
    bool (*panelOrderedMove)(app::RecPosBufferData* row, int panel, int mode, int* moved) = nullptr;
    // Whether a repeating panel lists records reached through a relation
    // path (more than one relation from the main table).
    bool (*panelHasPath)(const void* layout, int panel) = nullptr;
};
void InstallBrowseViewHooks(const BrowseViewHooks& hooks);

// The page table of list views as the core reaches it (the page builder
// lies above this library): the first page built when a view is prepared
// for browsing, and the table freed (with its spill file) before. Null
// members do nothing.
struct PageTableHooks {
    void (*build)(void* view) = nullptr;
    void (*free)(void* view) = nullptr;
};
void InstallPageTableHooks(const PageTableHooks& hooks);
// The view's first page built again through the installed builder.
void ViewBuildFirstPage(void* view);

// Redraws a pane of the status bar (which lies above the views) when the
// core asks; null redraws nothing.
void InstallStatusPaneRefresher(void (*refresh)(int pane));

// What follows a view's mode in the frame (which lies above the views):
// the status bar's panes, the icon bar's context with the tool bar's
// layout, the tool bar shown for find mode. A null hook does nothing.
struct FrameModeHooks {
    void (*statusBar)(uint32_t mode) = nullptr;
    void (*iconContext)(uint32_t mode) = nullptr;
    void (*findToolBar)(uint32_t mode) = nullptr;
};
void InstallFrameModeHooks(const FrameModeHooks& hooks);

// Shows or hides a view's rulers (the design surface lies above this
// library); null does nothing.
void InstallViewRulersHook(void (*show)(void* view, bool show));
// Brings the frame's standard tool bar in line with the current view (the
// design surface lies above this library); null does nothing.
void InstallViewToolBarSyncHook(void (*sync)(uint32_t flags));

// The frame's standard tool bar (the frame lies above the views): its
// window, null when the frame has none, and showing or hiding it with the
// frame laid out again. Null members: no tool bar.
struct FrameToolBarHooks {
    HWND (*window)() = nullptr;
    void (*show)(bool show) = nullptr;
};
void InstallFrameToolBarHooks(const FrameToolBarHooks& hooks);
const FrameToolBarHooks& FrameToolBar();

// A view shown as a form in a modal dialog (the dialog kit lies above this
// library): running one over a view window with a layout, whether a view
// is one, and closing its dialog. Null members: no form dialogs.
struct FormDialogHooks {
    INT_PTR (*run)(HWND window, HGLOBAL layout) = nullptr;
    void (*close)(void* view) = nullptr;
};
void InstallFormDialogHooks(const FormDialogHooks& hooks);

// Where the program's palette comes from (the pane's colours, which lie
// above this library); null: no palette.
void InstallProgramPaletteSource(HPALETTE (*source)());

}  // namespace views
