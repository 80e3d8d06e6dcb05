/*
 * Turns a send-keys text into a flat list of key strokes by recursive descent. A sequence reads
 * items from left to right; an item gathers its modifiers and is then a plain character, a braced
 * key, or a group that runs a nested sequence under those modifiers. All levels share one read
 * position and one output list, so each step must leave the position just past what it consumed. A
 * failure at any level ends the whole parse, and the position reached then becomes the reported
 * error place. Strokes added before the failure stay in the list.
 */
#include "send_keys.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace scriptlang {

namespace {
struct NamedKeyEntry {
    const char* name;
    uint16_t key;
};
// The names the macro recorder writes, and their usual companions.
constexpr NamedKeyEntry kKeyNames[] = {
    {"BREAK", 3},       {"BACKSPACE", 8},   {"BS", 8},          {"BKSP", 8},      {"TAB", 9},
    {"CLEAR", 12},      {"ENTER", 13},      {"CAPSLOCK", 20},   {"ESC", 27},      {"ESCAPE", 27},
    {"PGUP", 33},       {"PGDN", 34},       {"END", 35},        {"HOME", 36},     {"LEFT", 37},
    {"UP", 38},         {"RIGHT", 39},      {"DOWN", 40},       {"INSERT", 45},   {"INS", 45},
    {"DEL", 46},        {"DELETE", 46},     {"HELP", 47},       {"NUMLOCK", 144}, {"SCROLLLOCK", 145},
    {"PRTSC", 44},
};

// Ignores case and returns 0 for an unknown name, so no table entry may use 0 as its key.
uint16_t NamedKey(std::string_view name) {
    // Equal lengths are required because the comparison covers only the length of the name given;
    // otherwise "BACK" would match "BACKSPACE".
    for (const NamedKeyEntry& n : kKeyNames)
        if (name.size() == std::string_view(n.name).size() && strncasecmp(name.data(), n.name, name.size()) == 0)
            return n.key;
    // F1 to F16.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        // At most two digits get here, so n cannot overflow. F1 gives 112 and F16 gives 127; F0
        // and F17 fall through to 0.
        int n = 0;
        for (char c : name.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 16) return static_cast<uint16_t>(111 + n);
    }
    return 0;
}

// Good for one run, since the position is never reset. It holds only a view of the text and a
// pointer to the list, so both must outlive it.
class KeyTextParser {
public:
    KeyTextParser(std::string_view text, std::vector<KeyStroke>* out) : text_(text), out_(out) {}

    // errorAt may be null, and is written only on failure.
    bool Run(size_t* errorAt) {
        const bool ok = Sequence(false, {});
        if (!ok && errorAt) *errorAt = at_;
        return ok;
    }

private:
    // Passed by value, so modifiers set inside a group cannot leak to the keys after it.
    struct Mods {
        bool shift = false, ctrl = false, alt = false;
    };

    bool Add(KeyStroke k, Mods m, size_t times) {
        k.shift = k.shift || m.shift;
        k.ctrl = m.ctrl;
        k.alt = m.alt;
        for (size_t i = 0; i < times; ++i) {
            // Tested before each push against the whole list, so a large repeat count stops at the
            // limit too. A count of 0 adds nothing and still succeeds.
            if (out_->size() >= kMaxKeyStrokes) return false;
            out_->push_back(k);
        }
        return true;
    }

    // Keys up to the end, or up to ")" inside a group.
    bool Sequence(bool inGroup, Mods outer) {
        while (at_ < text_.size()) {
            if (text_[at_] == ')') {
                if (!inGroup) return false;
                // The ")" is left unread; Item steps over it after the nested sequence returns.
                return true;
            }
            if (!Item(outer)) return false;
        }
        // Reaching the end of the text inside a group means its ")" never came.
        return !inGroup;
    }

    // One key or group with the modifiers written before it.
    bool Item(Mods outer) {
        // Starts from the group's modifiers and adds to them: "+(a^b)" gives Shift+a, then
        // Shift+Ctrl+b.
        Mods m = outer;
        while (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '^' || text_[at_] == '%')) {
            if (text_[at_] == '+') m.shift = true;
            if (text_[at_] == '^') m.ctrl = true;
            if (text_[at_] == '%') m.alt = true;
            ++at_;
        }
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '(') {
            ++at_;
            if (!Sequence(true, m)) return false;
            ++at_;  // the ")"
            return true;
        }
        if (c == '{') return Braced(m);
        // Sequence catches a lone ")" itself, so here it can only follow a modifier, as in "+)".
        if (c == '}' || c == ')') return false;
        ++at_;
        KeyStroke k;
        k.character = c;
        return Add(k, m, 1);
    }

    // "{NAME}", "{NAME n}", or a character of the syntax: "{+}", "{{}", "{}}".
    bool Braced(Mods m) {
        const size_t open = at_;
        // Starting two characters on skips a brace that is itself the key: "{} 3}" closes at the
        // second brace and gives "}" three times.
        size_t close = text_.find('}', open + 2);  // "{}}" names the closing brace
        if (open + 1 < text_.size() && text_[open + 1] != '}') close = text_.find('}', open + 1);
        if (close == std::string_view::npos) return false;
        std::string_view inside = text_.substr(open + 1, close - open - 1);
        size_t times = 1;
        // The size test keeps "{ }" as a typed space rather than a separator with nothing around
        // it.
        if (const size_t space = inside.find(' '); space != std::string_view::npos && inside.size() > 1) {
            std::string_view count = inside.substr(space + 1);
            inside = inside.substr(0, space);
            // Five digits keep the count below 100000, so the sum cannot overflow; Add enforces
            // the real limit.
            if (count.empty() || count.size() > 5) return false;
            times = 0;
            for (char d : count) {
                if (!std::isdigit(static_cast<unsigned char>(d))) return false;
                times = times * 10 + static_cast<size_t>(d - '0');
            }
        }
        KeyStroke k;
        if (inside.size() == 1 && !std::isalnum(static_cast<unsigned char>(inside[0]))) {
            k.character = inside[0];
        } else if (inside.size() == 1) {
            k.character = inside[0];  // "{a 3}": a plain character repeated
        } else if (!(k.virtualKey = NamedKey(inside))) {
            // Moves the error place from the brace to the first character of the unknown name.
            ++at_;
            return false;
        }
        at_ = close + 1;
        return Add(k, m, times);
    }

    std::string_view text_;
    std::vector<KeyStroke>* out_;
    size_t at_ = 0;
};
}  // namespace

// Earlier contents of the list are dropped, even when the parse then fails.
bool ParseSendKeys(std::string_view text, std::vector<KeyStroke>* strokes, size_t* errorAt) {
    strokes->clear();
    KeyTextParser parser(text, strokes);
    return parser.Run(errorAt);
}

}  // namespace scriptlang
