// The send-keys syntax: characters, modifiers for a key or a group, named
// keys with repeat counts, the syntax's own characters in braces, and text
// the key player refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send_keys.h"

namespace {

using scriptlang::KeyStroke;

// A stroke here carries either a character or a key code; this helper leaves the key code at its
// default.
KeyStroke C(char c, bool shift = false, bool ctrl = false, bool alt = false) {
    KeyStroke k;
    k.character = c;
    k.shift = shift, k.ctrl = ctrl, k.alt = alt;
    return k;
}
KeyStroke V(uint16_t key, bool shift = false, bool ctrl = false, bool alt = false) {
    KeyStroke k;
    k.virtualKey = key;
    k.shift = shift, k.ctrl = ctrl, k.alt = alt;
    return k;
}

TEST(SendKeys, TextBecomesStrokes) {
    // A modifier holds for the next key or bracketed group and then ends: in +(ab)c the c is
    // plain. Braces take a key name, a count after a space, or one of the syntax's own characters,
    // so {+} is a plus and {x 2} two x strokes.
    struct Case {
        const char* text;
        std::vector<KeyStroke> wanted;
    } cases[] = {
        {"ab", {C('a'), C('b')}},
        {"", {}},
        {"+a^b%c", {C('a', true), C('b', false, true), C('c', false, false, true)}},
        {"+(ab)c", {C('a', true), C('b', true), C('c')}},
        {"^+(x)", {C('x', true, true)}},
        {"{TAB}{enter}{F1}{f12}", {V(9), V(13), V(112), V(123)}},
        {"{BREAK}{BACKSPACE}{CLEAR}{CAPSLOCK}{ESC}{PGUP}{PGDN}{END}{HOME}",
         {V(3), V(8), V(12), V(20), V(27), V(33), V(34), V(35), V(36)}},
        {"{LEFT}{UP}{RIGHT}{DOWN}{INSERT}{DEL}{NUMLOCK}{SCROLLLOCK}",
         {V(37), V(38), V(39), V(40), V(45), V(46), V(144), V(145)}},
        {"{TAB 3}", {V(9), V(9), V(9)}},
        {"{+}{^}{%}{(}{)}{{}{}}{[}{]}{-}{~}", {C('+'), C('^'), C('%'), C('('), C(')'), C('{'), C('}'), C('['), C(']'),
                                              C('-'), C('~')}},
        {"+{TAB}", {V(9, true)}},
        {"{x 2}", {C('x'), C('x')}},
    };
    for (const Case& c : cases) {
        std::vector<KeyStroke> strokes;
        size_t at = 99;
        ASSERT_TRUE(scriptlang::ParseSendKeys(c.text, &strokes, &at)) << c.text << " at " << at;
        EXPECT_EQ(strokes, c.wanted) << c.text;
    }
}

TEST(SendKeys, TextThePlayerCannotReadIsRefused) {
    // The offset tells where reading failed: the opening brace for an unclosed or badly counted
    // key, the name after it for an unknown key, and the end of the text when something is still
    // owed, as 3 for (ab and 1 for a lone +.
    struct Case {
        const char* text;
        size_t at;
    } cases[] = {
        {"{NOSUCHKEY}", 1}, {"{TAB", 0}, {"(ab", 3}, {"ab)", 2}, {"+", 1}, {"}", 0}, {"{TAB x}", 0}, {"{F17}", 1},
    };
    for (const Case& c : cases) {
        std::vector<KeyStroke> strokes;
        // The start value 99 matches no case, so a refusal that left the offset unset would be
        // noticed.
        size_t at = 99;
        EXPECT_FALSE(scriptlang::ParseSendKeys(c.text, &strokes, &at)) << c.text;
        EXPECT_EQ(at, c.at) << c.text;
    }
    // Repeat counts cannot make more strokes than the cap.
    std::vector<KeyStroke> strokes;
    size_t at = 0;
    // The two counts add up to 80000 strokes, which is over the cap.
    EXPECT_FALSE(scriptlang::ParseSendKeys("{TAB 40000}{TAB 40000}", &strokes, &at));
}

}  // namespace
