#include "field_text_objects.h"

#include <cstring>
#include <string>

#include "editing.h"
#include "expr_types.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"

namespace rows {

namespace {

bool IsMemoField(uint32_t fieldId) {
    const FieldRecord* f = schema::FldGetById(app::CurrentView().document, fieldId);
    return f && (f->dataType & 0xFFFF) == kValueMemo;
}

class FieldTextObjects : public app::ObjectsServices {
public:
    HGLOBAL FldGetTextHandle(uint32_t fieldId, void* row, uint32_t* length) override {
        return FieldMemoTextBlock(fieldId, row, length);
    }
};

}  // namespace

HGLOBAL FieldMemoTextBlock(uint32_t fieldId, void* row, uint32_t* length) {
    if (length) *length = 0;
    if (!row || app::CurrentInFindMode() || !IsMemoField(fieldId)) return nullptr;
    std::string text;
    if (!editing::RowGetLongText(static_cast<editing::Row*>(row), fieldId, &text)) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    auto* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (length) *length = static_cast<uint32_t>(text.size());
    return block;
}

void InstallFieldTextObjects() {
    static FieldTextObjects objects;
    app::Neighbours n = app::Neighbour();
    n.objects = &objects;
    app::InstallNeighbours(n);
}

}  // namespace rows
