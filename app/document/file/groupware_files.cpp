/*
 * Keeps one process-wide link to the groupware client: two library handles, the procedure table
 * that the thunk library fills, and the version found in that table. VorloLoadClient builds the
 * link through a replaceable loader system and VorloUnloadClient takes it down. The status box and
 * the flow entry lookup call the client through the table and cope with its absence. A failed load
 * leaves a mark that blocks further attempts until VorloSetLoaderSystem clears it.
 */
#include "groupware_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "document_records.h"
#include "message_box.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace docfile {

namespace {

constexpr uint32_t kDocServed = 0x1000;
constexpr int kServingVersion = 2;
// The exchange block: the flow count and the client's handle of the
// entries; 138-byte entries after a 6-byte head, the first four bytes of
// an entry its value.
constexpr size_t kBlockMinimum = 330, kCountAt = 316, kEntriesAt = 318;
constexpr size_t kEntriesHead = 6, kEntrySize = 138;

// Marks a load that was tried and failed, as distinct from null, which means not loaded. It is no
// real handle, so Loaded must be asked before a handle is freed.
HMODULE const kFailed = reinterpret_cast<HMODULE>(static_cast<intptr_t>(-1));

// The table is set only by a successful load. It comes from calloc and so goes back through
// std::free.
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

std::unique_ptr<vorloload::LoaderSystem>& LoaderSlot() {
    static std::unique_ptr<vorloload::LoaderSystem> loader = std::make_unique<ProgramLoaderSystem>();
    return loader;
}

vorloload::LoaderSystem& Loader() { return *LoaderSlot(); }

// Built byte by byte, low byte first, so the offset needs no alignment: bytes 34 12 (hex) give
// 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::string ProgramLoaderSystem::ThunkSetting() {
    // Without the key's name in the language bundle there is no setting to
    // read (and nothing to report while the client is being looked for).
    char key[80] = {};
    if (LoadStringA(app::App().resources, IDS_KEY_GROUPWARE, key, sizeof key) <= 0) return {};
    char text[vorloload::kThunkListLimit + 1] = {};
    app::RegGetStringNamed(IDS_KEY_GROUPWARE, "ThunkDllList", "", text, sizeof text);
    return text;
}

int VorloLoadClient() {
    ClientLink& l = Link();
    if (l.thunk == kFailed) return 0;
    if (l.table) return 1;
    vorloload::LoaderSystem& sys = Loader();
    const std::string list = vorloload::BuildThunkList(sys.ThunkSetting(), vorloload::kDefaultThunks);
    // A client found nowhere does not stop the loading: the thunk library
    // says whether it can work.
    if (!Loaded(l.client)) l.client = vorloload::FindClientLibrary(sys);
    const vorloload::ThunkChoice thunk = vorloload::LoadThunkLibrary(sys, list);
    // Zeroed, so slots that the thunk library does not fill stay null.
    auto* table =
        thunk.entry ? static_cast<vorlo::ProcedureTable*>(std::calloc(1, sizeof(vorlo::ProcedureTable))) : nullptr;
    // The table is null when there is no entry procedure, so the first test also guards the call.
    // A nonzero result from the entry means failure.
    if (!table || thunk.entry(table) != 0) {
        std::free(table);
        if (Loaded(thunk.module)) sys.Free(thunk.module);
        if (Loaded(l.client)) sys.Free(l.client);
        l.thunk = l.client = kFailed;
        return 0;
    }
    l.thunk = thunk.module;
    l.table = table;
    // Entry 0 holds a number and not a procedure address.
    l.version = static_cast<int>(reinterpret_cast<uintptr_t>(table->entries[0]));
    return 1;
}

void VorloSetLoaderSystem(std::unique_ptr<vorloload::LoaderSystem> system) {
    // Must run before the slot changes, so that the libraries are freed by the system that loaded
    // them. It leaves a failure mark in place, hence the explicit reset below.
    VorloUnloadClient();
    LoaderSlot() = system ? std::move(system) : std::make_unique<ProgramLoaderSystem>();
    Link().thunk = Link().client = nullptr;
}

int VorloShowStatus(uint32_t status) {
    if ((status & 0xFFFF) == 0) return 0;
    char text[256] = {};
    const vorlo::ProcedureTable* table = VorloTable();
    auto statusText = table ? vorlo::Entry<vorlo::StatusTextFn>(table, vorlo::kSlotStatusText) : nullptr;
    // The text is asked for by the low 14 bits only, so 0x4123 looks up 0x0123. Without a table or
    // the slot the box still appears, with an empty text.
    if (statusText) {
        const uint16_t n = statusText(static_cast<vorlo::Status>(status & 0x3FFF), text, sizeof text - 1);
        // The returned length is not relied on: 300 would be cut to 255, the last byte of the
        // buffer.
        text[std::min<size_t>(n, sizeof text - 1)] = '\0';
    }
    const std::string caption = app::UtilLoadText(IDS_PRODUCT_TITLE);
    app::DlgMessageBox(GetFocus(), text, caption.c_str(), MB_OK | MB_ICONINFORMATION, 0);
    return 1;
}

void VorloUnloadClient() {
    ClientLink& l = Link();
    vorloload::LoaderSystem& sys = Loader();
    if (Loaded(l.thunk)) sys.Free(l.thunk);
    if (Loaded(l.client)) sys.Free(l.client);
    if (Loaded(l.thunk)) l.thunk = nullptr;
    if (Loaded(l.client)) l.client = nullptr;
    // A pointer obtained from VorloTable earlier is dangling from here on.
    std::free(l.table);
    l.table = nullptr;
    l.version = 0;
}

const vorlo::ProcedureTable* VorloTable() { return Link().table; }

int VorloClientVersion() { return Link().table ? Link().version : 0; }

int DocInfoGetFlowEntry(DocumentRecord* document, int index, uint32_t* value) {
    // Cleared first, so each early return leaves 0 behind. A null value only asks whether the
    // entry exists.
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
    // The index counts from 0, so a count of 3 admits 0 to 2; negative ones were turned away
    // above.
    if (U16(head + kCountAt) > index && entries && lock) {
        if (const auto* list = static_cast<const uint8_t*>(lock(entries))) {
            // Entry 2 starts at 6 + 138 * 2 = 282.
            if (value) *value = U32(list + kEntriesHead + kEntrySize * static_cast<size_t>(index));
            if (unlock) unlock(entries);
            found = 1;
        }
    }
    GlobalUnlock(block);
    return found;
}

}  // namespace docfile
