// Memo and picture values from a data source that cannot tell how much of a
// long value is left: each cut piece comes with SQL_NO_TOTAL in place of the
// remaining length. Neither SQLite's nor PostgreSQL's ODBC driver answers so,
// so this program's own SQLGetData comes before the driver manager's (the
// driver's objects are linked into it), runs that one and puts SQL_NO_TOTAL
// into the length of every piece that did not hold the rest of the value.
// The values still read whole, a value longer than the caller's room tells
// its length without writing past the room, and nothing is read twice.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "driver_session.h"
#include "memo_read.h"
#include "memo_values.h"
#include "odbc_slots.h"
#include "table_handles.h"

namespace {
std::atomic<int> g_withoutTotal{0};
}  // namespace

extern "C" SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                        SQLLEN length, SQLLEN* indicator) {
    using GetData = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    static const auto manager = reinterpret_cast<GetData>(dlsym(RTLD_NEXT, "SQLGetData"));
    const SQLRETURN r = manager(statement, column, type, value, length, indicator);
    if (r == SQL_SUCCESS_WITH_INFO && indicator && *indicator != SQL_NULL_DATA) {
        *indicator = SQL_NO_TOTAL;
        ++g_withoutTotal;
    }
    return r;
}

using namespace lqodbc;
using namespace odbctest;

namespace {


TEST(NoTotal, LongValuesReadWholeAndTellTheirLength) {
    SqliteQuery("DROP TABLE IF EXISTS longs; CREATE TABLE longs (k INTEGER PRIMARY KEY, note TEXT, "
                "photo_pict9 LONGVARBINARY); INSERT INTO longs VALUES (1, NULL, NULL);");
    LoginBuffers login("", "", "");
    ASSERT_EQ(login.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login.connection, "longs", &t, flags, 0), 0) << TakeLastErrorText();
    ASSERT_EQ(t->head.fieldCount, 3u);
    std::vector<uint8_t> area(4096);
    SlotWord cursor = 0;
    int32_t count = 1;
    ASSERT_EQ(SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    ASSERT_EQ(count, 1);
    const uint8_t* at = area.data() + 9 + 4 * t->head.fieldCount;
    const std::vector<uint8_t> id(at, at + t->head.recordIdSize);
    SeqClose(t, cursor);

    // A memo of many pieces, letters beyond ASCII taking two bytes at the source.
    std::string text;
    for (int i = 0; text.size() < 20000; ++i) text += "Zeile " + std::to_string(i) + " \xe9t\xe9\n";
    uint8_t flag[4] = {};
    ASSERT_EQ(WriteMemo(t, id.data(), 1, flag, static_cast<SlotWord>(text.size() + 1),
                        reinterpret_cast<const uint8_t*>(text.c_str())),
              0)
        << TakeLastErrorText();
    g_withoutTotal = 0;
    MemoRead m = ReadValue(t, id.data(), 1, 30000);
    ASSERT_EQ(m.status, 0) << TakeLastErrorText();
    EXPECT_GT(g_withoutTotal.load(), 1);
    EXPECT_EQ(m.flag, 0);
    ASSERT_EQ(m.length, text.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.bytes.data())), text);
    EXPECT_EQ(std::vector<uint8_t>(m.stamp, m.stamp + 16), Digest(text));
    EXPECT_EQ(m.guard, 0xee);
    // Less room than the value: nothing delivered, its length (with the NUL) told.
    m = ReadValue(t, id.data(), 1, 4096);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.length, 0u);
    EXPECT_EQ(m.information, text.size() + 1);
    EXPECT_EQ(m.guard, 0xee);
    EXPECT_EQ(std::vector<uint8_t>(m.stamp, m.stamp + 16), Digest(text));

    // A picture of 40,000 bytes behind its stamp.
    std::vector<uint8_t> picture(40000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ASSERT_EQ(WriteMemo(t, id.data(), 2, flag, 40000, picture.data()), 0) << TakeLastErrorText();
    g_withoutTotal = 0;
    m = ReadValue(t, id.data(), 2, 50000);
    ASSERT_EQ(m.status, 0);
    EXPECT_GT(g_withoutTotal.load(), 1);
    EXPECT_EQ(m.bytes, picture);
    EXPECT_EQ(bytes::Get32(m.stamp + 12), 0xF1F2F3F4u);
    EXPECT_EQ(m.guard, 0xee);
    m = ReadValue(t, id.data(), 2, 39999);
    EXPECT_EQ(m.length, 0u);
    EXPECT_EQ(m.information, 40000u);
    EXPECT_EQ(m.guard, 0xee);
    EXPECT_EQ(SqliteQuery("SELECT length(CAST(note AS BLOB)), length(photo_pict9) FROM longs;"),
              std::to_string(text.size() + std::count(text.begin(), text.end(), '\xe9')) + "|40016\n");
    CloseTable(t);
}

}  // namespace
