#include "entry_template_window.h"

#include <string>

#include "document_records.h"
#include "edit_text_copy.h"
#include "expr_types.h"
#include "field_edit_window.h"
#include "locale_settings.h"
#include "message_box.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace views {

namespace {

LRESULT CallOwn(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    auto own = reinterpret_cast<WNDPROC>(GetPropA(edit, kEntryTemplateProcProp));
    return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
}

// The control's selection into the template (the control moves the caret
// and extends selections itself); whether it is not empty.
bool TakeSelection(HWND edit, EntryTemplate* t) {
    DWORD start = 0, end = 0;
    CallOwn(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    t->Select(start, end);
    return start != end;
}

// The shown text into the control, the caret placed.
void Show(HWND edit, EntryTemplate* t, bool modified) {
    const std::string shown = t->Shown();
    CallOwn(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    CallOwn(edit, EM_SETSEL, t->Caret(), static_cast<LPARAM>(t->Caret()));
    if (modified) CallOwn(edit, EM_SETMODIFY, TRUE, 0);
    InvalidateRect(edit, nullptr, TRUE);
}

void Paste(HWND edit, EntryTemplate* t, const std::string& text) {
    TakeSelection(edit, t);
    // Only a whole date or time replaces what was typed; anything else is
    // taken without a beep and changes nothing.
    if (t->Paste(text)) Show(edit, t, true);
}

// The selection deleted; with none, the character at the caret when
// `atCaret` (the Delete key), else nothing.
void Clear(HWND edit, EntryTemplate* t, bool atCaret) {
    if (!TakeSelection(edit, t) && !atCaret) return;
    t->Delete();
    Show(edit, t, true);
}

}  // namespace

bool FldEntryTemplateFor(const FieldRecord* field, uint16_t formatWord, EntryTemplate* out) {
    if (!field || !(formatWord & 0x8000) || !out) return false;
    const app::LocaleRecord& locale = app::Locale();
    switch (field->dataType & 0xFFFF) {
        case kValueDate:
            *out = EntryTemplate::ForDate(locale.dateOrder, locale.dateSep ? locale.dateSep : '/', locale.fourDigitYear != 0);
            return true;
        case kValueTime:
            *out = EntryTemplate::ForTime(kPrecisionSeconds, locale.amText, locale.pmText, locale.clock24 != 0,
                                          locale.timeSep ? locale.timeSep : ':', locale.decimalSep ? locale.decimalSep : '.');
            return true;
        default:
            return false;
    }
}

void FldAttachEntryTemplate(HWND edit, const EntryTemplate& entry) {
    if (!edit || GetPropA(edit, kEntryTemplateProp)) return;
    auto* t = new EntryTemplate(entry);
    SetPropA(edit, kEntryTemplateProp, reinterpret_cast<HANDLE>(t));
    const LONG_PTR own = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EntryTemplateProc));
    SetPropA(edit, kEntryTemplateProcProp, reinterpret_cast<HANDLE>(own));
    Show(edit, t, false);
}

EntryTemplate* FldEntryTemplateOf(HWND edit) {
    return edit ? static_cast<EntryTemplate*>(GetPropA(edit, kEntryTemplateProp)) : nullptr;
}

LRESULT CALLBACK EntryTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    EntryTemplate* t = FldEntryTemplateOf(edit);
    if (!t) return CallOwn(edit, message, wparam, lparam);
    switch (message) {
        case WM_NCDESTROY: {
            auto own = reinterpret_cast<WNDPROC>(RemovePropA(edit, kEntryTemplateProcProp));
            RemovePropA(edit, kEntryTemplateProp);
            delete t;
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
            return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
        }
        case WM_SETTEXT:
            t->SetValue(lparam ? reinterpret_cast<const char*>(lparam) : "");
            Show(edit, t, false);
            return 1;
        case WM_GETTEXT:
            return CopyEditTextOut(t->Value(), wparam, lparam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(t->Value().size());
        case WM_PASTE:
            Paste(edit, t, platform::ClipboardText(edit));
            return 0;
        case EM_REPLACESEL:
            Paste(edit, t, lparam ? reinterpret_cast<const char*>(lparam) : "");
            return 0;
        case WM_CUT:
            CallOwn(edit, WM_COPY, 0, 0);
            Clear(edit, t, false);
            return 0;
        case WM_CLEAR:
            Clear(edit, t, false);
            return 0;
        case WM_UNDO:
            return 0;   // the control's undo would bring back a text the template did not make
        case WM_KEYDOWN:
            // Delete works through the template on every system: the
            // control's own deletion would show a text the raw text lacks.
            if (wparam == VK_DELETE) {
                Clear(edit, t, true);
                return 0;
            }
            break;
        case WM_CHAR:
            switch (wparam) {
                case '\t': case '\r': case '\n': case VK_ESCAPE: case 1: case 3:
                    break;   // leave the field, select all, copy: the control's own way
                case 8: case 12: case 0x7F:
                    TakeSelection(edit, t);
                    t->Backspace();
                    Show(edit, t, true);
                    return 0;
                case 22:
                    Paste(edit, t, platform::ClipboardText(edit));
                    return 0;
                case 24:
                    CallOwn(edit, WM_COPY, 0, 0);
                    Clear(edit, t, false);
                    return 0;
                case 26:
                    return 0;
                default:
                    if (wparam < 0x20) return 0;
                    TakeSelection(edit, t);
                    t->SetFormatOff(GetPropA(edit, kFormatOffProp) != nullptr);
                    if (t->Type(static_cast<char>(wparam))) Show(edit, t, true);
                    else app::UtilBeep(static_cast<UINT>(-1));
                    return 0;
            }
            break;
        default:
            break;
    }
    return CallOwn(edit, message, wparam, lparam);
}

}  // namespace views
