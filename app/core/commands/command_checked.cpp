// The check-mark (pushed) state of commands: a table over the ids that can
// show one; every other id is unchecked.
#include <cstdint>

#include "command_enabling.h"
#include "command_handlers.h"
#include "command_queries.h"
#include "command_state.h"
#include "document_records.h"
#include "view_modes.h"
#include "platform/afx/afxext.h"

namespace app {
namespace {

// The chart engine's value of a property; unset counts as 0.
int32_t ChartValueOrZero(int property) {
    int32_t value = 0;
    CmdQueries().ChartPropertyValue(property, &value);
    return value;
}

// Docked at one side and not floating.
int DockedAt(uint32_t alignment) {
    CommandQueries& q = CmdQueries();
    return (q.ToolBarAlignment() & alignment) && !q.ToolBarFloating();
}

bool RecordViewInDesign(const CommandContext& c) { return c.view && c.Records() && c.Design(); }

// 4510 header, 4511 footer: the area that holds it is not empty.
int AreaChecked(const CommandContext& c, bool footer) {
    CommandQueries& q = CmdQueries();
    if (!c.view || !c.Design() || !c.layout) return 0;
    const bool split = (c.kind & 0x0002) ||
                       ((c.kind & 0x0001) && !c.CrosstabGridOption() && q.AreaSelector(c.instance) == 1);
    const int area = (split ? 2 : 0) + (footer ? 1 : 0);
    return q.LayoutAreaNotEmpty(c.layout, area);
}

int ChartChecked(uint32_t id) {
    constexpr int kStacked[] = {1284, 1285, 1286};
    switch (id) {
    case 4260: {
        int32_t sum = 0;
        for (int property : kStacked) sum += ChartValueOrZero(property);
        return ChartValueOrZero(1303) == -sum;
    }
    case 4261: case 4262: case 4263: case 4270: {
        const int property = id == 4261 ? 1284 : id == 4262 ? 1286 : id == 4263 ? 1285 : 1303;
        int32_t value = 0;
        return CmdQueries().ChartPropertyValue(property, &value) && value != 0;
    }
    case 4264: case 4265: case 4266: case 4267: return ChartValueOrZero(1291) == static_cast<int32_t>(id - 4264);
    case 4268: return ChartValueOrZero(73) == 0;
    case 4271: return ChartValueOrZero(73) == 1;
    case 4269: return ChartValueOrZero(73) == 2;
    default: return 0;
    }
}

}  // namespace

int IsCommandChecked(uint32_t id) {
    const CommandContext c = MakeCommandContext();
    CommandQueries& q = CmdQueries();
    if (id >= 4260 && id <= 4271) return ChartChecked(id);
    // The Views menu's entries: the one of the view the window shows, as the
    // entry checks itself when its menu list updates the states.
    if (id >= kCmdFirstViewNumber && id <= kCmdLastViewNumber)
        return c.view && c.document && q.IsCurrentViewNumber(c.document, id - kCmdFirstViewNumber);
    switch (id) {
    case 1043: return DockedAt(CBRS_ALIGN_LEFT);
    case 1044: return DockedAt(CBRS_ALIGN_RIGHT);
    case 1045: return DockedAt(CBRS_ALIGN_TOP);
    case 1046: return DockedAt(CBRS_ALIGN_BOTTOM);
    case 1047: return q.ToolBarFloating();
    case 1330: return RecordViewInDesign(c) && c.Option(0x0001);
    // The bars are the program's, shown or hidden for every document: the
    // check is what the user sees.
    case 1529: return q.StatusBarShown();
    case 1530: return q.ToolBarVisible();
    case 1531: return c.view && c.instance && c.document && !c.DocFlag(0x0100);
    case 1538: return q.IconBarIsMainBarVisible();
    case 1542: return q.IconBarIsBarVisible(0);
    case 1543: return q.IconBarIsBarVisible(1);
    case 3405: return RecordViewInDesign(c) && c.Option(0x0080);
    case 4321: return RecordViewInDesign(c) && !c.Blocked() && !c.Preview();
    case 4322: return c.view && c.Records() && !c.Design() && !c.Preview();
    case 4324: case 4349:
        if (!c.view || !c.Records()) return 0;
        return c.Design() ? c.Option(0x0002) : c.Preview();
    case 4331: return RecordViewInDesign(c) && c.Option(0x0100) && !GridKind(c);
    // An item the program cannot run shows no state it could change: the
    // grid option is kept but nothing toggles it here.
    case 4335: return CommandHasHandler(4335) && RecordViewInDesign(c) && c.Option(0x0800) && !GridKind(c);
    case 4341:
        return c.view && (c.Design() || c.Grid()) && c.layout && !c.CrosstabGridOption() && !c.Worksheet();
    case 4342: return c.view && c.Mode(kModeDesign | kModeGrid) && !c.Preview() && q.FieldListVisible(c.instance);
    // Part labels belong to reports, the only views where the item is
    // offered; elsewhere the option is kept without a mark.
    case 4343:
        return c.view && c.Records() && (c.Design() || c.Find()) && c.Option(0x0200) && c.KindProper() == 32;
    case 4346: return RecordViewInDesign(c) && q.StatusBarFlags() != 0 && !GridKind(c);
    case 4505: return RecordViewInDesign(c) && c.Mode(kModeTabOrder);
    case 4510: return AreaChecked(c, false);
    case 4511: return AreaChecked(c, true);
    case 4512: return c.view && c.layout && c.Kind(0x0002);
    case 4527: return RecordViewInDesign(c) && !c.Blocked() && !c.TabDesign() && c.Kind(0x0001);
    case 4618:
        return q.SelectedCount(c.layout) == 1 && c.view && c.Design() && q.FirstSelectedInTabOrder(c.layout) &&
               q.FirstSelectedType(c.layout) == 18;
    case 5539: case 5540: case 5541: case 5542: {
        if (!RecordViewInDesign(c) || c.Blocked()) return 0;
        const int message = id == 5539 ? 47 : id == 5540 ? 50 : id == 5541 ? 51 : 52;
        if (q.SelectionAnswers(c.layout, message)) return 1;
        return id == 5542 && c.layout && q.ActivePartMeasure(c.layout) != 0;
    }
    case 5549:
        if (!c.view || c.Preview()) return 0;
        if (c.Kind(0x0800)) return q.DesignPaneObject(c.instance, 1);
        return c.Design() && q.DesignPaneObject(c.instance, 0);
    default: return 0;
    }
}

}  // namespace app
