#include "text_walk_browse.h"

#include <memory>
#include <vector>

#include "browse_state.h"
#include "current_record.h"
#include "field_values.h"
#include "fieldedit/field_edit.h"
#include "layout/view_instance.h"
#include "objects/obj_slots.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "rec_pos.h"
#include "record_commands.h"
#include "table_helpers.h"
#include "text_walk.h"
#include "text_walk_design.h"
#include "view_context.h"

namespace browse {

namespace {

using files::WalkText;

// Whether a field object holds words: its field is a text or memo field.
bool HoldsText(views::ObjSlot* s) {
    DocumentRecord* doc = app::CurrentView().document;
    const uint32_t field = views::FieldEditTargetOf(s, 0).fieldId;
    const uint32_t type = doc ? schema::FldGetType(doc, field) : 0xFFFF;
    return type == schema::kTypeText || type == schema::kTypeMemo;
}

// The field objects of the current page that hold text, the one in edit
// first.
std::vector<views::ObjSlot*> TextFields(int scope) {
    std::vector<views::ObjSlot*> out;
    views::ObjSlot* inEdit = FieldInEditSlot();
    if (inEdit && HoldsText(inEdit)) out.push_back(inEdit);
    if (scope == files::kScopeField) return out;
    views::LayoutRecord* l = CurrentLayout();
    if (!l || !l->current.objects) return out;
    for (uint16_t i = 1; i < l->current.capacity; ++i) {
        views::ObjSlot* s = &l->current.objects[i];
        if (s == inEdit || !s->proc || views::ObjSend(s, views::OM_GETTYPE) != views::kObjField) continue;
        if (HoldsText(s)) out.push_back(s);
    }
    return out;
}

views::FieldTextOperation Operation() {
    views::FieldTextOperation op;
    op.state = CurrentInstance();
    op.row = CurrentRow();
    return op;
}

class BrowseTextWalk : public files::TextWalk {
public:
    void Run(const std::function<bool(WalkText&)>& visit) override {
        bool changedStored = false;
        for (views::ObjSlot* s : TextFields(scope)) {
            views::FieldTextOperation op = Operation();
            if (!views::ObjSend(s, views::kMsgTextForSearch, 0, reinterpret_cast<LPARAM>(&op)) || !op.text) continue;
            WalkText text;
            if (const char* p = static_cast<const char*>(GlobalLock(op.text))) {
                text.text.assign(p, op.textLengthPlusOne ? op.textLengthPlusOne - 1 : 0);
                GlobalUnlock(op.text);
            }
            GlobalFree(op.text);
            text.selStart = op.liveEdit ? op.selStart : 0;
            text.selEnd = op.liveEdit ? op.selEnd : 0;
            current_ = s;
            replaced_ = false;
            const bool goOn = visit(text);
            changedStored = changedStored || (replaced_ && !op.liveEdit);
            if (!goOn || recordDropped_) break;
        }
        current_ = nullptr;
        if (recordDropped_) return;
        // Values changed in the row (not in the edit window) are shown again.
        if (changedStored && CurrentRow())
            SendToFieldObjects(views::OM_RELOADVALUE, kLoadFromRow, reinterpret_cast<LPARAM>(CurrentRow()));
    }

    bool Replace(WalkText& text, int start, int end, const std::string& with) override {
        if (!current_) return false;
        views::FieldTextOperation op = Operation();
        op.replacement = with.c_str();
        op.replacementLength = static_cast<uint32_t>(with.size());
        op.rangeStart = static_cast<uint32_t>(start);
        op.rangeEnd = static_cast<uint32_t>(end);
        if (!views::ObjSend(current_, views::kMsgPutText, 0, reinterpret_cast<LPARAM>(&op))) return false;
        text.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
        replaced_ = true;
        return true;
    }

    // A match in the field being edited is selected there.
    void ShowMatch(WalkText&, int start, int end) override {
        views::ViewInstance* v = CurrentInstance();
        if (current_ && current_ == FieldInEditSlot() && v && v->editWindow) {
            SendMessageA(v->editWindow, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
            UpdateWindow(v->editWindow);
        }
    }

    // A replacement refused: the record's whole edit is given up, as Revert
    // Record gives it up, and the texts left are searched as stored. A new
    // record goes with its edit, and the walk with it: the fields would
    // show another record.
    void ClearTableMarks() override {
        Row* row = CurrentRow();
        const bool newRecord = row && app::RecIsMainNew(row);
        ViewRevertRecord();
        recordDropped_ = newRecord;
    }

private:
    views::ObjSlot* current_ = nullptr;
    bool replaced_ = false;
    bool recordDropped_ = false;
};

std::unique_ptr<files::TextWalk> BeginBrowseWalk(int kind, uint32_t flags) {
    if (kind != files::kWalkBrowse || !CurrentInstance() || !CurrentRow() || TextFields(files::kScopeRecord).empty())
        return nullptr;
    auto walk = std::make_unique<BrowseTextWalk>();
    walk->flags = flags | files::kWalkDataMode;
    const bool inEdit = FieldInEditSlot() != nullptr;
    if (inEdit) walk->flags |= files::kWalkFieldScope;
    walk->scope = inEdit ? files::kScopeField : files::kScopeRecord;
    walk->offered = inEdit ? 0x3 : 0x2;
    return walk;
}

// Browse mode walks records, design mode the texts of its objects.
std::unique_ptr<files::TextWalk> BeginViewWalk(int kind, uint32_t flags) {
    return kind == files::kWalkDesign ? BeginDesignWalk(flags) : BeginBrowseWalk(kind, flags);
}

}  // namespace

void InstallBrowseTextWalk() { files::InstallTextWalkSource(&BeginViewWalk); }

}  // namespace browse
