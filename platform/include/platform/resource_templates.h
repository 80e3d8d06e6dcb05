// Dialog, menu and accelerator templates as stored in resource bundles, and
// the codecs between their stored form and these structures. The window
// system builds dialogs, menus and accelerator tables from the decoded form.
//
// Stored forms (little-endian; str = u16 length + that many code page 1252
// bytes; ref = u8 kind (0 none, 1 number, 2 name) then u16 number or str):
//
//   dialog (RT_DIALOG):
//     u16 version (1), u16 flags (bit 0: written as DIALOGEX)
//     u32 style, u32 exStyle, u32 helpId
//     i16 x, y, cx, cy
//     ref menu, ref windowClass, str caption
//     u16 pointSize (0: no FONT), u16 weight, u8 italic, u8 charset, str faceName
//     u16 control count, then per control:
//       u32 style, u32 exStyle, u32 helpId, i32 id, i16 x, y, cx, cy,
//       ref className, ref text
//   menu (RT_MENU):
//     u16 version (1), items; items = u16 count, then per item:
//       u16 flags (MenuFlag bits), u32 id, str text, and when kPopup is set,
//       the popup's items
//   accelerator table (RT_ACCELERATOR):
//     u16 version (1), u16 count, then per entry: u8 flags, u8 0, u16 key, u16 command
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// A class name, menu name or control text that may be a resource number.
struct TemplateRef {
    enum class Kind : uint8_t { None, Number, Name };
    Kind kind = Kind::None;
    uint16_t number = 0;
    std::string name;

    static TemplateRef Number(uint16_t n) { return {Kind::Number, n, {}}; }
    static TemplateRef Name(std::string text) { return {Kind::Name, 0, std::move(text)}; }
    bool operator==(const TemplateRef&) const = default;
};

struct DialogControl {
    TemplateRef className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR" or custom
    TemplateRef text;       // a number for ICON controls naming their icon
    int32_t id = 0;         // -1 for IDC_STATIC
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    bool operator==(const DialogControl&) const = default;
};

// A visible child control of a template built in code (style gets
// WS_CHILD | WS_VISIBLE added).
inline DialogControl ChildControl(const char* className, std::string text, int id, uint32_t style, int x, int y,
                                  int cx, int cy) {
    constexpr uint32_t kChildVisible = 0x40000000u | 0x10000000u;
    DialogControl c;
    c.className = TemplateRef::Name(className);
    c.text = TemplateRef::Name(std::move(text));
    c.id = id;
    c.style = style | kChildVisible;
    c.x = static_cast<int16_t>(x), c.y = static_cast<int16_t>(y);
    c.cx = static_cast<int16_t>(cx), c.cy = static_cast<int16_t>(cy);
    return c;
}

struct DialogTemplate {
    bool extended = false;  // authored as DIALOGEX
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    TemplateRef menu;
    TemplateRef windowClass;
    std::string caption;
    uint16_t pointSize = 0;  // 0 when the template names no font
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::string faceName;
    std::vector<DialogControl> controls;
    bool operator==(const DialogTemplate&) const = default;
};

// Menu item flags; the values are the Win32 MF_ bits.
enum MenuFlag : uint16_t {
    kMenuGrayed = 0x0001,
    kMenuDisabled = 0x0002,
    kMenuChecked = 0x0008,
    kMenuPopup = 0x0010,
    kMenuBarBreak = 0x0020,
    kMenuBreak = 0x0040,
    kMenuSeparator = 0x0800,
    kMenuHelp = 0x4000,
};

struct MenuItem {
    uint16_t flags = 0;
    uint32_t id = 0;  // 0 for popups and separators
    std::string text;
    std::vector<MenuItem> children;  // the popup's items
    bool operator==(const MenuItem&) const = default;
};

struct MenuTemplate {
    std::vector<MenuItem> items;
    bool operator==(const MenuTemplate&) const = default;
};

// Accelerator flags; the values are the Win32 FVIRTKEY.. bits.
enum AccelFlag : uint8_t {
    kAccelVirtKey = 0x01,
    kAccelNoInvert = 0x02,
    kAccelShift = 0x04,
    kAccelControl = 0x08,
    kAccelAlt = 0x10,
};

struct Accelerator {
    uint8_t flags = 0;
    uint16_t key = 0;  // virtual-key code with kAccelVirtKey, else the character
    uint16_t command = 0;
    bool operator==(const Accelerator&) const = default;
};

using AcceleratorTable = std::vector<Accelerator>;

PLATFORM_API std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& dialog);
PLATFORM_API std::vector<uint8_t> EncodeMenuTemplate(const MenuTemplate& menu);
PLATFORM_API std::vector<uint8_t> EncodeAcceleratorTable(const AcceleratorTable& table);

// False when the bytes are not a well-formed template of that kind.
PLATFORM_API bool DecodeDialogTemplate(std::span<const uint8_t> data, DialogTemplate& dialog);
PLATFORM_API bool DecodeMenuTemplate(std::span<const uint8_t> data, MenuTemplate& menu);
PLATFORM_API bool DecodeAcceleratorTable(std::span<const uint8_t> data, AcceleratorTable& table);

}  // namespace platform
