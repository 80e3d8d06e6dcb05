#include "field_edit.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "display_format.h"
#include "document_records.h"
#include "editing.h"
#include "entry_template_window.h"
#include "field_edit_window.h"
#include "field_list_edit.h"
#include "fields/field_object_data.h"
#include "fields/field_list_source.h"
#include "fields/field_list_window.h"
#include "fields/field_objects.h"
#include "fields/field_scroll_bar.h"
#include "list_pager.h"
#include "list_window.h"
#include "locale_settings.h"
#include "neighbours.h"
#include "number_template_window.h"
#include "find_list.h"
#include "layout/view_instance.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "app_state.h"
#include "prop_atoms.h"
#include "schema.h"
#include "trace.h"
#include "validation.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int kLongTextSize = 256;

// What a refused store hands back: the view's error record (its address is
// the answer of message 15; the messages were shown by the store itself).
struct EditErrorRecord {
    uint32_t fieldId = 0;
};
EditErrorRecord& ErrorRecord() {
    static EditErrorRecord record;
    return record;
}

// A new global block holding the text (the caller frees it); null when
// memory is short.
HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

int Dpi(HDC dc, int axis) { return std::max(1, GetDeviceCaps(dc, axis)); }

FieldRecord* FieldOf(uint32_t fieldId) {
    DocumentRecord* doc = app::CurrentView().document;
    return doc && fieldId != kNoFieldId ? schema::FldGetById(doc, fieldId) : nullptr;
}

uint32_t TypeOf(const FieldRecord* f) { return f ? (f->dataType & 0xFFFF) : kValueText; }

// The typing limits of the field: numbers by their digits before the point
// and their decimals, texts by their width; other types none.
void SetLimitsFor(HWND edit, const FieldRecord* f) {
    if (!f) return;
    if (TypeOf(f) == kValueNumber)
        FldEditSetNumberLimits(edit, f->width, f->decimals > 0 ? static_cast<uint32_t>(f->decimals) : 0);
    else if (TypeOf(f) == kValueText) FldEditSetLimits(edit, f->width, 0);
}

// CR LF for the edit control, LF alone as the records keep it.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

void RemoveEditProps(HWND edit) {
    RemovePropA(edit, kIsFieldObjectProp);
    RemovePropA(edit, kNumberFieldProp);
    for (int atom : {kAtomMaxChars, kAtomMaxDecimals, kAtomEditHeight, kAtomAutoGrow, kAtomFindMode})
        RemovePropA(edit, app::PropName(atom));
}

void InvalidateValueBox(ObjSlot* s) {
    if (s) ObjSend(s, OM_INVALIDATE, 0);
}

// The value font in pixels (the font part's height is in twips) and its
// line height; the font is the caller's to release.
HFONT ValueFont(HWND pane, const ObjFontPart& font, uint32_t scale, int* lineHeight) {
    HDC dc = GetDC(pane);
    if (!dc) return nullptr;
    ObjFontPart part = font;
    if (part.height > 0) part.height = std::max<int32_t>(1, part.height * Dpi(dc, LOGPIXELSY) / 1440);
    HFONT made = FontCreateForPart(part, false, nullptr, scale ? scale : 16);
    HGDIOBJ old = made ? SelectObject(dc, made) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(pane, dc);
    *lineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
    return made;
}

// The value box in pixels, a whole number of text lines high (to the
// nearest); empty when the box has no room.
RECT EditRect(HWND pane, const LRect& box, int line) {
    RECT r{};
    HDC dc = GetDC(pane);
    if (!dc) return r;
    const int dpiX = Dpi(dc, LOGPIXELSX), dpiY = Dpi(dc, LOGPIXELSY);
    ReleaseDC(pane, dc);
    r = RECT{box.left * dpiX / 1440, box.top * dpiY / 1440, box.right * dpiX / 1440, box.bottom * dpiY / 1440};
    const int lines = std::max(1, ((r.bottom - r.top) + line / 2) / line);
    r.bottom = r.top + lines * line;
    return r;
}

int PixelsToTwips(HWND pane, int pixels) {
    HDC dc = GetDC(pane);
    const int dpi = dc ? Dpi(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(pane, dc);
    return pixels * 1440 / dpi;
}

// The text of the window in edit: an edit window's, or a list window's.
std::string EditorText(HWND editor) { return IsFieldListWindow(editor) ? FieldListText(editor) : FldEditText(editor); }

void TraceBegun(const ViewInstance* v) {
    if (!app::TraceEnabled()) return;
    RECT r{};
    GetWindowRect(v->editWindow, &r);
    app::Trace("field edit begun %u %ld %ld %ld %ld", v->fieldInEdit, static_cast<long>(r.left), static_cast<long>(r.top),
               static_cast<long>(r.right), static_cast<long>(r.bottom));
}

// Where a field object's list takes its values: its own lookup words or
// custom list block (what the value-list dialogs store), else its field's
// member list (lent to the object for the edit) or lookup field. False
// when there is nothing to offer.
bool ListSource(ObjSlot* s, uint32_t fieldId, FldListDescriptor* out, bool* lent) {
    *lent = false;
    FldObjData* d = FldData(s);
    if (!d) return false;
    const FldListSource source = FldObjListSource(s, FieldOf(fieldId));
    switch (source.from) {
        case FldListFrom::None: return false;
        case FldListFrom::ObjectLookup:
        case FldListFrom::DefinitionLookup:
            std::copy(std::begin(source.lookup), std::end(source.lookup), std::begin(out->lookup));
            return true;
        case FldListFrom::DefinitionMembers:
            d->valueList = FieldListBlock(FldListSourceItems(source, FieldOf(fieldId)));
            *lent = d->valueList != nullptr;
            break;
        case FldListFrom::ObjectBlock: break;
    }
    const void* block = d->valueList ? GlobalLock(d->valueList) : nullptr;
    const bool any = block && !FldCustomListItems(block, GlobalSize(d->valueList)).empty();
    if (block) GlobalUnlock(d->valueList);
    if (!any && *lent) GlobalFree(d->valueList), d->valueList = nullptr, *lent = false;
    out->custom = any ? d->valueList : nullptr;
    return any;
}

// A field shown as a drop-down (0x100), combo (0x300) or in-place (0x200)
// list with values to offer is edited through a list window: 1 when made,
// 0 when it could not be, -1 when the field is edited as text.
intptr_t BeginList(ObjSlot* s, WPARAM w, ViewInstance* v, HWND pane, const RECT& box, const std::string& text, int line,
                   HFONT font) {
    const uint16_t presentation = ObjSend(s, OM_GETTYPE) == kObjField && FldData(s) ? (s->flags & kFldListMask) : 0;
    if (!presentation) return -1;
    const uint32_t fieldId = FieldEditTargetOf(s, 0).fieldId;
    FldListDescriptor descriptor;
    bool lent = false;
    if (!ListSource(s, fieldId, &descriptor, &lent)) return -1;
    descriptor.field = fieldId;
    descriptor.document = app::CurrentView().document;
    descriptor.record = v->recordState;
    descriptor.valueText = text;
    descriptor.object = s;
    // A relation limits the values to the records related to this one (not
    // in find mode: the row then holds conditions, not values).
    const uint32_t match = descriptor.lookup[2], compare = descriptor.lookup[3];
    if (descriptor.lookup[0] != kFldListNoLookup && match != 0 && match != kFldListNoLookup && compare != 0 &&
        compare != kFldListNoLookup && !(v->mode & kViewModeFind))
        descriptor.related = FieldValueText(compare, v->recordState, &descriptor.compareText);
    // The list the field shows in place steps aside for the one in edit.
    if (presentation == kFldListInPlace) ObjSend(s, kFldMsgHideAux, 0, 0);
    HWND list = FldCreateFieldList(pane, box, presentation, (v->mode & kViewModeFind) != 0, &descriptor, line);
    if (!list) {
        if (lent) GlobalFree(FldData(s)->valueList), FldData(s)->valueList = nullptr;
        if (font) FontRelease(font);
        return 0;
    }
    SetPropA(list, kIsFieldObjectProp, app::PropValue(v->fieldInEdit));
    // The definition's list lent to the object is given back when the edit ends.
    if (lent) SetPropA(list, kFldLentListProp, reinterpret_cast<HANDLE>(1));
    if (font) SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    v->editWindow = list;
    SetFocus(list);
    TraceBegun(v);
    if (presentation == kFldListInPlace) return 1;
    if (w & kEditSelectAll) SendMessageA(list, CB_SETEDITSEL, 0, static_cast<LPARAM>(0xFFFF0000u));
    if (InstalledPaneServices().preference && InstalledPaneServices().preference(kPrefDropListAtOnce, 0))
        SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
    return 1;
}

intptr_t Begin(ObjSlot* s, WPARAM w, ViewInstance* v) {
    HWND pane = ViewPaneOf(v);
    if (!pane || v->editWindow) return 0;
    int line = 1;
    HFONT font = ValueFont(pane, FieldEditTargetOf(s, 0).font, v->scale, &line);
    const FieldEditTarget target = FieldEditTargetOf(s, PixelsToTwips(pane, line));
    const RECT box = EditRect(pane, target.valueBox, line);
    if (box.right <= box.left || box.bottom <= box.top) {
        if (font) FontRelease(font);
        return 0;
    }
    std::string text;
    if (!FieldValueText(target.fieldId, v->recordState, &text)) {
        if (font) FontRelease(font);
        return 0;
    }
    const bool find = (v->mode & kViewModeFind) != 0;
    if (intptr_t listed = BeginList(s, w, v, pane, box, text, line, font); listed >= 0) return listed;
    const bool lineBreaks = text.find('\n') != std::string::npos;
    HWND edit = FldCreateEditWindow(pane, box, target.oneLine, find, lineBreaks);
    if (!edit) {
        if (font) FontRelease(font);
        return 0;
    }
    SetPropA(edit, kIsFieldObjectProp, app::PropValue(v->fieldInEdit));
    FieldRecord* f = FieldOf(target.fieldId);
    if (!find) SetLimitsFor(edit, f);
    if (f) FldEditSetFieldName(edit, f->name);
    // Dates, times, numbers with a picture and masks are typed through a
    // template; a format in one case turns the text into it.
    const uint16_t formatWord = FldData(s) ? FldData(s)->format : 0;
    if (!find) FldAttachFieldTemplate(edit, app::CurrentView().document, f, formatWord);
    SendMessageA(edit, EM_LIMITTEXT, std::max<size_t>(kPasteLimit, text.size()), 0);
    ValidateRect(edit, nullptr);
    if (font) SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // A one-line field grows with its text in find mode or when its text
    // has line breaks; a multi-line box keeps its size.
    if (target.oneLine && (find || lineBreaks)) SetPropA(edit, app::PropName(kAtomAutoGrow), app::PropValue(1));
    if (find) SetPropA(edit, app::PropName(kAtomFindMode), app::PropValue(1));
    const std::string shown = WithCrLf(text);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    SendMessageA(edit, EM_SETMODIFY, 0, 0);
    SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    v->editWindow = edit;
    FldScrollBarLinkEdit(s, edit);
    SetFocus(edit);
    TraceBegun(v);
    if (w & kEditSelectAll) SendMessageA(edit, EM_SETSEL, 0, -1);
    else if (!FldEntryTemplateOf(edit) && !FldNumberTemplateOf(edit)) SendMessageA(edit, EM_SETSEL, shown.size(), static_cast<LPARAM>(shown.size()));
    return 1;
}

void DestroyEdit(ObjSlot* s, ViewInstance* v) {
    HWND edit = v->editWindow;
    if (RemovePropA(edit, kFldLentListProp))
        if (FldObjData* d = FldData(s); d && d->valueList) GlobalFree(d->valueList), d->valueList = nullptr;
    FldScrollBarLinkEdit(s, nullptr);
    RemoveEditProps(edit);
    auto font = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    HideCaret(edit);
    v->editWindow = nullptr;
    if (IsFieldListWindow(edit)) FldDestroyListWindow(edit);
    else DestroyWindow(edit);
    if (font) FontRelease(font);
    if (HWND pane = ViewPaneOf(v); pane && IsWindow(pane)) SetFocus(pane);
    InvalidateValueBox(s);
}

// Stores what the editor holds when it changed: 0, or the view's error
// record when the field refused the text.
intptr_t StoreEdited(ObjSlot* s, ViewInstance* v) {
    HWND edit = v->editWindow;
    std::string listed;
    const bool changed = IsFieldListWindow(edit) ? FieldListChanged(edit, &listed) : SendMessageA(edit, EM_GETMODIFY, 0, 0) != 0;
    if (!changed) return 0;
    const FieldEditTarget target = FieldEditTargetOf(s, 0);
    const std::string text = IsFieldListWindow(edit) ? listed : FldEditText(edit);
    auto* row = static_cast<editing::Row*>(v->recordState);
    // The store converts and checks the text (a memo goes in whole).
    if (editing::FldSetText(row, target.fieldId, text.c_str(), nullptr)) return 0;
    if (app::TraceEnabled()) app::Trace("field edit refused %u", v->fieldInEdit);
    ErrorRecord().fieldId = target.fieldId;
    return reinterpret_cast<intptr_t>(&ErrorRecord());
}

intptr_t End(ObjSlot* s, WPARAM w, ViewInstance* v) {
    HWND edit = v->editWindow;
    if (!edit) return 0;
    if (!(w & kEditNoStore))
        if (const intptr_t refused = StoreEdited(s, v)) return refused;
    if (app::TraceEnabled()) app::Trace("field edit ended %u", v->fieldInEdit);
    DestroyEdit(s, v);
    return 0;
}

intptr_t Query(WPARAM w, ViewInstance* v) {
    if ((w & kEditQueryExists) && v->editWindow) return 1;
    if (!v->editWindow) return 0;
    return reinterpret_cast<intptr_t>(TextBlock(EditorText(v->editWindow)));
}

bool TypeTakes(UINT command, uint32_t type) {
    switch (command) {
        case 4609: return type != kValueNumber && type != kValueBoolean && type != kValuePicture && type != 7 && type != kValueTime;
        case 4614: return type != kValueNumber && type != kValueBoolean && type != kValuePicture && type != 7 && type != kValueDate;
        case 4613: return type != kValueMemo && type != kValuePicture;
        default: return true;
    }
}

bool LiveEdit(ObjSlot* s, const FieldTextOperation* op) {
    ViewInstance* v = op->state;
    LayoutRecord* l = ObjCurrentLayout();
    const bool inEdit = v && v->editWindow && l && l->current.objects && v->fieldInEdit &&
                        &l->current.objects[v->fieldInEdit] == s;
    return (inEdit || (op->liveEdit && v && v->editWindow)) && !IsFieldListWindow(v->editWindow);
}

}  // namespace

intptr_t FldObjGetTextForSearch(ObjSlot* s, FieldTextOperation* op) {
    if (!s || !op) return 0;
    std::string text;
    if (LiveEdit(s, op)) {
        op->liveEdit = 1;
        text = FldEditText(op->state->editWindow);
        DWORD start = 0, end = 0;
        SendMessageA(op->state->editWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        op->selStart = static_cast<uint16_t>(std::min(start, end));
        op->selEnd = static_cast<uint16_t>(std::max(start, end));
        op->selLength = static_cast<uint32_t>(op->selEnd - op->selStart);
        op->isCopy = 0;
    } else {
        if (!FieldValueText(FieldEditTargetOf(s, 0).fieldId, op->row, &text)) return 0;
        op->isCopy = 1;
    }
    op->text = TextBlock(text);
    op->textLengthPlusOne = op->text ? static_cast<uint32_t>(text.size() + 1) : 0;
    return op->text ? 1 : 0;
}

intptr_t FldObjPutText(ObjSlot* s, FieldTextOperation* op) {
    if (!s || !op || !op->replacement) return 0;
    const std::string replacement(op->replacement, op->replacementLength);
    if (LiveEdit(s, op)) {
        HWND edit = op->state->editWindow;
        DWORD keptStart = 0, keptEnd = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&keptStart), reinterpret_cast<LPARAM>(&keptEnd));
        SendMessageA(edit, EM_SETSEL, op->rangeStart, static_cast<LPARAM>(op->rangeEnd));
        SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replacement.c_str()));
        // A selection kept behind the range moves with the length change.
        const long shift = static_cast<long>(replacement.size()) - static_cast<long>(op->rangeEnd - op->rangeStart);
        if (keptStart >= op->rangeEnd)
            SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(static_cast<long>(keptStart) + shift),
                         static_cast<LPARAM>(static_cast<long>(keptEnd) + shift));
        op->replacedLength = static_cast<uint32_t>(replacement.size());
        op->textLengthPlusOne = static_cast<uint32_t>(FldEditText(edit).size() + 1);
        return 1;
    }
    const uint32_t fieldId = FieldEditTargetOf(s, 0).fieldId;
    std::string text;
    if (!FieldValueText(fieldId, op->row, &text)) return 0;
    const size_t start = std::min<size_t>(op->rangeStart, text.size());
    const size_t end = std::clamp<size_t>(op->rangeEnd, start, text.size());
    text = text.substr(0, start) + replacement + text.substr(end);
    const int stored = editing::FldSetText(static_cast<editing::Row*>(op->row), fieldId, text.c_str(), nullptr);
    op->replacedLength = stored ? static_cast<uint32_t>(replacement.size()) : 0;
    return stored ? 1 : 0;
}

FieldEditTarget FieldEditTargetOf(ObjSlot* s, int lineHeight) {
    FieldEditTarget t;
    if (!s) return t;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&t.fieldId));
    ObjSend(s, OM_GETRECT, 0x40 | 0x2, reinterpret_cast<LPARAM>(&t.valueBox));
    if (!ObjQueryFont(s, &t.font)) t.font = s->font;
    const FldObjData* d = ObjSend(s, OM_GETTYPE) == kObjField ? FldData(s) : nullptr;
    if (d) {
        // The field object knows its field and how many lines its box holds.
        // A memo shown one line high is a one-line field like any other:
        // Enter there commits instead of breaking a line nobody would see.
        if (t.fieldId == kNoFieldId) t.fieldId = d->field;
        t.oneLine = d->lineCount <= 1;
    } else {
        t.oneLine = lineHeight <= 0 || (t.valueBox.bottom - t.valueBox.top) < 2 * lineHeight;
    }
    return t;
}

bool FieldValueText(uint32_t fieldId, void* row, std::string* out) {
    out->clear();
    const FieldRecord* f = FieldOf(fieldId);
    if (!f || TypeOf(f) == kValuePicture) return false;
    if (app::CurrentView().view && (static_cast<ViewInstance*>(app::CurrentView().view)->mode & kViewModeFind)) {
        // Find mode shows the condition typed for the field in the row's request.
        char condition[kLongTextSize] = {};
        viewbind::FindGetConditionText(static_cast<editing::Row*>(row), fieldId, condition, sizeof condition);
        *out = condition;
        return true;
    }
    if (TypeOf(f) == kValueMemo) return editing::RowGetLongText(static_cast<editing::Row*>(row), fieldId, out);
    const uint8_t* value = editing::RowGetFieldValue(fieldId, static_cast<editing::Row*>(row));
    if (!value || value[0] == kValueBlankFlag) return true;
    char text[kLongTextSize] = {};
    records::FmtFormatValue(text, sizeof text, value + 1, f, records::kFormatNone);
    *out = text;
    // Stored texts keep their padding; the edit shows the value itself.
    if (TypeOf(f) == kValueText) out->erase(out->find_last_not_of(' ') + 1);
    return true;
}

HWND FldCreateEditWindow(HWND view, const RECT& box, bool oneLine, bool findMode, bool lineBreaks) {
    if (!RegisterFieldWindowClasses()) return nullptr;
    const bool plainLine = oneLine && !findMode && !lineBreaks;
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | (plainLine ? ES_AUTOHSCROLL : ES_AUTOVSCROLL);
    RECT r = box;
    if (oneLine && !plainLine) InflateRect(&r, 1, 1);
    return CreateWindowExA(0, kFieldEditClass, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, view,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kFieldEditControlId)), nullptr, nullptr);
}

intptr_t FldObjListChosen(ObjSlot* s, HWND list, ViewInstance* v) {
    static bool busy = false;
    if (busy || !v || !v->recordState || FldListObject(list) == 0) return 0;
    busy = true;
    const std::string text = FldListChosenText(list);
    auto* row = static_cast<editing::Row*>(v->recordState);
    if (!editing::FldSetText(row, FieldEditTargetOf(s, 0).fieldId, text.c_str(), nullptr) && app::TraceEnabled())
        app::Trace("list choice refused %u", ObjSlotIndex(s));
    busy = false;
    return 0;
}

intptr_t FldObjEdit(ObjSlot* s, WPARAM w, ViewInstance* v) {
    if (!s || !v) return 0;
    if (w & kEditDesignOnly) return 0;
    if (w & kEditBegin) return Begin(s, w, v);
    if (w & kEditQuery) return Query(w, v);
    if (w & kEditEnd) return End(s, w, v);
    if (w & kEditRepaint) {
        if ((w & kEditSelectAll) && v->editWindow) InvalidateRect(v->editWindow, nullptr, TRUE);
        return 0;
    }
    return 0;
}

intptr_t FldObjCmdEnabled(ObjSlot* s, WPARAM command, ViewInstance* v) {
    HWND edit = v ? v->editWindow : nullptr;
    const bool listed = IsFieldListWindow(edit);
    switch (command) {
        case 4201:
            if (edit && !listed) return SendMessageA(edit, EM_CANUNDO, 0, 0) ? 1 : 0;
            break;
        case 4202: case 4203: case 4211:
            if (edit) return 1;
            break;
        case 4204:
            if (edit) return IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
            break;
        case 4205:
            if (edit) return !EditorText(edit).empty() ? 1 : 0;
            break;
        case 4609: case 4613: case 4614:
            if (edit && !listed) return TypeTakes(static_cast<UINT>(command), TypeOf(FieldOf(FieldEditTargetOf(s, 0).fieldId))) ? 1 : 0;
            break;
        case 4415: case 4425: case 4426: case 4427: case 4428: case 4429: case 4430: case 4431: case 5538: case 5543:
        case 5544:
            return 1;
        case 6000:
            return 0;
        default:
            break;
    }
    return -1;
}

bool FldObjEditNotify(ObjSlot* s, WPARAM wparam, LPARAM lparam, ViewInstance* v) {
    auto control = reinterpret_cast<HWND>(lparam);
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (code == kFldListPicked && (id == kFieldListControlId || id == kFieldInPlaceListId)) {
        // A find-mode list box gathers several values, a click each.
        const bool several = id == kFieldInPlaceListId && (GetWindowLongA(control, GWL_STYLE) & LBS_MULTIPLESEL) != 0;
        if (several || !v || !s || control != v->editWindow || !IsFieldListWindow(control)) return false;
        // The pick is stored here; the view then ends the edit (without
        // storing again). A refused value keeps the user in the field.
        return StoreEdited(s, v) == 0;
    }
    if (code == 4205 && id == kFieldEditControlId) SendMessageA(control, EM_SETSEL, 0, -1);
    else if (code == EN_UPDATE && id == kFieldEditControlId) FldEditAutoGrow(control);
    else if ((code == EN_CHANGE || code == EN_VSCROLL) && id == kFieldEditControlId) FldEditScrollSync(control);
    return false;
}

HWND ViewPaneOf(const ViewInstance* v) {
    const app::CurrentViewContext& c = app::CurrentView();
    if (v && c.view == v && c.window) return c.window;
    if (!v || !v->pane) return c.window;
    HWND pane = app::WndFindViewPane(v->pane);
    return pane ? pane : v->pane;
}

bool RefreshRecord() {
    const auto refresh = InstalledPaneServices().refreshRecord;
    return refresh ? refresh() : ViewEndFieldEdit();
}

bool ViewBeginFieldEdit(uint16_t index, bool selectAll) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || !l->current.objects || !index || index >= l->current.capacity) return false;
    if (v->fieldInEdit == index && v->editWindow) return true;
    if (v->fieldInEdit && !RefreshRecord()) return false;
    v->fieldInEdit = index;
    WPARAM w = kEditBegin | kEditByView | ((v->mode & kViewModeFind) ? kEditFindMode : 0) | (selectAll ? kEditSelectAll : 0);
    if (!ObjSend(&l->current.objects[index], OM_EDIT, w, reinterpret_cast<LPARAM>(v))) {
        v->fieldInEdit = 0;
        return false;
    }
    return true;
}

bool ViewEndFieldEdit() {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !v->fieldInEdit) return true;
    ObjSlot* s = l && l->current.objects && v->fieldInEdit < l->current.capacity ? &l->current.objects[v->fieldInEdit] : nullptr;
    if (s && v->editWindow && ObjSend(s, OM_EDIT, kEditEnd | kEditRepaint, reinterpret_cast<LPARAM>(v))) return false;
    v->fieldInEdit = 0;
    v->editWindow = nullptr;
    return true;
}

void ViewCancelFieldEdit() {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !v->fieldInEdit) return;
    ObjSlot* s = l && l->current.objects && v->fieldInEdit < l->current.capacity ? &l->current.objects[v->fieldInEdit] : nullptr;
    if (s && v->editWindow) ObjSend(s, OM_EDIT, kEditEnd | kEditNoStore | kEditRepaint, reinterpret_cast<LPARAM>(v));
    v->fieldInEdit = 0;
    v->editWindow = nullptr;
}

int ViewLeaveRecordWithEdit(HWND window, int) {
    HGLOBAL h = ViewGetWindowState(window);
    auto* v = h ? static_cast<ViewInstance*>(GlobalLock(h)) : nullptr;
    HWND pane = nullptr;
    if (v && v->pane) pane = app::WndFindViewPane(v->pane) ? app::WndFindViewPane(v->pane) : v->pane;
    auto* row = v ? static_cast<editing::Row*>(v->recordState) : nullptr;
    if (h) GlobalUnlock(h);
    if (!pane) return 1;
    HWND saved = app::CurrentView().window;
    app::ViewMakeCurrent(pane);
    int left = RefreshRecord() ? 1 : 0;
    if (left && row && editing::EditSnapshotOf()) {
        uint16_t flags = 0;
        left = editing::RowCommit(row, &flags) ? 1 : 0;
    }
    if (saved && saved != pane && IsWindow(saved)) app::ViewMakeCurrent(saved);
    return left;
}

int ObjBeginEdit(uint16_t index) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || !l->current.objects || !index || index >= l->current.capacity) return 0;
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) page.objects[i].selected = 0;
    if (HWND pane = ViewPaneOf(v)) UpdateWindow(pane);
    v->fieldInEdit = index;
    ObjSlot* s = &page.objects[index];
    if (!ObjSend(s, OM_EDIT, kEditBegin | kEditDesignOnly, reinterpret_cast<LPARAM>(v))) {
        v->fieldInEdit = 0;
        return 0;
    }
    if (HWND pane = ViewPaneOf(v); v->scale == 4 && pane) SendMessageA(pane, WM_COMMAND, kCmdZoomOut, 0);
    ObjSend(s, OM_FOCUSOUT);
    ObjSend(s, OM_EDIT, kEditRepaint, reinterpret_cast<LPARAM>(v));
    return 1;
}

uint16_t ObjEndEdit() {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l) return 0;
    // A worksheet's cell in edit ends first; a refused value keeps it.
    if ((l->kind & kKindGrid) && !app::Neighbour().grids->GridEndCellEdit(ViewPaneOf(v), 0)) return 0;
    if (!l->current.objects) return 0;
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        if (page.objects[i].selected && ObjSend(&page.objects[i], OM_GETTYPE) == kObjChart)
            ObjSend(&page.objects[i], OM_EDIT, kEditEnd, reinterpret_cast<LPARAM>(v));
    // The main window asks that edits stay open for now.
    if (HWND main = app::App().mainWindow; main && GetPropA(main, app::PropName(app::kAtomKeepEdits))) return 0;
    uint16_t result = 0;
    const uint16_t index = v->fieldInEdit;
    if (index && index < page.capacity) {
        ObjSlot* s = &page.objects[index];
        if (v->editWindow) {
            ObjSend(s, OM_EDIT, kEditRepaint, reinterpret_cast<LPARAM>(v));
            if (ObjSend(s, OM_EDIT, kEditEnd, reinterpret_cast<LPARAM>(v))) result = index;
        } else if (ObjSend(s, OM_GETTYPE) == kObjPictPlus) {
            ObjSend(s, OM_EDIT, kEditRepaint, reinterpret_cast<LPARAM>(v));
        }
    }
    v->fieldInEdit = 0;
    v->editWindow = nullptr;
    return result;
}

void FldEditPutValue(HWND edit, const char* text, bool replaceWhole) {
    if (!edit || !text) return;
    if (!replaceWhole) {
        SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
        return;
    }
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetPropA(edit, kFormatOffProp, app::PropValue(1));
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    RemovePropA(edit, kFormatOffProp);
    if (HWND view = GetParent(edit)) SendMessageA(view, WM_CHAR, '\t', 0);
}

bool FldInsertReplaces(uint32_t type, UINT command, bool* applies) {
    const bool date = command == 4609, time = command == 4614;
    const bool replaces = (date && type == kValueDate) || (time && type == kValueTime) || command == 4613;
    const bool inserts = (date || time) && (type == kValueText || type == kValueMemo);
    if (applies) *applies = replaces || inserts;
    return replaces;
}

}  // namespace views
