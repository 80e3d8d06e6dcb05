// Registry keys and values over the tree files.
#include <map>

#include "ini_document.h"
#include "registry_store.h"
#include "settings_file.h"

namespace platform::settings {

namespace {

// True when `section` names the key itself or a key below it.
bool IsAtOrBelow(const IniSection& section, std::string_view folded, bool below)
{
    if (!section.hasHeader)
        return false;
    const auto name = Folded(section.name);
    // An empty path is the root of the tree, so each headed section with a non-empty name lies
    // below it.
    if (folded.empty())
        return below ? !name.empty() : true;
    if (name == folded)
        return !below;
    // The character after the prefix must be a separator; otherwise "software\quarn2" would count
    // as a subkey of "software\quarn".
    return name.size() > folded.size() && name.compare(0, folded.size(), folded) == 0 && name[folded.size()] == '\\';
}

// A key exists if it has its own section or some section lies below it. With just
// [Software\Quarn\Test] in the file, "Software" and "Software\Quarn" exist too. The root exists
// even in an empty file.
bool Exists(const IniDocument& doc, std::string_view path)
{
    if (path.empty())
        return true;
    const auto folded = Folded(path);
    for (const auto& section : doc.sections()) {
        if (IsAtOrBelow(section, folded, false) || IsAtOrBelow(section, folded, true))
            return true;
    }
    return false;
}

// Gives the index of the first line that decodes to a value of this name, ignoring case, or -1.
// The index counts the section's raw lines, undecodable ones included, so callers can replace or
// erase that line directly.
int FindValueLine(const IniSection& section, std::string_view name)
{
    for (size_t i = 0; i < section.lines.size(); ++i) {
        const auto value = DecodeValueLine(section.lines[i].text);
        if (value && EqualNoCase(value->name, name))
            return static_cast<int>(i);
    }
    return -1;
}

// Decodes the section's lines in stored order and skips those that are not values, so positions
// here can differ from line indexes. A missing section gives an empty list.
std::vector<RegValue> ValuesOf(const IniDocument& doc, std::string_view path)
{
    std::vector<RegValue> values;
    const auto* section = doc.Find(path);
    if (!section)
        return values;
    for (const auto& line : section->lines) {
        if (auto value = DecodeValueLine(line.text))
            values.push_back(std::move(*value));
    }
    return values;
}

}  // namespace

// Splits both parts at backslashes and keeps the non-empty components, so "Software\" joined with
// "\Quarn\" gives "Software\Quarn". An empty part adds nothing, which makes an empty `sub` name
// the base key itself.
std::string JoinKeyPath(std::string_view base, std::string_view sub)
{
    std::string out;
    for (const auto part : {base, sub}) {
        size_t pos = 0;
        while (pos <= part.size()) {
            auto end = part.find('\\', pos);
            if (end == std::string_view::npos)
                end = part.size();
            if (end > pos) {
                if (!out.empty())
                    out += '\\';
                out.append(part.substr(pos, end - pos));
            }
            pos = end + 1;
        }
    }
    return out;
}

bool KeyExists(const RegLocation& key)
{
    bool exists = false;
    ReadSettingsFile(key.file, [&](const IniDocument& doc) { exists = Exists(doc, key.path); });
    return exists;
}

LONG CreateKey(const RegLocation& key, bool& created)
{
    created = false;
    const bool ok = ChangeSettingsFile(key.file, [&](IniDocument& doc) {
        // Returning false tells ChangeSettingsFile that there is nothing to write. That still
        // counts as success, so an existing key gives ERROR_SUCCESS with `created` false.
        if (Exists(doc, key.path))
            return false;
        doc.FindOrAdd(key.path);
        created = true;
        return true;
    });
    return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

std::optional<RegValue> GetValue(const RegLocation& key, std::string_view name)
{
    std::optional<RegValue> found;
    ReadSettingsFile(key.file, [&](const IniDocument& doc) {
        // ValuesOf returns decoded copies, so moving one out leaves the cached document untouched.
        // The first match wins if a name is stored twice.
        for (auto& value : ValuesOf(doc, key.path)) {
            if (EqualNoCase(value.name, name)) {
                found = std::move(value);
                return;
            }
        }
    });
    return found;
}

LONG PutValue(const RegLocation& key, const RegValue& value)
{
    const bool ok = ChangeSettingsFile(key.file, [&](IniDocument& doc) {
        // FindOrAdd gives a section to a key that so far existed just through its subkeys. A value
        // already present is replaced on its own line, which keeps its place in the enumeration
        // order.
        auto& section = doc.FindOrAdd(key.path);
        const int at = FindValueLine(section, value.name);
        auto line = EncodeValueLine(value);
        if (at < 0)
            AppendLine(section, std::move(line));
        else
            section.lines[static_cast<size_t>(at)] = IniLine{std::move(line), std::nullopt};
        return true;
    });
    return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RemoveValue(const RegLocation& key, std::string_view name)
{
    // The result starts as not found and turns to success inside the callback. A failed write
    // overrides both with ERROR_CANTWRITE.
    LONG result = ERROR_FILE_NOT_FOUND;
    const bool ok = ChangeSettingsFile(key.file, [&](IniDocument& doc) {
        auto* section = doc.Find(key.path);
        const int at = section ? FindValueLine(*section, name) : -1;
        if (at < 0)
            return false;
        section->lines.erase(section->lines.begin() + at);
        result = ERROR_SUCCESS;
        return true;
    });
    return ok ? result : ERROR_CANTWRITE;
}

LONG RemoveKey(const RegLocation& key)
{
    LONG result = ERROR_FILE_NOT_FOUND;
    const bool ok = ChangeSettingsFile(key.file, [&](IniDocument& doc) {
        // The root of a tree cannot be deleted; an empty path is reported as not found.
        if (key.path.empty() || !Exists(doc, key.path))
            return false;
        const auto folded = Folded(key.path);
        // Removes the key's own section and those below it in one change, so the file never holds
        // a half-deleted subtree.
        std::erase_if(doc.sections(), [&](const IniSection& section) {
            return IsAtOrBelow(section, folded, false) || IsAtOrBelow(section, folded, true);
        });
        result = ERROR_SUCCESS;
        return true;
    });
    return ok ? result : ERROR_CANTWRITE;
}

// Subkeys are not stored as a list; they are collected from the section names below the key. For
// "Software", skip is 9, so "Software\Quarn\Test" is cut to "Quarn\Test" and then to "Quarn". The
// map is keyed by folded name, which merges spellings, keeps the first one met and fixes the
// order. The set is rebuilt on each call, so an index can shift if keys are added or removed
// between calls.
std::optional<std::string> SubKeyAt(const RegLocation& key, DWORD index)
{
    std::map<std::string, std::string> children;  // folded name -> name as first stored
    ReadSettingsFile(key.file, [&](const IniDocument& doc) {
        const auto folded = Folded(key.path);
        const size_t skip = folded.empty() ? 0 : folded.size() + 1;
        for (const auto& section : doc.sections()) {
            if (!IsAtOrBelow(section, folded, true))
                continue;
            auto child = section.name.substr(skip);
            child = child.substr(0, child.find('\\'));
            if (!child.empty())
                children.emplace(Folded(child), child);
        }
    });
    if (index >= children.size())
        return std::nullopt;
    auto it = children.begin();
    std::advance(it, index);
    return it->second;
}

// The index counts decodable values in stored order; one past the end gives nullopt, which ends an
// enumeration.
std::optional<RegValue> ValueAt(const RegLocation& key, DWORD index)
{
    std::optional<RegValue> found;
    ReadSettingsFile(key.file, [&](const IniDocument& doc) {
        auto values = ValuesOf(doc, key.path);
        if (index < values.size())
            found = std::move(values[index]);
    });
    return found;
}

}  // namespace platform::settings
