#include "flow_menu.h"

#include <cstring>

#include "document_records.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "platform/vorlo_client.h"
#include "platform/win_memory.h"
#include "platform/win_menus.h"

namespace app {

namespace {

constexpr uint32_t kDocServed = 0x1000;
constexpr int kServingClientKind = 2;
// The exchange record's flow-list block: the flow count and the client's
// handle of the list.
constexpr size_t kFlowBlockMinimum = 330, kFlowCountAt = 316, kFlowListAt = 318;
// The client's flow list: 138-byte entries after a 6-byte head, each a
// name within its first 128 bytes and a flag byte (bit 0: hidden).
constexpr size_t kFlowListHead = 6, kFlowEntrySize = 138, kFlowNameRoom = 128;
constexpr uint8_t kFlowHidden = 0x01;
constexpr uint16_t kToSystemText = 1;
constexpr uint16_t kItemTextRoom = 80;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The flow's name in the system's code page; the client's own text when it
// has no such form (cut to the item's room).
void ItemText(const vorlo::ProcedureTable* table, const uint8_t* entry, char (&text)[kItemTextRoom]) {
    const char* name = reinterpret_cast<const char*>(entry);
    const auto length = static_cast<uint16_t>(strnlen(name, kFlowNameRoom));
    auto convert = vorlo::Entry<vorlo::ConvertTextFn>(table, vorlo::kSlotConvertText);
    const uint16_t placed = convert ? convert(kToSystemText, name, length, text, kItemTextRoom) : 0xFFFF;
    if (placed < kItemTextRoom) {
        text[placed] = '\0';
        return;
    }
    const size_t kept = length < kItemTextRoom - 1 ? length : kItemTextRoom - 1;
    std::memcpy(text, name, kept);
    text[kept] = '\0';
}

void AppendFlows(HMENU menu, const vorlo::ProcedureTable* table, const uint8_t* list, uint16_t count) {
    const int n = count < kFlowMenuMaxItems ? count : kFlowMenuMaxItems;
    for (int i = 0; i < n; ++i) {
        const uint8_t* entry = list + kFlowListHead + kFlowEntrySize * static_cast<size_t>(i);
        if (entry[kFlowNameRoom] & kFlowHidden) continue;  // its command id stays unused
        char text[kItemTextRoom];
        ItemText(table, entry, text);
        AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(kFlowMenuFirstCommand + i), text);
    }
}

}  // namespace

HMENU DocInfoBuildFlowMenu(DocumentRecord* document) {
    if (!document || !(document->flags & kDocServed)) return nullptr;
    FilesServices* files = Neighbour().files;
    const vorlo::ProcedureTable* table = files ? files->GroupwareProcedureTable() : nullptr;
    if (!table) return nullptr;
    void* item = OleFindServerItem(document);
    HGLOBAL block = item ? files->DocInfoFlowListBlock(item) : nullptr;
    if (!block || files->GroupwareClientKind() != kServingClientKind || GlobalSize(block) < kFlowBlockMinimum)
        return nullptr;
    const auto* head = static_cast<const uint8_t*>(GlobalLock(block));
    if (!head) return nullptr;
    const uint16_t count = ReadU16(head + kFlowCountAt);
    const vorlo::Handle list = ReadU32(head + kFlowListAt);
    HMENU menu = count && list ? CreatePopupMenu() : nullptr;
    if (!menu) {
        GlobalUnlock(block);
        return nullptr;
    }
    auto lock = vorlo::Entry<vorlo::MemLockFn>(table, vorlo::kSlotMemLock);
    const auto* flows = static_cast<const uint8_t*>(lock ? lock(list) : nullptr);
    if (flows) {
        AppendFlows(menu, table, flows, count);
        if (auto unlock = vorlo::Entry<vorlo::MemUnlockFn>(table, vorlo::kSlotMemUnlock)) unlock(list);
    }
    GlobalUnlock(block);
    return menu;
}

}  // namespace app
