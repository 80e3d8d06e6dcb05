// The diagnostic log: category header, line format, lines of a shared table.
#include <cstring>

#include "diag_log.h"
#include "driver_fixture.h"
#include "driver_state.h"

using namespace lqdbf;

// Each digit stands for one category in array order, so the first two cases place !UPDATE last and
// !APPEND fourth. Case does not matter, and an unknown word such as !nonsense is passed over
// without ending the header.
TEST(LogHeader, WordsChooseCategories) {
    struct Case { const char* header; const char* on; } cases[] = {
        {"!UPDATE !APPEND\r\n", "000101"},
        {"!UPDATE !APPEND", "000001"},           // the last word needs a separator
        {"!all whatever", "111111"},
        {"!LockUpr\n!nonsense !LOCKLWR ", "011000"},
        {"UPDATE !APPEND\n", "000000"},           // a word without "!" ends the header
        {"", "000000"},
        {"!CREATEINDEX !DELETE\n", "100010"},
    };
    for (const Case& c : cases) {
        // Left uninitialised, so the parser itself has to clear each flag, even for an empty
        // header.
        bool flags[kLogCategoryCount];
        ParseLogHeader(reinterpret_cast<const uint8_t*>(c.header), std::strlen(c.header), flags);
        std::string got;
        for (bool f : flags) got += f ? '1' : '0';
        EXPECT_EQ(got, c.on) << c.header;
    }
}

// The category code is padded to a fixed width, and a line without a category gets blanks there,
// so the columns stay aligned. Of the milliseconds two digits are printed: 124 gives .12.
TEST(LogHeader, LinePrefix) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 7;
    t.wHour = 13;
    t.wMinute = 4;
    t.wSecond = 9;
    t.wMilliseconds = 999;
    EXPECT_EQ(LogLinePrefix(kLogLockUpper, t, "ann@box"), "LKUPP 05/07/24 13:04:09.00 ann@box ");
    t.wMilliseconds = 124;
    EXPECT_EQ(LogLinePrefix(kLogNoCategory, t, "ann@box"), "      05/07/24 13:04:09.12 ann@box ");
}

class DiagLog : public DriverTest {};

TEST_F(DiagLog, SharedTableTracesLocksAndCloses) {
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    DbfImage image;
    image.fields = {{"A", 'C', 4}};
    image.records = {Record(image, {"a"}), Record(image, {"b"})};
    folder_.Write("traced.dbf", image.Bytes());
    // The log file has to exist before the table is opened: its header both turns logging on and
    // selects the categories.
    folder_.WriteText("traced.log", "!LOCKUPR !LOCKLWR\r\n");
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("traced.dbf", &h), 0);
    space_.assign(h->recordSize, 0);
    const uint32_t id[] = {2};
    uint32_t one[] = {1};
    // This read takes the record lock that the log must show, and UnlockRecord releases it. Both
    // offsets in the expected lock line are equal, so the lock covers a single byte.
    ASSERT_EQ(ReadRecord(h, one, id, h->recordSize, Buffers(), 1), 0);
    UnlockRecord(h);
    ASSERT_EQ(CloseTable(h), 0);

    const std::string log = folder_.ReadText("traced.log");
    ASSERT_EQ(log.rfind("!LOCKUPR !LOCKLWR\r\n", 0), 0u);
    // The blanks on both sides tie each message to the end of a line prefix, so a match in the
    // middle of another message does not count.
    const std::string stamp = " " + Driver().userStamp + " ";
    for (const char* line : {"Open(net type=1, local share=1)\r\n", "dlockRec: Record 2 locked\r\n",
                             "lock 0xEFFFFFFC-0xEFFFFFFC\r\n", "dunlockRec: Record 2 unlocked\r\n", "Close\r\n"})
        EXPECT_NE(log.find(stamp + line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("LKLOW "), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 7), "Close\r\n");
    // Every line after the header has the fixed prefix shape.
    size_t at = log.find('\n') + 1;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = log.substr(at, end - at);
        // The offsets follow from "LKUPP 05/07/24 13:04:09.00": a five-letter code, a blank at 5,
        // the first slash at 8, the first colon at 17 and the point at 23.
        EXPECT_EQ(line[5], ' ');
        EXPECT_EQ(line[8], '/');
        EXPECT_EQ(line[17], ':');
        EXPECT_EQ(line[23], '.');
        at = end + 2;
    }
}

// Without a log beside the table, opening it must leave logging off, and closing it must leave no
// trace behind.
TEST_F(DiagLog, NoLogFileNoTrace) {
    DbfImage image;
    image.fields = {{"A", 'C', 4}};
    folder_.Write("quiet.dbf", image.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("quiet.dbf", &h), 0);
    EXPECT_FALSE(AsTable(h)->logOn);
    CloseTable(h);
    EXPECT_TRUE(folder_.Read("quiet.log").empty());
}
