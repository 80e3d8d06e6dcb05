// A view printing its pages on a print job's DC (message 1224): forms one
// record per printed page, list layouts as many records as the body holds
// between the page's header and footer; the page range, the records being
// browsed or the current one, and the copies the job asks for. Also the
// views' answers to printing (zoom and page metrics on the printer for the
// time of a job, the copy count, the selection button).
#pragma once

#include <cstdint>

#include "layout_printing.h"
#include "model/view_records.h"
#include "print_view.h"

namespace views {

inline constexpr int32_t kPrintAllPages = 0x7FFFFFFF;
// Layout kind bit: repeat columns fill a row across before the next row.
inline constexpr uint16_t kKindAcrossFirst = 0x4;
inline constexpr int kMaxLabelCopies = 0x7FFF;

// What one job prints of a view: records (forms) or pages (list layouts)
// from..to, 1-based (0 and 0 print the current record only), the pages of
// a multi-page form, and how often each printed page repeats; or, blank,
// the layout once without a record (its fields show their names).
struct ViewPrintRange {
    int32_t from = 1;
    int32_t to = kPrintAllPages;
    uint16_t firstFormPage = 1;
    uint16_t lastFormPage = 1;
    int copies = 1;
    bool blank = false;
};

// The range a job's choice asks of a layout: `formPages` the first and
// last form page the page-range dialog kept (0 when none), `copies` the
// copy count the job gave the layout. Layouts whose dialog offers records
// (reports, labels, form letters) read its page button as the current
// record and its selection button as the blank record.
ViewPrintRange ViewPrintRangeFor(const app::PrintJobRange& job, const LayoutRecord& layout, int firstFormPage,
                                 int lastFormPage, int copies);

// Records of a list layout's designed body height on one printed page: the
// body's height into the room between the header and the footer (at least
// 1), times the columns. Records that slide or show summary bands take
// their own printed heights.
int32_t ViewPrintRecordsPerPage(const LayoutRecord& layout);
// Columns of records across a printed page: the repeat columns and one of a
// mailing-label layout (records fill a column before the next) or of a
// layout going across first (a row of columns before the next), else 1.
int ViewPrintColumns(const LayoutRecord& layout);
// The room records take on a printed page: from the body's top to the
// footer's top (the content's bottom without a footer).
int32_t ViewPrintRoom(const LayoutRecord& layout);

// How often a mailing-label view prints each record (1 unless set).
int ViewLabelCopies(const ViewInstance* view);
void ViewSetLabelCopies(const ViewInstance* view, int copies);

// Prints the current view on the current drawing DC (a print job's): 0
// when every page asked for was printed, 1 when a page could not be
// started or the job was stopped.
int ViewPrintPages(int32_t from, int32_t to, uint16_t firstFormPage, uint16_t lastFormPage, int copies);
int ViewPrintPages(const ViewPrintRange& range);

// The pane's answer to message 1224: the job's range printed; 1.
LRESULT ViewPrintOnPane(HWND pane, HDC printer);

// The views' answers to printing, over the layouts' own.
class ViewPrinting : public app::LayoutPrinting {
public:
    bool LayoutPrint(void* layout, app::LayoutPrintInfo* info) override;
    bool ViewLeaveRecord(HWND view) override;
    void BeginPrinting(void* layout, HDC printer) override;
    void EndPrinting(void* layout) override;
};

// Installs the pane's page printing and the answers above (once).
void InstallViewPrinting();

}  // namespace views
