// The class list the engine is told of: numbers, names, kinds, bases before
// their classes, the registration stopping at a refusal, the identifiers
// and the host module's name; the constant lists of the language bundle.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "script_classes.h"
#include "script_constants.h"
#include "script_members.h"

namespace {

using namespace app::script;

TEST(ScriptClasses, NumbersNamesKindsAndHelp) {
    // Held by reference, because the lookup by number is checked to return the address of the very
    // entry in this list, not a copy.
    const auto& classes = ScriptClasses();
    std::set<std::string> names;
    std::set<uint32_t> helps;
    for (int c = 1; c <= kScriptClassCount; ++c) {
        // The list has no entry for number 0, so class c is at c - 1.
        const ScriptClassInfo& info = classes[static_cast<size_t>(c - 1)];
        EXPECT_EQ(info.number, c);
        EXPECT_EQ(ScriptClassByNumber(c), &info);
        names.insert(info.name);
        helps.insert(info.help);
        EXPECT_GE(info.help, 62000u) << info.name;
        EXPECT_LE(info.help, 62049u) << info.name;
        // A base normally has a lower number than its class, and 0 stands for no base. Class 28 is
        // the exception: its base is 35, so its limit is raised to 36.
        EXPECT_LT(info.base, c == 28 ? 36 : c) << info.name;  // Collection derives from BaseCollection
    }
    // Sets drop duplicates, so 47 entries in each prove that no two classes share a name or a help
    // number. The help range has room for 50 numbers, so three of them stay unused.
    EXPECT_EQ(names.size(), 47u);
    EXPECT_EQ(helps.size(), 47u);
    EXPECT_EQ(ScriptClassByNumber(0), nullptr);
    EXPECT_EQ(ScriptClassByNumber(48), nullptr);

    struct Expect {
        int number;
        const char* name;
        uint16_t kind;
        uint32_t flags40;
    };
    // The first eight rows are the classes that differ from the common pair of kind 2 and flags 0.
    // The last four are ordinary classes, as a contrast.
    const Expect cases[] = {
        {4, "View", 0, 0},         {30, "Color", 0, 0x801},       {31, "Background", 0, 0x801},
        {32, "Border", 0, 0x801},  {33, "Font", 0, 0x801},        {34, "LineStyle", 0, 0x801},
        {28, "Collection", 1, 0x801}, {35, "BaseCollection", 1, 0x801}, {26, "Application", 2, 0},
        {27, "Document", 2, 0},    {47, "FindTopLowest", 2, 0},   {2, "DocWindow", 2, 0},
    };
    int special = 0;
    for (const Expect& e : cases) {
        const ScriptClassInfo* info = ScriptClassByNumber(e.number);
        ASSERT_TRUE(info);
        EXPECT_STREQ(info->name, e.name);
        EXPECT_EQ(info->kind, e.kind) << e.name;
        EXPECT_EQ(info->flags40, e.flags40) << e.name;
    }
    // View has flags 0 like the ordinary classes and is counted for its kind alone, so both fields
    // have to be tested.
    for (const auto& info : classes) special += info.kind != 2 || info.flags40 != 0;
    EXPECT_EQ(special, 8);  // only the eight above differ from the common words
}

TEST(ScriptClasses, RegistrationOrderAndRefusal) {
    std::vector<int> seen;
    // The callback plays the engine and answers each class with a status. Only the low 16 bits say
    // whether it failed: 0x50000 has zeros there, so registration goes on, and the final result is
    // 0 rather than the last status.
    EXPECT_EQ(RegisterScriptClasses([&](const ScriptClassInfo& c) {
                  seen.push_back(c.number);
                  return 0x50000u;  // high bits alone are no failure
              }),
              0u);
    ASSERT_EQ(seen.size(), 47u);
    // With 47 calls and 47 different numbers, each class is registered exactly once.
    EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 47u);
    EXPECT_EQ((std::vector<int>(seen.begin(), seen.begin() + 3)), (std::vector<int>{27, 26, 29}));
    // Every base is known to the engine before a class built on it.
    for (size_t i = 0; i < seen.size(); ++i) {
        // Number order would not do here: Collection is 28 and its base is 35, so the base has to
        // be registered first although its number is higher.
        const int base = ScriptClassByNumber(seen[i])->base;
        if (!base) continue;
        // If a base were never registered, find would give the end, position 47. That is above any
        // index i, so the check below would fail in that case too.
        const auto at = std::find(seen.begin(), seen.end(), base);
        EXPECT_LT(at - seen.begin(), static_cast<long>(i)) << ScriptClassByNumber(seen[i])->name;
    }

    std::vector<int> until;
    // 0x1000A has 0x000A in its low half, so it counts as a refusal. It comes back whole, high
    // bits included.
    EXPECT_EQ(RegisterScriptClasses([&](const ScriptClassInfo& c) {
                  until.push_back(c.number);
                  return c.number == 9 ? 0x1000Au : 0u;
              }),
              0x1000Au);
    // The refused class is the last one offered. The count of nine includes it, so nothing was
    // offered after the refusal.
    EXPECT_EQ(until.back(), 9);
    EXPECT_EQ(until.size(), 9u);  // TextBox is the ninth
}

TEST(ScriptClasses, IdentifiersAndTheHostModule) {
    // Unlike the class list, this table is indexed by the class number itself, so entry 0 belongs
    // to no class.
    const auto& table = ScrClassIdTable();
    const ScriptClassId zero{};
    EXPECT_EQ(std::memcmp(table[0], &zero, sizeof zero), 0);
    const uint32_t first = table[1]->first;
    for (int c = 1; c <= 47; ++c) {
        const ScriptClassId& id = *table[static_cast<size_t>(c)];
        // The first words run on without a gap from class 1 at offset 0 to class 46 at offset 45.
        // Offset 46 is taken by the family identifier, so class 47 is at offset 47.
        EXPECT_EQ(id.first - first, c == 47 ? 47u : static_cast<uint32_t>(c - 1)) << c;
        // All classes share the rest of the identifier; only the first word tells them apart.
        EXPECT_EQ(std::memcmp(id.rest, table[1]->rest, sizeof id.rest), 0) << c;
        EXPECT_EQ(ScriptClassOfId(id), c);
    }
    const ScriptClassId family = ScriptClassFamilyId();
    EXPECT_EQ(family.first, first + 46);
    // The family identifier lies between two class identifiers but names no class, so a lookup
    // that simply subtracted the first word would wrongly answer 47.
    EXPECT_EQ(ScriptClassOfId(family), 0);
    EXPECT_EQ(ScriptClassOfId(zero), 0);
    ScriptClassId otherTail = *table[5];
    // One flipped bit in the tail, with the first word of class 5 left as it is, shows that the
    // lookup compares the whole identifier.
    otherTail.rest[11] ^= 1;
    EXPECT_EQ(ScriptClassOfId(otherTail), 0);

    // The whole name must match, whatever the case of its letters.
    for (const char* yes : {"vellomar.exe", "Vellomar.exe", "VELLOMAR.EXE", "vElLoMaR.eXe"})
        EXPECT_TRUE(IsHostModuleName(yes)) << yes;
    // A missing extension, a trailing space, an extra letter in front and a path are each enough
    // to fail. The cast on the null is needed because the list's element type could not be deduced
    // from strings mixed with a bare nullptr.
    for (const char* no : {"vellomar", "vellomar.exe ", "xvellomar.exe", "c:\\vellomar.exe", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(IsHostModuleName(no)) << (no ? no : "(null)");
}

// Lets numbers and character literals be mixed in one list and still become bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// An entry is a little-endian value of the given width followed by a name ending in a zero byte. A
// value equal to the marker for that width ends the list and has no name.
TEST(ScriptConstants, ListsUpToTheirMarker) {
    // 16-bit: 5 "A", -2 "Bc", end 12321 (0x3021), then bytes never read.
    const auto shortList = Bytes({5, 0, 'A', 0, 0xFE, 0xFF, 'B', 'c', 0, 0x21, 0x30, 9, 0, 'X', 0});
    // The 9 and "X" after the marker would make a complete third entry, so a count of two proves
    // that reading stopped at the marker.
    auto got = ReadConstantList(shortList.data(), shortList.size(), 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "A");
    EXPECT_EQ(got[0].value, 5);
    EXPECT_EQ(got[1].name, "Bc");
    // The bytes FE FF are read as a signed 16-bit number, which gives -2 and not 65534.
    EXPECT_EQ(got[1].value, -2);

    // 32-bit: 0x3F0000A2 "Up", end 1234321 (0x0012D591).
    const auto longList = Bytes({0xA2, 0, 0, 0x3F, 'U', 'p', 0, 0x91, 0xD5, 0x12, 0, 7, 0, 0, 0, 'Z', 0});
    // Width 4 changes both the size of each value and the marker that is looked for.
    got = ReadConstantList(longList.data(), longList.size(), 4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "Up");
    EXPECT_EQ(got[0].value, 0x3F0000A2);

    // Cut short: a name without its terminator, a value without its name,
    // no marker at all, no data.
    const auto cut = Bytes({1, 0, 'O', 'k', 0, 2, 0, 'N', 'o'});
    // The second entry has its value 2, but the data ends inside its name. It is dropped, and the
    // complete entry before it is kept.
    got = ReadConstantList(cut.data(), cut.size(), 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "Ok");
    // After the entry "a" only two of the four bytes of the next value are left, too few to read.
    const auto half = Bytes({1, 0, 0, 0, 'a', 0, 3, 0});
    EXPECT_EQ(ReadConstantList(half.data(), half.size(), 4).size(), 1u);
    EXPECT_TRUE(ReadConstantList(nullptr, 0, 4).empty());
}

}  // namespace

namespace members {

using namespace app::script;

// Member counts and id ranges of the classes, as the class list gives them.
TEST(ScriptMembers, CountsAndIdRangesOfTheWrittenClasses) {
    // The bounds are the smallest and largest id, not a promise that all between are used: class 1
    // has five methods within 55001 to 55006. Method ids are given without their mark, and 0
    // stands for no members of that kind.
    struct Expect {
        int number;
        size_t properties, methods;
        uint32_t firstProperty, lastProperty, firstMethod, lastMethod;
    };
    // Properties and methods of a class may use the same numbers, as class 17 does from 33000 on.
    // Only the method mark keeps such ids apart.
    const Expect cases[] = {
        {1, 0, 5, 0, 0, 55001, 55006},       {2, 14, 33, 55500, 55513, 55501, 55533},
        {3, 2, 5, 56000, 56001, 55000, 56002}, {4, 10, 0, 30000, 30009, 0, 0},
        {14, 6, 3, 30010, 0x04007727, 30500, 30502}, {17, 4, 6, 33000, 33003, 33000, 33005},
        {26, 19, 9, 50000, 50020, 50000, 50008}, {27, 27, 10, 40000, 40026, 40000, 40009},
        {43, 1, 5, 7600, 7600, 7600, 7604},   {44, 1, 4, 7700, 7700, 7700, 7703},
        {45, 0, 4, 0, 0, 7800, 7803},         {46, 0, 4, 0, 0, 7900, 7903},
        {47, 0, 2, 0, 0, 58000, 58001},       {5, 17, 6, 100, 116, 100, 105},
        {15, 3, 1, 30010, 32501, 32500, 32500}, {16, 0, 1, 0, 0, 8000, 8000},
        {18, 7, 1, 33000, 33006, 33500, 33500}, {21, 6, 1, 20000, 20005, 20000, 20000},
        {22, 1, 0, 20500, 20500, 0, 0},       {23, 8, 1, 20006, 21004, 21000, 21000},
        {24, 10, 1, 20008, 22008, 22000, 22000}, {25, 3, 0, 21500, 21502, 0, 0},
        {28, 0, 5, 0, 0, 15500, 15504},       {29, 8, 20, 45000, 45007, 45000, 45019},
        {30, 10, 4, 10000, 10009, 10000, 10003}, {31, 3, 1, 10500, 10502, 10500, 10500},
        {32, 10, 1, 11000, 11009, 11000, 11000}, {33, 17, 1, 11500, 11516, 11500, 11500},
        {34, 3, 1, 12500, 12502, 12500, 12500}, {35, 1, 1, 15000, 15000, 15000, 15000},
        {6, 6, 1, 117, 1001, 1000, 1000},     {7, 17, 1, 117, 5006, 5000, 5000},
        {8, 3, 1, 124, 7501, 7500, 7500},     {9, 10, 1, 117, 4004, 4000, 4000},
        {10, 6, 1, 119, 4500, 4500, 4500},    {11, 16, 2, 117, 5505, 5500, 5501},
        {12, 4, 2, 117, 124, 3000, 3001},     {13, 12, 1, 117, 3503, 3500, 3500},
        {36, 5, 1, 117, 124, 1500, 1500},     {37, 5, 1, 117, 124, 2000, 2000},
        {38, 5, 1, 117, 124, 2500, 2500},     {39, 16, 5, 117, 6503, 5001, 6500},
        {40, 17, 3, 117, 7004, 5001, 7000},   {41, 15, 2, 117, 5505, 6000, 6001},
        {19, 3, 0, 30502, 0x04007727, 0, 0},  {20, 5, 0, 30500, 0x04007727, 0, 0},
        {42, 3, 0, 30502, 0x04007727, 0, 0},
    };
    for (const Expect& e : cases) {
        ASSERT_TRUE(ScriptClassMembersKnown(e.number)) << e.number;
        size_t properties = 0, methods = 0;
        // The low bounds start at the maximum so that the first id replaces them. A class without
        // such members leaves them there, which is why the ranges are compared only when members
        // are expected.
        uint32_t pLow = UINT32_MAX, pHigh = 0, mLow = UINT32_MAX, mHigh = 0;
        std::set<std::string> names;
        for (const ScriptMember& m : ScriptClassMembers(e.number)) {
            if (m.kind == MemberKind::Property) {
                ++properties;
                pLow = std::min(pLow, m.id), pHigh = std::max(pHigh, m.id);
            } else if (m.kind == MemberKind::Method) {
                ++methods;
                // The mark is taken off for the range check, so an id of kMethodMark | 55001
                // counts as 55001.
                const uint32_t number = m.id & ~kMethodMark;
                mLow = std::min(mLow, number), mHigh = std::max(mHigh, number);
                EXPECT_EQ(m.id & kMethodMark, kMethodMark) << m.name;
                // A constructor is named NEW, flagged, and answers its own class.
                EXPECT_EQ(std::string(m.name) == "NEW", (m.flags & kMemberConstructor) != 0) << m.name;
                if (m.flags & kMemberConstructor) {
                    EXPECT_EQ(m.objectClass, e.number) << m.name;
                }
            }
            // Names must be unique whatever their case. Methods get "()" added to the key, so a
            // method may share its name with a property or an event, but a property and an event
            // may not share one.
            std::string key = m.name;
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(names.insert(key + (m.kind == MemberKind::Method ? "()" : "")).second) << m.name;
        }
        EXPECT_EQ(properties, e.properties) << e.number;
        EXPECT_EQ(methods, e.methods) << e.number;
        if (e.properties) {
            EXPECT_EQ(pLow, e.firstProperty) << e.number;
            EXPECT_EQ(pHigh, e.lastProperty) << e.number;
        }
        if (e.methods) {
            EXPECT_EQ(mLow, e.firstMethod) << e.number;
            EXPECT_EQ(mHigh, e.lastMethod) << e.number;
        }
    }
    // Every class has a table; 28 classes have a constructor.
    int written = 0, constructors = 0;
    for (int c = 1; c <= kScriptClassCount; ++c) {
        // Adds 1 for each class whose member table is known.
        written += ScriptClassMembersKnown(c);
        for (const ScriptMember& m : ScriptClassMembers(c)) constructors += (m.flags & kMemberConstructor) != 0;
    }
    EXPECT_EQ(written, 47);
    EXPECT_EQ(constructors, 28);
}

TEST(ScriptMembers, EventCountsAndIds) {
    // A class without events has zeros in all three columns, and its bounds are not compared.
    struct Expect {
        int number;
        size_t events;
        uint32_t first, last;
    };
    const Expect cases[] = {
        {4, 3, 30000, 30002},  {14, 1, 30500, 30500}, {17, 4, 33000, 33003}, {6, 5, 100, 104},
        {7, 11, 100, 110},     {8, 5, 100, 104},      {9, 5, 100, 104},      {10, 5, 100, 104},
        {11, 8, 100, 107},     {12, 5, 100, 104},     {13, 5, 100, 104},     {36, 5, 100, 104},
        {37, 5, 100, 104},     {38, 5, 100, 104},     {39, 6, 100, 111},     {40, 3, 105, 107},
        {41, 8, 100, 107},     {1, 0, 0, 0},          {29, 0, 0, 0},         {26, 7, 50000, 50007},
        {2, 6, 55500, 55505},
    };
    for (const Expect& e : cases) {
        size_t events = 0;
        uint32_t low = UINT32_MAX, high = 0;
        for (const ScriptMember& m : ScriptClassMembers(e.number)) {
            if (m.kind != MemberKind::Event) continue;
            ++events;
            // Events carry no mark, so their ids can equal those of properties: class 4 has both a
            // property and an event numbered 30000. The kind has to be checked as well as the id.
            EXPECT_EQ(m.id & kMethodMark, 0u) << m.name;
            low = std::min(low, m.id), high = std::max(high, m.id);
        }
        EXPECT_EQ(events, e.events) << e.number;
        if (e.events) {
            EXPECT_EQ(low, e.first) << e.number;
            EXPECT_EQ(high, e.last) << e.number;
        }
    }
}

// Names are compared without regard to case, and the search goes from the class to its bases,
// never down to the classes built on it.
TEST(ScriptMembers, LookupByNameWalksTheBases) {
    struct Case {
        int number;
        const char* name;
        uint32_t id;  // 0: none
    };
    // An expected method id includes the mark and a property id does not. The id also tells where
    // the member was found: 30009 is below the properties of class 14, which start at 30010, so
    // "Type" comes from its base.
    const Case cases[] = {
        {2, "close", kMethodMark | 55001},      // Window's, reached from DocWindow
        {3, "CLOSE", kMethodMark | 55001},      // and from ApplicationWindow
        {3, "DoMenuCommand", kMethodMark | 56000},
        {2, "DoMenuCommand", 0},                // not a document window's
        {14, "Type", 30009},                    // View's, reached from Form
        {14, "CurrentPageNum", 30500},
        {4, "CurrentPageNum", 0},
        {28, "Count", 15000},                   // BaseCollection's, reached from Collection
        {7, "Height", 100},                     // Display's, reached from FieldBox
        {26, "activedocument", 50000},
        {7, "click", 0},                        // an event, not a member a script reaches
        {0, "Close", 0},
        {99, "Close", 0},
    };
    for (const Case& c : cases) {
        // A null answer is turned into 0, which covers unknown names, events and class numbers
        // outside the list alike.
        const ScriptMember* m = FindScriptMember(c.number, c.name);
        EXPECT_EQ(m ? m->id : 0u, c.id) << c.number << " " << c.name;
    }
}

}  // namespace members
