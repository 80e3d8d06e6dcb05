// Extension completion of a chosen name and the patterns it reads.
#include <gtest/gtest.h>

#include <string>

#include "file_name_completion.h"

namespace {

using files::Completion;

// Two filters: documents and dBASE tables.
const char kFilter[] = "Documents (*.vlm)\0*.vlm;*.vmt\0dBASE (*.dbf)\0*.DBF\0";

TEST(FileNameCompletion, PatternsOfTheFilter) {
    EXPECT_EQ(files::FileDlgFilterPattern(kFilter, 0), "*.vlm;*.vmt");
    EXPECT_EQ(files::FileDlgFilterPattern(kFilter, 1), "*.DBF");
    // Filters are numbered from 0, so 2 is past the end of these two. That gives an empty pattern,
    // as a null filter does.
    EXPECT_EQ(files::FileDlgFilterPattern(kFilter, 2), "");
    EXPECT_EQ(files::FileDlgFilterPattern(nullptr, 0), "");
    // The comparison ignores case and the space after the semicolon, but needs the entire
    // extension: "vm" below does not match although "vmt" begins with it.
    EXPECT_TRUE(files::FileDlgExtInPatterns("VMT", "*.vlm; *.vmt"));
    EXPECT_FALSE(files::FileDlgExtInPatterns("vm", "*.vlm;*.vmt"));
    EXPECT_TRUE(files::FileDlgIsOwnExtension("dbf", kFilter, 2));
    EXPECT_FALSE(files::FileDlgIsOwnExtension("dbf", kFilter, 1));
    // MLM is in neither pattern of kFilter and is still the program's own with a last argument of
    // 0, so this answer does not come from the filter text.
    EXPECT_TRUE(files::FileDlgIsOwnExtension("MLM", kFilter, 0));
}

TEST(FileNameCompletion, NamesGetTheChosenTypesExtension) {
    // `typed` is the name as the user entered it, without the folder. It matters when `asTyped` is
    // set: "/d/Sales.vlm" keeps its extension if "Sales.vlm" was typed and loses it if only
    // "Sales" was.
    struct Case {
        const char* what;
        std::string name;
        std::string pattern;
        bool asTyped;
        std::string typed;
        Completion result;
        std::string wanted;
    };
    // The folder takes 1 + 254 + 1 = 256 characters. With "name" the path has exactly 260, and
    // ".dbf" would bring it to 264, so it is the completion that goes over the limit.
    const std::string longFolder = "/" + std::string(254, 'f') + "/";
    const Case cases[] = {
        {"no extension: the pattern's first", "/d/orders", "*.dbf", false, "orders", Completion::Changed, "/d/orders.dbf"},
        {"a listed extension stays", "/d/orders.DBF", "*.dbf;*.ndx", false, "orders.DBF", Completion::Unchanged, "/d/orders.DBF"},
        {"a wrong extension is replaced", "/d/orders.txt", "*.dbf", false, "orders.txt", Completion::Changed, "/d/orders.dbf"},
        {"*.VKB keeps names as typed", "/d/orders.txt", "*.VKB", false, "orders.txt", Completion::Unchanged, "/d/orders.txt"},
        {"as typed: a foreign extension stays", "/d/orders.csv", "*.dbf", true, "orders.csv", Completion::Unchanged, "/d/orders.csv"},
        {"as typed: a typed document extension stays", "/d/Sales.vlm", "*.dbf", true, "Sales.vlm", Completion::Unchanged, "/d/Sales.vlm"},
        {"as typed: an extension not typed is taken off", "/d/Sales.vlm", "*.*", true, "Sales", Completion::Changed, "/d/Sales"},
        {"all files: no extension to add", "/d/notes", "*.*", false, "notes", Completion::Unchanged, "/d/notes"},
        {"a dot in the folder is no extension", "/d.x/notes", "*.vlm", false, "notes", Completion::Changed, "/d.x/notes.vlm"},
        {"the template extension", "/d/Letter", "*.vmT", false, "Letter", Completion::Changed, "/d/Letter.vmT"},
        {"completed beyond 260 characters: nothing written", longFolder + "name", "*.dbf", false, "name",
         Completion::TooLong, longFolder + "name"},
    };
    for (const Case& c : cases) {
        // The function rewrites the name it is given, so it works on a copy and the case keeps its
        // input.
        std::string name = c.name;
        EXPECT_EQ(files::FileDlgExCompleteExtension(name, c.pattern, c.asTyped, c.typed, kFilter, 2), c.result) << c.what;
        // The name is compared whatever the result was, which proves that Unchanged and TooLong
        // leave it untouched.
        EXPECT_EQ(name, c.wanted) << c.what;
    }
}

}  // namespace
