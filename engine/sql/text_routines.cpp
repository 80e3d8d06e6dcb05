// The small text routines of the find and SQL text code, walking texts a
// character at a time (a double-byte character is never taken apart), and
// the tests of which text form, ANSI or OEM, table data takes.
#include <strings.h>

#include <cstring>
#include <string>

#include "../conn/settings_store.h"
#include "../core/engine_internal.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "qengine_sql.h"
#include "QENGRS_ids.h"

namespace {

const char* Next(const char* p) { return CharNextA(p); }

// Whether the character at p is the single byte c.
bool Is(const char* p, int c) { return *p == static_cast<char>(c) && Next(p) == p + 1; }

// Calls visit(p) for every character of the text outside double-quoted
// spans; a visit that answers true stops the walk. A quote that is never
// closed ends the walk.
template <typename Visit>
void WalkOutsideQuotes(const char* text, Visit visit) {
    bool quoted = false;
    for (const char* p = text; *p; p = Next(p)) {
        if (Is(p, '"')) quoted = !quoted;
        else if (!quoted && visit(p)) return;
    }
}

bool SameNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (platform::AnsiUpper(a[i]) != platform::AnsiUpper(b[i])) return false;
    return true;
}

}  // namespace

VLMR_EXPORT const char* FindChar(const char* text, int c) {
    if (!text) return nullptr;
    for (const char* p = text; *p; p = Next(p))
        if (Is(p, c)) return p;
    return nullptr;
}

VLMR_EXPORT const char* FindLastChar(const char* text, int c) {
    const char* last = nullptr;
    if (text)
        for (const char* p = text; *p; p = Next(p))
            if (Is(p, c)) last = p;
    return last;
}

VLMR_EXPORT const char* FindAnyChar(const char* text, const char* set) {
    if (!text || !set) return nullptr;
    for (const char* p = text; *p; p = Next(p))
        if (Next(p) == p + 1 && std::strchr(set, *p)) return p;
    return nullptr;
}

VLMR_EXPORT const char* FindCharOutsideQuotes(const char* text, int c) {
    if (!text) return nullptr;
    const char* found = nullptr;
    WalkOutsideQuotes(text, [&](const char* p) {
        if (!Is(p, c)) return false;
        found = p;
        return true;
    });
    return found;
}

VLMR_EXPORT const char* FindLastCharOutsideQuotes(const char* text, int c) {
    if (!text) return nullptr;
    const char* found = nullptr;
    WalkOutsideQuotes(text, [&](const char* p) {
        if (Is(p, c)) found = p;
        return false;
    });
    return found;
}

VLMR_EXPORT const char* FindTextNoCase(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    const size_t n = std::strlen(part);
    for (const char* p = text;; p = Next(p)) {
        if (std::strlen(p) >= n && SameNoCase(p, part, n)) return p;
        if (!*p) return nullptr;
    }
}

VLMR_EXPORT const char* FindLastText(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    const size_t n = std::strlen(part);
    const char* last = nullptr;
    for (const char* p = text;; p = Next(p)) {
        if (std::strncmp(p, part, n) == 0) last = p;
        if (!*p) return last;
    }
}

VLMR_EXPORT int HasLowercase(const char* text) {
    if (!text) return 0;
    for (const char* p = text; *p; p = Next(p))
        if (Next(p) == p + 1 && IsCharLowerA(*p)) return 1;
    return 0;
}

VLMR_EXPORT int DefaultTextIsAnsi() {
    std::string type = qengine::conn::SettingsStore().Text("sDefaultDataType", 15);
    if (type.empty()) {
        char text[16] = "";
        if (LoadStringA(qengine::Engine().languageLibrary, IDS_DEFAULT_DATA_TYPE, text, sizeof text) > 0) type = text;
    }
    return strcasecmp(type.c_str(), "OEM") == 0 ? 0 : 1;
}

VLMR_EXPORT int TableTextIsAnsi(TableHandle* table) {
    SlotWord answer = 0;
    if (!table || XGetTableProperty(table, 9, reinterpret_cast<SlotWord>(&answer)) != 0) return 1;
    return answer == 1 ? 1 : 0;
}
