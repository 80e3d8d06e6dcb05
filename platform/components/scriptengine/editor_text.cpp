/*
 * Works on script text held as one string: finding text, checking a file's bytes, and locating or
 * replacing procedures by name. The procedure functions cut the text into lines and recognise a
 * procedure by the first words of its start and end lines alone, without parsing the statements
 * between. Searching works on raw byte offsets, trying ranges of start positions one by one.
 * Nothing is kept between calls, and a changed module is returned as a new string.
 */
#include "editor_text.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace scriptengine {
namespace {

// Byte offsets into the split text, so a line can be cut out or replaced in place.
struct Line {
    size_t begin;
    size_t end;  // past its line feed
};

// The lines cover the text without gaps: "a\nb" gives [0,2) and [2,3). Empty text gives no lines,
// and a final line feed adds no empty line after it.
std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t feed = text.find('\n', at);
        const size_t end = feed == std::string::npos ? text.size() : feed + 1;
        lines.push_back({at, end});
        at = end;
    }
    return lines;
}

// Takes a word (letters, digits, underscores) at the cursor when it equals
// `word` without regard to case.
bool TakeWord(const char*& cursor, const char* word) {
    const size_t n = std::strlen(word);
    if (strncasecmp(cursor, word, n) != 0) return false;
    // The match above shows that n bytes are there, so this reads at most the terminating NUL. It
    // keeps "Sub" from matching the start of "Subtotal"; on failure the cursor has not moved.
    const unsigned char after = static_cast<unsigned char>(cursor[n]);
    if (std::isalnum(after) || after == '_') return false;
    cursor += n;
    return true;
}

void SkipBlanks(const char*& cursor) {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
}

// Whether the line starts procedure `name`: [Public|Private|Static] Sub|Function name.
bool StartsProcedure(const std::string& line, const std::string& name) {
    const char* c = line.c_str();
    SkipBlanks(c);
    // Each modifier is tried once in this order, so "Private Static Sub" is recognised with both
    // words taken.
    for (const char* modifier : {"Public", "Private", "Static"})
        if (TakeWord(c, modifier)) SkipBlanks(c);
    if (!TakeWord(c, "Sub") && !TakeWord(c, "Function")) return false;
    SkipBlanks(c);
    return TakeWord(c, name.c_str());
}

bool EndsProcedure(const std::string& line) {
    const char* c = line.c_str();
    SkipBlanks(c);
    if (!TakeWord(c, "End")) return false;
    SkipBlanks(c);
    return TakeWord(c, "Sub") || TakeWord(c, "Function");
}

// The name a line starting a procedure gives it; empty for any other line.
std::string ProcedureStartedBy(const std::string& line) {
    const char* c = line.c_str();
    SkipBlanks(c);
    for (const char* modifier : {"Public", "Private", "Static"})
        if (TakeWord(c, modifier)) SkipBlanks(c);
    if (!TakeWord(c, "Sub") && !TakeWord(c, "Function")) return std::string();
    SkipBlanks(c);
    const char* name = c;
    while (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') ++c;
    return std::string(name, c);
}

// Bytes from 0x80 up count as parts of words, so a whole-word search does not end a word at a
// letter outside ASCII.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

bool MatchesAt(const std::string& text, const std::string& what, size_t at, uint32_t options) {
    // Callers may pass starts too near the end of the text; this turns them down before any bytes
    // are compared.
    if (at + what.size() > text.size()) return false;
    const bool same = (options & kFindIgnoreCase) ? strncasecmp(text.c_str() + at, what.c_str(), what.size()) == 0
                                                   : text.compare(at, what.size(), what) == 0;
    if (!same || !(options & kFindWholeWord)) return same;
    // The start and end of the text count as word boundaries.
    const bool before = at > 0 && IsWordByte(static_cast<unsigned char>(text[at - 1]));
    const size_t end = at + what.size();
    const bool after = end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]));
    return !before && !after;
}

// The first match starting in [from, to), scanning forward or backward.
size_t Scan(const std::string& text, const std::string& what, size_t from, size_t to, bool up, uint32_t options) {
    if (from >= to) return std::string::npos;
    if (!up) {
        for (size_t at = from; at < to; ++at)
            if (MatchesAt(text, what, at, options)) return at;
        return std::string::npos;
    }
    // The test compares before the decrement, so the body sees to - 1 down to from, and the
    // unsigned counter also stops correctly when from is 0.
    for (size_t at = to; at-- > from;)
        if (MatchesAt(text, what, at, options)) return at;
    return std::string::npos;
}

}  // namespace

size_t FindInText(const std::string& text, const std::string& what, size_t selStart, size_t selEnd, uint32_t options) {
    // Also keeps the subtraction for lastStart from going below zero.
    if (what.empty() || what.size() > text.size()) return std::string::npos;
    selStart = std::min(selStart, text.size());
    selEnd = std::min(std::max(selEnd, selStart), text.size());
    // One past the last possible start: 10 bytes searched for 3 give 8, so starts 0 to 7 are
    // tried.
    const size_t lastStart = text.size() - what.size() + 1;
    const bool up = options & kFindUp;
    // Going up, a match must end by selStart: with selStart 5 and 3 bytes sought, starts 0 to 2
    // are tried.
    size_t found = up ? (selStart >= what.size() ? Scan(text, what, 0, selStart - what.size() + 1, true, options)
                                                 : std::string::npos)
                      : Scan(text, what, selEnd, lastStart, false, options);
    // The second pass takes in the selection itself, so a sole match that is already selected is
    // found again.
    if (found == std::string::npos && (options & kFindWrap))
        found = up ? Scan(text, what, selStart, lastStart, true, options) : Scan(text, what, 0, selEnd, false, options);
    return found;
}

ScriptTextCheck CheckScriptText(const std::string& bytes) {
    if (bytes.size() > kMaxScriptFile) return ScriptTextCheck::kTooLarge;
    size_t lineStart = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) return ScriptTextCheck::kNulByte;
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return ScriptTextCheck::kNotWindowsText;
        if (c == '\n') lineStart = i + 1;
        // Counts the bytes of the current line so far; a line feed has just moved lineStart past
        // itself and is not counted, but a carriage return is. Exactly 32768 bytes pass, one more
        // fails.
        if (i + 1 - lineStart > kMaxScriptLine) return ScriptTextCheck::kLineTooLong;
    }
    return ScriptTextCheck::kAccepted;
}

// The start line is enough here; unlike ProcedureAt, no End line is needed.
bool HasProcedure(const std::string& module, const std::string& name) {
    for (const Line& line : SplitLines(module))
        if (StartsProcedure(module.substr(line.begin, line.end - line.begin), name)) return true;
    return false;
}

std::string ProcedureAt(const std::string& module, size_t offset) {
    const std::vector<Line> lines = SplitLines(module);
    std::string open;
    size_t openedAt = 0;
    for (const Line& line : lines) {
        const std::string text = module.substr(line.begin, line.end - line.begin);
        // A new start line replaces a procedure still open, so one without its End line is never
        // reported.
        if (std::string name = ProcedureStartedBy(text); !name.empty()) {
            open = std::move(name);
            openedAt = line.begin;
        } else if (!open.empty() && EndsProcedure(text)) {
            // The caret at the very end of "End Sub" without a line end is still in it.
            if (offset >= openedAt && (offset < line.end || (line.end == module.size() && offset == line.end)))
                return open;
            // Lines up to the next start line belong to no procedure.
            open.clear();
        }
    }
    return std::string();
}

bool IsProcedureName(const std::string& name) {
    // The empty test must come before name[0] is looked at.
    if (name.empty() || name.size() > 40 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

std::string PutProcedure(const std::string& module, const std::string& name, const std::string& body) {
    std::string procedure = "Sub " + name + "\n" + body;
    // Keeps "End Sub" on a line of its own, where EndsProcedure can recognise it; an empty body
    // needs no extra line feed.
    if (!body.empty() && body.back() != '\n') procedure += "\n";
    procedure += "End Sub\n";
    const std::vector<Line> lines = SplitLines(module);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!StartsProcedure(module.substr(lines[i].begin, lines[i].end - lines[i].begin), name)) continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (!EndsProcedure(module.substr(lines[j].begin, lines[j].end - lines[j].begin))) continue;
            return module.substr(0, lines[i].begin) + procedure + module.substr(lines[j].end);
        }
        break;  // an unfinished procedure is left as it is; the new one goes at the end
    }
    std::string out = module;
    // Ends an unfinished last line first, then leaves a blank line before the new procedure: "x"
    // becomes "x\n\nSub ...". An empty module gets neither.
    if (!out.empty() && out.back() != '\n') out += "\n";
    if (!out.empty()) out += "\n";
    return out + procedure;
}

}  // namespace scriptengine
