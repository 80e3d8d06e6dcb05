/*
 * Holds an ordered list of script object wrappers and answers a script's counting, indexing,
 * walking and changing of it. One C++ class serves two script classes, told apart by classNumber_;
 * the methods that change the list work only for kClassCollection. Two parallel vectors carry the
 * state, elements_ with the wrappers and held_ saying whether a reference was taken on each, so
 * they must grow and shrink together. References taken for a script are given back on removal, on
 * replacement, or when the collection's last reference goes.
 */
#include "script_collection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "class_protocol.h"
#include "message_box.h"
#include "script_members.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {
constexpr int kErrSubscript = 9;
constexpr int kErrNotAnObject = 11036;

// kCount and kIsEmpty share 15000 without clashing: the first arrives in a property read, the
// second in a method call.
enum CollectionMember : uint32_t {
    kCount = 15000,
    kIsEmpty = 15000,
    kAdd = 15501,
    kRemove = 15502,
    kSetAt = 15503,
    kMerge = 15504,
};

// A position argument as a whole number; false for a record holding none.
bool ReadPosition(const ScrValueRecord& record, int64_t* position) {
    switch (record.tag) {
    case kRecInteger:
    case kRecBoolean: *position = record.payload.i16; return true;
    case kRecLong: *position = record.payload.i32; return true;
    // In the default rounding mode halves go to the even number: 2.5 becomes 2 and 3.5 becomes 4.
    case kRecDouble: *position = static_cast<int64_t>(std::nearbyint(record.payload.number)); return true;
    default: return false;
    }
}

// An object argument: a wrapper the registry keeps; null otherwise.
AScriptObject* ReadObject(const ScrValueRecord& record) {
    if (record.tag != kRecObject || !record.payload.object) return nullptr;
    auto* wrapper = static_cast<AScriptObject*>(record.payload.object);
    return ScrWrapperKept(wrapper) ? wrapper : nullptr;
}

void SendReference(void* context, AScriptObject* wrapper, uint32_t message) {
    void* slot = wrapper;
    wrapper->Dispatch(context, message, &slot, nullptr);
}

// Counts are declared 16-bit integers.
void SetCount(ScrValueRecord* record, size_t value) {
    // Larger counts are capped rather than wrapped: 40000 elements report 32767.
    record->payload.i16 = static_cast<int16_t>(std::min<size_t>(value, INT16_MAX));
    record->tag = kRecInteger;
}

uintptr_t PositionOf(const ScrIterationBlock& walk) { return reinterpret_cast<uintptr_t>(walk.position); }
}  // namespace

AScriptCollection::~AScriptCollection() = default;

ScrIdentity AScriptCollection::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = classNumber_;
    return identity;
}

// Takes no reference and notes that with false, so ReleaseElements sends no drop for this element.
// Returns the new element count.
size_t AScriptCollection::Append(AScriptObject* wrapper) {
    elements_.push_back(wrapper);
    held_.push_back(false);
    return elements_.size();
}

uint32_t AScriptCollection::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, classNumber_)) return 0;
    switch (message) {
    // The destructor gives back no references, so a drop has to pass through DropReference, which
    // releases the elements when the last one goes.
    case kMsgDropReference:
        DropReference(context, slot);
        return 0;
    case kMsgGetProperty: {
        auto* get = static_cast<ScrPropertyBlock*>(block);
        if (get && get->record && get->id == kCount) {
            SetCount(get->record, elements_.size());
            return 0;
        }
        return ScrDispatchMessage(this, context, message, slot, block);
    }
    case kMsgCallMethod:
        if (!block) return 0;
        return CallMethod(context, *static_cast<ScrMethodBlock*>(block));
    case kMsgElementAt:
        if (block) ElementAt(*static_cast<ScrElementBlock*>(block));
        return 0;
    case kMsgIterateStart:
    case kMsgIterateNext:
    case kMsgIterateEnd:
        if (block) Iterate(message, *static_cast<ScrIterationBlock*>(block));
        return 0;
    default: return ScrDispatchMessage(this, context, message, slot, block);
    }
}

void AScriptCollection::ElementAt(ScrElementBlock& at) const {
    at.found = 0;
    // Indexes start at 0: with two elements, 0 and 1 are found, while 2 or -1 leaves found at 0
    // and the record untouched.
    if (!at.index || !at.record || *at.index < 0 || static_cast<size_t>(*at.index) >= elements_.size()) return;
    ScrMakeObjectValue(elements_[static_cast<size_t>(*at.index)], at.record);
    at.found = 1;
}

// The position is the next element's index plus 1; 0 when the walk is over.
void AScriptCollection::Iterate(uint32_t message, ScrIterationBlock& walk) const {
    if (message == kMsgIterateStart) {
        walk.position = reinterpret_cast<void*>(uintptr_t{1});
        return;
    }
    if (message == kMsgIterateEnd) {
        walk.position = nullptr;
        return;
    }
    walk.hasElement = 0;
    // With two elements the walk gives index 0 at position 1 and index 1 at position 2; position 3
    // is past the end, stays there and gives nothing. The current size is tested on each step, so
    // a list that shrank meanwhile is not read out of range.
    const uintptr_t next = PositionOf(walk);
    if (next == 0 || next > elements_.size()) return;
    ScrMakeObjectValue(elements_[next - 1], &walk.record);
    walk.hasElement = 1;
    walk.position = reinterpret_cast<void*>(next + 1);
}

uint32_t AScriptCollection::CallMethod(void* context, ScrMethodBlock& call) {
    ScrValueRecord* result = call.records;
    ScrValueRecord* args = call.records ? call.records + 1 : nullptr;
    const uint32_t id = call.id & ~kMethodMark;
    // False for kClassBaseCollection, whose Add, Remove, SetAt and Merge calls therefore end in
    // the unknown-method message at the bottom.
    const bool changes = classNumber_ == kClassCollection;
    if (!ScrWrapperLive(this) || !result) return 0;
    if (id == kIsEmpty) {
        result->payload.i16 = elements_.empty() ? -1 : 0;
        result->tag = kRecBoolean;
        return 0;
    }
    if (changes && id == kAdd) {
        AScriptObject* element = call.count >= 1 ? ReadObject(args[0]) : nullptr;
        if (!element) {
            ScrRaiseError(context, kErrNotAnObject);
            return 0;
        }
        SendReference(context, element, kMsgAddReference);
        elements_.push_back(element);
        held_.push_back(true);
        SetCount(result, elements_.size());
        return 0;
    }
    if (changes && (id == kRemove || id == kSetAt)) {
        int64_t position = -1;
        AScriptObject* replacement = nullptr;
        // The replacement is checked before the position, so a call wrong in both raises
        // kErrNotAnObject, not kErrSubscript.
        if (id == kSetAt) {
            replacement = call.count >= 2 ? ReadObject(args[1]) : nullptr;
            if (!replacement) {
                ScrRaiseError(context, kErrNotAnObject);
                return 0;
            }
        }
        if (call.count < 1 || !ReadPosition(args[0], &position) || position < 0 ||
            static_cast<size_t>(position) >= elements_.size()) {
            ScrRaiseError(context, kErrSubscript);
            return 0;
        }
        const auto at = static_cast<size_t>(position);
        // The pointer and its flag are read before the list changes, because the drop at the end
        // still needs them once the entry is overwritten or erased.
        AScriptObject* old = elements_[at];
        const bool heldOld = held_[at];
        // The script gets the element back only when someone else holds it.
        if (old->engineReferences() > 1) ScrMakeObjectValue(old, result);
        if (replacement) {
            // The new reference is taken before the old one is dropped. If an element replaces
            // itself, its count rises before it falls, so the exchange cannot release it.
            SendReference(context, replacement, kMsgAddReference);
            elements_[at] = replacement;
            held_[at] = true;
        } else {
            elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(at));
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (heldOld) SendReference(context, old, kMsgDropReference);
        return 0;
    }
    if (changes && id == kMerge) {
        auto* other = call.count >= 1 ? dynamic_cast<AScriptCollection*>(ReadObject(args[0])) : nullptr;
        if (!other) {
            ScrRaiseError(context, kErrNotAnObject);
            return 0;
        }
        // A copy first: merging a collection into itself appends each element once.
        const std::vector<AScriptObject*> added = other->elements_;
        for (AScriptObject* element : added) {
            SendReference(context, element, kMsgAddReference);
            elements_.push_back(element);
            held_.push_back(true);
        }
        SetCount(result, elements_.size());
        return 0;
    }
    // An unknown method shows a message box instead of raising a script error, and the result
    // record stays as it was.
    ShowMessageId(kErrMethodUnknown, MB_OK | MB_ICONSTOP, {});
    return 0;
}

// Returns true when the last reference went and the collection was released; a shared or no longer
// live one only passes the message on. The elements go first, while the wrapper is still live, and
// no member may be used after ScrReleaseWrapper.
bool AScriptCollection::DropReference(void* context, void** slot) {
    if (engineReferences() > 1 || !ScrWrapperLive(this)) {
        ScrDispatchMessage(this, context, kMsgDropReference, slot, nullptr);
        return false;
    }
    ReleaseElements(context);
    ScrDispatchMessage(this, context, kMsgDropReference, slot, nullptr);
    ScrReleaseWrapper(this);
    return true;
}

void AScriptCollection::ReleaseElements(void* context) {
    // Both lists are emptied before any message goes out, so code reached through a drop sees an
    // empty collection, not a half-released one.
    std::vector<AScriptObject*> elements;
    elements.swap(elements_);
    std::vector<bool> held;
    held.swap(held_);
    // Elements the registry no longer keeps are skipped, since a message through such a pointer
    // could reach a destroyed object.
    for (size_t i = 0; i < elements.size(); ++i)
        if (held[i] && ScrWrapperKept(elements[i])) SendReference(context, elements[i], kMsgDropReference);
}

AScriptCollection* ScrCollectionCreate(int classNumber) {
    auto* collection = new AScriptCollection(classNumber);
    ScrRegisterWrapper(collection, true);
    return collection;
}

size_t ScrCollectionAdd(AScriptCollection* collection, AScriptObject* wrapper) {
    return collection ? collection->Append(wrapper) : 0;
}

uint32_t ScrCollectionClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!ScrClassGate(context, message, held, block, kClassCollection)) return 0;
    if (message == kMsgCreate) {
        *held = ScrCollectionCreate(kClassCollection);
        return 0;
    }
    return ScrDefaultClassProc(context, message, slot, block);
}

// Has no kMsgCreate branch of its own, unlike ScrCollectionClassProc, and leaves that message to
// ScrDefaultClassProc; program code makes these lists with ScrCollectionCreate.
uint32_t ScrBaseCollectionClassProc(void* context, uint32_t message, void* slot, void* block) {
    if (!ScrClassGate(context, message, static_cast<void**>(slot), block, kClassBaseCollection)) return 0;
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
