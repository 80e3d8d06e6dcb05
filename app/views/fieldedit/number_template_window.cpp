/*
 * Turns an edit control into a number entry field driven by a NumberTemplate. The lookup functions
 * find the number picture in a format blob, reject masks and work out how many integer digits fit.
 * Attaching puts a copy of the template and the control's previous procedure in window properties,
 * and NumberTemplateProc then routes typing, pasting and deleting to the template. The template
 * holds the real value; the control's own text is just its picture, rewritten by Show after a
 * change, while readers of the window text get the plain number.
 */
#include "number_template_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display_format.h"
#include "document_records.h"
#include "edit_text_copy.h"
#include "expr_code_walk.h"
#include "expr_types.h"
#include "locale_settings.h"
#include "message_box.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "vlmrexpr.h"

namespace views {

namespace {

constexpr uint8_t kOpNumberPicture = 23;
constexpr unsigned char kPicNegative = 1;
constexpr unsigned char kPicFirstPlace = 8;   // 8..11: digit places
constexpr unsigned char kPicLastPlace = 11;
constexpr unsigned char kPicQuote = 12;
constexpr unsigned char kPicLastCode = 18;    // above: a fixed character
constexpr size_t kPicMostDigits = 15;

// Runs of places in a picture section: places (with the grouping and
// decimal codes among them) up to the next fixed character. Fixed
// characters before and after the number ("$", " kg", parentheses) do not
// make it a mask; places broken by fixed characters do.
int PlaceRuns(const std::string& section) {
    int runs = 0;
    bool inPlaces = false, quoted = false;
    for (unsigned char c : section) {
        if (c == kPicQuote) quoted = !quoted;
        // Grouping and decimal codes are neither fixed nor places, so a run goes on across them: 8
        // 5 8 8 8 is one run, but 8 8 '-' 8 8 is two.
        const bool fixed = quoted || c == kPicQuote || c > kPicLastCode;
        const bool place = !fixed && c >= kPicFirstPlace && c <= kPicLastPlace;
        if (place && !inPlaces) ++runs;
        if (place) inPlaces = true;
        else if (fixed) inPlaces = false;
    }
    return runs;
}

// Reaches the control's previous procedure directly. Text set or read this way is the shown
// picture and does not come back through NumberTemplateProc, where WM_SETTEXT would be parsed as a
// new value.
LRESULT CallOwn(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    auto own = reinterpret_cast<WNDPROC>(GetPropA(edit, kNumberTemplateProcProp));
    return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
}

void Show(HWND edit, NumberTemplate* t, bool modified) {
    const std::string shown = t->Shown();
    CallOwn(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // WM_SETTEXT resets the selection, so the caret is put back at the end each time.
    CallOwn(edit, EM_SETSEL, shown.size(), static_cast<LPARAM>(shown.size()));
    if (modified) CallOwn(edit, EM_SETMODIFY, TRUE, 0);
    InvalidateRect(edit, nullptr, TRUE);
}

// A selection over the whole shown text is replaced by what is typed.
void DropWholeSelection(HWND edit, NumberTemplate* t) {
    DWORD start = 0, end = 0;
    CallOwn(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The end is compared with the template's shown text, which is what Show last wrote. An empty
    // control has end 0 and is not taken as a whole selection.
    if (start == 0 && end > 0 && end >= t->Shown().size()) t->SetValue("");
}

// Pasted text: its acceptable characters typed, the others dropped
// without a beep.
void Paste(HWND edit, NumberTemplate* t, const std::string& text) {
    DropWholeSelection(edit, t);
    if (t->Paste(text)) Show(edit, t, true);
}

}  // namespace

bool FldNumberPictureOf(const uint8_t* blob, std::string* picture) {
    bool mask = true;
    // The picture is filled in for a mask too, although the result is then false.
    return FldPictureOf(blob, picture, &mask) && !mask;
}

bool FldPictureOf(const uint8_t* blob, std::string* picture, bool* mask) {
    if (!blob || !picture || !mask) return false;
    uint16_t total = 0;
    // The blob starts with its total length in 16 bits, header included. It is copied out because
    // the pointer need not be aligned.
    std::memcpy(&total, blob, sizeof total);
    if (total <= records::kFormatHeaderSize || total > records::kFormatBlobMax) return false;
    const uint8_t* code = blob + records::kFormatHeaderSize;
    const uint32_t length = total - records::kFormatHeaderSize;
    // The code is checked against its length before the walk, since the loop trusts each
    // operation's own length to find the next one.
    if (!exprCodeFits(code, length)) return false;
    for (uint32_t at = 0; at < length && code[at] != 0; at += exprOpLength(code + at)) {
        const uint8_t* op = code + at;
        if (op[0] != kOpNumberPicture) continue;
        // The byte after the opcode is the picture's length, and the picture's bytes follow it.
        // The first number picture found decides the result.
        const std::string whole(reinterpret_cast<const char*>(op + 2), op[1]);
        int sectionLength = 0;
        const char* section = NumFmtMaxDigit(whole.c_str(), &sectionLength);
        if (!section || sectionLength <= 0) return false;
        const std::string chosen(section, static_cast<size_t>(sectionLength));
        // Either half being broken by fixed characters makes the picture a mask; the halves are
        // counted apart, so one run in each is still a plain number.
        const size_t split = chosen.find(static_cast<char>(kPicNegative));
        *mask = PlaceRuns(chosen.substr(0, split)) >= 2 ||
                (split != std::string::npos && PlaceRuns(chosen.substr(split + 1)) >= 2);
        *picture = chosen;
        return true;
    }
    return false;
}

bool FldNumberTemplateFor(const DocumentRecord* doc, const FieldRecord* field, uint16_t formatWord,
                          std::string* picture, size_t* capacity) {
    // The format word must have its top bit set; the lower 15 bits are the format number, and 0
    // means there is none.
    if (!field || !(formatWord & 0x8000) || (field->dataType & 0xFFFF) != kValueNumber) return false;
    const uint16_t format = static_cast<uint16_t>(formatWord & 0x7FFF);
    if (format == 0 || !FldNumberPictureOf(records::FmtFormatBlob(doc, format), picture)) return false;
    // The field's own width bounds the integer digits (its decimals and
    // point taken off); a width the file does not fix allows the most.
    size_t digits = kPicMostDigits;
    if (field->width > 0) {
        // The extra one is the decimal point: width 8 with 2 decimals leaves 8 - 3 = 5 integer
        // digits.
        const size_t decimals = field->decimals > 0 ? static_cast<size_t>(field->decimals) + 1 : 0;
        digits = field->width > decimals ? field->width - decimals : 1;
    }
    *capacity = std::clamp<size_t>(digits, 1, kPicMostDigits);
    return true;
}

void FldAttachNumberTemplate(HWND edit, const NumberTemplate& number) {
    // A second attach is ignored, so the saved procedure can't become NumberTemplateProc itself
    // and call itself forever.
    if (!edit || GetPropA(edit, kNumberTemplateProp)) return;
    auto* t = new NumberTemplate(number);
    // The template property is set before the procedure is swapped, as NumberTemplateProc passes
    // everything through while it finds no template. The window owns this copy until WM_NCDESTROY.
    SetPropA(edit, kNumberTemplateProp, reinterpret_cast<HANDLE>(t));
    const LONG_PTR own = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NumberTemplateProc));
    SetPropA(edit, kNumberTemplateProcProp, reinterpret_cast<HANDLE>(own));
    Show(edit, t, false);
}

NumberTemplate* FldNumberTemplateOf(HWND edit) {
    return edit ? static_cast<NumberTemplate*>(GetPropA(edit, kNumberTemplateProp)) : nullptr;
}

LRESULT CALLBACK NumberTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    NumberTemplate* t = FldNumberTemplateOf(edit);
    if (!t) return CallOwn(edit, message, wparam, lparam);
    switch (message) {
        case WM_NCDESTROY: {
            // The last message a window gets, so the template is freed here. The saved procedure
            // is taken out first and called directly, because CallOwn could no longer find it once
            // the property is gone.
            auto own = reinterpret_cast<WNDPROC>(RemovePropA(edit, kNumberTemplateProcProp));
            RemovePropA(edit, kNumberTemplateProp);
            delete t;
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
            return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
        }
        case WM_SETTEXT:
            // Text set from outside is a plain number, not a picture. It is parsed, shown again
            // and leaves the modified flag unset by Show.
            t->SetValue(lparam ? reinterpret_cast<const char*>(lparam) : "");
            Show(edit, t, false);
            return 1;
        // Callers read the typed number without fixed characters, grouping or '_' places; the
        // length below is measured on that same text.
        case WM_GETTEXT: return CopyEditTextOut(t->Value(), wparam, lparam);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(t->Value().size());
        case WM_PASTE: Paste(edit, t, platform::ClipboardText(edit)); return 0;
        case EM_REPLACESEL: Paste(edit, t, lparam ? reinterpret_cast<const char*>(lparam) : ""); return 0;
        case WM_CUT:
        case WM_CLEAR:
            // The copy comes first, while the control still has its text and selection; it takes
            // the picture as shown.
            if (message == WM_CUT) CallOwn(edit, WM_COPY, 0, 0);
            DropWholeSelection(edit, t);
            Show(edit, t, true);
            return 0;
        case WM_UNDO: return 0;   // the control's undo would bring back a text the template did not make
        case WM_KEYDOWN:
            // Delete is kept from the control, which would otherwise edit the picture behind the
            // template's back. Other keys, such as the arrows, go on to it.
            if (wparam == VK_DELETE) {
                DropWholeSelection(edit, t);
                Show(edit, t, true);
                return 0;
            }
            break;
        case WM_CHAR:
            switch (wparam) {
                // These go to the control unchanged, among them Tab, Enter, Escape and the Ctrl+A
                // and Ctrl+C characters.
                case '\t': case '\r': case '\n': case VK_ESCAPE: case 1: case 3: break;
                case 8: case 0x7F:
                    DropWholeSelection(edit, t);
                    // After a whole selection was dropped the template is empty, and this does
                    // nothing more.
                    t->Backspace();
                    Show(edit, t, true);
                    return 0;
                // Ctrl+V and Ctrl+X arrive as characters 22 and 24 and are handled here like
                // WM_PASTE and WM_CUT.
                case 22: Paste(edit, t, platform::ClipboardText(edit)); return 0;
                case 24:
                    CallOwn(edit, WM_COPY, 0, 0);
                    DropWholeSelection(edit, t);
                    Show(edit, t, true);
                    return 0;
                default:
                    // Remaining control characters are swallowed without a beep.
                    if (wparam < 0x20) return 0;
                    DropWholeSelection(edit, t);
                    if (t->Type(static_cast<char>(wparam))) Show(edit, t, true);
                    else app::UtilBeep(static_cast<UINT>(-1));
                    return 0;
            }
            break;
        default: break;
    }
    return CallOwn(edit, message, wparam, lparam);
}

}  // namespace views
