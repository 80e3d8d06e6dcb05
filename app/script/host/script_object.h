// The base of every script wrapper: the object a script sees in place of a
// program object. It keeps the wrappers' tree (parent, children in the
// order attached, a name map of the children), the engine's reference
// count, and answers the class messages every wrapper shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "class_messages.h"

namespace app::script {

class AScriptObject;

// Children by script name, found in any case: keys upper-cased and cut to
// 78 characters.
class ScrNameMap {
public:
    static std::string Key(std::string_view name);
    void Set(std::string_view name, AScriptObject* wrapper) { map_[Key(name)] = wrapper; }
    AScriptObject* Find(std::string_view name) const;
    void Remove(std::string_view name) { map_.erase(Key(name)); }
    size_t size() const { return map_.size(); }

private:
    std::map<std::string, AScriptObject*> map_;
};

// What a wrapper reports of itself (operation 17).
struct ScrIdentity {
    AScriptObject* wrapper = nullptr;
    void* document = nullptr;
    int classNumber = 0;  // 0: the all-zero identifier
    uint32_t firstNumber = 0;
    uint32_t secondNumber = 0;
    std::string name;
};

constexpr size_t kScriptNameMax = 25;
constexpr uint32_t kWrapperReleased = 0x0001;

class AScriptObject {
public:
    AScriptObject() = default;
    virtual ~AScriptObject();
    AScriptObject(const AScriptObject&) = delete;
    AScriptObject& operator=(const AScriptObject&) = delete;

    // Operation 3: the class message for this wrapper; answers the status.
    virtual uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block);
    // Operation 8: the string id of the display name; 0 none.
    virtual int DisplayNameId() const { return 0; }
    // Operation 12: the script name (at most 25 characters); empty: none.
    virtual std::string ScriptName() const { return {}; }
    // Operation 16: the name of the object's scripts in the document's
    // script storage (before escaping); empty: the object keeps none.
    virtual std::string StorageName() const { return ScriptName(); }
    // Operations 14 and 15: the owning program document, the wrapped object.
    virtual void* OwningDocument() const { return nullptr; }
    virtual void* ProgramObject() const { return nullptr; }
    // Operation 20: the script class number; 0 the base.
    virtual int ClassNumber() const { return 0; }
    // Operation 17.
    virtual ScrIdentity Identity();
    // Operation 19.
    virtual AScriptObject* Parent() const { return parent_; }
    // Operations 27 and 28, of the owners of style values (colours, fonts,
    // borders, line styles): the value block of `code` (the value's
    // selector plus the access bit of its kind) read into `block`, or
    // applied from it. False: the wrapper has no such value.
    virtual bool ReadStyleValue(uint16_t /*code*/, void* /*block*/) { return false; }
    virtual bool WriteStyleValue(uint16_t /*code*/, const void* /*block*/) { return false; }
    // The font faces of an owner's document: a face's index (-1: none of
    // that name) and a face's name.
    virtual int FindFontFace(const std::string& /*name*/) const { return -1; }
    virtual std::string FontFaceName(int /*face*/) const { return {}; }
    // Operation 23: the member reply of message 270 for this wrapper.
    void WriteMemberReply(scriptengine::ScrMemberReply* reply);
    // Operation 24: an object value naming this wrapper.
    void StoreReference(scriptengine::ScrValueRecord* record);

    // Operation 21: links this wrapper behind the parent's last child and
    // enters its name; false without a parent. The caller sets the parent.
    bool Attach();
    // Operation 26: leaves the parent and lets go of its own children.
    void Detach();
    void SetParent(AScriptObject* parent) { parent_ = parent; }

    AScriptObject* firstChild() const { return firstChild_; }
    AScriptObject* lastChild() const { return lastChild_; }
    AScriptObject* nextSibling() const { return next_; }
    AScriptObject* previousSibling() const { return previous_; }
    const ScrNameMap* childNames() const { return names_.get(); }
    AScriptObject* FindChild(std::string_view name) const { return names_ ? names_->Find(name) : nullptr; }

    int32_t engineReferences() const { return references_; }
    uint32_t flags() const { return flags_; }
    void MarkReleased() { flags_ |= kWrapperReleased; }

protected:
    friend uint32_t ScrDispatchMessage(AScriptObject*, void*, uint32_t, void**, void*);

private:
    AScriptObject* next_ = nullptr;
    AScriptObject* previous_ = nullptr;
    AScriptObject* firstChild_ = nullptr;
    AScriptObject* lastChild_ = nullptr;
    AScriptObject* parent_ = nullptr;
    std::unique_ptr<ScrNameMap> names_;
    int32_t references_ = 0;
    uint32_t flags_ = 0;
};

// The messages every wrapper shares; the fallback of each dispatcher. A
// released wrapper is deleted here when the engine drops its last reference.
uint32_t ScrDispatchMessage(AScriptObject* wrapper, void* context, uint32_t message, void** slot, void* block);

// A wrapper a name leads to from `from`: its own children, then its
// parent's and its ancestors'.
AScriptObject* ScrFindChildByName(AScriptObject* from, std::string_view name);

}  // namespace app::script
