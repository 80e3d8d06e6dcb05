// The view itself in the Propbox (target kind 16): the common view getter
// and setter, and the layout's margin setter the margin commands use.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "pbx_target.h"
#include "platform/win_types.h"

namespace pbx {

// Margin commands: the left, right, top and bottom margin.
inline constexpr UINT kMarginLeft = 178, kMarginRight = 179, kMarginTop = 180, kMarginBottom = 181;

// Puts one edge of the page body `units` (layout units) inside the paper;
// the header and footer areas follow. 0 (nothing changed) for another
// selector, a negative margin or one that leaves no body.
int LayoutSetMargin(views::LayoutRecord* layout, UINT selector, int32_t units);

// Margins 103 to 106 as measurement text, the option bit 21, the default
// pattern 50 and line and fill colours 770 and 1025, the sides 130 to 133, a report's columns 170 (1 to 10), the hidden bit 18436 and the
// name 18688; value 0 for the others.
int PbxGetLayoutProperty(Request& request);
// The same properties set; a name another view has is refused (the message
// names it), the view's own name answers 1. 1 when nothing changed.
int PbxSetViewProperty(Request& request);

// A form's own two options (23, and 24 only shown while 23 is on); a
// report's variant bit (20). Every other id goes to the common view
// getter and setter.
int PbxGetFormProperty(Request& request);
int PbxSetFormProperty(Request& request);
int PbxGetReportProperty(Request& request);
int PbxSetReportProperty(Request& request);
// A mailing-label view's setup (151) runs the label setup over its layout.
int PbxSetLabelProperty(Request& request);
// The view's choice lists: the custom-menu sets (150) and the document's
// views (262, the linked view) by index; the rest are the common lists.
int PbxViewChoices(Request& request);
// Worksheets and crosstabs: the grid's option bits (180, 182 to 184, 279,
// 280) and title (181), then the common view properties.
int PbxGetGridViewProperty(Request& request);
int PbxSetGridViewProperty(Request& request);
// The style dialogs of a view or a part: defining a style (314) from, or
// redefining the style (315) of, the active part's record or, without an
// active part, the view's body; 315 only for a style the user defined.
// -1 for other ids.
int PbxGetRecordStyleDialog(Request& request);
int PbxRunRecordStyleDialog(Request& request);

}  // namespace pbx
