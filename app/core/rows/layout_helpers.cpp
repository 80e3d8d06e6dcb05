/*
 * Operates on the current layout and on the objects of its current page, mostly by sending them
 * messages. Objects are reached through slots numbered from 1, and only the selected part's page
 * is in reach, so work on the whole layout has to switch parts and switch back. The same access
 * serves painting, selection and value lists, while script events go through the views, called
 * directly or queued. Without a current layout the page operations do nothing.
 */
#include "layout_helpers.h"

#include <cstring>

#include "app_state.h"
#include "document_records.h"
#include "pending_services.h"
#include "platform/win_memory.h"
#include "validation.h"
#include "view_context.h"
#include "view_modes.h"

namespace app {

namespace {

constexpr int kKeepFlags = -1;
constexpr uint32_t kLayoutNotified = 0x08;
constexpr uint16_t kTypeField = 13;
constexpr uint16_t kTypeTable = 104;
constexpr LRESULT kObjAnswerBand = 6;
constexpr uint32_t kDisplayBits = 0x300;
constexpr uint32_t kFromValidation = 0x8000;
constexpr int kEventCallAtOnce = 55502;
constexpr size_t kBlockTextSize = 257;

struct TypeProc {
    uint16_t code;
    ObjProcEntry entry;
};

// Listed types get their own procedure and the rest fall back to Default. The two group types
// share one procedure and differ in the flags word, 0 against 2; group, table and field column
// entries overwrite the slot's flags, the others leave them.
constexpr TypeProc kTypeProcs[] = {
    {6, {ObjProcKind::Text, kKeepFlags}},       {7, {ObjProcKind::Rect, kKeepFlags}},
    {8, {ObjProcKind::Ellipse, kKeepFlags}},    {9, {ObjProcKind::RoundRect, kKeepFlags}},
    {10, {ObjProcKind::Line, kKeepFlags}},      {12, {ObjProcKind::Chart, kKeepFlags}},
    {13, {ObjProcKind::Field, kKeepFlags}},     {14, {ObjProcKind::CheckBox, kKeepFlags}},
    {15, {ObjProcKind::PictPlus, kKeepFlags}},  {18, {ObjProcKind::Button, kKeepFlags}},
    {20, {ObjProcKind::PageButton, kKeepFlags}}, {21, {ObjProcKind::RichText, kKeepFlags}},
    {100, {ObjProcKind::Picture, kKeepFlags}},  {101, {ObjProcKind::Ole, kKeepFlags}},
    {102, {ObjProcKind::Group, 0}},             {103, {ObjProcKind::Group, 2}},
    {104, {ObjProcKind::Table, 0}},             {105, {ObjProcKind::FieldColumn, 0}},
    {110, {ObjProcKind::OleCtl, kKeepFlags}},
};

ViewsServices* ViewServices() { return Neighbour().views; }

void* CurrentLayout() { return CurrentView().layout; }

intptr_t SendToObject(ObjSlotData* object, UINT message, WPARAM w, LPARAM l) {
    return object ? Neighbour().objects->ObjProc(object, message, w, l) : 0;
}

// Sends a message to every object of the current page.
void SendToPage(void* layout, UINT message, WPARAM w, LPARAM l) {
    const uint32_t count = ViewServices()->LayoutObjectCount(layout);
    for (uint32_t i = 1; i <= count; ++i) SendToObject(ViewServices()->LayoutObjectSlot(layout, i), message, w, l);
}

// A validation rule's member list in a moveable block: u16 count, u16 item
// size, then the items.
HGLOBAL CopyMembers(const schema::ValueList* members) {
    // Three members of 8 bytes take 4 + 3 * 8 = 28 bytes. The block is returned unlocked and
    // belongs to the caller.
    const uint32_t size = 4u + static_cast<uint32_t>(members->count) * members->itemSize;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* bytes = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(bytes, &members->count, 2);
    std::memcpy(bytes + 2, &members->itemSize, 2);
    // Item i lands at 4 + i * itemSize, so item 2 of 8-byte items starts at byte 20.
    for (uint16_t i = 0; i < members->count; ++i)
        std::memcpy(bytes + 4 + static_cast<size_t>(i) * members->itemSize, schema::ArrStrideItem(members, i),
                    members->itemSize);
    GlobalUnlock(block);
    return block;
}

}  // namespace

ObjProcEntry ObjProcForType(uint16_t typeCode) {
    for (const TypeProc& t : kTypeProcs)
        if (t.code == typeCode) return t.entry;
    return ObjProcEntry{ObjProcKind::Default, kKeepFlags};
}

ObjSlotProc* ObjGetProc(uint16_t typeCode, ObjSlotProc* slot) {
    if (!slot) return nullptr;
    const ObjProcEntry entry = ObjProcForType(typeCode);
    slot->typeData = nullptr;
    slot->proc = entry.proc;
    if (entry.flags != kKeepFlags) slot->flags = static_cast<uint32_t>(entry.flags);
    return slot;
}

void ObjPaint(uint32_t index, LPARAM argument) {
    void* layout = CurrentLayout();
    if (layout) SendToObject(ViewServices()->LayoutObjectSlot(layout, index), kObjMsgPaint, 16, argument);
}

void* LayoutSelectPart(void* layout, int part) {
    if (!layout) return nullptr;
    ViewsServices* views = ViewServices();
    if (part == views->LayoutCurrentPart(layout)) return views->LayoutObjectList(layout);
    return views->LayoutSwitchPart(layout, part);
}

uint32_t LayoutFindObject(const LayoutObjectKey* key) {
    void* layout = CurrentLayout();
    if (!layout) return 0;
    ViewsServices* views = ViewServices();
    const uint32_t count = views->LayoutObjectCount(layout);
    for (uint32_t i = 1; i <= count; ++i) {
        const ObjSlotData* object = views->LayoutObjectSlot(layout, i);
        // Slots without type data are passed over even for a null key, which otherwise matches the
        // first object.
        if (!object || !views->ObjTypeData(object)) continue;
        if (!key || (views->ObjPartCode(object) == key->partCode && views->ObjRecordSource(object) == key->recordSource))
            return i;
    }
    return 0;
}

void LayoutSelectAddObject(uint32_t index) {
    void* layout = CurrentLayout();
    if (!layout) return;
    ViewsServices* views = ViewServices();
    ObjSlotData* object = views->LayoutObjectSlot(layout, index);
    if (!object) return;
    // Header and footer objects of a layout with a fixed header and footer
    // stay out of the selection when they are band objects.
    const uint16_t part = views->ObjPartCode(object);
    if ((views->LayoutFlags(layout) & kLayoutFixedHeader) && (part == 1 || part == 2) &&
        SendToObject(object, kObjMsgType, 0, 0) == kObjAnswerBand)
        return;
    views->LayoutChainSelect(layout, index);
}

void LayoutNotifyObjects(uint32_t flags) {
    void* layout = CurrentLayout();
    if (!layout) return;
    ViewsServices* views = ViewServices();
    // Messages reach only the selected part's page, so each part is selected in turn and the part
    // that was current is selected again at the end.
    const int current = views->LayoutCurrentPart(layout);
    const int parts = views->LayoutPartCount(layout);
    for (int part = 1; part <= parts; ++part) {
        LayoutSelectPart(layout, part);
        SendToPage(layout, kObjMsgNotify, flags, 0);
    }
    // A layout without parts skips the loop and has its page notified as it stands.
    if (parts == 0) SendToPage(layout, kObjMsgNotify, flags, 0);
    LayoutSelectPart(layout, current);
}

void LayoutNotifyObjectsOnce(bool reselect) {
    void* layout = CurrentLayout();
    if (!layout) return;
    ViewsServices* views = ViewServices();
    const uint32_t flags = views->LayoutFlags(layout);
    // The bit lives in the layout's own flags, so the notification runs once per layout for as
    // long as the bit stays set.
    if (flags & kLayoutNotified) return;
    LayoutNotifyObjects(0);
    views->LayoutSetFlags(layout, flags | kLayoutNotified);
    if (reselect && CurrentView().view) LayoutSelectPart(layout, CurrentView().view);
}

void LayoutSetBlockText(void* layout, int part, const char* text, bool copy) {
    char** slot = layout ? ViewServices()->LayoutBlockTextSlot(layout, part) : nullptr;
    if (!slot) return;
    // The slot owns its text and the old string is freed first, so text must not point to it.
    MemFree(*slot);
    *slot = nullptr;
    if (!text) return;
    // Without copy the caller's buffer itself goes into the slot and a later call frees it with
    // MemFree, so it must come from the matching allocator and no longer counts as the caller's.
    if (!copy) {
        *slot = const_cast<char*>(text);
        return;
    }
    auto* owned = static_cast<char*>(MemAllocZeroed(kBlockTextSize));
    // At most 256 characters are kept; the zeroed last byte ends a longer text.
    if (owned) std::strncpy(owned, text, kBlockTextSize - 1);
    *slot = owned;
}

// Looks for values in order: the object's own list, the members of the field's validation rule,
// then the rule's lookup field. The result holds the display bits, with 0x8000 added when the
// members came from the rule. A 0 can mean no value list or merely no display bits, so the outputs
// have to be checked as well. A returned copy of the rule's members belongs to the caller.
uint32_t ObjGetValueList(ObjSlotData* object, ObjValueRange* range, HGLOBAL* list) {
    if (range) *range = ObjValueRange{};
    if (list) *list = nullptr;
    if (!object) return 0;
    ViewsServices* views = ViewServices();
    if (views->ObjTypeCode(object) == kTypeTable) {
        // A table object answers for its current field object.
        if (SendToObject(object, kObjMsgType, 0, 0) == 0) return 0;
        object = reinterpret_cast<ObjSlotData*>(SendToObject(object, kObjMsgCurrentField, 0x4000, 0));
        if (!object) return 0;
    }
    if (views->ObjTypeCode(object) != kTypeField) return 0;
    const uint32_t display = views->ObjFlags(object) & kDisplayBits;
    uint32_t own[4] = {kNoValue, kNoValue, kNoValue, kNoValue};
    HGLOBAL ownList = nullptr;
    if (views->ObjOwnValueList(object, own, &ownList)) {
        if (range) std::memcpy(range->words, own, sizeof own);
        if (list) *list = ownList;
        return display;
    }
    const FieldRecord* field = FldGetById(CurrentView().document, views->ObjRecordSource(object));
    const auto* rule = field ? static_cast<const schema::ValidationRecord*>(field->validation) : nullptr;
    if (!rule) return 0;
    if (rule->members && rule->members->count) {
        // The copy is made even when list is null, because a failed copy changes the answer to 0;
        // an unwanted one is freed at once.
        HGLOBAL copy = CopyMembers(rule->members);
        if (!copy) return 0;
        if (list) *list = copy;
        else GlobalFree(copy);
        return kFromValidation | display;
    }
    if (rule->lookupField != kNoValue && rule->lookupField != 0 && range) range->words[0] = rule->lookupField;
    return display;
}

// The answer is 0 on each path, so a caller does not learn whether a handler ran.
int ScrRaiseObjectEvent(void* scriptObject, DocumentRecord* doc, uint32_t objectKey, void* target, int event,
                        int argCount, const void* args) {
    ScriptHostServices* script = Neighbour().script;
    // Nothing reaches a document shown in place while its item is busy.
    if (void* item = doc ? script->ServerItemOf(doc) : nullptr)
        if (script->ContainerShownInPlace(item) && ViewServices()->ScrServerItemBusy(item)) return 0;
    ViewsServices* views = ViewServices();
    const void* view = CurrentView().view;
    // With a key and a view outside find mode the object's handler decides, and target is not
    // looked at. In find mode, without a view or with key 0, the event goes out only when a target
    // was given.
    if (objectKey && view && !(views->ViewModeWord(view) & kModeFind)) {
        if (views->ScrObjectHasHandler(objectKey, event)) {
            if (event == kEventCallAtOnce) views->ScrCallEvent(scriptObject, objectKey, event, argCount, args);
            else views->ScrQueueEvent(objectKey, event, argCount, args);
        }
        return 0;
    }
    if (target) views->ScrCallEvent(scriptObject, objectKey, event, argCount, args);
    return 0;
}

int ScrRaiseObjectEvent3(uint32_t objectKey, int event, int a, int b, int c) {
    const int32_t block[4] = {3, a, b, c};  // argument type 3: three integers
    DocumentRecord* doc = CurrentView().document;
    // The null target means the event is dropped in find mode, without a view or for key 0.
    return ScrRaiseObjectEvent(doc ? doc->scriptObject : nullptr, doc, objectKey, nullptr, event, 3, block);
}

}  // namespace app
