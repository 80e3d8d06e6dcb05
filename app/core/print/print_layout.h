// What printing asks of the views: the print properties of the current
// layout, leaving the view's record, and the view's own part of a print job
// (zoom and page metrics on the printer, the page set-up applied again).
// The views install the real answers; until then a layout prints with the
// defaults below.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {

// Paper a layout keeps of its own.
enum LayoutPaper : int {
    kLayoutPaperPrinters = 0,  // the printer's paper
    kLayoutPaperCustom = 1,    // a custom size: the page's width and height
    kLayoutPaperCode = 2,      // the stored paper code
};

struct LayoutPrintInfo {
    HGLOBAL* devMode = nullptr;   // the layout's printer settings (in/out); null: none
    int printKind = 4;            // 4 plain, 8 form letter, 16, 1 one page kind, 2 page ranges
    bool selection = false;       // the selection button is offered
    bool setupHook = true;        // the set-up dialog runs with the program's hook
    bool disableOrientation = false;
    bool redrawAfterSetup = false;
    int pageCount = 1;
    int currentPage = 1;
    int* copyCount = nullptr;     // the layout's copy count
    int paper = kLayoutPaperPrinters;
    short paperCode = 0;
    int32_t pageWidth = 0, pageHeight = 0;  // layout units
    bool continuousPaper = false;
    int32_t scale = 1;
    RECT page{}, printable{};     // layout units, for the page set-up margins
};

class PrintLayoutServices {
public:
    virtual ~PrintLayoutServices() = default;
    // The print properties of a locked layout record; false without one.
    virtual bool LayoutPrint(void* /*layout*/, LayoutPrintInfo* /*info*/) { return false; }
    // Leaves the view's current record, committing its changes; false
    // when the commit was refused.
    virtual bool ViewLeaveRecord(HWND /*view*/) { return true; }
    // A print job on `printer` begins: the layout's zoom becomes 16 and its
    // page metrics are measured on the printer. EndPrinting restores both.
    virtual void BeginPrinting(void* /*layout*/, HDC /*printer*/) {}
    virtual void EndPrinting(void* /*layout*/) {}
    // Applies the layout's page set-up again; a block is handed to the view.
    virtual void ApplyPageSetup(HWND /*view*/, void* /*layout*/, HGLOBAL /*block*/) {}
    // Redraws the records of the view and repaints its pane.
    virtual void RedrawView(HWND view);
};

PrintLayoutServices& PrintLayouts();
// Installs the views' answers (not owned; null restores the defaults).
void InstallPrintLayoutServices(PrintLayoutServices* services);

// The current layout's print properties (the defaults without a layout).
LayoutPrintInfo CurrentLayoutPrint();

}  // namespace app
