#include "groupware_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document_records.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"

namespace docfile {

namespace {

constexpr const char* kClientLibrary = "nVorlo.dll";
constexpr const char* kThunkList = "vrthx40.dll;vrthx3x.dll";
constexpr const char* kThunkEntry = "GetVorloProcsInternal";
constexpr uint32_t kDocServed = 0x1000;
constexpr int kServingVersion = 2;
// The exchange block: the flow count and the client's handle of the
// entries; 138-byte entries after a 6-byte head, the first four bytes of
// an entry its value.
constexpr size_t kBlockMinimum = 330, kCountAt = 316, kEntriesAt = 318;
constexpr size_t kEntriesHead = 6, kEntrySize = 138;

HMODULE const kFailed = reinterpret_cast<HMODULE>(static_cast<intptr_t>(-1));

struct ClientLink {
    HMODULE client = nullptr;
    HMODULE thunk = nullptr;
    vorlo::ProcedureTable* table = nullptr;
    int version = 0;
};

ClientLink& Link() {
    static ClientLink link;
    return link;
}

bool Loaded(HMODULE m) { return m && m != kFailed; }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int VorloLoadClient() {
    ClientLink& l = Link();
    if (l.thunk == kFailed) return 0;
    if (l.table) return 1;
    // A client found nowhere does not stop the loading: the thunk library
    // says whether it can work.
    if (!Loaded(l.client)) l.client = LoadLibraryA(kClientLibrary);
    using GetProcs = int (*)(vorlo::ProcedureTable*);
    GetProcs fill = nullptr;
    const std::string list = kThunkList;
    for (size_t at = 0; at <= list.size() && !fill;) {
        const size_t end = std::min(list.find(';', at), list.size());
        const std::string name = list.substr(at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        HMODULE thunk = LoadLibraryA(name.c_str());
        if (!thunk) continue;
        fill = reinterpret_cast<GetProcs>(GetProcAddress(thunk, kThunkEntry));
        if (fill) l.thunk = thunk;
        else FreeLibrary(thunk);
    }
    auto* table = fill ? static_cast<vorlo::ProcedureTable*>(std::calloc(1, sizeof(vorlo::ProcedureTable))) : nullptr;
    if (!table || fill(table) != 0) {
        std::free(table);
        if (Loaded(l.thunk)) FreeLibrary(l.thunk);
        l.thunk = kFailed;
        return 0;
    }
    l.table = table;
    l.version = static_cast<int>(reinterpret_cast<uintptr_t>(table->entries[0]));
    return 1;
}

void VorloUnloadClient() {
    ClientLink& l = Link();
    if (Loaded(l.thunk)) FreeLibrary(l.thunk);
    if (Loaded(l.client)) FreeLibrary(l.client);
    if (Loaded(l.thunk)) l.thunk = nullptr;
    if (Loaded(l.client)) l.client = nullptr;
    std::free(l.table);
    l.table = nullptr;
    l.version = 0;
}

const vorlo::ProcedureTable* VorloTable() { return Link().table; }

int VorloClientVersion() { return Link().table ? Link().version : 0; }

int DocInfoGetFlowEntry(DocumentRecord* document, int index, uint32_t* value) {
    if (value) *value = 0;
    const vorlo::ProcedureTable* table = VorloTable();
    if (!document || !(document->flags & kDocServed) || !table || VorloClientVersion() != kServingVersion) return 0;
    void* item = app::OleFindServerItem(document);
    HGLOBAL block = item ? app::Neighbour().script->ServerItemExchangeBlock(item) : nullptr;
    if (!block || GlobalSize(block) < kBlockMinimum || index < 0) return 0;
    const auto* head = static_cast<const uint8_t*>(GlobalLock(block));
    if (!head) return 0;
    int found = 0;
    const vorlo::Handle entries = U32(head + kEntriesAt);
    auto lock = vorlo::Entry<vorlo::MemLockFn>(table, vorlo::kSlotMemLock);
    auto unlock = vorlo::Entry<vorlo::MemUnlockFn>(table, vorlo::kSlotMemUnlock);
    if (U16(head + kCountAt) > index && entries && lock) {
        if (const auto* list = static_cast<const uint8_t*>(lock(entries))) {
            if (value) *value = U32(list + kEntriesHead + kEntrySize * static_cast<size_t>(index));
            if (unlock) unlock(entries);
            found = 1;
        }
    }
    GlobalUnlock(block);
    return found;
}

}  // namespace docfile
