// The mailing-label setup: layout geometry to the label page and back.
#include "label_setup.h"

#include "layout/layouts.h"
#include "layout/units.h"
#include "platform/win_dialogs.h"
#include "view_context.h"

namespace pbx {
namespace {

using namespace views;

LabelPageRunner& Runner() {
    static LabelPageRunner runner = nullptr;
    return runner;
}

constexpr uint16_t kKindDownFirst = 0x4;
// The labels start at the margins the setup gives, not the printer's.
constexpr uint16_t kKindOwnMargins = kKindPageGiven;
// The left edge of the label area lies this far right of the given margin.
constexpr int32_t kLeftEdge = 3200;

// Layout units (1/16 twip) in thousandths of an inch.
int32_t MilliInches(int32_t units) { return static_cast<int32_t>(int64_t{(units + 8) / 16} * 1000 / 1440); }
int32_t Units(int32_t milliInches) { return UnitsFromThousandths(milliInches, kUnitInches); }

void Apply(LayoutRecord* l, const LabelPage& page) {
    const bool newSetup = l->printerSettings != page.pageSetup;
    l->printerSettings = page.pageSetup;
    if (l->root && page.table && page.table != l->root->code) l->root->code = page.table;
    if (page.columnNumber != l->repeatColumns) l->repeatColumns = page.columnNumber;
    l->kind = static_cast<uint16_t>((page.options & kLabelPageDownFirst) ? l->kind | kKindDownFirst
                                                                          : l->kind & ~kKindDownFirst);
    const asst::LabelFormatRecord& f = page.format;
    if (f.pageMargins == 1) {
        l->kind |= kKindOwnMargins;
        LRect area;
        area.top = Units(f.topMargin);
        area.left = Units(f.leftMargin) + kLeftEdge;
        area.right = area.left + (Units(f.columnGap) + Units(f.width)) * f.columns;
        area.bottom = area.top + (Units(f.rowGap) + Units(f.height)) * f.rows;
        l->page = area;
        l->printable = area;
    } else {
        l->kind = static_cast<uint16_t>(l->kind & ~kKindOwnMargins);
    }
    // The page is taken from the setup again when the labels' area or the
    // setup changed; otherwise the paper and margins stay as they are.
    if (newSetup || f.pageMargins == 1) LayoutApplyPageSetup(l);
}

}  // namespace

void InstallLabelPage(LabelPageRunner runner) { Runner() = runner; }

LabelPage LabelPageFromLayout(const LayoutRecord& l) {
    LabelPage page;
    asst::LabelFormatRecord& f = page.format;
    f.unit = kUnitInches;
    f.height = MilliInches(l.labelSize[1]);
    f.width = MilliInches(l.labelSize[0]);
    f.topMargin = MilliInches(l.content.top - l.page.top);
    f.leftMargin = MilliInches(l.content.left - l.page.left);
    f.rowGap = MilliInches(l.labelGaps[1]);
    f.columnGap = MilliInches(l.labelGaps[0]);
    const int32_t pitch = l.labelGaps[1] + l.labelSize[1];
    f.rows = static_cast<uint16_t>(pitch > 0 ? (l.content.bottom - l.content.top + l.labelGaps[1]) / pitch : 0);
    f.columns = static_cast<uint16_t>(l.repeatColumns + 1);
    f.pageMargins = (l.kind & kKindOwnMargins) ? 1 : 0;
    page.options = (l.kind & kKindDownFirst) ? kLabelPageDownFirst : 0;
    page.table = l.root ? l.root->code : 0;
    page.pageSetup = l.printerSettings;
    page.columnNumber = l.repeatColumns;
    return page;
}

int MailLabelSetupRun(LayoutRecord* l) {
    if (!l || !Runner()) return IDCANCEL;
    LabelPage page = LabelPageFromLayout(*l);
    if (Runner()(app::AppGetOwnerWindow(), &page) != IDOK) return IDCANCEL;
    // The page's first count is the number of columns; the layout keeps one less.
    page.columnNumber = static_cast<uint16_t>(page.format.columns ? page.format.columns - 1 : 0);
    Apply(l, page);
    return IDOK;
}

}  // namespace pbx
