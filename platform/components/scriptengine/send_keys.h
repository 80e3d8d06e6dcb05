// The send-keys syntax the key player reads. Plain characters stand for
// themselves; "+" before a key is Shift, "^" Ctrl, "%" Alt, each for the
// next key or for a group in parentheses; named keys and the characters
// that mean something here (% ( ) + - [ ] ^ { } ~) are written in braces,
// a name optionally followed by a repeat count: "{TAB 3}".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace scriptlang {

struct KeyStroke {
    uint16_t virtualKey = 0;  // a named key; 0 for a character
    char character = 0;       // the character typed (named keys: 0)
    bool shift = false, ctrl = false, alt = false;
    bool operator==(const KeyStroke&) const = default;
};

// The most key strokes one text may give (repeat counts included).
constexpr size_t kMaxKeyStrokes = 65536;

// The strokes of the text, or false with *errorAt at the offending
// character: an unknown name, an unclosed brace or parenthesis, a
// modifier with no key after it, or too many strokes.
bool ParseSendKeys(std::string_view text, std::vector<KeyStroke>* strokes, size_t* errorAt);

}  // namespace scriptlang
