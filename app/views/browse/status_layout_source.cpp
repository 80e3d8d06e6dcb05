// What the status bar reads of the current layout's page and measurement
// unit, and of the program's face table.
#include "browse_state.h"
#include "pane/fonts.h"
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

}  // namespace browse
