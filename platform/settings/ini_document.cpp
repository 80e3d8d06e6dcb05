/*
 * Splits INI-style text into sections and lines and writes it back, matching names without regard
 * to case. Parse keeps the raw bytes of what it reads beside a decoded text; lookups use the text,
 * while Serialize prefers the raw bytes and encodes to UTF-8 only what has none. Changing a line
 * therefore means replacing or resetting its raw part too, or the old bytes are written again.
 * Section pointers from Find and FindOrAdd point into the vector and stop being valid when
 * sections are added or removed.
 */
#include "ini_document.h"

#include "platform/text_edge.h"

namespace platform::settings {

unsigned char FoldChar(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 0x20);
    // Here the small letters lie 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is the
    // division sign and must stay out, or it would equal the multiplication sign at 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
    }
}

std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldChar(static_cast<unsigned char>(a[i])) != FoldChar(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Both views point into the caller's line, which must outlive the entry. " Font = Arial" gives the
// key "Font" and the value " Arial" with its blank kept.
std::optional<IniEntry> ParseEntry(std::string_view line)
{
    const auto trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return std::nullopt;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return IniEntry{trimmed, std::nullopt};
    return IniEntry{Trim(line.substr(0, eq)), line.substr(eq + 1)};
}

namespace {

std::string LineText(std::string_view raw)
{
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    std::string text;
    if (Utf8ToAnsi(raw, text))
        return text;
    return std::string(raw);
}

// The name of a "[name]" header line, or nothing.
std::optional<std::string> HeaderName(std::string_view text)
{
    const auto trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    const auto close = trimmed.find(']');
    // Without a ']' the rest of the line is the name, so "[General" still opens General; text
    // after a ']' is dropped.
    const auto inner = trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    return std::string(Trim(inner));
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes)
{
    IniDocument doc;
    // The headerless first section gives back() a target for lines that come before any header.
    doc.sections_.emplace_back();
    size_t pos = 0;
    while (pos < bytes.size()) {
        auto end = bytes.find('\n', pos);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const auto raw = bytes.substr(pos, end - pos);
        pos = end;
        auto text = LineText(raw);
        if (auto name = HeaderName(text)) {
            IniSection section;
            section.name = std::move(*name);
            section.hasHeader = true;
            section.rawHeader = std::string(raw);
            doc.sections_.push_back(std::move(section));
        } else {
            doc.sections_.back().lines.push_back(IniLine{std::move(text), std::string(raw)});
        }
    }
    return doc;
}

std::string IniDocument::Serialize() const
{
    std::string out;
    // A last line read without a line end gets one only when more follows: "a=1" with "b=2" added
    // becomes "a=1\nb=2\n", while an unchanged file ends as it did.
    auto endLine = [&out] {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    };
    for (const auto& section : sections_) {
        if (section.hasHeader) {
            endLine();
            out += section.rawHeader ? *section.rawHeader : "[" + AnsiToUtf8(section.name) + "]\n";
        }
        for (const auto& line : section.lines) {
            endLine();
            out += line.raw ? *line.raw : AnsiToUtf8(line.text) + "\n";
        }
    }
    return out;
}

IniSection* IniDocument::Find(std::string_view name)
{
    for (auto& section : sections_) {
        if (section.hasHeader && EqualNoCase(section.name, name))
            return &section;
    }
    return nullptr;
}

const IniSection* IniDocument::Find(std::string_view name) const
{
    return const_cast<IniDocument*>(this)->Find(name);
}

IniSection& IniDocument::FindOrAdd(std::string_view name)
{
    if (auto* found = Find(name))
        return *found;
    // A document that was not made by Parse has no sections, and back() needs one.
    if (sections_.empty())
        sections_.emplace_back();
    // A blank line between sections, as people write them.
    auto& last = sections_.back();
    if (!last.lines.empty() && !Trim(last.lines.back().text).empty())
        last.lines.push_back(IniLine{"", std::nullopt});
    IniSection section;
    section.name = std::string(name);
    section.hasHeader = true;
    sections_.push_back(std::move(section));
    return sections_.back();
}

// Only the first match goes; a later section of the same name is then what Find returns.
bool IniDocument::Remove(std::string_view name)
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (it->hasHeader && EqualNoCase(it->name, name)) {
            sections_.erase(it);
            return true;
        }
    }
    return false;
}

int FindEntryLine(const IniSection& section, std::string_view key)
{
    for (size_t i = 0; i < section.lines.size(); ++i) {
        const auto entry = ParseEntry(section.lines[i].text);
        if (entry && EqualNoCase(entry->key, key))
            return static_cast<int>(i);
    }
    return -1;
}

void AppendLine(IniSection& section, std::string text)
{
    auto& lines = section.lines;
    auto at = lines.size();
    // Trailing blank lines stay behind the new one, so the gap before the next section is kept; in
    // an all-blank section the line goes to the top.
    while (at > 0 && Trim(lines[at - 1].text).empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), IniLine{std::move(text), std::nullopt});
}

}  // namespace platform::settings
