/*
 * Keeps the tree of script wrappers and answers the engine messages they share. Attach and Detach
 * maintain two views of a parent's children, a linked chain in the order attached and a name map,
 * and the two must stay in step. A name the engine asks for is looked up through that tree and
 * answered with a member number, which a later property request turns back into an object value.
 * The shared messages return 0 even on failure, since errors are raised on the context.
 */
#include "script_object.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "class_protocol.h"
#include "script_classes.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {
constexpr size_t kNameKeyMax = 78;
}  // namespace

// Set, Find and Remove all go through this key, so names that differ only in case or after the
// 78th character share one entry. The cast to unsigned char keeps toupper defined for characters
// above 127.
std::string ScrNameMap::Key(std::string_view name) {
    std::string key(name.substr(0, kNameKeyMax));
    for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

AScriptObject* ScrNameMap::Find(std::string_view name) const {
    auto it = map_.find(Key(name));
    return it == map_.end() ? nullptr : it->second;
}

AScriptObject::~AScriptObject() = default;

uint32_t AScriptObject::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    return ScrDispatchMessage(this, context, message, slot, block);
}

ScrIdentity AScriptObject::Identity() {
    ScrIdentity identity;
    identity.wrapper = this;
    identity.document = OwningDocument();
    identity.name = ScriptName().substr(0, kScriptNameMax);
    return identity;
}

// The type word counts classes from 0, where the descriptors count from 1.
void AScriptObject::WriteMemberReply(ScrMemberReply* reply) {
    // Class number 3 gives the type 2 << 16 | 0x8209, that is 0x00028209; numbers 0 and 1 both
    // give 0x00008209. The id carries the wrapper's number above kObjectMemberBase, which
    // kMsgGetProperty subtracts again.
    const int number = Identity().classNumber;
    reply->classIdTable = ScrClassIdTable().data();
    reply->one = 1;
    reply->id = ScrWrapperNumber(this) + kObjectMemberBase;
    reply->zero = 0;
    reply->type = static_cast<uint32_t>(number > 0 ? number - 1 : 0) << 16 | 0x8209;
}

void AScriptObject::StoreReference(ScrValueRecord* record) {
    if (record) ScrMakeObjectValue(this, record);
}

// The wrapper goes behind the last child without its old links being undone, so one that sits
// elsewhere in a chain must be detached first. Attaching the present last child again only enters
// its name once more. With equal names the later child takes the map entry, while the earlier one
// stays in the chain.
bool AScriptObject::Attach() {
    AScriptObject* parent = parent_ ? parent_ : Parent();
    if (!parent) return false;
    const std::string name = ScriptName();
    if (parent->lastChild_) {
        if (parent->lastChild_ != this) {
            parent->lastChild_->next_ = this;
            previous_ = parent->lastChild_;
        }
    } else {
        parent->names_ = std::make_unique<ScrNameMap>();
        parent->firstChild_ = this;
    }
    parent->lastChild_ = this;
    if (!parent->names_) parent->names_ = std::make_unique<ScrNameMap>();
    parent->names_->Set(name, this);
    return true;
}

void AScriptObject::Detach() {
    AScriptObject* parent = parent_ ? parent_ : Parent();
    for (AScriptObject* child = firstChild_; child; child = child->next_) child->parent_ = nullptr;
    names_.reset();
    firstChild_ = lastChild_ = nullptr;
    if (parent) {
        // Without neighbours the wrapper is either an only child or was never attached; only in
        // the first case may the parent's chain and map be emptied.
        if (!previous_ && !next_) {
            if (parent->firstChild_ == this) {
                parent->firstChild_ = parent->lastChild_ = nullptr;
                parent->names_.reset();
            }
        } else {
            if (previous_) previous_->next_ = next_;
            else parent->firstChild_ = next_;
            if (next_) next_->previous_ = previous_;
            else parent->lastChild_ = previous_;
        }
        // Only this wrapper's own entry goes: another child may have taken the name.
        if (parent->names_ && parent->names_->Find(ScriptName()) == this) parent->names_->Remove(ScriptName());
    }
    previous_ = next_ = nullptr;
    parent_ = nullptr;
}

uint32_t ScrDispatchMessage(AScriptObject* wrapper, void* context, uint32_t message, void**, void* block) {
    switch (message) {
    case kMsgAddReference:
        ++wrapper->references_;
        return 0;
    case kMsgDropReference:
        if (wrapper->references_ > 0) --wrapper->references_;
        // A wrapper marked released waits for its count to reach 0. It must not be touched after
        // this call, which may delete it.
        if (wrapper->references_ == 0 && (wrapper->flags_ & kWrapperReleased)) ScrForgetReleasedWrapper(wrapper);
        return 0;
    case kMsgGetProperty: {
        // A member that message 270 resolved: the wrapper of that number.
        auto* get = static_cast<ScrPropertyBlock*>(block);
        if (get && get->id > kObjectMemberBase) {
            AScriptObject* named = ScrWrapperByNumber(get->id - kObjectMemberBase);
            if (named && ScrWrapperLive(named)) named->StoreReference(get->record);
        }
        return 0;
    }
    case kMsgCallMethod:
        ScrRaiseError(context, kErrMethodUnknown);
        return 0;
    case kMsgFindByName:
        ScrRaiseError(context, kErrMessageUnsupported);
        return 0;
    case kMsgResolveName: {
        auto* resolve = static_cast<ScrNameBlock*>(block);
        AScriptObject* found = resolve && resolve->name ? ScrFindChildByName(wrapper, resolve->name) : nullptr;
        if (found) found->WriteMemberReply(&resolve->reply);
        else ScrRaiseError(context, kErrNameNotFound);
        return 0;
    }
    case kMsgAutomation:
        // No automation interfaces yet: the reply slot stays empty.
        if (block) *static_cast<void**>(block) = nullptr;
        return 0;
    default:
        // Other messages from kMsgCreate to kMsgLast pass silently, except that those from
        // kMsgElementAt to 276 raise the error like anything outside the range.
        if (message < kMsgCreate || message > kMsgLast || (message >= kMsgElementAt && message <= 276))
            ScrRaiseError(context, kErrMessageUnsupported);
        return 0;
    }
}

namespace {
bool SameName(const AScriptObject* wrapper, std::string_view name) {
    return ScrNameMap::Key(wrapper->ScriptName()) == ScrNameMap::Key(name);
}
}  // namespace

// Its own children; then each ancestor's children and the ancestor itself;
// last the Application.
AScriptObject* ScrFindChildByName(AScriptObject* from, std::string_view name) {
    if (!from || !ScrWrapperLive(from)) return nullptr;
    if (AScriptObject* found = from->FindChild(name)) return found;
    // The nearest match wins. The parent's children include `from` itself and its siblings, and an
    // ancestor's own name is tried after its children.
    for (AScriptObject* at = from->Parent(); at; at = at->Parent()) {
        if (AScriptObject* found = at->FindChild(name)) return found;
        if (SameName(at, name)) return at;
    }
    AScriptObject* application = ScrApplicationWrapper();
    return application && SameName(application, name) ? application : nullptr;
}

}  // namespace app::script
