/*
 * Three steps around browsing a record: storing its edit, turning a formula's value into text, and
 * returning from find mode to browsing. They work on the current view, row and browse state rather
 * than on a view passed in; the formula text alone depends just on the code and row given to it.
 */
#include "browse_commit.h"

#include <cstdio>
#include <cstring>

#include "current_record.h"
#include "expr_types.h"
#include "formats/calc_eval.h"
#include "formats/display_format.h"
#include "formula_block.h"
#include "neighbours.h"
#include "rec_navigation.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"

namespace browse {

int CommitCurrent(int flag, int mode) {
    const bool find = InFindMode();
    const int result = app::RecCommitCurrent(flag, mode);
    // A find request is not a record, so in find mode the core's answer stands and RowCommit is
    // not reached.
    if (!result || find) return result;
    // The core commits through its summary step only; a plain pending edit
    // is written here so that leaving a record never loses what was typed.
    uint16_t flags = 0;
    Row* row = CurrentRow();
    // Read before RowCommit, because the result 2 depends on the row being new here and no longer
    // new afterwards.
    const bool wasNew = row && app::RecIsMainNew(row);
    if (!app::Neighbour().records->RowCommit(&flags)) return 0;
    return wasNew && row && !app::RecIsMainNew(row) ? 2 : result;
}

std::string FormulaText(const uint8_t* code, Row* row, const FieldRecord*) {
    uint8_t value[512] = {};
    // Byte 0 is a status byte whose high bit means no usable value; the value itself starts at
    // byte 1, unaligned, hence the memcpy calls below.
    if (!records::CalcEvalIntoBuffer(code, row, value, sizeof value) || (value[0] & 0x80)) return std::string();
    char text[sizeof value] = {};
    switch (schema::FormulaResultType(code) & 0xFFFF) {
        case kValueNumber: {
            double d = 0;
            std::memcpy(&d, value + 1, sizeof d);
            // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3, not
            // 0.30000000000000004.
            std::snprintf(text, sizeof text, "%.15g", d);
            break;
        }
        case kValueDate: {
            uint32_t day = 0;
            std::memcpy(&day, value + 1, sizeof day);
            records::FmtFormatDate(text, sizeof text, day, records::FmtNone());
            break;
        }
        case kValueTime: {
            uint32_t time = 0;
            std::memcpy(&time, value + 1, sizeof time);
            records::FmtFormatTime(text, sizeof text, time, records::FmtNone());
            break;
        }
        case kValueBoolean: {
            int16_t b = 0;
            std::memcpy(&b, value + 1, sizeof b);
            std::snprintf(text, sizeof text, "%s", b ? "Yes" : "No");
            break;
        }
        case kValueMemo: {
            // A memo arrives as a global memory handle that this code must free. The text is
            // copied out first and returned directly, so the 512-byte buffer does not cut it.
            HGLOBAL h = nullptr;
            std::memcpy(&h, value + 1, sizeof h);
            std::string memo;
            if (const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
                memo = p;
                GlobalUnlock(h);
            }
            if (h) GlobalFree(h);
            return memo;
        }
        default:
            std::snprintf(text, sizeof text, "%s", reinterpret_cast<const char*>(value + 1));
            break;
    }
    return text;
}

void LeaveFindModeAfterRun() {
    views::ViewInstance* v = CurrentInstance();
    if (!v || (v->mode & views::kViewModeFind)) return;   // the find did not run: find mode stays
    app::ViewEndRecordState();
    BrowseState* b = CurrentBrowse();
    if (b && (b->savedMode & views::kViewModePreview)) v->mode |= views::kViewModePreview;
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetCurrentRow(CurrentRow(), true);
    // -1 stands for no record to show, when there is no row or its main record is empty.
    ViewSetPendingRecord(CurrentRow() && !app::RecIsMainEmpty(CurrentRow()) ? 1 : -1);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    // Comes last so that the icon bar gets the mode with the preview bit already restored.
    app::Neighbour().views->IconBarSetContext(v->mode);
}

}  // namespace browse
