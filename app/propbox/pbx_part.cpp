// Parts and bands in the Propbox: the active part's repetitions and flags,
// a band's break, position and heading; lines, fills and sides go through
// the common family.
#include "pbx_part.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "band_dialogs.h"
#include "design/parts.h"
#include "joins.h"
#include "list_fill.h"
#include "locale_settings.h"
#include "message_box.h"
#include "neighbours.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_choices.h"
#include "pbx_field.h"
#include "pbx_fonts.h"
#include "pbx_palette.h"
#include "pbx_panel_area.h"
#include "pbx_view.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "print/print_bands.h"
#include "schema.h"
#include "style_apply.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace pbx {
namespace part_props {

using namespace views;

constexpr uint16_t kPropRepetitions = 11, kPropLineColour = 770, kPropBreakKind = 60,
                   kPropBreakCount = 62, kPropPosition = 65, kPropHeading = 70, kPropNewPage = 71,
                   kPropHasSort = 85, kPropBandFlag1000 = 161, kPropBandFlag2000 = 162, kPropPartFlag1000 = 171,
                   kPropPartFlag10000 = 288, kPropStyleList = 140, kPropStyle = 141, kPropName = 191,
                   kPropEditSort = 86, kPropTable = 1, kPropBreakFieldList = 5, kPropSecondTable = 287,
                   kPropReportTable = 313;
// The hidden lists of the document's tables: the field family's (the
// part's or main table) and the second table's.
constexpr int kHiddenTableList = 2342, kHiddenSecondTableList = 2340;
// The main window's command that follows a band's new break table.
constexpr WPARAM kCmdBreakTableChosen = 1540;
// The field-list dialog that edits a sort order, and its mode for a part's.
constexpr int kSortListTemplate = 32714, kPartSortMode = 3;
constexpr intptr_t kNoStyle = -2;
constexpr intptr_t kBreakEvery = 61, kBreakTable = 63, kBreakField = 64;
constexpr intptr_t kPositionBefore = 66, kPositionAfter = 67;
constexpr int kMostRepetitions = 30;
// A field break whose list offers no field breaks on this value.
constexpr uint32_t kNoListedField = 0x10001;
constexpr uint32_t kFreshCount = 5;
constexpr int32_t kHeadingPadding = 160;
constexpr int32_t kNarrowExtent = 3200;

// Panel codes.
constexpr int kPanelPart = 50, kPanelBreakingPart = 51, kPanelBand = 52, kPanelListPart = 53;

struct Active {
    PartRef ref;
    BandEntry* band = nullptr;
};

Active ActivePart() {
    Active a;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l || !l->activePart) return a;
    a.ref = LayoutGetActivePart(l);
    if (PartCodeIsBand(a.ref.code) && a.ref.part)
        for (int i = 0; i < a.ref.part->bandCount && i < kMaxBands; ++i)
            if (a.ref.part->bands[i].code == a.ref.code) a.band = &a.ref.part->bands[i];
    return a;
}

bool BreaksOnField(const PartRecord* part) {
    for (int i = 0; part && i < part->bandCount && i < kMaxBands; ++i)
        if ((part->bands[i].flags & kBandGroupKinds) == kBandBreakField) return true;
    return false;
}

int PanelCode() {
    LayoutRecord* l = CurrentLayoutRecord();
    const Active a = ActivePart();
    if (!l || !l->activePart || a.ref.code == kPartPage) return kNoPanel;
    if (PartCodeIsBand(a.ref.code)) return (l->kind & 0x4020) == 0x4020 ? kPanelListPart : kPanelBand;
    if (a.ref.code == kPartPanel || a.ref.code == kPartRepeatBlock) {
        if (BreaksOnField(a.ref.part)) return kPanelBreakingPart;
        return (l->kind & (kKindReportLike | kKindLabelLike)) ? kPanelListPart : kPanelPart;
    }
    return kPanelPart;
}

uint16_t* SidesOf(const Active& a) {
    LayoutRecord* l = CurrentLayoutRecord();
    if (a.band) return &a.band->frameFlags;
    if (a.ref.code >= kPartAreaHeader && a.ref.code <= kPartAreaFooter2 && l)
        return &l->areaParts[a.ref.code - 1].frameFlags;
    return a.ref.part ? &a.ref.part->frameFlags : nullptr;
}

void Redraw() { PbxRedrawTarget(); }

void Recalc() {
    LayoutRecord* l = CurrentLayoutRecord();
    const ViewInstance* v = CurrentViewInstance();
    LayoutRecalcParts(l, v ? v->mode : kViewModeDesign);
}

int SetRepetitions(Request& r, const Active& a) {
    const intptr_t count = r.record->value;
    if (count < 1 || count > kMostRepetitions) {
        app::ShowMessageId(IDS_MSG_PANEL_ROWS_MAIN, MB_ICONSTOP, {kMostRepetitions});
        return 0;
    }
    PartRecord* part = a.ref.part;
    if (!part || a.band) return 0;
    const uint32_t old = part->kind & 0xFF;
    if (static_cast<uint32_t>(count) == old) return 0;
    Redraw();
    // The part grows or shrinks by whole repetitions of its present height.
    if (old) part->rect.bottom += (static_cast<int32_t>(count) - static_cast<int32_t>(old)) *
                                  ((part->rect.bottom - part->rect.top) / static_cast<int32_t>(old));
    part->kind = (part->kind & ~0xFFu) | static_cast<uint32_t>(count);
    Recalc();
    return 0;
}

// The field chosen in the field list of the Propbox's area: the selected
// one, else the first; none when the list is missing or empty.
uint32_t ListedField() {
    HWND area = PbxFieldListArea();
    HWND list = area ? GetDlgItem(area, kFieldListControl) : nullptr;
    if (!list || SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) return kNoListedField;
    LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at < 0) at = 0;
    return static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void EnableFieldList(bool on) {
    HWND area = PbxFieldListArea();
    if (HWND list = area ? GetDlgItem(area, kFieldListControl) : nullptr) EnableWindow(list, on);
}

int SetBreakKind(Request& r, BandEntry& band) {
    const uint16_t old = band.flags & kBandGroupKinds;
    uint16_t kind = 0;
    switch (r.record->value) {
    case kBreakEvery:
        kind = kBandEveryN;
        if (old != kind) band.breakValue = kFreshCount;
        break;
    case kBreakTable:
        kind = kBandGrandSummary;
        if (old != kind) band.breakValue = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
        break;
    case kBreakField:
        kind = kBandBreakField;
        if (old != kind) band.breakValue = ListedField();
        break;
    default: return 0;
    }
    band.flags = static_cast<uint16_t>((band.flags & ~kBandGroupKinds) | kind);
    EnableFieldList(kind == kBandBreakField);
    PbxRefreshView();
    RaiseRefresh();
    return 0;
}

int SetBreakCount(Request& r, BandEntry& band) {
    if (r.record->value < 1) {
        app::ShowMessageId(IDS_MSG_BAND_COUNT, MB_ICONSTOP, {-1});
        return 0;
    }
    band.breakValue = static_cast<uint32_t>(r.record->value);
    return 0;
}

// One text line of the Propbox's font and its padding, layout units.
int32_t HeadingHeight() {
    int32_t line = 0;
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICA metrics{};
        if (GetTextMetricsA(dc, &metrics)) line = metrics.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return (line + kHeadingPadding) * 16;
}

// Eight average characters of the Propbox's font, layout units.
int32_t EightCharacters() {
    int32_t average = 0;
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICA metrics{};
        if (GetTextMetricsA(dc, &metrics)) average = metrics.tmAveCharWidth;
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return 8 * average * 16;
}

// A vertical band's width: the part's width for a part without height,
// else eight characters, within what the part's extent leaves.
int32_t VerticalWidth(LayoutRecord* l, PartRecord* part) {
    int32_t width = part->rect.top == part->rect.bottom ? part->rect.right - part->rect.left : EightCharacters();
    SIZE extent{};
    PartComputeExtent(l, part, &extent);
    if (width <= extent.cx) return width;
    if (extent.cx > kNarrowExtent) return extent.cx;
    for (int i = 0; i < part->bandCount && i < kMaxBands; ++i) {
        BandEntry& b = part->bands[i];
        if (!(b.flags & (kBandRight | kBandLeft))) continue;
        b.size = (b.size + extent.cx) / 2;
        break;
    }
    PartComputeExtent(l, part, &extent);
    return extent.cx;
}

// The changed band taken out and put back in order (its code may change),
// sized anew when it turned between a summary line and a vertical heading.
void Reinsert(const Active& a, const BandEntry& before) {
    LayoutRecord* l = CurrentLayoutRecord();
    PartRecord* part = a.ref.part;
    if (!l || !part || !a.band) return;
    BandEntry changed = *a.band;
    const bool wasLine = (before.flags & (kBandTop | kBandBottom)) != 0;
    const bool isLine = (changed.flags & (kBandTop | kBandBottom)) != 0;
    PartRef ref = a.ref;
    a.band->text = nullptr;  // the text goes with the re-inserted copy
    PartRemoveBand(&ref);
    if (isLine && !wasLine) changed.size = HeadingHeight();
    else if (!isLine && wasLine) changed.size = VerticalWidth(l, part);
    PartRef into{kPartPanel, part};
    if (PartInsertBand(l, &into, &changed)) {
        // The band keeps its code, so that its objects stay in it.
        for (int i = 0; i < part->bandCount && i < kMaxBands; ++i)
            if (part->bands[i].code == into.code) part->bands[i].code = before.code;
        into.code = before.code;
        Recalc();
        if (const int index = LayoutPartIndexOf(l, into); index > 0) LayoutSetActivePart(l, index, true);
    } else {
        std::free(changed.text);
        Recalc();
    }
    PbxRefreshView();
    if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, TRUE);
}

uint16_t HeadingFor(intptr_t heading, uint16_t flags) {
    switch (heading) {
    case 0: return kBandLeft;
    case 2: return kBandRight;
    default: return (flags & kBandMadeTrailing) ? kBandBottom : kBandTop;
    }
}

int SetPosition(Request& r, const Active& a) {
    BandEntry& band = *a.band;
    const BandEntry before = band;
    if (r.record->value == kPositionAfter) band.flags |= kBandMadeTrailing;
    else band.flags &= static_cast<uint16_t>(~kBandMadeTrailing);
    if (band.flags & (kBandTop | kBandBottom))
        band.flags = static_cast<uint16_t>((band.flags & ~kBandLevelMask) | HeadingFor(1, band.flags));
    Reinsert(a, before);
    return 0;
}

int SetHeading(Request& r, const Active& a) {
    if (r.record->value < 0 || r.record->value > 2) return 0;
    BandEntry& band = *a.band;
    const BandEntry before = band;
    band.flags = static_cast<uint16_t>((band.flags & ~kBandLevelMask) | HeadingFor(r.record->value, band.flags));
    Reinsert(a, before);
    return 0;
}

int GetHeading(Request& r, const BandEntry& band) {
    if (band.flags & kBandLeft) Answer(r, 0);
    else if (band.flags & (kBandTop | kBandBottom)) Answer(r, 1);
    else if (band.flags & kBandRight) Answer(r, 2);
    else NoValue(r);
    return 0;
}

void SetBit(uint16_t& word, uint16_t bit, bool on) {
    word = static_cast<uint16_t>(on ? word | bit : word & ~bit);
}
void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

int SetFlag(Request& r, const Active& a) {
    const bool on = r.record->value != 0;
    switch (r.record->id) {
    case kPropNewPage: SetBit(a.band->flags, kBandNewPage, on); break;
    case kPropBandFlag1000:
        if (a.band) SetBit(a.band->flags, 0x1000, on);
        else if (a.ref.part) SetBit(a.ref.part->kind, 0x2000u, on);
        break;
    case kPropBandFlag2000:
        if (a.band) SetBit(a.band->flags, 0x2000, on);
        else if (a.ref.part) SetBit(a.ref.part->kind, 0x8000u, on);
        break;
    case kPropPartFlag1000:
        if (a.ref.part) SetBit(a.ref.part->kind, 0x1000u, on);
        return 0;
    case kPropPartFlag10000:
        if (a.ref.part) SetBit(a.ref.part->kind, 0x10000u, on);
        if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, TRUE);
        return 0;
    default: return 0;
    }
    PbxRefreshView();
    return 0;
}

int GetFlag(Request& r, const Active& a) {
    switch (r.record->id) {
    case kPropNewPage: Answer(r, (a.band->flags & kBandNewPage) ? 1 : 0); break;
    case kPropBandFlag1000: Answer(r, a.band ? (a.band->flags & 0x1000) != 0 : a.ref.part && (a.ref.part->kind & 0x2000)); break;
    case kPropBandFlag2000: Answer(r, a.band ? (a.band->flags & 0x2000) != 0 : a.ref.part && (a.ref.part->kind & 0x8000)); break;
    case kPropPartFlag1000: Answer(r, a.ref.part && (a.ref.part->kind & 0x1000)); break;
    case kPropPartFlag10000: Answer(r, a.ref.part ? a.ref.part->kind & 0x10000u : 0); break;
    default: return -1;
    }
    return 0;
}



// The part's sort order as a block of its own: the list's bytes (its byte
// size is its second word), without the handle the list was allocated in.
constexpr size_t kListHandleBytes = 4, kListHeadBytes = 8;
HGLOBAL SortBlock(const ExpressionList* list) {
    if (!list) return nullptr;
    const auto* from = reinterpret_cast<const uint8_t*>(list);
    uint32_t size = 0;
    std::memcpy(&size, from + kListHandleBytes, sizeof size);
    if (size < kListHeadBytes) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (auto* bytes = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr) {
        std::memcpy(bytes + kListHandleBytes, from + kListHandleBytes, size - kListHandleBytes);
        GlobalUnlock(block);
    }
    return block;
}

// The part's sort order edited in the field-list dialog; a changed order
// replaces the old one, a cancelled or unchanged edit keeps it.
int EditSort(const Active& a) {
    PartRecord* part = a.ref.part;
    if (!part) return 0;
    const auto* start = part->sortOrder ? static_cast<const ExpressionList*>(GlobalLock(part->sortOrder)) : nullptr;
    ExpressionList* chosen = nullptr;
    const uint16_t table = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
    const INT_PTR result =
        app::Neighbour().dialogs->FldListDialogRun(kSortListTemplate, kPartSortMode, table, start, &chosen);
    const bool changed = result == IDOK && ((!start != !chosen) || (start && chosen && exprCmpS(start, chosen) != 0));
    if (start) GlobalUnlock(part->sortOrder);
    if (changed) {
        HGLOBAL block = SortBlock(chosen);
        if (block || !chosen) {
            if (part->sortOrder) GlobalFree(part->sortOrder);
            part->sortOrder = block;
            PbxRefreshView();
        }
    }
    if (chosen) exprDelS(chosen);
    RaiseRefresh();
    return 0;
}

// The named style of the band, else of the part record; -2 for none.
int GetStyle(Request& r, const Active& a) {
    const StyleRef* ref = a.band ? &a.band->styleRef : a.ref.part ? &a.ref.part->styleRef : nullptr;
    if (!ref) return NoValue(r), 0;
    const bool none = ref->index == -1 || ref->kind == -1;
    Answer(r, none ? kNoStyle : static_cast<intptr_t>(StyleRefWord(*ref)));
    return 0;
}

int SetStyle(Request& r, const Active& a) {
    if (!a.band && !a.ref.part) return 0;
    const uint32_t ref = r.record->value == kNoStyle ? 0xFFFFFFFFu : static_cast<uint32_t>(r.record->value);
    // Cleared first, so that the style is applied over what the target shows.
    if (a.band) {
        styles::StyleRefSet(&a.band->styleRef, -1, -1);
        styles::StyleApplyToBand(ref, a.band);
    } else {
        styles::StyleRefSet(&a.ref.part->styleRef, -1, -1);
        styles::StyleApplyToPart(ref, a.ref.part);
    }
    Redraw();
    RaiseRefresh();
    return 0;
}

char** NameSlot(const Active& a) {
    if (a.band) return &a.band->text;
    return a.ref.part ? &a.ref.part->text : nullptr;
}

int GetName(Request& r, const Active& a) {
    char** slot = NameSlot(a);
    WriteText(r, slot && *slot && **slot ? *slot : " ");
    const uint16_t code = a.ref.code;
    r.reply = (code >= kPartAreaHeader && code <= kPartPage + 1) || code == kPartPanel ? 1 : r.record->state;
    return 0;
}

// Whether another band or panel of the layout already goes by `name`.
bool NameTaken(const LayoutRecord* l, const char* name, const char* own) {
    for (uint16_t i = 0; l && l->partTable && i < l->partCount; ++i) {
        const PartRecord* part = l->partTable[i].part;
        if (!part) continue;
        if (part->text != own && part->text && !strcasecmp(part->text, name)) return true;
        for (int b = 0; b < part->bandCount && b < kMaxBands; ++b)
            if (part->bands[b].text != own && part->bands[b].text && !strcasecmp(part->bands[b].text, name))
                return true;
    }
    return false;
}

// A new name for the band or part record; one that another band or part
// has, or that cannot be stored, only refreshes the panel.
int SetName(Request& r, const Active& a) {
    LayoutRecord* l = CurrentLayoutRecord();
    char** slot = NameSlot(a);
    const char* typed = reinterpret_cast<const char*>(r.record->value);
    std::string name = typed ? typed : "";
    const size_t first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (!l || !slot || name.size() >= kBlockTextSize || NameTaken(l, name.c_str(), *slot)) {
        RaiseRefresh();
        return 0;
    }
    const std::string old = *slot ? *slot : "";
    if (old == name) return 0;
    // Band names live in a block of fixed size; a part's fits its name.
    char* block = static_cast<char*>(std::calloc(a.band ? kBlockTextSize : name.size() + 1, 1));
    if (!block) {
        RaiseRefresh();
        return 0;
    }
    std::memcpy(block, name.c_str(), name.size());
    std::free(*slot);
    *slot = block;
    app::Neighbour().script->ScrRenameObject(l->document, old.c_str(), block);
    return 0;
}
// The entry naming the active part in the target switch.
int PartEntryString(const Active& a) {
    if (PartCodeIsBand(a.ref.code)) return 9841;
    switch (a.ref.code) {
    case kPartAreaHeader: case kPartAreaHeader2: return 9830;
    case kPartAreaFooter: case kPartAreaFooter2: return 9831;
    case kPartPage: return 9833;
    case kPartPage + 1: return 9834;
    case kPartPanel: return BreaksOnField(a.ref.part) ? 9840 : 9832;
    case kPartRepeatBlock: return 9840;
    default: return 9801;
    }
}

bool BreaksOnField(const Active& a) { return a.band && (a.band->flags & kBandBreakField); }

// A band's table is the table of its break field, chosen in the hidden
// table list; the band then breaks on that table's first real field.
int SetBandTable(Request& r, BandEntry& band) {
    PbxSetFieldProperty(r);
    HWND tables = PbxHiddenList(kHiddenTableList);
    const LRESULT table = tables ? SendMessageA(tables, LB_GETCURSEL, 0, 0) : -1;
    HWND area = PbxFieldListArea();
    HWND list = area ? GetDlgItem(area, kFieldListControl) : nullptr;
    const LRESULT at = list ? SendMessageA(list, LB_GETCURSEL, 0, 0) : -1;
    const bool chosen =
        table >= 0 && static_cast<intptr_t>(SendMessageA(tables, LB_GETITEMDATA, static_cast<WPARAM>(table), 0)) ==
                          r.record->value;
    if (chosen && at >= 0) {
        const auto field = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
        if (field != band.breakValue) {
            band.breakValue = field;
            if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_COMMAND, kCmdBreakTableChosen, 0);
        }
    }
    PbxRefreshView();
    return 0;
}

// A part below the body has a table of its own; the body, the areas and the
// page show the layout's main table.
bool HasOwnTable(const Active& a, const LayoutRecord& l) { return a.ref.part && !a.band && a.ref.part != l.root; }

uint16_t* TableWord(const Active& a, LayoutRecord* l) {
    if (HasOwnTable(a, *l)) return &a.ref.part->code;
    return l->root ? &l->root->code : nullptr;
}

uint16_t MainTable(const LayoutRecord& l) { return l.root ? l.root->code : 0; }

bool SecondTableSet(const LayoutRecord& l) { return l.secondTable >= 1 && l.secondTable <= 255; }

// Table lists answer a table as its item data: the table id in the high word.
intptr_t TableValue(uint16_t table) { return static_cast<intptr_t>(table) << 16; }

// A value of a table list that names one of the document's tables (0 when
// it names none).
uint16_t TableOfValue(const LayoutRecord& l, intptr_t value) {
    const intptr_t table = value >> 16;
    if ((value & 0xFFFF) || table < 1 || table > 255 || !l.document) return 0;
    return schema::DocGetTable(l.document, static_cast<uint16_t>(table)) ? static_cast<uint16_t>(table) : 0;
}

// Fills a hidden list with the document's tables without those `left` and
// chooses `chosen`, else the first.
void FillTables(HWND list, const LayoutRecord& l, const std::vector<uint16_t>& left, uint16_t chosen) {
    ListFillTables(l.document, list, 0);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = n - 1; i >= 0; --i) {
        const auto value = static_cast<intptr_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        for (uint16_t table : left)
            if (value == TableValue(table)) {
                SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
                break;
            }
    }
    LRESULT at = 0;
    const LRESULT kept = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < kept; ++i)
        if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == TableValue(chosen)) at = i;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(kept ? at : -1), 0);
}

// The tables joined below the main table, at every depth of its join tree.
std::vector<uint16_t> JoinedBelowMain(const LayoutRecord& l) {
    std::vector<uint16_t> below;
    const uint16_t main = MainTable(l);
    if (!l.document || !main) return below;
    joins::JoinWalkTree(
        l.document, main, main, 0,
        [](uint16_t table, uint16_t parent, void* user) {
            if (parent) static_cast<std::vector<uint16_t>*>(user)->push_back(table);
            return 1;
        },
        &below);
    return below;
}

void EmptyList(Request& r, HWND list) {
    if (list) SendMessageA(list, LB_RESETCONTENT, 0, 0);
    WriteChoices(r, nullptr, 0);
}

// The part's table (1): the band's break field's, a lower part's own, or
// the layout's main table.
int GetTable(Request& r, const Active& a) {
    LayoutRecord* l = CurrentLayoutRecord();
    if (a.band) {
        if (!BreaksOnField(a)) return NoValue(r), 0;
        return PbxGetFieldProperty(r);
    }
    const uint16_t* word = l ? TableWord(a, l) : nullptr;
    if (!word) return NoValue(r), 0;
    Answer(r, TableValue(*word));
    return 0;
}

int TableChoices(Request& r, const Active& a) {
    if (a.band) {
        if (BreaksOnField(a)) return PbxFieldChoices(r);
        WriteChoices(r, nullptr, 0);
        return 0;
    }
    LayoutRecord* l = CurrentLayoutRecord();
    HWND list = PbxHiddenList(kHiddenTableList);
    if (!l || !list) return EmptyList(r, list), 0;
    // A lower part shows a table other than the main one; the main table is
    // chosen among the tables not already joined below it.
    if (HasOwnTable(a, *l)) FillTables(list, *l, {MainTable(*l)}, a.ref.part->code);
    else FillTables(list, *l, JoinedBelowMain(*l), MainTable(*l));
    PbxChoicesFromListWindow(r, list, true);
    return 0;
}

}  // namespace part_props

int PbxSetPartTable(Request& r) {
    using namespace part_props;
    const Active a = ActivePart();
    r.record->state = r.reply = kQruiValue;
    if (a.band) return BreaksOnField(a) ? SetBandTable(r, *a.band) : 0;
    LayoutRecord* l = CurrentLayoutRecord();
    uint16_t* word = l ? TableWord(a, l) : nullptr;
    const uint16_t table = l ? TableOfValue(*l, r.record->value) : 0;
    if (!word || !table) return 0;
    *word = table;
    PbxRefreshView();
    return 0;
}

int PbxGetReportTables(Request& r) {
    using namespace part_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l || !SecondTableSet(*l)) return NoValue(r), 0;
    if (r.record->id == kPropSecondTable) {
        Answer(r, TableValue(l->secondTable));
        return 0;
    }
    GetTable(r, ActivePart());
    if (!l->document || l->document->tableCount < 2) r.reply = kQruiNoValue;
    return 0;
}

int PbxReportTableChoices(Request& r) {
    using namespace part_props;
    LayoutRecord* l = CurrentLayoutRecord();
    if (r.record->id == kPropReportTable) {
        if (l && SecondTableSet(*l)) return TableChoices(r, ActivePart());
        return EmptyList(r, PbxHiddenList(kHiddenTableList)), 0;
    }
    HWND list = PbxHiddenList(kHiddenSecondTableList);
    if (!l || !list || !SecondTableSet(*l)) return EmptyList(r, list), 0;
    FillTables(list, *l, {MainTable(*l)}, l->secondTable);
    PbxChoicesFromListWindow(r, list, true);
    return 0;
}

int PbxGetPartProperty(Request& r) {
    using namespace part_props;
    if (r.record->id == kPropPanelCode) {
        CommonGet(r);  // the snapshot of the active part's lines and sides
        Answer(r, PanelCode());
        return 0;
    }
    const Active a = ActivePart();
    switch (r.record->id) {
    case kPropTable: return GetTable(r, a);
    case kPropSecondTable: case kPropReportTable: return PbxGetReportTables(r);
    case kPropBreakFieldList:
        PbxGetFieldProperty(r);
        EnableFieldList(BreaksOnField(a));
        return 0;
    case kPropRepetitions:
        if (a.ref.part && !a.band) Answer(r, static_cast<intptr_t>(a.ref.part->kind & 0xFF));
        else NoValue(r);
        return 0;
    case kPropBreakKind:
        if (!a.band) return NoValue(r), 0;
        Answer(r, (a.band->flags & kBandBreakField) ? kBreakField
                  : (a.band->flags & kBandGrandSummary) ? kBreakTable : kBreakEvery);
        return 0;
    case kPropBreakCount:
        if (a.band && (a.band->flags & kBandEveryN)) Answer(r, static_cast<intptr_t>(a.band->breakValue & 0xFFFF));
        else Answer(r, kFreshCount, kQruiNoValue);
        return 0;
    case kPropPosition:
        if (!a.band) return NoValue(r), 0;
        Answer(r, (a.band->flags & kBandMadeTrailing) ? kPositionAfter : kPositionBefore);
        return 0;
    case kPropHeading:
        if (!a.band) return NoValue(r), 0;
        return GetHeading(r, *a.band);
    case kPropHasSort: Answer(r, a.ref.part && a.ref.part->sortOrder ? 1 : 0); return 0;
    case kPropNewPage:
        if (!a.band) return NoValue(r), 0;
        return GetFlag(r, a);
    case kPropBandFlag1000: case kPropBandFlag2000: case kPropPartFlag1000: case kPropPartFlag10000:
        return GetFlag(r, a);
    case kPropStyleList: return NoValue(r), 0;
    case kPropEditSort: return Answer(r, 0), 0;
    case kPropStyle: return GetStyle(r, a);
    case kPropName: return GetName(r, a);
    default: return PbxGetRecordStyleDialog(r) >= 0 ? 0 : CommonGet(r);
    }
}

int PbxSetPartProperty(Request& r) {
    using namespace part_props;
    const Active a = ActivePart();
    switch (r.record->id) {
    case kPropTable: return PbxSetPartTable(r);
    case kPropBreakFieldList: return PbxSetFieldProperty(r);
    case kPropRepetitions: return SetRepetitions(r, a);
    case kPropBreakKind: return a.band ? SetBreakKind(r, *a.band) : 0;
    case kPropBreakCount: return a.band ? SetBreakCount(r, *a.band) : 0;
    case kPropPosition: return a.band ? SetPosition(r, a) : 0;
    case kPropHeading: return a.band ? SetHeading(r, a) : 0;
    case kPropHasSort:
        if (r.record->value == 0) {
            // Dropping the order needs no redraw: the design shows none.
            if (a.ref.part && a.ref.part->sortOrder) GlobalFree(a.ref.part->sortOrder);
            if (a.ref.part) a.ref.part->sortOrder = nullptr;
            return 0;
        }
        return EditSort(a);
    case kPropEditSort: return EditSort(a);
    case kPropNewPage:
        if (!a.band) return 0;
        return SetFlag(r, a);
    case kPropBandFlag1000: case kPropBandFlag2000: case kPropPartFlag1000: case kPropPartFlag10000:
        return SetFlag(r, a);
    case kPropStyle: return SetStyle(r, a);
    case kPropName: return SetName(r, a);
    case kPropLineColour: {
        const int result = CommonSet(r);
        // A colour brings its lines: a part without sides gets all four.
        uint16_t* sides = SidesOf(a);
        const uint32_t colour = PbxIndexToColor(static_cast<int>(r.record->value));
        if (sides && (colour >> 24) < 4 && !(*sides & 0xF)) {
            *sides |= 0xF;
            RaiseRefresh();
        }
        return result;
    }
    default: {
        const int result = PbxRunRecordStyleDialog(r);
        return result >= 0 ? result : CommonSet(r);
    }
    }
}

int PbxPartChoices(Request& r) {
    using namespace part_props;
    if (r.record->id == kPropTable) return TableChoices(r, ActivePart());
    if (r.record->id == kPropSecondTable || r.record->id == kPropReportTable) return PbxReportTableChoices(r);
    if (r.record->id != kPropTargetSwitch) return CommonChoices(r);
    char text[260] = {};
    app::LoadStringLocalized(PartEntryString(ActivePart()), text, sizeof text);
    PbxTargetChoices(r, text, kTargetPart);
    return 0;
}

}  // namespace pbx
