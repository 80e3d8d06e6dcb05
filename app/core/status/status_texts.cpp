// The texts of the panes, the fitting of texts into a pane and the
// position panes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_profile.h"
#include "platform/win_system.h"
#include "status_bar.h"
#include "status_source.h"
#include "status_state.h"
#include "trace.h"
#include "view_modes.h"

namespace status {

namespace {

// Builds the text of each status bar pane. StatusPaneText turns a pane handle into an id and
// empties the buffer, then PaneTextById picks a builder by that id, which reads the active view
// through StatusViewSource. A builder with nothing to say leaves the buffer empty.
// StatusShowObjectBounds stores converted bounds in the shared StatusSystem and refreshes panes 10
// and 21, which read them back through StatusBoundsText. Fitting text to a width needs the bound
// library and the main bar, so StatusFitText answers 0 without them.
constexpr int kTextMax = 80;
constexpr int kTitlePane = 17;
// StatusPaneText grants pane 9 this limit and other panes kTextMax, plus one for the terminator,
// so its callers need room for 101 bytes.
constexpr int kStyleTextMax = 100;

// Mode bits of a view instance and kind bits of a layout.
using app::kModeBlocked, app::kModeData, app::kModeDesign, app::kModeFind, app::kModePreview;
// The grid mask covers two bits and the worksheet one of them, so "kind & kKindGrid" matches both
// grids while comparing the masked value with kKindWorksheet excludes kinds with 0x1000.
constexpr uint32_t kKindForm = 0x10, kKindReport = 0x20, kKindGrid = 0x1800, kKindWorksheet = 0x800;

std::string Str(int id) {
    char text[256];
    StatusString(id, text, sizeof text);
    return text;
}

// The format is the string table's entry: its conversions are those of the
// arguments each call site passes, also for entries that take none.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
// Cuts the result to size and terminates it; a missing string is an empty format and gives an
// empty text.
template <typename... Args>
void Format(char* out, size_t size, int id, Args... args) {
    const std::string format = Str(id);
    std::snprintf(out, size, format.c_str(), args...);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Words of a text at blanks, each with its start.
struct Word {
    size_t start, length;
};
// Blanks alone separate words and runs of them collapse: "a  bc" gives {0,1} and {3,2}.
std::vector<Word> Words(const std::string& text) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        // Trailing blanks end in an empty run, which is no word.
        if (i > start) words.push_back({start, i - start});
    }
    return words;
}

struct Line {
    size_t start, length;
};
// Greedy wrapping: a word joins the last line while the two still fit, else it opens a new line. A
// word wider than the pane keeps a line of its own, unbroken. A width of 0 or less puts all words
// on one line.
std::vector<Line> Lines(const std::string& text, int width) {
    std::vector<Line> lines;
    const StatusSystem& s = System();
    for (const Word& w : Words(text)) {
        if (!lines.empty()) {
            Line& last = lines.back();
            const size_t end = w.start + w.length;
            // Taken from the original text, so the blanks between the words are measured too.
            const std::string joined = text.substr(last.start, end - last.start);
            if (width <= 0 || s.binding->textWidth(StatusActiveBar(), joined.c_str()) <= width) {
                last.length = end - last.start;
                continue;
            }
        }
        lines.push_back({w.start, w.length});
    }
    return lines;
}

void ScaleText(char* out, size_t size, int scale) {
    // 1600 / scale gives 100 for 16 and 50 for 32, but would truncate to 84 for 19 and 76 for 21,
    // hence the two fixed cases. Zero and negative scales must not reach the division.
    const int percent = scale == 19 ? 85 : scale == 21 ? 75 : scale > 0 ? 1600 / scale : 100;
    Format(out, size, 8292, percent);
}

void CountsText(char* out, size_t size, StatusViewSource& v) {
    if (!(v.OptionWord() & 0x10)) return;
    const long found = v.FoundCount(), total = v.TotalCount();
    // A count of -1 is unknown: without the found count there is no number to show, without the
    // total just the found one.
    if (found == -1) Format(out, size, 412);
    else if (total == -1) Format(out, size, 242, found);
    else Format(out, size, 240, found, total);
}

// A prefix for the blocked bit, then one mode name. Find is tested first because it may come with
// the data bit, as in 0x06.
void ModeText(char* out, size_t size, StatusViewSource& v) {
    const uint32_t mode = v.ModeBits();
    std::string text;
    if (mode & kModeBlocked) text += Str(405);
    if (mode & kModeFind) {
        text += Str(404);
    } else if (mode & kModeDesign) {
        text += Str(402);
        if (v.OptionWord() & 0x02) text += Str(408) + Str(406);
    } else if (mode & kModePreview) {
        text += Str(406);
    } else {
        text += Str(403);
        if (v.RecordBeingEdited()) text += Str(408) + Str(407);
    }
    std::snprintf(out, size, "%s", text.c_str());
}

// The order of the tests matters: find mode, then page numbers outside data mode or in a preview
// of anything but a form, then records. A pending new record or a negative number gives the same
// text as find mode.
void RecordText(char* out, size_t size, StatusViewSource& v) {
    const uint32_t mode = v.ModeBits(), kind = v.KindBits();
    if (mode & kModeFind) {
        Format(out, size, 411);
    } else if (!(mode & kModeData) || ((mode & kModePreview) && !(kind & kKindForm))) {
        const int page = v.PrintPage();
        if (((mode & kModeDesign) && (kind & 0x02)) || ((mode & kModeData) && page == 1 && (kind & 0x01)))
            Format(out, size, 593);
        else
            Format(out, size, 409, page);
    } else if (v.NewRecordPending() || v.RecordNumber() < 0) {
        Format(out, size, 411);
    } else if (!v.HasRecordPosition()) {
        Format(out, size, 412);
    } else {
        Format(out, size, 410, static_cast<long>(v.RecordNumber()));
    }
}

// The name of the selection's style among the document's named styles, at
// most 100 characters.
void StyleText(char* out, size_t size, StatusViewSource& v) {
    // The unsorted list box is scratch space: the view fills it with names, each carrying its
    // style number as item data.
    HWND list = System().unsortedList;
    if (!list) return;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (!v.FillStyleList(list)) return;
    int32_t style = v.Property(141);
    // -2 is looked up as -1, so both find the entry whose data is -1.
    if (style == -2) style = -1;
    const auto count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (static_cast<int32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) != style) continue;
        char line[512] = {};
        // LB_GETTEXT takes no buffer size, so the length is checked first; a name of 512 or more
        // characters leaves the pane empty.
        if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof line)) return;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        line[kStyleTextMax] = 0;
        std::snprintf(out, size, "%s", line);
        return;
    }
}

bool ZoomShown(StatusViewSource& v) {
    const uint32_t mode = v.ModeBits();
    return !(mode & kModeFind) && ((mode & kModePreview) || ((mode & kModeDesign) && !(v.KindBits() & kKindGrid)));
}

// Runs between EnterActiveView and LeaveActiveView with out already empty; a case whose condition
// fails leaves it so.
void PaneTextById(int id, char* out, size_t size) {
    StatusViewSource& v = Source();
    StatusSystem& s = System();
    const uint32_t mode = v.ModeBits(), kind = v.KindBits();
    switch (id) {
    case 1:
        if (ZoomShown(v)) ScaleText(out, size, v.Scale());
        break;
    case 2:
        std::snprintf(out, size, "%s", v.LayoutName().c_str());
        // Asking for pane 2's text also sets whether pane 3 is enabled: it is disabled just while
        // the find and blocked bits are both set.
        if (s.panes[3]) s.binding->enablePane(s.panes[3], (mode & kModeFind) && (mode & kModeBlocked) ? 0 : 1);
        break;
    case 3: ModeText(out, size, v); break;
    case 4: {
        // The face number sits in the high word; 7 << 16 is face 7.
        const int32_t face = v.Property(1280);
        if (s.mode != 2 && v.Property(1281) != 0 && face != -1)
            std::snprintf(out, size, "%s", v.FontFaceName(HIWORD(static_cast<uint32_t>(face))).c_str());
        break;
    }
    case 5: {
        const long points = v.Property(1281);
        if (points != 0 && points != -1) std::snprintf(out, size, "%ld", points);
        break;
    }
    case 9: StyleText(out, size, v); break;
    case 10: StatusBoundsText(out, size); break;
    case 11: CountsText(out, size, v); break;
    case 12: RecordText(out, size, v); break;
    case kTitlePane: StatusCutTitle(v.ActiveTitle().c_str(), out, size); break;
    case 18:
        if ((kind & kKindForm) && v.PageCount() >= 2) Format(out, size, 409, v.CurrentPage());
        break;
    case 21:
        if (!(mode & kModeDesign)) break;
        // Worksheets, and reports while command 4341 is checked, show counts here; other forms and
        // reports show the object's bounds.
        if ((kind & kKindGrid) == kKindWorksheet || ((kind & kKindReport) && v.CommandChecked(4341)))
            CountsText(out, size, v);
        else if ((kind & kKindForm) || (kind & kKindReport))
            StatusBoundsText(out, size);
        break;
    case 23: std::snprintf(out, size, "%s", s.meterText); break;
    default: break;
    }
}

// a / 100, separator, a % 100 with the sign in front.
std::string Hundredths(long value, const char* separator) {
    char text[40];
    // The sign is split off because -5 / 100 is 0 and would lose it; this way -5 becomes "-0.05".
    const long whole = std::labs(value);
    std::snprintf(text, sizeof text, "%s%ld%s%02ld", value < 0 ? "-" : "", whole / 100, separator, whole % 100);
    return text;
}

}  // namespace

// A line of 0 or less asks for the number of lines. Lines count from 1 and come back as start in
// the low word and length in the high word; a line past the last gives 0.
uint32_t StatusFitText(const char* text, int paneId, int line) {
    const StatusSystem& s = System();
    if (!text || !s.binding || !s.mainBar) return 0;
    const std::vector<Line> lines = Lines(text, StatusPaneWidth(paneId));
    if (line <= 0) return static_cast<uint32_t>(lines.size());
    if (line > static_cast<int>(lines.size())) return 0;
    const Line& l = lines[static_cast<size_t>(line - 1)];
    return static_cast<uint32_t>(MAKELONG(static_cast<WORD>(l.start), static_cast<WORD>(l.length)));
}

void StatusCutTitle(const char* title, char* out, size_t size) {
    if (!size) return;
    std::string text(title ? title : "");
    if (text.size() > kTextMax) text.resize(kTextMax);
    if (StatusFitText(text.c_str(), kTitlePane, 0) > 1) {
        const uint32_t first = StatusFitText(text.c_str(), kTitlePane, 1);
        std::string line = text.substr(LOWORD(first), HIWORD(first));
        if (line.size() <= 3) {
            line = "...";
        } else {
            // The blank must have at least four characters after it, which make way for the dots.
            // In "Quarterly orders of" (19 characters) the search starts at 14 and finds the blank
            // at 9, giving "Quarterly ...".
            const size_t blank = line.rfind(' ', line.size() - 5);
            line = line.substr(0, blank == std::string::npos ? 0 : blank + 1) + "...";
        }
        text = line;
    }
    std::snprintf(out, size, "%s", text.c_str());
}

void StatusBoundsText(char* out, size_t size) {
    const StatusSystem& s = System();
    char separator[8] = ".";
    GetProfileStringA("intl", "sDecimal", ".", separator, sizeof separator);
    const int32_t* b = s.bounds;
    // With flags set the pair is the left top corner, otherwise width and height, held at 0 for an
    // inverted rectangle.
    const long a = s.flags ? b[0] : std::max<long>(0, b[2] - b[0]);
    const long c = s.flags ? b[1] : std::max<long>(0, b[3] - b[1]);
    Format(out, size, s.flags ? 8291 : 8290, Hundredths(a, separator).c_str(), Hundredths(c, separator).c_str());
}

void StatusShowObjectBounds(const RECT* layoutRect) {
    StatusSystem& s = System();
    StatusViewSource& v = Source();
    const bool current = v.EnterActiveView();
    if (layoutRect && current) {
        const POINT origin = v.PaperOrigin();
        const long values[4] = {layoutRect->left - origin.x, layoutRect->top - origin.y, layoutRect->right - origin.x,
                                layoutRect->bottom - origin.y};
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            // 1152 units are 5 hundredths of an inch: 23040 gives 100. For centimetres MulDiv
            // rounds 100 * 127 / 50 to 254.
            long value = values[i] * 5 / 1152;
            if (!v.RulerInInches()) value = MulDiv(static_cast<int>(value), 127, 50);
            changed |= s.bounds[i] != value;
            s.bounds[i] = static_cast<int32_t>(value);
        }
        if (changed) StatusBarRefreshPane(10);
        StatusBarRefreshPane(21);
    } else {
        StatusBarRefreshPane(21);
        StatusBarRefreshPane(10);
    }
    // Called even when EnterActiveView returned false, as in StatusPaneText.
    v.LeaveActiveView();
}

int StatusPaneText(QrnbPane* pane, char* text, void*) {
    if (!text) return 0;
    text[0] = 0;
    StatusSystem& s = System();
    // The meter's pane is known by its handle. Without the null test a null pane would match the
    // absent meter and read as pane 23.
    const int id = pane == s.meter && pane ? 23 : StatusPaneId(pane);
    if (!id) return 0;
    StatusViewSource& v = Source();
    if (v.EnterActiveView()) PaneTextById(id, text, (id == 9 ? kStyleTextMax : kTextMax) + 1);
    v.LeaveActiveView();
    // The mode the bar names, each time it names another (for the window tests).
    static std::string tracedMode;
    if (id == 3 && app::TraceEnabled() && tracedMode != text) {
        tracedMode = text;
        app::Trace("status mode text %s", text);
    }
    return 0;
}

}  // namespace status
