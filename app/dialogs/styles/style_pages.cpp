/*
 * Moves style values between an AStyleSheet and the controls of the editor's pages.
 * StylePageCreate picks the page class: one class serves object and part lines, another the text
 * and label fonts, and a third the picture options. The editor creates the window, calls Load with
 * the style to show, and later Save over a copy of it, so a value that Save leaves alone survives.
 * Load must come before Save on the line and font pages because it creates their colour lists. The
 * colour list functions at the end replace a template placeholder with a combo box holding colours
 * as item data.
 */
#include "style_pages.h"

#include <cstdio>
#include <string>
#include <vector>

#include "message_box.h"
#include "pane/colours.h"
#include "pane/fonts.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "style_dialog_rules.h"

namespace styles {
namespace {

LRESULT Item(HWND page, int id, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return ::SendDlgItemMessageA(page, id, message, w, l);
}
// Templates may leave out some controls; this test keeps Save from reading a state out of a
// control that is not there.
bool Has(HWND page, int id) { return ::GetDlgItem(page, id) != nullptr; }

// With withData the string id is stored with its entry, so the entry can be found by id. Lists
// filled without it are read by position: 395 to 401 become positions 0 to 6, and the order of the
// strings is then part of the mapping.
void AddStrings(HWND page, int id, int first, int last, bool withData) {
    Item(page, id, CB_RESETCONTENT);
    for (int s = first; s <= last; ++s) {
        const std::string text = app::UtilLoadText(s);
        const LRESULT at = Item(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (withData && at >= 0) Item(page, id, CB_SETITEMDATA, static_cast<WPARAM>(at), s);
    }
}

int Selected(HWND page, int id) { return static_cast<int>(Item(page, id, CB_GETCURSEL)); }
// Gives -1 when nothing is selected, which the callers take as no choice.
int SelectedData(HWND page, int id) {
    const int at = Selected(page, id);
    return at < 0 ? -1 : static_cast<int>(Item(page, id, CB_GETITEMDATA, static_cast<WPARAM>(at)));
}
// Clears the selection when no entry has the data, so a value from the style shown before cannot
// remain.
void SelectData(HWND page, int id, int data) {
    const int count = static_cast<int>(Item(page, id, CB_GETCOUNT));
    for (int i = 0; i < count; ++i)
        if (static_cast<int>(Item(page, id, CB_GETITEMDATA, static_cast<WPARAM>(i))) == data) {
            Item(page, id, CB_SETCURSEL, static_cast<WPARAM>(i));
            return;
        }
    Item(page, id, CB_SETCURSEL, static_cast<WPARAM>(-1));
}

UINT CheckOf(ThreeState s) { return s.Undetermined() ? BST_INDETERMINATE : s.On() ? BST_CHECKED : BST_UNCHECKED; }
// The reverse of CheckOf: the indeterminate box stands for -1, so an undetermined value survives a
// Load and Save.
ThreeState StateOf(UINT check) {
    return ThreeState(check == BST_INDETERMINATE ? -1 : check == BST_CHECKED ? 1 : 0);
}
// Undetermined has no opposite and is passed through.
ThreeState Inverse(ThreeState s) { return s.Undetermined() ? s : ThreeState(s.On() ? 0 : 1); }

std::string Text(HWND page, int id) {
    char text[256] = {};
    ::GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

// The colour lists of a page, made on its first Load.
struct ColourSlots {
    std::array<HWND, 3> lists{};
    bool made = false;
    void Make(HWND page, std::initializer_list<int> placeholders) {
        // Load runs again whenever the editor changes style; without this flag each run would
        // create another set of combo boxes over the first.
        if (made) return;
        made = true;
        size_t i = 0;
        // A missing placeholder leaves a null handle in its slot, which ColourListSet and
        // ColourListGet accept. The array has room for three ids.
        for (int id : placeholders) lists[i++] = ColourListCreate(page, id);
    }
};

// Object lines and part lines.
class LinesPage : public StylePage {
public:
    LinesPage(UINT templateId, CWnd* editor, bool parts) : StylePage(templateId, editor), parts_(parts) {}

    BOOL OnInitDialog() override {
        const BOOL result = StylePage::OnInitDialog();
        AddStrings(m_hWnd, 94, 32200, 32207, false);
        Item(m_hWnd, 94, CB_SETCURSEL, 0);
        AddStrings(m_hWnd, 92, 395, 401, false);
        return result;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // A width goes with the solid line, entry 0 of the style list, so picking one selects that
        // entry. The selection set by code sends no notice, so LineStyleChosen does not run and
        // reset the width just picked.
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == 92) {
            if (Selected(m_hWnd, 92) >= 0) Item(m_hWnd, 94, CB_SETCURSEL, 0);
            return TRUE;
        }
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == 94) {
            LineStyleChosen(Selected(m_hWnd, 94));
            return TRUE;
        }
        return StylePage::OnCommand(wParam, lParam);
    }

    void Load(const AStyleSheet& style) override {
        const AObjectStyle& o = parts_ ? style.partStyle : style.objectStyle;
        // The order fill, line colour, shadow has to match the table in Save, which pairs list and
        // member by index.
        colours_.Make(m_hWnd, {90, 91, 93});
        ColourListSet(colours_.lists[0], o.fill);
        ColourListSet(colours_.lists[1], o.lineColour);
        ColourListSet(colours_.lists[2], o.shadow);
        const int styleIndex = LineStyleIndex(o.line.style);
        Item(m_hWnd, 94, CB_SETCURSEL, static_cast<WPARAM>(styleIndex));
        // Width applies to style 0 alone; for another style the width list is emptied of its
        // selection and disabled, the same state LineStyleChosen sets.
        const bool solid = o.line.style == 0;
        Item(m_hWnd, 92, CB_SETCURSEL, static_cast<WPARAM>(solid ? LineWidthIndex(o.line.width) : -1));
        ::EnableWindow(::GetDlgItem(m_hWnd, 92), solid);
        // Box 95 shows the opposite of option96: On leaves it unchecked, and Save inverts it back.
        // Both options here belong to the object style's page.
        if (!parts_) {
            ::CheckDlgButton(m_hWnd, 95, CheckOf(Inverse(o.option96)));
            if (Has(m_hWnd, 165)) ::CheckDlgButton(m_hWnd, 165, CheckOf(style.fieldOption));
        }
        // Bits 0 to 4 map to boxes 110 to 114, so bits 0x05 check 110 and 112.
        for (int bit = 0; bit < 5; ++bit)
            ::CheckDlgButton(m_hWnd, 110 + bit, (o.borders.bits >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
        ::InvalidateRect(::GetDlgItem(m_hWnd, 92), nullptr, TRUE);
    }

    void Save(AStyleSheet* style) override {
        AObjectStyle& o = parts_ ? style->partStyle : style->objectStyle;
        // A colour list that is missing keeps the style's colour.
        const std::pair<uint32_t AObjectStyle::*, uint16_t> colours[] = {
            {&AObjectStyle::fill, kDefFill}, {&AObjectStyle::lineColour, kDefLineColour}, {&AObjectStyle::shadow, kDefShadow}};
        for (size_t i = 0; i < 3; ++i) {
            uint32_t colour = 0;
            if (ColourListGet(colours_.lists[i], &colour)) o.*colours[i].first = colour;
            // The flag is set even when the list gave no colour; the style then counts as defining
            // the colour it already had.
            o.flags |= colours[i].second;
        }
        // The width position is -1 for a line that is not solid. The old line is handed in along
        // with the two positions.
        o.line = LineFromLists(Selected(m_hWnd, 94), Selected(m_hWnd, 92), o.line);
        o.flags |= kDefLine;
        if (!parts_) {
            o.option96 = Inverse(StateOf(::IsDlgButtonChecked(m_hWnd, 95)));
            if (Has(m_hWnd, 165)) style->fieldOption = StateOf(::IsDlgButtonChecked(m_hWnd, 165));
        }
        // Bits above the five boxes are carried over: 0xA3 with box 111 alone checked becomes 0xA0
        // | 0x02 = 0xA2.
        uint16_t bits = o.borders.bits & static_cast<uint16_t>(~0x1F);
        for (int bit = 0; bit < 5; ++bit)
            if (::IsDlgButtonChecked(m_hWnd, 110 + bit) == BST_CHECKED) bits |= static_cast<uint16_t>(1u << bit);
        o.borders.bits = bits;
        o.flags |= kDefBorders;
        // This page has no text colours, so a part style is saved without the two text flags,
        // whatever it held before.
        if (parts_) o.flags &= static_cast<uint16_t>(~(kDefText | kDefLabelText));
    }

private:
    // A negative index, meaning no selection, changes nothing.
    void LineStyleChosen(int index) {
        HWND widths = ::GetDlgItem(m_hWnd, 92);
        if (index > 0) {
            Item(m_hWnd, 92, CB_SETCURSEL, static_cast<WPARAM>(-1));
            ::EnableWindow(widths, FALSE);
            // A line style needs at least one of the boxes 110 to 113 to apply to, so all four are
            // checked when none is. Box 114 is neither counted nor changed.
            bool any = false;
            for (int id = 110; id <= 113; ++id) any = any || ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
            if (!any)
                for (int id = 110; id <= 113; ++id) ::CheckDlgButton(m_hWnd, id, BST_CHECKED);
        } else if (index == 0) {
            Item(m_hWnd, 92, CB_SETCURSEL, static_cast<WPARAM>(LineWidthIndex(kDefaultLineWidth)));
            ::EnableWindow(widths, TRUE);
        }
    }
    // Chooses partStyle over objectStyle in Load and Save, and leaves out the controls found on
    // the object page alone.
    bool parts_;
    ColourSlots colours_;
};

// Text font (the style's font) and label font.
class FontPage : public StylePage {
public:
    FontPage(UINT templateId, CWnd* editor, bool label) : StylePage(templateId, editor), label_(label) {}

    BOOL OnInitDialog() override {
        const BOOL result = StylePage::OnInitDialog();
        Item(m_hWnd, 1136, CB_RESETCONTENT);
        for (const std::string& face : views::FontFaceNames())
            Item(m_hWnd, 1136, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
        // The ids are stored here because Load and Save translate the font style to and from a
        // string id, while the effect list 135 below goes by position.
        AddStrings(m_hWnd, 1137, kStrRegular, kStrBoldItalic, true);
        Item(m_hWnd, 1138, CB_RESETCONTENT);
        for (const char* size : {"8", "9", "10", "11", "12", "14", "18", "24", "36"})
            Item(m_hWnd, 1138, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
        AddStrings(m_hWnd, 135, 32377, 32380, false);
        if (Has(m_hWnd, 83)) AddStrings(m_hWnd, 83, kLabelUndetermined, kLabelBelow, true);
        return result;
    }

    void Load(const AStyleSheet& style) override {
        const AObjectStyle& o = style.objectStyle;
        colours_.Make(m_hWnd, {label_ ? 85 : 84});
        // Without its flag the colour member is not used; the list then shows colour 0, "#000000".
        if (label_) ColourListSet(colours_.lists[0], o.flags & kDefLabelText ? o.labelText : 0);
        else ColourListSet(colours_.lists[0], o.flags & kDefText ? o.text : 0);
        if (label_ && Has(m_hWnd, 83)) SelectData(m_hWnd, 83, LabelItem(style.label));
        const AFont& font = label_ ? style.labelFont : style.font;
        // A negative face means none and is shown as empty text; Save turns empty text back into
        // -1. A size of zero or less is left blank as well.
        const char* face = font.face >= 0 ? views::FontFaceName(font.face) : nullptr;
        ::SetDlgItemTextA(m_hWnd, 1136, face ? face : "");
        char size[16] = {};
        if (font.size > 0) std::snprintf(size, sizeof size, "%d", font.size);
        ::SetDlgItemTextA(m_hWnd, 1138, size);
        ::CheckDlgButton(m_hWnd, 1040, CheckOf(font.strike));
        ::CheckDlgButton(m_hWnd, 1041, CheckOf(font.underline));
        // An undefined alignment or a value above 3 becomes -1, which matches no button and
        // unchecks all four. Value 2 checks button 127.
        const int align = font.align.Defined() && font.align.value <= 3 ? static_cast<int>(font.align.value) : -1;
        for (int i = 0; i < 4; ++i) ::CheckDlgButton(m_hWnd, 125 + i, i == align ? BST_CHECKED : BST_UNCHECKED);
        Item(m_hWnd, 135, CB_SETCURSEL, static_cast<WPARAM>(EffectIndex(font.effect)));
        // The entry shown before the change is passed on to FontStyleEntry, with 0 when there was
        // none. A result of 0 means no entry fits, and the selection is cleared.
        const int shown = SelectedData(m_hWnd, 1137);
        const int entry = FontStyleEntry(font.style, shown < 0 ? 0 : shown);
        if (entry) SelectData(m_hWnd, 1137, entry);
        else Item(m_hWnd, 1137, CB_SETCURSEL, static_cast<WPARAM>(-1));
        if (!label_ && Has(m_hWnd, 40)) ::CheckDlgButton(m_hWnd, 40, CheckOf(o.textOption));
    }

    void Save(AStyleSheet* style) override {
        AObjectStyle& o = style->objectStyle;
        uint32_t colour = 0;
        const bool chosen = ColourListGet(colours_.lists[0], &colour);
        if (label_) {
            // With no entry selected the label and its flag both stay as they were, unlike the
            // colours below, whose flag is set in either case.
            if (Has(m_hWnd, 83) && SelectedData(m_hWnd, 83) >= 0) {
                LabelFromItem(SelectedData(m_hWnd, 83), &style->label);
                style->flags |= kDefLabel;
            }
            if (chosen) o.labelText = colour;
            o.flags |= kDefLabelText;
        } else {
            if (chosen) o.text = colour;
            o.flags |= kDefText;
        }
        AFont& font = label_ ? style->labelFont : style->font;
        const std::string face = StyleTrim(Text(m_hWnd, 1136));
        font.face = face.empty() ? -1 : views::FontFindFace(face.c_str());
        font.size = SizeFromText(Text(m_hWnd, 1138));
        font.strike = StateOf(::IsDlgButtonChecked(m_hWnd, 1040));
        font.underline = StateOf(::IsDlgButtonChecked(m_hWnd, 1041));
        // Alignment is reset first, so with no button checked it ends up undefined. Button 127
        // gives flags 1 and value 2; a template without button 128 leaves it undefined too.
        font.align = AFlagged{};
        for (int i = 0; i < 4; ++i)
            if (Has(m_hWnd, 128) && ::IsDlgButtonChecked(m_hWnd, 125 + i) == BST_CHECKED) {
                font.align.flags = 1;
                font.align.value = static_cast<uint32_t>(i);
            }
        font.effect = EffectFromIndex(Selected(m_hWnd, 135));
        font.style = FontStyleFromEntry(SelectedData(m_hWnd, 1137));
        if (!label_ && Has(m_hWnd, 40)) o.textOption = StateOf(::IsDlgButtonChecked(m_hWnd, 40));
    }

private:
    bool label_;
    ColourSlots colours_;
};

// Buttons 150 and 151 together show the one three-state shrinkPicture: 150 for 0, 151 for on, and
// neither for undetermined. Save reads them back the same way, asking 150 first.
class PicturePage : public StylePage {
public:
    PicturePage(UINT templateId, CWnd* editor) : StylePage(templateId, editor) {}

    void Load(const AStyleSheet& style) override {
        ::CheckDlgButton(m_hWnd, 150, style.shrinkPicture == ThreeState(0) ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, 151, style.shrinkPicture.On() ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, 156, CheckOf(style.enlargePicture));
        ::CheckDlgButton(m_hWnd, 155, CheckOf(style.pictureOption));
    }

    void Save(AStyleSheet* style) override {
        if (::IsDlgButtonChecked(m_hWnd, 150) == BST_CHECKED) style->shrinkPicture = ThreeState(0);
        else if (::IsDlgButtonChecked(m_hWnd, 151) == BST_CHECKED) style->shrinkPicture = ThreeState(1);
        else style->shrinkPicture = ThreeState(-1);
        style->enlargePicture = StateOf(::IsDlgButtonChecked(m_hWnd, 156));
        style->pictureOption = StateOf(::IsDlgButtonChecked(m_hWnd, 155));
    }
};

}  // namespace

// Returns the page object without its window; the caller owns it and must call Create with the
// same template before Load. An index outside 0 to 4 gives null.
StylePage* StylePageCreate(int index, CWnd* editor) {
    if (index < 0 || index >= 5) return nullptr;
    const UINT id = kPageTemplates[index];
    switch (index) {
        case kPageTextFont: return new FontPage(id, editor, false);
        case kPageObjectLines: return new LinesPage(id, editor, false);
        case kPageLabelFont: return new FontPage(id, editor, true);
        case kPagePicture: return new PicturePage(id, editor);
        default: return new LinesPage(id, editor, true);
    }
}

namespace {
// Colours use the low three bytes, so a set high byte keeps "None" distinct from black, which is
// 0.
constexpr uint32_t kNoColour = 0xFF000000u;
}

// The placeholder supplies position and width, then stays hidden and disabled. The list gets its
// own id, the placeholder's plus kColourListOffset, so both can exist on the page.
HWND ColourListCreate(HWND page, int placeholder) {
    HWND holder = ::GetDlgItem(page, placeholder);
    if (!holder) return nullptr;
    ::ShowWindow(holder, SW_HIDE);
    ::EnableWindow(holder, FALSE);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client area.
    RECT place{};
    ::GetWindowRect(holder, &place);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
    HWND list = ::CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                  place.left, place.top, place.right - place.left, 200, page,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(placeholder + kColourListOffset)),
                                  nullptr, nullptr);
    // The list is placed right behind the placeholder in the window order, which also gives it
    // that place in the tab order.
    if (!list) return nullptr;
    ::SetWindowPos(list, holder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
    std::vector<uint32_t> colours{kNoColour};
    if (const std::vector<uint32_t>* table = views::LoadColorTable())
        colours.insert(colours.end(), table->begin(), table->end());
    // ColourListSet drops duplicates but selects what it adds, so the selection is cleared
    // afterwards; until a colour is set, ColourListGet reports none chosen.
    for (uint32_t colour : colours) ColourListSet(list, colour);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return list;
}

// A colour that is not in the list is added, so a style's exact colour can be shown even if the
// colour table lacks it. Entries added this way remain for the styles loaded later.
void ColourListSet(HWND list, uint32_t colour) {
    if (!list) return;
    const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<uint32_t>(::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == colour) {
            ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    char text[32];
    // Red is the lowest byte, so the bytes are printed from low to high: 0x00FF8040 reads
    // "#4080FF".
    if (colour == kNoColour) std::snprintf(text, sizeof text, "%s", "None");
    else std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const LRESULT at = ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) return;
    ::SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(colour));
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// On false `*colour` is not written and callers keep the old colour. Choosing "None" is a real
// choice: it returns true with 0xFF000000.
bool ColourListGet(HWND list, uint32_t* colour) {
    if (!list) return false;
    const LRESULT at = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (at < 0) return false;
    *colour = static_cast<uint32_t>(::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    return true;
}

}  // namespace styles
