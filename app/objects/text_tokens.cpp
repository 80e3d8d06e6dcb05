/*
 * Finds "<<...>>" tokens in a text, converts them between the form shown in the editor, the stored
 * form and drawn values, and counts their uses in a table. The loops over a text call
 * TextScanToken and resume at the end pointer it returns, so replaced text is not scanned again. A
 * display token carries no format, only a name and an instance; (id, instance) is the key that
 * finds the format in the FieldRefTable. That table must therefore match the text before display
 * tokens are turned back into stored ones. The display keywords are read from the application
 * state at each use.
 */
#include "text_tokens.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"

namespace objects {

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    // Without the n > 0 test an empty keyword would be a prefix of everything, and each display
    // token would be taken for a date.
    return n > 0 && s.size() >= n && s.compare(0, n, prefix) == 0;
}

// An unloaded (empty) keyword matches nothing.
bool IsKeyword(const std::string& s, const char* keyword) { return *keyword && s == keyword; }

// The date and time are matched by prefix because a TAB and an instance may follow them; the page
// number has neither, so it must match whole. The length limit is reached only by tokens that
// matched none of these.
int Classify(const std::string& inside, TokenForm form) {
    const app::TextKeywords& k = app::App().textKeywords;
    switch (form) {
    case TokenForm::Display:
        if (IsKeyword(inside, k.page)) return kTokenPage;
        if (StartsWith(inside, k.date)) return kTokenDate;
        if (StartsWith(inside, k.time)) return kTokenTime;
        break;
    case TokenForm::Stored:
        if (inside == "#") return kTokenPage;
        // Compared as lower-case text, which is how FormatStoredRef writes ids.
        if (StartsWith(inside, "7eee0000")) return kTokenDate;
        if (StartsWith(inside, "7eef0000")) return kTokenTime;
        break;
    case TokenForm::Legacy:
        if (inside == "DATE") return kTokenDate;
        break;
    }
    // 254 characters inside the brackets still make a field; 255 make the token too long, and
    // callers leave it as plain text.
    return inside.size() < kTokenLimit ? kTokenField : kTokenTooLong;
}

bool ParseHex(const std::string& s, uint32_t* value) {
    // Eight hex digits fill exactly 32 bits, so the shift below drops no digit. On failure the
    // caller's value is left untouched.
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

bool ParseDecimal(const std::string& s, uint32_t limit, uint32_t* value) {
    // Five digits reach at most 99999, so the sum cannot overflow before it is compared with the
    // limit.
    if (s.empty() || s.size() > 5) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v > limit) return false;
    *value = v;
    return true;
}

// A display token's name and the instance after its last TAB (0 when it
// carries none).
void SplitInstance(const std::string& inside, std::string* name, uint16_t* instance) {
    *name = inside;
    *instance = 0;
    const size_t tab = inside.rfind('\t');
    uint32_t n = 0;
    // A tail that is not a number from 1 to 65535 stays part of the name: "Price", TAB, "2" gives
    // "Price" and 2, while "Price", TAB, "0" keeps the whole string and instance 0.
    if (tab != std::string::npos && ParseDecimal(inside.substr(tab + 1), 0xFFFF, &n) && n > 0) {
        *name = inside.substr(0, tab);
        *instance = static_cast<uint16_t>(n);
    }
}

std::string Bracketed(const std::string& inside) { return "<<" + inside + ">>"; }

// The display token of a stored one; false when it names no field.
bool ToDisplay(const StoredRef& ref, TextFieldSource* fields, std::string* out) {
    const app::TextKeywords& k = app::App().textKeywords;
    std::string name;
    if (ref.page) name = k.page;
    else if (ref.id == kDateFieldId) name = k.date;
    else if (ref.id == kTimeFieldId) name = k.time;
    else if (fields && fields->FieldExists(ref.id)) name = fields->DisplayName(ref.id);
    else return false;
    // Instance 1 is implied by a bare name; ToStored and SelectedRefs read a missing number back
    // as 1.
    if (!ref.page && ref.instance >= 2) name += "\t" + std::to_string(ref.instance);
    *out = Bracketed(name);
    return true;
}

// The stored token of a display one; false when it is left as it stands.
bool ToStored(const std::string& inside, TextFieldSource* fields, const FieldRefTable* table, std::string* out) {
    const app::TextKeywords& k = app::App().textKeywords;
    if (IsKeyword(inside, k.page)) {
        *out = "<<#>>";
        return true;
    }
    std::string name;
    uint16_t instance = 0;
    SplitInstance(inside, &name, &instance);
    uint32_t id = 0;
    if (IsKeyword(name, k.date)) id = kDateFieldId;
    else if (IsKeyword(name, k.time)) id = kTimeFieldId;
    else if (fields) id = fields->IdOfName(name);
    // An unknown name without an instance is treated as ordinary text and left alone. With an
    // instance it was evidently a reference, so it is kept under the unknown id: "foo", TAB, "2"
    // becomes "<<aaaaaaaa", TAB, "2", TAB, "0>>" when the table has no format for it.
    if (id == 0 || id >= 0xFFFFFFFD) {
        if (instance == 0) return false;
        id = kUnknownFieldId;
    }
    StoredRef ref;
    ref.id = id;
    ref.instance = instance ? instance : 1;
    // A missing table or entry gives -1, which the next line turns into format 0.
    const int format = table ? FieldRefFind(*table, id, ref.instance) : -1;
    ref.format = format < 0 ? 0 : static_cast<uint16_t>(format);
    *out = FormatStoredRef(ref);
    return true;
}

// CR counts as blank so that a line ending in CR LF can qualify; a space does not.
bool OnlyBlanks(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (s[i] != '\t' && s[i] != '\r') return false;
    return true;
}

}  // namespace

int TextScanToken(const char* text, const char** start, const char** end, TokenForm form) {
    *start = *end = nullptr;
    if (!text) return kTokenNone;
    const char* open = std::strstr(text, "<<");
    if (!open) return kTokenNone;
    const char* close = std::strstr(open + 2, ">>");
    if (!close) return kTokenNone;
    // Moves the start to the innermost "<<": "<<a<<b>>" yields "b". Searching from one character
    // further on also handles runs, so "<<<x>>" yields "x". The bound q + 2 <= close keeps the
    // opening brackets clear of the closing ones, so the inside never has a negative length.
    for (const char* q = std::strstr(open + 1, "<<"); q && q + 2 <= close; q = std::strstr(q + 1, "<<")) open = q;
    *start = open;
    *end = close + 2;
    return Classify(std::string(open + 2, close), form);
}

// The reference is reset first, so after a failure it holds the defaults. "12", TAB, "3", TAB, "f"
// gives id 18, instance 3 and format 15.
bool ParseStoredRef(const std::string& inside, StoredRef* ref) {
    *ref = StoredRef{};
    if (inside == "#") {
        ref->page = true;
        return true;
    }
    const size_t tab1 = inside.find('\t');
    if (tab1 == std::string::npos) return false;
    const size_t tab2 = inside.find('\t', tab1 + 1);
    uint32_t id = 0, instance = 0, format = 0;
    if (!ParseHex(inside.substr(0, tab1), &id) || id == 0) return false;
    const std::string inst = inside.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
    if (!ParseDecimal(inst, 0xFFFF, &instance) || instance == 0) return false;
    // A missing second TAB means format 0, but a TAB with nothing after it fails, since ParseHex
    // refuses an empty string.
    if (tab2 != std::string::npos && !ParseHex(inside.substr(tab2 + 1), &format)) return false;
    ref->id = id;
    ref->instance = static_cast<uint16_t>(instance);
    ref->format = static_cast<uint16_t>(format);
    return true;
}

std::string FormatStoredRef(const StoredRef& ref) {
    if (ref.page) return "<<#>>";
    // The longest result is 23 characters: four brackets, eight id digits, five instance digits,
    // four format digits and two TABs.
    char text[40];
    std::snprintf(text, sizeof text, "<<%x\t%u\t%x>>", static_cast<unsigned>(ref.id),
                  static_cast<unsigned>(ref.instance), static_cast<unsigned>(ref.format));
    return text;
}

FieldRefTable FieldRefTableBuild(const char* text) {
    FieldRefTable table;
    table.reserve(10);
    const char *s, *e;
    for (const char* p = text; p;) {
        const int kind = TextScanToken(p, &s, &e, TokenForm::Stored);
        if (kind == kTokenNone) break;
        StoredRef ref;
        // The instance is passed explicitly, so the table keeps the text's own numbering. If one
        // (id, instance) occurs with different formats, the first one stands and later ones only
        // raise the use count.
        if (kind != kTokenPage && kind != kTokenTooLong && ParseStoredRef(std::string(s + 2, e - 2), &ref))
            FieldRefAdd(&table, ref.id, ref.format, ref.instance);
        p = e;
    }
    return table;
}

// With instance 0 the format picks the instance; otherwise the given instance is used as it is.
// When that entry is already live, its format is kept and the argument ignored.
uint16_t FieldRefAdd(FieldRefTable* table, uint32_t id, uint16_t format, uint16_t instance) {
    if (instance == 0) {
        const int found = FieldRefFind(*table, id, 0, format);
        instance = found > 0 ? static_cast<uint16_t>(found) : FieldRefNextInstance(*table, id);
    }
    for (FieldRef& r : *table)
        if (r.uses && r.id == id && r.instance == instance) {
            ++r.uses;
            return instance;
        }
    const FieldRef entry{id, instance, 1, format};
    // Released entries are filled before the table grows. Either path may change what a position
    // in the table refers to, so identify entries by id and instance, not by index.
    auto free = std::find_if(table->begin(), table->end(), [](const FieldRef& r) { return r.uses == 0; });
    if (free != table->end()) *free = entry;
    else table->push_back(entry);
    return instance;
}

// The entry stays in place with zero uses, where lookups skip it and FieldRefAdd can reuse it. A
// pair that is not found is ignored.
void FieldRefRelease(FieldRefTable* table, uint32_t id, uint16_t instance) {
    for (FieldRef& r : *table)
        if (r.uses && r.id == id && r.instance == instance) {
            --r.uses;
            return;
        }
}

// The answer is an int so that -1 stays distinct from each 16-bit format or instance; format 0 is
// a valid find.
int FieldRefFind(const FieldRefTable& table, uint32_t id, uint16_t instance, uint16_t format) {
    for (const FieldRef& r : table) {
        if (!r.uses || r.id != id) continue;
        if (instance && r.instance == instance) return r.format;
        if (!instance && r.format == format) return r.instance;
    }
    return -1;
}

uint16_t FieldRefNextInstance(const FieldRefTable& table, uint32_t id) {
    uint16_t low = 0xFFFF, high = 0;
    bool any = false;
    for (const FieldRef& r : table)
        if (r.uses && r.id == id) {
            any = true;
            low = std::min(low, r.instance);
            high = std::max(high, r.instance);
        }
    if (!any) return 1;
    // Takes the number below the lowest in use, else the one above the highest; gaps in between
    // are not filled. With 3 and 4 in use the answer is 2, with 1 and 3 it is 4.
    return low >= 2 ? static_cast<uint16_t>(low - 1) : static_cast<uint16_t>(high + 1);
}

uint32_t TextRewriteTokens(const std::string& text, int operation, TextFieldSource* fields,
                           const FieldRefTable* table, uint16_t legacyFormat, std::string* out) {
    const TokenForm form = operation == kRewriteDisplayToStored ? TokenForm::Display
                           : operation == kRewriteLegacyDates   ? TokenForm::Legacy
                                                                : TokenForm::Stored;
    // Scanning ends at the first NUL in the string; whatever follows it is copied unchanged by the
    // final append. The output is assigned only at the end, so it may be the same string as the
    // input.
    const char* base = text.c_str();
    std::string result;
    uint32_t flags = 0;
    size_t pos = 0;
    const char *s, *e;
    for (int kind; (kind = TextScanToken(base + pos, &s, &e, form)) != kTokenNone;) {
        const size_t tokenAt = static_cast<size_t>(s - base), after = static_cast<size_t>(e - base);
        result.append(text, pos, tokenAt - pos);
        pos = after;
        const std::string token(s, e), inside(s + 2, e - 2);
        // Copied through without setting the found flag, unlike a token that is recognised but
        // cannot be converted.
        if (kind == kTokenTooLong) {
            result += token;
            continue;
        }
        flags |= kRewriteFoundToken;
        std::string replacement;
        bool converted = false;
        StoredRef ref;
        switch (operation) {
        case kRewriteDisplayToStored: converted = ToStored(inside, fields, table, &replacement); break;
        case kRewriteStoredToDisplay:
            converted = ParseStoredRef(inside, &ref) && ToDisplay(ref, fields, &replacement);
            break;
        case kRewriteStoredToValues:
            // A token that does not parse stays visible in the drawn text instead of vanishing.
            if (!ParseStoredRef(inside, &ref)) break;
            converted = true;
            if (ref.page) replacement = std::to_string(fields ? fields->PageNumber() : 0);
            else if (ref.id == kDateFieldId || ref.id == kTimeFieldId || (fields && fields->FieldExists(ref.id)))
                replacement = fields ? fields->Value(ref.id, ref.format) : std::string();
            else converted = false;
            break;
        case kRewriteLegacyDates:
            if (kind != kTokenDate) break;
            ref.id = kDateFieldId;
            ref.instance = 1;
            ref.format = legacyFormat;
            replacement = FormatStoredRef(ref);
            converted = true;
            break;
        case kRewriteLegacySeparators:
            replacement = token;
            // The offsets of 2 spare the brackets. "<<12-1-0>>" gets TABs for its hyphens; a token
            // without hyphens counts as unconverted.
            std::replace(replacement.begin() + 2, replacement.end() - 2, '-', '\t');
            converted = replacement != token;
            break;
        default: break;
        }
        if (!converted) {
            result += token;
            continue;
        }
        flags |= kRewriteConverted;
        // With "A", LF, token, LF, "B" the result is cut back to the line start and reading
        // resumes after the second LF, leaving "A", LF, "B". On the last line there is no LF to
        // skip, so the one before it is removed.
        if (operation == kRewriteStoredToValues && replacement.empty()) {
            // An empty value alone on its line takes the line with it.
            const size_t lineStart = result.rfind('\n') == std::string::npos ? 0 : result.rfind('\n') + 1;
            const size_t lineEnd = std::min(text.find('\n', after), text.size());
            // The text before the token is judged in the result, after replacement. Of two empty
            // tokens on one line, the first sees the second and keeps the line; the second then
            // finds only blanks and drops it.
            if (OnlyBlanks(result, lineStart, result.size()) && OnlyBlanks(text, after, lineEnd)) {
                if (lineEnd < text.size()) {
                    result.resize(lineStart);
                    pos = lineEnd + 1;
                } else if (lineStart > 0) {
                    result.resize(lineStart - 1);
                    pos = lineEnd;
                }
            }
        }
        result += replacement;
    }
    result.append(text, pos, std::string::npos);
    *out = std::move(result);
    return flags;
}

namespace {

// A display token of the selection naming a known date, time or field.
struct SelectedRef {
    // Offsets into the whole display text, brackets included, with end just past the ">>".
    size_t start = 0, end = 0;
    std::string name;    // as shown, without the instance
    uint32_t id = 0;
    uint16_t instance = 1;
};

// The references of a display text from `from` up to the first token that
// ends after `to`; page numbers and unknown names are passed over.
std::vector<SelectedRef> SelectedRefs(const std::string& text, size_t from, size_t to, TextFieldSource* fields) {
    std::vector<SelectedRef> refs;
    if (from >= to || from >= text.size()) return refs;
    const char *start, *end;
    for (const char* p = text.c_str() + from; p;) {
        const int kind = TextScanToken(p, &start, &end, TokenForm::Display);
        // Pointers are turned into offsets from the text's beginning, not from the selection's. A
        // selection that starts inside a token misses its "<<" and so passes it over.
        if (kind == kTokenNone || static_cast<size_t>(end - text.c_str()) > to) break;
        p = end;
        if (kind != kTokenDate && kind != kTokenTime && kind != kTokenField) continue;
        SelectedRef ref;
        ref.start = static_cast<size_t>(start - text.c_str());
        ref.end = static_cast<size_t>(end - text.c_str());
        SplitInstance(std::string(start + 2, end - 2), &ref.name, &ref.instance);
        if (ref.instance == 0) ref.instance = 1;
        ref.id = kind == kTokenDate ? kDateFieldId : kind == kTokenTime ? kTimeFieldId
                 : fields                         ? fields->IdOfName(ref.name)
                                                  : 0;
        // Without a field source a field name has id 0 and is dropped here, so callers may use the
        // source for whatever is neither date nor time.
        if (ref.id == 0 || ref.id == kUnknownFieldId || ref.id >= 0xFFFFFFFD) continue;
        refs.push_back(ref);
    }
    return refs;
}

}  // namespace

uint16_t TextSelectionFieldInfo(const std::string& text, size_t from, size_t to, TextFieldSource* fields,
                                const FieldRefTable& table, uint16_t* format) {
    uint16_t mask = 0;
    bool first = true;
    uint16_t common = 0;
    for (const SelectedRef& ref : SelectedRefs(text, from, to, fields)) {
        const int found = FieldRefFind(table, ref.id, ref.instance);
        const uint16_t own = found < 0 ? 0 : static_cast<uint16_t>(found);
        // Compared before the type is added: a date with format 3 followed by a time with format 5
        // answers mask 0x4 and format 0. A reference absent from the table counts as format 0.
        if (!first && own != common) {
            common = 0;
            break;
        }
        if (ref.id == kDateFieldId) mask |= 0x4;
        else if (ref.id == kTimeFieldId) mask |= 0x8;
        else if (const int type = fields->ValueType(ref.id); type >= 0 && type <= 6) mask |= static_cast<uint16_t>(1 << type);
        common = own;
        first = false;
    }
    if (format) *format = mask ? common : 0;
    return mask;
}

std::vector<TokenEdit> TextUpdateFieldRefs(const std::string& text, size_t from, size_t to, TextFieldSource* fields,
                                           FieldRefTable* table, uint16_t format) {
    std::vector<TokenEdit> edits;
    for (const SelectedRef& ref : SelectedRefs(text, from, to, fields)) {
        // Releasing first matters: a sole use of instance 1 frees its number and gets 1 back, so
        // only the table changes. If two tokens share instance 1 and both are selected, the first
        // moves to 2 because 1 is still in use, and the second then finds 2 by its format.
        FieldRefRelease(table, ref.id, ref.instance);
        const uint16_t instance = FieldRefAdd(table, ref.id, format);
        if (instance == ref.instance) continue;
        std::string inside = ref.name;
        if (instance >= 2) inside += "\t" + std::to_string(instance);
        // Positions refer to the text as passed in. Applying an edit of another length shifts the
        // later ones, so apply them from last to first or adjust the offsets.
        edits.push_back(TokenEdit{ref.start, ref.end - ref.start, Bracketed(inside)});
    }
    return edits;
}

std::string TextRemoveCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

uint16_t TextPlainFlags(const char* text) {
    uint16_t flags = 0;
    const char *s, *e;
    const char* p = text;
    for (int kind; p && (kind = TextScanToken(p, &s, &e, TokenForm::Stored)) != kTokenNone; p = e) {
        // Only the stretch before the token is searched, since the TABs inside a stored reference
        // are separators and not tabs of the text.
        if (std::memchr(p, '\t', static_cast<size_t>(s - p))) flags |= 0x4;
        if (kind == kTokenTooLong) continue;
        flags |= 0x20;
        if (kind == kTokenField) flags |= 0x2;
    }
    // The loop leaves p just past the last token, so this covers the remaining tail, or the whole
    // text when it has no token.
    if (p && std::strchr(p, '\t')) flags |= 0x4;
    return flags;
}

}  // namespace objects
