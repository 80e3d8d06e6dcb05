// Lists of script objects: BaseCollection (class 35), which scripts count,
// index and walk with For Each, and Collection (class 28), which scripts
// also make with New and change with Add, Remove, SetAt and Merge. A
// collection holds one engine reference to each element and lets go of
// them when it goes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "class_messages.h"
#include "script_object.h"

namespace app::script {

constexpr int kClassCollection = 28;
constexpr int kClassBaseCollection = 35;

class AScriptCollection final : public AScriptObject {
public:
    explicit AScriptCollection(int classNumber) : classNumber_(classNumber) {}
    ~AScriptCollection() override;

    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    int ClassNumber() const override { return classNumber_; }
    ScrIdentity Identity() override;

    size_t size() const { return elements_.size(); }
    AScriptObject* at(size_t position) const { return elements_[position]; }
    // Appends without taking an engine reference (the program's own lists).
    size_t Append(AScriptObject* wrapper);

private:
    uint32_t CallMethod(void* context, scriptengine::ScrMethodBlock& call);
    void ElementAt(scriptengine::ScrElementBlock& at) const;
    void Iterate(uint32_t message, scriptengine::ScrIterationBlock& walk) const;
    // The engine dropped a reference: at the last one the collection lets
    // go of its elements and is released. True when it is gone.
    bool DropReference(void* context, void** slot);
    void ReleaseElements(void* context);

    int classNumber_;
    std::vector<AScriptObject*> elements_;
    std::vector<bool> held_;  // the element holds an engine reference of ours
};

// A new, registered, empty Collection (the engine's New, lists the
// program hands out).
AScriptCollection* ScrCollectionCreate(int classNumber = kClassCollection);
size_t ScrCollectionAdd(AScriptCollection* collection, AScriptObject* wrapper);

// The class procedures of classes 28 and 35.
uint32_t ScrCollectionClassProc(void* context, uint32_t message, void* slot, void* block);
uint32_t ScrBaseCollectionClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
