/*
 * Splits a table path into server and object. SplitSourcePath strips leading blanks unless told to
 * keep them, picks one splitter by type code and cuts both parts to 260 characters. Code 14 goes
 * to Worksheets, 17 to 19 to Groupware, and 299 keeps the whole path as the object; the other
 * codes use Plain, which splits at the last backslash outside quotes.
 */
#include "source_path.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>


namespace qengine::sql {
namespace {

constexpr uint32_t kTypeCodeWorksheetFolder = 14;
constexpr uint32_t kTypeCodeOdbc = 299;
constexpr size_t kRoom = 260;

bool IsGroupware(uint32_t code) { return code == 17 || code == 18 || code == 19; }

// The position of the last occurrence of `what` in `text` ignoring case, or npos.
size_t FindLastNoCase(const std::string& text, const std::string& what) {
    // The size test also keeps the unsigned subtraction below from wrapping.
    if (what.empty() || what.size() > text.size()) return std::string::npos;
    for (size_t at = text.size() - what.size() + 1; at-- > 0;)
        if (strncasecmp(text.c_str() + at, what.c_str(), what.size()) == 0) return at;
    return std::string::npos;
}

// A workbook or worksheet on a drive or network path.
bool IsSpreadsheetPath(const std::string& path) {
    // An opening quote is skipped, so a quoted path is recognized as well. Besides a double
    // backslash or a drive colon, the path must contain one of the extensions; these match
    // anywhere, so ".wk" also covers ".wk1".
    const size_t start = !path.empty() && path[0] == '"' ? 1 : 0;
    const bool located = path.compare(start, 2, "\\\\") == 0 ||
                         (path.size() > start + 1 && path[start + 1] == ':') ||
                         (path.size() > start + 2 && path[start + 2] == ':');
    if (!located) return false;
    for (const char* ext : {".Tabra", ".wk", ".Wk", ".wK", ".WK"})
        if (path.find(ext) != std::string::npos) return true;
    return false;
}

SplitPath SplitFolderPath(std::string path) {
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    // Drops a single leading backslash but keeps a double one, which begins a network path:
    // "\\srv\share\b.wk1" gives server "\\srv\share" and object "b.wk1".
    if (!path.empty() && path[0] == '\\' && (path.size() < 2 || path[1] != '\\')) path.erase(0, 1);
    SplitPath out;
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        out.object = path;
    } else {
        out.server = path.substr(0, slash);
        out.object = path.substr(slash + 1);
    }
    return out;
}

SplitPath Worksheets(const std::string& path) {
    const size_t open = path.find("<<"), close = path.find(">>");
    SplitPath out;
    // The marked form: "<<C:\d\b.wk1>>\S1" gives server "C:\d\b.wk1" and object "S1". One
    // backslash after the marks is dropped, and the object ends before the last quote, if there is
    // one.
    if (open != std::string::npos && close != std::string::npos && close > open) {
        out.server = path.substr(open + 2, close - open - 2);
        std::string rest = path.substr(close + 2);
        if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
        const size_t quote = rest.rfind('"');
        if (quote != std::string::npos) rest.resize(quote);
        out.object = rest;
        return out;
    }
    // The search starts at index 2 so that a leading double backslash does not count as a
    // separator. With none further on, the whole path is the object.
    if (!IsSpreadsheetPath(path) && path.find('\\', 2) == std::string::npos) {
        out.object = !path.empty() && path[0] == '\\' ? path.substr(1) : path;
        return out;
    }
    return SplitFolderPath(path);
}

SplitPath Groupware(const std::string& path, const std::string& catalog) {
    SplitPath out;
    if (!catalog.empty()) {
        out.server = catalog;
        // A given catalog is always the server, even if the path does not contain it. With catalog
        // "mail.vkb", the path "MAIL.VKB\Inbox" leaves the object "Inbox".
        const size_t at = FindLastNoCase(path, catalog);
        if (at == std::string::npos) {
            out.object = path;
        } else {
            size_t from = at + catalog.size();
            if (from < path.size() && path[from] == '\\') ++from;
            out.object = path.substr(from);
        }
        return out;
    }
    // The first ".vkb", else the first ".VKB", ends the database part; a
    // database name in any other mix of cases is left whole as the object.
    size_t ext = path.find(".vkb");
    if (ext == std::string::npos) ext = path.find(".VKB");
    if (ext == std::string::npos) {
        out.object = path;
        return out;
    }
    // In "db.vkb\View" the extension is at 2, so the server is the first 6 characters and the
    // object starts at 7. Text that follows the extension without a backslash leaves the object
    // empty.
    out.server = path.substr(0, ext + 4);
    if (ext + 4 < path.size() && path[ext + 4] == '\\') out.object = path.substr(ext + 5);
    return out;
}

// The last backslash outside double quotes, or npos.
size_t LastSeparatorOutsideQuotes(const std::string& path) {
    size_t last = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < path.size(); ++i) {
        // Each quote toggles the state, so a backslash in a quoted name does not split it. The
        // quotes themselves stay in the parts.
        if (path[i] == '"') quoted = !quoted;
        else if (path[i] == '\\' && !quoted) last = i;
    }
    return last;
}

SplitPath Plain(std::string path) {
    SplitPath out;
    if (path.empty()) return out;
    // The leading backslash decides what a lone name is: "\srv" is a server, "orders" an object.
    // With a further separator, "\srv\orders" and "srv\orders" split alike.
    const bool leading = path[0] == '\\';
    if (leading) path.erase(0, 1);
    const size_t slash = LastSeparatorOutsideQuotes(path);
    if (slash != std::string::npos) {
        out.server = path.substr(0, slash);
        out.object = path.substr(slash + 1);
    } else if (leading) {
        out.server = path;
    } else {
        out.object = path;
    }
    return out;
}

}  // namespace

SplitPath SplitSourcePath(uint32_t typeCode, std::string path, const std::string& catalog, bool keepBlanks) {
    // Only spaces are stripped, not tabs; a path of nothing but spaces becomes empty.
    if (!keepBlanks) path.erase(0, path.find_first_not_of(' ') == std::string::npos ? path.size()
                                                                                     : path.find_first_not_of(' '));
    SplitPath out;
    if (typeCode == kTypeCodeWorksheetFolder) out = Worksheets(path);
    else if (IsGroupware(typeCode)) out = Groupware(path, catalog);
    else if (typeCode == kTypeCodeOdbc) out.object = path;
    else out = Plain(path);
    if (out.server.size() > kRoom) out.server.resize(kRoom);
    if (out.object.size() > kRoom) out.object.resize(kRoom);
    return out;
}

}  // namespace qengine::sql

