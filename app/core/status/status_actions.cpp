// What the panes do: their bitmaps, clicks and pop-up lists.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "status_bar.h"
#include "status_source.h"
#include "status_state.h"
#include "view_modes.h"
#include "view_context.h"

namespace status {

namespace {

using app::kModeBlocked, app::kModeData, app::kModeDesign, app::kModeFind, app::kModePreview;
constexpr uint32_t kKindHidden = 0x2000, kFlagHidden = 0x10;
constexpr uint16_t kPropStyle = 141, kPropFont = 1280, kPropSize = 1281;
constexpr uint16_t kPropBold = 1284;
constexpr int kCmdFontChanged = 1540;
constexpr int kMailPollFirst = 1033, kMailPollSecond = 1032;
constexpr int kStrHideIconBar = 9001, kStrNoIconBar = 9002;
constexpr int kListTextMax = 250;
// Macro steps recorded by the panes: a command, a zoom.
constexpr int kStepCommand = 12, kStepZoom = 20;

// The scale is a divisor: 1600 / scale is the percentage, so 8 gives 200 and 64 gives 25. For 19
// and 21 the whole-number division would give 84 and 76, so StatusListItemText names them 85 and
// 75. The position in this table is the list index and is also added to 4350 for the macro step,
// so the order matters.
constexpr int kZoomSteps[] = {8, 16, 19, 21, 32, 64};
// One byte for each size, so that sizeof is also the number of entries; the list functions rely on
// that.
constexpr uint8_t kFontSizes[] = {4, 6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 30, 36, 42, 48, 60, 72};
struct ModeEntry {
    int command, text;
};
// The order here is the order of the mode list. EnabledModes and its callers use arrays of four,
// which must grow with this table.
constexpr ModeEntry kModes[] = {{4401, 404}, {4324, 406}, {4322, 403}, {4321, 402}};

// Loads each bitmap once and keeps it for later calls, so callers share the handle and must not
// delete it. A null result is stored as well and is not tried again.
HBITMAP Bitmap(int id) {
    static std::map<int, HBITMAP> loaded;
    auto it = loaded.find(id);
    if (it != loaded.end()) return it->second;
    HBITMAP bitmap = app::App().resources ? LoadBitmapA(app::App().resources, MAKEINTRESOURCE(id)) : nullptr;
    loaded[id] = bitmap;
    return bitmap;
}

bool Redrawable(StatusSystem& s) { return s.binding && s.mainBar; }

// Only panes 6, 7 and 8 have a slot, at 0, 1 and 2; the caller must keep paneId in that range. The
// state is stored even when there is no bar to show it.
void SetPressed(StatusSystem& s, int paneId, bool pressed) {
    s.pressed[paneId - 6] = pressed;
    if (Redrawable(s) && s.panes[paneId]) s.binding->pressPane(s.panes[paneId], pressed ? 1 : 0);
}

bool MultiPageForm(StatusViewSource& v) { return (v.KindBits() & 0x10) && v.PageCount() >= 2; }

// Find mode rules the zoom list out even if another mode bit is set. Preview allows it; design
// allows it only when neither of the 0x1800 kind bits is set.
bool ZoomListed(StatusViewSource& v) {
    const uint32_t mode = v.ModeBits();
    return !(mode & kModeFind) && ((mode & kModePreview) || ((mode & kModeDesign) && !(v.KindBits() & 0x1800)));
}

// The mode list's entries whose command is enabled.
int EnabledModes(StatusViewSource& v, const ModeEntry* out[4]) {
    // Disabled modes close up: with 4401 disabled, index 0 is 4324. The three list functions all
    // get their entries from here, so that an index means the same entry in each. The pointers
    // refer to the constant table and stay valid after the call.
    int n = 0;
    for (const ModeEntry& m : kModes)
        if (v.CommandEnabled(m.command)) out[n++] = &m;
    return n;
}

// Browse mode with data shown.
bool Browsing(uint32_t mode) { return (mode & kModeData) && !(mode & (kModeDesign | kModeFind | kModePreview)); }

// The order of the tests decides when several bits are set: find comes before design, and design
// before preview. With none of them set the answer is 4322.
int CurrentModeCommand(uint32_t mode) {
    if (mode & kModeFind) return 4401;
    if (mode & kModeDesign) return 4321;
    if (mode & kModePreview) return 4324;
    return 4322;
}

// Keeps quick repeated clicks from queuing the same command again while the first still waits.
void PostUnlessWaiting(StatusViewSource& v, int command) {
    if (!v.CommandWaiting(command)) v.PostCommand(command);
}

void SendFontChanged() {
    // The low word is the command and the high word is 1, the form an accelerator key produces.
    // The message is sent, not posted, so the frame has handled it when this returns.
    if (HWND frame = app::App().mainWindow) SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdFontChanged, 1), 0);
}

// The views the view list shows: every one in design; else those neither
// hidden by their kind or flag word nor restricted by the user's
// privileges. None while a find is edited from the named find dialog.
std::vector<std::string> ListedViews(StatusViewSource& v) {
    std::vector<std::string> names;
    const uint32_t mode = v.ModeBits();
    if (mode & kModeBlocked) return names;
    for (const StatusViewSource::LayoutEntry& e : v.Layouts()) {
        if (!(mode & kModeDesign) && ((e.kind & kKindHidden) || (e.flags & kFlagHidden) || v.NameRestricted(e.name)))
            continue;
        names.push_back(e.name);
    }
    return names;
}

// Finds the line by its item data, not its text. The -1 for no match goes out through
// StatusListPrepare as no current entry.
int FindLine(HWND list, int32_t data) {
    const auto count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<int32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == data) return i;
    return -1;
}

bool LineText(HWND list, int index, char* text) {
    if (!list || index >= static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0))) return false;
    char line[512] = {};
    // LB_GETTEXT copies without a limit, so a line that can't fit with its terminator is refused
    // beforehand. What fits is cut to 250 characters, so the caller's buffer needs 251 bytes.
    if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) >= static_cast<LRESULT>(sizeof line))
        return false;
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line));
    const size_t length = std::min(std::strlen(line), static_cast<size_t>(kListTextMax));
    std::memcpy(text, line, length);
    text[length] = '\0';
    return true;
}

int32_t LineData(HWND list, int index) {
    return static_cast<int32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

struct FontEnumContext {
    HWND list;
    StatusViewSource* source;
};

// Raster faces are left out, and a face listed already.
int CALLBACK StatusFontEnumProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* c = reinterpret_cast<FontEnumContext*>(data);
    // Returning 1 goes on with the enumeration and 0 would end it, so a skipped face returns 1
    // too.
    if ((type & RASTER_FONTTYPE) || !font->lfFaceName[0]) return 1;
    if (SendMessageA(c->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font->lfFaceName)) !=
        LB_ERR)
        return 1;
    const LRESULT line = SendMessageA(c->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    if (line >= 0) {
        // The line may land anywhere in a sorted list, so the data is attached by the index
        // LB_ADDSTRING returned. The face index goes into the high word, 3 becoming 0x30000, the
        // form that is compared with and written to kPropFont.
        const int index = c->source->FontFindFace(font->lfFaceName);
        SendMessageA(c->list, LB_SETITEMDATA, static_cast<WPARAM>(line),
                     static_cast<LPARAM>(static_cast<uint32_t>(index) << 16));
    }
    return 1;
}

// The sorted list of the screen's font families, from the reference device
// context (the screen's without a current view).
int FillFontList(StatusViewSource& v) {
    HWND list = System().sortedList;
    if (!list) return 0;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    HDC reference = app::CurrentView().referenceDC;
    // The view's reference context is borrowed and must not be released; only one obtained here
    // from the screen is released below.
    HDC dc = reference ? reference : GetDC(nullptr);
    FontEnumContext context{list, &v};
    EnumFontFamiliesA(dc, nullptr, StatusFontEnumProc, reinterpret_cast<LPARAM>(&context));
    if (!reference) ReleaseDC(nullptr, dc);
    return static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
}

// The unsorted list refilled with the document's named styles; 0 without.
int FillStyles(StatusViewSource& v) {
    HWND list = System().unsortedList;
    if (!list) return 0;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (!v.FillStyleList(list)) return 0;
    return static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
}

int32_t StyleData(StatusViewSource& v) {
    // A style of -2 is searched for as -1; other values are compared as they are.
    const int32_t style = v.Property(kPropStyle);
    return style == -2 ? -1 : style;
}

// Runs `work` with the active document window's view current.
template <typename Work>
auto InActiveView(QrnbPane* pane, Work work, decltype(work(0)) none) {
    // A pane without an id gets `none` before any view is entered.
    const int id = StatusPaneId(pane);
    if (!id) return none;
    StatusViewSource& v = Source();
    auto result = none;
    if (v.EnterActiveView()) result = work(id);
    // Called whether or not the view could be entered. A return inside `work` leaves only the
    // lambda, so an early exit there still reaches this line.
    v.LeaveActiveView();
    return result;
}

}  // namespace

// More than a query: on the way it brings the pressed state of panes 6 to 8 and the enabled state
// of pane 13 up to date. The outputs are zeroed first, so they are set even when no bitmap is
// returned.
HBITMAP StatusPaneBitmap(QrnbPane* pane, int* outA, int* outB, void*) {
    if (outA) *outA = 0;
    if (outB) *outB = 0;
    return InActiveView(
        pane,
        [](int id) -> HBITMAP {
            StatusViewSource& v = Source();
            StatusSystem& s = System();
            if (v.ChartEditing()) return nullptr;
            switch (id) {
            case 6:
            case 7:
            case 8: {
                const bool font = v.Property(kPropSize) != 0;
                // The three properties follow each other like the panes: pane 6 reads 1284, pane 7
                // reads 1285 and pane 8 reads 1286. A size of 0 makes the pane unpressed and
                // blank.
                const bool wanted = font && v.Property(static_cast<uint16_t>(kPropBold + id - 6)) != 0;
                // Only a change is passed on, so an unchanged state causes no redraw.
                if (wanted != s.pressed[id - 6]) {
                    SetPressed(s, id, wanted);
                    StatusRedrawModePanes();
                }
                return font ? Bitmap(27767 - (id - 6)) : nullptr;
            }
            case 13: {
                const bool waiting = v.MailWaiting();
                if (Redrawable(s) && s.panes[13]) s.binding->enablePane(s.panes[13], waiting ? 1 : 0);
                return waiting ? Bitmap(27764) : nullptr;
            }
            case 14: return Bitmap(27768);
            case 15: return Bitmap(27769);
            case 16: return Bitmap(27770);
            case 19: return MultiPageForm(v) ? Bitmap(27770) : nullptr;
            case 20: return MultiPageForm(v) ? Bitmap(27769) : nullptr;
            // The same two conditions guard the click on pane 22, so the pane reacts just when it
            // has a picture.
            case 22: return v.Property(kPropSize) != 0 && v.Property(kPropFont) != -1 ? Bitmap(27763) : nullptr;
            default: return nullptr;
            }
        },
        static_cast<HBITMAP>(nullptr));
}

void StatusPaneClick(QrnbPane* pane, void*) {
    InActiveView(
        pane,
        [](int id) {
            StatusViewSource& v = Source();
            StatusSystem& s = System();
            switch (id) {
            case 6:
            case 7:
            case 8: {
                const bool font = v.Property(kPropSize) != 0;
                // The button flips at once, before the posted command has run. StatusPaneBitmap
                // later sets it again from the property itself.
                SetPressed(s, id, font && !s.pressed[id - 6]);
                // The commands do not follow the pane order: pane 7 posts 4263 and pane 8 posts
                // 4262.
                v.PostCommand(id == 6 ? 4261 : id == 7 ? 4263 : 4262);
                break;
            }
            case 10: StatusSetFlagBits(1, !(s.flags & 1)); break;
            case 11: v.RefreshRecordCounts(); break;
            case 12:
                if (!(v.ModeBits() & kModeFind) && v.RecordNumber() >= 0) v.PostCommand(4413);
                break;
            case 13:
                // The second poll is made only when the first one returns true.
                if (v.MailPoll(kMailPollFirst)) v.MailPoll(kMailPollSecond);
                break;
            case 15: PostUnlessWaiting(v, 4410); break;
            case 16: PostUnlessWaiting(v, 4409); break;
            case 19:
            case 20:
                // The macro step is tied to the post, so a click ignored because its command still
                // waits is not recorded either.
                if (!v.CommandWaiting(id == 19 ? 4323 : 4325)) {
                    v.RecordMacroStep(kStepCommand, id == 19 ? 530 : 520, 0);
                    v.PostCommand(id == 19 ? 4323 : 4325);
                }
                break;
            case 21:
                StatusSetFlagBits(1, !(s.flags & 1));
                v.RefreshRecordCounts();
                break;
            case 22:
                if (v.Property(kPropSize) != 0 && v.Property(kPropFont) != -1) v.OpenPropboxFromStatusBar();
                break;
            default: break;
            }
            // The value has no meaning; InActiveView needs a result type.
            return 0;
        },
        0);
}

long StatusListPrepare(QrnbPane* pane, int* start, uint16_t* a, uint16_t* b, uint16_t* c, void*) {
    // The outputs get their defaults before the view is entered, so they hold even when there is
    // no pane id or no active view. The return value is the number of lines, and `start` is the
    // current line or -1.
    if (a) *a = 0;
    if (b) *b = 1;
    if (c) *c = 10;
    if (start) *start = -1;
    return InActiveView(
        pane,
        [start](int id) -> long {
            StatusViewSource& v = Source();
            int current = -1;
            long count = 0;
            switch (id) {
            case 1:
                if (!ZoomListed(v)) break;
                count = 6;
                // A scale that is not in the table leaves `current` at -1.
                for (int i = 0; i < 6; ++i)
                    if (kZoomSteps[i] == v.Scale()) current = i;
                break;
            case 2: {
                const std::vector<std::string> names = ListedViews(v);
                count = static_cast<long>(names.size());
                for (size_t i = 0; i < names.size(); ++i)
                    if (names[i] == v.LayoutName()) current = static_cast<int>(i);
                break;
            }
            case 4:
                if (!v.Property(kPropSize)) break;
                // The list must be filled before the search. It also stays filled afterwards,
                // because StatusListItemText and StatusListChoose read their lines from it by
                // index.
                count = FillFontList(v);
                current = FindLine(System().sortedList, v.Property(kPropFont));
                break;
            case 9:
                count = FillStyles(v);
                if (count) current = FindLine(System().unsortedList, StyleData(v));
                break;
            case 14: {
                StatusSystem& s = System();
                // The set names are kept in the StatusSystem while the list is in use;
                // StatusListChoose empties them, also when nothing was chosen.
                s.iconSets.clear();
                s.iconSetShown = -1;
                if (!v.IconBarSets(s.iconSets, s.iconSetShown)) break;
                // One line more than there are sets: with 3 sets the count is 4, and index 3 is
                // the line that hides the bar or stands for no bar.
                count = static_cast<long>(s.iconSets.size()) + 1;
                current = s.iconSetShown;
                break;
            }
            case 3: {
                const ModeEntry* modes[4];
                count = EnabledModes(v, modes);
                // Unlike the other lists, this one starts at its first line when the current mode
                // is not among the enabled ones.
                current = 0;
                for (int i = 0; i < count; ++i)
                    if (modes[i]->command == CurrentModeCommand(v.ModeBits())) current = i;
                break;
            }
            case 5: {
                const int32_t size = v.Property(kPropSize);
                if (!size) break;
                count = static_cast<long>(sizeof kFontSizes);
                // Only the low byte of the property is the size to compare, so 0x10C matches 12. A
                // size outside the table leaves no current line.
                for (int i = 0; i < count; ++i)
                    if (kFontSizes[i] == (size & 0xFF)) current = i;
                break;
            }
            case 17: count = static_cast<long>(StatusFitText(v.ActiveTitle().c_str(), 17, 0)); break;
            case 18:
                if (!MultiPageForm(v)) break;
                count = v.PageCount();
                // Pages count from 1 and lines from 0.
                current = v.CurrentPage() - 1;
                break;
            default: break;
            }
            if (start) *start = current;
            return count & 0xFFFF;
        },
        0L);
}

// The buffer must hold 251 bytes. Unlike the other list functions, this one does not enter the
// active view but asks the source directly. A 0 means there is no such line, and the text is then
// usually empty.
int StatusListItemText(QrnbPane* pane, int index, char* text, void*) {
    const int id = StatusPaneId(pane);
    if (!id || !text || index < 0) return 0;
    text[0] = 0;
    StatusViewSource& v = Source();
    switch (id) {
    case 1: {
        if (index >= 6) return 0;
        const int scale = kZoomSteps[index];
        char format[64];
        StatusString(8292, format, sizeof format);
        std::snprintf(text, 251, format, scale == 19 ? 85 : scale == 21 ? 75 : 1600 / scale);
        return 1;
    }
    case 2: {
        const std::vector<std::string> names = ListedViews(v);
        if (index >= static_cast<int>(names.size())) return 0;
        std::snprintf(text, kListTextMax + 1, "%s", names[static_cast<size_t>(index)].c_str());
        return 1;
    }
    case 3: {
        const ModeEntry* modes[4];
        if (index >= EnabledModes(v, modes)) return 0;
        StatusString(modes[index]->text, text, 251);
        return 1;
    }
    case 4: return LineText(System().sortedList, index, text) ? 1 : 0;
    case 9: return LineText(System().unsortedList, index, text) ? 1 : 0;
    case 14: {
        const StatusSystem& s = System();
        const auto sets = static_cast<int>(s.iconSets.size());
        // With 3 sets, indexes 0 to 2 are names, 3 is the extra line and 4 is refused.
        if (index < sets) std::snprintf(text, kListTextMax + 1, "%s", s.iconSets[static_cast<size_t>(index)].c_str());
        else if (index == sets) StatusString(v.ExtraIconBarShown() ? kStrHideIconBar : kStrNoIconBar, text, 251);
        else return 0;
        return 1;
    }
    case 5:
        if (index >= static_cast<int>(sizeof kFontSizes)) return 0;
        std::snprintf(text, 251, "%d", kFontSizes[index]);
        return 1;
    case 17: {
        const std::string title = v.ActiveTitle();
        // The result packs the start of the line into the low word and its length into the high
        // word: 0x0014000C is 20 characters from offset 12. A 0 means there is no such line.
        const uint32_t line = StatusFitText(title.c_str(), 17, index + 1);
        if (!line) return 0;
        std::snprintf(text, 251, "%s", title.substr(LOWORD(line), HIWORD(line)).c_str());
        return 1;
    }
    case 18:
        // The first page is listed without asking; later ones must exist.
        if (index > 0 && !v.PageExists(index + 1)) return 0;
        std::snprintf(text, 251, "%d", index + 1);
        return 1;
    default: return 0;
    }
}

int StatusListChoose(QrnbPane* pane, int index, const char*, void*) {
    if (index < 0) {
        // Nothing chosen: the icon-bar set list goes all the same.
        System().iconSets.clear();
        return 0;
    }
    return InActiveView(
        pane,
        [index](int id) {
            StatusViewSource& v = Source();
            switch (id) {
            case 1:
                if (index >= 6) return 0;
                // While data is browsed, the current record has to be committed before the scale
                // changes. If that fails, the choice is dropped and the zoom stays as it is.
                if (Browsing(v.ModeBits()) && !v.CommitCurrentRecord()) return 0;
                v.SetScale(kZoomSteps[index]);
                v.RecordMacroStep(kStepZoom, 4350 + index, 0);
                StatusBarRefreshPane(1);
                return 1;
            case 2: {
                // The names are collected again, by the same rules as for the list, and the index
                // is checked against the new result.
                const std::vector<std::string> names = ListedViews(v);
                if (index >= static_cast<int>(names.size())) return 0;
                v.ActivateLayout(names[static_cast<size_t>(index)]);
                return 1;
            }
            case 3: {
                const ModeEntry* modes[4];
                if (index >= EnabledModes(v, modes)) return 0;
                v.PostCommand(modes[index]->command);
                return 1;
            }
            case 4:
            case 9: {
                HWND list = id == 4 ? System().sortedList : System().unsortedList;
                if (!list || index >= static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0))) return 0;
                // The line's data is the property value itself: the face index in the high word
                // for a font, or the style's number. It was attached when StatusListPrepare filled
                // the list.
                v.SetProperty(id == 4 ? kPropFont : kPropStyle, LineData(list, index));
                SendFontChanged();
                return 1;
            }
            case 14: {
                StatusSystem& s = System();
                const auto sets = static_cast<int>(s.iconSets.size());
                int applied = 0;
                // Choosing the set already shown applies nothing and returns 0. The line after the
                // last set passes null instead of a name.
                if (index <= sets && index != s.iconSetShown) {
                    v.ShowIconBarSet(index < sets ? s.iconSets[static_cast<size_t>(index)].c_str() : nullptr);
                    applied = 1;
                }
                // The names are dropped whether or not a set was applied, so the next list has to
                // be prepared afresh.
                s.iconSets.clear();
                s.iconSetShown = -1;
                return applied;
            }
            case 5:
                if (index >= static_cast<int>(sizeof kFontSizes)) return 0;
                v.SetProperty(kPropSize, kFontSizes[index]);
                SendFontChanged();
                return 1;
            case 18:
                v.RecordMacroStep(kStepCommand, 540, index + 1);
                v.GotoPage(index + 1);
                return 1;
            default: return 0;
            }
        },
        0);
}

void StatusPanePress(int paneId) {
    // Other panes have no slot in the pressed states, and SetPressed does not check the id itself.
    if (paneId >= 6 && paneId <= 8) SetPressed(System(), paneId, true);
}

void StatusPaneRelease(int paneId) {
    if (paneId >= 6 && paneId <= 8) SetPressed(System(), paneId, false);
}

}  // namespace status
