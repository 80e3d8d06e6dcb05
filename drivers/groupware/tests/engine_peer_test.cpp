// End to end: documents inserted into a stand-in database with plain SQL
// through the sqlite3 tool are signed into, listed, opened and read through
// the query engine in the view's order, with the values sqlite3 gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_sandbox.h"
#include "shell_output.h"
#include "form_design.h"
#include "vlmrexpr.h"
#include "value_codec.h"
#include "vorlo_builder.h"

namespace {

using lqvorlo_test::Sandbox;
using namespace vorlo;

// Two upper-case digits per byte, for SQL blob literals: "Contact" becomes 436F6E74616374. Values
// written this way cannot clash with the quotes of the SQL or of the shell command around it, and
// the bytes of a double go in unchanged.
std::string Hex(const void* data, size_t n) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<const uint8_t*>(data)[i]);
        out += pair;
    }
    return out;
}

// The source values of one seeded document. Note ids start at 1001 and follow the order of the
// rows, so a record read back is matched to its row by id - 1001.
struct Row {
    std::string name, city;
    double visits;
};

// One record image: the values by field position, "<blank>" for none.
struct Record {
    uint32_t id;
    std::vector<std::string> values;
};

// Walks record images laid end to end. Each holds its length in bytes 0 to 3, the field count n in
// bytes 6 and 7, n four-byte offsets from byte 8, one further byte, and the record id. With four
// fields the id is at 8 + 16 + 1 = 25. `h` must be the table the records came from, because its
// field types decide how the values are decoded.
std::vector<Record> ParseRecords(const TableHandle* h, const uint8_t* at, int32_t count) {
    std::vector<Record> out;
    for (int32_t r = 0; r < count; ++r) {
        uint32_t used, n;
        std::memcpy(&used, at, 4);
        n = static_cast<uint16_t>(at[6] | (at[7] << 8));
        Record rec{};
        std::memcpy(&rec.id, at + 8 + 4 * n + 1, 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t offset;
            std::memcpy(&offset, at + 8 + 4 * i, 4);
            // Offsets count from the start of the record, where the header is, so zero can never
            // point at a value and marks a blank.
            if (!offset) {
                rec.values.push_back("<blank>");
            } else if (h->fields[i].valueType == 0) {
                double d;
                std::memcpy(&d, at + offset, 8);
                char text[32];
                // Numbers become short text such as "2.5" or "4", so that all values fit one
                // string vector. Expected numbers have to be formatted the same way before they
                // are compared.
                std::snprintf(text, sizeof text, "%g", d);
                rec.values.push_back(text);
            } else {
                rec.values.push_back(reinterpret_cast<const char*>(at + offset));
            }
        }
        out.push_back(rec);
        // The next record is found by the stored length and not by adding up the values, so any
        // padding inside a record does no harm.
        at += used;
    }
    return out;
}

// Callback for the table listing. It is a plain function with no state of its own, so the address
// of the receiving vector travels through the SlotWord argument.
int Collect(const char* name, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
    return 0;
}

// The design is built through the client, the documents are added to the closed file by sqlite3,
// and only then is the engine started to read them. The order sqlite3 computes is the reference
// for the view, and after that the same data is read through a form, a form with a quote in its
// name, and an empty view.
TEST(GroupwareEnginePeer, DocumentsSeededWithSqlite3AreReadInViewOrder) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/peer.vkb";
    {
        // The design (a form and its views) comes from the builder; the documents do not.
        setenv("VELLOMAR_CONFIG_DIR", (sandbox.folder() + "/config").c_str(), 1);
        const ProcedureTable* table = LoadClientTable();
        ASSERT_NE(table, nullptr);
        Builder b(table);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path, "Peer", db), 0);
        ASSERT_EQ(b.AddForm(db, "Contact", {{"Name", kTypeText}, {"City", kTypeText}, {"Visits", kTypeNumber}}, id), 0);
        ASSERT_EQ(b.AddView(db, "By name", "SELECT Form = \"Contact\"",
                            {{"Name", kTypeText, true}, {"City", kTypeText}, {"Visits", kTypeNumber}}, id),
                  0);
        // This name has a quote inside a selection formula's string literal, so its documents can
        // be found only if the driver escapes it.
        ASSERT_EQ(b.AddForm(db, "A\"B", {{"Name", kTypeText}}, id), 0);
        ASSERT_EQ(b.AddView(db, "(Lookup)", "SELECT @All", {{"Name", kTypeText, true}}, id), 0);
        ASSERT_EQ(b.AddView(db, "Nobody", "SELECT Form = \"Nobody\"", {{"Name", kTypeText, true}}, id), 0);
        // The builder lets go of the file before the sqlite3 tool writes to it from another
        // process.
        ASSERT_EQ(b.CloseDatabase(db), 0);
    }
    // The names mix upper and lower case and include one that starts outside ASCII, so a plain
    // byte order would be wrong. Ignoring case, the ids must come as 1002, 1005, 1004, 1001, 1006,
    // 1003: Alpha, Bravo, charlie, delta, echo, and the accented name last.
    const std::vector<Row> rows = {{"delta", "Porto", 4},   {"Alpha", "Lyon", 1},   {"\xC3\x9Cnal", "Gent", 7},
                                   {"charlie", "Porto", 3}, {"Bravo", "Lyon", 2.5}, {"echo", "Oslo", 0}};
    // One transaction holds all the inserts, so a failing commit cannot leave part of the
    // documents behind.
    std::string sql = "BEGIN;";
    int note = 1000;
    for (const Row& r : rows) {
        ++note;
        uint8_t unid[16];
        // Each document needs its own 16-byte id. For note 1001 the first byte is 7007 mod 256 =
        // 95, the next note starts at 102, and the bytes then count up from there.
        for (int i = 0; i < 16; ++i) unid[i] = static_cast<uint8_t>(note * 7 + i);
        sql += "INSERT INTO notes(id, unid, class, modified) VALUES (" + std::to_string(note) + ", X'" + Hex(unid, 16) +
               "', 1, 0);";
        // Appends one item row for the current note. The name goes into the SQL as it is, so it
        // must hold no quote; the value must already be hexadecimal.
        auto item = [&](int seq, const char* name, int type, const std::string& hex) {
            sql += "INSERT INTO items(note, seq, name, type, flags, value) VALUES (" + std::to_string(note) + ", " +
                   std::to_string(seq) + ", '" + name + "', " + std::to_string(type) + ", 0, X'" + hex + "');";
        };
        item(0, "Form", kTypeText, Hex("Contact", 7));
        item(1, "Name", kTypeText, Hex(r.name.data(), r.name.size()));
        item(2, "City", kTypeText, Hex(r.city.data(), r.city.size()));
        item(3, "Visits", kTypeNumber, Hex(&r.visits, 8));  // little-endian double
    }
    // A document of another form stays out of the view.
    sql += "INSERT INTO notes(id, unid, class, modified) VALUES (2000, X'" + std::string(32, 'A') + "', 1, 0);";
    sql += "INSERT INTO items VALUES (2000, 0, 'Form', 1280, 0, X'" + Hex("Other", 5) + "');";
    // A form whose name holds a quote selects its own documents only.
    sql += "INSERT INTO notes(id, unid, class, modified) VALUES (2001, X'" + std::string(32, 'B') + "', 1, 0);";
    sql += "INSERT INTO items VALUES (2001, 0, 'Form', 1280, 0, X'" + Hex("A\"B", 3) + "');";
    sql += "INSERT INTO items VALUES (2001, 1, 'Name', 1280, 0, X'" + Hex("quoted", 6) + "');";
    sql += "COMMIT;";
    // The whole SQL text stands inside double quotes on the command line, which works because its
    // values are hexadecimal and it contains no double quote. Error output is joined to normal
    // output, so an empty result means that the tool reported nothing.
    ASSERT_EQ(ShellOutput("sqlite3 '" + path + "' \"" + sql + "\" 2>&1"), "");
    // The join on the Form item leaves out notes 2000 and 2001. The note id is the second sort
    // key, which would settle the order of equal names.
    const std::string order = ShellOutput("sqlite3 '" + path +
                                    "' \"SELECT n.note FROM items n JOIN items f ON f.note = n.note AND f.name = 'Form'"
                                    " AND CAST(f.value AS TEXT) = 'Contact' WHERE n.name = 'Name'"
                                    " ORDER BY lower(CAST(n.value AS TEXT)), n.note;\"");
    std::vector<uint32_t> expected;
    for (size_t at = 0; at < order.size();) {
        const size_t end = order.find('\n', at);
        expected.push_back(static_cast<uint32_t>(std::stoul(order.substr(at, end - at))));
        at = end + 1;
    }
    ASSERT_EQ(expected.size(), rows.size());

    // The engine starts only now, when the sqlite3 process has finished with the file.
    ASSERT_EQ(sandbox.Start(), 0);
    // The local names hide the global declarations on purpose: the type comes from the declared
    // function, while the address comes from the sandbox, so each call below goes through the
    // engine that the sandbox started.
    const auto XDBLogin = sandbox.Get<decltype(&::XDBLogin)>("XDBLogin");
    const auto XDBLogout = sandbox.Get<decltype(&::XDBLogout)>("XDBLogout");
    const auto XGetTables = sandbox.Get<decltype(&::XGetTables)>("XGetTables");
    const auto XOpenTable = sandbox.Get<decltype(&::XOpenTable)>("XOpenTable");
    const auto XCloseTable = sandbox.Get<decltype(&::XCloseTable)>("XCloseTable");
    const auto XReadFirst = sandbox.Get<decltype(&::XReadFirst)>("XReadFirst");
    const auto XReadLast = sandbox.Get<decltype(&::XReadLast)>("XReadLast");
    const auto XReadNext = sandbox.Get<decltype(&::XReadNext)>("XReadNext");
    const auto XReadPrev = sandbox.Get<decltype(&::XReadPrev)>("XReadPrev");
    const int local = sandbox.TypeIndex(17);
    ASSERT_GE(local, 0);
    char name[300], display[300] = {};
    std::strcpy(name, path.c_str());
    SlotWord connection = 0;
    ASSERT_EQ(XDBLogin(local, 0, 0, reinterpret_cast<SlotWord>(name), reinterpret_cast<SlotWord>(display),
                       reinterpret_cast<SlotWord>(&connection)),
              0);
    // Only the beginning of the display name is checked, since rfind with position 0 can match
    // nowhere but at the start.
    EXPECT_EQ(std::string(display).rfind("peer.vkb", 0), 0u);
    std::vector<std::string> tables;
    ASSERT_EQ(XGetTables(local, connection, reinterpret_cast<SlotWord>(&Collect), reinterpret_cast<SlotWord>(&tables)),
              0);
    EXPECT_EQ(tables, (std::vector<std::string>{"A\"B", "By name", "Contact", "Nobody"}));  // the hidden view is not offered

    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(XOpenTable(local, connection, "By name", &h, &block), 0);
    // The view's columns, then every form's fields named with the form's title.
    ASSERT_EQ(h->fieldCount, 8u);
    EXPECT_STREQ(h->fields[0].name, "VR_key_name");
    EXPECT_STREQ(h->fields[1].name, "Name");
    EXPECT_EQ(h->fields[3].valueType, 0u);           // Visits, sampled as a number
    // The form fields are sorted before they are compared, so the test does not fix the order in
    // which the driver lists the forms.
    std::vector<std::string> formFields;
    for (uint32_t i = 4; i < h->fieldCount; ++i) formFields.push_back(h->fields[i].name);
    std::sort(formFields.begin(), formFields.end());
    EXPECT_EQ(formFields, (std::vector<std::string>{"City_Contact", "Name_A\"B", "Name_Contact", "Visits_Contact"}));
    EXPECT_EQ(XDBLogout(local, connection), -7020);  // a table is open

    std::vector<uint8_t> space(4096);
    const auto buffers = reinterpret_cast<SlotWord>(space.data());
    // Every record, four at a time: first, then next after the last one read.
    auto readAll = [&](std::vector<Record>& read) {
        int32_t count = 4;
        ASSERT_EQ(XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()), buffers),
                  0);
        for (const Record& r : ParseRecords(h, space.data(), count)) read.push_back(r);
        while (count > 0) {
            const uint32_t last = read.back().id;
            count = 4;
            ASSERT_EQ(XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(&last), reinterpret_cast<SlotWord>(&count),
                                static_cast<SlotWord>(space.size()), buffers),
                      0);
            for (const Record& r : ParseRecords(h, space.data(), count)) read.push_back(r);
        }
    };
    std::vector<Record> read;
    readAll(read);
    // A fatal assertion inside the lambda leaves only the lambda, so the test must look for it
    // here before it uses the records.
    ASSERT_FALSE(HasFatalFailure());
    int32_t count = 0;
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].id, expected[i]) << i;
        const Row& row = rows[read[i].id - 1001];
        const std::string shown = row.name == "\xC3\x9Cnal" ? std::string("\xDCnal") : row.name;  // code page 1252
        EXPECT_EQ(read[i].values[1], shown);
        EXPECT_EQ(read[i].values[2], row.city);
        char visits[32];
        std::snprintf(visits, sizeof visits, "%g", row.visits);
        EXPECT_EQ(read[i].values[3], visits);
        EXPECT_EQ(read[i].values[0].size(), 32u);  // the universal id as text
    }

    // Backwards from the end, and a previous read after a foreign move.
    count = 2;
    // Reading from the end delivers the last record first, so the two records come in reverse view
    // order.
    ASSERT_EQ(XReadLast(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()), buffers), 0);
    auto tail = ParseRecords(h, space.data(), count);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].id, expected.back());
    EXPECT_EQ(tail[1].id, expected[expected.size() - 2]);
    // The driver last delivered records from the end of the view. Asking for the one before the
    // second entry checks that the position comes from the id passed in and not from where the
    // earlier read stopped.
    const uint32_t second = expected[1];
    count = 1;
    ASSERT_EQ(XReadPrev(h, 0, 0, reinterpret_cast<SlotWord>(&second), reinterpret_cast<SlotWord>(&count),
                        static_cast<SlotWord>(space.size()), buffers),
              0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ParseRecords(h, space.data(), 1)[0].id, expected[0]);
    // Next after a record the driver did not deliver last; a record that is
    // not in the view gives -1.
    const uint32_t fourth = expected[3], notInView = 2000;
    count = 1;
    ASSERT_EQ(XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(&fourth), reinterpret_cast<SlotWord>(&count),
                        static_cast<SlotWord>(space.size()), buffers),
              0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ParseRecords(h, space.data(), 1)[0].id, expected[4]);
    count = 1;
    EXPECT_EQ(XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(&notInView), reinterpret_cast<SlotWord>(&count),
                        static_cast<SlotWord>(space.size()), buffers),
              -1);
    // A buffer with room for one record only returns that one.
    count = 3;
    // The stated size is 200 bytes although the vector is larger, so it is the argument that
    // limits the read. Fewer records than asked for is a success with a lower count.
    ASSERT_EQ(XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), 200, buffers), 0);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(XCloseTable(h), 0);

    // The form: its documents in id order, the same values.
    ASSERT_EQ(XOpenTable(local, connection, "Contact", &h, &block), 0);
    // The form puts one field in front of its own three, so Name, City and Visits are fields 1 to
    // 3.
    ASSERT_EQ(h->fieldCount, 4u);
    EXPECT_STREQ(h->fields[3].name, "Visits");
    EXPECT_EQ(h->fields[3].valueType, 0u);
    read.clear();
    readAll(read);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(read.size(), rows.size());
    for (size_t i = 0; i < read.size(); ++i) {
        // A form has no sort column, so its documents come by note id, which is the order in which
        // the rows were inserted.
        EXPECT_EQ(read[i].id, 1001 + i);
        EXPECT_EQ(read[i].values[2], rows[i].city);
    }
    ASSERT_EQ(XCloseTable(h), 0);
    ASSERT_EQ(XOpenTable(local, connection, "A\"B", &h, &block), 0);
    count = 10;
    ASSERT_EQ(XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()), buffers), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ParseRecords(h, space.data(), 1)[0].values[1], "quoted");
    ASSERT_EQ(XCloseTable(h), 0);
    // A view without documents: success and no record.
    ASSERT_EQ(XOpenTable(local, connection, "Nobody", &h, &block), 0);
    count = 5;
    ASSERT_EQ(XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()), buffers), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(XCloseTable(h), 0);
    // The sign-out that was refused with -7020 while a table was open goes through now that each
    // opened table has been closed.
    EXPECT_EQ(XDBLogout(local, connection), 0);
}

// A stand-in database holding one form, made by the builder (the client is
// started again: an earlier engine in this process may have ended it).
void MakeFormDatabase(Sandbox& sandbox, const std::string& path, const std::string& form,
                      const std::vector<FormField>& fields) {
    // The settings folder is named before the client table is loaded, and the client is started
    // before the builder calls it. An assertion that fails here returns only from this function,
    // so callers test HasFatalFailure before going on.
    setenv("VELLOMAR_CONFIG_DIR", (sandbox.folder() + "/config").c_str(), 1);
    const ProcedureTable* table = LoadClientTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(reinterpret_cast<StartFn>(table->entries[kSlotStart])(), 0);
    Builder b(table);
    Handle db = 0;
    uint32_t id = 0;
    ASSERT_EQ(b.CreateDatabase(path, form, db), 0);
    ASSERT_EQ(b.AddForm(db, form, fields, id), 0);
    ASSERT_EQ(b.CloseDatabase(db), 0);
}

// A form of a local database opened through the engine, closed and signed
// out again at the end.
struct OpenForm {
    // Holds a reference, so the sandbox must outlive this object. Declaring the sandbox first in a
    // test gives that order, and the destructor can then still reach the engine.
    Sandbox& sandbox;
    int type = -1;
    SlotWord connection = 0;
    TableHandle* h = nullptr;

    // A constructor cannot report failure by a result, so a failed sign-in or opening leaves `h`
    // null. Callers have to check `h` before they use the form.
    OpenForm(Sandbox& s, const std::string& path, const char* form) : sandbox(s) {
        type = sandbox.TypeIndex(17);
        char name[300], display[300] = {};
        std::snprintf(name, sizeof name, "%s", path.c_str());
        if (sandbox.Get<decltype(&::XDBLogin)>("XDBLogin")(type, 0, 0, reinterpret_cast<SlotWord>(name),
                                                           reinterpret_cast<SlotWord>(display),
                                                           reinterpret_cast<SlotWord>(&connection)) != 0)
            return;
        OpenParameterBlock block{};
        if (sandbox.Get<decltype(&::XOpenTable)>("XOpenTable")(type, connection, form, &h, &block) != 0) h = nullptr;
    }
    // The table is closed first because signing out with an open table is refused. Either step is
    // left out when its part of the constructor did not succeed.
    ~OpenForm() {
        if (h) sandbox.Get<decltype(&::XCloseTable)>("XCloseTable")(h);
        if (connection) sandbox.Get<decltype(&::XDBLogout)>("XDBLogout")(type, connection);
    }
    // Gives the field's position, or 0 when the name is unknown or no table is open. Position 0
    // holds the field the driver puts before the form's own, so for a form field 0 can serve as
    // "not found".
    uint32_t Field(const char* name) const {
        for (uint32_t f = 0; h && f < h->fieldCount; ++f)
            if (std::strcmp(h->fields[f].name, name) == 0) return f;
        return 0;
    }
};

// An engine key list of one field part, ascending.
std::vector<uint8_t> OneFieldKeyList(uint32_t field) {
    // The list is a 14-byte header, one 20-byte part and 10 bytes of code. The part at 14 holds
    // the code's offset, 14 + 20 = 34, and the direction at byte 30, where 1 is ascending and 0
    // descending. The code is a field reference: 21 at byte 34 and the field number in bytes 36 to
    // 39.
    std::vector<uint8_t> list(14 + 20 + 10, 0);
    list[10] = 1;
    list[14] = 34;  // the byte code's offset
    list[14 + 16] = 1;
    list[34] = 21;
    std::memcpy(list.data() + 36, &field, 4);
    return list;
}

// A full read through the form gives the records, and a plain filter over them gives the expected
// result of each search. An index on Visits must then deliver the same ids, both as short index
// entries and as full records.
TEST(GroupwareEnginePeer, IndexSearchesGiveWhatAFilteredFullReadGives) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/search.vkb";
    MakeFormDatabase(sandbox, path, "Contact", {{"Name", kTypeText}, {"City", kTypeText}, {"Visits", kTypeNumber}});
    ASSERT_FALSE(HasFatalFailure());
    // The documents come from the sqlite3 tool, not from our writer.
    std::string sql = "BEGIN;";
    // Multiplying by 7 modulo 13 scatters the values, so note order is not value order: the first
    // ones are 0, 7, 1, 8. Over 40 documents the value 0 occurs four times and each of 1 to 12
    // three times, which gives the searches equal keys to handle.
    for (int n = 0; n < 40; ++n) {
        const int note = 3000 + n;
        const double visits = (n * 7) % 13;
        const std::string name = "N" + std::to_string(n);
        const std::string at = std::to_string(note);
        sql += "INSERT INTO notes(id, unid, class, modified) VALUES (" + at + ", randomblob(16), 1, 0);";
        sql += "INSERT INTO items VALUES (" + at + ", 0, 'Form', 1280, 0, X'" + Hex("Contact", 7) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 1, 'Name', 1280, 0, X'" + Hex(name.data(), name.size()) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 2, 'Visits', 768, 0, X'" + Hex(&visits, 8) + "');";
    }
    sql += "COMMIT;";
    ASSERT_EQ(ShellOutput("sqlite3 '" + path + "' \"" + sql + "\" 2>&1"), "");
    // Counting the documents with the tool itself shows that the store holds all 40, so a
    // shortfall later on comes from reading and not from seeding.
    ASSERT_EQ(ShellOutput("sqlite3 '" + path + "' \"SELECT count(*) FROM items WHERE name = 'Form' AND CAST(value AS TEXT) = "
                                         "'Contact';\""),
              "40\n");

    ASSERT_EQ(sandbox.Start(), 0);
    const auto XReadFirst = sandbox.Get<decltype(&::XReadFirst)>("XReadFirst");
    const auto XIndex = sandbox.Get<decltype(&::XIndex)>("XIndex");
    const auto XSearch = sandbox.Get<decltype(&::XSearch)>("XSearch");
    const auto XSearchIdx = sandbox.Get<decltype(&::XSearchIdx)>("XSearchIdx");
    const auto XSearchCount = sandbox.Get<decltype(&::XSearchCount)>("XSearchCount");
    const auto XList = sandbox.Get<decltype(&::XList)>("XList");
    OpenForm form(sandbox, path, "Contact");
    TableHandle* h = form.h;
    ASSERT_NE(h, nullptr);
    const uint32_t visitsField = form.Field("Visits");
    ASSERT_NE(visitsField, 0u);
    std::vector<uint8_t> space(64 * 1024);
    int32_t count = 100;
    // There is room for 100 records, more than the 40 present, so one call has to deliver
    // everything.
    ASSERT_EQ(XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()),
                         reinterpret_cast<SlotWord>(space.data())),
              0);
    const std::vector<Record> all = ParseRecords(h, space.data(), count);
    ASSERT_EQ(all.size(), 40u);

    // The key list names the field by its number in the opened table, so the table has to be open
    // before the list can be built.
    const std::vector<uint8_t> keyList = OneFieldKeyList(visitsField);
    uint32_t index = 0;
    ASSERT_EQ(XIndex(h, reinterpret_cast<SlotWord>(keyList.data()), reinterpret_cast<SlotWord>(&index), 1, 0), 0);
    ASSERT_NE(index, 0u);
    // The kinds are 0 equal, 1 greater, 2 greater or equal, 3 less, 4 less or equal, and 5
    // everything. For example, "greater than 6" must find the values 7 to 12, three documents
    // each, so 18. The keys 5.5 and 100 match nothing, and such a search must succeed with a count
    // of 0.
    struct Case {
        int kind;
        double key;
    } cases[] = {{0, 5}, {0, 5.5}, {1, 6}, {2, 6}, {3, 4}, {4, 4}, {5, 0}, {2, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.key));
        // A search key is one leading byte, left zero here, followed by the eight bytes of the
        // double.
        uint8_t key[9] = {};
        std::memcpy(key + 1, &c.key, 8);
        // Documents with equal values may come in any order among themselves, so ids are compared
        // as a multiset. It ignores order but still shows an id that was delivered twice or not at
        // all.
        std::multiset<uint32_t> expected;
        for (const Record& r : all) {
            const double v = std::stod(r.values[visitsField]);
            const bool in = c.kind == 0 ? v == c.key : c.kind == 1 ? v > c.key : c.kind == 2 ? v >= c.key
                            : c.kind == 3 ? v < c.key : c.kind == 4 ? v <= c.key : true;
            if (in) expected.insert(r.id);
        }
        // An index entry takes 13 bytes: the record id in four, one byte, and the value as a
        // double from byte 5. The vector has room for the 100 entries that the count allows.
        std::vector<uint8_t> ids(13 * 100);
        count = 100;
        ASSERT_EQ(XSearchIdx(h, index, reinterpret_cast<SlotWord>(key), c.kind, reinterpret_cast<SlotWord>(&count),
                             reinterpret_cast<SlotWord>(ids.data())),
                  0);
        std::multiset<uint32_t> got;
        // The visits start at 0, so -1 lies below each of them and the first comparison holds.
        double previous = -1;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t id;
            double v;
            std::memcpy(&id, ids.data() + 13 * i, 4);
            std::memcpy(&v, ids.data() + 13 * i + 5, 8);
            EXPECT_GE(v, previous);  // in the index's order
            previous = v;
            got.insert(id);
        }
        EXPECT_EQ(got, expected);
        // The same search as records.
        count = 100;
        // The count has to be set again because the previous call replaced it with its own result.
        ASSERT_EQ(XSearch(h, index, reinterpret_cast<SlotWord>(key), c.kind, reinterpret_cast<SlotWord>(&count),
                          static_cast<SlotWord>(space.size()), reinterpret_cast<SlotWord>(space.data())),
                  0);
        std::multiset<uint32_t> records;
        for (const Record& r : ParseRecords(h, space.data(), count)) records.insert(r.id);
        EXPECT_EQ(records, expected);
    }
    int32_t total = 0;
    ASSERT_EQ(XSearchCount(h, index, reinterpret_cast<SlotWord>(&total), 1), 0);
    EXPECT_EQ(total, 40);
    // The distinct values: 0 to 12.
    std::vector<uint8_t> values(9 * 20);
    uint32_t distinct = 20;
    // Each listed value takes 9 bytes, one leading byte and a double. There is room for 20 while
    // 13 are expected, so a value listed twice would raise the count instead of being cut off.
    ASSERT_EQ(XList(h, index, 0, reinterpret_cast<SlotWord>(&distinct), reinterpret_cast<SlotWord>(values.data())), 0);
    EXPECT_EQ(distinct, 13u);
}

// The engine's field ids here are the field numbers.
int SameFieldNumber(uint32_t id, TableHandle**, uint32_t* field, void*) {
    *field = id & 0xFFFF;
    // The table pointer is left untouched; only the low 16 bits of the id are used as the field
    // number.
    return 0;
}

// An engine summary list of summary markers: a skipped block holding the
// field reference, then the summary function.
std::vector<uint8_t> SummaryMarkers(const std::vector<std::pair<uint32_t, uint16_t>>& parts) {
    // The parts come first and their code after them, 20 bytes each. Two parts put the code at 14
    // + 40 = 54 and at 74, and the list ends at 94.
    const size_t codesAt = 14 + 20 * parts.size();
    std::vector<uint8_t> list(codesAt + 20 * parts.size(), 0);
    list[10] = static_cast<uint8_t>(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        const uint32_t at = static_cast<uint32_t>(codesAt + 20 * i);
        std::memcpy(list.data() + 14 + 20 * i, &at, 4);
        uint8_t* code = list.data() + at;
        // The first block has a three-byte head and a length of 8, so it covers bytes 3 to 10 and
        // the function marker follows at 11. Inside it the field reference has the same form as in
        // a key list, with the field number two bytes behind the 21. The function's number is
        // stored at byte 12.
        code[0] = 22;
        code[1] = 8;
        code[3] = 21;
        std::memcpy(code + 5, &parts[i].first, 4);
        code[11] = 15;
        std::memcpy(code + 12, &parts[i].second, 2);
    }
    return list;
}

// A grouped select through the engine over documents inserted with the
// sqlite3 tool: one row per city with its count and sum of visits, the
// groups and counts sqlite3's GROUP BY gives. Relative reads and reads by
// id go through the engine too.
TEST(GroupwareEnginePeer, GroupedSelectsAndRelativeReadsThroughTheEngine) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/groups.vkb";
    MakeFormDatabase(sandbox, path, "Visit", {{"City", kTypeText}, {"Visits", kTypeNumber}});
    ASSERT_FALSE(HasFatalFailure());
    const std::string cities[] = {"Oslo", "Bergen", "Alta", "Molde", "Bodo"};
    std::map<std::string, double> sums;
    std::string sql = "BEGIN;";
    for (int n = 0; n < 30; ++n) {
        const std::string at = std::to_string(5000 + n);
        const double visits = (n * 5) % 11;
        // Squares modulo 5 are only 0, 1 or 4, so the documents fall on Oslo, Bergen and Bodo with
        // 6, 12 and 12 of them. The uneven groups would show a count taken from the wrong row, and
        // Alta and Molde must not appear at all.
        const std::string& city = cities[(n * n) % 5];
        // The expected sums are kept while seeding, because the query below asks sqlite3 for the
        // cities and counts only.
        sums[city] += visits;
        sql += "INSERT INTO notes(id, unid, class, modified) VALUES (" + at + ", randomblob(16), 1, 0);";
        sql += "INSERT INTO items VALUES (" + at + ", 0, 'Form', 1280, 0, X'" + Hex("Visit", 5) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 1, 'City', 1280, 0, X'" + Hex(city.data(), city.size()) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 2, 'Visits', 768, 0, X'" + Hex(&visits, 8) + "');";
    }
    sql += "COMMIT;";
    ASSERT_EQ(ShellOutput("sqlite3 '" + path + "' \"" + sql + "\" 2>&1"), "");
    const std::string grouped =
        ShellOutput("sqlite3 '" + path + "' \"SELECT CAST(c.value AS TEXT), count(*) FROM items c JOIN items f ON f.note = "
              "c.note AND f.name = 'Form' AND CAST(f.value AS TEXT) = 'Visit' WHERE c.name = 'City' GROUP BY 1 "
              "ORDER BY lower(CAST(c.value AS TEXT));\"");
    ASSERT_FALSE(grouped.empty());

    ASSERT_EQ(sandbox.Start(), 0);
    const auto XExtCreate = sandbox.Get<decltype(&::XExtCreate)>("XExtCreate");
    const auto XExtAddGroupBy = sandbox.Get<decltype(&::XExtAddGroupBy)>("XExtAddGroupBy");
    const auto XExtAddSummary = sandbox.Get<decltype(&::XExtAddSummary)>("XExtAddSummary");
    const auto XSearchIdx = sandbox.Get<decltype(&::XSearchIdx)>("XSearchIdx");
    const auto XReadFirst = sandbox.Get<decltype(&::XReadFirst)>("XReadFirst");
    const auto XRelativeRead = sandbox.Get<decltype(&::XRelativeRead)>("XRelativeRead");
    const auto XReadRecord = sandbox.Get<decltype(&::XReadRecord)>("XReadRecord");
    OpenForm form(sandbox, path, "Visit");
    TableHandle* h = form.h;
    ASSERT_NE(h, nullptr);
    const uint32_t city = form.Field("City"), visits = form.Field("Visits");
    ASSERT_NE(city, 0u);

    uint32_t index = 0;
    // No key list is passed, so the set starts without a sort order of its own; the grouping added
    // next names the city.
    ASSERT_EQ(XExtCreate(h, 0, reinterpret_cast<SlotWord>(&index), reinterpret_cast<SlotWord>(&SameFieldNumber), 0),
              0);
    const std::vector<uint8_t> byCity = OneFieldKeyList(city);
    ASSERT_EQ(XExtAddGroupBy(h, index, reinterpret_cast<SlotWord>(byCity.data()),
                             reinterpret_cast<SlotWord>(&SameFieldNumber), 0),
              0);
    // Function 62 must give the number of documents in the group and 63 the sum. Both stand in the
    // row after the group field, in the order in which they are listed here.
    const std::vector<uint8_t> summaries = SummaryMarkers({{city, 62}, {visits, 63}});
    ASSERT_EQ(XExtAddSummary(h, index, reinterpret_cast<SlotWord>(summaries.data()), 0, 0), 0);
    // The city part is a leading byte, the declared text length and a terminator, hence the 2. A
    // row is four bytes, the city part, and two numbers of 9 bytes each, so the name's text starts
    // at 5 and each double one byte into its own part.
    const uint32_t cityPart = h->fields[city].declaredLength + 2;
    const uint32_t each = 4 + cityPart + 9 + 9;
    std::vector<uint8_t> rows(each * 20);
    int32_t count = 20;
    ASSERT_EQ(XSearchIdx(h, index, 0, 20, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(rows.data())),
              0);
    std::string got;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* row = rows.data() + each * i;
        const std::string name(reinterpret_cast<const char*>(row + 5));
        double documents = 0, sum = 0;
        std::memcpy(&documents, row + 4 + cityPart + 1, 8);
        std::memcpy(&sum, row + 4 + cityPart + 9 + 1, 8);
        // The line is put together in sqlite3's own output form, name and count with a bar between
        // them, so the whole result is compared as one text, group order included: Bergen|12,
        // Bodo|12, Oslo|6.
        got += name + "|" + std::to_string(static_cast<int>(documents)) + "\n";
        EXPECT_EQ(sum, sums[name]) << name;
    }
    EXPECT_EQ(got, grouped);

    std::vector<uint8_t> space(64 * 1024);
    count = 100;
    ASSERT_EQ(XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()),
                         reinterpret_cast<SlotWord>(space.data())),
              0);
    std::vector<uint32_t> ids;
    for (const Record& r : ParseRecords(h, space.data(), count)) ids.push_back(r.id);
    ASSERT_EQ(ids.size(), 30u);
    // The move counts from the record whose id is passed: four on from ids[3] is ids[7]. The count
    // of 2 then asks for that record and the one behind it. The distance is passed by address and
    // must still be 4, as the whole move was possible.
    int32_t distance = 4;
    count = 2;
    ASSERT_EQ(XRelativeRead(h, 0, 0, reinterpret_cast<SlotWord>(&ids[3]), reinterpret_cast<SlotWord>(&distance),
                            reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()),
                            reinterpret_cast<SlotWord>(space.data())),
              0);
    EXPECT_EQ(distance, 4);
    std::vector<uint32_t> moved;
    for (const Record& r : ParseRecords(h, space.data(), count)) moved.push_back(r.id);
    EXPECT_EQ(moved, (std::vector<uint32_t>{ids[7], ids[8]}));
    // One id comes twice and the list is not sorted, so the result must follow the request entry
    // by entry, without sorting it or dropping the repeat.
    const std::vector<uint32_t> wanted = {ids[9], ids[2], ids[9]};
    uint32_t listed = 3;
    ASSERT_EQ(XReadRecord(h, reinterpret_cast<SlotWord>(&listed), reinterpret_cast<SlotWord>(wanted.data()),
                          static_cast<SlotWord>(space.size()), reinterpret_cast<SlotWord>(space.data()), 1),
              0);
    std::vector<uint32_t> byId;
    for (const Record& r : ParseRecords(h, space.data(), static_cast<int32_t>(listed))) byId.push_back(r.id);
    EXPECT_EQ(byId, wanted);

    // A pushed-down set sorted by city, greatest first, read as records
    // through the engine before anything searched it: sqlite3's order.
    std::vector<uint8_t> cityDown = OneFieldKeyList(city);
    cityDown[14 + 16] = 0;  // descending
    uint32_t sorted = 0;
    ASSERT_EQ(XExtCreate(h, reinterpret_cast<SlotWord>(cityDown.data()), reinterpret_cast<SlotWord>(&sorted),
                         reinterpret_cast<SlotWord>(&SameFieldNumber), 0),
              0);
    // This is the first call on the new set, so reading the first records has to put it in order
    // by itself.
    count = 100;
    ASSERT_EQ(XReadFirst(h, sorted, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()),
                         reinterpret_cast<SlotWord>(space.data())),
              0);
    std::string order;
    // Many documents share a city, and their order within it is not fixed. Only the names are
    // compared, in lower case on both sides, so ties cannot fail the test.
    for (const Record& r : ParseRecords(h, space.data(), count)) {
        std::string name = r.values.at(city);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        order += name + "\n";
    }
    EXPECT_EQ(order, ShellOutput("sqlite3 '" + path +
                           "' \"SELECT lower(CAST(c.value AS TEXT)) FROM items c JOIN items f ON f.note = c.note AND "
                           "f.name = 'Form' AND CAST(f.value AS TEXT) = 'Visit' WHERE c.name = 'City' ORDER BY 1 DESC;\""));
}

// Memo values through the engine: a composite item inserted with the sqlite3
// tool reads as flattened text, and text written through the engine is
// stored as composite text that sqlite3 then finds.
TEST(GroupwareEnginePeer, CompositeMemosThroughTheEngine) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/memo.vkb";
    MakeFormDatabase(sandbox, path, "Note", {{"Title", kTypeText}, {"Body", kTypeComposite}});
    ASSERT_FALSE(HasFatalFailure());
    std::vector<uint8_t> body;
    // Adds one paragraph: a record of type 129 without data, then a text record whose first four
    // data bytes are zero and whose characters follow. Two runs read back with one line break
    // between them and none in front of the first.
    auto run = [&](const std::string& text) {
        AppendCompositeRecord(body, 129, nullptr, 0);
        std::vector<uint8_t> r(4 + text.size(), 0);
        std::memcpy(r.data() + 4, text.data(), text.size());
        AppendCompositeRecord(body, 0xFF85, r.data(), r.size());
    };
    run("Dear reader,");
    run("two lines.");
    std::string sql = "BEGIN;INSERT INTO notes(id, unid, class, modified) VALUES (4000, randomblob(16), 1, 0);";
    sql += "INSERT INTO items VALUES (4000, 0, 'Form', 1280, 0, X'" + Hex("Note", 4) + "');";
    sql += "INSERT INTO items VALUES (4000, 1, 'Title', 1280, 0, X'" + Hex("Hello", 5) + "');";
    sql += "INSERT INTO items VALUES (4000, 2, 'Body', 1, 0, X'" + Hex(body.data(), body.size()) + "');COMMIT;";
    ASSERT_EQ(ShellOutput("sqlite3 '" + path + "' \"" + sql + "\" 2>&1"), "");

    ASSERT_EQ(sandbox.Start(), 0);
    const auto XReadMemo = sandbox.Get<decltype(&::XReadMemo)>("XReadMemo");
    const auto XWriteMemo = sandbox.Get<decltype(&::XWriteMemo)>("XWriteMemo");
    {
        OpenForm form(sandbox, path, "Note");
        TableHandle* h = form.h;
        ASSERT_NE(h, nullptr);
        const uint32_t bodyField = form.Field("Body");
        ASSERT_NE(bodyField, 0u);
        EXPECT_EQ(h->fields[bodyField].valueType, 4u);  // a memo field
        // The size goes in as the room in `text`, and the length comes back separately.
        uint32_t id = 4000, size = 200, length = 0;
        uint8_t nullFlag = 0;
        char text[200] = {};
        ASSERT_EQ(XReadMemo(h, reinterpret_cast<SlotWord>(&id), bodyField, reinterpret_cast<SlotWord>(&nullFlag),
                            reinterpret_cast<SlotWord>(&size), reinterpret_cast<SlotWord>(text),
                            reinterpret_cast<SlotWord>(&length), 0),
                  0);
        EXPECT_STREQ(text, "Dear reader,\r\ntwo lines.");
        // The length includes the terminating zero: 12 characters, a two-byte line break and 10
        // characters make 24, so 25 is reported.
        EXPECT_EQ(length, std::strlen(text) + 1);

        const std::string written = "First line\r\nsecond line";
        // Writing takes the size without a terminator, unlike the length that reading reports. The
        // null flag is still 0 from the read, so the value is stored as text and not as null.
        ASSERT_EQ(XWriteMemo(h, reinterpret_cast<SlotWord>(&id), bodyField, reinterpret_cast<SlotWord>(&nullFlag),
                             static_cast<SlotWord>(written.size()), reinterpret_cast<SlotWord>(written.data())),
                  0);
        EXPECT_EQ(nullFlag, 0);
        size = 200;
        // The old text is wiped, so the comparison cannot succeed on characters left over from the
        // first read.
        std::memset(text, 0, sizeof text);
        ASSERT_EQ(XReadMemo(h, reinterpret_cast<SlotWord>(&id), bodyField, reinterpret_cast<SlotWord>(&nullFlag),
                            reinterpret_cast<SlotWord>(&size), reinterpret_cast<SlotWord>(text),
                            reinterpret_cast<SlotWord>(&length), 0),
                  0);
        EXPECT_STREQ(text, written.c_str());
    }
    // Signed out: sqlite3 finds one composite Body item holding both lines' texts.
    const std::string stored = ShellOutput("sqlite3 '" + path +
                                     "' \"SELECT count(*), instr(value, CAST('second line' AS BLOB)) > 0 FROM items"
                                     " WHERE note = 4000 AND name = 'Body' AND type = 1;\"");
    EXPECT_EQ(stored, "1|1\n");
}

// Record changes through the engine: documents inserted, changed and deleted
// with XInsertRecord, XModifyRecord and XDeleteRecord carry the form's
// formula results, as the sqlite3 tool finds them in the stand-in's file.
TEST(GroupwareEnginePeer, RecordChangesThroughTheEngineLandInTheStore) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/changes.vkb";
    // The three formula places are the default, the translation and the validation. Name is turned
    // to upper case, an unset Status becomes "Open" in a new document, and Visits is checked for
    // negative numbers, which none of the records below contain.
    MakeFormDatabase(sandbox, path, "Lead",
                     {{"Name", kTypeText, 2, "", "@UpperCase(Name)"},
                      {"Status", kTypeText, 2, "\"Open\""},
                      {"Visits", kTypeNumber, 2, "", "", "@If(Visits < 0; @Failure(\"negative\"); @Success)"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sandbox.Start(), 0);
    const auto XInsertRecord = sandbox.Get<decltype(&::XInsertRecord)>("XInsertRecord");
    const auto XModifyRecord = sandbox.Get<decltype(&::XModifyRecord)>("XModifyRecord");
    const auto XDeleteRecord = sandbox.Get<decltype(&::XDeleteRecord)>("XDeleteRecord");
    const auto XRecordCount = sandbox.Get<decltype(&::XRecordCount)>("XRecordCount");
    auto sql = [&](const std::string& query) { return ShellOutput("sqlite3 '" + path + "' \"" + query + "\" 2>&1"); };
    std::vector<uint32_t> ids;
    {
        OpenForm form(sandbox, path, "Lead");
        TableHandle* h = form.h;
        ASSERT_NE(h, nullptr);
        const uint32_t name = form.Field("Name"), visits = form.Field("Visits");
        // A record image with a name and a number of visits; the id at 9 + 4n.
        auto image = [&](const std::string& text, double number, uint32_t id) {
            const uint32_t n = h->fieldCount;
            std::vector<uint8_t> r(8 + 4 * n + 1 + 4, 0);
            r[6] = static_cast<uint8_t>(n);
            std::memcpy(r.data() + 9 + 4 * n, &id, 4);
            uint32_t at = static_cast<uint32_t>(r.size());
            // The offset goes to the field's value slot and not to its position in the field list.
            // It is written before the vector grows, because growing may move the bytes, and
            // data() has to be asked for again after that.
            std::memcpy(r.data() + 8 + 4 * h->fields[name].valueSlot, &at, 4);
            r.insert(r.end(), text.begin(), text.end());
            r.push_back(0);
            at = static_cast<uint32_t>(r.size());
            std::memcpy(r.data() + 8 + 4 * h->fields[visits].valueSlot, &at, 4);
            r.resize(r.size() + 8);
            std::memcpy(r.data() + at, &number, 8);
            // The total length is known only when all values are in, so it is filled in last.
            const uint32_t size = static_cast<uint32_t>(r.size());
            std::memcpy(r.data(), &size, 4);
            return r;
        };
        for (const auto& [text, number] : std::vector<std::pair<std::string, double>>{{"ann", 2}, {"bob", 5}, {"cy", 1}}) {
            std::vector<uint8_t> r = image(text, number, 0);
            ASSERT_EQ(XInsertRecord(h, reinterpret_cast<SlotWord>(r.data()), 0), 0);
            uint32_t id = 0;
            // The image went in with id 0. The engine puts the new document's id into the same
            // four bytes, and the later change and deletion depend on it.
            std::memcpy(&id, r.data() + 9 + 4 * h->fieldCount, 4);
            ids.push_back(id);
        }
        // The image carries the id of the second document, which is what selects the record to
        // change.
        std::vector<uint8_t> changed = image("bobby", 6, ids[1]);
        ASSERT_EQ(XModifyRecord(h, reinterpret_cast<SlotWord>(changed.data()), 0), 0);
        const uint32_t gone[] = {ids[2]};
        ASSERT_EQ(XDeleteRecord(h, 1, reinterpret_cast<SlotWord>(gone)), 0);
        int32_t count = 0;
        ASSERT_EQ(XRecordCount(h, reinterpret_cast<SlotWord>(&count), 1), 0);
        // Three inserted and one deleted leave two; the change must not add a document.
        EXPECT_EQ(count, 2);
    }
    // sqlite3 finds the two documents left with the formulas' results (a
    // change empties Status: its default runs on new documents only).
    EXPECT_EQ(sql("SELECT n.id, CAST(f.value AS TEXT), CAST(a.value AS TEXT), CAST(s.value AS TEXT) FROM notes n"
                  " JOIN items f ON f.note = n.id AND f.name = 'Form' JOIN items a ON a.note = n.id AND a.name = 'Name'"
                  " LEFT JOIN items s ON s.note = n.id AND s.name = 'Status' WHERE n.class = 1 ORDER BY n.id"),
              std::to_string(ids[0]) + "|Lead|ANN|Open\n" + std::to_string(ids[1]) + "|Lead|BOBBY|\n");
    double stored[2] = {};
    for (int k = 0; k < 2; ++k) {
        // The double is fetched as hexadecimal text and put together again byte by byte, which
        // compares the exact stored value without relying on the tool to format it.
        const std::string hex = sql("SELECT hex(value) FROM items WHERE name = 'Visits' AND note = " +
                                    std::to_string(ids[k]));
        ASSERT_EQ(hex.size(), 17u) << hex;  // 16 digits and the line end
        uint8_t raw[8];
        for (int b = 0; b < 8; ++b) raw[b] = static_cast<uint8_t>(std::stoi(hex.substr(2 * b, 2), nullptr, 16));
        std::memcpy(&stored[k], raw, 8);
    }
    EXPECT_EQ(stored[0], 2.0);
    EXPECT_EQ(stored[1], 6.0);
}

// A table created through the engine is a form (with its view) that opens
// again, and XGetFormInfo gives its body's records with the fields' numbers.
TEST(GroupwareEnginePeer, ACreatedTableIsAFormWhoseBodyTheEngineReads) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/created.vkb";
    MakeFormDatabase(sandbox, path, "Lead", {{"Name", kTypeText}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sandbox.Start(), 0);
    const auto XCreateTable = sandbox.Get<decltype(&::XCreateTable)>("XCreateTable");
    // The function's type is written out here in place of being taken from a declaration, so it
    // has to be kept in step with the engine by hand.
    const auto XGetFormInfo = sandbox.Get<int (*)(TableHandle*, SlotWord, SlotWord)>("XGetFormInfo");
    OpenForm lead(sandbox, path, "Lead");
    ASSERT_NE(lead.h, nullptr);
    FieldDescriptor fields[2] = {};
    fields[0].valueType = 1;
    std::strcpy(fields[0].name, "City");
    fields[1].valueType = 0;
    std::strcpy(fields[1].name, "Size");
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(XCreateTable(lead.type, lead.connection, "Visit", 2, reinterpret_cast<SlotWord>(fields), &h, &block), 0);
    ASSERT_NE(h, nullptr);
    // Two fields were asked for, and the form opens with the driver's own field in front of them,
    // so City and Size become fields 1 and 2.
    ASSERT_EQ(h->fieldCount, 3u);
    EXPECT_STREQ(h->fields[1].name, "City");
    EXPECT_STREQ(h->fields[2].name, "Size");
    std::vector<uint8_t> buffer(4096);
    lqvorlo::FormInfoBlock info{buffer.data(), 4096, 0, 0, nullptr};
    ASSERT_EQ(XGetFormInfo(h, reinterpret_cast<SlotWord>("Visit"), reinterpret_cast<SlotWord>(&info)), 0);
    std::string fieldNumbers;
    // Body records stand end to end, each with its type in bytes 0 and 1, its length in bytes 2
    // and 3, and for a field record the field number at byte 4. Records of other types are passed
    // over by their length.
    for (uint32_t i = 0, at = 0; i < info.records; ++i) {
        const uint16_t type = static_cast<uint16_t>(buffer[at] | (buffer[at + 1] << 8));
        if (type == kFormInfoField) fieldNumbers += std::to_string(buffer[at + 4]) + " ";
        at += buffer[at + 2] | (buffer[at + 3] << 8);
    }
    EXPECT_EQ(fieldNumbers, "1 2 ");
    EXPECT_EQ(info.state, nullptr);
    // This second table hangs on the connection owned by `lead`. It has to be closed before `lead`
    // goes out of scope, as signing out is refused while a table is open.
    sandbox.Get<decltype(&::XCloseTable)>("XCloseTable")(h);
    // The dollar sign is escaped because the query stands in double quotes, where the shell would
    // replace $TITLE with a variable. Class 4 gives the forms and 8 the view, which was made for
    // the created table only.
    EXPECT_EQ(ShellOutput("sqlite3 '" + path +
                    "' \"SELECT n.class, CAST(i.value AS TEXT) FROM notes n JOIN items i ON i.note = n.id AND"
                    " i.name = '\\$TITLE' WHERE n.class IN (4, 8) ORDER BY 1, 2\" 2>&1"),
              "4|Lead\n4|Visit\n8|Vellomar TableVisit\n");
}

}  // namespace

namespace {

// Field names of the pushed-down conditions, resolved to the opened form's
// field numbers (the engine's ids here).
const TableHandle* g_pushedForm = nullptr;

// The expression parser calls this for each field name. It answers from `g_pushedForm`, which must
// therefore be set before a condition is parsed; a qualified or unknown name gives 1. Text length
// includes the terminator, and the field is reported as not case sensitive.
int ResolvePushedField(const char* qualifier, const char* name, uint32_t* id, uint32_t* type, uint32_t* length,
                       uint32_t* caseSensitive, void*) {
    if (qualifier || !g_pushedForm) return 1;
    for (uint32_t f = 0; f < g_pushedForm->fieldCount; ++f) {
        const FieldDescriptor& d = g_pushedForm->fields[f];
        if (std::strcmp(d.name, name) != 0) continue;
        *id = f;
        *type = d.valueType;
        *length = d.valueType == 1 ? d.declaredLength + 1 : d.valueType == 0 ? 8 : 4;
        *caseSensitive = 0;
        return 0;
    }
    return 1;
}

// The engine's field ids are the field numbers of the table given as data.
int FieldOfPushedForm(uint32_t id, TableHandle** table, uint32_t* field, void* context) {
    *table = static_cast<TableHandle*>(context);
    *field = id & 0xFFFF;
    return 0;
}

// Forty documents of the form "Visit" written with the sqlite3 tool from note
// id `first` on: document n has city cities[(n * 3) % 5] and (n * 7) % 13 visits.
void SeedVisitDocuments(const std::string& path, int first, const std::string (&cities)[5]) {
    // Multiplying by 3 modulo 5 visits all five cities in turn, so each gets 8 of the 40
    // documents. The Seq item repeats the visits and is not a field of the forms these tests
    // create, so it must not disturb the reading.
    std::string sql = "BEGIN;";
    for (int n = 0; n < 40; ++n) {
        const std::string at = std::to_string(first + n);
        const double visits = (n * 7) % 13;
        const std::string& city = cities[(n * 3) % 5];
        sql += "INSERT INTO notes(id, unid, class, modified) VALUES (" + at + ", randomblob(16), 1, 0);";
        sql += "INSERT INTO items VALUES (" + at + ", 0, 'Form', 1280, 0, X'" + Hex("Visit", 5) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 1, 'City', 1280, 0, X'" + Hex(city.data(), city.size()) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 2, 'Visits', 768, 0, X'" + Hex(&visits, 8) + "');";
        sql += "INSERT INTO items VALUES (" + at + ", 3, 'Seq', 768, 0, X'" + Hex(&visits, 8) + "');";
    }
    sql += "COMMIT;";
    // This assertion returns only from this function, so callers check HasFatalFailure before they
    // use the documents.
    ASSERT_EQ(ShellOutput("sqlite3 '" + path + "' \"" + sql + "\" 2>&1"), "");
}

// The seeded documents sqlite3 finds by city (it cannot read the stored
// doubles: the visits come from the formula they were written with), in
// note order.
template <typename VisitsTest>
std::vector<uint32_t> SeededNotes(const std::string& path, int first, const std::string& cityWhere, VisitsTest visits) {
    // `cityWhere` becomes part of a command in double quotes, so it may contain single quotes but
    // no bare double quote. The condition "1" is always true and selects each seeded document.
    const std::string notes =
        ShellOutput("sqlite3 '" + path + "' \"SELECT note FROM items WHERE name = 'City' AND " + cityWhere + " ORDER BY note;\"");
    std::vector<uint32_t> out;
    for (size_t at = 0; at < notes.size();) {
        const size_t end = notes.find('\n', at);
        const auto id = static_cast<uint32_t>(std::stoul(notes.substr(at, end - at)));
        // The visits are worked out from the note id: with `first` 7000, note 7003 has 21 mod 13 =
        // 8. This must stay the same formula as in SeedVisitDocuments.
        if (visits((static_cast<int>(id) - first) * 7 % 13)) out.push_back(id);
        // Without a further line end the position is set to the end of the text; adding 1 to npos
        // would wrap to 0 and start over.
        at = end == std::string::npos ? notes.size() : end + 1;
    }
    return out;
}

// A condition list of `parts` parts, each the byte code exprParse makes of the text.
std::vector<uint8_t> ParsedConditions(const std::string& text, uint32_t parts = 1) {
    // The length goes in as the room available and comes out as the size of the code, which the
    // vector is then cut to.
    std::vector<uint8_t> code(4096);
    uint32_t length = static_cast<uint32_t>(code.size()), summary = 0, error = 0;
    EXPECT_EQ(exprParse(text.c_str(), &length, code.data(), &ResolvePushedField, &summary, &error, nullptr), 0)
        << text;
    code.resize(length);
    const size_t codesAt = 14 + 20 * parts;
    std::vector<uint8_t> list(codesAt, 0);
    std::memcpy(list.data() + 10, &parts, 4);
    // Each part gets its own copy of the same code. Its entry holds the offset at byte 0 and the
    // length at byte 12. With two parts the first copy starts at 54 and the second at 54 plus the
    // length.
    for (uint32_t i = 0; i < parts; ++i) {
        const auto at = static_cast<uint32_t>(list.size());
        std::memcpy(list.data() + 14 + 20 * i, &at, 4);
        std::memcpy(list.data() + 14 + 20 * i + 12, &length, 4);
        list.insert(list.end(), code.begin(), code.end());
    }
    return list;
}

}  // namespace

// Conditions written as the engine's expressions, parsed by the expression
// library and pushed down through the engine's forwarders, select the
// documents sqlite3 finds in the store; what is not taken leaves the set whole.
TEST(GroupwareEnginePeer, ParsedConditionsPushedDownThroughTheEngine) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/pushed.vkb";
    MakeFormDatabase(sandbox, path, "Visit", {{"City", kTypeText}, {"Visits", kTypeNumber}});
    ASSERT_FALSE(HasFatalFailure());
    const std::string cities[] = {"Oslo", "oslo", "Alta", "Hara \"Q\" \\ REM; x", "Bodo"};
    SeedVisitDocuments(path, 7000, cities);
    ASSERT_FALSE(HasFatalFailure());
    // Gives the sorted ids that a condition should select. The city is tested by sqlite3 and the
    // visits by the formula; a limit of -1 lets all visits through.
    auto expected = [&](const std::string& cityWhere, double above) {
        return SeededNotes(path, 7000, cityWhere, [above](int v) { return v > above; });
    };

    ASSERT_EQ(sandbox.Start(), 0);
    const auto XExtCreate = sandbox.Get<decltype(&::XExtCreate)>("XExtCreate");
    const auto XExtAddExpr = sandbox.Get<decltype(&::XExtAddExpr)>("XExtAddExpr");
    const auto XReadFirst = sandbox.Get<decltype(&::XReadFirst)>("XReadFirst");
    const auto XDeleteIndex = sandbox.Get<decltype(&::XDeleteIndex)>("XDeleteIndex");
    OpenForm form(sandbox, path, "Visit");
    TableHandle* h = form.h;
    ASSERT_NE(h, nullptr);
    // Both the parser callback and the field lookup need the open form, so it is set before the
    // first condition is built.
    g_pushedForm = h;
    // Runs one condition on a set of its own: create the set, add the condition, read everything,
    // delete the set. `result` is what XExtAddExpr should return, 0 when the condition is taken
    // and 1 when it is left. The ids are sorted, so only the selection is compared and not the
    // reading order.
    auto pushed = [&](const std::vector<uint8_t>& list, int result) {
        uint32_t index = 0;
        EXPECT_EQ(XExtCreate(h, 0, reinterpret_cast<SlotWord>(&index), reinterpret_cast<SlotWord>(&FieldOfPushedForm),
                             reinterpret_cast<SlotWord>(h)),
                  0);
        EXPECT_EQ(XExtAddExpr(h, index, reinterpret_cast<SlotWord>(list.data())), result);
        std::vector<uint8_t> space(64 * 1024);
        int32_t count = 100;
        EXPECT_EQ(XReadFirst(h, index, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()),
                             reinterpret_cast<SlotWord>(space.data())),
                  0);
        std::vector<uint32_t> ids;
        for (const Record& r : ParseRecords(h, space.data(), count)) ids.push_back(r.id);
        std::sort(ids.begin(), ids.end());
        XDeleteIndex(h, index);
        return ids;
    };
    // The seed has both "Oslo" and "oslo", and the comparison ignores case, so documents of both
    // cities must come back.
    EXPECT_EQ(pushed(ParsedConditions("Visits > 5 and City = 'oslo'"), 0),
              expected("lower(CAST(value AS TEXT)) = 'oslo'", 5));
    // A literal with quotes, a backslash, ";" and "REM" means only itself.
    const std::string hostile = cities[3];
    // The city is compared as a hexadecimal blob, so its quotes and backslash do not have to pass
    // through the shell.
    std::vector<uint32_t> either = expected("value = X'" + Hex(hostile.data(), hostile.size()) + "'", -1);
    // The two halves of the "or" overlap, so ids already present are skipped. Eight documents have
    // the city, and 7011, 7024 and 7037 have 12 visits; 7011 is in both halves, which leaves 10.
    for (uint32_t id : expected("1", 11))
        if (std::find(either.begin(), either.end(), id) == either.end()) either.push_back(id);
    std::sort(either.begin(), either.end());
    // More than 8 ids proves that the second half of the condition adds documents of its own.
    ASSERT_GT(either.size(), 8u);
    EXPECT_EQ(pushed(ParsedConditions("City = '" + hostile + "' or Visits > 11"), 0), either);
    const std::vector<uint32_t> all = expected("1", -1);
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(pushed(ParsedConditions("Visits > 5", 2), 1), all);  // two parts are left to the engine
    // The handle is closed when `form` goes out of scope, so the global pointer is cleared and
    // cannot be used by a later test.
    g_pushedForm = nullptr;
}

// A pushed-down condition of simple terms on the sort field also becomes the
// set's own search: the set is counted at once (an unrecognised condition
// leaves the count unknown) and a repeated search reads from the value on,
// both giving what sqlite3 finds. Conditions that are not simple terms on the
// next key part read the same documents through the formula alone.
TEST(GroupwareEnginePeer, SimpleConditionsBecomeTheSetsSearch) {
    Sandbox sandbox;
    const std::string path = sandbox.folder() + "/simple.vkb";
    MakeFormDatabase(sandbox, path, "Visit", {{"City", kTypeText}, {"Visits", kTypeNumber}});
    ASSERT_FALSE(HasFatalFailure());
    const std::string cities[] = {"Oslo", "oslo", "Alta", "Osterdal", "Bodo"};
    SeedVisitDocuments(path, 8000, cities);
    ASSERT_FALSE(HasFatalFailure());
    // A plain function pointer is enough here, because none of the lambdas in the table below
    // captures anything.
    auto expected = [&](const std::string& cityWhere, bool (*visits)(int)) {
        return SeededNotes(path, 8000, cityWhere, visits);
    };

    ASSERT_EQ(sandbox.Start(), 0);
    const auto XExtCreate = sandbox.Get<decltype(&::XExtCreate)>("XExtCreate");
    const auto XExtAddExpr = sandbox.Get<decltype(&::XExtAddExpr)>("XExtAddExpr");
    const auto XSearchCount = sandbox.Get<decltype(&::XSearchCount)>("XSearchCount");
    const auto XSearch = sandbox.Get<decltype(&::XSearch)>("XSearch");
    const auto XDeleteIndex = sandbox.Get<decltype(&::XDeleteIndex)>("XDeleteIndex");
    OpenForm form(sandbox, path, "Visit");
    TableHandle* h = form.h;
    ASSERT_NE(h, nullptr);
    g_pushedForm = h;
    // Returns ~0u for an unknown name, where OpenForm::Field returns 0, so a mistyped sort field
    // does not turn into the driver's own first field.
    auto fieldNumber = [&](const char* name) {
        for (uint32_t f = 0; f < h->fieldCount; ++f)
            if (std::strcmp(h->fields[f].name, name) == 0) return f;
        return ~0u;
    };
    // One condition with the field its set is sorted by, the sqlite3 filter and visits test that
    // give the same documents, and whether the driver should recognise it as a search of the set.
    struct Case {
        const char* condition;
        const char* sortField;
        const char* cityWhere;
        bool (*visits)(int);
        bool simple;
    };
    // "5 < Visits" has the value on the left and must be turned round to "greater than 5", and '4'
    // is text that must be compared as a number. StartsWith finds "Oslo", "oslo" and "Osterdal",
    // 24 documents.
    const Case cases[] = {
        {"Visits > 5", "Visits", "1", [](int v) { return v > 5; }, true},
        {"5 < Visits", "Visits", "1", [](int v) { return v > 5; }, true},
        {"Visits <= 3", "Visits", "1", [](int v) { return v <= 3; }, true},
        {"Visits >= 12", "Visits", "1", [](int v) { return v >= 12; }, true},
        {"Visits = 7", "Visits", "1", [](int v) { return v == 7; }, true},
        {"Visits < '4'", "Visits", "1", [](int v) { return v < 4; }, true},
        {"City = 'oslo'", "City", "lower(CAST(value AS TEXT)) = 'oslo'", [](int) { return true; }, true},
        {"StartsWith('os', City)", "City", "lower(CAST(value AS TEXT)) LIKE 'os%'", [](int) { return true; }, true},
        // Not on the sort field, two kinds, or an operator without a search kind.
        {"City = 'Alta'", "Visits", "CAST(value AS TEXT) = 'Alta'", [](int) { return true; }, false},
        {"Visits > 5 and Visits < 9", "Visits", "1", [](int v) { return v > 5 && v < 9; }, false},
        {"Visits <> 7", "Visits", "1", [](int v) { return v != 7; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // The sort field is chosen for each case, because the same kind of condition is simple on
        // the sort field and not simple on another.
        const std::vector<uint8_t> sortList = OneFieldKeyList(fieldNumber(c.sortField));
        uint32_t index = 0;
        ASSERT_EQ(XExtCreate(h, reinterpret_cast<SlotWord>(sortList.data()), reinterpret_cast<SlotWord>(&index),
                             reinterpret_cast<SlotWord>(&FieldOfPushedForm), reinterpret_cast<SlotWord>(h)),
                  0);
        // The parsed list is a temporary, which lives until the end of the full expression and so
        // outlasts the call that reads its pointer.
        ASSERT_EQ(XExtAddExpr(h, index, reinterpret_cast<SlotWord>(ParsedConditions(c.condition).data())), 0);
        const std::vector<uint32_t> wanted = expected(c.cityWhere, c.visits);
        // An empty expectation would also be met by a search that finds nothing, so each case must
        // select at least one document.
        ASSERT_FALSE(wanted.empty());
        // The start value is neither a possible count nor the -1 for "unknown", so a call that
        // leaves the variable alone is noticed.
        int32_t count = -7;
        ASSERT_EQ(XSearchCount(h, index, reinterpret_cast<SlotWord>(&count), 1), 0);
        // An unknown count is still a successful call: the result stays 0 and only the number is
        // -1.
        EXPECT_EQ(count, c.simple ? static_cast<int32_t>(wanted.size()) : -1);
        std::vector<uint8_t> space(64 * 1024);
        count = 100;
        // No key is passed; the search takes its condition from the set itself. The documents must
        // be the same for simple and other conditions, since only the way to them differs.
        ASSERT_EQ(XSearch(h, index, 0, 16, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()),
                          reinterpret_cast<SlotWord>(space.data())),
                  0);
        std::vector<uint32_t> ids;
        for (const Record& r : ParseRecords(h, space.data(), count)) ids.push_back(r.id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, wanted);
        // Each case ends by deleting its set, so sets do not pile up on the open table.
        XDeleteIndex(h, index);
    }
    g_pushedForm = nullptr;
}
