/*
 * Turns a layout record into the print properties that the dialogs and the print job work from,
 * and lets a record take its page set-up again. Nothing is copied out of the printer settings: the
 * result points at the handle inside the record, so it holds only while the record does.
 */
#include "layout_printing.h"

#include "layout/layouts.h"
#include "model/view_records.h"
#include "platform/win_user.h"
#include "print_dialogs.h"

namespace app {
namespace {

// Kind bits of the paper of the layout's own.
constexpr uint16_t kCustomPaper = 0x80;
constexpr uint16_t kStoredPaper = 0x8010;

// Form letters print records with their own set-up; reports and labels
// print records; forms print one page kind or page ranges when they have
// pages; worksheets, crosstabs and charts print plainly.
int PrintKindOf(const views::LayoutRecord& l) {
    const uint16_t kind = l.kind & views::kLayoutKindMask;
    // The order of the tests decides. A kind with a grid or chart bit prints plainly even if a
    // report-like bit is set too.
    if (l.kind & (views::kKindGrid | views::kKindChartBit)) return kPrintKindPlain;
    if (kind == views::kKindFormLetter) return kPrintKindFormLetter;
    if (l.kind & (views::kKindReportLike | views::kKindLabelLike)) return kPrintKindSixteen;
    // A page count of 0 counts as one page kind, like 1.
    if (l.kind & views::kKindFormLike) return l.pageCount <= 1 ? kPrintKindOnePage : kPrintKindPageRanges;
    return kPrintKindPlain;
}

RECT AsRect(const views::LRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

LayoutPrintInfo LayoutPrintInfoOf(views::LayoutRecord* l) {
    LayoutPrintInfo info;
    if (!l) return info;
    info.devMode = &l->printerSettings;
    info.printKind = PrintKindOf(*l);
    info.pageCount = l->pageCount > 0 ? l->pageCount : 1;
    info.currentPage = l->currentPage > 0 ? l->currentPage : 1;
    info.page = AsRect(l->page);
    info.printable = AsRect(l->printable);
    info.pageWidth = l->page.right - l->page.left;
    info.pageHeight = l->page.bottom - l->page.top;
    // A custom size wins over a stored code. The code needs both bits of 0x8010 and a value other
    // than 0; otherwise the printer's paper stays.
    if (l->kind & kCustomPaper) {
        info.paper = kLayoutPaperCustom;
    } else if ((l->kind & kStoredPaper) == kStoredPaper && l->paperCode) {
        info.paper = kLayoutPaperCode;
        info.paperCode = static_cast<short>(l->paperCode);
    }
    info.redrawAfterSetup = true;
    return info;
}

bool LayoutPrinting::LayoutPrint(void* layout, LayoutPrintInfo* info) {
    if (!layout || !info) return false;
    *info = LayoutPrintInfoOf(static_cast<views::LayoutRecord*>(layout));
    return true;
}

void LayoutPrinting::ApplyPageSetup(HWND view, void* layout, HGLOBAL) {
    if (!layout) return;
    views::LayoutApplyPageSetup(static_cast<views::LayoutRecord*>(layout));
    if (view) InvalidateRect(view, nullptr, TRUE);
}

void InstallLayoutPrinting() {
    // Static, because the installer keeps only the pointer.
    static LayoutPrinting layouts;
    InstallPrintLayoutServices(&layouts);
}

}  // namespace app
