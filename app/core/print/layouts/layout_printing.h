// The views' answers to printing: a layout record's print properties (its
// printer settings, print kind, pages, paper and margins) and its page
// set-up applied again after the printer changed.
#pragma once

#include "print_layout.h"

namespace views {
struct LayoutRecord;
}  // namespace views

namespace app {

class LayoutPrinting : public PrintLayoutServices {
public:
    bool LayoutPrint(void* layout, LayoutPrintInfo* info) override;
    void ApplyPageSetup(HWND view, void* layout, HGLOBAL block) override;
};

// The print properties of a layout record.
LayoutPrintInfo LayoutPrintInfoOf(views::LayoutRecord* layout);

// Installs the layouts' answers (once).
void InstallLayoutPrinting();

}  // namespace app
