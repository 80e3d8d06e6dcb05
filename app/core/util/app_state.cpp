/*
 * Holds the program-wide state in function-local statics, each built on first use, so the order in
 * which source files are initialised does not matter. It also wraps the shared memory pool and
 * keeps the atoms that name window properties.
 */
#include "app_state.h"

#include <cstring>

#include "neighbour_rows.h"
#include "platform/mempool.h"
#include "platform/win_user.h"

namespace app {

AppState& App() {
    static AppState state;
    return state;
}

int& FormDialogFlag() {
    static int flag = 0;
    return flag;
}

HWND& FormDialogViewWindow() {
    static HWND window = nullptr;
    return window;
}

namespace {
LastRecordTestFn& LastRecordTestSlot() {
    static LastRecordTestFn test = nullptr;
    return test;
}
}  // namespace

void SetLastRecordTest(LastRecordTestFn test) { LastRecordTestSlot() = test; }
LastRecordTestFn InstalledLastRecordTest() { return LastRecordTestSlot(); }

namespace {
MEM_POOL Pool() {
    static MEM_POOL pool = MemPoolInit(0);
    return pool;
}
}  // namespace

void* MemAllocZeroed(size_t n) {
    MEM_POOL pool = Pool();
    if (!pool) return nullptr;
    void* block = MemAllocPtr(pool, n, 0);
    if (block) std::memset(block, 0, n);
    return block;
}

void MemFree(void* block) {
    if (block) MemFreePtr(block);
}

PropAtomTable* AppAddPropAtoms() {
    auto* table = static_cast<PropAtomTable*>(MemAllocZeroed(sizeof(PropAtomTable)));
    if (!table) return nullptr;
    for (int i = 0; i < kPropAtomCount; ++i) table->atoms[i] = GlobalAddAtomA(MAKEINTATOM(i + 1));
    return table;
}

void AppDeleteAtoms(PropAtomTable* table) {
    if (!table) return;
    for (ATOM a : table->atoms) GlobalDeleteAtom(a);
    MemFree(table);
}

LPCSTR PropName(int position) {
    const PropAtomTable* table = App().atoms;
    // Integer atoms keep their number when added, so both branches agree: position 4 is atom 5
    // with or without the table. With a table, the position must be below kPropAtomCount.
    const ATOM atom = table ? table->atoms[position] : static_cast<ATOM>(position + 1);
    return MAKEINTATOM(atom);
}

}  // namespace app
