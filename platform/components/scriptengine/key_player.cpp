// Send-keys text to posted keyboard messages.
#include "key_player.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_user.h"
#include "send_keys.h"

namespace scriptengine {

namespace {

constexpr uint32_t kUnreadable = 5;

void PostKey(HWND window, UINT message, WPARAM key) { PostMessageA(window, message, key, 1); }

// The virtual key of a character where it has one of its own.
WPARAM CharacterKey(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return static_cast<WPARAM>(std::toupper(u));
    if (std::isdigit(u) || c == ' ') return static_cast<WPARAM>(u);
    return 0;
}

// The character a stroke types, if any: named keys that type one (Backspace,
// Tab, Enter, Esc), Shift's capitals and Ctrl's control characters.
char Typed(const scriptlang::KeyStroke& k) {
    char typed = k.character;
    if (k.virtualKey == VK_BACK || k.virtualKey == VK_TAB || k.virtualKey == VK_RETURN || k.virtualKey == VK_ESCAPE)
        typed = static_cast<char>(k.virtualKey);
    if (typed && k.shift && std::islower(static_cast<unsigned char>(typed)))
        typed = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
    if (typed && k.ctrl && std::isalpha(static_cast<unsigned char>(typed)))
        typed = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)) - 'A' + 1);
    return typed;
}

}  // namespace

uint32_t PlaySendKeys(HWND window, const char* text) {
    std::vector<scriptlang::KeyStroke> strokes;
    size_t errorAt = 0;
    if (!text || !scriptlang::ParseSendKeys(text, &strokes, &errorAt)) return kUnreadable;
    if (!window) return 0;
    for (const scriptlang::KeyStroke& k : strokes) {
        if (k.shift) PostKey(window, WM_KEYDOWN, VK_SHIFT);
        if (k.ctrl) PostKey(window, WM_KEYDOWN, VK_CONTROL);
        if (k.alt) PostKey(window, WM_SYSKEYDOWN, VK_MENU);
        const WPARAM key = k.virtualKey ? k.virtualKey : CharacterKey(k.character);
        if (key) PostKey(window, k.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key);
        const char typed = Typed(k);
        if (typed && !k.alt) PostKey(window, WM_CHAR, static_cast<unsigned char>(typed));
        if (key) PostKey(window, k.alt ? WM_SYSKEYUP : WM_KEYUP, key);
        if (k.alt) PostKey(window, WM_KEYUP, VK_MENU);
        if (k.ctrl) PostKey(window, WM_KEYUP, VK_CONTROL);
        if (k.shift) PostKey(window, WM_KEYUP, VK_SHIFT);
    }
    return 0;
}

}  // namespace scriptengine
