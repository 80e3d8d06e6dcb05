// The members of the script classes as the engine learns them: kind, id
// (a method's carries 0x04000000), name, the class of an object it answers,
// and flags (read-only, hidden, constructor). MailingLabels, FormLetter and
// Envelope take a part of Form's members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace app::script {

enum class MemberKind : uint8_t { Property, Method, Event };

constexpr uint32_t kMethodMark = 0x04000000;
constexpr uint16_t kMemberReadOnly = 0x0001;
constexpr uint16_t kMemberConstructor = 0x0010;
constexpr uint16_t kMemberHidden = 0x8000;

struct ScriptMember {
    MemberKind kind;
    uint32_t id;
    const char* name;
    // The class of the object it answers (for a variant member that answers
    // objects, the class they all derive from); 0: a value.
    uint16_t objectClass;
    uint16_t flags;
    // The help context number; 0: none, or not written yet.
    uint32_t help = 0;
    // Declared types, where the tables give them (null: variants, no
    // arguments). A property: its type. A method: the result, "|", then
    // the arguments as name:type separated by commas. An event: its
    // arguments. Types: v variant, i 16-bit, l 32-bit, s string, S array of
    // strings, o<class> object, - no value (results only); after a type, ?
    // optional and = by value (arguments are by reference otherwise). An
    // empty result is the object class above, else a variant.
    const char* signature = nullptr;
};

// A declared type word from a signature's type ("o21=" -> 0x00158A09).
// False for text that is no type.
bool ScriptTypeWord(std::string_view text, uint32_t* type);

// The members a class declares itself; empty for a class whose table is
// not written yet (see ScriptClassMembersKnown).
std::span<const ScriptMember> ScriptClassMembers(int classNumber);
bool ScriptClassMembersKnown(int classNumber);

// A property or method by name, without regard to case, in the class or
// its bases; null when none (events are not reached by name).
const ScriptMember* FindScriptMember(int classNumber, std::string_view name);

// Whether an object of the class answers names it does not declare by
// looking them up at run time (a document its views, a view its panels
// and objects, the application its documents).
bool ScriptClassFindsChildrenByName(int classNumber);

}  // namespace app::script
