// Reading the template catalogue. The text is cut into lines in place (LF
// ends a line, CR counts as a blank) and every scan stays inside its line
// and inside the block: a damaged file cannot make the reader run past it.
#include "template_catalog.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app_state.h"
#include "message_box.h"
#include "measurements.h"
#include "names.h"
#include "platform/win_module.h"
#include "str_helpers.h"

namespace fields {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The terminator is not a blank, so the scan stops at the line's end at the latest.
const char* SkipBlanks(const char* at) {
    while (IsBlank(*at)) ++at;
    return at;
}

// Past the terminator of the line at `at`, or `end`.
const char* NextLine(const char* at, const char* end) {
    // On the last line strlen stops at the block's own terminator, which is `end` itself; the test
    // below then returns `end` and not the byte after it.
    at += std::strlen(at);
    return at < end ? at + 1 : end;
}

// A line of blanks counts as empty too, and so does one holding only a CR, which the parser has
// turned into a space.
bool LineIsEmpty(const char* line) { return *SkipBlanks(line) == '\0'; }

// keyword, blanks, '"', one or more characters up to '"' or the line's end.
// The text is cut to the room of out. Whether it scanned.
bool ScanQuoted(const char* line, const char* keyword, char* out, size_t size) {
    const size_t keywordLength = std::strlen(keyword);
    if (std::strncmp(line, keyword, keywordLength) != 0) return false;
    const char* at = SkipBlanks(line + keywordLength);
    // An empty pair of quotes does not scan, and out is left as it was. A missing closing quote is
    // accepted: the text then runs to the line's end.
    if (*at != '"' || at[1] == '"' || at[1] == '\0') return false;
    ++at;
    size_t length = std::strcspn(at, "\"");
    if (length >= size) length = size - 1;
    std::memcpy(out, at, length);
    out[length] = '\0';
    return true;
}

// The keyword text of description lines (at most 49 characters).
const std::string& DescriptionKeyword() {
    // Loaded on the first call and kept for the rest of the run.
    static const std::string keyword = [] {
        char text[50] = {};
        if (schema::SchemaLoadString(kStringDescriptionKeyword, text, sizeof text) <= 0) return std::string("DESCRIPTION");
        return std::string(text);
    }();
    return keyword;
}

// Frees the entries only. Their fieldLines and textEnd point into the text block, which is
// released separately.
void FreeList(TemplateCatalogEntry* list) {
    while (list) {
        TemplateCatalogEntry* next = list->next;
        delete list;
        list = next;
    }
}

int KindOfLetter(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'N': return kStringTypeNumber;
    case 'S': return kStringTypeText;
    case 'D': return kStringTypeDate;
    case 'T': return kStringTypeTime;
    case 'B': return kStringTypeBoolean;
    case 'M': return kStringTypeMemo;
    case 'C': return kStringKindCalculated;
    case 'P': return kStringTypePicture;
    case 'V': return kStringKindVariable;
    default: return -1;
    }
}

// ", " then a signed integer as %d reads it; false when none or out of range.
bool ScanCommaInt(const char*& at, const char* limit, int* value) {
    // Works on a copy of the position: `at` moves only on success, so a failed scan leaves the
    // caller where it was.
    const char* p = SkipBlanks(at);
    if (p >= limit || *p != ',') return false;
    p = SkipBlanks(p + 1);
    if (p >= limit) return false;
    char digits[24] = {};
    size_t n = 0;
    if (*p == '-' || *p == '+') digits[n++] = *p++;
    while (p < limit && std::isdigit(static_cast<unsigned char>(*p)) && n < sizeof digits - 1) digits[n++] = *p++;
    // Rejects a missing number as well as a lone sign, whose last character is no digit.
    if (n == 0 || !std::isdigit(static_cast<unsigned char>(digits[n - 1]))) return false;
    if (p < limit && std::isdigit(static_cast<unsigned char>(*p))) return false;  // longer than any int
    // Up to 22 or 23 digits can arrive here; strtoll clamps what overflows to the long long
    // limits, which the int range check then refuses.
    const long long v = std::strtoll(digits, nullptr, 10);
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    at = p;
    return true;
}

}  // namespace

// `name` needs room for kFieldLineNameSize characters. For example, FIELD "Price", N, 10, 2 gives
// "Price", 144, 10 and 2. Whatever fails to scan, the result still leads to the next line, so one
// bad line does not stop a walk.
const char* FieldLineParse(const char* line, const char* end, char* name, int* kind, int* size, int* decimals) {
    *kind = *size = *decimals = -1;
    name[0] = '\0';
    if (line >= end) return end;
    // Stays on the empty line's terminator: calling again from there gets no further, so a caller
    // has to take this as the end of the entry's field lines.
    if (LineIsEmpty(line)) return line + std::strlen(line);
    const char* next = NextLine(line, end);
    // ScanQuoted expects the keyword at the very first character, so indentation is removed here
    // for the next call.
    if (next < end) next = SkipBlanks(next);
    // Only the first 255 characters of a line are read.
    const char* limit = line + std::min<size_t>(std::strlen(line), 255);
    char scanned[256] = {};
    std::memcpy(scanned, line, static_cast<size_t>(limit - line));
    if (!ScanQuoted(scanned, "FIELD", name, kFieldLineNameSize)) return next;
    // Searches the line and not `name`, which may have been cut short. The inner strchr cannot
    // fail, as ScanQuoted has just found the opening quote.
    const char* at = std::strchr(std::strchr(scanned, '"') + 1, '"');
    const char* stop = scanned + (limit - line);
    if (!at) return next;
    at = SkipBlanks(at + 1);
    if (*at != ',') return next;
    at = SkipBlanks(at + 1);
    // Without a kind letter size and decimals are not read either; an unknown letter gives kind -1
    // but they still are.
    if (*at == '\0' || *at == ',') return next;
    *kind = KindOfLetter(*at);
    ++at;
    // Decimals count only after a valid size: "N,,2" leaves both at -1.
    if (ScanCommaInt(at, stop, size)) ScanCommaInt(at, stop, decimals);
    return next;
}

TemplateCatalogEntry* TemplateCatalogParse(char* block, size_t length, bool* malformed) {
    *malformed = false;
    block[length] = '\0';
    for (size_t i = 0; i < length; ++i) {
        if (block[i] == '\n') block[i] = '\0';
        else if (block[i] == '\r') block[i] = ' ';
    }
    const char* end = block + length;
    const std::string& keyword = DescriptionKeyword();
    TemplateCatalogEntry* list = nullptr;
    TemplateCatalogEntry** tail = &list;
    const char* at = block;
    bool complete = true;
    for (;;) {
        // Blanks and empty lines between entries.
        while (at < end && LineIsEmpty(at)) at = NextLine(SkipBlanks(at), end);
        if (at >= end) break;
        at = SkipBlanks(at);
        // Zeroed, so its `next` ends the list. It is linked in before its lines are scanned, so
        // that FreeList also releases an entry that turns out malformed.
        auto* entry = new (std::nothrow) TemplateCatalogEntry{};
        // `malformed` stays false here, which lets the caller tell lack of memory from a damaged
        // file.
        if (!entry) {
            FreeList(list);
            return nullptr;
        }
        *tail = entry;
        tail = &entry->next;
        complete = ScanQuoted(at, "TEMPLATE", entry->name, sizeof entry->name);
        if (complete) at = NextLine(at, end);
        complete = complete && at < end && ScanQuoted(at, "FILENAME", entry->fileName, sizeof entry->fileName);
        if (!complete) break;
        at = NextLine(at, end);
        // A line holding the keyword is consumed even when it does not scan, so it is not taken
        // for the first field line. Any other line is left to be one.
        if (at < end && std::strstr(at, keyword.c_str())) {
            if (!ScanQuoted(at, "DESCRIPTION", entry->description, sizeof entry->description))
                entry->description[0] = '\0';
            at = NextLine(at, end);
        }
        if (at < end) at = SkipBlanks(at);
        entry->marker = kTemplateEntryMarker;
        // Points into the block, so the block must outlive the list. The loop below passes over
        // the field lines up to an empty line, which ends the entry.
        entry->fieldLines = at;
        entry->textEnd = end;
        while (at < end && !LineIsEmpty(at)) at = NextLine(at, end);
        if (at < end) at = NextLine(at, end);
    }
    // Still true when no entry was found, so blank text gives null without `malformed`.
    if (complete) return list;
    *malformed = true;
    FreeList(list);
    return nullptr;
}

// On success the caller owns both outputs and releases them with AppFreeTemplateCatalog. A result
// of 1 can come with a null list, when the catalogue is empty.
int AppLoadTemplateCatalogFrom(const char* path, char** block, TemplateCatalogEntry** list) {
    *block = nullptr;
    *list = nullptr;
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    long size = -1;
    if (file && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // One byte more than the file, for the terminator that TemplateCatalogParse writes at
    // block[length].
    char* text = size >= 0 ? static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1)) : nullptr;
    bool read = text && std::fseek(file, 0, SEEK_SET) == 0 &&
                std::fread(text, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    if (file) std::fclose(file);
    bool malformed = false;
    TemplateCatalogEntry* entries = read ? TemplateCatalogParse(text, static_cast<size_t>(size), &malformed) : nullptr;
    if (!entries && read && !malformed) {
        // An empty catalogue offers no templates; out of memory on an entry.
        if (size > 0 && !LineIsEmpty(text)) {
            std::free(text);
            app::FatalMessageBox(3);
            return 0;
        }
        *block = text;
        return 1;
    }
    // Reached when the file could not be opened or read, or was malformed; text may be null, which
    // free accepts.
    if (!entries) {
        std::free(text);
        app::ShowMessageId(kMsgCatalogUnreadable, MB_ICONSTOP, {});
        return 0;
    }
    *block = text;
    *list = entries;
    return 1;
}

// With language code EN and the bundle C:\app\x.dll the first candidate is C:\app\VMTMPLEN.DAT. It
// is opened once as a test, and the program folder is used only if that fails. If that folder is
// not available either, the first candidate, or an empty path, is returned and the loader reports
// the failure.
std::string TemplateCatalogPath() {
    const std::string file = std::string("VMTMPL") + app::App().languageCode + ".DAT";
    char folder[MAX_PATH + 1] = {};
    std::string path;
    if (app::App().resources && GetModuleFileNameA(app::App().resources, folder, sizeof folder) > 0) {
        std::string bundle(folder);
        const size_t slash = bundle.find_last_of("/\\");
        if (slash != std::string::npos) path = bundle.substr(0, slash + 1) + file;
    }
    FILE* probe = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (probe) {
        std::fclose(probe);
    } else if (app::AppGetProgramFolder(folder)) {
        // Joined without adding a separator, so the folder has to end in one.
        path = std::string(folder) + file;
        for (char& c : path)
            if (c == '\\') c = '/';
    }
    return path;
}

int AppLoadTemplateCatalog(char** block, TemplateCatalogEntry** list) {
    // The temporary path string lives until the call returns, so c_str() stays valid throughout.
    return AppLoadTemplateCatalogFrom(TemplateCatalogPath().c_str(), block, list);
}

// Both outputs are reset to null, so a second call does nothing; field line pointers taken from
// the entries are invalid afterwards.
void AppFreeTemplateCatalog(char** block, TemplateCatalogEntry** list) {
    FreeList(*list);
    *list = nullptr;
    std::free(*block);
    *block = nullptr;
}

}  // namespace fields
