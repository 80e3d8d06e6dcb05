#include "letter_body.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_state.h"
#include "design/drag_tracking.h"
#include "font_choice.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/vlmrchtx.h"
#include "prop_atoms.h"
#include "platform/win_user.h"
#include "rich_text_binding.h"
#include "shapes/object_common.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"
#include "text_document.h"
#include "text_object_ops.h"
#include "text_stream.h"
#include "text_stream_codec.h"
#include "text_tokens.h"
#include "view_context.h"

namespace objects {

namespace {

using views::ObjSlot;

// Bodies live here, found through the id the page-1 object keeps in its
// first type word (0: none); the slot tables move, the bodies do not.
std::unordered_map<uint32_t, std::unique_ptr<LetterBody>>& Bodies() {
    static std::unordered_map<uint32_t, std::unique_ptr<LetterBody>> bodies;
    return bodies;
}
uint32_t& NextBodyId() {
    static uint32_t next = 0;
    return next;
}

bool IsLetterBody(const ObjSlot* s) { return s && s->proc == RichTextObjProc; }

constexpr uint16_t kBodyPageSwitch = 0x4;   // body flag: the edit is moving to another page

// A paste into a letter's chain: where in the whole letter it began and,
// once its length is known, where it ended.
struct PasteTracking {
    bool on = false;
    int32_t position = 0;
};
PasteTracking& Tracking() {
    static PasteTracking tracking;
    return tracking;
}

// The text control's own procedure, behind the letter's.
WNDPROC& ControlBaseProc() {
    static WNDPROC base = nullptr;
    return base;
}

// The caret's place in the whole letter: the text of the pages before the
// control's and the smaller end of its selection.
int32_t LetterPosition(HWND control) {
    const LetterBody* body = LetterBodyBlock();
    int32_t position = 0;
    for (int k = 0; body && k < kLetterControls && body->controls[k] != control; ++k)
        position += LetterBodyPageTextLength(k + 1);
    int32_t range[2] = {};
    SendMessageA(control, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
    return position + std::min(range[0], range[1]);
}

const LetterBody* BodyOfControl(HWND control) {
    for (const auto& [id, body] : Bodies())
        for (HWND c : body->controls)
            if (c && c == control) return body.get();
    return nullptr;
}

std::vector<uint8_t> ChainStream(const LetterBody* body);

// The letter's controls remember where a paste begins; the control's
// notifications carry it on (`RichTextNotify`). Asked with wparam 1, each
// answers the stream of the whole chain.
LRESULT CALLBACK LetterControlProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PASTE) Tracking() = PasteTracking{true, LetterPosition(window)};
    if ((message == kTextGetStreamSize || message == kTextGetStream) && w == 1) {
        const std::vector<uint8_t> whole = ChainStream(BodyOfControl(window));
        if (message == kTextGetStreamSize) return static_cast<LRESULT>(whole.size());
        if (!l || whole.empty()) return 0;
        std::memcpy(reinterpret_cast<void*>(l), whole.data(), whole.size());
        return static_cast<LRESULT>(whole.size());
    }
    WNDPROC base = ControlBaseProc();
    return base ? CallWindowProcA(base, window, message, w, l) : DefWindowProcA(window, message, w, l);
}

// The six controls, each linked to the next so that what does not fit on
// one page continues on the next. Without the library none is made.
void MakeControls(LetterBody* body) {
    RichTextLoadLibrary();
    HWND parent = app::CurrentView().window;
    const RECT start{0, 0, 100, 100};
    HWND previous = nullptr;
    for (int k = 0; k < kLetterControls; ++k) {
        HWND c = RichTextCreateControl(parent, kLetterFirstControlId - k, &start, WS_CLIPSIBLINGS);
        if (!c) break;
        SendMessageA(c, kTextSetOptions, kLetterControlOptions, 0);
        const auto own = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LetterControlProc)));
        if (own && own != &LetterControlProc) ControlBaseProc() = own;
        if (previous) SendMessageA(previous, kTextLink, reinterpret_cast<WPARAM>(c), 0);
        body->controls[k] = c;
        previous = c;
    }
}

void FreeBody(ObjSlot* s) {
    auto& bodies = Bodies();
    auto it = bodies.find(s->typeWords[0]);
    s->typeWords[0] = 0;
    if (it == bodies.end()) return;
    // The last control first: each one still links to the next.
    for (int k = kLetterControls - 1; k >= 0; --k)
        if (it->second->controls[k]) DestroyWindow(it->second->controls[k]);
    bodies.erase(it);
}

// The object of page 1 (the one holding the text) gets a body; the others
// keep none.
void LetterBodyInit(ObjSlot* s) {
    FreeBody(s);
    if (!s->typeData) return;
    auto body = std::make_unique<LetterBody>();
    MakeControls(body.get());
    uint32_t id = ++NextBodyId();
    if (id == 0) id = ++NextBodyId();
    Bodies()[id] = std::move(body);
    s->typeWords[0] = id;
}

// A page's object as a new letter makes it: the page inside the layout's
// margins (where the printer reaches, and what the margin commands resize
// it to), no style reference or flags but the named style asked for, and a
// white fill where it would have none.
void InitPageObject(ObjSlot* s, const views::LayoutRecord* layout, const views::ObjCreateParams* p) {
    if (layout) s->rect = layout->content;
    s->styleRef = views::StyleRef{};
    s->flags = 0;
    s->flags32 = 0;
    views::StyleRef wanted{0, 1};
    if (p && !(p->styleIndex == -1 && p->styleKind == -1)) wanted = views::StyleRef{p->styleIndex, p->styleKind};
    views::ObjSend(s, views::OM_STYLEREF, views::kOmSet, static_cast<LPARAM>(views::StyleRefWord(wanted)));
    if (views::ColourIsNone(s->style.fillColour)) s->style.fillColour = 0xFFFFFF;
}

// A new letter: the object being created becomes page 1's, holding an empty
// text and the body; pages 2 to 5 each get an object of their own, without
// text. The layout then has the letter's five pages, page 1 shown. Outside
// a layout only the object itself is made.
intptr_t Create(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    s->typeWords[0] = 0;
    if (!views::TextObjProc(s, message, w, l)) return 0;
    views::TypeDataFree(s->typeData);
    s->typeData = views::TextBlockMake(nullptr);
    if (!s->typeData) return 0;
    views::LayoutRecord* layout = views::ObjCurrentLayout();
    const auto* p = reinterpret_cast<const views::ObjCreateParams*>(l);
    // The later pages' objects look as the first did when it was made.
    const views::ObjStyleBlock style = s->style;
    const views::ObjFontPart font = s->font;
    InitPageObject(s, layout, p);
    if (layout && layout->root) {
        for (uint16_t page = 2; page <= kLetterPages; ++page) {
            if (!views::LayoutSelectPage(layout, page)) break;
            if (LetterBodyFind(page)) continue;   // a page keeps the object it has
            ObjSlot t;
            views::ObjInitSlot(&t);
            t.proc = RichTextObjProc;
            views::TextObjProc(&t, message, w, l);
            views::TypeDataFree(t.typeData);
            t.typeData = nullptr;
            t.style = style;
            t.font = font;
            InitPageObject(&t, layout, p);
            views::ObjCreateFromTemplate(layout, &t, views::kCreateUnregistered,
                                         views::PartRef{views::kPartPanel, layout->root});
        }
        layout->pageCount = kLetterPages;
        views::LayoutSelectPage(layout, 1);
    }
    LetterBodyInit(s);
    return 1;
}

intptr_t Read(ObjSlot* s, WPARAM w, LPARAM l) {
    void* block = nullptr;
    // A length past the record leaves the object an empty text, so that the
    // letter's first page keeps its body; the read reports the damage.
    const bool whole = views::TypeBlockRead(&block);
    views::ObjDefaultProc(s, views::OM_READ, w, l);
    views::TypeDataFree(s->typeData);
    s->typeData = whole ? block : views::TextBlockMake(nullptr);
    const auto* ctx = reinterpret_cast<const views::ObjReadContext*>(l);
    if (s->typeData) views::TextReadUpgrades(s, ctx ? ctx->version : views::ObjReadContext{}.version);
    s->typeWords[0] = 0;
    LetterBodyInit(s);
    return 1;
}

const views::LayoutPageEntry* PageEntry(const views::LayoutRecord& l, uint16_t page) {
    if (page < 1 || page > views::kMaxPages) return nullptr;
    const views::LayoutPageEntry& p = page == l.currentPage ? l.current : l.pages[page - 1];
    return p.objects ? &p : nullptr;
}

constexpr int kChainControlId = 11101;   // the temporary control that joins the chain
constexpr uint32_t kTemporaryOptions = 1;

int32_t TextLength(HWND c) { return c ? static_cast<int32_t>(SendMessageA(c, WM_GETTEXTLENGTH, 0, 0)) : 0; }

std::vector<uint8_t> StreamOf(HWND c) {
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(c, kTextGetStreamSize, 0, 0)));
    if (!stream.empty()) SendMessageA(c, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    return stream;
}

// `stream` with its references rewritten by `operation` in a temporary
// control; the rewrite's flags added to `flags`. Empty when no control
// could be made or the stream is not one.
std::vector<uint8_t> Rewritten(const std::vector<uint8_t>& stream, int operation, const FieldRefTable* table,
                               uint32_t* flags, const void* record = nullptr, int page = 1) {
    const RECT start{0, 0, 100, 100};
    HWND temporary = RichTextCreateControl(app::CurrentView().window, kChainControlId, &start, 0);
    if (!temporary) return {};
    std::vector<uint8_t> out;
    SendMessageA(temporary, kTextSetOptions, kTemporaryOptions, 0);
    if (SendMessageA(temporary, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data()))) {
        const views::LayoutRecord* l = views::ObjCurrentLayout();
        DocumentTextFields fields(l && l->document ? l->document : app::CurrentView().document, record, page);
        const uint32_t result = TextRewriteInControl(temporary, operation, &fields, table);
        if (flags) *flags |= result;
        out = StreamOf(temporary);
    }
    DestroyWindow(temporary);
    return out;
}

// The stream of a plain text block or the stream a block holds.
std::vector<uint8_t> BlockStream(const void* block) {
    const size_t size = views::TypeDataSize(block);
    if (size < kTextBlockHeadSize) return {};
    const auto* b = static_cast<const uint8_t*>(block);
    if (b[2] & kTextFlagStream) return std::vector<uint8_t>(b + kTextBlockHeadSize, b + size);
    rtext::TextDocument document;
    rtext::ReplaceRange(&document, 0, 0, TextBlockText(block), rtext::CharFormat{});
    return rtext::WriteStream(document);
}

// Where the current page's control stands: over the object, in the view
// window's pixels.
void PlaceOver(HWND control, const ObjSlot* s) {
    views::LRect layout;
    views::ObjSend(const_cast<ObjSlot*>(s), views::OM_GETRECT, 2, reinterpret_cast<LPARAM>(&layout));
    const RECT r = views::DesignLayoutToDevice(layout);
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

constexpr uint16_t kBodyPlaced = 0x8;
constexpr WPARAM kCmdFieldFormat = 5544;   // the format of the selected references   // body flag: the pages' controls stand over the object

// The chain shows the page-1 text with its references in display form, or
// with the values of `record`: the pages' controls sized as the object
// (once), the six emptied from the last, the text put into the first and
// flowing on.
bool LoadChain(const ObjSlot* first, LetterBody* body, int operation, const void* record) {
    if (!body->controls[0] || !first->typeData) return false;
    const views::ViewInstance* v = views::ObjCurrentView();
    const std::vector<uint8_t> shown =
        Rewritten(BlockStream(first->typeData), operation, nullptr, nullptr, record, v ? v->currentPage : 1);
    if (shown.empty()) return false;
    if (!(body->flags & kBodyPlaced)) {
        const uint32_t scale = v && v->scale ? v->scale : views::kScale100;
        for (int k = 0; k < kLetterPages; ++k) {
            if (!body->controls[k]) continue;
            if (scale != views::kScale100) SendMessageA(body->controls[k], kTextSetZoom, 1600 / scale, 0);
            PlaceOver(body->controls[k], first);
        }
        body->flags |= kBodyPlaced;
    }
    // A vertical letter turns every page's control.
    const bool vertical = views::TypeDataSize(first->typeData) >= kTextBlockHeadSize &&
                          (static_cast<const uint8_t*>(first->typeData)[2] & kTextFlagVertical);
    for (int k = kLetterControls - 1; k >= 0; --k) {
        if (!body->controls[k]) continue;
        SendMessageA(body->controls[k], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        SendMessageA(body->controls[k], kTextSetRotation, vertical ? kVerticalRotation : 0, 0);
    }
    SendMessageA(body->controls[0], kTextSetStream, shown.size(), reinterpret_cast<LPARAM>(shown.data()));
    body->state = operation == kRewriteStoredToValues ? kBodyValuesLoaded : kBodyDisplayLoaded;
    return true;
}

bool LoadDisplayForm(const ObjSlot* first, LetterBody* body) {
    return LoadChain(first, body, kRewriteStoredToDisplay, nullptr);
}

// The current page's share of the letter, drawn from its control: in
// design the fields' names, otherwise the values of the record drawn (read
// again for every drawing, as the record's values may have changed). While
// the letter is edited in this view its controls show themselves.
intptr_t Paint(ObjSlot* s, WPARAM w, LPARAM l) {
    if (views::ShapePaintSkipped(s, w)) return 0;
    views::ObjDefaultProc(s, views::OM_PAINT, w, l);
    const views::ViewInstance* v = views::ObjCurrentView();
    const views::LayoutRecord* layout = views::ObjCurrentLayout();
    const bool design = v && (v->mode & views::kViewModeDesign);
    HDC dc = app::CurrentView().drawDC;
    ObjSlot* first = LetterBodyFind(1);
    LetterBody* body = LetterBodyOf(first);
    HWND control = layout ? LetterBodyControl(layout->currentPage) : nullptr;
    if (!dc || !body || !control || (design && v->fieldInEdit)) return 1;
    if (body->state != kBodyEditing) {
        const auto* frame = (w & 0x10) ? reinterpret_cast<const views::PaintFrame*>(l) : nullptr;
        if (!design && frame && frame->record) LoadChain(first, body, kRewriteStoredToValues, frame->record);
        else if (body->state != kBodyDisplayLoaded) LoadDisplayForm(first, body);
    }
    TextDrawThroughControl(control, s, dc);
    return 1;
}

intptr_t BeginEdit(ObjSlot* s, views::ViewInstance* v) {
    views::LayoutRecord* l = views::ObjCurrentLayout();
    ObjSlot* first = LetterBodyFind(1);
    LetterBody* body = LetterBodyOf(first);
    HWND control = l ? LetterBodyControl(l->currentPage) : nullptr;
    if (!body || !control || v->editWindow) return 0;
    if (body->state != kBodyEditing) {
        if (body->state != kBodyDisplayLoaded && !LoadDisplayForm(first, body)) return 0;
        const auto* block = static_cast<const uint8_t*>(first->typeData);
        if (views::TypeDataSize(block) >= kTextBlockHeadSize && !(block[2] & kTextFlagStream))
            for (HWND c : body->controls)
                if (c) TextSetDefaultTabs(c);
        void* table = TextFieldRefTableBlock(FieldRefTableBuild(TextBlockText(first->typeData).c_str()));
        if (!table) return 0;
        views::TypeDataFree(first->typeData);
        first->typeData = table;
        body->state = kBodyEditing;
    }
    PlaceOver(control, s);
    ShowWindow(control, SW_SHOW);
    SetPropA(control, "IsFSObject", app::PropValue(views::ShapeSlotIndex(s)));
    SetPropA(control, "SCL", app::PropValue(v->scale ? v->scale : views::kScale100));
    v->editWindow = control;
    v->fieldInEdit = views::ShapeSlotIndex(s);
    views::LayoutMarkChanged(l);
    int32_t caret[2] = {0, 0};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(caret));
    SetFocus(control);
    return 1;
}

// 0 once the edit has ended (or there was none), as an object's end of
// edit answers; 1 when the letter could not be stored, which keeps it in
// edit with its editor shown rather than losing what was typed.
intptr_t EndEdit(views::ViewInstance* v) {
    ObjSlot* first = LetterBodyFind(1);
    LetterBody* body = LetterBodyOf(first);
    if (!body || !body->controls[0] || body->state != kBodyEditing) return 0;
    const FieldRefTable table = TextFieldRefTableOf(first->typeData);
    uint32_t flags = kTextFlagStream;
    const std::vector<uint8_t> stream = Rewritten(LetterBodyChainStream(), kRewriteDisplayToStored, &table, &flags);
    if (stream.empty()) return 1;
    flags |= TextStreamFlags(stream);
    if (SendMessageA(body->controls[0], kTextGetRotation, 0, 0) % 1800 == 900) flags |= kTextFlagVertical;
    auto* block = static_cast<uint8_t*>(views::TypeDataAlloc(kTextBlockHeadSize + stream.size()));
    if (!block) return 1;
    if (v->editWindow) ShowWindow(v->editWindow, SW_HIDE);
    block[0] = 1;
    block[2] = static_cast<uint8_t>(flags);
    block[3] = static_cast<uint8_t>(flags >> 8);
    std::memcpy(block + kTextBlockHeadSize, stream.data(), stream.size());
    views::TypeDataFree(first->typeData);
    first->typeData = block;
    body->state = kBodyDisplayLoaded;
    if (HWND editor = v->editWindow) {
        RemovePropA(editor, "IsFSObject");
        RemovePropA(editor, "SCL");
        if (HWND focus = GetFocus(); !focus || focus == editor) SetFocus(GetParent(editor));
    }
    v->editWindow = nullptr;
    v->fieldInEdit = 0;
    return 0;
}

intptr_t Edit(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* v = l ? reinterpret_cast<views::ViewInstance*>(l) : views::ObjCurrentView();
    const views::LayoutRecord* layout = views::ObjCurrentLayout();
    HWND control = layout ? LetterBodyControl(layout->currentPage) : nullptr;
    if (!v || !control || (w & 0x10)) return 0;
    if (w & 0x80) {
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
    }
    if (w & 0x1) return BeginEdit(s, v);
    if (w & 0x4) return EndEdit(v);
    return 1;
}

// Messages that work through the current page's control: 0 without one.
intptr_t ThroughControl(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    const views::LayoutRecord* layout = views::ObjCurrentLayout();
    HWND control = layout ? LetterBodyControl(layout->currentPage) : nullptr;
    switch (message & 0xFFFF) {
        case views::OM_FOCUSOUT:
            if (!control) return 0;
            SetFocus(control);
            return 1;
        case 24:
            if (w != 4205 && w != kCmdFieldFormat) return views::ObjDefaultProc(s, message, w, l);
            if (!control) return 0;
            if (w == kCmdFieldFormat) {
                // The references' table is page 1's, whichever page is edited.
                ObjSlot* first = LetterBodyFind(1);
                views::TextOps().FmtEditFieldFormat(first ? first : s, control);
                return 1;
            }
            {
                int32_t all[2] = {0, 0xFFFF};
                SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
            }
            return 1;
        case 86:
            if (!control) return 0;
            SendMessageA(control, kTextReplaceSelection, 0, l);
            return 1;
        case 93: {
            // A field (or the date or time) put in at the selection while the
            // letter is edited: a new use in the page-1 table, shown by its
            // display token.
            ObjSlot* first = LetterBodyFind(1);
            const LetterBody* body = LetterBodyOf(first);
            if (!control || !body || body->state != kBodyEditing) return 0;
            FieldRefTable table = TextFieldRefTableOf(first->typeData);
            StoredRef ref;
            ref.id = static_cast<uint32_t>(w);
            ref.instance = FieldRefAdd(&table, ref.id, 0);
            DocumentTextFields fields(layout->document ? layout->document : app::CurrentView().document, nullptr,
                                      layout->currentPage);
            std::string token;
            if (!(TextRewriteTokens(FormatStoredRef(ref), kRewriteStoredToDisplay, &fields, nullptr, 0, &token) &
                  kRewriteConverted))
                return 0;
            void* block = TextFieldRefTableBlock(table);
            if (!block) return 0;
            views::TypeDataFree(first->typeData);
            first->typeData = block;
            SendMessageA(control, kTextReplaceSelection, 1, reinterpret_cast<LPARAM>(token.c_str()));
            return 1;
        }
        default: return 0;
    }
}

// Message 14: every page's object takes the rectangle, from page 5 down;
// an object outside the layout's pages takes it alone.
intptr_t SetRectOnEveryPage(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    intptr_t result = 0;
    bool found = false;
    for (uint16_t page = kLetterPages; page >= 1; --page) {
        if (ObjSlot* o = LetterBodyFind(page)) {
            result = views::TextObjProc(o, message, w, l);
            found = found || o == s;
        }
    }
    return found ? result : views::TextObjProc(s, message, w, l);
}

// Message 18: the current page's control follows the view's zoom and
// stands over the object again (after a scroll or a zoom). With 0x10 only
// in design, and not on a blank layout.
intptr_t Rezoom(ObjSlot* s, WPARAM w) {
    const views::ViewInstance* v = views::ObjCurrentView();
    const views::LayoutRecord* layout = views::ObjCurrentLayout();
    if ((w & 0x10) && (!v || !(v->mode & views::kViewModeDesign) || (v->options & views::kViewOptBlankLayout)))
        return 0;
    HWND control = layout ? LetterBodyControl(layout->currentPage) : nullptr;
    if (!control) return 0;
    const uint32_t scale = v && v->scale ? v->scale : views::kScale100;
    if (reinterpret_cast<uintptr_t>(GetPropA(control, "SCL")) != scale) {
        SendMessageA(control, kTextSetZoom, 1600 / scale, 0);
        SetPropA(control, "SCL", app::PropValue(scale));
    }
    PlaceOver(control, s);
    views::TextOps().RulerRefresh(control);
    return 1;
}

// Messages 57 and 74: the font of the current page's selection, set from
// or written to the record in wparam.
intptr_t FontThroughControl(ObjSlot* s, UINT message, WPARAM w) {
    const views::LayoutRecord* layout = views::ObjCurrentLayout();
    HWND control = layout ? LetterBodyControl(layout->currentPage) : nullptr;
    auto* font = reinterpret_cast<FontSpec*>(w);
    if (!control || !font) return 0;
    if ((message & 0xFFFF) == 57) RichTextOps::TextSetFont(s, *font, control);
    else TextGetFont(control, font, nullptr);
    return 1;
}

bool IsTextControl(HWND window) {
    char name[32] = {};
    return window && GetClassNameA(window, name, sizeof name) && std::strcmp(name, kTextControlClass) == 0;
}

// The edit of the letter moves to another page: the chain stays in edit,
// the page's own control takes the keyboard.
bool MoveEditToPage(HWND view, int page) {
    views::ViewInstance* v = views::ObjCurrentView();
    views::LayoutRecord* l = views::ObjCurrentLayout();
    LetterBody* body = LetterBodyBlock();
    if (!v || !l || !body || page < 1 || page > std::min<int>(l->pageCount, kLetterPages) || page == l->currentPage)
        return false;
    body->flags |= kBodyPageSwitch;
    if (HWND editor = v->editWindow) {
        ShowWindow(editor, SW_HIDE);
        RemovePropA(editor, "IsFSObject");
        RemovePropA(editor, "SCL");
    }
    v->editWindow = nullptr;
    v->fieldInEdit = 0;
    views::FormGotoPage(view, static_cast<uint16_t>(page));
    ObjSlot* s = LetterBodyFind(static_cast<uint16_t>(page));
    const bool begun = s && views::ObjSend(s, views::OM_EDIT, 0x1, reinterpret_cast<LPARAM>(v)) != 0;
    body->flags = static_cast<uint16_t>(body->flags & ~kBodyPageSwitch);
    return begun;
}

// A paste is complete: the edit goes on where it ended.
void PasteDone(HWND view) {
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    if (!Tracking().on || !l || !(l->kind & 0x100)) {
        Tracking().on = false;
        return;
    }
    Tracking().on = false;
    const int page = LetterBodyLandingPage(Tracking().position);
    if (page != l->currentPage) MoveEditToPage(view, page);
}

}  // namespace

int LetterBodyLandingPage(int32_t position) {
    int32_t sum = 0;
    for (int page = 1; page <= kLetterPages; ++page) {
        sum += LetterBodyPageTextLength(page);
        if (sum >= position) return page;
    }
    return kLetterPages;
}

bool RichTextNotify(HWND view, HWND control, UINT code) {
    if (!IsTextControl(control)) return false;
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    switch (code) {
        // Scroll requests of an editor at the view's edge.
        case 1792: SendMessageA(view, WM_HSCROLL, SB_PAGELEFT, 0); return true;
        case 1793: SendMessageA(view, WM_VSCROLL, SB_LINEUP, 0); return true;
        case 1794: SendMessageA(view, WM_HSCROLL, SB_PAGERIGHT, 0); return true;
        case 1795: SendMessageA(view, WM_VSCROLL, SB_LINEDOWN, 0); return true;
        case 1798: RichTextErrorCode(); return true;
        case 1800: views::TextOps().RulerRefresh(control); return true;
        case kTextNotifyContentSize: case 1808: RichTextOps::TextEditorSyncObject(control); return true;
        case 1816: case 1817:
            if (!l) return true;
            if (MoveEditToPage(view, l->currentPage + (code == 1816 ? 1 : -1)))
                SendMessageA(view, WM_VSCROLL, code == 1816 ? SB_TOP : SB_BOTTOM, 0);
            return true;
        case kTextNotifyPastedLength:
            if (Tracking().on && l && (l->kind & 0x100))
                Tracking().position += static_cast<int32_t>(SendMessageA(control, kTextGetPasted, 0, 0));
            return true;
        case kTextNotifyPasteDone: PasteDone(view); return true;
        case 1826: case 1827:
            // While set, a request to end the object's edit leaves it open.
            if (HWND main = app::App().mainWindow) {
                if (code == 1826) SetPropA(main, app::PropName(app::kAtomKeepEdits), app::PropValue(1));
                else RemovePropA(main, app::PropName(app::kAtomKeepEdits));
            }
            return true;
        default: return false;
    }
}

namespace {

// The controls' streams joined: the controls that hold text (the first
// always), each later one after a line feed.
std::vector<uint8_t> ChainStream(const LetterBody* body) {
    if (!body || !body->controls[0]) return {};
    rtext::TextDocument whole;
    bool first = true;
    for (HWND c : body->controls) {
        if (!c || (!first && TextLength(c) == 0)) continue;
        const std::vector<uint8_t> stream = StreamOf(c);
        rtext::TextDocument page;
        if (!rtext::ReadStream(stream.data(), stream.size(), &page)) return {};
        if (!first) rtext::ReplaceRange(&whole, whole.Length(), whole.Length(), "\n", rtext::CharFormat{});
        rtext::ReplaceRangeWith(&whole, whole.Length(), whole.Length(), page, true);
        first = false;
    }
    return rtext::WriteStream(whole);
}

}  // namespace

std::vector<uint8_t> LetterBodyChainStream() {
    HWND first = LetterBodyControl(1);
    if (!first) return {};
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(first, kTextGetStreamSize, 1, 0)));
    if (stream.empty() || static_cast<size_t>(SendMessageA(first, kTextGetStream, 1, reinterpret_cast<LPARAM>(stream.data()))) != stream.size())
        return {};
    return stream;
}

LetterBody* LetterBodyOf(const ObjSlot* s) {
    if (!IsLetterBody(s) || !s->typeWords[0]) return nullptr;
    auto it = Bodies().find(s->typeWords[0]);
    return it == Bodies().end() ? nullptr : it->second.get();
}

ObjSlot* LetterBodyFind(uint16_t page) {
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    const views::LayoutPageEntry* p = l ? PageEntry(*l, page) : nullptr;
    if (!p) return nullptr;
    uint32_t steps = 0;   // the bound keeps a damaged chain from looping
    for (uint16_t i = p->firstObject; i && i < p->capacity && steps++ < views::kMaxPageObjects; i = p->objects[i].next)
        if (IsLetterBody(&p->objects[i])) return &p->objects[i];
    return nullptr;
}

LetterBody* LetterBodyBlock() { return LetterBodyOf(LetterBodyFind(1)); }

HWND LetterBodyControl(int page) {
    LetterBody* body = LetterBodyBlock();
    return body && page >= 1 && page <= kLetterControls ? body->controls[page - 1] : nullptr;
}

int32_t LetterBodyPageTextLength(int index) {
    auto length = [](HWND c) { return c ? static_cast<int32_t>(SendMessageA(c, WM_GETTEXTLENGTH, 0, 0)) : 0; };
    if (index >= 1 && index <= kLetterControls) return length(LetterBodyControl(index));
    if (index != 0) return 0;
    int32_t sum = 1;
    for (int k = 1; k <= kLetterControls; ++k) sum += length(LetterBodyControl(k));
    return sum;
}

bool FormPageExists(int n) {
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    if (!l || (l->kind & kKindLetterPages) != kKindLetterPages) return true;
    if (n < 1 || n > l->pageCount) return false;
    const ObjSlot* here = LetterBodyFind(l->currentPage);
    if (n == 1) return !here || here->typeData || LetterBodyPageTextLength(1) > 0;
    return here && LetterBodyPageTextLength(n) > 0;
}

int FormPageCount() {
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    const int pages = l ? l->pageCount : 0;
    int n = 0;
    while (n < pages && FormPageExists(n + 1)) ++n;
    return n;
}

intptr_t RichTextObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case views::OM_CREATE: return Create(s, message, w, l);
        case views::OM_DESTROY:
            FreeBody(s);
            return views::TextObjProc(s, message, w, l);
        case views::OM_HANDLES: return 1;
        case views::OM_SETRECT: return SetRectOnEveryPage(s, message, w, l);
        case 18: return Rezoom(s, w);
        case 57: case 74: return FontThroughControl(s, message, w);
        case views::OM_PAINT: return Paint(s, w, l);
        case views::OM_EDIT: return Edit(s, w, l);
        case views::OM_FOCUSOUT: case 24: case 86: case 93: return ThroughControl(s, message, w, l);
        case views::OM_GETTYPE: return views::kObjRichText;
        case views::OM_READ: return Read(s, w, l);
        case views::OM_WRITE:
            if (!views::TypeBlockWrite(s->typeData)) return 0;
            return views::ObjDefaultProc(s, message, w, l) ? 1 : 0;
        case views::OM_WRITESIZE:
            return views::ObjDefaultProc(s, message, w, l) + views::TypeBlockWriteSize(s->typeData);
        case views::OM_ISTRANSPARENT: return 0;
        case views::OM_LOAD: {
            const intptr_t result = views::TextObjProc(s, message, w, l);
            s->typeWords[0] = 0;
            if (result) LetterBodyInit(s);
            return result;
        }
        default: return views::TextObjProc(s, message, w, l);
    }
}

}  // namespace objects
