#include "text_walk_design.h"

#include <string>
#include <vector>

#include "browse_state.h"
#include "design/selection.h"
#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "shapes/text_operations.h"
#include "view_context.h"

namespace browse {

namespace {

using files::WalkText;

// Object messages of a text object's text: 87 reads it, 88 replaces a range.
constexpr UINT kMsgGetText = 87, kMsgPutText = 88;

bool IsTextObject(views::ObjSlot* s) {
    if (!s || !s->proc) return false;
    const intptr_t type = views::ObjSend(s, views::OM_GETTYPE);
    return type == views::kObjText || type == views::kObjRichText;
}

// The text object being edited (its index), 0 when none.
uint16_t TextObjectInEdit(const views::ViewInstance* v, views::LayoutRecord* l) {
    if (!v || !l || !l->current.objects || !v->fieldInEdit || !v->editWindow) return 0;
    if (v->fieldInEdit >= l->current.capacity) return 0;
    return IsTextObject(&l->current.objects[v->fieldInEdit]) ? v->fieldInEdit : 0;
}

// The selected text objects of the current page from the bottom of the
// object list (its first object) up.
std::vector<uint16_t> SelectedTextObjects(views::LayoutRecord* l) {
    std::vector<uint16_t> out;
    if (!l || !l->current.objects) return out;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        views::ObjSlot* s = &l->current.objects[i];
        if (s->selected && IsTextObject(s)) out.push_back(i);
        if (out.size() > l->current.capacity) break;   // a damaged chain ends the walk
    }
    return out;
}

// The selection saved with a text after [start, end) became `length`
// characters: one beginning after the range moves by the change, one
// holding the range grows or shrinks with it.
void SelectionFollows(WalkText* text, int start, int end, int length) {
    const int change = length - (end - start);
    if (text->selStart >= end) {
        text->selStart += change;
        text->selEnd += change;
    } else if (text->selStart <= start && text->selEnd >= end) {
        text->selEnd += change;
    }
}

class DesignTextWalk : public files::TextWalk {
public:
    explicit DesignTextWalk(uint16_t inEdit) : inEdit_(inEdit) {}

    void Run(const std::function<bool(WalkText&)>& visit) override {
        views::LayoutRecord* l = CurrentLayout();
        const std::vector<uint16_t> items = inEdit_ ? std::vector<uint16_t>{inEdit_} : SelectedTextObjects(l);
        for (uint16_t index : items) {
            views::ObjSlot* s = Slot(index);
            if (!s) continue;
            views::TextRequest request = Request(index);
            if (!views::ObjSend(s, kMsgGetText, 0, reinterpret_cast<LPARAM>(&request)) || !request.text) continue;
            WalkText text;
            if (const char* p = static_cast<const char*>(GlobalLock(request.text))) {
                text.text = p;
                GlobalUnlock(request.text);
            }
            GlobalFree(request.text);
            if (index == inEdit_) {
                text.selStart = request.selStart;
                text.selEnd = request.selEnd;
            }
            current_ = index;
            const bool goOn = visit(text);
            current_ = 0;
            if (!goOn) break;
        }
        // Objects changed outside an editor are drawn again.
        if (changed_) {
            if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
        }
    }

    bool Replace(WalkText& text, int start, int end, const std::string& with) override {
        views::ObjSlot* s = Slot(current_);
        if (!s || start < 0 || end < start || static_cast<size_t>(end) > text.text.size()) return false;
        // The object's text messages count in 16 bits.
        if (text.text.size() - static_cast<size_t>(end - start) + with.size() >= views::kTextRangeEnd) return false;
        views::TextRequest request = Request(current_);
        request.replacement = with.c_str();
        request.newLength = static_cast<uint16_t>(with.size());
        request.rangeStart = static_cast<uint16_t>(start);
        request.rangeEnd = static_cast<uint16_t>(end);
        request.oldLength = static_cast<uint16_t>(end - start);
        if (!views::ObjSend(s, kMsgPutText, 0, reinterpret_cast<LPARAM>(&request))) return false;
        text.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
        SelectionFollows(&text, start, end, static_cast<int>(with.size()));
        changed_ = true;
        return true;
    }

    // A match in the text being edited is selected there. A selected object
    // outside an editor is already marked by its handles.
    void ShowMatch(WalkText&, int start, int end) override {
        views::ViewInstance* v = CurrentInstance();
        if (!v || !current_) return;
        if (current_ == inEdit_ && v->editWindow) {
            SendMessageA(v->editWindow, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
            SendMessageA(v->editWindow, EM_SCROLLCARET, 0, 0);
            UpdateWindow(v->editWindow);
        }
    }

private:
    views::ObjSlot* Slot(uint16_t index) const {
        views::LayoutRecord* l = CurrentLayout();
        if (!index || !l || !l->current.objects || index >= l->current.capacity) return nullptr;
        return &l->current.objects[index];
    }

    views::TextRequest Request(uint16_t index) const {
        views::TextRequest request;
        request.edit = index == inEdit_ ? CurrentInstance() : nullptr;
        request.objectIndex = index;
        return request;
    }

    uint16_t inEdit_ = 0;
    uint16_t current_ = 0;
    bool changed_ = false;
};

}  // namespace

std::unique_ptr<files::TextWalk> BeginDesignWalk(uint32_t flags) {
    views::ViewInstance* v = CurrentInstance();
    views::LayoutRecord* l = CurrentLayout();
    if (!v || !l || !(v->mode & views::kViewModeDesign)) return nullptr;
    const uint16_t inEdit = TextObjectInEdit(v, l);
    if (!inEdit && SelectedTextObjects(l).empty()) return nullptr;
    auto walk = std::make_unique<DesignTextWalk>(inEdit);
    walk->flags = flags | files::kWalkDesignMode;
    walk->scope = inEdit ? files::kScopeField : files::kScopeSelection;
    walk->offered = inEdit ? 0x1 : 0x8;
    return walk;
}

}  // namespace browse
