/*
 * Keeps the process-wide set of script wrappers and decides when each is deleted. A wrapper enters
 * through ScrRegisterWrapper, is found again by number or by program object, and leaves through a
 * release or through ScrClearRegistry. A release takes it out of the lookup maps at once, but a
 * wrapper the engine still references is parked in the released set until ScrForgetReleasedWrapper
 * deletes it. The maps live in one static Registry without locking, so they must change together
 * and calls must not overlap between threads. Escaping of storage names is kept here too.
 */
#include "script_registry.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script_object.h"

namespace app::script {

namespace {

struct Registry {
    std::map<const void*, AScriptObject*> byObject;
    std::map<const AScriptObject*, const void*> live;  // wrapper -> its program object
    // numbers and byNumber mirror each other. A wrapper registered after the numbers ran out is in
    // neither and reads as number 0.
    std::map<const AScriptObject*, uint32_t> numbers;
    std::map<uint32_t, AScriptObject*> byNumber;
    std::set<const AScriptObject*> released;  // let go by the program, still held by the engine
    AScriptObject* application = nullptr;
    ScrWrapperGoneHook gone = nullptr;
    uint32_t next = kFirstObjectNumber;
};

Registry& R() {
    static Registry registry;
    return registry;
}

// Takes a live wrapper out of the maps and detaches it; false when not live.
bool Unregister(AScriptObject* wrapper) {
    Registry& r = R();
    auto it = r.live.find(wrapper);
    if (it == r.live.end()) return false;
    // The hook runs while the wrapper is still in the maps and attached, so it can still ask for
    // its number or its parent.
    if (r.gone) r.gone(wrapper);
    if (it->second) {
        auto o = r.byObject.find(it->second);
        // A later registration for the same program object replaces the entry, so it is erased
        // only while it still names this wrapper.
        if (o != r.byObject.end() && o->second == wrapper) r.byObject.erase(o);
    }
    r.live.erase(it);
    if (r.application == wrapper) r.application = nullptr;
    if (auto n = r.numbers.find(wrapper); n != r.numbers.end()) {
        r.byNumber.erase(n->second);
        r.numbers.erase(n);
    }
    wrapper->Detach();
    return true;
}

constexpr std::string_view kEscaped = ":\\'()!@#$%^/";
constexpr size_t kStorageNameMax = 80;

}  // namespace

void ScrRegisterWrapper(AScriptObject* wrapper, bool standsAlone) {
    if (!wrapper) return;
    Registry& r = R();
    if (!standsAlone) wrapper->Attach();
    const void* object = wrapper->ProgramObject();
    if (object) r.byObject[object] = wrapper;
    r.live[wrapper] = object;
    if (r.next <= kLastObjectNumber) {
        r.numbers[wrapper] = r.next;
        r.byNumber[r.next] = wrapper;
        ++r.next;
    }
}

bool ScrReleaseWrapper(AScriptObject* wrapper) {
    if (!Unregister(wrapper)) return false;
    if (wrapper->engineReferences() > 0) {
        wrapper->MarkReleased();
        R().released.insert(wrapper);
    } else {
        delete wrapper;
    }
    return true;
}

bool ScrReleaseWrapperOfObject(const void* programObject) {
    AScriptObject* wrapper = programObject ? ScrWrapperOfObject(programObject) : nullptr;
    return wrapper && ScrReleaseWrapper(wrapper);
}

// The tree is read whole before anything goes: a release detaches the
// wrapper, which cuts its children loose.
void ScrReleaseWrapperTree(AScriptObject* root) {
    if (!root) return;
    std::vector<AScriptObject*> order{root};
    // The list grows while it is walked, which gives level order. Root with children a and b, and
    // a1 under a, is listed root, a, b, a1 and released a1, b, a, root.
    for (size_t at = 0; at < order.size(); ++at)
        for (AScriptObject* child = order[at]->firstChild(); child; child = child->nextSibling()) order.push_back(child);
    for (auto it = order.rbegin(); it != order.rend(); ++it) ScrReleaseWrapper(*it);
}

void ScrSetWrapperGoneHook(ScrWrapperGoneHook hook) { R().gone = hook; }

void ScrForgetReleasedWrapper(AScriptObject* wrapper) {
    // The erase doubles as the test: a wrapper that is not in the released set is left alone, so a
    // live one is never deleted here.
    if (R().released.erase(wrapper)) delete wrapper;
}

bool ScrWrapperLive(const AScriptObject* wrapper) { return R().live.count(wrapper) != 0; }
bool ScrWrapperKept(const AScriptObject* wrapper) { return ScrWrapperLive(wrapper) || R().released.count(wrapper); }

uint32_t ScrWrapperNumber(const AScriptObject* wrapper) {
    auto it = R().numbers.find(wrapper);
    return it == R().numbers.end() ? 0 : it->second;
}

AScriptObject* ScrWrapperByNumber(uint32_t number) {
    auto it = R().byNumber.find(number);
    return it == R().byNumber.end() ? nullptr : it->second;
}

AScriptObject* ScrWrapperOfObject(const void* programObject) {
    auto it = R().byObject.find(programObject);
    return it == R().byObject.end() ? nullptr : it->second;
}

void ScrSetApplicationWrapper(AScriptObject* wrapper) { R().application = wrapper; }
AScriptObject* ScrApplicationWrapper() { return R().application; }

// Children first need no order: every wrapper is detached before any goes.
void ScrClearRegistry() {
    Registry& r = R();
    std::set<AScriptObject*> all;
    for (auto& [wrapper, object] : r.live) all.insert(const_cast<AScriptObject*>(wrapper));
    for (const AScriptObject* wrapper : r.released) all.insert(const_cast<AScriptObject*>(wrapper));
    // Hooks run for the whole set before the first detach, and deletion waits until the maps are
    // empty.
    if (r.gone)
        for (AScriptObject* wrapper : all) r.gone(wrapper);
    for (AScriptObject* wrapper : all) wrapper->Detach();
    r.byObject.clear();
    r.live.clear();
    r.numbers.clear();
    r.byNumber.clear();
    r.released.clear();
    r.application = nullptr;
    for (AScriptObject* wrapper : all) delete wrapper;
}

int ScrEscapeName(std::string& name) {
    // A name already over 80 characters before escaping is never answered with -1; it gets its
    // count of replacements.
    const bool wasLong = name.size() > kStorageNameMax;
    int replaced = 0;
    for (size_t at = name.find_first_of(kEscaped); at != std::string::npos; at = name.find_first_of(kEscaped, at)) {
        const std::string code = "A3Q47" + std::to_string(kEscaped.find(name[at]));
        name.replace(at, 1, code);
        // The search resumes after the inserted code. "a/b" becomes "aA3Q4711b", since / is at
        // position 11 counted from 0.
        at += code.size();
        ++replaced;
    }
    return !wasLong && name.size() > kStorageNameMax ? -1 : replaced;
}

}  // namespace app::script
