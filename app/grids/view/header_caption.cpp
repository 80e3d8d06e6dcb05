// A worksheet heading's caption edited in place: an edit control over the
// pressed heading, Enter storing the typed text as the heading's title and
// Escape dropping it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {
namespace {

// Names of the two window properties through which the edit control finds its pane and the window
// procedure it had before.
constexpr char kCaptionPaneProp[] = "GridCaptionPane";
constexpr char kCaptionProcProp[] = "GridCaptionProc";

// Runs in front of the edit control's own procedure, which is read into own first, so the last
// message can still be passed on after the property is gone.
LRESULT CALLBACK CaptionProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    auto own = reinterpret_cast<WNDPROC>(GetPropA(edit, kCaptionProcProp));
    auto* pane = static_cast<GridHeaderPane*>(GetPropA(edit, kCaptionPaneProp));
    if (message == WM_CHAR && pane && (wparam == '\r' || wparam == 27)) {
        // Closing destroys this window: nothing of it is touched after.
        pane->EndCaptionEdit(wparam == 27);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(edit, kCaptionPaneProp);
        RemovePropA(edit, kCaptionProcProp);
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    }
    // Without the stored procedure, as while the property is not yet set, the system default
    // answers.
    return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
}

}  // namespace

// The pane property goes first, so that messages sent during the destruction find no pane to call.
// The procedure property stays, since CaptionProc still needs it to put the old procedure back.
// The window may already have gone with its parent, hence the IsWindow test.
GridHeaderPane::~GridHeaderPane() {
    if (caption_ && IsWindow(caption_)) {
        RemovePropA(caption_, kCaptionPaneProp);
        DestroyWindow(caption_);
    }
}

// Answers true when an edit is open at the end, including one that was open already. The pressed
// position must stand on a field column, and a cell edit that refuses to end stops it.
bool GridHeaderPane::BeginCaptionEdit() {
    if (caption_) return true;
    if (!axis_ || !press_ || press_->AtEnd()) return false;
    grid::GridItem* item = axis_->ItemAt(*press_);
    if (!item || !item->IsFieldColumn()) return false;
    if (!owner_->EndCellEdit(false)) return false;
    grid::PositionPair pair;
    pair.Set(press_.get(), press_.get());
    RECT twips{};
    if (!RangeRect(nullptr, pair, &twips)) return false;
    // Twips per pixel, at least 1 because it divides below: at 15, a right edge of 1080 twips lies
    // 72 pixels into the pane.
    const int px = std::max(1, owner_->PixelTwips());
    const RECT& own = Rect();
    const RECT box{own.left + twips.left / px, own.top + twips.top / px, own.left + twips.right / px,
                   own.top + twips.bottom / px};
    const std::optional<std::string>* title = item->GetTitle();
    const std::string text = title && *title ? **title : std::string();
    HWND edit = CreateWindowExA(0, "EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, box.left,
                                box.top, box.right - box.left, box.bottom - box.top, owner_->HostWindow(), nullptr,
                                nullptr, nullptr);
    if (!edit) return false;
    SetPropA(edit, kCaptionPaneProp, this);
    const LONG_PTR previous = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CaptionProc));
    SetPropA(edit, kCaptionProcProp, reinterpret_cast<HANDLE>(previous));
    caption_ = edit;
    // A copy, so that a later press moving press_ does not change which heading gets the title.
    captionAt_ = press_->Clone();
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    if (app::TraceEnabled()) app::Trace("grid caption edit begun %u", captionAt_->Index());
    return true;
}

bool GridHeaderPane::EndCaptionEdit(bool cancel) {
    if (!caption_) return true;
    HWND edit = caption_;
    // Cleared before anything else, so a nested call returns at once instead of ending the same
    // edit twice.
    caption_ = nullptr;
    if (!cancel && captionAt_ && !captionAt_->AtEnd())
        if (grid::GridItem* item = axis_->ItemAt(*captionAt_)) {
            // One more than the length for the terminator: an empty caption still gets a buffer of
            // one character.
            std::vector<char> typed(static_cast<size_t>(std::max(0, GetWindowTextLengthA(edit))) + 1, '\0');
            GetWindowTextA(edit, typed.data(), static_cast<int>(typed.size()));
            const std::optional<std::string>* title = item->GetTitle();
            // Text equal to the stored title starts no change on the owner.
            const bool same = title && *title && **title == typed.data();
            if (!same) {
                owner_->BeginChange();
                item->SetTitle(typed.data());
            }
        }
    captionAt_.reset();
    RemovePropA(edit, kCaptionPaneProp);
    DestroyWindow(edit);
    // The heading shows its caption in both headers of the axis.
    axis_->selection.Set(nullptr, nullptr);
    InvalidateRect(owner_->HostWindow(), nullptr, TRUE);
    SetFocus(owner_->HostWindow());
    if (app::TraceEnabled()) app::Trace("grid caption edit ended%s", cancel ? " cancelled" : "");
    return true;
}

}  // namespace gridview
