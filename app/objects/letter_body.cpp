#include "letter_body.h"

#include <memory>
#include <unordered_map>

#include "app_state.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/vlmrchtx.h"
#include "platform/win_user.h"
#include "rich_text_binding.h"
#include "shapes/object_common.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"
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

}  // namespace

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
    if (!l || (l->options & kLayoutOptLetterPages) != kLayoutOptLetterPages) return true;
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
        case views::OM_CREATE: {
            s->typeWords[0] = 0;
            const intptr_t result = views::TextObjProc(s, message, w, l);
            if (!s->typeData) s->typeData = views::TextBlockMake(nullptr);
            LetterBodyInit(s);
            return result;
        }
        case views::OM_DESTROY:
            FreeBody(s);
            return views::TextObjProc(s, message, w, l);
        case views::OM_HANDLES: return 1;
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
