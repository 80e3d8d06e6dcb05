// Words of a text as the spelling check sees them, and the languages the
// check offers: the preference's language table and the names of ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace files {

// A word is checked as at most this many bytes.
inline constexpr int kSpellWordMax = 64;

// One word found in a text: its bytes (cut to kSpellWordMax) and where it
// lies in the text.
struct SpellWord {
    std::string text;
    int start = 0;
    int end = 0;
};

// The next word of `text` from `*position` on, which moves past it. Field
// references ("<<" to ">>") are skipped whole; `lineBreak` is called for
// every line feed or carriage return passed. False at the end of the text.
bool SpellNextWord(const std::string& text, int* position, SpellWord* word,
                   const std::function<void()>& lineBreak = {});

// The language id of preference 427's value: below 32 an index into the
// program's table, else the id itself.
int SpellLanguageOfPreference(uint32_t value);
// The name index of a language id (its name is string 35749 + n); 0 for an
// id without a name.
int SpellLanguageNameIndex(int language);
// The language's name from the language library, or string 8658 formatted
// with the id when it has none.
std::string SpellLanguageName(int language);

}  // namespace files
