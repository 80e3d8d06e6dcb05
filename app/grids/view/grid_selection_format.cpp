// The formats of the grid's selection over both axes, and the status text
// that names what is selected.
#include <string>

#include "grid_items.h"
#include "grid_view.h"
#include "selection_formats.h"

namespace gridview {
namespace {

// The longest selection text the status bar takes.
constexpr size_t kStatusTextLimit = 127;

bool HasSelection(const grid::GridPart* part) { return part && !part->selection.Empty(); }

// The downcast rests on the type code alone. An item with another code gives null, which both
// users of this helper take as "skip this item".
grid::CrosstabHeading* AsHeading(grid::GridItem& item) {
    return item.TypeCode() == grid::kCodeCrosstabHeading ? static_cast<grid::CrosstabHeading*>(&item) : nullptr;
}

}  // namespace

// One set of results runs through both gathers, so the row axis starts from what the column axis
// left in `common` and `font`. The mask and the display types stay local and are not handed back.
bool GridView::GetSelectionFormat(grid::CellFormat& common, grid::FontMask& font, uint16_t request) {
    if (!ColumnAxis() || !RowAxis() || !GridBodyPart()) return false;
    uint16_t mask = static_cast<uint16_t>((request & ~grid::kChangeHeading) | grid::kChangeFirst);
    uint16_t displayTypes = 0;
    // With nothing selected, the column axis' body format stands for the whole grid;
    // ApplySelectionFormat changes that same format in this case.
    if (!HasSelection(ColumnAxis()) && !HasSelection(RowAxis())) {
        ColumnAxis()->bodyFormat.GatherCommon(common, font, displayTypes, &mask, -1, -1);
        return true;
    }
    grid::GatherFormatOfSelection(*ColumnAxis(), common, font, displayTypes, &mask);
    grid::GatherFormatOfSelection(*RowAxis(), common, font, displayTypes, &mask);
    return true;
}

bool GridView::ApplySelectionFormat(const grid::CellFormat& source, const grid::FontMask& font, uint16_t mask) {
    if (!ColumnAxis() || !RowAxis() || !GridBodyPart()) return false;
    // The formats as they were can be taken back.
    BeginChange();
    // This path formats cells, not headings: a mask of kChangeHeading alone becomes kChangeBody
    // alone.
    const uint16_t change = static_cast<uint16_t>((mask & ~grid::kChangeHeading) | grid::kChangeBody);
    // Null when the body is not a worksheet's; the calls below then get no body, and AutoFit no
    // overrides.
    auto* body = dynamic_cast<grid::WorksheetBody*>(GridBodyPart());
    if (!HasSelection(ColumnAxis()) && !HasSelection(RowAxis())) {
        ColumnAxis()->bodyFormat.ApplyChange(source, font, change, 0);
    } else {
        // Each axis is formatted with the other as its partner, and the flag tells which is the
        // column axis. Both calls get the same formatStamp_.
        grid::ApplyFormatToSelection(*ColumnAxis(), {RowAxis(), body, true}, formatStamp_, source, font, change);
        grid::ApplyFormatToSelection(*RowAxis(), {ColumnAxis(), body, false}, formatStamp_, source, font, change);
    }
    // A larger font makes the rows taller at once.
    RowAxis()->AutoFit(ColumnAxis(), body ? &body->overrides : nullptr);
    // InvalidateRect with a null window would repaint every window on the screen, hence the test.
    if (HostWindow()) InvalidateRect(HostWindow(), nullptr, TRUE);
    return true;
}

bool GridView::StatusText(std::string* text, bool preview) {
    text->clear();
    if (!ColumnAxis() || !RowAxis() || !GridBodyPart() || preview) return false;
    const bool columns = HasSelection(ColumnAxis()), rows = HasSelection(RowAxis());
    // Equal means neither axis or both have a selection, and the text can describe only one.
    // `text` was cleared first, so it is empty on each false return.
    if (columns == rows) return false;
    grid::GridPart& part = columns ? *ColumnAxis() : *RowAxis();
    // Records name nothing; crosstab axes are described by their headings.
    if (part.TypeCode() != grid::kCodeListPart) return false;
    *text = grid::SelectionText(part);
    if (text->size() > kStatusTextLimit) text->resize(kStatusTextLimit);
    return true;
}

// Both axes feed the same `value` and `any`. Items that are not headings, or headings without a
// summary kind, give no answer.
bool GridView::GetPartValue(uint16_t* value, bool which) {
    if (!IsCrosstab() || !ColumnAxis() || !RowAxis()) return false;
    bool any = false;
    const auto kind = [which](grid::GridItem& item, uint16_t* v) {
        grid::CrosstabHeading* heading = AsHeading(item);
        int k = 0;
        if (!heading || !heading->SummaryKind(&k, which)) return false;
        *v = static_cast<uint16_t>(k);
        return true;
    };
    grid::CommonAnswerOfSelectedItems(*ColumnAxis(), kind, value, &any);
    grid::CommonAnswerOfSelectedItems(*RowAxis(), kind, value, &any);
    return any;
}

// The result tells whether a selected heading was reached, not whether its kind changed.
bool GridView::SetPartValue(int value, bool toggle) {
    if (!IsCrosstab() || !ColumnAxis() || !RowAxis()) return false;
    bool any = false;
    const auto give = [&](grid::GridItem& item) {
        if (grid::CrosstabHeading* heading = AsHeading(item)) {
            heading->SetSummaryKind(value, toggle);
            any = true;
        }
    };
    grid::ForEachSelectedItem(*ColumnAxis(), give);
    grid::ForEachSelectedItem(*RowAxis(), give);
    if (any && HostWindow()) InvalidateRect(HostWindow(), nullptr, TRUE);
    return any;
}

}  // namespace gridview
