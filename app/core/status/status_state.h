// The status bar system's process-wide state, shared by its source files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "status_bar.h"

namespace status {

// The library's entries, bound in this order.
struct StatusBinding {
    QrnbCreateBarFn createBar;
    QrnbDestroyBarFn destroyBar;
    QrnbPlaceBarFn placeBar;
    QrnbBarRectFn barRect;
    QrnbTextWidthFn textWidth;
    QrnbShowBarFn showBar;
    QrnbHideBarFn hideBar;
    QrnbRedrawBarFn redrawBar;
    QrnbSetFontFn setFont;
    QrnbBarHeightFn barHeight;
    QrnbSetMeterFn setMeter;
    QrnbSysColorChangeFn sysColorChange;
    QrnbAddPaneFn addPane;
    QrnbRemovePaneFn removePane;
    QrnbRedrawPaneFn redrawPane;
    QrnbEnablePaneFn enablePane;
    QrnbPaneRectFn paneRect;
    QrnbPaneStateFn paneEnabled;
    QrnbPaneStateFn panePressed;
    QrnbPaneStateFn meterPosition;
    QrnbPressPaneFn pressPane;
};

struct StatusSystem {
    StatusBinding* binding = nullptr;
    HMODULE library = nullptr;
    bool destroyed = false;   // after the main window's destruction: never again
    bool failed = false;      // the library or its table could not be had: reported once
    StatusCallbackRecord callbacks{};
    HWND mainBar = nullptr;
    // The bar on another program's frame window while a document is shown
    // in place there.
    HWND inPlaceBar = nullptr;
    HWND inPlaceWindow = nullptr;
    PaneEntry table[kPaneTableEntries]{};
    bool tableLoaded = false;
    QrnbPane* panes[kPaneSlots]{};
    uint16_t mode = 2;
    uint16_t flags = 0;
    int32_t bounds[4]{};
    QrnbPane* meter = nullptr;
    QrnbPane* meterBar = nullptr;
    int32_t range = 0;
    char meterText[64]{};
    HWND unsortedList = nullptr;
    HWND sortedList = nullptr;
    bool pressed[3]{};
    // The icon-bar sets listed for pane 14, kept from the list's preparation
    // until a choice.
    std::vector<std::string> iconSets;
    int iconSetShown = -1;
};

StatusSystem& System();

// Pane actions and pop-up lists.
HBITMAP StatusPaneBitmap(QrnbPane* pane, int* outA, int* outB, void* reserved);
void StatusPaneClick(QrnbPane* pane, void* reserved);
long StatusListPrepare(QrnbPane* pane, int* start, uint16_t* a, uint16_t* b, uint16_t* c, void* reserved);
int StatusListItemText(QrnbPane* pane, int index, char* text, void* reserved);
int StatusListChoose(QrnbPane* pane, int index, const char* text, void* reserved);
void StatusRedrawModePanes();

// Loads a string of the language bundle ("" when it is missing).
void StatusString(int id, char* out, size_t size);

}  // namespace status
