// The view itself in the Propbox (target kind 16): the common view getter
// and setter over the layout record (name, margins, option bit, sides) and
// the margin commands 178 to 181 that move one edge of the page body.
#include "pbx_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "design/parts.h"
#include "design/selection.h"
#include "label_setup.h"
#include "layout/layouts.h"
#include "macro_model.h"
#include "menu_maps.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_fonts.h"
#include "pbx_palette.h"
#include "pbx_part.h"
#include "schema.h"
#include "status_bar.h"
#include "string_holder.h"
#include "style_apply.h"
#include "style_dialogs.h"
#include "util_misc.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_objects.h"

namespace pbx {
namespace view_props {

using namespace views;

constexpr uint16_t kPropPattern = 50, kPropLineColour = 770, kPropFillColour = 1025;
constexpr intptr_t kNoLine = 8;
constexpr uint16_t kPropNewForm = 21, kPropLeftMargin = 103, kPropBottomMargin = 106, kPropSideFirst = 130,
                   kPropSideLast = 133, kPropColumns = 170, kPropHidden = 18436, kPropViewName = 18688;
constexpr int kMostColumns = 10;
constexpr uint16_t kHiddenView = 0x2000;
constexpr int kViewNamePane = 2;
constexpr uint16_t kPropMenuSet = 150, kPropLinkedView = 262;
constexpr uint16_t kPropMacroFirst = 111, kPropMacroLast = 112, kPropStyleList = 140, kPropStyle = 141;
constexpr intptr_t kNoStyle = -2;
constexpr uint16_t kPropWidth = 768;
// Form options: the form keeps its own window (23), and with it bit 0x40 (24).
constexpr uint16_t kPropOwnWindow = 23, kPropOwnWindowToo = 24;
constexpr uint32_t kOptOwnWindow = 0x10, kOptOwnWindowToo = 0x40;
// A report's variant (20): kind bit 0x1; turning it off clears 0x2 too.
constexpr uint16_t kPropReportVariant = 20;
constexpr uint16_t kKindVariant = 0x1, kKindVariants = 0x3;
// The tables of the view: the main table (1), the report's second table
// (287, switched on and off by 286) and the table of 1 while a second is
// kept (313).
constexpr uint16_t kPropTable = 1, kPropHasSecondTable = 286, kPropSecondTable = 287, kPropReportTable = 313;
// A report's objects may reach past their part unless the body's kind
// word has this bit (72 shows it inverted).
constexpr uint16_t kPropSpillOver = 72;
constexpr uint32_t kBodyClipsToPart = 0x400;
constexpr uint16_t kPropDescription = 312;
// Buttons: the macro dialog (through the main window's command, as for a
// part) and the document's style list.
constexpr uint16_t kPropMacrosDialog = 110, kPropStylesDialog = 303;
constexpr int kHiddenSecondTableList = 2340;
// Worksheets and crosstabs: the grid (the layout's first object) keeps
// option bits (message 98) and a title (message 99). 180 and 182 to 184
// are the low four bits, 279 bit 0x100, 280 bit 0x200 shown inverted; the
// title (181) shows once bit 0x1 is on.
constexpr UINT kOmGridOptions = 98, kOmGridTitle = 99;
constexpr uint16_t kPropGridTitle = 181, kPropGridBit100 = 279, kPropGridBit200 = 280;
constexpr uint16_t kGridTitleShown = 0x1;

// The text of a text value (null as empty), trimmed.
std::string Trimmed(const Request& r) {
    const char* text = reinterpret_cast<const char*>(r.record->value);
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int32_t Margin(const LayoutRecord& l, UINT selector) {
    switch (selector) {
    case kMarginLeft: return l.content.left - l.page.left;
    case kMarginRight: return l.page.right - l.content.right;
    case kMarginTop: return l.content.top - l.page.top;
    default: return l.page.bottom - l.content.bottom;
    }
}

int GetMargin(Request& r, const LayoutRecord& l) {
    char text[64] = {};
    MeasureText(Margin(l, kMarginLeft + (r.record->id - kPropLeftMargin)), text, sizeof text);
    WriteText(r, text);
    r.reply = r.record->state;
    return 0;
}

int SetMargin(Request& r, LayoutRecord* l) {
    const std::string text = Trimmed(r);
    int32_t units = 0;
    if (!text.empty() && ParseUnits(text.c_str(), &units))
        LayoutSetMargin(l, kMarginLeft + (r.record->id - kPropLeftMargin), units);
    // The panel shows the new margin without tracking the target again.
    Bound().openState = 1;
    return 0;
}

int SetName(Request& r, LayoutRecord* l) {
    const std::string name = Trimmed(r);
    if (name.empty()) {
        RaiseRefresh();
        return 0;
    }
    if (name == l->name) return 1;
    HGLOBAL other = LayoutFindByName(name.c_str());
    if (other && other != app::CurrentView().layoutHandle) {
        app::ShowMessageId(IDS_MSG_VIEW_NAME_USED, MB_ICONINFORMATION, {name.c_str()});
        return 0;
    }
    const std::string old = l->name;
    std::strncpy(l->name, name.c_str(), sizeof l->name - 1);
    l->name[sizeof l->name - 1] = '\0';
    // The script host renames the view's wrapper once it keeps one.
    app::Neighbour().script->ScrRenameObject(l->document, old.c_str(), l->name);
    return 0;
}

uint16_t Sides(const LayoutRecord& l) { return l.root ? l.root->frameFlags & 0xF : 0; }
void SetAllSides(LayoutRecord* l, bool on) {
    if (!l->root) return;
    l->root->frameFlags = static_cast<uint16_t>(on ? l->root->frameFlags | 0xF : l->root->frameFlags & ~0xF);
}

// The default line pattern: 8 (no line) without sides; a pattern brings
// all four sides, and patterns 1 and 2 always draw all four.
int SetPattern(Request& r, LayoutRecord* l) {
    const intptr_t pattern = r.record->value;
    if (pattern < 0 || pattern > kNoLine) return 1;
    if (pattern == kNoLine) {
        l->defaultStyle.lineKind = 0;
        SetAllSides(l, false);
    } else {
        l->defaultStyle.lineKind = static_cast<uint32_t>(pattern);
        if (!Sides(*l) || pattern == 1 || pattern == 2) SetAllSides(l, true);
    }
    RaiseRefresh();
    return 0;
}

int SetLineColour(Request& r, LayoutRecord* l) {
    const uint32_t colour = PbxIndexToColor(static_cast<int>(r.record->value));
    l->defaultStyle.lineColour = colour;
    if (colour < 0x4000000 && !Sides(*l)) {
        SetAllSides(l, true);
        RaiseRefresh();
    }
    return 0;
}

bool IsReport(const LayoutRecord& l) { return (l.kind & kLayoutKindMask) == kKindReport; }

// A report's columns across the page (1 to 10).
int SetColumns(Request& r, LayoutRecord* l) {
    const intptr_t columns = r.record->value;
    if (columns < 1 || columns > kMostColumns) {
        app::ShowMessageId(IDS_MSG_VIEW_COLUMNS, MB_ICONSTOP, {kMostColumns});
        return 1;
    }
    LayoutSetColumns(l, static_cast<uint16_t>(columns - 1));
    RaiseRefresh();
    return 0;
}

// Back from the view to the object or part shown before it.
int SwitchBack(Request& r, LayoutRecord* l) {
    Context& c = Ctx();
    if (r.record->value == kTargetView || r.record->value != c.previousKind || !c.previousIndex) return 1;
    ObjDeselectAll(l);
    if (c.previousKind == kTargetObject && c.previousIndex < l->current.capacity && l->current.objects &&
        l->current.objects[c.previousIndex].proc)
        ObjSelect(l, c.previousIndex, 0);
    else if (c.previousKind == kTargetPart && c.previousIndex >= 1 && c.previousIndex <= l->partCount)
        LayoutSetActivePart(l, c.previousIndex - 1, true);  // the index kept is the active number
    RaiseRefresh();
    app::App().idle.propboxSync = true;
    return 1;
}


// The view's two event macros are the layout's two property words.
int GetMacro(Request& r, const LayoutRecord& l) {
    const macros::AMacroArray* list = macros::MacArray(l.document);
    if (!list || list->Count() == 0) return NoValue(r), 0;
    Answer(r, l.properties[r.record->id - kPropMacroFirst]);
    return 0;
}

int SetMacro(Request& r, LayoutRecord* l) {
    if (!macros::MacArray(l->document)) {
        RaiseRefresh();
        return 2;
    }
    l->properties[r.record->id - kPropMacroFirst] = static_cast<uint16_t>(r.record->value & 0xFFFF);
    return 2;
}

// The view's named style is its body's; -2 for none.
int GetStyle(Request& r, const LayoutRecord& l) {
    if (!l.root) return NoValue(r), 0;
    const StyleRef ref = l.root->styleRef;
    Answer(r, ref.index == -1 || ref.kind == -1 ? kNoStyle : static_cast<intptr_t>(StyleRefWord(ref)));
    return 0;
}

int SetStyle(Request& r, LayoutRecord* l) {
    if (!l->root) return 1;
    const uint32_t ref = r.record->value == kNoStyle ? 0xFFFFFFFFu : static_cast<uint32_t>(r.record->value);
    styles::StyleRefSet(&l->root->styleRef, -1, -1);
    styles::StyleApplyToPart(ref, l->root);
    RaiseRefresh();
    return 0;
}

// The default line's width as a choice of the width table: only for the
// plain pattern; mixed when it is wider than every entry.
int GetWidth(Request& r, const LayoutRecord& l) {
    if (l.defaultStyle.lineKind != 0) return NoValue(r), 0;
    for (int i = 0; i < 10; ++i)
        if (kLineWidths[i] >= l.defaultStyle.lineWidth) return Answer(r, i), 0;
    Mixed(r);
    return 0;
}

int SetWidth(Request& r, LayoutRecord* l) {
    const intptr_t n = r.record->value;
    if (n < 0 || n > 9) return 1;  // past the table: refused as for objects
    l->defaultStyle.lineWidth = static_cast<uint16_t>(kLineWidths[n]);
    return 0;
}


// The custom-menu sets a view can take: the program's, then the document's
// own that the program has not.
std::vector<std::string> MenuSetNames(DocumentRecord* doc) {
    std::vector<std::string> names;
    if (const app::MenuMap* standard = app::MenuEnsureStandardMap())
        for (const auto& entry : *standard) names.push_back(entry.first);
    if (const app::MenuMap* own = doc ? app::DocMenuMap(doc) : nullptr)
        for (const auto& entry : *own)
            if (std::find(names.begin(), names.end(), entry.first) == names.end()) names.push_back(entry.first);
    return names;
}

// The names of the document's views, in order.
std::vector<std::string> ViewNames(DocumentRecord* doc) {
    std::vector<std::string> names;
    const uint32_t count = doc ? DocLayoutCount(doc) : 0;
    for (uint32_t n = 0; n < count; ++n) {
        HGLOBAL h = DocLayoutAt(doc, n);
        const auto* other = h ? static_cast<const LayoutRecord*>(GlobalLock(h)) : nullptr;
        if (!other) continue;
        names.emplace_back(other->name);
        GlobalUnlock(h);
    }
    return names;
}

// The names a list property chooses from: the menu sets or the views.
std::vector<std::string> NamesFor(uint16_t id, DocumentRecord* doc) {
    return id == kPropMenuSet ? MenuSetNames(doc) : ViewNames(doc);
}
char*& NamedBy(uint16_t id, LayoutRecord* l) { return id == kPropMenuSet ? l->menuName : l->worksheetName; }

int GetNamed(Request& r, LayoutRecord* l) {
    const std::vector<std::string> names = NamesFor(r.record->id, l->document);
    const char* held = NamedBy(r.record->id, l);
    const auto at = held ? std::find(names.begin(), names.end(), held) : names.end();
    if (at == names.end()) return NoValue(r), 0;
    Answer(r, at - names.begin());
    return 0;
}

// The entry chosen by index; a name other than the one held replaces it.
int SetNamed(Request& r, LayoutRecord* l) {
    const std::vector<std::string> names = NamesFor(r.record->id, l->document);
    const intptr_t at = r.record->value;
    char*& held = NamedBy(r.record->id, l);
    if (at < 0 || static_cast<size_t>(at) >= names.size()) return 2;
    const std::string& name = names[static_cast<size_t>(at)];
    if (held && name == held) return 2;
    auto* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (!copy) return 2;  // the old name stays
    std::memcpy(copy, name.c_str(), name.size() + 1);
    std::free(held);
    held = copy;
    if (r.record->id == kPropMenuSet) app::AppQueueMenuRefresh(0, 0);
    return 2;
}

// The view's description: trimmed, in a block of its own (an empty text
// keeps an empty block).
int SetDescription(Request& r, LayoutRecord* l) {
    const std::string text = Trimmed(r);
    auto* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (!block) return 0;  // the old text stays
    std::memcpy(block, text.c_str(), text.size() + 1);
    std::free(l->description);
    l->description = block;
    return 0;
}

uint16_t TableCount(const LayoutRecord& l) { return l.document ? l.document->tableCount : 0; }
uint16_t MainTable(const LayoutRecord& l) { return l.root ? l.root->code : 0; }
bool HasSecondTable(const LayoutRecord& l) {
    return l.secondTable >= 1 && l.secondTable <= 255 && l.secondTable != MainTable(l);
}

// A second table other than the main one: none with fewer than two tables.
uint16_t OtherTable(const LayoutRecord& l) {
    if (TableCount(l) < 2) return 0;
    return MainTable(l) == 1 ? 2 : 1;
}

int GetHasSecondTable(Request& r, const LayoutRecord& l) {
    Answer(r, HasSecondTable(l) ? 1 : 0);
    r.reply = TableCount(l) > 1 ? kQruiValue : kQruiNoValue;
    return 0;
}

// The second table chosen from its list: a table of the document other
// than the main one.
int SetSecondTable(Request& r, LayoutRecord* l) {
    const intptr_t value = r.record->value;
    const intptr_t table = value >> 16;
    HWND list = PbxHiddenList(kHiddenSecondTableList);
    if ((value & 0xFFFF) || table < 1 || table > 255 || table == MainTable(*l) || !l->document ||
        !schema::DocGetTable(l->document, static_cast<uint16_t>(table)))
        return 0;
    const LRESULT n = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < n; ++i)
        if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value)
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    l->secondTable = static_cast<uint16_t>(table);
    PbxRefreshView();
    return 0;
}

// 313 sets the table of 1; a main table that became the second table
// moves the second one on.
int SetReportTable(Request& r, LayoutRecord* l) {
    PbxSetPartTable(r);
    if (l->secondTable && l->secondTable == MainTable(*l)) l->secondTable = OtherTable(*l);
    PbxRefreshView();
    return 0;
}

void SetOption(LayoutRecord* l, uint32_t bit, bool on) { l->options = on ? l->options | bit : l->options & ~bit; }

}  // namespace view_props

int LayoutSetMargin(views::LayoutRecord* l, UINT selector, int32_t units) {
    using namespace views;
    if (!l || selector < kMarginLeft || selector > kMarginBottom || units < 0) return 0;
    LRect content = l->content;
    switch (selector) {
    case kMarginLeft: content.left = l->page.left + units; break;
    case kMarginRight: content.right = l->page.right - units; break;
    case kMarginTop: content.top = l->page.top + units; break;
    default: content.bottom = l->page.bottom - units; break;
    }
    if (content.left >= content.right || content.top >= content.bottom) return 0;
    // The header areas move with the body's top, the footers with its bottom.
    const int32_t dTop = content.top - l->content.top, dBottom = content.bottom - l->content.bottom;
    for (int i = 0; i < 4; ++i) {
        const int32_t d = (i % 2 == 0) ? dTop : dBottom;
        l->areas[i].top += d;
        l->areas[i].bottom += d;
        l->areas[i].left = content.left;
        l->areas[i].right = content.right;
    }
    l->content = content;
    LayoutMarkChanged(l);
    const ViewInstance* v = CurrentViewInstance();
    LayoutRecalcParts(l, v ? v->mode : kViewModeDesign);
    if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, TRUE);
    return 1;
}

namespace view_props {

ObjSlot* GridObject(LayoutRecord* l) {
    LayoutPageEntry& page = l->current;
    if (!page.objects || !page.firstObject || page.firstObject >= page.capacity) return nullptr;
    ObjSlot* s = &page.objects[page.firstObject];
    return s->proc ? s : nullptr;
}

// The grid's option bits; false when there is no grid or it does not answer.
bool GridOptions(LayoutRecord* l, uint16_t* bits) {
    ObjSlot* grid = GridObject(l);
    if (!grid) return false;
    constexpr uint16_t kUnanswered = 0xFFFF;
    uint16_t v = kUnanswered;
    const intptr_t answer = ObjSend(grid, kOmGridOptions, kOmQuery, reinterpret_cast<LPARAM>(&v));
    if (!answer && v == kUnanswered) return false;
    *bits = v;
    return true;
}

void SetGridOptions(LayoutRecord* l, uint16_t bits) {
    if (ObjSlot* grid = GridObject(l)) ObjSend(grid, kOmGridOptions, kOmSet, bits);
}

// The option bit a grid property stands for, and whether it shows inverted.
bool GridBit(uint16_t id, uint16_t* bit, bool* inverted) {
    *inverted = false;
    switch (id) {
    case 180: *bit = 0x1; return true;
    case 182: *bit = 0x2; return true;
    case 183: *bit = 0x4; return true;
    case 184: *bit = 0x8; return true;
    case kPropGridBit100: *bit = 0x100; return true;
    case kPropGridBit200: *bit = 0x200, *inverted = true; return true;
    default: return false;
    }
}

std::string GridTitle(LayoutRecord* l, bool* answered) {
    app::AStringHolder text;
    ObjSlot* grid = GridObject(l);
    *answered = grid && ObjSend(grid, kOmGridTitle, kOmQuery, reinterpret_cast<LPARAM>(&text));
    return text.Text() ? text.Text() : "";
}

int SetGridTitle(Request& r, LayoutRecord* l) {
    bool answered = false;
    const std::string typed = reinterpret_cast<const char*>(r.record->value) ? reinterpret_cast<const char*>(r.record->value) : "";
    if (GridTitle(l, &answered) == typed) return 1;
    ObjSlot* grid = GridObject(l);
    if (!grid || !answered) return 0;
    app::AStringHolder text;
    text.Assign(typed.c_str(), typed.size());
    ObjSend(grid, kOmGridTitle, kOmSet, reinterpret_cast<LPARAM>(&text));
    uint16_t bits = 0;
    if (GridOptions(l, &bits) && !(bits & kGridTitleShown)) {
        SetGridOptions(l, static_cast<uint16_t>(bits | kGridTitleShown));
        RaiseRefresh();
    }
    return 0;
}

}  // namespace view_props

int PbxGetGridViewProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return NoValue(r), 0;
    const uint16_t id = r.record->id;
    uint16_t bit = 0, bits = 0;
    bool inverted = false;
    if (GridBit(id, &bit, &inverted)) {
        if (!GridOptions(l, &bits)) return NoValue(r), 0;
        Answer(r, ((bits & bit) != 0) != inverted ? 1 : 0);
        return 0;
    }
    switch (id) {
    case kPropNewForm: case kPropFillColour: return NoValue(r), 0;
    case kPropGridTitle: {
        bool answered = false;
        const std::string title = GridTitle(l, &answered);
        if (!answered) return NoValue(r), 0;
        WriteText(r, title.c_str());
        return 0;
    }
    default: return PbxGetLayoutProperty(r);
    }
}

int PbxSetGridViewProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return 1;
    const uint16_t id = r.record->id;
    uint16_t bit = 0, bits = 0;
    bool inverted = false;
    if (GridBit(id, &bit, &inverted)) {
        // A grid that does not answer is left as it is.
        if (!GridOptions(l, &bits)) return 0;
        const bool on = (r.record->value != 0) != inverted;
        SetGridOptions(l, static_cast<uint16_t>(on ? bits | bit : bits & ~bit));
        return 0;
    }
    switch (id) {
    case kPropGridTitle: return SetGridTitle(r, l);
    case kPropFillColour:
        r.record->state = r.reply = kQruiValue;
        return 0;
    default: return PbxSetViewProperty(r);
    }
}

int PbxGetLayoutProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return NoValue(r), 0;
    const uint16_t id = r.record->id;
    if (id >= kPropLeftMargin && id <= kPropBottomMargin) return GetMargin(r, *l);
    if (PbxGetRecordStyleDialog(r) >= 0) return 0;
    if (id >= kPropSideFirst && id <= kPropSideLast) {
        Answer(r, (l->root && (l->root->frameFlags & (1u << (id - kPropSideFirst)))) ? 1 : 0);
        return 0;
    }
    switch (id) {
    case kPropNewForm: Answer(r, (l->options & kLayoutOptNewForm) ? 1 : 0); return 0;
    case kPropPattern: {
        const uint32_t pattern = l->defaultStyle.lineKind;
        Answer(r, !Sides(*l) ? kNoLine : (pattern >= 1 && pattern <= 7 ? pattern : 0));
        return 0;
    }
    case kPropLineColour: Answer(r, PbxColorToIndex(l->defaultStyle.lineColour)); return 0;
    case kPropFillColour: Answer(r, PbxColorToIndex(l->defaultStyle.fillColour)); return 0;
    case kPropColumns:
        if (IsReport(*l)) Answer(r, l->repeatColumns + 1);
        else Answer(r, 0);
        return 0;
    case kPropHidden: Answer(r, (l->kind & kHiddenView) ? 1 : 0); return 0;
    case kPropViewName:
        WriteText(r, l->name);
        r.reply = r.record->state;
        return 0;
    case kPropTargetSwitch: Answer(r, kTargetView); return 0;
    case kPropMacroFirst: case kPropMacroLast: return GetMacro(r, *l);
    case kPropStyleList: return NoValue(r), 0;
    case kPropStyle: return GetStyle(r, *l);
    case kPropWidth: return GetWidth(r, *l);
    case kPropMenuSet: case kPropLinkedView: return GetNamed(r, l);
    case kPropTable: case kPropSecondTable: case kPropReportTable: return PbxGetPartProperty(r);
    case kPropDescription:
        WriteText(r, l->description ? l->description : "");
        return 0;
    default: Answer(r, 0); return 0;
    }
}

int PbxSetViewProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return 1;
    const uint16_t id = r.record->id;
    const bool on = r.record->value != 0;
    if (id >= kPropLeftMargin && id <= kPropBottomMargin) return SetMargin(r, l);
    if (const int result = PbxRunRecordStyleDialog(r); result >= 0) return result;
    if (id >= kPropSideFirst && id <= kPropSideLast) {
        if (!l->root) return 1;
        const uint16_t bit = static_cast<uint16_t>(1u << (id - kPropSideFirst));
        l->root->frameFlags = static_cast<uint16_t>(on ? l->root->frameFlags | bit : l->root->frameFlags & ~bit);
        RaiseRefresh();
        return 0;
    }
    switch (id) {
    case kPropNewForm:
        l->options = on ? l->options | kLayoutOptNewForm : l->options & ~kLayoutOptNewForm;
        return 0;
    case kPropHidden:
        l->kind = static_cast<uint16_t>(on ? l->kind | kHiddenView : l->kind & ~kHiddenView);
        // The view list leaves hidden views out; the status bar names the view.
        app::ViewRefillViewList();
        status::StatusBarRefreshPane(kViewNamePane);
        return 0;
    case kPropViewName: return SetName(r, l);
    case kPropPattern: return SetPattern(r, l);
    case kPropLineColour: return SetLineColour(r, l);
    case kPropFillColour:
        l->defaultStyle.fillColour = PbxIndexToColor(static_cast<int>(r.record->value));
        return 0;
    case kPropColumns:
        if (IsReport(*l)) return SetColumns(r, l);
        r.record->state = r.reply = kQruiValue;
        return 1;
    case kPropTargetSwitch: return SwitchBack(r, l);
    case kPropMacroFirst: case kPropMacroLast: return SetMacro(r, l);
    case kPropStyle: return SetStyle(r, l);
    case kPropWidth: return SetWidth(r, l);
    case kPropMenuSet: case kPropLinkedView: return SetNamed(r, l);
    case kPropTable: {
        const int result = PbxSetPartTable(r);
        PbxRefreshView();
        return result;
    }
    case kPropDescription: return SetDescription(r, l);
    case kPropMacrosDialog: return PbxSetPartProperty(r);
    case kPropStylesDialog:
        styles::StyleListDialogRun(l->document);
        return 0;
    default:
        r.record->state = r.reply = kQruiValue;
        return 1;
    }
}

int PbxGetFormProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return NoValue(r), 0;
    switch (r.record->id) {
    case kPropOwnWindow: Answer(r, (l->options & kOptOwnWindow) ? 1 : 0); return 0;
    case kPropOwnWindowToo:
        if (l->options & kOptOwnWindow) Answer(r, (l->options & kOptOwnWindowToo) ? 1 : 0);
        else Answer(r, 0, kQruiMixed);
        return 0;
    default: return PbxGetLayoutProperty(r);
    }
}

int PbxSetFormProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return 1;
    switch (r.record->id) {
    case kPropOwnWindow: SetOption(l, kOptOwnWindow, r.record->value != 0); return 2;
    case kPropOwnWindowToo: SetOption(l, kOptOwnWindowToo, r.record->value != 0); return 2;
    default: return PbxSetViewProperty(r);
    }
}

int PbxGetReportProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return NoValue(r), 0;
    switch (r.record->id) {
    case kPropReportVariant: Answer(r, (l->kind & kKindVariant) ? 1 : 0); return 0;
    case kPropSpillOver:
        if (l->repeatColumns) Answer(r, 1, kQruiNoValue);
        else Answer(r, l->root && (l->root->kind & kBodyClipsToPart) ? 0 : 1);
        return 0;
    case kPropHasSecondTable: return GetHasSecondTable(r, *l);
    default: return PbxGetLayoutProperty(r);
    }
}

int PbxSetReportProperty(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return 1;
    if (r.record->id == kPropReportVariant) {
        l->kind = static_cast<uint16_t>(r.record->value ? l->kind | kKindVariant : l->kind & ~kKindVariants);
        return 0;
    }
    switch (r.record->id) {
    case kPropSpillOver:
        if (l->root)
            l->root->kind = r.record->value ? l->root->kind & ~kBodyClipsToPart : l->root->kind | kBodyClipsToPart;
        return 0;
    case kPropHasSecondTable:
        l->secondTable = r.record->value ? OtherTable(*l) : 0;
        return 0;
    case kPropSecondTable: return SetSecondTable(r, l);
    case kPropReportTable: return SetReportTable(r, l);
    default: return PbxSetViewProperty(r);
    }
}

int PbxSetLabelProperty(Request& r) {
    constexpr uint16_t kPropLabelSetup = 151;
    views::LayoutRecord* l = CurrentLayoutRecord();
    if (!l) return 1;
    if (r.record->id != kPropLabelSetup) return PbxSetViewProperty(r);
    MailLabelSetupRun(l);
    RaiseRefresh();
    return 0;
}

namespace {

using views::kViewOptBlankLayout;
using views::LayoutRecord;
using views::LayoutGetActivePart;
using views::PartRecord;
using views::ViewInstance;

constexpr uint16_t kPropDefineStyle = 314, kPropRedefineStyle = 315;

// The record a view's or a part's style dialogs work on.
PartRecord* StyleDialogRecord(LayoutRecord* l) {
    if (!l) return nullptr;
    if (l->activePart)
        if (PartRecord* active = LayoutGetActivePart(l).part) return active;
    return l->root;
}

bool Redefinable(const PartRecord* record) {
    return record && PbxStyleRedefinable(views::StyleRefWord(record->styleRef));
}

// The switch of a view: back to the target shown before it, while that is
// one object or (in a design without data) a part, and the view itself.
int TargetSwitchChoices(Request& r) {
    Context& c = Ctx();
    const ViewInstance* instance = CurrentViewInstance();
    const bool partShown = instance && (instance->options & kViewOptBlankLayout);
    const bool back = c.previousIndex && c.previousKind != kTargetSeveral && c.previousKind != kTargetGroup &&
                      c.previousKind != kTargetFieldInEdit && (c.previousKind != kTargetPart || partShown);
    const std::string view = PbxViewEntryText();
    if (!back) {
        c.previousKind = c.previousIndex = 0;
        c.previousName.clear();
        const ChoiceItem only{view.c_str(), kTargetView};
        WriteChoices(r, &only, 1);
        return 0;
    }
    const ChoiceItem items[2] = {{c.previousName.c_str(), c.previousKind}, {view.c_str(), kTargetView}};
    WriteChoices(r, items, 2);
    return 0;
}

}  // namespace

int PbxGetRecordStyleDialog(Request& r) {
    const uint16_t id = r.record->id;
    if (id != kPropDefineStyle && id != kPropRedefineStyle) return -1;
    PartRecord* record = StyleDialogRecord(CurrentLayoutRecord());
    if (record && (id == kPropDefineStyle || Redefinable(record))) Answer(r, 0);
    else NoValue(r);
    return 0;
}

int PbxRunRecordStyleDialog(Request& r) {
    const uint16_t id = r.record->id;
    if (id != kPropDefineStyle && id != kPropRedefineStyle) return -1;
    r.record->state = r.reply = kQruiValue;
    LayoutRecord* l = CurrentLayoutRecord();
    PartRecord* record = StyleDialogRecord(l);
    if (!record) return 0;
    if (id == kPropDefineStyle) {
        // The new style is the record's own now: the panel shows it.
        if (styles::DefineStyleFromPart(l->document, record) == IDOK) RaiseRefresh();
        return 0;
    }
    if (!Redefinable(record)) return 0;
    if (styles::RedefineStyleFromPart(l->document, record) == IDOK)
        InvalidateRect(nullptr, nullptr, TRUE);  // every window showing the style
    return 0;
}

int PbxViewChoices(Request& r) {
    using namespace view_props;
    LayoutRecord* l = CurrentLayoutRecord();
    const uint16_t id = r.record->id;
    if (l && id == kPropTargetSwitch) return TargetSwitchChoices(r);
    if (l && (id == kPropTable || id == kPropSecondTable || id == kPropReportTable)) return PbxPartChoices(r);
    if (!l || (id != kPropMenuSet && id != kPropLinkedView)) return CommonChoices(r);
    const std::vector<std::string> names = NamesFor(r.record->id, l->document);
    std::vector<ChoiceItem> items;
    for (size_t i = 0; i < names.size(); ++i) items.push_back({names[i].c_str(), static_cast<int32_t>(i)});
    WriteChoices(r, items.data(), items.size());
    return 0;
}

}  // namespace pbx
