// Field and table name rules and the file-name routines of table families.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "px_fixture.h"
#include "px_names.h"
#include "px_slots.h"

using namespace lqpdx;

namespace {

// One row for ChkFldName, which cleans the name in place in the buffer it is given. A row can
// therefore expect both a status and a changed buffer, and may check the buffer even when the name
// is refused, as the row for ORDERS without an extension does.
struct NameCase {
    const char* name;
    unsigned type;   // engine value type; 65535 checks a table name
    int status;
    const char* cleaned;  // the buffer afterwards (null: not checked)
};

TEST(PxNames, FieldAndTableNameRules) {
    // These strings must outlive the table, because the rows keep only their c_str() pointers. The
    // lengths sit on both sides of the limits: 25 characters pass for type 0 and 26 do not, while
    // type 5 stops at 18 where types 4 and 6 still take 19.
    const std::string twentySix(26, 'N'), twentyFive(25, 'N'), nineteen(19, 'B'), eighteen(18, 'B'), twenty(20, 'T');
    const std::vector<NameCase> cases = {
        {"  \"Ship To\"  ", 1, 0, "Ship To"},
        {"Ship\"To\"", 1, -5013, nullptr},
        {"\"Ship\" x", 1, -5013, nullptr},
        {"\"\"", 1, -5011, nullptr},
        {"\"", 1, -5011, nullptr},
        {"\"Open ended", 1, 0, "Open ended"},
        {"", 1, -5011, nullptr},
        {"    ", 1, -5011, nullptr},
        {"  Amount  ", 0, 0, "Amount"},
        {"A->B", 1, -5014, nullptr},
        {twentySix.c_str(), 0, -5012, nullptr},
        {twentyFive.c_str(), 0, 0, twentyFive.c_str()},
        {nineteen.c_str(), 5, -5012, nullptr},
        {eighteen.c_str(), 5, 0, eighteen.c_str()},
        {twenty.c_str(), 3, -5012, nullptr},
        {nineteen.c_str(), 4, 0, nineteen.c_str()},
        {nineteen.c_str(), 6, 0, nineteen.c_str()},
        // Table file names.
        {"orders.db", 65535, 0, "ORDERS.DB"},
        {" \"orders.db\" ", 65535, 0, "ORDERS.DB"},
        {"ORDERS", 65535, -5508, "ORDERS"},
        {"ORDERS.DBFX", 65535, -5501, nullptr},
        {"ORDERS.D.B", 65535, -5502, nullptr},
        {"ORDERS.DBF", 65535, -5503, nullptr},
        {"ORDERS.TXT", 65535, -5503, nullptr},
        {"CUSTOMERORDER.DB", 65535, -5500, nullptr},
        {"lpt1.db", 65535, -5505, nullptr},
        {"AUX.DB", 65535, -5505, nullptr},
        {"MY TAB.DB", 65535, -5506, nullptr},
        {"A+B.DB", 65535, -5506, nullptr},
        {"  \"\" ", 65535, -5507, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "' type " + std::to_string(c.type));
        char buffer[64] = {};
        // The buffer starts zeroed and the copy stops one byte short of its end, so the name is
        // terminated whatever its length.
        std::strncpy(buffer, c.name, sizeof buffer - 1);
        EXPECT_EQ(ChkFldName(0, 0, 0, buffer, c.type, 0), c.status);
        if (c.cleaned) {
            EXPECT_STREQ(buffer, c.cleaned);
        }
    }
    // The result is 1 for equal names, not the 0 of strcmp.
    EXPECT_EQ(CmpFldNm(0, 0, "Amount", "aMOUNT"), 1);
    EXPECT_EQ(CmpFldNm(0, 0, "Amount", "Amounts"), 0);
}

TEST(PxNames, PathRoutines) {
    EXPECT_EQ(PxSetExtension("/data/CUST.DB", ".PX"), "/data/CUST.PX");
    EXPECT_EQ(PxSetExtension("/data/CUST", ".DB"), "/data/CUST.DB");
    // Only a dot in the last path component starts an extension; the one in the folder name stays.
    EXPECT_EQ(PxSetExtension("/da.ta/CUST", ".DB"), "/da.ta/CUST.DB");
    // The cut is at the first dot of the file name, so both X01 and BAK go.
    EXPECT_EQ(PxSetExtension("/data/CUST.X01.BAK", ".VMX"), "/data/CUST.VMX");
    EXPECT_EQ(PxFileNamePart("/data/CUST.DB"), "CUST.DB");
    EXPECT_EQ(PxBaseName("/data/CUST.X01"), "CUST");

    PxTempFolder folder;
    for (const char* name : {"CUST.DB", "CUST.X01", "cust.xg0", "CUST.Y01", "CUSTOMER.X01"})
        folder.Write(name, {1, 2, 3});
    // The pattern ignores case, so cust.xg0 is renamed too. Each file keeps its own extension as
    // spelled, and the .DB of the target is not used. CUSTOMER.X01 stays because the dot in the
    // pattern must follow CUST directly.
    PxRenameMatching(folder.File("CUST.X*"), "ORD.DB");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted by byte value: the dot comes before
    // O, and X before x.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CUST.DB", "CUST.Y01", "CUSTOMER.X01", "ORD.X01", "ORD.xg0"}));
    PxDeleteMatching(folder.File("ORD.*"));
    names.clear();
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CUST.DB", "CUST.Y01", "CUSTOMER.X01"}));

    // Two temporary files in one second get two names, both created.
    std::string a = folder.File("CUST.DB"), b = a;
    // The string goes in as a path in the wanted folder and comes back as the path of the new
    // file, which is why a and b can start out equal.
    ASSERT_EQ(PxCreateTempFile(&a, "db", "tmp"), 0);
    ASSERT_EQ(PxCreateTempFile(&b, "db", "tmp"), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(folder.path() + "/db", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
    struct stat st;
    EXPECT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(stat(b.c_str(), &st), 0);
    std::string missing = folder.File("no/such/dir/T.DB");
    EXPECT_EQ(PxCreateTempFile(&missing, "db", "tmp"), -1010);
}

}  // namespace
