#include "editor_text.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace scriptengine {
namespace {

struct Line {
    size_t begin;
    size_t end;  // past its line feed
};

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

}  // namespace

std::string PutProcedure(const std::string& module, const std::string& name, const std::string& body) {
    std::string procedure = "Sub " + name + "\n" + body;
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
    if (!out.empty() && out.back() != '\n') out += "\n";
    if (!out.empty()) out += "\n";
    return out + procedure;
}

}  // namespace scriptengine
