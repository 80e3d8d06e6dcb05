/*
 * Turns the class list and the member tables into the descriptor array the engine reads. For each
 * class the Built constructor sorts the members into properties, methods and events, translates
 * their signature text into type words, and then fills the descriptor with pointers to the
 * finished tables. Those pointers lead into containers owned by the same Built object, which is
 * why it is a function-local static that is never copied. A signature that cannot be read does not
 * stop the build: the member falls back to a variant type or to no arguments.
 */
#include "script_descriptors.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "script_members.h"

namespace app::script {

using namespace scriptengine;

namespace {
constexpr uint16_t kTableClass = 29, kPictureClass = 12, kDocumentClass = 27, kFontClass = 33;

// Methods whose object is named by its class rather than "the class described".
uint32_t SelfType(int classNumber, const ScriptMember& m) {
    // Tested first, so a constructor names its own class even where one of the later rules would
    // also match.
    if (m.flags & kMemberConstructor) return ObjectType(static_cast<uint16_t>(classNumber));
    if (classNumber == kTableClass) return ObjectType(kTableClass);
    if (classNumber == kPictureClass && std::strcmp(m.name, "SetPicture") == 0) return ObjectType(kPictureClass);
    if (classNumber == kDocumentClass) {
        // These methods of class 27 are given class 29 as their object; the other methods of class
        // 27 that are not constructors keep kTypeSelf.
        for (const char* name : {"SwitchView", "AddTable", "RemoveTable", "AddJoin", "RemoveJoin"})
            if (std::strcmp(m.name, name) == 0) return ObjectType(kTableClass);
    }
    return kTypeSelf;
}

uint32_t PropertyType(int classNumber, const ScriptMember& m) {
    // The object class wins over any signature text, and the font size rule comes before the
    // signature too.
    if (m.objectClass) return ObjectType(m.objectClass);
    if (classNumber == kFontClass && std::strcmp(m.name, "Size") == 0) return kTypeFontSize;
    uint32_t type = kTypeVariant;
    if (m.signature && ScriptTypeWord(m.signature, &type)) return type;
    return kTypeVariant;
}

// "name:type,name:type" into types and names; false when a part is not
// of that form (the member then declares no arguments).
bool ParseArguments(std::string_view list, std::vector<uint32_t>* types, std::vector<std::string>* names) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view part = list.substr(0, comma);
        const size_t colon = part.find(':');
        uint32_t type = 0;
        // On failure the parts already read stay in both vectors: with a readable first part and a
        // second part lacking its colon, one type and one name are left behind. Callers clear both
        // before going on.
        if (colon == std::string_view::npos || colon == 0 || !ScriptTypeWord(part.substr(colon + 1), &type))
            return false;
        names->emplace_back(part.substr(0, colon));
        types->push_back(type);
        // A comma at the very end leaves an empty rest and is accepted, while an empty part before
        // another one fails for want of a colon.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

// A method's result from its signature: empty is the member's object
// class or a variant.
uint32_t ResultType(const ScriptMember& m, std::string_view result) {
    uint32_t type = kTypeVariant;
    // An unreadable result word is treated like an empty one.
    if (!result.empty() && ScriptTypeWord(result, &type)) return type;
    return m.objectClass ? ObjectType(m.objectClass) : kTypeVariant;
}

// Translates bit by bit because the member flags and the descriptor flags are separate sets; other
// member bits are dropped.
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
    std::deque<std::vector<uint32_t>> typeLists;
    // The entries hold c_str() pointers, and a short string may keep its characters inside the
    // string object itself. The strings must not move when more are added, which a vector could
    // not promise.
    std::deque<std::string> names;
    std::deque<std::vector<const char*>> nameLists;

    // The argument names as the entries point at them (null when none).
    const char* const* NameList(const std::vector<std::string>& argumentNames) {
        if (argumentNames.empty()) return nullptr;
        auto& list = nameLists.emplace_back();
        for (const std::string& name : argumentNames) list.push_back(names.emplace_back(name).c_str());
        // Taken after the last push_back, since growing the list may move its storage.
        return list.data();
    }

    Built() {
        for (const ScriptClassInfo& c : ScriptClasses()) {
            auto& p = properties.emplace_back();
            auto& m = methods.emplace_back();
            auto& e = events.emplace_back();
            for (const ScriptMember& member : ScriptClassMembers(c.number)) {
                switch (member.kind) {
                case MemberKind::Property:
                    p.push_back({member.name, member.id, PropertyType(c.number, member), Flags(member),
                                 static_cast<uint16_t>(member.help)});
                    break;
                case MemberKind::Method: {
                    const std::string_view signature = member.signature ? member.signature : "";
                    const size_t bar = signature.find('|');
                    std::vector<uint32_t> argumentTypes;
                    std::vector<std::string> argumentNames;
                    // Without a bar there are no arguments, and the text is not used as a result
                    // either: the result is then the object class or a variant. If only the
                    // arguments are unreadable, all of them are dropped but the result before the
                    // bar is kept.
                    if (bar == std::string_view::npos ||
                        !ParseArguments(signature.substr(bar + 1), &argumentTypes, &argumentNames)) {
                        argumentTypes.clear();
                        argumentNames.clear();
                    }
                    // A constructor yields its own class, whatever its signature says.
                    const uint32_t result = member.flags & kMemberConstructor
                                                ? ObjectType(static_cast<uint16_t>(c.number))
                                                : ResultType(member, bar == std::string_view::npos
                                                                         ? std::string_view()
                                                                         : signature.substr(0, bar));
                    // The list is laid out as result, object, then the arguments. The count stored
                    // below covers the object and the arguments but not the result: two arguments
                    // make a list of four words and a count of 3.
                    auto& types = typeLists.emplace_back(std::vector<uint32_t>{result, SelfType(c.number, member)});
                    types.insert(types.end(), argumentTypes.begin(), argumentTypes.end());
                    m.push_back({member.name, member.id, types.data(), NameList(argumentNames),
                                 static_cast<uint16_t>(1 + argumentTypes.size()), Flags(member), member.help});
                    break;
                }
                case MemberKind::Event: {
                    std::vector<uint32_t> argumentTypes;
                    std::vector<std::string> argumentNames;
                    if (!member.signature || !ParseArguments(member.signature, &argumentTypes, &argumentNames)) {
                        argumentTypes.clear();
                        argumentNames.clear();
                    }
                    // Event lists hold the arguments alone, so here the count equals the length of
                    // the list.
                    const auto& types = typeLists.emplace_back(argumentTypes);
                    e.push_back({member.name, member.id, types.empty() ? nullptr : types.data(),
                                 NameList(argumentNames), static_cast<uint16_t>(argumentTypes.size()),
                                 static_cast<uint16_t>(member.help)});
                    break;
                }
                }
            }
            // The table pointers are taken only now that the member loop has ended, because each
            // push_back could have moved the entries. Empty tables are given as null with a count
            // of 0.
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
    // Built on the first call. The reference is to the one shared array, so what a caller writes
    // into it is seen by later callers.
    static Built built;
    return built.descriptors;
}

}  // namespace app::script
