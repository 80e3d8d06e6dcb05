// The report layout of an imported host form, built from its plan: the
// detail line's field objects with their edit codes' formats, the column
// headings in the page header, the page heading and footing lines, and the
// date and page-number texts the headings and footings leave out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document_records.h"
#include "form_column.h"
#include "kld_merge_text.h"
#include "kld_report_plan.h"
#include "platform/win_types.h"
#include "view_objects.h"

namespace kldimport {

struct ReportViewInputs {
    const ReportPlan* plan = nullptr;
    std::vector<uint32_t> fieldIds;               // the detail line's fields
    std::vector<kldform::FormColumn*> columns;    // the column of each field
    int lineSpacing = 1;                          // lines per record
    std::string dateText, pageText;               // the date and page-number texts
    // Rewrites a break band's text line into merge text (none: the lines
    // stand as the form has them).
    std::function<MergeTextResult(kldform::FormString&)> merge;
    // Breaks and summaries: the bands, and per summary the field it shows
    // (the summary field made for it) and the field of the detail line it
    // stands under.
    const BandsPlan* bands = nullptr;
    std::vector<uint32_t> summaryFieldIds, summaryUnder;
    std::vector<kldform::FormColumn*> summaryColumns;  // their display formats
};

struct ReportViewResult {
    HGLOBAL layout = nullptr;
    size_t placed = 0;  // detail fields placed
    std::vector<uint16_t> bandCodes;  // of the bands made, in the order of the plan
};

// Makes a report layout of the document and fills it; texts with merge
// fields hold them in their stored form, each with its display format; a null layout when
// memory is short. Fields that find no room are left out and reported
// (message 33619 with the number placed).
ReportViewResult KldBuildReportView(DocumentRecord* doc, const ReportViewInputs& inputs);

// Shows the layout in the view instance in design mode.
void KldShowInDesign(views::ViewInstance* view, HGLOBAL layout);

}  // namespace kldimport
