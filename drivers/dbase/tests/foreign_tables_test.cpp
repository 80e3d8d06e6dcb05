// Tables other programs wrote: their spellings of values, their character
// sets, and their changes behind the driver's back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dbf_header.h"
#include "index_fixture.h"

using namespace lqdbf;

namespace {

class ForeignTables : public IndexTest {
protected:
    // A failed open is reported but does not end the test, and the handle returned is then null,
    // so callers with more to do check it first.
    TableHandle* OpenImage(const DbfImage& image, const std::string& name = "t.dbf") {
        folder_.Write(name, image.Bytes());
        TableHandle* h = nullptr;
        EXPECT_EQ(Open(name, &h), 0) << name;
        if (h) open_.push_back(h);
        return h;
    }

    // Reads the stored bytes of a record, deletion flag included. Ids count from 1: with a single
    // 8-byte field the header is 32 + 32 + 1 = 65 bytes and a record 9, so record 2 starts at 74.
    // The image supplies only the two lengths; the bytes come from the file.
    std::string RecordBytes(const std::string& name, const DbfImage& image, uint32_t id) {
        const std::vector<uint8_t> file = folder_.Read(name);
        const size_t at = image.HeaderLength() + (id - 1) * image.RecordLength();
        return std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + image.RecordLength()));
    }
};

// A modify changes the bytes of the changed field only: other programs'
// spellings and text the character-set conversion cannot take back stay.
TEST_F(ForeignTables, ModifyKeepsTheBytesOfUnchangedFields) {
    struct Case {
        FieldSpec field;
        std::string stored;
    };
    // Each of these would come out differently if the driver wrote the field again from its value:
    // "?" reads as blank, "y" would turn into "T", and "0000" would be right-aligned as "   0".
    const Case cases[] = {
        {{"NAME", 'C', 4}, "\xE0\xE4\xB0\xE1"},   // cp437 alpha, sigma, a shade, sharp s
        {{"OK", 'L', 1}, "?"},
        {{"YES", 'L', 1}, "y"},
        {{"BIG", 'F', 10, 0}, " 1.500E+03"},
        {{"SMALL", 'N', 6, 2}, "  1.5 "},
        {{"ZERO", 'N', 4, 0}, "0000"},
        {{"DAY", 'D', 8}, "20240229"},
        {{"NODAY", 'D', 8}, "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.name);
        DbfImage image;
        image.language = 0x01;
        image.fields = {c.field, {"AMOUNT", 'N', 5, 1}};
        image.records = {Record(image, {c.stored, "  1.0"})};
        const std::string name = c.field.name + ".dbf";
        TableHandle* h = OpenImage(image, name);
        ASSERT_NE(h, nullptr);
        // Changes only AMOUNT, the field at index 1, so the field under test has to keep its bytes
        // while its neighbour goes from 1.0 to 2.5.
        ASSERT_EQ(ModifyField(h, 1, 1, 2.5), 0);
        Close(h);
        EXPECT_EQ(RecordBytes(name, image, 1), Record(image, {c.stored, "  2.5"}));
    }
}

// Byte 29 names the code page: ANSI pages are read and written as they
// stand, OEM and unmarked tables are converted; new tables say what they hold.
TEST_F(ForeignTables, TextFollowsTheLanguageByte) {
    struct Case {
        uint8_t language;
        const char* stored;      // "Müller" as the table holds it
        const char* appended;    // "Jürgen" as it must be stored
    };
    // The letter ü is 0xFC in the ANSI pages and 0x81 in the OEM pages, so one byte shows whether
    // a conversion took place.
    const Case cases[] = {
        {0x03, "M\xFCller", "J\xFCrgen"}, {0x57, "M\xFCller", "J\xFCrgen"}, {0x58, "M\xFCller", "J\xFCrgen"},
        {0xC8, "M\xFCller", "J\xFCrgen"}, {0x00, "M\x81ller", "J\x81rgen"}, {0x01, "M\x81ller", "J\x81rgen"},
        {0x02, "M\x81ller", "J\x81rgen"}, {0x64, "M\x81ller", "J\x81rgen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        DbfImage image;
        image.language = c.language;
        image.fields = {{"NAME", 'C', 8}};
        image.records = {Record(image, {c.stored})};
        const std::string name = "lang" + std::to_string(c.language) + ".dbf";
        TableHandle* h = OpenImage(image, name);
        ASSERT_NE(h, nullptr);
        // Whatever the table stores, the value handed out is ANSI text; the insert below takes
        // ANSI text in the same way.
        EXPECT_EQ(Value(h, 1, 0), "M\xFCller");
        EXPECT_EQ(Insert(h, {std::string("J\xFCrgen")}), 2u);
        Close(h);
        // The expected record is built as an image, which adds the deletion flag and the padding
        // for the comparison with the file.
        image.records.push_back(Record(image, {c.appended}));
        EXPECT_EQ(RecordBytes(name, image, 2), image.records[1]);
        EXPECT_EQ(folder_.Read(name)[29], c.language);
    }
    Insert(Create("made.dbf", 1, {Field(1, 8, 0, "NAME")}), {std::string("J\xFCrgen")});
    Close(open_.back());
    const std::vector<uint8_t> made = folder_.Read("made.dbf");
    EXPECT_EQ(made[29], 0x01);   // cp437, the OEM page the text was written in
    // Counted from the end: the 0x1A, two padding blanks and the four letters "rgen" are the last
    // seven bytes, so the converted letter is the eighth.
    EXPECT_EQ(made[made.size() - 8], 0x81);   // the record's second byte of text
}

TEST_F(ForeignTables, UnknownLogicalsReadBlank) {
    const std::pair<char, const char*> cases[] = {{'?', "-"}, {' ', "-"}, {'\0', "-"}, {'T', "T"}, {'y', "T"},
                                                  {'F', "F"}, {'n', "F"}};
    DbfImage image;
    image.fields = {{"OK", 'L', 1}};
    // Building the string from a count and a character keeps the NUL case as a stored byte; a C
    // string would be empty.
    for (const auto& c : cases) image.records.push_back(Record(image, {std::string(1, c.first)}));
    TableHandle* h = OpenImage(image);
    for (uint32_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Value(h, i + 1, 0), cases[i].second) << cases[i].first;
}

TEST_F(ForeignTables, NumbersInExponentForm) {
    // The exponent may be in either case and with or without a sign, and the text may touch either
    // edge of the field. An E without digits after it is ignored, so "  1.5E" is 1.5.
    const std::pair<const char*, const char*> cases[] = {
        {" 1.500E+03", "1500"}, {"-2.5E-02  ", "-0.025"}, {"  1.0e2   ", "100"}, {"+3E1      ", "30"},
        {"    12.250", "12.25"}, {"          ", "-"}, {"  1.5E    ", "1.5"}};
    DbfImage image;
    image.fields = {{"F", 'F', 10, 3}};
    for (const auto& c : cases) image.records.push_back(Record(image, {c.first}));
    TableHandle* h = OpenImage(image);
    for (uint32_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Value(h, i + 1, 0), cases[i].second) << cases[i].first;
}

// An 11-byte name without its terminator stays inside the name.
TEST_F(ForeignTables, ElevenLetterFieldName) {
    DbfImage image;
    image.fields = {{"ABCDEFGHIJ", 'C', 3}};
    image.records = {Record(image, {"abc"})};
    std::vector<uint8_t> bytes = image.Bytes();
    // The first descriptor starts at byte 32 and its name takes 11 bytes, so 42 holds the
    // terminator. With a letter there the type byte follows directly, and a reader waiting for a
    // NUL would take the "C" into the name.
    bytes[32 + 10] = 'K';
    DbfLayout layout;
    ASSERT_EQ(ParseFieldDescriptors(bytes.data(), image.HeaderLength(), image.RecordLength(), &layout), 0);
    EXPECT_STREQ(layout.all[0].name, "ABCDEFGHIJK");
    EXPECT_STREQ(layout.kept[0].name, "ABCDEFGHIJK");
    folder_.Write("long.dbf", bytes);
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("long.dbf", &h), 0);
    open_.push_back(h);
    EXPECT_STREQ(h->fields[0].name, "ABCDEFGHIJK");
    EXPECT_EQ(Value(h, 1, 0), "abc");
}

TEST_F(ForeignTables, VisualFoxTablesAreRefusedUntouched) {
    for (uint8_t version : {0x30, 0x31, 0x32}) {
        SCOPED_TRACE(static_cast<int>(version));
        DbfImage image;
        image.version = version;
        image.fields = {{"NAME", 'C', 4}};
        image.records = {Record(image, {"abcd"})};
        folder_.Write("vfp.dbf", image.Bytes());
        TableHandle* h = nullptr;
        EXPECT_EQ(Open("vfp.dbf", &h), kStatusForeignVersion);
        // The refusal must come before anything is written, so the file still equals the image
        // byte for byte.
        EXPECT_EQ(folder_.Read("vfp.dbf"), image.Bytes());
    }
    // The reason is kept for the error report until the next open.
    char reason[4096] = {};
    SlotWord* out = reinterpret_cast<SlotWord*>(reason);
    TableHandle* h = nullptr;
    ASSERT_EQ(GetPKProperty(1, 27, 0, out), 0);
    EXPECT_NE(std::strstr(reason, "Visual FoxPro"), nullptr) << reason;
    // Sets the reason again; the next open fails for a different cause and must clear it, after
    // which the property has nothing to report.
    ASSERT_EQ(Open("vfp.dbf", &h), kStatusForeignVersion);
    EXPECT_EQ(Open("missing.dbf", &h), kStatusNoSuchFile);
    EXPECT_EQ(GetPKProperty(1, 27, 0, out), kEngineNotSupported);
    for (uint8_t version : {0x03, 0x83, 0x8B, 0xF5}) {
        DbfHeaderStart start;
        // Only the version is set and the rest is zero, so the result depends on the version byte
        // alone. Sixteen bytes are enough for the start of the header.
        uint8_t bytes[16] = {version};
        EXPECT_EQ(ParseHeaderStart(bytes, sizeof bytes, &start), 0) << int(version);
    }
}

// Records another program deleted are passed over, not taken for the end.
TEST_F(ForeignTables, IndexOrderReadsPassOverOutsideDeletions) {
    TableHandle* h = Create("many.dbf", 1, {Field(0, 4, 0, "N")});
    // Record i holds 251 - i, so index order is the reverse of record order: value 1 is in record
    // 250. A read that ignored the index would give the ids the wrong way round.
    for (int i = 1; i <= 250; ++i) Insert(h, {double(251 - i)});
    int32_t byN = 0;
    ASSERT_EQ(MakeIndex(h, {{0, 0, 4}}, &byN), 0);
    Close(h);
    std::vector<uint8_t> bytes = folder_.Read("many.dbf");
    // The header length is stored low byte first.
    const uint32_t header = bytes[8] | bytes[9] << 8;
    std::vector<uint32_t> live;
    // Runs downwards so that live lists the ids in index order. A record takes 5 bytes, the flag
    // and 4 digits, and the star overwrites the flag of 248, 241 and so on down to 3. That leaves
    // 214 of the 250 live, while the index was built with them all.
    for (uint32_t n = 250; n >= 1; --n) {
        if (n % 7 == 3) bytes[header + (n - 1) * 5] = '*';
        else live.push_back(n);
    }
    folder_.Write("many.dbf", bytes);
    ASSERT_EQ(Open("many.dbf", &h), 0);
    open_.push_back(h);
    space_.assign(1 << 16, 0);
    // More than the 214 live records, and the buffer is large as well, so a read that stops early
    // can only have stopped at a deleted record.
    int32_t count = 1000;
    ASSERT_EQ(ReadFirst(h, byN, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0);
    EXPECT_EQ(Ids(h, count, 0), live);
    // The read replaced the count with its own result, so it is set again before the search, which
    // must pass over the same deletions.
    count = 1000;
    const std::vector<uint8_t> anyKey(9, 0);
    ASSERT_EQ(Search(h, byN, anyKey.data(), 5, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0);
    EXPECT_EQ(Ids(h, count, 0), live);
}

// Another program's write is seen in every time zone and also inside the
// stamp's margin while the table is open.
TEST_F(ForeignTables, IndexTimeCheckSeesOutsideWrites) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    const std::string before = saved ? saved : "";
    // In this notation the sign is reversed: UTC-5 is five hours ahead of Greenwich and UTC+7
    // seven hours behind, so both directions are covered.
    for (const char* zone : {"UTC0", "UTC-5", "UTC+7"}) {
        for (bool reopen : {true, false}) {
            SCOPED_TRACE(std::string(zone) + (reopen ? " reopened" : " open"));
            setenv("TZ", zone, 1);
            // Makes the C library take up the new zone before the driver works with any file
            // times.
            tzset();
            DBLogin(1, "NONE", 1, 0, 0, 0, 0, 0);
            const std::string name = std::string("tz") + zone + (reopen ? "r" : "o") + ".dbf";
            TableHandle* h = Create(name, 1, {Field(0, 4, 0, "N")});
            for (int i = 0; i < 3; ++i) Insert(h, {double(i)});
            int32_t byN = 0;
            ASSERT_EQ(MakeIndex(h, {{0, 0, 4}}, &byN, 3), 0);
            ASSERT_EQ(Modify(h, 1, {7.0}), 0);
            std::vector<uint8_t> kinds(1);
            ASSERT_EQ(GetIndexes(h, kinds.data()), 0);
            EXPECT_EQ(kinds[0], 3);   // our own writes keep it
            if (reopen) Close(h);
            // Another program rewrites record 2 ten minutes later (past the margin
            // when reopened) or five seconds later (inside it, while open).
            const int fd = ::open(folder_.File(name).c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            // One field gives a header of 32 + 32 + 1 = 65 bytes and a record of 1 + 4 = 5, so the
            // write goes to byte 71, just after the flag of record 2. The file keeps its size.
            const uint32_t header = 65, record = 5;
            ASSERT_EQ(pwrite(fd, "   9", 4, header + record + 1), 4);
            timespec times[2];
            clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec += reopen ? 600 : 5;
            times[1] = times[0];
            // Set after the write, which would otherwise replace the chosen time with the current
            // one.
            ASSERT_EQ(futimens(fd, times), 0);
            ::close(fd);
            if (reopen) {
                h = nullptr;
                ASSERT_EQ(Open(name, &h), 0);
                open_.push_back(h);
            }
            ASSERT_EQ(GetIndexes(h, kinds.data()), 0);
            // The index still has an entry for the old value of record 2, so it must no longer be
            // reported with the kind it had before.
            EXPECT_EQ(kinds[0], 0);
            Close(h);
        }
    }
    // The zone and the login settings belong to the whole process, so both are put back for the
    // tests that follow. A zone that was not set is removed again, which is not the same as
    // setting it to an empty string.
    if (saved) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
}

}  // namespace
