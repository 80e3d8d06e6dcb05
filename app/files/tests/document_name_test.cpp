// Document names derived from table names: the table part of the name,
// mended until the name check passes, in the current folder (the program
// folder instead of a mirror folder), with the document extension.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"
#include "document_name.h"
#include "platform/testing/build_bundle.h"
#include "str_helpers.h"

namespace {

class DocumentName : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/docnameXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        char here[PATH_MAX] = {};
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        before_ = here;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        // The program folder's setting is named in the language bundle.
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        files::FileSetKnownFolderLookup(nullptr);
        app::App().resources = nullptr;
        EXPECT_EQ(chdir(before_.c_str()), 0);
        rmdir(folder_.c_str());
    }
    static std::string Made(const char* table, bool derive = true) {
        char out[files::kDocumentNameSize];
        std::memset(out, 'x', sizeof out);
        files::FileMakeDocumentName(out, table, derive, 0);
        return out;
    }
    std::string folder_, before_;
};

TEST_F(DocumentName, TheTablePartBecomesAValidNameInTheCurrentFolder) {
    struct Case {
        const char* table;
        const char* name;
    } cases[] = {
        {"orders", "orders.VLM"},
        {"sales.orders", "orders.VLM"},  // owner-qualified: the table part
        {"a..b", "a_b.VLM"},
        {"AUX", "AU_.VLM"},               // a device name is mended
        {"con", "co_.VLM"},
        {"sub/orders", "orders.VLM"},
        {"two words", "two_words.VLM"},
        {"a+b=c", "a_b_c.VLM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Made(c.table), folder_ + "/" + c.name);
    }
    // Without deriving, the table name is the name.
    EXPECT_EQ(Made("sales.orders", false), "sales.orders");
    // A long name is cut to what the name check takes.
    const std::string longName(300, 'n');
    const std::string made = Made(longName.c_str());
    EXPECT_LE(made.size(), static_cast<size_t>(files::kDocumentNameSize - 1));
    EXPECT_EQ(made.substr(made.size() - 4), ".VLM");
}

TEST_F(DocumentName, AMirrorFolderGivesWayToTheProgramFolder) {
    static std::string mirror;
    mirror = folder_;
    files::FileSetKnownFolderLookup([](const char* f) { return mirror == f; });
    char program[files::kDocumentNameSize] = {};
    ASSERT_NE(app::AppGetProgramFolder(program), 0);
    std::string expected = program;
    if (expected.back() != '/' && expected.back() != '\\') expected += '/';
    EXPECT_EQ(Made("orders"), expected + "orders.VLM");
    char here[PATH_MAX] = {};
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(here), folder_) << "the current folder is given back";
    mirror = "/elsewhere";
    EXPECT_EQ(Made("orders"), folder_ + "/orders.VLM");
}

}  // namespace
