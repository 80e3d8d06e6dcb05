// Helpers of the file dialogs: the user's type order, document extensions,
// temporary folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_dialog_helpers.h"

namespace {

using files::FileTypeOrderFrom;

// Positions wanted by the user count from 1, the expected ones from 0. Keys such as "text" and
// "PARADOX" match names written in another case, so the lookup has to ignore case.
TEST(FileDialogHelpers, TypeOrderFromWantedAndHiddenNames) {
    const std::vector<std::string> names = {"dBASE III", "dBASE IV", "Text", "Paradox", "Workbook"};
    struct Case {
        const char* what;
        std::map<std::string, uint32_t> wanted;
        std::set<std::string> hidden;
        // One entry per name, in the order of `names`: its place in the resulting list, or -1 when
        // hidden. With text at 1 and PARADOX at 2, Text gets 0 and Paradox 1; dBASE III, dBASE IV
        // and Workbook follow as 2, 3 and 4, which gives {2, 3, 0, 1, 4}. A hidden name leaves no
        // gap in the numbering.
        std::vector<int32_t> positions;
    };
    const Case cases[] = {
        {"no settings: table order", {}, {}, {0, 1, 2, 3, 4}},
        {"wanted positions first, then the rest in table order", {{"text", 1}, {"PARADOX", 2}}, {}, {2, 3, 0, 1, 4}},
        {"equal positions keep table order", {{"Workbook", 1}, {"dBASE IV", 1}}, {}, {2, 0, 3, 4, 1}},
        {"hidden wins over a wanted position", {{"Text", 1}}, {{"text"}}, {0, 1, -1, 2, 3}},
        {"a position beyond the count counts as none", {{"dBASE III", 9}, {"Workbook", 1}}, {}, {1, 2, 3, 4, 0}},
        {"unknown names change nothing", {{"Nothing", 1}}, {{"Other"}}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(FileTypeOrderFrom(names, c.wanted, c.hidden), c.positions) << c.what;
}

TEST(FileDialogHelpers, DocumentExtensionsBecomeVlm) {
    // The extension is matched without regard to case and looked for in the last path component
    // alone, so "/data.rpt/orders" stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/Sales.RPT", "/data/Sales.vlm"}, {"/data/a.vmt", "/data/a.vlm"}, {"b.Nrp", "b.vlm"},
        {"c.vew", "c.vlm"},                     {"/data/orders.dbf", "/data/orders.dbf"},
        {"/data.rpt/orders", "/data.rpt/orders"}, {"noext", "noext"}, {"", ""},
    };
    for (const auto& [source, wanted] : cases) EXPECT_EQ(files::FileDocExtToVlm(source), wanted) << source;
    std::string spaced = "My Table 1";
    files::FileSpacesToUnderscores(spaced);
    EXPECT_EQ(spaced, "My_Table_1");
}

TEST(FileDialogHelpers, TempFoldersAreNewAndEmpty) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/fdlg-XXXXXX";
    // mkdtemp replaces the X characters inside `pattern` itself, so from here on `pattern` is the
    // path of the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string first, second;
    ASSERT_TRUE(files::FileMakeTempFolder(pattern, "mir", &first));
    ASSERT_TRUE(files::FileMakeTempFolder(pattern, "mir", &second));
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        EXPECT_TRUE(std::filesystem::is_directory(made)) << made;
        EXPECT_TRUE(std::filesystem::is_empty(made)) << made;
        EXPECT_EQ(made.find(".tmp"), std::string::npos) << made;
    }
    // Only the two folders are left: the temporary files were deleted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pattern), std::filesystem::directory_iterator()), 2);
    // A parent folder that does not exist makes the call report failure; it is not created on the
    // way.
    EXPECT_FALSE(files::FileMakeTempFolder(pattern + "/missing", "mir", &first));
    std::filesystem::remove_all(pattern);
}

}  // namespace
