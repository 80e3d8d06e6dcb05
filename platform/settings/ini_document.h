// Internal: an INI-style text held line by line. Lines that are not changed
// keep their bytes exactly as read, so comments, foreign encodings and line
// ends of other programs survive a rewrite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::settings {

// Upper-case form of a code page 1252 byte.
unsigned char FoldChar(unsigned char c);
std::string Folded(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view text);

struct IniLine {
    std::string text;               // code page 1252, without the line end
    std::optional<std::string> raw; // the bytes read, with the line end; empty once changed
};

struct IniSection {
    std::string name;               // 1252; empty for the lines before the first header
    bool hasHeader = false;
    std::optional<std::string> rawHeader;
    std::vector<IniLine> lines;
};

// A "key=value" line split at the first '='; a line without '=' is a key
// without value. Blank lines and ';' comments are not entries.
struct IniEntry {
    std::string_view key;           // trimmed
    std::optional<std::string_view> value;  // untrimmed text after '='
};
std::optional<IniEntry> ParseEntry(std::string_view line);

class IniDocument {
public:
    // Each line is taken as UTF-8 when it is valid UTF-8 with a 1252 form,
    // otherwise its bytes are taken as 1252 text.
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    std::vector<IniSection>& sections() { return sections_; }
    const std::vector<IniSection>& sections() const { return sections_; }

    IniSection* Find(std::string_view name);
    const IniSection* Find(std::string_view name) const;
    IniSection& FindOrAdd(std::string_view name);
    bool Remove(std::string_view name);

private:
    std::vector<IniSection> sections_;
};

// Index of the entry line whose key equals `key` ignoring case, or -1.
int FindEntryLine(const IniSection& section, std::string_view key);
// Appends a line after the section's last non-blank line.
void AppendLine(IniSection& section, std::string text);

}  // namespace platform::settings
