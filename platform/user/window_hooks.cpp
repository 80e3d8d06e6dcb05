// Hook chains. Each hook has an id; a chain is the list of ids for one hook
// type, newest first, so CallNextHookEx finds the hook after the caller's.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win_error.h"
#include "platform/win_hooks.h"
#include "platform/win_system.h"

namespace {

// One installed hook as the table keeps it. Callers hold only its id, dressed up as an HHOOK, so a
// handle whose hook is gone fails a lookup instead of pointing at freed memory.
struct Hook {
    int type;
    HOOKPROC proc;
    DWORD thread;  // 0: every thread
};

// Both maps change together under the lock: each id in a chain has an entry in byId, which is why
// NextFor can use at(). Ids start at 1 because id 0 would turn into a null HHOOK, the failure
// result of SetWindowsHookExA.
struct Hooks {
    std::mutex lock;
    uint32_t nextId = 1;
    std::map<uint32_t, Hook> byId;
    std::map<int, std::vector<uint32_t>> chains;  // newest first
};

Hooks& HookTable() {
    static Hooks table;
    return table;
}

bool KnownType(int type) {
    switch (type) {
    case WH_MSGFILTER: case WH_KEYBOARD: case WH_GETMESSAGE: case WH_CALLWNDPROC: case WH_CBT: case WH_SYSMSGFILTER:
    case WH_MOUSE: case WH_FOREGROUNDIDLE: case WH_CALLWNDPROCRET:
        return true;
    default: return false;
    }
}

uint32_t IdOf(HHOOK hook) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hook)); }
HHOOK HandleOf(uint32_t id) { return reinterpret_cast<HHOOK>(static_cast<uintptr_t>(id)); }

// The first hook of the chain after position `from` that runs on this thread.
bool NextFor(int type, size_t from, uint32_t& id, HOOKPROC& proc) {
    Hooks& t = HookTable();
    std::lock_guard guard(t.lock);
    const std::vector<uint32_t>& chain = t.chains[type];
    DWORD thread = GetCurrentThreadId();
    for (size_t i = from; i < chain.size(); ++i) {
        const Hook& h = t.byId.at(chain[i]);
        if (h.thread == 0 || h.thread == thread) {
            id = chain[i];
            proc = h.proc;
            return true;
        }
    }
    return false;
}

// With the chain {2, 1}, id 2 gives position 1 and id 1 gives position 2, the end. An id no longer
// in the chain also gives the end, so nothing more runs.
size_t PositionAfter(int type, uint32_t id) {
    Hooks& t = HookTable();
    std::lock_guard guard(t.lock);
    const std::vector<uint32_t>& chain = t.chains[type];
    auto at = std::find(chain.begin(), chain.end(), id);
    return at == chain.end() ? chain.size() : static_cast<size_t>(at - chain.begin()) + 1;
}

// 0 can mean "no such hook" because KnownType refuses type 0.
int TypeOf(uint32_t id) {
    Hooks& t = HookTable();
    std::lock_guard guard(t.lock);
    auto found = t.byId.find(id);
    return found == t.byId.end() ? 0 : found->second.type;
}

// A chain with no hook left for this thread answers 0.
LRESULT RunFrom(int type, size_t position, int code, WPARAM wParam, LPARAM lParam) {
    uint32_t id = 0;
    HOOKPROC proc = nullptr;
    if (!NextFor(type, position, id, proc)) return 0;
    return proc(code, wParam, lParam);
}

}  // namespace

extern "C" {

PLATFORM_API HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (!KnownType(type)) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!proc) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    Hooks& t = HookTable();
    std::lock_guard guard(t.lock);
    uint32_t id = t.nextId++;
    t.byId[id] = Hook{type, proc, threadId};
    auto& chain = t.chains[type];
    // Inserting at the front keeps the newest hook first.
    chain.insert(chain.begin(), id);
    return HandleOf(id);
}

PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook) {
    Hooks& t = HookTable();
    std::lock_guard guard(t.lock);
    auto found = t.byId.find(IdOf(hook));
    if (found == t.byId.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    // The chain entry goes first, since `found` supplies both the type and the id and is invalid
    // once erased from byId.
    auto& chain = t.chains[found->second.type];
    chain.erase(std::remove(chain.begin(), chain.end(), found->first), chain.end());
    t.byId.erase(found);
    return TRUE;
}

// Only the hook whose handle is passed decides where the chain resumes, so a procedure must pass
// its own. The lock is dropped between the two lookups; a hook removed in that gap simply ends the
// chain.
PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    int type = TypeOf(IdOf(hook));
    if (!type) return 0;
    return RunFrom(type, PositionAfter(type, IdOf(hook)), code, wParam, lParam);
}

}  // extern "C"

namespace platform {
PLATFORM_API LRESULT CallHookChain(int type, int code, WPARAM wParam, LPARAM lParam) {
    return RunFrom(type, 0, code, wParam, lParam);
}

// Applies the same thread test as a real call, so a hook set for another thread does not count
// here.
PLATFORM_API bool HasHooks(int type) {
    uint32_t id = 0;
    HOOKPROC proc = nullptr;
    return NextFor(type, 0, id, proc);
}
}  // namespace platform
