// What the status bar reads of the current layout's page and measurement
// unit and of the program's face table, and the zoom it sets.
#include "browse_commit.h"
#include "browse_state.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "view_context.h"
#include "status_view_source.h"

namespace browse {

namespace {
// The high four bits of the unit word: 0 for centimetres.
constexpr uint16_t kUnitGroup = 0xF000;
}  // namespace

// Positions are shown from the page's top-left corner.
POINT BrowseStatusSource::PaperOrigin() {
    const views::LayoutRecord* layout = CurrentLayout();
    return layout ? POINT{layout->page.left, layout->page.top} : POINT{0, 0};
}

bool BrowseStatusSource::RulerInInches() {
    const views::LayoutRecord* layout = CurrentLayout();
    return !layout || (layout->unitCode & kUnitGroup) != 0;
}

std::string BrowseStatusSource::FontFaceName(int index) {
    const char* name = views::FontFaceName(index);
    return name ? name : "";
}

int BrowseStatusSource::FontFindFace(const std::string& name) { return views::FontFindFace(name.c_str()); }

// Zoomed about the middle of the view pane, which stays where it was.
void BrowseStatusSource::SetScale(int scale) {
    HWND pane = app::CurrentView().window;
    if (!pane || scale <= 0) return;
    RECT client{};
    GetClientRect(pane, &client);
    views::ViewZoomAtPoint(static_cast<uint32_t>(scale), POINT{(client.right - client.left) / 2,
                                                               (client.bottom - client.top) / 2});
}

bool BrowseStatusSource::CommitCurrentRecord() { return CommitCurrent(1, 0) != 0; }

}  // namespace browse
