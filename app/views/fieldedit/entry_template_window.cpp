#include "entry_template_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "display_format.h"
#include "document_records.h"
#include "edit_text_copy.h"
#include "expr_code_walk.h"
#include "expr_types.h"
#include "field_edit_window.h"
#include "locale_settings.h"
#include "message_box.h"
#include "number_template_window.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "vlmrexpr.h"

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

constexpr uint8_t kOpFunction = 15;
constexpr uint8_t kOpNumber = 16;
constexpr uint8_t kOpText = 17;
constexpr uint8_t kOpNumberPicture = 23;
constexpr uint8_t kOpDateFormat = 26;
constexpr size_t kNoFieldWidth = 256;

EntryTemplate DateTemplate() {
    const app::LocaleRecord& locale = app::Locale();
    return EntryTemplate::ForDate(locale.dateOrder, locale.dateSep ? locale.dateSep : '/', locale.fourDigitYear != 0);
}

EntryTemplate TimeTemplate() {
    const app::LocaleRecord& locale = app::Locale();
    return EntryTemplate::ForTime(kPrecisionSeconds, locale.amText, locale.pmText, locale.clock24 != 0,
                                  locale.timeSep ? locale.timeSep : ':', locale.decimalSep ? locale.decimalSep : '.');
}

LRESULT CallOwnCase(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    auto own = reinterpret_cast<WNDPROC>(GetPropA(edit, kCaseTemplateProcProp));
    return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
}

std::string InCase(std::string text, int code) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    switch (code) {
        case kCaseLower: for (char& c : buffer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); break;
        case kCaseUpper: for (char& c : buffer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); break;
        case kCaseProper: Proper(buffer.data()); break;
        case kCaseLead: Lead(buffer.data()); break;
        default: break;
    }
    return std::string(buffer.data());
}

void AttachCase(HWND edit, int code) {
    if (GetPropA(edit, kCaseTemplateProp)) return;
    SetPropA(edit, kCaseTemplateProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(code)));
    const LONG_PTR own = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CaseTemplateProc));
    SetPropA(edit, kCaseTemplateProcProp, reinterpret_cast<HANDLE>(own));
}

}  // namespace

int FldFormatCaseCode(const uint8_t* blob) {
    if (!blob) return 0;
    uint16_t total = 0;
    std::memcpy(&total, blob, sizeof total);
    if (total <= records::kFormatHeaderSize || total > records::kFormatBlobMax) return 0;
    const uint8_t* code = blob + records::kFormatHeaderSize;
    const uint32_t length = total - records::kFormatHeaderSize;
    if (!exprCodeFits(code, length)) return 0;
    for (uint32_t at = 0; at < length && code[at] != 0; at += exprOpLength(code + at)) {
        const uint8_t* op = code + at;
        if (op[0] == kOpNumberPicture) return 0;
        if (op[0] == kOpDateFormat) return kCaseDate;
        if (op[0] != kOpFunction) continue;
        uint16_t function = 0;
        std::memcpy(&function, op + 1, sizeof function);
        switch (function) {
            case kCaseDate: case kCaseTime: case kCaseLower: case kCaseProper: case kCaseUpper: case kCaseLead:
                return function;
            default: break;
        }
    }
    return 0;
}

bool FldTimeTemplateOf(const uint8_t* blob, EntryTemplate* out) {
    if (!blob || !out || FldFormatCaseCode(blob) != kCaseTime) return false;
    uint16_t total = 0;
    std::memcpy(&total, blob, sizeof total);
    const uint8_t* code = blob + records::kFormatHeaderSize;
    const uint32_t length = total - records::kFormatHeaderSize;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    for (uint32_t at = 0; at < length && code[at] != 0; at += exprOpLength(code + at)) {
        const uint8_t* op = code + at;
        if (op[0] == kOpNumber) {
            double value = 0;
            std::memcpy(&value, op + 1, sizeof value);
            numbers.push_back(value);
        } else if (op[0] == kOpText) {
            texts.emplace_back(reinterpret_cast<const char*>(op + 2), op[1]);
        }
    }
    if (numbers.size() < 2) return false;
    const app::LocaleRecord& locale = app::Locale();
    const int precision = static_cast<int>(std::min(4.0, std::max(1.0, numbers[0] < 0 ? -numbers[0] : numbers[0])));
    const char separator = texts.size() > 2 && !texts[2].empty() ? texts[2][0] : (locale.timeSep ? locale.timeSep : ':');
    *out = EntryTemplate::ForTime(precision, texts.size() > 0 ? texts[0] : std::string(),
                                  texts.size() > 1 ? texts[1] : std::string(), numbers[1] != 0, separator,
                                  locale.decimalSep ? locale.decimalSep : '.');
    return true;
}

bool FldAttachFieldTemplate(HWND edit, const DocumentRecord* doc, const FieldRecord* field, uint16_t formatWord) {
    if (!edit || !field || !(formatWord & 0x8000) || FldHasFieldTemplate(edit)) return false;
    EntryTemplate entry;
    // A time shown through the time function is typed in its precision and clock.
    const uint16_t shownBy = static_cast<uint16_t>(formatWord & 0x7FFF);
    const uint32_t valueType = field->dataType & 0xFFFF;
    if ((valueType == kValueTime || valueType == kValueText) && shownBy != 0 &&
        FldTimeTemplateOf(records::FmtFormatBlob(doc, shownBy), &entry)) {
        FldAttachEntryTemplate(edit, entry);
        return true;
    }
    if (FldEntryTemplateFor(field, formatWord, &entry)) {
        FldAttachEntryTemplate(edit, entry);
        return true;
    }
    const uint32_t type = field->dataType & 0xFFFF;
    const uint16_t format = static_cast<uint16_t>(formatWord & 0x7FFF);
    if ((type != kValueText && type != kValueNumber) || format == 0) return false;
    const uint8_t* blob = records::FmtFormatBlob(doc, format);
    if (type == kValueText) {
        switch (const int code = FldFormatCaseCode(blob)) {
            case kCaseDate: FldAttachEntryTemplate(edit, DateTemplate()); return true;
            case kCaseTime: FldAttachEntryTemplate(edit, TimeTemplate()); return true;
            case 0: break;
            default: AttachCase(edit, code); return true;
        }
    }
    std::string picture;
    bool mask = false;
    if (!FldPictureOf(blob, &picture, &mask)) return false;
    // A text always keeps its fixed characters' places; a number does
    // unless its places run unbroken.
    if (mask || type == kValueText) {
        const app::LocaleRecord& locale = app::Locale();
        const size_t width = field->width > 0 ? static_cast<size_t>(field->width) : kNoFieldWidth;
        const std::string positive = picture.substr(0, picture.find('\1'));
        FldAttachEntryTemplate(edit, EntryTemplate::ForMask(positive, width, locale.decimalSep ? locale.decimalSep : '.'));
        return true;
    }
    size_t capacity = 0;
    if (!FldNumberTemplateFor(doc, field, formatWord, &picture, &capacity)) return false;
    const app::LocaleRecord& locale = app::Locale();
    FldAttachNumberTemplate(edit, NumberTemplate(picture, capacity, locale.decimalSep ? locale.decimalSep : '.',
                                                 locale.thousandSep ? locale.thousandSep : ','));
    return true;
}

bool FldHasFieldTemplate(HWND edit) {
    return edit && (GetPropA(edit, kEntryTemplateProp) || GetPropA(edit, kNumberTemplateProp) ||
                    GetPropA(edit, kCaseTemplateProp));
}

LRESULT CALLBACK CaseTemplateProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto code = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(edit, kCaseTemplateProp)));
    if (!code) return CallOwnCase(edit, message, wparam, lparam);
    switch (message) {
        case WM_NCDESTROY: {
            auto own = reinterpret_cast<WNDPROC>(RemovePropA(edit, kCaseTemplateProcProp));
            RemovePropA(edit, kCaseTemplateProp);
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
            return own ? CallWindowProcA(own, edit, message, wparam, lparam) : DefWindowProcA(edit, message, wparam, lparam);
        }
        case WM_CHAR:
            if (code == kCaseUpper && wparam < 0x100) wparam = static_cast<WPARAM>(std::toupper(static_cast<int>(wparam)));
            if (code == kCaseLower && wparam < 0x100) wparam = static_cast<WPARAM>(std::tolower(static_cast<int>(wparam)));
            break;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            const auto length = static_cast<size_t>(CallOwnCase(edit, WM_GETTEXTLENGTH, 0, 0));
            std::vector<char> own(length + 1, '\0');
            CallOwnCase(edit, WM_GETTEXT, own.size(), reinterpret_cast<LPARAM>(own.data()));
            const std::string text = InCase(own.data(), code);
            if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
            return CopyEditTextOut(text, wparam, lparam);
        }
        default: break;
    }
    return CallOwnCase(edit, message, wparam, lparam);
}

bool FldEntryTemplateFor(const FieldRecord* field, uint16_t formatWord, EntryTemplate* out) {
    if (!field || !(formatWord & 0x8000) || !out) return false;
    switch (field->dataType & 0xFFFF) {
        case kValueDate: *out = DateTemplate(); return true;
        case kValueTime: *out = TimeTemplate(); return true;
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
            // The caret keys stop on places that can be typed (with Shift
            // the control extends its selection itself).
            if (GetKeyState(VK_SHIFT) >= 0 &&
                (wparam == VK_HOME || wparam == VK_END || wparam == VK_LEFT || wparam == VK_RIGHT)) {
                size_t caret = 0;
                if (wparam == VK_HOME) caret = t->HomeCaret();
                else if (wparam == VK_END) caret = t->EndCaret();
                else {
                    CallOwn(edit, message, wparam, lparam);
                    DWORD start = 0, end = 0;
                    CallOwn(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                    caret = t->SnapCaret(end, wparam == VK_RIGHT);
                }
                CallOwn(edit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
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
