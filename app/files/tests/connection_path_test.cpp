// Taking a connection's path apart into database, owner and object, for
// types with and without categories of their own; names with the list
// markers and names longer than a path are split without loss.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_connection_path.h"

namespace {

using files::ConnectionPathRules;

// Each case runs through FileSplitPath under one of three rule sets, and its text names it when a
// part differs.
TEST(ConnectionPath, PartsFollowTheTypesRules) {
    ConnectionPathRules special;
    special.specialCategories = true;
    special.typeCode = 200;
    ConnectionPathRules plain;
    plain.tableExtension = "dbf";
    // Copied from the special rules so that the type code alone makes the difference: with 18 the
    // second part is split again at its last slash, "box/inbox" into "box/" and "inbox".
    ConnectionPathRules groupware = special;
    groupware.typeCode = 18;
    struct Case {
        const char* what;
        std::string path;
        ConnectionPathRules rules;
        std::string database, owner, object;
    };
    // Under the plain rules the object comes from the file name, and only when its extension is
    // "dbf" in either case or absent. "orders.txt" loses the object but keeps its folder as owner.
    const std::vector<Case> cases = {
        {"database only", "sales", special, "sales", "", ""},
        {"database and owner", "sales!dbo", special, "sales", "dbo", ""},
        {"all three", "sales!dbo!orders", special, "sales", "dbo", "orders"},
        {"empty owner", "sales!!orders", special, "sales", "", "orders"},
        {"no database part", "!dbo", special, "", "dbo", ""},
        {"folder path: object from the file name", "srv!c:\\data\\orders.dbf", plain, "srv", "c:\\data\\", "orders.dbf"},
        {"the extension in another case", "srv!/data/ORDERS.DBF", plain, "srv", "/data/", "ORDERS.DBF"},
        {"a foreign extension is dropped", "srv!/data/orders.txt", plain, "srv", "/data/", ""},
        {"no extension stays", "srv!/data/orders", plain, "srv", "/data/", "orders"},
        {"groupware takes the file-name part", "mail!box/inbox", groupware, "mail", "box/", "inbox"},
        {"a special type keeps any extension", "db!own!t.txt", special, "db", "own", "t.txt"},
    };
    for (const Case& c : cases) {
        const files::ConnectionPathParts parts = files::FileSplitPath(c.path, c.rules);
        EXPECT_EQ(parts.database, c.database) << c.what;
        EXPECT_EQ(parts.owner, c.owner) << c.what;
        EXPECT_EQ(parts.object, c.object) << c.what;
    }
}

TEST(ConnectionPath, MarkerBytesAndLongNamesSplitWithoutLoss) {
    ConnectionPathRules special;
    special.specialCategories = true;
    const std::string longName(300, 'n');
    // The bytes 0xFF and 0xFE end these names and must come back as part of them.
    const std::string marked = std::string("cat") + '\xff';
    const std::string open = std::string("tab") + '\xfe';
    const files::ConnectionPathParts parts = files::FileSplitPath(longName + "!" + marked + "!" + open, special);
    EXPECT_EQ(parts.database, longName);
    EXPECT_EQ(parts.owner, marked);
    EXPECT_EQ(parts.object, open);

    // A record's path is read within its field even when it fills it.
    EngineConnectionRecord connection{};
    // Fills the field to its last byte, so no terminating zero marks the end and the split has to
    // stop at the field's size.
    std::memset(connection.name, 'x', sizeof connection.name);
    connection.name[3] = '!';
    std::string database, owner, object;
    files::FileSplitConnectionPath(&connection, special, &database, &owner, nullptr);
    EXPECT_EQ(database, "xxx");
    // The three letters before the '!' and the '!' itself are the 4 bytes that are not the
    // owner's.
    EXPECT_EQ(owner.size(), sizeof connection.name - 4);
    // Database and owner still hold the last result here, so this shows that a null record clears
    // the outputs rather than leaving them alone.
    files::FileSplitConnectionPath(nullptr, special, &database, &owner, &object);
    EXPECT_TRUE(database.empty() && owner.empty() && object.empty());
}

TEST(ConnectionPath, FileNamePartStartsAfterTheLastSeparator) {
    const struct {
        const char* path;
        const char* part;
    } cases[] = {{"c:\\a\\b.dbf", "b.dbf"}, {"/home/u/t.db", "t.db"}, {"c:", ""}, {"plain", "plain"}, {"", ""}, {"a/", ""}};
    // A colon counts as a separator too, which is why "c:" has an empty file name; a path without
    // separators is all file name.
    for (const auto& c : cases) EXPECT_STREQ(files::FileFileNamePartIn(c.path), c.part) << c.path;
    EXPECT_EQ(files::FileFileNamePartIn(nullptr), nullptr);
}

}  // namespace
