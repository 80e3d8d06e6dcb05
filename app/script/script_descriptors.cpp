#include "script_descriptors.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "script_members.h"

namespace app::script {

using namespace scriptengine;

namespace {
constexpr uint16_t kTableClass = 29, kPictureClass = 12, kDocumentClass = 27, kFontClass = 33;

// Methods whose object is named by its class rather than "the class described".
uint32_t SelfType(int classNumber, const ScriptMember& m) {
    if (m.flags & kMemberConstructor) return ObjectType(static_cast<uint16_t>(classNumber));
    if (classNumber == kTableClass) return ObjectType(kTableClass);
    if (classNumber == kPictureClass && std::strcmp(m.name, "SetPicture") == 0) return ObjectType(kPictureClass);
    if (classNumber == kDocumentClass) {
        for (const char* name : {"SwitchView", "AddTable", "RemoveTable", "AddJoin", "RemoveJoin"})
            if (std::strcmp(m.name, name) == 0) return ObjectType(kTableClass);
    }
    return kTypeSelf;
}

uint32_t PropertyType(int classNumber, const ScriptMember& m) {
    if (m.objectClass) return ObjectType(m.objectClass);
    if (classNumber == kFontClass && std::strcmp(m.name, "Size") == 0) return kTypeFontSize;
    return kTypeVariant;
}

uint16_t Flags(const ScriptMember& m) {
    uint16_t flags = 0;
    if (m.flags & kMemberReadOnly) flags |= kDescriptorReadOnly;
    if (m.flags & kMemberHidden) flags |= kDescriptorHidden;
    if (m.flags & kMemberConstructor) flags |= kDescriptorConstructor;
    return flags;
}

struct Built {
    std::array<ScrClassDescriptor, kScriptClassCount> descriptors{};
    // The tables the descriptors point into; a deque keeps them in place.
    std::deque<std::vector<ScrPropertyEntry>> properties;
    std::deque<std::vector<ScrMethodEntry>> methods;
    std::deque<std::vector<ScrEventEntry>> events;
    std::deque<std::array<uint32_t, 2>> typeLists;

    Built() {
        for (const ScriptClassInfo& c : ScriptClasses()) {
            auto& p = properties.emplace_back();
            auto& m = methods.emplace_back();
            auto& e = events.emplace_back();
            for (const ScriptMember& member : ScriptClassMembers(c.number)) {
                switch (member.kind) {
                case MemberKind::Property:
                    p.push_back({member.name, member.id, PropertyType(c.number, member), Flags(member), 0});
                    break;
                case MemberKind::Method: {
                    const uint32_t result = member.objectClass ? ObjectType(member.objectClass) : kTypeVariant;
                    const auto& types = typeLists.emplace_back(std::array<uint32_t, 2>{result, SelfType(c.number, member)});
                    m.push_back({member.name, member.id, types.data(), nullptr, 1, Flags(member), 0});
                    break;
                }
                case MemberKind::Event:
                    e.push_back({member.name, member.id, nullptr, nullptr, 0, 0});
                    break;
                }
            }
            descriptors[c.number - 1] = ScrClassDescriptor{
                0, c.name, c.number, c.base, 9, c.kind,
                static_cast<uint16_t>(p.size()), p.empty() ? nullptr : p.data(),
                static_cast<uint16_t>(m.size()), m.empty() ? nullptr : m.data(),
                static_cast<uint16_t>(e.size()), e.empty() ? nullptr : e.data(),
                0, c.flags40, nullptr, c.help};
        }
    }
};
}  // namespace

std::array<ScrClassDescriptor, kScriptClassCount>& ScrClassDescriptors() {
    static Built built;
    return built.descriptors;
}

}  // namespace app::script
