/*
 * Checks table names, matches extensions to data-source types, splits spreadsheet range
 * references, and converts times and hexadecimal text. FileCheckTableName trims the caller's
 * buffer, then tests length, device names, characters and extension in that order, returning the
 * first failure. Its extension test and FileTypeIndexByExtension both search a type's list through
 * StrListHasItem.
 */
#include "name_rules.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "error_report.h"
#include "str_helpers.h"

namespace files {
namespace {

constexpr size_t kNameMax = 260;
constexpr size_t kListItemMax = 79;
constexpr int32_t kDayNumberOf1970 = 719163;
constexpr uint32_t kTypeCodeDbase4 = 7;
constexpr size_t kHexMax = 9;

const char* const kDeviceNames[] = {"CON", "AUX", "PRN", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
constexpr const char* kForbidden = "*+=[]:;?|/<> \"\t\\";

bool IsTrimmed(char c) { return c == '"' || std::isspace(static_cast<unsigned char>(c)); }

const char* TypeExtensions(const DataSourceTypeRecord& type) {
    return type.extensions ? type.extensions : type.inlineExtension;
}

// Index 0, an index outside the engine's table and a type without extensionCheck skip the test;
// Passes in document_name.cpp hands over 0 for that effect.
int CheckExtension(const std::string& stem, int typeIndex) {
    const app::EngineLink& link = app::Engine();
    if (typeIndex <= 0 || !link.types || static_cast<uint32_t>(typeIndex) >= link.typeCount) return 0;
    const DataSourceTypeRecord* type = &link.types[typeIndex];
    if (!type->extensionCheck) return 0;
    // A bare name passes: the driver gives it the type's extension.
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos) return 0;
    const std::string extension = stem.substr(dot + 1);
    // The list is searched before length matters, so a listed long extension is accepted. When
    // unlisted, "sales.html" gives kNameExtensionTooLong and "sales.xyz" gives
    // kNameExtensionNotOfType.
    if (StrListHasItem(TypeExtensions(*type), extension.c_str())) return 0;
    return extension.size() > 3 ? kNameExtensionTooLong : kNameExtensionNotOfType;
}

}  // namespace

int FileCheckTableName(char* name, int, int typeIndex) {
    if (!name) return kNameEmpty;
    size_t begin = 0;
    size_t end = std::strlen(name);
    while (begin < end && IsTrimmed(name[begin])) ++begin;
    while (end > begin && IsTrimmed(name[end - 1])) --end;
    // Source and target can overlap, hence memmove. The trimmed name stays in the buffer even when
    // a later test refuses it, and Passes compares against it to detect trimming.
    std::memmove(name, name + begin, end - begin);
    name[end - begin] = '\0';
    const size_t length = end - begin;
    if (length == 0) return kNameEmpty;
    if (length > kNameMax) return kNameTooLong;
    std::string stem(name, length);
    // One final period is dropped from the copy only, so "CON." still matches a device while the
    // caller's name keeps its period.
    if (stem.back() == '.') stem.pop_back();
    for (const char* device : kDeviceNames)
        if (strcasecmp(stem.c_str(), device) == 0) return kNameDevice;
    // Blanks at the ends are already gone, so one found here lies inside the name. Both slashes
    // are in the set, which refuses names with a folder part.
    if (stem.find_first_of(kForbidden) != std::string::npos) return kNameForbiddenCharacter;
    return CheckExtension(stem, typeIndex);
}

bool StrListHasItem(const char* list, const char* text) {
    if (!list || !text) return false;
    std::string item;
    for (const char* p = list;; ++p) {
        if (*p == ';' || *p == '\0') {
            if (strcasecmp(item.c_str(), text) == 0) return true;
            item.clear();
            if (*p == '\0') return false;
        } else if (item.size() < kListItemMax) {
            item += *p;
        }
    }
}

int FileTypeIndexByExtension(const char* path, uint32_t typeCount, const DataSourceTypeRecord* types,
                             const char* const* extraLists, size_t extraCount) {
    if (!path) return 0;
    const std::string extension = app::UtilFileExtensionText(path);
    if (extension.empty()) return 0;
    const auto firstOfCode = [&](uint32_t code) {
        for (uint32_t i = 0; types && i < typeCount; ++i)
            if (types[i].typeCode == code) return static_cast<int>(i) + 1;
        return 0;
    };
    // These two are settled by type code alone: when no type has the code the result is 0, without
    // a search of the lists.
    if (strcasecmp(extension.c_str(), "DBF") == 0) return firstOfCode(kTypeCodeDbase4);
    if (strcasecmp(extension.c_str(), "TXT") == 0) return firstOfCode(kTypeCodeDelimitedText);
    // Searching from the end lets the last matching type win. i is one past the element examined,
    // so a match in types[2] returns 3.
    for (uint32_t i = typeCount; types && i > 0; --i)
        if (StrListHasItem(TypeExtensions(types[i - 1]), extension.c_str())) return static_cast<int>(i);
    for (size_t n = 0; extraLists && n < extraCount && extraLists[n]; ++n)
        if (StrListHasItem(extraLists[n], extension.c_str())) return -static_cast<int>(n + 1);
    return 0;
}

bool FileParseSpreadsheetRange(const char* reference, char* file, char* range) {
    if (file) file[0] = '\0';
    if (range) range[0] = '\0';
    if (!reference || !file || !range) return false;
    std::string text = reference;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The text is upper-cased first, so the extensions are looked for so.
    for (const char* extension : {".TABRA", ".WK4", ".WK3", ".WK1", ".WKS"}) {
        // For "c:/b.wk1!sales:range", at is 4, bang is 8 and tail is 14, giving "C:/B.WK1" and
        // "SALES". An empty file or range part moves on to the next extension.
        const size_t at = text.find(extension);
        if (at == std::string::npos || at == 0) continue;
        const size_t bang = at + std::strlen(extension);
        if (bang >= text.size() || text[bang] != '!') continue;
        const size_t tail = text.find(":RANGE", bang + 1);
        if (tail == std::string::npos || tail == bang + 1) continue;
        const std::string filePart = text.substr(0, bang);
        const std::string rangePart = text.substr(bang + 1, tail - bang - 1);
        if (filePart.size() > kNameMax || rangePart.size() > kNameMax) return false;
        std::memcpy(file, filePart.c_str(), filePart.size() + 1);
        std::memcpy(range, rangePart.c_str(), rangePart.size() + 1);
        return true;
    }
    return false;
}

int32_t FileTimeToDayNumber(time_t seconds) {
    tzset();
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return 0;
    // The zone offset goes in before the division, so days break at local midnight. Division
    // truncates toward zero, so earlier instants need the step down: -1 at UTC gives 0 remainder
    // -1, then day -1, hence 719162.
    const long long shifted = static_cast<long long>(seconds) + local.tm_gmtoff;
    long long days = shifted / 86400;
    if (shifted % 86400 < 0) --days;
    return static_cast<int32_t>(days + kDayNumberOf1970);
}

int32_t FileTimeToTimeOfDay(time_t seconds) {
    tzset();
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return 0;
    long long rest = (static_cast<long long>(seconds) + local.tm_gmtoff) % 86400;
    // Wraps a negative remainder into the day: -1 at UTC becomes 86399, returned as 8639900.
    if (rest < 0) rest += 86400;
    return static_cast<int32_t>(rest * 100);
}

int32_t StrParseHex(const char* text) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    if (length == 0 || length > kHexMax) return 0;
    uint32_t value = 0;
    uint32_t weight = 1;
    // Works from the right: "1F" gives 15 + 1 * 16 = 31. After eight characters the 32-bit weight
    // has shifted out to 0, so a ninth is still checked but adds nothing.
    for (size_t i = length; i > 0; --i, weight <<= 4) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i - 1])));
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c != 'h' && c != 'x') return 0;
        value += digit * weight;
    }
    return static_cast<int32_t>(value);
}

}  // namespace files
