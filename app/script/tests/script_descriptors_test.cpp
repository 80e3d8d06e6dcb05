// The class descriptors built from the class list and the member tables:
// the fixed words, the counts, the constructors and the type words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "script_descriptors.h"
#include "script_members.h"

namespace {

using namespace app::script;
using namespace scriptengine;

TEST(ScriptDescriptors, EachClassAsItsInfoAndMembersSay) {
    for (const ScriptClassInfo& c : ScriptClasses()) {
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
            properties += m.kind == MemberKind::Property;
            methods += m.kind == MemberKind::Method;
            events += m.kind == MemberKind::Event;
        }
        EXPECT_EQ(d.propertyCount, properties) << c.name;
        EXPECT_EQ(d.methodCount, methods) << c.name;
        EXPECT_EQ(d.eventCount, events) << c.name;
        EXPECT_EQ(d.properties == nullptr, properties == 0) << c.name;
        EXPECT_EQ(d.methods == nullptr, methods == 0) << c.name;
        EXPECT_EQ(d.events == nullptr, events == 0) << c.name;
    }
    // Spot checks against the class list.
    const ScrClassDescriptor& collection = ScrClassDescriptors()[27];
    EXPECT_EQ(collection.kind, 1);
    EXPECT_EQ(collection.flags40, 0x801u);
    EXPECT_EQ(collection.base, 35);
    EXPECT_EQ(ScrClassDescriptors()[25].propertyCount, 19);  // Application
    EXPECT_EQ(ScrClassDescriptors()[1].methodCount, 33);     // DocWindow
}

TEST(ScriptDescriptors, ConstructorsAndTheObjectsOwnType) {
    int constructors = 0, otherSelf = 0;
    uint32_t documentConstructorType = 0;
    for (const ScrClassDescriptor& d : ScrClassDescriptors()) {
        for (uint16_t i = 0; i < d.methodCount; ++i) {
            const ScrMethodEntry& m = d.methods[i];
            EXPECT_EQ(m.id & 0xFFFF0000u, 0x04000000u) << d.name << "." << m.name;
            EXPECT_GE(m.argumentCount, 1) << m.name;
            const bool constructor = (m.flags & kDescriptorConstructor) != 0;
            EXPECT_EQ(constructor, std::strcmp(m.name, "NEW") == 0) << d.name << "." << m.name;
            if (constructor) {
                ++constructors;
                if (d.number == 27) documentConstructorType = m.types[0];
                EXPECT_EQ(m.flags, kDescriptorConstructor) << d.name;
                EXPECT_EQ(m.types[0], ObjectType(d.number)) << d.name;
                EXPECT_EQ(m.types[1], ObjectType(d.number)) << d.name;
            } else if (m.types[1] != kTypeSelf) {
                ++otherSelf;
                const std::string where = std::string(d.name) + "." + m.name;
                const bool table = d.number == 29 ||
                                   (d.number == 27 && (where == "Document.SwitchView" || where == "Document.AddTable" ||
                                                       where == "Document.RemoveTable" || where == "Document.AddJoin" ||
                                                       where == "Document.RemoveJoin"));
                EXPECT_EQ(m.types[1], table ? 0x1D8209u : where == "Picture.SetPicture" ? 0xC8209u : 0u) << where;
            }
        }
        // A property's flags: read-only in bit 0, hidden in bit 15, as its member says.
        size_t i = 0;
        for (const ScriptMember& member : ScriptClassMembers(d.number)) {
            if (member.kind != MemberKind::Property) continue;
            const ScrPropertyEntry& p = d.properties[i++];
            EXPECT_EQ(p.id, member.id);
            EXPECT_EQ(p.flags, ((member.flags & kMemberReadOnly) ? kDescriptorReadOnly : 0) |
                                   ((member.flags & kMemberHidden) ? kDescriptorHidden : 0))
                << d.name << "." << p.name;
        }
    }
    EXPECT_EQ(constructors, 28);
    EXPECT_EQ(documentConstructorType, 0x1B8209u);
    // 20 Table methods, 5 Document methods and SetPicture.
    EXPECT_EQ(otherSelf, 26);

    // Object-valued properties name their class; the font size has its own code.
    const ScrClassDescriptor& font = ScrClassDescriptors()[32];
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
