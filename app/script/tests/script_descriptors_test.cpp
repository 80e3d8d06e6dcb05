// The class descriptors built from the class list and the member tables:
// the fixed words, the counts, the constructors and the type words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script_classes.h"
#include "script_descriptors.h"
#include "script_members.h"

namespace {

using namespace app::script;
using namespace scriptengine;

// The class list and the member tables are the reference. Each class's descriptor is looked up by
// number, its fixed fields are compared, and its three member counts are recounted from the member
// list instead of being taken from another stored count.
TEST(ScriptDescriptors, EachClassAsItsInfoAndMembersSay) {
    for (const ScriptClassInfo& c : ScriptClasses()) {
        // Class numbers start at 1 and the descriptor array at 0, so class 27 sits at index 26.
        // The same shift applies to each literal index in these tests.
        const ScrClassDescriptor& d = ScrClassDescriptors()[c.number - 1];
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.number, c.number);
        EXPECT_EQ(d.base, c.base) << c.name;
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.flags40, c.flags40) << c.name;
        EXPECT_EQ(d.help, c.help) << c.name;
        EXPECT_EQ(d.nine, 9u);
        EXPECT_EQ(d.reserved0, 0u);
        EXPECT_EQ(d.reserved36, 0u);
        size_t properties = 0, methods = 0, events = 0;
        for (const ScriptMember& m : ScriptClassMembers(c.number)) {
            // The comparison adds 1 or 0, so one pass fills all three tallies.
            properties += m.kind == MemberKind::Property;
            methods += m.kind == MemberKind::Method;
            events += m.kind == MemberKind::Event;
        }
        EXPECT_EQ(d.propertyCount, properties) << c.name;
        EXPECT_EQ(d.methodCount, methods) << c.name;
        EXPECT_EQ(d.eventCount, events) << c.name;
        // A table pointer is null exactly when its count is 0. Both directions are checked: an
        // empty table must not leave a pointer, and a counted one must not lack it.
        EXPECT_EQ(d.properties == nullptr, properties == 0) << c.name;
        EXPECT_EQ(d.methods == nullptr, methods == 0) << c.name;
        EXPECT_EQ(d.events == nullptr, events == 0) << c.name;
    }
    // Spot checks against the class list.
    const ScrClassDescriptor& collection = ScrClassDescriptors()[27];
    // Index 27 is class 28. The loop above would still pass if the list and the descriptors
    // changed together; these literals would not.
    EXPECT_EQ(collection.kind, 1);
    EXPECT_EQ(collection.flags40, 0x801u);
    EXPECT_EQ(collection.base, 35);
    EXPECT_EQ(ScrClassDescriptors()[25].propertyCount, 19);  // Application
    EXPECT_EQ(ScrClassDescriptors()[1].methodCount, 33);     // DocWindow
}

TEST(ScriptDescriptors, ConstructorsAndTheObjectsOwnType) {
    int constructors = 0, otherSelf = 0;
    // Stays 0 if class 27 has no constructor, which makes the comparison after the loop fail.
    uint32_t documentConstructorType = 0;
    for (const ScrClassDescriptor& d : ScrClassDescriptors()) {
        for (uint16_t i = 0; i < d.methodCount; ++i) {
            const ScrMethodEntry& m = d.methods[i];
            // The high half of a method's id is fixed at 0x0400; the low half is left unchecked
            // here.
            EXPECT_EQ(m.id & 0xFFFF0000u, 0x04000000u) << d.name << "." << m.name;
            // The count includes the object itself, so even a method without declared arguments
            // has 1. That is what makes types[1] readable below: types[0] is the result, types[1]
            // the object, and declared arguments start at types[2].
            EXPECT_GE(m.argumentCount, 1) << m.name;
            const bool constructor = (m.flags & kDescriptorConstructor) != 0;
            // Flag and name must agree both ways: a NEW without the flag fails, and so does the
            // flag on another name.
            EXPECT_EQ(constructor, std::strcmp(m.name, "NEW") == 0) << d.name << "." << m.name;
            if (constructor) {
                ++constructors;
                if (d.number == 27) documentConstructorType = m.types[0];
                // Equality, not a bit test: a constructor carries no other flag.
                EXPECT_EQ(m.flags, kDescriptorConstructor) << d.name;
                EXPECT_EQ(m.types[0], ObjectType(d.number)) << d.name;
                EXPECT_EQ(m.types[1], ObjectType(d.number)) << d.name;
            } else if (m.types[1] != kTypeSelf) {
                ++otherSelf;
                const std::string where = std::string(d.name) + "." + m.name;
                // An object type holds the class number above the low 16 bits, so 0x1D8209 is
                // class 29 and 0xC8209 is class 12. The five Document methods listed take class
                // 29's type, not that of their own class 27. A method outside these groups is
                // expected to hold 0, so a new one is reported by name.
                const bool table = d.number == 29 ||
                                   (d.number == 27 && (where == "Document.SwitchView" || where == "Document.AddTable" ||
                                                       where == "Document.RemoveTable" || where == "Document.AddJoin" ||
                                                       where == "Document.RemoveJoin"));
                EXPECT_EQ(m.types[1], table ? 0x1D8209u : where == "Picture.SetPicture" ? 0xC8209u : 0u) << where;
            }
        }
        // A property's flags: read-only in bit 0, hidden in bit 15, as its member says.
        size_t i = 0;
        // Properties keep the order of the member list with the other kinds left out. For
        // property, method, property, the second property is entry 1, so the index moves only on
        // properties.
        for (const ScriptMember& member : ScriptClassMembers(d.number)) {
            if (member.kind != MemberKind::Property) continue;
            const ScrPropertyEntry& p = d.properties[i++];
            EXPECT_EQ(p.id, member.id);
            // The whole word is compared, so no member flag besides these two may reach the
            // descriptor.
            EXPECT_EQ(p.flags, ((member.flags & kMemberReadOnly) ? kDescriptorReadOnly : 0) |
                                   ((member.flags & kMemberHidden) ? kDescriptorHidden : 0))
                << d.name << "." << p.name;
        }
    }
    EXPECT_EQ(constructors, 28);
    // 27 is 0x1B, placed above the low word 0x8209.
    EXPECT_EQ(documentConstructorType, 0x1B8209u);
    // 20 Table methods, 5 Document methods and SetPicture.
    EXPECT_EQ(otherSelf, 26);

    // Object-valued properties name their class; the font size has its own code.
    const ScrClassDescriptor& font = ScrClassDescriptors()[32];
    // Index 32 is class 33.
    for (uint16_t i = 0; i < font.propertyCount; ++i) {
        if (std::strcmp(font.properties[i].name, "Size") == 0) {
            EXPECT_EQ(font.properties[i].type, kTypeFontSize);
        }
        if (std::strcmp(font.properties[i].name, "Color") == 0) {
            EXPECT_EQ(font.properties[i].type, ObjectType(30));
        }
    }
}

}  // namespace

namespace {

using namespace app::script;
using namespace scriptengine;

// Searches one class's methods in table order by exact, case-sensitive name and returns the first
// match, or null if there is none. The class number counts from 1 and is not range-checked. The
// result points into the descriptor's own table, so callers must not free it.
const ScrMethodEntry* Method(int classNumber, const char* name) {
    const ScrClassDescriptor& d = ScrClassDescriptors()[classNumber - 1];
    for (uint16_t i = 0; i < d.methodCount; ++i)
        if (std::strcmp(d.methods[i].name, name) == 0) return &d.methods[i];
    return nullptr;
}

// Every signature the member tables give reaches the descriptors whole: a
// typo would leave a member without its arguments.
TEST(ScriptDescriptors, SignaturesBecomeArgumentListsAndTypes) {
    int withArguments = 0;
    for (const ScriptClassInfo& c : ScriptClasses()) {
        const ScrClassDescriptor& d = ScrClassDescriptors()[c.number - 1];
        // One position per kind, each advanced only by its own members, since the list mixes kinds
        // while the descriptor keeps three separate tables.
        size_t method = 0, property = 0, event = 0;
        for (const ScriptMember& m : ScriptClassMembers(c.number)) {
            const std::string where = std::string(c.name) + "." + m.name;
            const std::string signature = m.signature ? m.signature : "";
            const size_t bar = signature.find('|');
            // A method's arguments follow the bar, and without a bar it has none. An event's
            // signature is the argument list itself.
            const std::string list = m.kind == MemberKind::Method ? (bar == std::string::npos ? "" : signature.substr(bar + 1))
                                                                  : signature;
            // Two commas mean three arguments. The empty list needs its own case, or it would
            // count as one.
            const size_t arguments = list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), ',');
            if (m.kind == MemberKind::Method) {
                const ScrMethodEntry& entry = d.methods[method++];
                // One more than declared, for the object; events below have no such extra.
                EXPECT_EQ(entry.argumentCount, 1 + arguments) << where;
                EXPECT_EQ(entry.help, m.help) << where;
                // Names cover declared arguments only, so name 0 belongs to types[2].
                for (size_t i = 0; i < arguments; ++i) EXPECT_NE(entry.argumentNames[i], nullptr) << where;
                withArguments += arguments > 0;
            } else if (m.kind == MemberKind::Event) {
                EXPECT_EQ(d.events[event++].argumentCount, arguments) << where;
            } else {
                const ScrPropertyEntry& entry = d.properties[property++];
                EXPECT_EQ(entry.help, m.help) << where;
                uint32_t type = 0;
                if (m.signature) {
                    // Only that the type text is understood is checked here; the resulting word is
                    // not compared.
                    EXPECT_TRUE(ScriptTypeWord(m.signature, &type)) << where;
                }
            }
            // Help numbers, where given, lie in the range the help file has.
            if (m.help) {
                EXPECT_GE(m.help, 10199u) << where;
                EXPECT_LE(m.help, 61180u) << where;
            }
        }
    }
    // If the tables lost their signatures, the counts above would still agree at zero. This floor
    // catches that.
    EXPECT_GE(withArguments, 25);
}

TEST(ScriptDescriptors, ArgumentTypesAsDeclared) {
    struct Case {
        int classNumber;
        const char* method;
        // Result first, then the object, then the declared arguments.
        std::vector<uint32_t> types;
        std::vector<std::string> names;
        uint32_t help;
    };
    // Names are matched case-sensitively, so InsertAFter must keep this spelling. For And, four
    // type words give an argument count of 3, of which two are named.
    const Case cases[] = {
        {6, "NEW", {0x68209, 0x68209, 0x158A09, 0x0881}, {"Panel", "PageNum"}, 60494},
        {43, "GetAt", {0x0001, kTypeSelf, 0x0801, 0x0006, 0x0006, 0x0081}, {"Index", "Field", "Criteria", "OrNumber"}, 61172},
        {43, "And", {0x000A, kTypeSelf, 0x0806, 0x0806}, {"Field", "Criteria"}, 61112},
        {46, "NEW", {0x2E8209, 0x2E8209, 0x0886, 0x0882}, {"Field", "Order"}, 61130},
        {5, "InsertAFter", {0x0001, kTypeSelf, 0x58209}, {"object"}, 60322},
        {12, "SetPicture", {0x0001, 0xC8209, 0x0806}, {"FileName"}, 60698},
        {5, "Refresh", {0x000A, kTypeSelf}, {}, 61060},
    };
    for (const Case& c : cases) {
        const ScrMethodEntry* m = Method(c.classNumber, c.method);
        ASSERT_TRUE(m) << c.method;
        // Stops the test on a mismatch, because the next line reads as many type words as the case
        // lists.
        ASSERT_EQ(m->argumentCount, c.types.size() - 1) << c.method;
        EXPECT_EQ(std::vector<uint32_t>(m->types, m->types + c.types.size()), c.types) << c.method;
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_STREQ(m->argumentNames[i], c.names[i].c_str()) << c.method;
        EXPECT_EQ(m->help, c.help) << c.method;
    }
    // A property's type and help; an event's arguments.
    const ScrClassDescriptor& display = ScrClassDescriptors()[4];
    // Index 4 is class 5; Height must stay its first property.
    EXPECT_EQ(display.properties[0].type, 0x0002u);  // Height
    EXPECT_EQ(display.properties[0].help, 60314);
    const ScrClassDescriptor& fieldBox = ScrClassDescriptors()[6];
    // Without this, a missing KeyDown would skip every check in the loop and still pass.
    bool keyDown = false;
    for (uint16_t i = 0; i < fieldBox.eventCount; ++i) {
        const ScrEventEntry& e = fieldBox.events[i];
        if (std::strcmp(e.name, "KeyDown") != 0) continue;
        keyDown = true;
        // Must hold before four types and the name at index 3 are read. An event's types start
        // with its first argument, with no result or object ahead of it.
        ASSERT_EQ(e.argumentCount, 4);
        EXPECT_EQ(std::vector<uint32_t>(e.types, e.types + 4), (std::vector<uint32_t>{2, 1, 1, 1}));
        EXPECT_STREQ(e.argumentNames[3], "overrideDefault");
        EXPECT_EQ(e.help, 60356);
    }
    EXPECT_TRUE(keyDown);
}

}  // namespace
