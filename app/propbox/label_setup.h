// The setup of a mailing-label view: the assistants' label page shows the
// layout's label geometry, and what the user accepts is written back into
// the layout.
#pragma once

#include <cstdint>

#include "label_formats.h"
#include "model/view_records.h"
#include "platform/win_types.h"

namespace pbx {

// What the label page shows and edits: the format record (measurements in
// thousandths of an inch), the main table, the option bit 0x4 (labels
// filled down the columns first), the page setup and the column number.
struct LabelPage {
    asst::LabelFormatRecord format;
    uint16_t table = 0;
    uint16_t options = 0;
    HGLOBAL pageSetup = nullptr;
    uint16_t columnNumber = 0;
};
inline constexpr uint16_t kLabelPageDownFirst = 0x4;

// The label page run in the setup dialog over `page`; IDOK once the page
// has checked the geometry the user accepted, IDCANCEL otherwise. The
// assistants install it; without one the setup changes nothing.
using LabelPageRunner = int (*)(HWND owner, LabelPage* page);
void InstallLabelPage(LabelPageRunner runner);

// The label page filled from `layout` (what the dialog shows first).
LabelPage LabelPageFromLayout(const views::LayoutRecord& layout);
// Runs the setup over `layout`; IDOK when the page's values were applied.
int MailLabelSetupRun(views::LayoutRecord* layout);

}  // namespace pbx
