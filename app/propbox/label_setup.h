// The setup of a mailing-label view: the assistants' label page shows the
// layout's label geometry in the setup dialog (template 32598), and what
// the user accepts is written back into the layout.
#pragma once

#include "label_page.h"
#include "model/view_records.h"

namespace pbx {

inline constexpr UINT kLabelSetupTemplate = 32598;
// The frame whose top left corner the page takes.
inline constexpr int kIdLabelSetupFrame = 305;

// The label page's data filled from `layout` (what the dialog shows first).
asst::LabelPageData LabelPageFromLayout(const views::LayoutRecord& layout);
// Writes what the page accepted into `layout`; printer settings of the
// page replace (and free) the layout's own.
void LabelPageApply(views::LayoutRecord* layout, const asst::LabelPageData& page);
// Runs the setup dialog over `layout`; IDOK when the page's values were
// applied, IDCANCEL (the layout unchanged) otherwise.
int MailLabelSetupRun(views::LayoutRecord* layout);

}  // namespace pbx
