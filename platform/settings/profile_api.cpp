// INI profile functions with the Win32 rules for lists, defaults and truncation.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "locale_intl.h"
#include "profile_lookup.h"
#include "platform/win_error.h"
#include "platform/win_profile.h"
#include "settings_file.h"

using namespace platform::settings;

namespace {

// A missing entry in either of these two files may still get a built-in answer. The GetProfile and
// WriteProfile functions at the end also pass kWinIni as their file.
constexpr const char* kWinIni = "WIN.INI";
constexpr const char* kSystemIni = "SYSTEM.INI";

// True when `hostPath` is the system file `name` of the settings folder.
bool IsSystemFile(const std::string& hostPath, const char* name)
{
    // ProfileFilePath gives the host path `name` itself would have. The two paths must agree in
    // length, byte for byte in the folder part, and ignoring case in the file name, so a WIN.INI
    // in some other folder gets no built-in answers.
    std::string own;
    if (!ProfileFilePath(name, own))
        return false;
    const auto slash = own.rfind('/');
    return hostPath.size() == own.size() && hostPath.compare(0, slash + 1, own, 0, slash + 1) == 0 &&
           EqualNoCase(std::string_view(hostPath).substr(slash + 1), name);
}

// Values a missing entry of the system's own files is answered with.
std::optional<std::string> BuiltinValue(const std::string& hostPath, std::string_view section, std::string_view key)
{
    if (IsSystemFile(hostPath, kWinIni)) {
        // The locale settles [intl] alone: a provider registered for an [intl] key is not asked.
        if (EqualNoCase(section, "intl"))
            return IntlValueFromLocale(key);
        return ComputedWinIniValue(section, key);
    }
    if (IsSystemFile(hostPath, kSystemIni)) {
        if (EqualNoCase(section, "boot") && EqualNoCase(key, "wincodepage"))
            return "1252";
        if (EqualNoCase(section, "boot.description") && EqualNoCase(key, "codepage"))
            return "437";
    }
    return std::nullopt;
}

// The value of a key: trimmed, without one pair of enclosing quotes.
std::string EntryValue(const IniEntry& entry)
{
    // Trimming comes before unquoting, so blanks inside the quotes survive: a value of "quoted "
    // in double quotes keeps its last blank. An entry without a value gives an empty text.
    auto value = Trim(entry.value.value_or(std::string_view()));
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Returns nothing when the section or key is absent, but an empty text when the entry is there
// with an empty value. LookUp relies on that difference.
std::optional<std::string> LookUpStored(const std::string& hostPath, std::string_view section, std::string_view key)
{
    std::optional<std::string> found;
    ReadSettingsFile(hostPath, [&](const IniDocument& doc) {
        const auto* s = doc.Find(section);
        const int at = s ? FindEntryLine(*s, key) : -1;
        // FindEntryLine must return only lines that ParseEntry accepts, as the result is
        // dereferenced unchecked.
        if (at >= 0)
            found = EntryValue(*ParseEntry(s->lines[static_cast<size_t>(at)].text));
    });
    return found;
}

std::optional<std::string> LookUp(const std::string& hostPath, std::string_view section, std::string_view key)
{
    // This tests for presence, not content: a stored "key=" is an answer and hides the built-in
    // one.
    if (auto stored = LookUpStored(hostPath, section, key))
        return stored;
    return BuiltinValue(hostPath, section, key);
}

// A list of texts, each with its NUL, ending in a second NUL. When it does
// not fit, it is cut and still ends in two NULs, and size - 2 is returned.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // One character has room for a single NUL, and size - 2 further down would wrap around.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string joined;
    for (const auto& item : items) {
        joined += item;
        joined += '\0';
    }
    // The extra 1 is the closing NUL. "First", "Second" and "Third" join to 6 + 7 + 6 = 19
    // characters, so they need a size of 20, and 19 is returned.
    if (joined.size() + 1 <= size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = 0;
        // An empty list has no item NUL to serve as the first of the two, so both are written
        // here. Size is at least 2 by now.
        if (joined.empty())
            buffer[1] = 0;
        return static_cast<DWORD>(joined.size());
    }
    // The joined text is at least `size` long here, so the copy stays inside it. With size 10 the
    // list above becomes "First", NUL, "Se", NUL, NUL, and 8 is returned.
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

std::vector<std::string> SectionNames(const std::string& hostPath)
{
    std::vector<std::string> names;
    ReadSettingsFile(hostPath, [&](const IniDocument& doc) {
        for (const auto& section : doc.sections()) {
            // Lines kept in a section without a header have no name to report.
            if (section.hasHeader)
                names.push_back(section.name);
        }
    });
    return names;
}

// The entries of a section: their keys, or "key=value" lines.
std::vector<std::string> SectionEntries(const std::string& hostPath, std::string_view name, bool withValues)
{
    std::vector<std::string> entries;
    ReadSettingsFile(hostPath, [&](const IniDocument& doc) {
        const auto* section = doc.Find(name);
        if (!section)
            return;
        for (const auto& line : section->lines) {
            const auto entry = ParseEntry(line.text);
            // Lines that are not entries are skipped and take no place in the list.
            if (!entry)
                continue;
            std::string text(entry->key);
            // Values are trimmed but keep their quotes, unlike those from EntryValue. An entry
            // without a value is listed as its bare key.
            if (withValues && entry->value)
                text += "=" + std::string(Trim(*entry->value));
            entries.push_back(std::move(text));
        }
    });
    return entries;
}

// Applied to the caller's default text only; a null default becomes an empty text.
std::string WithoutTrailingBlanks(LPCSTR text)
{
    std::string_view view = text ? text : "";
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t'))
        view.remove_suffix(1);
    return std::string(view);
}

// A null key removes the section, a null text removes the entry, and otherwise the entry is
// replaced or added. The callback returns false where it leaves the document as it was.
bool WriteEntry(const std::string& hostPath, std::string_view section, LPCSTR key, LPCSTR text)
{
    return ChangeSettingsFile(hostPath, [&](IniDocument& doc) {
        if (!key)
            return doc.Remove(section);
        auto* found = doc.Find(section);
        const int at = found ? FindEntryLine(*found, key) : -1;
        if (!text) {
            if (at < 0)
                return false;
            found->lines.erase(found->lines.begin() + at);
            return true;
        }
        if (at >= 0) {
            auto& line = found->lines[static_cast<size_t>(at)];
            const auto entry = *ParseEntry(line.text);
            // The stored value is compared with its quotes, so writing a text that differs only by
            // quotes still replaces the line.
            if (entry.value && Trim(*entry.value) == text)
                return false;
            // The key keeps the spelling the file has: writing "NAME" over "Name=value" gives
            // "Name=changed".
            line = IniLine{std::string(entry.key) + "=" + text, std::nullopt};
            return true;
        }
        // Reached when the section or the key is missing; FindOrAdd covers both cases.
        AppendLine(doc.FindOrAdd(section), std::string(key) + "=" + text);
        return true;
    });
}

}  // namespace

// The same lookup the Win32 functions use, built-in answers included, but without a default: the
// caller can tell a missing entry from an empty one.
std::optional<std::string> platform::settings::ProfileValue(const char* fileName, std::string_view section,
                                                            std::string_view key)
{
    std::string hostPath;
    if (!ProfileFilePath(fileName, hostPath))
        return std::nullopt;
    return LookUp(hostPath, section, key);
}

// Goes past BuiltinValue, so the result shows what the file holds even when a provider is
// registered for the entry.
std::optional<std::string> platform::settings::StoredProfileValue(const char* fileName, std::string_view section,
                                                                  std::string_view key)
{
    std::string hostPath;
    if (!ProfileFilePath(fileName, hostPath))
        return std::nullopt;
    return LookUpStored(hostPath, section, key);
}

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    std::string hostPath;
    if (!ProfileFilePath(fileName, hostPath))
        return CopyText(WithoutTrailingBlanks(defaultText), buffer, size);
    // The order of the null tests matters: a null section lists the section names whatever the key
    // is, and a null key lists the keys of one section.
    if (!section)
        return CopyList(SectionNames(hostPath), buffer, size);
    if (!key)
        return CopyList(SectionEntries(hostPath, section, false), buffer, size);
    // An empty stored value is copied as it is; the default stands in only for an entry that has
    // no answer at all.
    if (const auto value = LookUp(hostPath, section, key))
        return CopyText(*value, buffer, size);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyText(WithoutTrailingBlanks(defaultText), buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    std::string hostPath;
    if (!section || !key || !ProfileFilePath(fileName, hostPath))
        return static_cast<UINT>(defaultValue);
    const auto value = LookUp(hostPath, section, key);
    // An empty value counts as missing here, whereas the string function returns it.
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);
    // strtol stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0,
    // not the default. A value of "-5" wraps to the unsigned form of -5.
    return static_cast<UINT>(std::strtol(value->c_str(), nullptr, 10));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR fileName)
{
    if (!section) {
        // All three null asks to flush the cache; writes are never held back.
        if (!key && !text)
            return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string hostPath;
    if (!ProfileFilePath(fileName, hostPath))
        return FALSE;
    return WriteEntry(hostPath, section, key, text) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName)
{
    std::string hostPath;
    // A null section or an unusable file name still leaves a properly ended empty list in the
    // buffer.
    if (!section || !ProfileFilePath(fileName, hostPath))
        return CopyList({}, buffer, size);
    return CopyList(SectionEntries(hostPath, section, true), buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName)
{
    std::string hostPath;
    if (!ProfileFilePath(fileName, hostPath))
        return CopyList({}, buffer, size);
    return CopyList(SectionNames(hostPath), buffer, size);
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size)
{
    // Passing WIN.INI by name brings in the [intl] and provider answers as well.
    return GetPrivateProfileStringA(section, key, defaultText, buffer, size, kWinIni);
}

UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue)
{
    return GetPrivateProfileIntA(section, key, defaultValue, kWinIni);
}

BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text)
{
    return WritePrivateProfileStringA(section, key, text, kWinIni);
}

}  // extern "C"
