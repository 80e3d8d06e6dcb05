/*
 * Runs check boxes and radio buttons through one message procedure, CheckBoxObjProc, which answers
 * what is peculiar to them and hands the rest to an installed fallback or ObjDefaultProc. The
 * bound field, the label with its style and the on and off texts live in the slot's type data and
 * are read through Contents; the kind and the label side are bits of the slot's flags. Painting
 * gets the field's text and marks the box when CheckBoxShowsOn accepts it. Editing puts a child
 * window over the box, and ending the edit stores the on or off text. Rectangles stay in layout
 * units until ToWindow converts them.
 */
#include "shapes/check_box.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "doc_file.h"
#include "editing.h"
#include "field_info.h"
#include "fields/field_objects.h"
#include "layout/units.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "pane/view_paint.h"
#include "shapes/check_box_data.h"
#include "shapes/check_box_internal.h"
#include "shapes/geometry.h"
#include "shapes/object_common.h"
#include "shapes/shape_painter.h"
#include "shapes/text_object.h"
#include "view_context.h"

namespace views {

namespace {

constexpr uint32_t kFormatCurrentCheckData = 0x80000126;
constexpr int kFieldTypeNumber = 5;
constexpr int32_t kDefaultLine = 240 * 16;   // 12 points in layout units
constexpr int32_t kDefaultLineWidth = 16;    // one pixel at 100 %
constexpr UINT kMsgLabelText = 63;
constexpr UINT kMsgLabelStyle = 95;
constexpr UINT kMsgThreeState = 117;
constexpr UINT kMsgRemapFields = 70;

// Null stands for ObjDefaultProc. It is shared by all boxes, like access below.
ObjProc fallback = nullptr;
// Each empty member falls back by itself to the Records function of the same purpose, so a caller
// may replace just one of them.
CheckBoxFieldAccess access;

// Used where an installed fallback should have its say; code that needs the plain default
// behaviour calls ObjDefaultProc directly.
intptr_t Shared(ObjSlot* s, UINT m, WPARAM w, LPARAM l) { return (fallback ? fallback : ObjDefaultProc)(s, m, w, l); }

// ---- Values through the records services ------------------------------------------------------

// The current view's current row.
app::RecPosBufferData* CurrentRow() {
    // Null without a current view or without the views service. RecordsStore refuses to write
    // then.
    const ViewInstance* v = ObjCurrentView();
    return v && app::Neighbour().views ? app::Neighbour().views->ViewRowBuffer(v) : nullptr;
}

// A null record means the current row. False means that no text block came back, while an empty
// field gives true and an empty string.
bool RecordsGetText(uint32_t fieldId, const void* record, std::string* text) {
    void* row = record ? const_cast<void*>(record) : CurrentRow();
    uint32_t length = 0;
    HGLOBAL block = app::Neighbour().objects ? app::Neighbour().objects->FldGetTextHandle(fieldId, row, &length) : nullptr;
    if (!block) return false;
    const auto* p = static_cast<const char*>(GlobalLock(block));
    // The length is limited by the reported length and by the size of the block, and strnlen stops
    // at the first zero, so a text without a terminator is not read past its end.
    const size_t n = p ? std::min<size_t>(length, GlobalSize(block)) : 0;
    text->assign(p ? p : "", p ? strnlen(p, n) : 0);
    GlobalUnlock(block);
    // The block belongs to the caller of the service, so it is freed here once the text is copied.
    GlobalFree(block);
    return true;
}

// Returns 0 when the type can't be found; CheckBoxShowsOn then compares as text.
int RecordsFieldType(uint32_t fieldId) {
    schema::FieldInfo info{};
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !schema::FldGetInfo(doc, fieldId, &info)) return 0;
    return static_cast<int>(info.type);
}

// Writes to the current row only, through one of two services depending on globalBlock. A result
// of exactly 1 is success in both.
bool RecordsStore(uint32_t fieldId, const char* text, bool globalBlock) {
    editing::Row* row = CurrentRow();
    if (!row) return false;
    if (globalBlock) return editing::FldSetTextHandle(fieldId, row, text, static_cast<int32_t>(std::strlen(text))) == 1;
    int flags = 0;
    return editing::FldSetText(row, fieldId, text, &flags) == 1;
}

bool GetText(uint32_t fieldId, const void* record, std::string* text) {
    return access.getText ? access.getText(fieldId, record, text) : RecordsGetText(fieldId, record, text);
}
int FieldType(uint32_t fieldId) { return access.fieldType ? access.fieldType(fieldId) : RecordsFieldType(fieldId); }
bool Store(uint32_t fieldId, const char* text, bool globalBlock) {
    return access.store ? access.store(fieldId, text, globalBlock) : RecordsStore(fieldId, text, globalBlock);
}

// ---- The block -----------------------------------------------------------------------------------

CheckBoxContents Contents(const ObjSlot* s) { return CheckBoxDataRead(s->typeData, TypeDataSize(s->typeData)); }

// There is no bit for a radio button; it is a slot without kCheckIsBox.
bool IsRadio(const ObjSlot* s) { return !(s->flags & kCheckIsBox); }
bool HasLabel(const ObjSlot* s) { return (s->flags & kCheckHasLabel) != 0; }
uint16_t LabelSide(const ObjSlot* s) { return s->flags & kCheckLabelSide; }
// The side values below 0x80 are 0x00 for a label above the box and 0x40 for one below it; 0x80 is
// to the left and the rest to the right.
bool LabelAboveOrBelow(const ObjSlot* s) { return HasLabel(s) && LabelSide(s) < 0x80; }

// Height of one label line in layout units, which also sets the size of the box. A font height of
// 200 gives 3200; zero, negative or 0x10000 and more gives the default of 3840.
int32_t LineOf(const CheckLabelStyle& st) {
    return st.font.height > 0 && st.font.height < 0x10000 ? st.font.height * 16 : kDefaultLine;
}

std::string LoadText(UINT id, const char* fallbackText) {
    char text[64] = {};
    return app::UtilLoadString(static_cast<int>(id), text, sizeof text) > 0 ? std::string(text) : fallbackText;
}

// ---- Geometry (layout units) ----------------------------------------------------------------------

StyleWithFont LabelStyleWithFont(const CheckLabelStyle& st) {
    StyleWithFont f;
    f.style = st.style;
    f.font = st.font;
    return f;
}

// The label's extent in layout units, measured with its font when drawing.
SIZE LabelExtent(const CheckBoxContents& c) {
    const int32_t line = LineOf(c.labelStyle);
    // The estimate used without a DC takes half a line for each character: ten characters at 3840
    // come to 19200. A measured size replaces it below.
    SIZE extent{static_cast<LONG>(c.label.size() * line / 2), line};
    HDC dc = app::CurrentView().drawDC;
    if (dc && !c.label.empty()) {
        DrawSelectObjectPens(LabelStyleWithFont(c.labelStyle), 1);
        SIZE measured{};
        if (GetTextExtentPoint32A(dc, c.label.c_str(), static_cast<int>(c.label.size()), &measured)) {
            const auto scale = static_cast<LONG>(ShapeScale());
            // The measured pixels are scaled to layout units, and the height is not allowed below
            // one line.
            extent = SIZE{measured.cx * scale, std::max<LONG>(measured.cy * scale, line)};
        }
    }
    return extent;
}

// The box is a square with the side of one line, reduced to fit the object and never negative. In
// an object 10000 wide and 5000 high with a line of 3840 and no label, it lies from (0, 580) to
// (3840, 4420).
LRect BoxRect(const ObjSlot* s, int32_t line) {
    const LRect r = ObjGetDrawRect(s);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    const int32_t side = std::max(0, std::min({line, w, h}));
    const int32_t middle = r.top + (h - side) / 2;
    if (!HasLabel(s)) return LRect{r.left, middle, r.left + side, middle + side};
    // The box goes to the side opposite its label: at the bottom for a label above, at the right
    // edge for a label to the left.
    switch (LabelSide(s)) {
        case 0x00: return LRect{r.left, r.bottom - side, r.left + side, r.bottom};
        case 0x40: return LRect{r.left, r.top, r.left + side, r.top + side};
        case 0x80: return LRect{r.right - side, middle, r.right, middle + side};
        default: return LRect{r.left, middle, r.left + side, middle + side};
    }
}

LRect LabelRect(const ObjSlot* s, const CheckBoxContents& c) {
    const int32_t line = LineOf(c.labelStyle);
    const LRect r = ObjGetDrawRect(s);
    const LRect box = BoxRect(s, line);
    const SIZE e = LabelExtent(c);
    const int32_t middle = (box.top + box.bottom) / 2;
    // A label above or below gets one line over the object's full width, kept inside the object.
    // One beside the box is centred on the box with a gap of a quarter line. To the right it takes
    // its full extent and may pass the object's edge, which CheckBoxCreate and InvalidateArea
    // allow for.
    switch (LabelSide(s)) {
        case 0x00: return LRect{r.left, r.top, r.right, std::min(r.bottom, r.top + line)};
        case 0x40: return LRect{r.left, std::max(r.top, r.bottom - line), r.right, r.bottom};
        case 0x80: return LRect{r.left, middle - e.cy / 2, box.left - line / 4, middle + e.cy / 2};
        default: return LRect{box.right + line / 4, middle - e.cy / 2, box.right + line / 4 + e.cx, middle + e.cy / 2};
    }
}

LRect ToWindow(const LRect& r) {
    const ViewInstance* v = ObjCurrentView();
    // Without a current view the origin is taken as zero.
    const int32_t none[2] = {0, 0};
    return ViewLayoutToWindowRect(r, v ? v->origin : none, ShapeScale());
}

intptr_t GetRect(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* out = reinterpret_cast<LRect*>(l);
    // Bit 0x40 only asks for window coordinates. The rest selects the rectangle: 2 inside the
    // line, 4 the box, 8 the label; other values go on unchanged.
    const WPARAM which = w & ~static_cast<WPARAM>(0x40);
    if (!out || (which != 2 && which != 4 && which != 8)) return Shared(s, OM_GETRECT, w, l);
    LRect r;
    if (which == 2) {
        // Asked for without 0x40, so that half the line width is taken off in layout units before
        // the conversion at the end.
        Shared(s, OM_GETRECT, 1, reinterpret_cast<LPARAM>(&r));
        const int32_t half = s->style.lineWidth / 2;
        r = LRect{r.left + half, r.top + half, r.right - half, r.bottom - half};
    } else if (which == 4) {
        r = BoxRect(s, LineOf(Contents(s).labelStyle));
    } else {
        r = LabelRect(s, Contents(s));
    }
    *out = (w & 0x40) ? ToWindow(r) : r;
    return 0;
}

// ---- Painting -------------------------------------------------------------------------------------

RECT AsRect(const LRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void DrawCheckBoxLabel(HDC dc, ObjSlot* s, const CheckBoxContents& c) {
    if (!HasLabel(s) || c.label.empty()) return;
    DrawSelectObjectPens(LabelStyleWithFont(c.labelStyle), 1);
    // A text colour of none is drawn as black.
    SetTextColor(dc, ColourIsNone(c.labelStyle.style.textColour) ? 0 : (c.labelStyle.style.textColour & kColourMask));
    const bool opaque = !ColourIsNone(c.labelStyle.style.fillColour);
    // The background behind the text is filled only when the label has a fill colour.
    const int oldMode = SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
    RECT r = AsRect(ToWindow(LabelRect(s, c)));
    // Centring wins when both alignment bits are set. DT_NOPREFIX below shows ampersands as they
    // are.
    const UINT align = (c.labelStyle.font.style & 0x20) ? DT_CENTER : (c.labelStyle.font.style & 0x40) ? DT_RIGHT : DT_LEFT;
    DrawTextA(dc, c.label.c_str(), -1, &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
}

intptr_t PaintCheckBox(ObjSlot* s, WPARAM w, LPARAM l) {
    HDC dc = app::CurrentView().drawDC;
    if (ShapePaintSkipped(s, w) || !dc) return 0;
    const CheckBoxContents c = Contents(s);
    const RECT box = AsRect(ToWindow(BoxRect(s, LineOf(c.labelStyle))));
    DrawSelectObjectPens(StyleOfSlot(s), 0);
    ShapeShadow(dc, s, box, IsRadio(s) ? Ellipse : Rectangle, ShapeScale());
    bool marked = false;
    // Only with bit 0x10 is the field read and lparam taken as a PaintFrame; otherwise the box is
    // drawn unmarked. A null frame or record means the current row.
    if (w & 0x10) {
        const auto* frame = reinterpret_cast<const PaintFrame*>(l);
        std::string value;
        if (GetText(c.fieldId, frame ? frame->record : nullptr, &value))
            marked = CheckBoxShowsOn(value, c.on, FieldType(c.fieldId));
    }
    DrawCheckMark(s, box, marked, false, IsRadio(s));
    DrawCheckBoxLabel(dc, s, c);
    return 1;
}

// ---- Editing in browse mode ------------------------------------------------------------------------

HWND Editor() {
    const ViewInstance* v = ObjCurrentView();
    // The view's edit window may be gone already or belong to another kind of object, so both the
    // handle and the class name are tested before it is taken for a check box editor.
    if (!v || !v->editWindow || !IsWindow(v->editWindow)) return nullptr;
    char cls[16] = {};
    GetClassNameA(v->editWindow, cls, sizeof cls);
    return std::strcmp(cls, kCheckBoxClassName) == 0 ? v->editWindow : nullptr;
}

void BeginEdit(ObjSlot* s) {
    HWND parent = app::CurrentView().window;
    auto* v = ObjCurrentView();
    if (!parent || !v) return;
    const CheckBoxContents c = Contents(s);
    const RECT box = AsRect(ToWindow(BoxRect(s, LineOf(c.labelStyle))));
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    // Child windows are placed in device coordinates, so the corners are converted before the
    // editor's size is taken from them.
    ObjWindowToDevice(corners, 2);
    std::string value;
    CheckEditorCreate create;
    // Relative to the editor's own window, which is why it starts at 0, 0.
    create.box = RECT{0, 0, corners[1].x - corners[0].x, corners[1].y - corners[0].y};
    create.marked = GetText(c.fieldId, nullptr, &value) && CheckBoxShowsOn(value, c.on, FieldType(c.fieldId)) ? 1 : 0;
    create.isBox = IsRadio(s) ? 0 : 1;
    // The line width turned into pixels: 16 at a scale of 16 gives 1, and a thinner line still
    // gets a pen of 1.
    create.penWidth = static_cast<int16_t>(std::max<int32_t>(1, s->style.lineWidth / static_cast<int32_t>(ShapeScale())));
    create.markColour = ColourIsNone(s->style.textColour) ? 0 : (s->style.textColour & kColourMask);
    // The creation record is on the stack. That is enough for the creation messages, which arrive
    // before the call returns, but the editor can't keep the pointer.
    HWND editor = CreateWindowExA(WS_EX_TRANSPARENT, kCheckBoxClassName, "", WS_CHILD | WS_VISIBLE, corners[0].x,
                                  corners[0].y, create.box.right, create.box.bottom, parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kFieldEditId)), nullptr, &create);
    if (!editor) return;
    // Ties the editor to its slot, so that OM_DESTROY can tell whether the open editor is its own.
    SetPropA(editor, kIsFsObjectProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(ShapeSlotIndex(s))));
    v->editWindow = editor;
}

void EndEdit(ObjSlot* s, WPARAM w) {
    HWND editor = Editor();
    if (!editor) return;
    // Both words are kept in the editor's window and must be read before it is destroyed.
    const bool changed = (GetWindowWord(editor, kWordPressed) & kEditorChanged) != 0;
    const bool marked = GetWindowWord(editor, kWordMarked) != 0;
    // Bit 0x1000 drops the edit. A radio button stores only when it was marked: clearing it writes
    // nothing, whereas clearing a check box stores the off text.
    if (changed && !(w & 0x1000) && (marked || !IsRadio(s))) {
        const CheckBoxContents c = Contents(s);
        Store(c.fieldId, (marked ? c.on : c.off).c_str(), (s->flags & kCheckGlobalText) != 0);
    }
    RemovePropA(editor, kIsFsObjectProp);
    DestroyWindow(editor);
    // Cleared so that the view doesn't hold on to a destroyed window.
    if (auto* v = ObjCurrentView()) v->editWindow = nullptr;
}

// Outlines the label, or the box when there is no label text. The pen combines with what is on the
// screen, so drawing the same outline again removes it.
void MarkCurrent(ObjSlot* s) {
    HDC dc = app::CurrentView().drawDC;
    if (dc) {
        const CheckBoxContents c = Contents(s);
        const RECT r = AsRect(ToWindow(HasLabel(s) && !c.label.empty() ? LabelRect(s, c) : BoxRect(s, LineOf(c.labelStyle))));
        const int saved = SaveDC(dc);
        const int32_t px = ShapePixel();
        HPEN blue = CreatePen(PS_SOLID, px, 0x00FF0000);
        SelectObject(dc, blue);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        // With this mode the pen shows its own blue on white, and a second pass restores the
        // pixels below.
        SetROP2(dc, R2_NOTXORPEN);
        RoundRect(dc, r.left - px, r.top - px, r.right + px, r.bottom + px, 6 * px, 6 * px);
        RestoreDC(dc, saved);
        DeleteObject(blue);
        DrawResetGdiCache();
    }
    if (HWND editor = Editor()) InvalidateRect(editor, nullptr, TRUE);
}

intptr_t EditCheckBox(ObjSlot* s, WPARAM w) {
    // An object without height, or a call with bit 8 or 0x40, is refused before anything is drawn
    // or opened.
    if (s->rect.bottom == s->rect.top || (w & 8) || (w & 0x40)) return 0;
    // The three bits are independent and may come together: the mark comes first, then the start
    // of the edit, then its end.
    if (w & 0x80) MarkCurrent(s);
    if (w & 1) BeginEdit(s);
    if (w & 4) EndEdit(s, w);
    return 1;
}

// ---- Other messages --------------------------------------------------------------------------------

intptr_t CheckBoxCreate(ObjSlot* s, WPARAM w, LPARAM l) {
    // May be null; the box then gets an empty rectangle for its label's model, no field and the
    // flags of a plain check box.
    const auto* p = reinterpret_cast<const CheckBoxCreateParams*>(l);
    const std::string on = LoadText(kCheckDefaultOn, "Yes"), off = LoadText(kCheckDefaultOff, "No");
    void* block = CheckBoxDataAlloc(nullptr, p ? p->label : nullptr, on.c_str(), off.c_str());
    // Nothing in the slot has changed yet, so a failed allocation leaves it as it was.
    if (!block) return 0;
    TypeDataFree(s->typeData);
    s->typeData = block;
    s->style = ObjStyleBlock{};
    ObjDefaultProc(s, OM_CREATE, 0, l);
    const LayoutRecord* layout = ObjCurrentLayout();
    s->style.lineWidth = layout && layout->defaultStyle.lineWidth ? layout->defaultStyle.lineWidth : kDefaultLineWidth;
    // Set after the default creation, which would otherwise have the last word on flags and line
    // width.
    s->flags = p ? p->flags : kCheckIsBox;
    CheckBoxDataSetField(block, p ? p->fieldId : 0xAAAAAAAA);
    CheckBoxDataSetValueWord(block, kCheckValueWord);
    // The label takes the style of a default field object.
    CheckLabelStyle label;
    // Stands as it is when no field object can be created below.
    label.style = s->style;
    label.font = ObjFontPart{-1, 0xFFFF, 0};
    // A temporary field object, created only so that its default style and font can be copied. It
    // is destroyed again once its creation has succeeded.
    ObjSlot field;
    ObjInitSlot(&field);
    ObjGetProc(kObjField, &field);
    // The field object reads its own (larger) creation record.
    FldCreateParams fieldParams;
    fieldParams.base.rect = p ? p->base.rect : LRect{};
    if (field.proc && ObjSend(&field, OM_CREATE, 0, reinterpret_cast<LPARAM>(&fieldParams))) {
        label.style = field.style;
        label.font = field.font;
        ObjSend(&field, OM_DESTROY);
    }
    CheckBoxDataSetLabelStyle(block, label);
    if (w) {
        // Taken after the label style is set, since the label's extent depends on it. The
        // rectangle only grows, to the right and downwards, until the label fits.
        LRect r = ObjGetDrawRect(s), text;
        GetRect(s, 8, reinterpret_cast<LPARAM>(&text));
        r.right = std::max(r.right, text.right), r.bottom = std::max(r.bottom, text.bottom);
        ObjSetRectFromDraw(s, r);
    }
    return 1;
}

intptr_t SetRect(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!l) return 0;
    // The new rectangle is tried on a copy first, and the real slot is changed only if the result
    // has an area. The copy gives up the name pointer so that it doesn't share it with the slot.
    ObjSlot probe = *s;
    probe.name = nullptr;
    ObjDefaultProc(&probe, OM_SETRECT, w, l);
    const RECT r{probe.rect.left, probe.rect.top, probe.rect.right, probe.rect.bottom};
    if (!RectHasArea(r)) return 0;   // a collapsed box keeps its size
    return Shared(s, OM_SETRECT, w, l);
}

void InvalidateArea(ObjSlot* s, WPARAM w) {
    HWND window = app::CurrentView().window;
    if (!window) return;
    LRect framed, label;
    ObjSend(s, OM_GETRECT, 1 | 0x40, reinterpret_cast<LPARAM>(&framed));
    GetRect(s, 8 | 0x40, reinterpret_cast<LPARAM>(&label));
    // The label can reach outside the framed rectangle, so the area to redraw covers both.
    LRect r{std::min(framed.left, label.left), std::min(framed.top, label.top), std::max(framed.right, label.right),
            std::max(framed.bottom, label.bottom)};
    if (!(w & 0x40)) {
        // The shadow lies to the right and below, so only those edges move out; bit 0x40 leaves it
        // out.
        const int32_t d = ShadowOffset(s->style.lineWidth, ShapeScale());
        r.right += d, r.bottom += d;
    }
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ObjWindowToDevice(corners, 2, true);
    const RECT device{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    InvalidateRect(window, &device, TRUE);
}

intptr_t MinSize(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* out = reinterpret_cast<LRect*>(l);
    if (!out) return 0;
    const CheckBoxContents c = Contents(s);
    const int32_t line = LineOf(c.labelStyle);
    // A label above or below needs a line of its own besides the box.
    const int32_t height = LabelAboveOrBelow(s) ? 2 * line : line;
    // Width for w characters and one spare, plus a line for the box. Without a DC an average
    // character counts as half a line, so w = 5 at 3840 needs 6 * 1920 + 3840 = 15360.
    int32_t average = line / 2;
    if (HDC dc = app::CurrentView().drawDC) {
        DrawSelectObjectPens(LabelStyleWithFont(c.labelStyle), 1);
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc, &tm) && tm.tmAveCharWidth > 0) average = tm.tmAveCharWidth * static_cast<int32_t>(ShapeScale());
    }
    const LRect r = ObjGetDrawRect(s);
    *out = LRect{r.left, r.top, r.left + static_cast<int32_t>(w + 1) * average + line, r.top + height};
    return 1;
}

intptr_t CheckBoxLabelText(ObjSlot* s, WPARAM w, LPARAM l) {
    const CheckBoxContents c = Contents(s);
    // A query copies the label with its terminator and does not check the room. The caller learns
    // the size needed from a call with neither bit, which returns the length plus one.
    if (w & kOmQuery) {
        if (auto* out = reinterpret_cast<char*>(l)) std::memcpy(out, c.label.c_str(), c.label.size() + 1);
        return 1;
    }
    if (w & kOmSet) {
        // The on and off texts are passed in again because the whole block is rebuilt. The slot's
        // pointer is handed over by address, so it may change.
        CheckBoxDataReplace(&s->typeData, reinterpret_cast<const char*>(l), c.on.c_str(), c.off.c_str());
        return 0;
    }
    return static_cast<intptr_t>(c.label.size() + 1);
}

intptr_t LabelStyle(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* block = reinterpret_cast<CheckLabelStyle*>(l);
    if (!block) return 0;
    CheckBoxContents c = Contents(s);
    if (w & kOmSet) {
        // The masked parts, as message 7 copies them.
        ObjSlot probe{};
        // A temporary slot carries the label's style through the default procedure, which leaves
        // the box's own style alone. The label's font is not changed by a set.
        probe.style = c.labelStyle.style;
        ObjDefaultProc(&probe, OM_STYLE, w, l);
        c.labelStyle.style = probe.style;
        CheckBoxDataSetLabelStyle(s->typeData, c.labelStyle);
    } else {
        *block = c.labelStyle;
    }
    return 1;
}

intptr_t ThreeStateMessage(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & kOmQuery) {
        int32_t state = 0;
        // Two flag bits hold the state: neither is 0, B alone 1, A alone 2 and both -1.
        const bool a = s->flags32 & kThreeStateA, b = s->flags32 & kThreeStateB;
        if (a && b) state = -1;
        else if (b) state = 1;
        else if (a) state = 2;
        if (auto* out = reinterpret_cast<int32_t*>(l)) *out = state;
    } else if (w & kOmSet) {
        // Both bits are cleared first, so setting a value other than 1 or 2 leaves the state at 0.
        s->flags32 &= ~(kThreeStateA | kThreeStateB);
        if (l == 1) s->flags32 |= kThreeStateB;
        else if (l == 2) s->flags32 |= kThreeStateA;
    }
    return 1;
}

intptr_t CheckBoxCommandApplies(ObjSlot* s, WPARAM w, LPARAM l) {
    // The commands listed are answered here, whatever the fallback would say.
    switch (w) {
        case 855: case 5528: return 0;
        case 4415: case 5538: case 5543: return 1;
        default: return Shared(s, OM_CMDENABLED, w, l);
    }
}

// The stored block carries no window handles.
void ClearHandles(void* block) {
    // A block shorter than the head is left alone, as the handle words might not fit in it.
    if (TypeDataSize(block) >= kCheckHeadSize) std::memset(block, 0, kCheckHandleWords);
}

intptr_t ReadCheckBox(ObjSlot* s, WPARAM w, LPARAM l) {
    Shared(s, OM_READ, w, l);
    void* block = nullptr;
    TypeBlockRead(&block);
    const auto* ctx = reinterpret_cast<const ObjReadContext*>(l);
    // Without a context the version a new ObjReadContext starts with is used.
    const uint32_t version = ctx ? ctx->version : ObjReadContext{}.version;
    const size_t size = TypeDataSize(block);
    // Older files have their block converted. A current block with a full head needs nothing,
    // which null stands for here, and a shorter one is replaced by an empty box.
    void* rebuilt = version < kFormatCurrentCheckData ? CheckBoxDataUpgrade(block, size)
                    : size >= kCheckHeadSize         ? nullptr
                                                     : CheckBoxDataAlloc(nullptr, "", "", "");
    if (rebuilt) {
        TypeDataFree(block);
        block = rebuilt;
    }
    TypeDataFree(s->typeData);
    s->typeData = block;
    // Done on the final block, so converted and replaced ones are covered too.
    ClearHandles(block);
    return 1;
}

bool WriteBlock(const void* block) {
    const size_t n = TypeDataSize(block);
    // The handles are blanked in a copy, because the live block may still need its own.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + n);
    if (n >= kCheckHeadSize) std::memset(copy.data(), 0, kCheckHandleWords);
    // The length goes out as 16 bits ahead of the data, so longer blocks are cut at 65535 bytes.
    // An empty block is just a length of zero.
    const uint16_t stored = static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF));
    return DocWriteU16(stored) == 0 && (stored == 0 || DocWriteBytes(copy.data(), stored) == 0);
}

}  // namespace

// Replaces the whole set at once; members left empty go back to the records services.
void InstallCheckBoxFieldAccess(const CheckBoxFieldAccess& a) { access = a; }
void InstallCheckBoxFallback(ObjProc proc) { fallback = proc; }

// Equal texts always match. In a number field the values are compared as well, so "1.0" shows as
// on when the on text is "1"; in a text field it does not.
bool CheckBoxShowsOn(const std::string& value, const std::string& on, int fieldType) {
    if (value == on) return true;
    if (fieldType != kFieldTypeNumber || value.empty() || on.empty()) return false;
    char* endValue = nullptr;
    char* endOn = nullptr;
    const double a = std::strtod(value.c_str(), &endValue), b = std::strtod(on.c_str(), &endOn);
    // Both texts must be numbers to their last character: "1 pc" is not taken for 1, nor is "1"
    // with a space after it.
    return *endValue == 0 && *endOn == 0 && a == b;
}

namespace {

// Message 70: the bound field through a map of field ids (lparam); a field
// without a new id leaves the box on no field.
intptr_t RemapField(ObjSlot* s, LPARAM l) {
    auto map = reinterpret_cast<uint32_t (*)(uint32_t)>(l);
    if (!map || !s->typeData) return 0;
    const uint32_t field = Contents(s).fieldId;
    // 0xAAAAAAAA marks a box without a field, as CheckBoxCreate sets it, and is not offered to the
    // map.
    if (field != 0xAAAAAAAA) CheckBoxDataSetField(s->typeData, map(field));
    return 1;
}

// Message 17: the bound field lives in the box's own block (query 0x4000
// writes it to lparam too; set 0x2000 binds lparam).
intptr_t BoundField(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!s->typeData) return 0;
    // Comes before the read, so a set returns the new field.
    if (w & kOmSet) CheckBoxDataSetField(s->typeData, static_cast<uint32_t>(l));
    const uint32_t field = Contents(s).fieldId;
    if ((w & kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = field;
    return field;
}

}  // namespace

intptr_t CheckBoxObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    // Only the low word selects the case, while the full message is passed on to Shared.
    switch (message & 0xFFFF) {
        case OM_CREATE: return CheckBoxCreate(s, w, l);
        case OM_DESTROY:
            // An editor left open on this box is closed without storing; one that belongs to
            // another slot stays open.
            if (HWND editor = Editor(); editor && GetPropA(editor, kIsFsObjectProp) ==
                                                      reinterpret_cast<HANDLE>(static_cast<intptr_t>(ShapeSlotIndex(s))))
                EndEdit(s, 0x1000);
            TypeDataFree(s->typeData);
            // The shared procedure runs next and must not find a pointer to the freed block.
            s->typeData = nullptr;
            return Shared(s, message, w, l);
        case OM_PAINT: return PaintCheckBox(s, w, l);
        case OM_GETRECT: return GetRect(s, w, l);
        case OM_INVALIDATE: InvalidateArea(s, w); return 0;
        case OM_SETRECT: return SetRect(s, w, l);
        case OM_EDIT: return EditCheckBox(s, w);
        case OM_ACTIVATE:
            // Sent, not posted, so the command has been handled when this returns. With bit 0x10
            // nothing is sent.
            if (!(w & 0x10) && app::App().mainWindow) SendMessageA(app::App().mainWindow, WM_COMMAND, kCmdObjectClicked, 0);
            return 1;
        case OM_GETTYPE: return kObjCheckBox;
        case OM_READ: return ReadCheckBox(s, w, l);
        case OM_WRITE:
            if (!Shared(s, message, w, l)) return 0;
            // The block follows the shared part, in the order ReadCheckBox takes them.
            return WriteBlock(s->typeData) ? 1 : 0;
        // Has to agree with what OM_WRITE puts out: the shared part plus the block.
        case OM_WRITESIZE: return Shared(s, message, w, l) + TypeBlockWriteSize(s->typeData);
        case OM_SAVE:
            if (!Shared(s, message, w, l)) return 0;
            // OM_LOAD takes the two parts back in this same order, so a change here needs the same
            // change there.
            TypeBlockSave(s->typeData, reinterpret_cast<MemBuf*>(l));
            return 1;
        case OM_LOAD: {
            if (!Shared(s, message, w, l)) return 0;
            void* block = nullptr;
            if (!TypeBlockLoad(&block, reinterpret_cast<MemBuf*>(l))) return 0;
            // Code that reads the block expects a full head, so a shorter one gives way to an
            // empty box.
            if (TypeDataSize(block) < kCheckHeadSize) {
                TypeDataFree(block);
                block = CheckBoxDataAlloc(nullptr, "", "", "");
            }
            s->typeData = block;
            // Window handles saved with the block mean nothing for the loaded object.
            ClearHandles(block);
            return 1;
        }
        case OM_CMDENABLED: return CheckBoxCommandApplies(s, w, l);
        case OM_FONT: return Shared(s, message, w & ~static_cast<WPARAM>(0x400), l);
        case OM_MINSIZE: return MinSize(s, w, l);
        case kMsgLabelText: return CheckBoxLabelText(s, w, l);
        case OM_STYLEREF: {
            // The label side shares the flags word with bits the shared procedure may overwrite,
            // so it is kept aside and put back after a set.
            const uint16_t side = s->flags & kCheckLabelSide;
            const intptr_t result = Shared(s, message, w, l);
            if (w & kOmSet) s->flags = static_cast<uint16_t>((s->flags & ~kCheckLabelSide) | side);
            return result;
        }
        case kMsgLabelStyle: return LabelStyle(s, w, l);
        case kMsgThreeState: return ThreeStateMessage(s, w, l);
        case kMsgRemapFields: return RemapField(s, l);
        case OM_GETFIELD: return BoundField(s, w, l);
        // Answered with 0 here so that the fallback does not act on them.
        case OM_EDITCMD: case OM_HIGHLIGHT: case OM_LINE: case 96: return 0;
        default: return Shared(s, message, w, l);
    }
}

}  // namespace views
