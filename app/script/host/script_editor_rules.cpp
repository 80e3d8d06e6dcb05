/*
 * Decides from plain values what the editor's frame and dialogs show, with no window and no stored
 * state. Command states come from bits of the flag word, looked up in two tables after the special
 * cases. The other functions turn rectangles, names and settings into the form their users need,
 * and fall back to a usable answer such as the path for a missing title. ScrFrameRectToStore and
 * the two ScrStoredFrame functions belong together, as they share the sign of the right edge as
 * the maximised mark.
 */
#include "script_editor_rules.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace app::script {
namespace {

bool Bit(uint32_t flags, int n) { return (flags >> n) & 1u; }

// Commands enabled by one flag bit being set, or clear.
struct BitRule {
    int command;
    int bit;
    bool whenSet;
};
// The four `false` rows pair with kCheckRules: such a command is enabled while its bit is clear,
// and checked but disabled while it is set.
constexpr BitRule kBitRules[] = {
    {1300, 8, true},   {1301, 9, true},   {1302, 10, true},  {1303, 2, true},   {1304, 1, true},
    {1305, 0, true},   {1306, 3, true},   {1307, 4, true},   {1309, 6, true},   {1310, 7, true},
    {1327, 26, false}, {1329, 30, false}, {1330, 28, false}, {1331, 29, false}, {1340, 18, true},
    {1341, 19, true},  {1342, 20, true},  {1343, 21, true},  {1344, 22, true},  {1345, 12, true},
    {1346, 11, true},  {1347, 13, true},  {1348, 14, true},  {1349, 15, true},  {1351, 17, true},
};

// Commands checked while one flag bit is set.
constexpr BitRule kCheckRules[] = {{1327, 26, true}, {1329, 30, true}, {1330, 28, true}, {1331, 29, true}};

}  // namespace

bool ScrIdeCommandEnabled(int command, bool hasDocument, uint32_t flags) {
    if (command < 1280 || command > 1351) return true;
    switch (command) {
    case 1280:
    case 1283:
    case 1322: return hasDocument;
    // The deciding bit changes while a script is debugged: with bits 25 and 23 set but 21 clear,
    // 1320 is disabled.
    case 1320: return Bit(flags, 25) ? Bit(flags, 21) : Bit(flags, 23);
    case 1332: return !Bit(flags, 27) && Bit(flags, 25);
    case 1350: return Bit(flags, 16) || Bit(flags, 17);
    default: break;
    }
    for (const BitRule& r : kBitRules)
        if (r.command == command) return Bit(flags, r.bit) == r.whenSet;
    return true;
}

bool ScrIdeCommandChecked(int command, bool iconBarVisible, uint32_t flags) {
    if (command == 1287) return iconBarVisible;
    // Outside debugging 1332 is neither enabled nor checked; during it, bit 27 decides which of
    // the two.
    if (command == 1332) return Bit(flags, 27) && Bit(flags, 25);
    for (const BitRule& r : kCheckRules)
        if (r.command == command) return Bit(flags, r.bit);
    return false;
}

std::string ScrTextWithName(const std::string& format, const std::string& name, const std::string& longSuffix) {
    const std::string second = ScrNameIsLong(name) ? longSuffix : std::string();
    std::string out;
    size_t argument = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            // The first %s takes the name and every later one the suffix. The name is appended
            // without being scanned, so a percent sign in it stays as it is.
            out += argument++ == 0 ? name : second;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

RECT ScrEditorHostRect(const RECT& client, bool barVisible, const RECT& bar, int side) {
    RECT host = client;
    if (!barVisible) return host;
    // A bar 100 wide docked on the left moves the host's left edge by 80.
    const int width = std::min<int>(bar.right - bar.left, kMaxIconBarShare);
    const int height = std::min<int>(bar.bottom - bar.top, kMaxIconBarShare);
    switch (side) {
    case kBarLeft: host.left += std::max(width, 0); break;
    case kBarRight: host.right -= std::max(width, 0); break;
    case kBarTop: host.top += std::max(height, 0); break;
    case kBarBottom: host.bottom -= std::max(height, 0); break;
    default: break;  // a floating bar takes nothing
    }
    // A client narrower than the bar's share gives an empty host, not a negative width.
    if (host.right < host.left) host.right = host.left;
    if (host.bottom < host.top) host.bottom = host.top;
    return host;
}

RECT ScrFrameRectToStore(const RECT& frame, bool maximised) {
    RECT stored = frame;
    // A right edge of 1024 is kept as -1024; the mark relies on an edge above zero.
    if (maximised) stored.right = -frame.right;
    return stored;
}

bool ScrStoredFrameMaximised(const RECT& stored) { return stored.right < 0; }

RECT ScrStoredFrameRect(const RECT& stored) {
    RECT frame = stored;
    if (frame.right < 0) frame.right = -frame.right;
    return frame;
}

std::string ScrCompiledExportName(const std::string& path) {
    constexpr const char* kTwice = ".qso.qso";
    const size_t n = std::strlen(kTwice);
    // The length is tested first, so the pointer cannot start before the text. "a.QSO.qso" becomes
    // "a.QSO".
    if (path.size() >= n && strcasecmp(path.c_str() + path.size() - n, kTwice) == 0)
        return path.substr(0, path.size() - 4);
    return path;
}

std::string ScrTemplateTitle(const std::string& text, const std::string& path) {
    const std::string head = text.substr(0, std::min<size_t>(text.size(), 512));
    size_t at = 0;
    // The title is a line starting with an apostrophe, the first or else the third: "Sub A", an
    // empty line and "'Sales" give "Sales".
    if (head.empty() || head[0] != '\'') {
        // Two lines are skipped: up to and including the second line feed.
        for (int feeds = 0; feeds < 2 && at != std::string::npos; ++feeds) {
            at = head.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) return path;
    }
    if (at >= head.size() || head[at] != '\'') return path;
    const size_t end = head.find_first_of("\r\n", at + 1);
    const std::string title = head.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    return title.empty() ? path : title;
}

uint32_t ScrFindOptions(const ScrFindChecks& c) {
    uint32_t options = 0;
    if (c.box120) options |= 0x01;
    if (c.box150) options |= 0x02;
    if (c.box160) options |= 0x04;
    // Boxes 130 and 140 count when clear, so no box ticked gives 0x18. Box 180 alone gives 0xD8,
    // as it also sets the bit of box 170.
    if (!c.box130) options |= kFindIgnoreCase;
    if (!c.box140) options |= 0x10;
    if (c.box170) options |= 0x40;
    if (c.box180) options |= 0xC0;
    return options;
}

const char* ScrHelpWindow(const std::string& file, const std::string& stem, uint32_t helpId) {
    if (strcasecmp(file.c_str(), stem.c_str()) != 0) return ">Overview";
    // The ranges include both ends and meet without overlap: 61998 is ">Memdef", 61999 is
    // ">Classdef".
    if (helpId >= 61999 && helpId <= 62050) return ">Classdef";
    if (helpId >= 59999 && helpId <= 61998) return ">Memdef";
    return ">Overview";
}

}  // namespace app::script
