/*
 * Holds the fixed list of script classes and derives from it the lookup by number, the
 * registration sequence and the class identifiers. Class numbers run from 1, while the class array
 * is indexed from 0; the identifier table has an extra entry in front, so there the class number
 * is the index itself. The identifiers are computed once, on first use, and ScriptClassOfId
 * searches that same table to turn an identifier back into a number.
 */
#include "script_classes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <strings.h>

namespace app::script {

namespace {
constexpr uint32_t kCollectionFlags = 0x801;

// A row's position must be its number less 1, because lookups index by number and never search for
// it. The fourth column is the kind and the last the help number, which does not follow the class
// order: class 43 has 62046 and class 44 has 62045.
constexpr std::array<ScriptClassInfo, kScriptClassCount> kClasses = {{
    {1, "Window", 0, 2, 0, 62043},
    {2, "DocWindow", 1, 2, 0, 62015},
    {3, "ApplicationWindow", 1, 2, 0, 62001},
    {4, "View", 0, 0, 0, 62042},
    {5, "Display", 0, 2, 0, 62013},
    {6, "LineObject", 5, 2, 0, 62024},
    {7, "FieldBox", 5, 2, 0, 62019},
    {8, "OleObject", 5, 2, 0, 62028},
    {9, "TextBox", 5, 2, 0, 62041},
    {10, "Button", 5, 2, 0, 62006},
    {11, "CheckBox", 5, 2, 0, 62008},
    {12, "Picture", 5, 2, 0, 62030},
    {13, "PicturePlus", 5, 2, 0, 62031},
    {14, "Form", 4, 2, 0, 62021},
    {15, "Report", 4, 2, 0, 62036},
    {16, "ChartView", 4, 2, 0, 62007},
    {17, "Worksheet", 4, 2, 0, 62044},
    {18, "Crosstab", 4, 2, 0, 62012},
    {19, "MailingLabels", 4, 2, 0, 62027},
    {20, "FormLetter", 4, 2, 0, 62022},
    {21, "Panel", 0, 2, 0, 62029},
    {22, "HeaderFooterPanel", 21, 2, 0, 62023},
    {23, "RepeatingPanel", 21, 2, 0, 62035},
    {24, "SummaryPanel", 21, 2, 0, 62039},
    {25, "BodyPanel", 21, 2, 0, 62004},
    {26, "Application", 0, 2, 0, 62000},
    {27, "Document", 0, 2, 0, 62014},
    {28, "Collection", 35, 1, kCollectionFlags, 62009},
    {29, "Table", 0, 2, 0, 62040},
    {30, "Color", 0, 0, kCollectionFlags, 62010},
    {31, "Background", 0, 0, kCollectionFlags, 62002},
    {32, "Border", 0, 0, kCollectionFlags, 62005},
    {33, "Font", 0, 0, kCollectionFlags, 62020},
    {34, "LineStyle", 0, 0, kCollectionFlags, 62025},
    {35, "BaseCollection", 0, 1, kCollectionFlags, 62003},
    {36, "Rectangle", 5, 2, 0, 62034},
    {37, "RoundRect", 5, 2, 0, 62038},
    {38, "Ellipse", 5, 2, 0, 62017},
    {39, "ListBox", 5, 2, 0, 62026},
    {40, "DropdownBox", 5, 2, 0, 62016},
    {41, "RadioButton", 5, 2, 0, 62033},
    {42, "Envelope", 4, 2, 0, 62018},
    {43, "Find", 0, 2, 0, 62046},
    {44, "FindDuplicate", 0, 2, 0, 62045},
    {45, "FindDistinct", 0, 2, 0, 62047},
    {46, "Sort", 0, 2, 0, 62048},
    {47, "FindTopLowest", 0, 2, 0, 62049},
}};

// Must hold each class number exactly once, with a base ahead of the classes built on it. Number
// order would not do: class 28 has base 35, so 35 stands before it here.
constexpr std::array<uint16_t, kScriptClassCount> kOrder = {
    27, 26, 29, 5,  6,  36, 37, 38, 9,  10, 12, 8,  7,  39, 40, 11, 41, 13, 1,  2,  3,  4,  14, 15,
    16, 19, 20, 17, 18, 42, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 28, 43, 44, 45, 46, 47};

// The identifiers' shared tail and class 1's first word.
constexpr uint32_t kFirstClassWord = 0x7A4E1C01;
constexpr uint8_t kTail[12] = {0x4F, 0x2B, 0x11, 0xD3, 0x9C, 0x51, 0x00, 0x60, 0x97, 0x2A, 0x5E, 0x0C};

ScriptClassId MakeId(uint32_t first) {
    ScriptClassId id{first, {}};
    std::memcpy(id.rest, kTail, sizeof kTail);
    return id;
}

// The entries point at members of the same object, so a copy would still point into the object it
// was copied from. Ids() therefore keeps a single instance and gives out only references.
struct IdTable {
    ScriptClassId zero{};
    std::array<ScriptClassId, kScriptClassCount> ids{};
    std::array<const ScriptClassId*, kScriptClassCount + 1> entries{};
    IdTable() {
        entries[0] = &zero;
        for (int c = 1; c <= kScriptClassCount; ++c) {
            // Class 1 gets offset 0 and class 46 offset 45, but class 47 gets 47 instead of 46.
            // Its first word is thus 0x7A4E1C30, and 0x7A4E1C2F stays free for the family
            // identifier.
            const uint32_t offset = c == kScriptClassCount ? kScriptClassCount : static_cast<uint32_t>(c - 1);
            ids[static_cast<size_t>(c - 1)] = MakeId(kFirstClassWord + offset);
            entries[static_cast<size_t>(c)] = &ids[static_cast<size_t>(c - 1)];
        }
    }
};

const IdTable& Ids() {
    static const IdTable table;
    return table;
}
}  // namespace

const std::array<ScriptClassInfo, kScriptClassCount>& ScriptClasses() { return kClasses; }

const ScriptClassInfo* ScriptClassByNumber(int number) {
    if (number < 1 || number > kScriptClassCount) return nullptr;
    return &kClasses[static_cast<size_t>(number - 1)];
}

const std::array<uint16_t, kScriptClassCount>& ScriptClassRegistrationOrder() { return kOrder; }

uint32_t RegisterScriptClasses(const std::function<uint32_t(const ScriptClassInfo&)>& registerOne) {
    for (uint16_t number : kOrder) {
        const uint32_t status = registerOne(kClasses[number - 1u]);
        // Classes registered before the failing one stay registered; nothing is undone here. A
        // status with only high bits set counts as success and is not passed on.
        if (status & 0xFFFF) return status;
    }
    return 0;
}

const std::array<const ScriptClassId*, kScriptClassCount + 1>& ScrClassIdTable() { return Ids().entries; }

// Offset 46, the value the identifier table leaves out.
ScriptClassId ScriptClassFamilyId() { return MakeId(kFirstClassWord + kScriptClassCount - 1); }

int ScriptClassOfId(const ScriptClassId& id) {
    const auto& table = ScrClassIdTable();
    for (int c = 1; c <= kScriptClassCount; ++c) {
        const ScriptClassId& known = *table[static_cast<size_t>(c)];
        // Compares contents, not addresses, so a caller may pass its own copy of an identifier.
        if (known.first == id.first && std::memcmp(known.rest, id.rest, sizeof id.rest) == 0) return c;
    }
    return 0;
}

// The whole name has to match, so a name with a folder in front is not the host module.
bool IsHostModuleName(const char* name) { return name && strcasecmp(name, "vellomar.exe") == 0; }

}  // namespace app::script
