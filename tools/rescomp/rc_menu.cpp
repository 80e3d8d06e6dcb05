/*
 * Parses the bodies of menu and accelerator resources and encodes them as binary templates. Both
 * entry points skip leading info statements, then read a block of entries into a platform
 * structure and pass it to the encoder. Menus nest, so MenuItems calls itself for each popup,
 * while an accelerator table is a flat list. Option keywords are looked up in two tables that map
 * them to flag bits.
 */
#include <cctype>

#include "rc_parse.h"

namespace rescomp {
namespace {

using platform::Accelerator;
using platform::MenuItem;

struct Option {
    std::string_view keyword;
    uint16_t flag;
};

constexpr Option kMenuOptions[] = {
    {"CHECKED", platform::kMenuChecked},     {"GRAYED", platform::kMenuGrayed},
    {"INACTIVE", platform::kMenuDisabled},   {"HELP", platform::kMenuHelp},
    {"MENUBARBREAK", platform::kMenuBarBreak}, {"MENUBREAK", platform::kMenuBreak},
};

// ASCII carries no bit, but it must be listed to be accepted as an option.
constexpr Option kAccelOptions[] = {
    {"VIRTKEY", platform::kAccelVirtKey}, {"NOINVERT", platform::kAccelNoInvert}, {"SHIFT", platform::kAccelShift},
    {"CONTROL", platform::kAccelControl}, {"ALT", platform::kAccelAlt},           {"ASCII", 0},
};

// Options after an item, separated by commas or blanks.
uint16_t MenuOptions(TokenCursor& c)
{
    // The comma is remembered because it promises an option: "GRAYED CHECKED" may simply stop, but
    // a comma followed by anything else is an error.
    uint16_t flags = 0;
    for (;;) {
        const bool comma = c.TakePunct(",");
        bool found = false;
        for (const Option& option : kMenuOptions) {
            if (c.TakeKeyword(option.keyword)) {
                flags |= option.flag;
                found = true;
                break;
            }
        }
        if (!found) {
            if (comma) Fail(c.Peek(), "expected a menu option but found " + Describe(c.Peek()));
            return flags;
        }
    }
}

// Reads one BEGIN/END block and recurses for each popup. The outermost block has depth 0 and depth
// 16 is still accepted, which bounds the recursion on hostile or broken nesting.
std::vector<MenuItem> MenuItems(TokenCursor& c, int depth)
{
    if (depth > 16) Fail(c.Peek(), "menu nested too deeply");
    ExpectBegin(c);
    std::vector<MenuItem> items;
    while (!TakeEnd(c)) {
        MenuItem item;
        if (c.TakeKeyword("POPUP")) {
            item.text = ParseText(c, "popup text");
            item.flags = platform::kMenuPopup | MenuOptions(c);
            item.children = MenuItems(c, depth + 1);
        } else if (c.TakeKeyword("MENUITEM")) {
            if (c.TakeKeyword("SEPARATOR")) {
                // A separator takes no text, id or options.
                item.flags = platform::kMenuSeparator;
            } else {
                item.text = ParseText(c, "menu item text");
                c.ExpectPunct(",");
                item.id = static_cast<uint32_t>(ParseInt(c, 0, 0xFFFF, "menu item id"));
                item.flags = MenuOptions(c);
            }
        } else {
            Fail(c.Peek(), "expected MENUITEM or POPUP but found " + Describe(c.Peek()));
        }
        items.push_back(std::move(item));
    }
    return items;
}

Accelerator AcceleratorEntry(TokenCursor& c)
{
    Accelerator accel;
    // Kept as a copy so that later errors about the key can still point at it after the cursor has
    // moved on.
    const Token event = c.Peek();
    std::string keyText;
    if (event.kind == TokenKind::String) {
        keyText = ParseText(c, "key");
        // A lone "^" has length 1 and is therefore the ordinary caret key, not a control prefix.
        const bool caret = keyText.size() == 2 && keyText[0] == '^';
        if (keyText.size() != 1 && !caret) Fail(event, "an accelerator key is one character or ^ and a letter");
    } else {
        accel.key = static_cast<uint16_t>(ParseInt(c, 0, 0xFFFF, "key code"));
    }
    c.ExpectPunct(",");
    accel.command = static_cast<uint16_t>(ParseInt(c, 0, 0xFFFF, "command id"));
    while (c.TakePunct(",")) {
        const Token& t = c.Peek();
        bool found = false;
        for (const Option& option : kAccelOptions) {
            if (c.TakeKeyword(option.keyword)) {
                accel.flags |= static_cast<uint8_t>(option.flag);
                found = true;
                break;
            }
        }
        // TakeKeyword consumes nothing on a mismatch, so t is still the offending token.
        if (!found) Fail(t, "expected an accelerator option but found " + Describe(t));
    }

    const bool virtKey = (accel.flags & platform::kAccelVirtKey) != 0;
    // The key is settled only now because VIRTKEY, which may come last, changes its value: "a"
    // becomes 65 with it and stays 97 without. An empty keyText means a numeric key code, already
    // stored above.
    if (!keyText.empty()) {
        const auto ch = static_cast<unsigned char>(keyText.back());
        if (keyText.size() == 2) {
            if (virtKey) Fail(event, "^ keys cannot be VIRTKEY");
            if (!std::isalpha(ch)) Fail(event, "^ must be followed by a letter");
            accel.key = static_cast<uint16_t>(std::toupper(ch) - '@');  // ^C is character 3
        } else {
            accel.key = virtKey ? static_cast<uint16_t>(std::toupper(ch)) : ch;
        }
    }
    // ALT is left out of this test, so it may be combined with a character key.
    if (!virtKey && (accel.flags & (platform::kAccelShift | platform::kAccelControl)))
        Fail(event, "SHIFT and CONTROL need a VIRTKEY accelerator");
    return accel;
}

}  // namespace

std::vector<uint8_t> ParseMenu(ParseContext& ctx)
{
    platform::MenuTemplate menu;
    while (SkipInfoStatement(ctx.cursor)) {
    }
    menu.items = MenuItems(ctx.cursor, 0);
    return platform::EncodeMenuTemplate(menu);
}

std::vector<uint8_t> ParseAccelerators(ParseContext& ctx)
{
    TokenCursor& c = ctx.cursor;
    while (SkipInfoStatement(c)) {
    }
    // An empty block is accepted here and gives a table without entries; otherwise entries keep
    // their source order.
    ExpectBegin(c);
    platform::AcceleratorTable table;
    while (!TakeEnd(c)) table.push_back(AcceleratorEntry(c));
    return platform::EncodeAcceleratorTable(table);
}

}  // namespace rescomp
