// Frame and document support routines.
#include <gtest/gtest.h>

#include <vector>

#include "support.h"

using namespace docsupport;

namespace {

TEST(Support, CustomMenuCommands) {
    struct Case {
        uint32_t command;
        bool filtered;
    };
    const std::vector<Case> cases = {
        {940, false},  {941, true},   {1001, true},  {1003, true},  {1004, false}, {1012, true},  {1013, false},
        {1014, true},  {1538, false}, {1540, true},  {1541, false}, {4200, false}, {4204, true},  {4205, false},
        {4400, false}, {4402, false}, {4403, true},  {4408, true},  {4409, false}, {4431, true},  {4443, false},
        {4445, true},  {5546, true},  {5547, false}, {5549, true},  {5550, false}, {0, false},    {0xFFFFFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CmdIsCustomMenuFiltered(c.command), c.filtered) << c.command;
}

TEST(Support, RestrictedPumpHoldsBackInput) {
    for (uint32_t held : {0x200u, 0x201u, 0x209u, 0xA0u, 0xA9u, 0x100u, 0x103u, 0x84u})
        EXPECT_FALSE(RestrictedPumpDispatches(held)) << held;
    for (uint32_t passed : {0x0Fu, 0x113u, 0x20Au, 0x1FFu, 0x104u, 0xAAu, 0x9Fu, 0x85u})
        EXPECT_TRUE(RestrictedPumpDispatches(passed)) << passed;
}

TEST(Support, TextAndPointHelpers) {
    const ShortPoint p = PointFromLong(0xFFFE0010u);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, -2);
    EXPECT_EQ(FilterPatternExtension("*.dbf;*.txt"), "txt");
    EXPECT_EQ(FilterPatternExtension("*.tab"), "tab");
    EXPECT_EQ(FilterPatternExtension("All files"), "");
    EXPECT_EQ(FileNameWithoutBlanks("my orders 2.csv"), "my_orders_2.csv");
}

}  // namespace
