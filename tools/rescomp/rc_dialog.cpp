#include "rc_constants.h"
#include "rc_parse.h"

namespace rescomp {
namespace {

using platform::DialogControl;
using platform::DialogTemplate;
using platform::TemplateRef;

constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kBorder = 0x00800000;
constexpr uint32_t kDialogDefault = 0x80000000 | kBorder | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
constexpr uint32_t kCaption = 0x00C00000;
constexpr uint32_t kSetFont = 0x0040;

enum class Form { Text, NoText, Icon };

// Control statements with their window class and the styles they imply.
struct ControlKind {
    std::string_view keyword;
    std::string_view className;
    uint32_t style;
    Form form;
    // Style bits that form a choice (a combo box's kind): the statement's own
    // value applies only when the written styles pick none.
    uint32_t kindMask = 0;
};

constexpr ControlKind kControlKinds[] = {
    {"LTEXT", "STATIC", 0x0000 | kGroup, Form::Text},
    {"RTEXT", "STATIC", 0x0002 | kGroup, Form::Text},
    {"CTEXT", "STATIC", 0x0001 | kGroup, Form::Text},
    {"PUSHBUTTON", "BUTTON", 0x0000 | kTabStop, Form::Text},
    {"DEFPUSHBUTTON", "BUTTON", 0x0001 | kTabStop, Form::Text},
    {"PUSHBOX", "BUTTON", 0x000A | kTabStop, Form::Text},
    {"CHECKBOX", "BUTTON", 0x0002 | kTabStop, Form::Text},
    {"AUTOCHECKBOX", "BUTTON", 0x0003 | kTabStop, Form::Text},
    {"STATE3", "BUTTON", 0x0005 | kTabStop, Form::Text},
    {"AUTO3STATE", "BUTTON", 0x0006 | kTabStop, Form::Text},
    {"RADIOBUTTON", "BUTTON", 0x0004 | kTabStop, Form::Text},
    {"AUTORADIOBUTTON", "BUTTON", 0x0009 | kTabStop, Form::Text},
    {"GROUPBOX", "BUTTON", 0x0007, Form::Text},
    {"EDITTEXT", "EDIT", 0x0000 | kBorder | kTabStop, Form::NoText},
    {"LISTBOX", "LISTBOX", 0x0001 | kBorder, Form::NoText},
    {"COMBOBOX", "COMBOBOX", 0x0001 | kTabStop, Form::NoText, 0x0003},
    {"SCROLLBAR", "SCROLLBAR", 0x0000, Form::NoText},
    {"ICON", "STATIC", 0x0003, Form::Icon},
};

constexpr std::string_view kClassKeywords[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

int16_t Coordinate(TokenCursor& c, const char* what)
{
    return static_cast<int16_t>(ParseInt(c, INT16_MIN, INT16_MAX, what));
}

void Comma(TokenCursor& c) { c.ExpectPunct(","); }

// Control text: a string, or a number / name for controls that show a resource.
TemplateRef ControlText(TokenCursor& c)
{
    const Token& t = c.Peek();
    if (t.kind == TokenKind::String) return TemplateRef::Name(ParseText(c, "text"));
    if (t.kind == TokenKind::Ident && !BuiltinConstant(t.text)) return TemplateRef::Name(c.Next().text);
    const Token at = t;
    return TemplateRef::Number(ResourceNumber(at, ParseInt(c, 1, 0xFFFF, "resource number"), "resource number"));
}

TemplateRef ClassName(TokenCursor& c)
{
    const Token& t = c.Peek();
    if (t.kind == TokenKind::String) return TemplateRef::Name(ParseText(c, "class name"));
    for (std::string_view keyword : kClassKeywords)
        if (c.TakeKeyword(keyword)) return TemplateRef::Name(std::string(keyword));
    if (t.kind == TokenKind::Number) return TemplateRef::Number(static_cast<uint16_t>(ParseInt(c, 1, 0xFFFF, "class")));
    Fail(t, "expected a control class but found " + Describe(t));
}

int32_t ControlId(TokenCursor& c) { return static_cast<int32_t>(ParseInt(c, INT32_MIN, UINT32_MAX, "control id")); }

// ", style [, exstyle [, helpid]]" after the position of a control.
void TrailingStyles(TokenCursor& c, DialogControl& control, bool extended)
{
    if (!c.TakePunct(",")) return;
    control.style = EvalStyle(c, control.style);
    if (!c.TakePunct(",")) return;
    control.exStyle = EvalStyle(c, 0);
    if (extended && c.TakePunct(",")) control.helpId = static_cast<uint32_t>(ParseInt(c, 0, UINT32_MAX, "help id"));
}

void Rect(TokenCursor& c, DialogControl& control)
{
    control.x = Coordinate(c, "x");
    Comma(c);
    control.y = Coordinate(c, "y");
    Comma(c);
    control.cx = Coordinate(c, "width");
    Comma(c);
    control.cy = Coordinate(c, "height");
}

DialogControl KnownControl(TokenCursor& c, const ControlKind& kind, bool extended)
{
    DialogControl control;
    control.className = TemplateRef::Name(std::string(kind.className));
    control.style = kChildVisible | kind.style;
    if (kind.form != Form::NoText) {
        control.text = kind.form == Form::Icon ? ControlText(c) : TemplateRef::Name(ParseText(c, "control text"));
        Comma(c);
    }
    control.id = ControlId(c);
    Comma(c);
    if (kind.form == Form::Icon) {
        control.x = Coordinate(c, "x");
        Comma(c);
        control.y = Coordinate(c, "y");
        if (c.Peek().text == "," && StartsExpr(c.Peek(1))) {
            Comma(c);
            control.cx = Coordinate(c, "width");
            Comma(c);
            control.cy = Coordinate(c, "height");
        }
    } else {
        Rect(c, control);
    }
    const uint32_t kindBits = kind.style & kind.kindMask;
    control.style &= ~kindBits;
    TrailingStyles(c, control, extended);
    if ((control.style & kind.kindMask) == 0) control.style |= kindBits;
    return control;
}

// CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, helpid]]
DialogControl GenericControl(TokenCursor& c, bool extended)
{
    DialogControl control;
    control.text = ControlText(c);
    Comma(c);
    control.id = ControlId(c);
    Comma(c);
    control.className = ClassName(c);
    Comma(c);
    control.style = EvalStyle(c, kChildVisible);
    Comma(c);
    Rect(c, control);
    if (c.TakePunct(",")) {
        control.exStyle = EvalStyle(c, 0);
        if (extended && c.TakePunct(",")) control.helpId = static_cast<uint32_t>(ParseInt(c, 0, UINT32_MAX, "help id"));
    }
    return control;
}

DialogControl Control(TokenCursor& c, bool extended)
{
    const Token& t = c.Peek();
    if (c.TakeKeyword("CONTROL")) return GenericControl(c, extended);
    for (const ControlKind& kind : kControlKinds)
        if (c.TakeKeyword(kind.keyword)) return KnownControl(c, kind, extended);
    Fail(t, "expected a control statement but found " + Describe(t));
}

TemplateRef MenuOrClassName(TokenCursor& c)
{
    const Token& t = c.Peek();
    if (t.kind == TokenKind::String) return TemplateRef::Name(ParseText(c, "name"));
    if (t.kind == TokenKind::Ident) return TemplateRef::Name(c.Next().text);
    return TemplateRef::Number(static_cast<uint16_t>(ParseInt(c, 1, 0xFFFF, "resource number")));
}

void Font(TokenCursor& c, DialogTemplate& d)
{
    d.pointSize = static_cast<uint16_t>(ParseInt(c, 1, 0xFFFF, "point size"));
    Comma(c);
    d.faceName = ParseText(c, "font face name");
    if (d.extended && c.TakePunct(",")) {
        d.weight = static_cast<uint16_t>(ParseInt(c, 0, 1000, "font weight"));
        if (c.TakePunct(",")) d.italic = static_cast<uint8_t>(ParseInt(c, 0, 1, "italic flag"));
        if (c.TakePunct(",")) d.charset = static_cast<uint8_t>(ParseInt(c, 0, 255, "character set"));
    }
}

// Statements between the dialog's position and its BEGIN.
bool OptionStatement(TokenCursor& c, DialogTemplate& d, bool& styled)
{
    if (c.TakeKeyword("STYLE")) {
        d.style = EvalStyle(c, 0);
        styled = true;
    } else if (c.TakeKeyword("EXSTYLE")) {
        d.exStyle = EvalStyle(c, 0);
    } else if (c.TakeKeyword("CAPTION")) {
        d.caption = ParseText(c, "caption");
    } else if (c.TakeKeyword("FONT")) {
        Font(c, d);
    } else if (c.TakeKeyword("MENU")) {
        d.menu = MenuOrClassName(c);
    } else if (c.TakeKeyword("CLASS")) {
        d.windowClass = MenuOrClassName(c);
    } else {
        return SkipInfoStatement(c);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> ParseDialog(ParseContext& ctx, bool extended)
{
    TokenCursor& c = ctx.cursor;
    DialogTemplate d;
    d.extended = extended;
    d.x = Coordinate(c, "x");
    Comma(c);
    d.y = Coordinate(c, "y");
    Comma(c);
    d.cx = Coordinate(c, "width");
    Comma(c);
    d.cy = Coordinate(c, "height");
    if (extended && c.TakePunct(",")) d.helpId = static_cast<uint32_t>(ParseInt(c, 0, UINT32_MAX, "help id"));

    bool styled = false;
    while (OptionStatement(c, d, styled)) {
    }
    if (!styled) d.style = kDialogDefault;
    if (!d.caption.empty()) d.style |= kCaption;
    if (d.pointSize != 0) d.style |= kSetFont;

    ExpectBegin(c);
    while (!TakeEnd(c)) d.controls.push_back(Control(c, extended));
    return platform::EncodeDialogTemplate(d);
}

}  // namespace rescomp
