#include "formula_selection.h"

#include <algorithm>
#include <cctype>

#include "VLMRES_ids.h"
#include "field_edit_window.h"
#include "formulas.h"
#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace views {

namespace {

// Letters beyond ASCII (code page 1252) belong to names too.
bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

bool StartsWithNoCase(const std::string& text, size_t at, const std::string& prefix) {
    if (prefix.empty() || text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Where the parenthesis opened at `open` closes (one past it), skipping
// quoted texts; npos when it never closes.
size_t CallEnd(const std::string& text, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i + 1;
    }
    return std::string::npos;
}

// The call whose name begins at `at`: one past its closing parenthesis, or
// npos when no call begins there. A name begins after any character that
// cannot be part of one: an operator, a blank, a parenthesis, the list
// separator between arguments or the formula operator of a condition.
size_t CallAt(const std::string& text, size_t at, const std::string& prefix) {
    if (at > 0 && IsNameChar(text[at - 1])) return std::string::npos;
    if (!StartsWithNoCase(text, at, prefix)) return std::string::npos;
    size_t i = at + prefix.size();
    while (i < text.size() && IsNameChar(text[i])) ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '(') return std::string::npos;
    return CallEnd(text, i);
}

}  // namespace

std::pair<size_t, size_t> FormulaRangeAround(const std::string& text, size_t start, size_t end,
                                             const std::string& prefix,
                                             const std::function<bool(const std::string&)>& compiles) {
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    if (start < end && compiles(text.substr(start, end - start))) return {start, end};
    // Calls around the selection nest: the nearest start that holds it is
    // the smallest one.
    for (size_t at = start + 1; at-- > 0;) {
        const size_t callEnd = CallAt(text, at, prefix);
        if (callEnd == std::string::npos || callEnd < end) continue;
        if (compiles(text.substr(at, callEnd - at))) return {at, callEnd};
    }
    return {start, end};
}

bool FldEditSelectFormula(HWND edit, DocumentRecord* doc, uint16_t table) {
    if (!edit || !doc) return false;
    const std::string text = FldEditText(edit);
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    bool compiled = false;
    const auto compiles = [&](const std::string& candidate) {
        uint8_t* block = nullptr;
        compiled = schema::FormulaCompile(candidate.c_str(), doc, table, 0, &block) == 0 && block;
        schema::FormulaFree(block);
        return compiled;
    };
    char prefix[64] = {};
    app::UtilLoadString(IDS_FINDOP_IF, prefix, sizeof prefix);
    const auto [start, end] = FormulaRangeAround(text, std::min(from, to), std::max(from, to), prefix, compiles);
    SendMessageA(edit, EM_SETSEL, start, static_cast<LPARAM>(end));
    return compiled;
}

}  // namespace views
