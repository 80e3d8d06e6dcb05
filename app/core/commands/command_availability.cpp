// The availability table: for each command id the program knows, the
// condition under which it may run now. Conditions are tested in the order
// written; the first that fails answers no.
#include <cstdint>
#include <initializer_list>

#include "command_queries.h"
#include "command_state.h"
#include "document_records.h"
#include "program_scripts.h"

namespace app {
namespace {

// Kinds are bit sets: 272 is 0x0110, so a form letter carries the form bit 0x0010 plus 0x0100, and
// 16416 is 0x4020, the report bit 0x0020 plus 0x4000. Comparing KindProper() with a constant asks
// for exactly that kind, while a test of a single bit can also hold for the wider one.
constexpr uint32_t kKindForm = 16;
constexpr uint32_t kKindReport = 32;
constexpr uint32_t kKindFormLetter = 272;
constexpr uint32_t kKindChart = 16416;
// The rules that use this ask for a count below it, so with 99 views one more may be made and with
// 100 none.
constexpr uint32_t kMaxViews = 100;

// False as well when the records are missing, so a rule written !Chart(c) lets a context without
// records through.
bool Chart(const CommandContext& c) { return c.Records() && c.KindProper() == kKindChart; }
bool FormLetter(const CommandContext& c) { return c.Records() && c.KindProper() == kKindFormLetter; }
// "view in design (with the records)": design is tested only when both
// records are present.
bool ViewInDesign(const CommandContext& c) { return c.view && (!c.Records() || c.Design()); }
// Many rows read "ViewWithRecords(c) ? test : 1": the test restricts the command only when a view
// and its records exist, and otherwise the command is available.
bool ViewWithRecords(const CommandContext& c) { return c.view && c.Records(); }

// 4201 undo, 4202 cut, 4203 copy.
int EditRule(uint32_t id, const CommandContext& c) {
    CommandQueries& q = CmdQueries();
    // Undo and cut end here for a grid kind in preview; copy goes on to the branches below, where
    // c.Grid() in preview refuses it as well.
    if (id != 4203 && GridKind(c) && c.Preview()) return 0;
    // A worksheet cuts what its grid has selected, or the text in edit.
    if (id == 4202 && GridKind(c) && c.Browse()) return !c.Find() && q.GridQueryCommand(id) != 0;
    // Three branches follow: a grid, then neither grid nor browse (in effect design), then browse
    // with no field in edit. What none of them settles, such as browse with a field in edit, falls
    // through to the object query at the end.
    if (c.Grid()) {
        if (c.Preview()) return 0;
        // Undo is let past this test, so a crosstab with the grid option can still have a change
        // taken back though it neither cuts nor copies.
        if (id != 4201 && c.Crosstab() && c.CrosstabGridOption()) return 0;
        // Copy is settled here without asking an object, so below this line the grid branch deals
        // with undo and cut only.
        if (id == 4203) return 1;
        // A worksheet's change of its columns can be taken back.
        if (id == 4201 && GridKind(c) && q.GridQueryCommand(id)) return 1;
    } else if (!c.Browse()) {
        if (!c.Design()) return 0;
        if (q.ViewIsChartSelected() && q.SelectedChartActive()) return 0;
        // A field in edit takes over all three commands: its object decides, and neither the
        // selection nor the design undo is looked at.
        if (q.FieldInEdit(c.instance)) return q.ObjQueryCommand(id, c.instance) ? 1 : 0;
        // In design any undo kind but 0 will do; browse and grids accept kind 4 alone.
        if (id == 4201) return q.UndoKind(c.instance) != 0;
        return q.SelectedCount(c.layout) > 0;
    } else if (!q.FieldInEdit(c.instance)) {
        // With no field in edit in browse there is no text to cut, so 4202 is refused, while copy
        // needs just that no find is open.
        if (id == 4203) return !c.Find();
        if (id == 4202) return 0;
        return q.UndoKind(c.instance) == 4;
    }
    if (q.ObjQueryCommand(id, c.instance)) return 1;
    // Second chance for undo after the object has declined; a cut that the object declined ends as
    // 0 here.
    return id == 4201 && q.UndoKind(c.instance) == 4;
}

// 4204 paste, 4205, 4206, 4207, 4211.
int PasteRule(uint32_t id, const CommandContext& c) {
    CommandQueries& q = CmdQueries();
    if (!c.view || c.TabDesign()) return 0;
    // The object is asked before the switch, and its yes settles any of the five ids. The cases
    // below matter after a no, and 4206, which has no case, then gets 0.
    if (q.ObjQueryCommand(id, c.instance)) return 1;
    switch (id) {
    case 4204:
        // A worksheet in browse pastes a table at its current cell.
        if (GridKind(c)) return c.Browse() && !c.Find() && q.GridQueryCommand(id) != 0;
        // With a current field object the paste is that object's affair, and it has already said
        // no above; the clipboard is consulted only when there is none.
        return c.Design() && !q.HasCurrentFieldObject(c.instance) && q.ClipboardOffersPaste();
    case 4205: {
        if (c.Find()) return 0;
        if (c.Design()) return 1;
        const uint32_t k = c.KindProper();
        // Outside design these kinds refuse 4205, but only when the records are there to tell the
        // kind; without them the layout and preview test below decides.
        if (c.Records() && (k == kKindForm || k == kKindFormLetter || k == 64)) return 0;
        return c.layout && !c.Preview();
    }
    case 4207: return !GridKind(c) && ViewInDesign(c);
    // A worksheet clears its selected cells, columns or records.
    case 4211: return GridKind(c) && c.Browse() && !c.Find() && q.GridQueryCommand(id) != 0;
    default: return 0;
    }
}

// Zoom: 4326 smaller, 4328 larger, 4350-4355 a step of the table.
int ZoomRule(uint32_t id, const CommandContext& c) {
    CommandQueries& q = CmdQueries();
    if (!c.view) return 0;
    // Browse has a zoom only in its preview; the other modes are sorted out by the two tests that
    // follow.
    if (c.Browse() && !c.Preview()) return 0;
    if (c.Find() || c.InPlace()) return 0;
    if (c.Design() && GridKind(c)) return 0;
    const int scale = q.ViewScale(c.instance);
    // The ends of the step table switch their own direction off: at the scale of step 0 smaller is
    // refused, at that of step 5 larger is.
    if (id == 4326) return scale != ViewZoomStep(0);
    if (id == 4328) return scale != ViewZoomStep(5);
    // The id picks the step: 4350 gives step 0 and 4353 gives step 3. The step already in force is
    // refused, so choosing a step is offered only when it would change the scale.
    return ViewZoomStep(static_cast<int>(id) - 4350) != scale;
}

// 1995-1997, 2000-2005: the machine switch 2 itself.
int MachineSwitch2() { return (CmdQueries().MachineSwitches() & 2) ? 2 : 0; }

// The four group functions share one contract: listed comes in true and is cleared only when the
// id is not theirs. A 0 with listed still true is therefore a real refusal, not an unknown id.
int FrameFileWindow(uint32_t id, const CommandContext& c, bool* listed) {
    CommandQueries& q = CmdQueries();
    switch (id) {
    case 799: return c.view && c.layout;
    case 850:
        // The object is asked about 6000, not about 850 itself; the two ids must not be taken for
        // one another when the object's answers change.
        return c.view && !c.Blocked() && q.HasMacroTable(c.document) && c.Design() &&
               q.SelectedCount(c.layout) > 0 && q.ObjQueryCommand(6000, c.instance) != 0;
    case 851:
        return c.view && c.Records() && c.Browse() && !c.Find() && !q.MacroListEmpty(c.document) &&
               !(c.Crosstab() && c.CrosstabGridOption());
    case 853: case 854: case 855: case 856: case 5538: case 5543: case 5544:
        if (!c.view || c.Find() || c.Blocked() || c.TabDesign() || !c.layout) return 0;
        // Design with nothing selected passes without a query. With a selection, or outside
        // design, the object must accept the id.
        return (c.Design() && q.SelectedCount(c.layout) == 0) || q.ObjQueryCommand(id, c.instance) != 0;
    case 857: case 1013: return ViewWithRecords(c) ? !c.Blocked() : 1;
    case 869: return c.view && c.layout && c.Embedded();
    // Print Again (1016) prints as 1011 does: only a view can be printed.
    case 941: case 1011: case 1016: case 1017:
        if (!c.view || c.Find()) return 0;
        return !c.Grid() || !c.InPlace();
    case 942: case 1015: case 3403: return c.view;
    case 1001: case 1002: return ViewWithRecords(c) ? !c.Embedded() && !c.Find() : 1;
    // A document made over a table counts as unchanged until it is changed
    // (closing it asks nothing), but it has no file yet: Save writes one.
    case 1003:
        // Any one of three grounds offers the command: a changed document, a document with no file
        // on disk yet, or an embedded one with its records. An unchanged document that is on disk
        // and not embedded is refused.
        return c.view && !c.Find() &&
               (q.DocumentChanged(c.document) || (c.document && !q.DocumentOnDisk(c.document)) ||
                (c.Records() && c.Embedded()));
    case 1004: return c.view && !c.Find();
    // The && binds tighter than the ?:, so the whole conjunction is the condition: 0 needs a view
    // with records that is also in find or embedded, and everything else gives 1.
    case 1005: return ViewWithRecords(c) && (c.Find() || c.Embedded()) ? 0 : 1;
    // In place this is still allowed when the launch state is 2; 1009 below makes no such
    // exception.
    case 1008: return c.view && !c.Blocked() && !c.Find() && (!c.InPlace() || q.LaunchState() == 2);
    case 1009: return c.view && !c.Blocked() && !c.Find() && !c.InPlace();
    case 1010: return ViewInDesign(c) && !c.Find() && !c.Preview() && !c.TabDesign();
    case 1012: return c.view && !c.Blocked() && !c.Find() && !c.Browse();
    case 1014: case 4321: return c.view && !c.Blocked() && !c.InPlace();
    case 1020: return c.view && c.document;
    case 1029: return c.view && q.UserHasDesignRight(c.document, c.layout);
    case 1030: case 1040: return ViewWithRecords(c) && c.Find() ? 0 : 1;
    case 1035: case 1036: {
        if (!c.layout || (ViewWithRecords(c) && c.Find()) || !c.document) return 0;
        // Both routing commands need a next step; 1036 needs in addition that the routing has not
        // started, so on a started route only 1035 remains.
        if (!q.RoutingHasNextStep(c.document)) return 0;
        return id == 1035 || q.RoutingNotStarted(c.document);
    }
    case 1037: return ViewWithRecords(c) && c.Browse() && !c.Find();
    case 1061:
        if (!c.view || c.Find() || !c.layout || !c.document) return 0;
        // A chart's kind 0x4020 contains the 0x0020 bit, so it has to be ruled out by its own
        // test.
        return (c.Kind(0x0020) || c.Worksheet() || c.Kind(0x0010)) && !Chart(c);
    case 1062: case 1064: return q.InternetLibraryBinds();
    case 1063: return c.layout && c.document && q.InternetLibraryBinds();
    case 1210: return c.view && !c.Blocked() && !c.TabDesign() && !c.Find() && !c.InPlace();
    case 1279: case 1359:
        return c.view && c.layout && !(c.instance && c.Find()) && c.document && !c.InPlace();
    case 1330: case 4331: case 4335:
        // 6144 is 0x1800 and 2048 is 0x0800, the bits other rows test with masks; here the whole
        // kind is compared, so a kind with a further bit set would pass.
        return ViewInDesign(c) && !c.Blocked() && c.KindProper() != 6144 && c.KindProper() != 2048;
    case 1529: case 1542: case 5546: return ViewWithRecords(c) && c.Embedded() ? !c.InPlace() : 1;
    case 1530: case 1532: return c.layout && q.DesignAccess(c.layout) && !c.InPlace();
    case 1531: return c.view && !c.Blocked() && c.layout && q.DesignAccess(c.layout) && !c.InPlace();
    case 1539: case 1540: return c.view && !c.Preview() && !c.InPlace();
    case 1543:
        // A visible bar answers yes before the view is looked at at all; the design conditions
        // count only while the bar is not visible.
        if (q.IconBarIsBarVisible(1)) return 1;
        return ViewInDesign(c) && !c.Find() && !c.Preview() && !c.TabDesign() && !GridKind(c);
    case 1620: return ViewWithRecords(c) && c.InPlace() && !c.Find() && !c.Blocked();
    case 2017: case 2018: case 2019: case 2022: return ProgramScriptFileExists(static_cast<UINT>(id));
    case 1901: case 2015: case 2016: return q.MdiHasActiveChild() && !(ViewWithRecords(c) && c.InPlace());
    case 1995: case 1996: case 1997: case 2000: case 2001: case 2002: case 2003: case 2004: case 2005:
        // The answer is 2 rather than 1 when the switch is on, and AvailabilityRow passes it on
        // unchanged, so an answer has to be read as zero or nonzero.
        return MachineSwitch2();
    // Listed on purpose with a fixed no: AvailabilityRow reports the id as known and refused,
    // which differs from an id no group lists.
    case 2008: return 0;
    case 2010:
        if (!ViewWithRecords(c)) return 1;
        // An embedded document is judged by its first table alone; the find test applies to those
        // that are not embedded.
        if (c.Embedded()) return q.FirstTableHasSql(c.document);
        return !c.Find();
    case 2011: return ViewWithRecords(c) && c.document ? !c.Embedded() : 1;
    case 2012:
        if (!c.document || !c.view) return 0;
        // In design only a worksheet, or a crosstab without the grid option, gets past this line;
        // outside design it has no effect. 4256, 4419, 4420 and 4404 use the same test.
        if (c.Design() && !(c.Worksheet() || (c.Crosstab() && !c.CrosstabGridOption()))) return 0;
        return !Chart(c) && !c.Find();
    case 2013: case 4401: case 4445:
        if (!c.view) return 0;
        if (c.Crosstab()) return !c.CrosstabGridOption();
        return !c.Design() || !c.CrosstabGridOption();
    default:
        if (id >= 1630 && id <= 1638) return 1;
        *listed = false;
        // This 0 is never used as an answer, because the caller drops the result once listed is
        // false.
        return 0;
    }
}

// Edit, paste and zoom ids are handed to their own rules; runs of consecutive ids are matched as
// ranges in the default branch, after the single cases.
int DesignViewRecord(uint32_t id, const CommandContext& c, bool* listed) {
    CommandQueries& q = CmdQueries();
    switch (id) {
    case 3405:
        return ViewInDesign(c) && c.Kind(0x0020) && (q.LayoutDataOptions(c.layout) & 0x4000) &&
               !c.CrosstabGridOption();
    case 3410: case 3411: case 3412: case 3413: case 3414: case 3415: case 3419:
        return ViewWithRecords(c) && c.Design();
    case 3416: case 3417: case 3418: case 3425: return ViewWithRecords(c) && c.Design() && !FormLetter(c);
    case 3424:
        return ViewInDesign(c) && !c.Blocked() && (c.KindProper() == kKindChart || c.KindProper() == kKindReport);
    case 4006:
        if (!c.view || c.Find() || !c.layout || !c.document) return 0;
        // Design and browse have separate conditions: design looks only at document flag 0x0800,
        // while browse also wants a writable document and no preview. Any other mode ends in the 0
        // below.
        if (c.Design()) return !c.DocFlag(0x0800);
        if (c.Browse())
            return !c.Preview() && !q.DocIsReadOnly(c.document) && (!c.DocFlag(0x0200) || c.Embedded()) &&
                   (c.kind & 0x1800) != 0x1800;
        return 0;
    case 4007:
        // The mask asks for both bits at once: a kind with 0x0800 alone gives 0x0800 and passes,
        // one with 0x1800 is refused.
        return ViewWithRecords(c) && c.Browse() && !c.Preview() && !c.Find() && (c.kind & 0x1800) != 0x1800;
    case 4008:
        // Moving fields adds a table to the document.
        return ViewWithRecords(c) && c.Browse() && !c.Preview() && !c.Find() && (c.kind & 0x1800) != 0x1800 &&
               !q.DocIsReadOnly(c.document);
    case 4018:
        if (!(q.MachineSwitches() & 1) || !c.view) return 0;
        if (c.Find() || c.Crosstab() || c.Preview() || Chart(c)) return 0;
        // A form letter is refused in browse only; in design it may have this command.
        return !c.Browse() || !FormLetter(c);
    case 4038:
        return c.view && (!c.Records() || c.Browse()) && !c.Preview() && !c.Find() &&
               q.AnyFieldHasLayoutBit(c.document, 0x08);
    case 4201: case 4202: case 4203: return EditRule(id, c);
    case 4204: case 4205: case 4206: case 4207: case 4211: return PasteRule(id, c);
    case 4208:
        // The order matters: the document must be known to exist before its viewList is read, and
        // the list before its views are counted.
        return ViewInDesign(c) && !c.Find() && !c.Preview() && !c.TabDesign() && c.document &&
               c.document->viewList && q.ViewCount(c.document) < static_cast<int>(kMaxViews) &&
               !c.DocFlag(0x0800);
    // Needs at least two views, so the command is not offered for a document's last one.
    case 4209: return ViewInDesign(c) && !c.Find() && c.document && !c.DocFlag(0x0800) && q.ViewCount(c.document) > 1;
    case 4212: {
        if (c.Crosstab() || q.ViewIsChartSelected() || q.OleClipboardHasObject() || !c.view || c.TabDesign()) return 0;
        if (c.Design() && !c.Worksheet()) return q.ClipHasPasteChoices(1);
        const uint32_t answer = q.CurrentFieldQuery(4212, c.instance);
        // The field's answer also picks the clipboard question: 0 refuses outright, 2 asks for
        // choices with argument 1, and any other nonzero answer asks with argument 0.
        return answer && q.ClipHasPasteChoices(answer == 2 ? 1 : 0);
    }
    case 4213: case 4218:
        if (!c.view || GridKind(c) || q.ViewIsChartSelected()) return 0;
        // Only 4213 has a way in from browse, through the object being edited; 4218 in browse
        // falls to the next line and is refused there unless design holds.
        if (id == 4213 && c.Browse()) return q.EditObjectQuery(4213, c.instance) != 0;
        return c.Design() && !c.TabDesign() && !q.FieldInEdit(c.instance) && !FormLetter(c);
    case 4214:
        if (!c.view || !c.instance) return 0;
        if (!((c.Design() && !c.TabDesign()) || (c.Browse() && !c.Find() && !c.Preview()))) return 0;
        return !GridKind(c) && q.OleServerItemReady();
    case 4217:
        if (!ViewWithRecords(c) || c.TabDesign()) return 0;
        // Design needs exactly one selected object to put the question to; browse asks without
        // counting a selection. The last argument tells the query which of the two it is.
        if (c.Design()) return q.SelectedCount(c.layout) == 1 && q.ObjectAnswersMessage68(c.instance, true);
        return c.Browse() && q.ObjectAnswersMessage68(c.instance, false);
    case 4216:
        // In design it walks the texts of the selected text objects, so it
        // is offered there too, except while the tab order is designed.
        if (!c.view || c.Find() || c.Crosstab() || c.Preview() || c.Blocked() || c.TabDesign()) return 0;
        return !Chart(c) && !FormLetter(c) && !q.DocIsReadOnly(c.document);
    case 4240: case 4241: case 4242: case 4243: case 4244: case 4248: case 4250:
        return ViewInDesign(c) && !c.Blocked() && c.layout && !GridKind(c);
    case 4245: case 4246: case 4247: case 4249:
        return ViewInDesign(c) && !c.Blocked() && c.layout && !GridKind(c) && !FormLetter(c);
    case 4253: case 4443:
        // Both ids ask the layout first; only 4443 may fall back on the grid when the layout finds
        // no object.
        return c.view && !c.Preview() && GridKind(c) && c.DesignWritable() &&
               (q.LayoutQueryFirstObject(c.layout, id) != 0 || (id == 4443 && q.GridQueryCommand(id) != 0));
    case 4256: case 4419: case 4420:
        if (!c.view) return 0;
        if (c.Design() && !(c.Worksheet() || (c.Crosstab() && !c.CrosstabGridOption()))) return 0;
        return !c.Find() && !Chart(c);
    case 4272: case 4273: case 4274: case 4275: case 4276: case 4277: case 4605: case 4607:
        // More than one object must be selected, and a selection that touches the body is refused
        // even if the other objects lie outside it.
        return c.view && !c.TabDesign() && q.SelectedCount(c.layout) > 1 && c.Design() && !c.Blocked() &&
               !q.ObjAnySelectedInBody(c.layout);
    case 4322: return c.view && c.layout && !q.LayoutBodyIsEmpty(c.layout);
    // Pages count from 1 here: on page 3 of 3 the test 3 < 3 refuses 4323, and on page 1 the test
    // in 4325 refuses that one.
    case 4323: return c.view && c.layout && c.Kind(0x0010) && q.CurrentPage(c.instance) < q.PageCount(c.layout);
    case 4325: return c.view && c.layout && c.Kind(0x0010) && q.CurrentPage(c.instance) > 1;
    case 4324: case 4349:
        if (!c.view || c.Find() || !c.layout || c.InPlace()) return 0;
        // The empty body matters only for browse in preview; in the other modes the conditions
        // above are enough and the answer is 1.
        return c.Browse() && c.Preview() ? !q.LayoutBodyIsEmpty(c.layout) : 1;
    case 4326: case 4328: return ZoomRule(id, c);
    // Passes as 4351, so it is refused exactly when the scale is already that of step 1.
    case 4327: return ZoomRule(4351, c);
    case 4341:
        return c.layout && ((c.view && c.Design()) || c.Grid()) && !c.Worksheet() && !c.Preview() && !c.TabDesign();
    case 4342:
        if (!c.layout || (c.view && c.Find())) return 0;
        // Outside design a grid can still qualify, provided it is not in preview and the layout
        // grants design access.
        if (!c.Design() && !(c.Grid() && !c.Preview() && q.DesignAccess(c.layout))) return 0;
        return !(c.kind & 0x0100);
    case 4343: return ViewWithRecords(c) && (c.Design() || c.Find()) && c.KindProper() == kKindReport;
    case 4346: return ViewInDesign(c) && !c.TabDesign() && c.layout && q.PbxTargetCommandId() != 0;
    default:
        if (id >= 4261 && id <= 4271)
            return ViewInDesign(c) &&
                   ((q.SelectedCount(c.layout) > 0 && q.ObjSelectionIsFieldsOnly(c.layout)) ||
                    q.EditWindowOpen(c.instance));
        if (id >= 4350 && id <= 4355) return ZoomRule(id, c);
        // A worksheet's request cell takes operators unless its column is a picture's.
        if (id >= 3800 && id <= 3814)
            return ViewWithRecords(c) && c.Find() && (!c.Worksheet() || q.GridQueryCommand(id) != 0);
        *listed = false;
        return 0;
    }
}

int RecordsFindsFields(uint32_t id, const CommandContext& c, bool* listed) {
    CommandQueries& q = CmdQueries();
    // Shared by 4414 and 4446, and declared ahead of the switch because a case label may not jump
    // past an initialised variable. It starts false, so an unfilled result counts as not compiled.
    bool compiled = false;
    switch (id) {
    case 4398: case 4399:
        if (!c.view || c.Blocked() || c.Find() || Chart(c) || c.Crosstab()) return 0;
        // A worksheet sorts on its selected columns or its current cell's.
        if (c.Worksheet())
            return !c.Preview() && (q.LayoutQueryFirstObject(c.layout, id) != 0 || q.GridQueryCommand(id) != 0);
        // Browse without a current field object does not stop here; it goes on to the data mode
        // test below, where the selected field decides.
        if (c.Browse() && !c.Preview() && q.HasCurrentFieldObject(c.instance)) return q.CurrentFieldSortable(c.instance);
        if ((c.Design() || c.Mode(kModeData)) && !(q.LayoutDataOptions(c.layout) & 0x0100))
            return q.SelectionFieldSortable(c.layout);
        return 0;
    case 4403:
        if (!c.view) return 0;
        // While a find is open the crosstab tests are skipped, and only whether the view already
        // shows all records counts.
        if (!c.Find()) {
            if (c.Crosstab() && c.CrosstabGridOption()) return 0;
            // The grid option blocks a crosstab in every mode that gets here, but a view that is
            // no crosstab only in design.
            if (!c.Crosstab() && c.Design() && c.CrosstabGridOption()) return 0;
        }
        return !q.ViewShowsAllRecords(1);
    case 4404:
        if (!c.view) return 0;
        if (c.Design() && !(c.Worksheet() || (c.Crosstab() && !c.CrosstabGridOption()))) return 0;
        return !c.Find();
    case 4405:
        if (!c.view || (c.Design() && !c.Kind(0x0800))) return 0;
        return !c.Find() && !c.Preview() && !c.Crosstab() && c.DesignWritable();
    case 4406: case 4407: case 4416: {
        if (!c.view || (c.Design() && !c.Worksheet()) || c.Find() || c.Preview()) return 0;
        if (id != 4416 && Chart(c)) return 0;
        // A worksheet's grid knows its rows: the selected ones, the current cell's.
        if (c.Worksheet() && id != 4407) return c.DesignWritable() && q.GridQueryCommand(id) != 0;
        // The pending row works in opposite ways: 4416 is refused while one exists, whereas 4406
        // and 4407 accept one in place of a current record.
        if (id == 4416) {
            if (q.PendingRow(c.instance) || Chart(c)) return 0;
        } else if (!q.PendingRow(c.instance) && !q.HasCurrentRecord(c.instance)) {
            return 0;
        }
        // 4407 is the one of the three that does not need a writable design; it also skipped the
        // worksheet's grid query above and so meets the layout query below.
        if (id != 4407 && !c.DesignWritable()) return 0;
        return !c.Kind(0x0800) || q.LayoutQueryFirstObject(c.layout, id) != 0;
    }
    case 4408:
        if (!c.view || c.Find() || Chart(c) || c.Crosstab()) return 0;
        if (!c.Design() || c.Kind(0x0800)) return 1;
        // Reached only in design for kinds without 0x0800; everywhere else the line above has said
        // yes.
        return !(q.LayoutDataOptions(c.layout) & 0x0100);
    case 4409: case 4410: case 4411: case 4412: return c.view && (!c.Design() || c.Worksheet());
    case 4414: {
        if (!c.view) return 0;
        // A negative kind means there is no find to work with, and compiled must come back true as
        // well. Kind 1 is refused in design unless the view is a grid, and it is the very kind
        // 4446 asks for.
        const int kind = q.FoundSetFindKind(c.instance, &compiled);
        if (c.Design() && !GridKind(c))
            return !c.Find() && !c.CrosstabGridOption() && kind >= 0 && compiled && kind != 1;
        if (!(c.Browse() || c.Worksheet() || (c.Crosstab() && !c.CrosstabGridOption()))) return 0;
        return !c.Find() && kind >= 0 && compiled;
    }
    case 4417:
        if (!c.view || (c.Design() && !c.Worksheet())) return 0;
        return !q.ViewShowsAllRecords(0) && !c.Find() && !c.Preview() && c.DesignWritable();
    case 4439: case 4440: case 4441: case 4442:
        return c.view && !c.Preview() && !c.Find() && c.Kind(0x0800) && c.DesignWritable() &&
               (q.LayoutQueryFirstObject(c.layout, id) != 0 || (id == 4441 && q.GridQueryCommand(id) != 0));
    case 4444: return ViewWithRecords(c) && c.Worksheet();
    case 4446: return q.FoundSetFindKind(c.instance, &compiled) == 1;
    case 4252: case 4415: {
        if (!c.view || (c.Design() && !c.Worksheet()) || c.Find() || c.Preview()) return 0;
        if (id == 4252) {
            // The field is asked about 4415 even though the command is 4252, so the two share one
            // answer and differ in the tests around it.
            return q.CurrentFieldQuery(4415, c.instance) && !q.CurrentFieldIsVariable(c.instance) &&
                   q.RecordEditable(c.instance);
        }
        // A variable is refused only when there is a current field object to be one; the checks
        // below still apply without it.
        if (q.HasCurrentFieldObject(c.instance) && q.CurrentFieldIsVariable(c.instance)) return 0;
        return !q.CurrentFieldIsCalculated(c.instance) && q.RecordEditable(c.instance) &&
               q.MainTableWritable(c.layout) && q.FldMarkUsedOnLayout(c.layout) && c.DesignWritable();
    }
    case 4425: case 4426: case 4427: case 4428: case 4429: case 4430: case 4431: case 4432:
        if (!c.layout || !q.DesignAccess(c.layout)) return 0;
        // A crosstab view answers through its shown grid.
        if (c.view && c.Crosstab()) return q.LayoutQueryFirstObject(c.layout, id) != 0 || q.GridQueryCommand(id) != 0;
        if (c.Design() && c.Kind(0x0020))
            return c.Option(0x0080) && q.SelectedCount(c.layout) > 0 && q.SelectionSummarisable(c.layout);
        return 0;
    case 4433: case 4434:
        // At 32 bands no further one is offered; 31 still passes.
        if (!c.view || !c.Design() || !c.Kind(0x0020) || q.DataPartBands(c.layout) >= 32) return 0;
        // An empty selection is enough by itself; once something is selected, it has to be
        // breakable.
        return q.SelectedCount(c.layout) == 0 || q.SelectionBreakable(c.layout);
    default: *listed = false; return 0;
    }
}

int NewViewsAndObjects(uint32_t id, const CommandContext& c, bool* listed) {
    CommandQueries& q = CmdQueries();
    switch (id) {
    case 4501: case 4502: case 4503: case 4513: case 4520: case 4521: case 4522: case 4523: case 4524: case 4526:
        // Tests the document before its viewList, as the count below needs both; flag 0x0800
        // refuses new views altogether.
        if (!c.view || c.Blocked() || !c.document || !c.document->viewList || c.DocFlag(0x0800)) return 0;
        if (c.Grid() && c.Preview()) return 0;
        return q.ViewCount(c.document) < static_cast<int>(kMaxViews);
    case 4505:
        return ViewInDesign(c) && !c.Blocked() && c.layout && !q.LayoutBodyIsEmpty(c.layout) && !GridKind(c) &&
               !FormLetter(c);
    case 4506:
        return c.view && !c.TabDesign() && c.KindProper() == kKindReport && c.Design() && !c.Blocked() &&
               q.ActivePartBands(c.layout) < 32;
    // The sign is tested before the bit because a negative code would pass the mask: -1 & 0x0100
    // is 0x0100, which is nonzero.
    case 4507: return ViewInDesign(c) && !c.Blocked() && q.ActivePartCode(c.layout) >= 0 &&
                      (q.ActivePartCode(c.layout) & 0x0100);
    case 4508:
        // A panel needs a second table to repeat, hence tableCount above 1; with ten panels in the
        // layout no more are offered.
        return ViewInDesign(c) && !c.Blocked() && !c.TabDesign() && c.Kind(0x0010) &&
               q.RepeatingPanelCount(c.layout) < 10 && c.document && c.document->tableCount > 1 && !FormLetter(c);
    case 4509: {
        if (!ViewInDesign(c) || c.Blocked()) return 0;
        const int code = q.ActivePartCode(c.layout);
        return (code == 16 || code == 17) && q.ActivePartHasDefinition(c.layout);
    }
    case 4629:
        if (!c.view || c.Find() || c.Preview() || c.DocFlag(0x0800) || c.CrosstabGridOption()) return 0;
        // Two separate ways to a yes: a kind with both 0x1800 bits asks about the source and the
        // grid selection, and a chart kind (both bits of 0x4020) needs a single selected object of
        // type 12. The first way returns at once, so the second is not tried after its no.
        if (c.Records() && (c.kind & 0x1800) == 0x1800)
            return q.XtabSourceIsCompatible(c.layout) && q.GridSelectionIsUsable(c.layout);
        if (c.Records() && (c.kind & 0x4020) == 0x4020 && q.SelectedCount(c.layout) == 1 &&
            q.FirstSelectedType(c.layout) == 12)
            return q.ChartSelectionTest() != 0;
        return 0;
    case 4510: case 4511: return c.view && !c.TabDesign() && c.Kind(0x0020) && c.Design() && !c.Blocked();
    case 4512:
        return c.view && !c.TabDesign() && c.Kind(0x0020) && c.Design() && !c.Blocked() && c.Kind(0x0001) &&
               c.CrosstabGridOption();
    case 4525: case 10001: case 10016: case 10301: case 10306: case 10308: case 10312: case 10316: case 10317:
    case 10319: case 10321: case 10328: case 10330:
        return q.ViewIsChartSelected();
    case 4527: return ViewInDesign(c) && !c.Blocked() && !c.TabDesign() && c.Kind(0x0020);
    case 4545: return ViewWithRecords(c) && c.TabDesign() && q.LayoutHasObjects(c.layout);
    case 4546: case 4547: return ViewWithRecords(c) && c.TabDesign();
    case 4601: case 4602: case 4603: case 4604:
        return c.view && !c.TabDesign() && q.SelectedCount(c.layout) > 0 && c.Design() && !c.Blocked();
    case 4606:
        return c.view && !c.TabDesign() && c.layout && q.ObjSelectionHasGroup(c.layout) && c.Design() && !c.Blocked();
    case 4608: return ViewInDesign(c) && !c.TabDesign() && c.KindProper() != kKindForm;
    case 4609: case 4614:
        if (!c.view || (c.Design() && c.Kind(0x0020) && q.ChartBeingEdited()) || c.Preview()) return 0;
        // Design of a kind without 0x0800 needs no field at all, only that the tab order is not
        // being designed. Kinds with that bit go on to the grid or field query below.
        if (c.Design() && !c.Kind(0x0800)) return !c.TabDesign();
        // A worksheet asks its grid whether the current cell takes the value.
        if (GridKind(c) && c.Browse()) return !c.Find() && q.GridQueryCommand(id) != 0;
        return q.CurrentFieldQuery(id, c.instance) != 0 && !c.TabDesign();
    case 4610:
        return ViewInDesign(c) && !(c.Kind(0x0020) && q.ChartBeingEdited()) && !c.TabDesign() &&
               q.CurrentFieldQuery(id, c.instance) != 0;
    case 4613:
        return c.view && !c.Design() && !c.Preview() && !c.Find() && q.CurrentFieldQuery(id, c.instance) != 0;
    case 4618: return q.SelectedCount(c.layout) == 1 && q.FirstSelectedType(c.layout) == 18 && c.view && c.Design();
    case 4622: case 4627: case 4628: {
        if (!ViewInDesign(c) || !c.Kind(0x0010) || c.TabDesign()) return 0;
        const int pages = q.PageCount(c.layout);
        // The id chooses the bound: 4628 needs two pages or more, 4622 and 4627 fewer than five.
        // With one page only the latter two pass, with five only 4628, and with three all of them.
        if (id == 4628 ? pages < 2 : pages >= 5) return 0;
        return !(c.kind & 0x0100) && !(c.kind & 0x8000);
    }
    case 5539: case 5540: case 5541:
        return ViewInDesign(c) && !c.TabDesign() && c.layout && q.SelectedCount(c.layout) > 0;
    case 5542:
        if (!ViewInDesign(c) || c.TabDesign() || !c.layout) return 0;
        // Unlike 5539 to 5541 above, an active part with an entry can stand in for a selection.
        return q.SelectedCount(c.layout) > 0 || q.ActivePartHasEntry(c.layout);
    case 5545:
        // Available with no view at all; once there is a view, the layout, the mode and the design
        // access must all agree.
        if (!c.view) return 1;
        if (!c.layout) return 0;
        if (c.instance && (c.Find() || c.TabDesign())) return 0;
        if (!q.DesignAccess(c.layout) || c.InPlace()) return 0;
        return !c.Preview() || !GridKind(c);
    // Defining and redefining a style take one selected object, or the
    // active part when nothing is selected.
    case 5551: case 5552: {
        if (!ViewInDesign(c) || c.TabDesign() || !c.layout) return 0;
        const int selected = q.SelectedCount(c.layout);
        // Two or more selected objects are refused even if the active part has an entry, since the
        // part counts only when the selection is empty.
        return selected == 1 || (selected == 0 && q.ActivePartHasEntry(c.layout));
    }
    case 5547: return ViewInDesign(c) && !c.TabDesign() && c.layout && q.PbxTargetTextCommandId() != 0;
    case 5548: return ViewInDesign(c) && !c.TabDesign();
    case 5549:
        if (!c.view) return 0;
        if (!c.Design() && !(c.Grid() && q.DesignAccess(c.layout))) return 0;
        if (c.Blocked() || c.Find() || c.Preview() || c.TabDesign()) return 0;
        // An object in either design pane, or an active part with an entry, answers yes before the
        // selection is examined; otherwise one selected object must itself accept 5549.
        if (q.DesignPaneObject(c.instance, 0) || q.DesignPaneObject(c.instance, 1) || q.ActivePartHasEntry(c.layout))
            return 1;
        return q.SelectedCount(c.layout) == 1 && q.ObjQueryCommand(5549, c.instance) != 0;
    case 7000:
        if (!c.view || !c.instance) return 0;
        if (!((c.Design() && !c.TabDesign()) || (c.Browse() && !c.Find() && !c.Preview()))) return 0;
        return !GridKind(c) && q.ObjectVerbTargetSet();
    case 10000:
        return c.view && !c.Preview() && !c.Find() && c.Crosstab() && !c.InPlace() && !c.DocFlag(0x0800) &&
               q.LayoutQueryFirstObject(c.layout, 10000) != 0;
    case 10003: return ViewInDesign(c) && !c.CrosstabGridOption();
    case 10011: return q.ViewIsChartSelected() && q.CurrentChartQuery(10011) != 0;
    default: *listed = false; return 0;
    }
}

}  // namespace

// Looks an id up in the table. The return value says whether the table knows the id, and answer
// says whether it may run; answer is left untouched when the result is false, so the caller must
// check that first.
bool AvailabilityRow(uint32_t id, const CommandContext& c, int* answer) {
    using Group = int (*)(uint32_t, const CommandContext&, bool*);
    // The groups are asked in this order and the first that lists the id decides, so an id added
    // to two groups would get its answer from the earlier one.
    for (Group group : {FrameFileWindow, DesignViewRecord, RecordsFindsFields, NewViewsAndObjects}) {
        // Set afresh for every group, since a group that does not know the id clears it and none
        // sets it back to true.
        bool listed = true;
        const int result = group(id, c, &listed);
        if (listed) {
            *answer = result;
            return true;
        }
    }
    return false;
}

}  // namespace app
