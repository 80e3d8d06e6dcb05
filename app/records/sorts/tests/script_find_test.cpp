// Finds from values and from script objects: exact-match texts taken
// literally by the engine, criteria on request rows, duplicates, distinct
// and top/lowest parts, and stored finds turned back into script objects;
// each selection compared with sqlite3's over the same rows.
#include <algorithm>

#include "find_programmatic.h"
#include "find_script.h"
#include "sort_fixture.h"
#include "vlmrexpr.h"

namespace {

using namespace sorttest;
using findtest::Ids;
using sorts::kAscending;

// Adds short cuts for quoting a value, running one typed condition and opening a new script find.
// Finds made through NewScriptFind are not released here; each test releases its own slots.
class ScriptFinds : public Sorts {
protected:
    // The 64 bytes must hold the equals sign, both quotes, doubled inner quotes and the
    // terminator, so only short values come through uncut.
    std::string Quote(const char* value) {
        char text[64];
        sorts::FindQuoteTextCondition(text, sizeof text, value);
        return text;
    }
    // The orders a typed condition on ITEM selects.
    Ids ItemFind(const std::string& text) {
        view_.mainTable = kOrdersTable;
        const uint16_t n = TypeFind({{{kOrdersTable, "ITEM", text.c_str()}}});
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted
        // here and the next line leaves before the index is used.
        EXPECT_NE(n, finds::kNoFind) << text;
        if (n == finds::kNoFind) return {};
        // The find is run before its release because the engine find is reached through the record
        // at that index.
        Ids ids = RunFind(finds::FindAt(doc_, n)->engineFind, kOrdersTable);
        finds::FindRelease(doc_, n);
        return ids;
    }
    sorts::ScriptFind NewScriptFind() {
        sorts::ScriptFind f;
        f.findIndex = sorts::ScriptFindNewSlot(doc_);
        EXPECT_NE(f.findIndex, finds::kNoFind);
        return f;
    }
};

TEST(FindQuote, ExactMatchTexts) {
    // The size counts the terminator. With 6 bytes, abcdef keeps two letters: equals sign, quote,
    // a, b, quote, terminator. For a'b the doubled quote would need 7 bytes with the closing one,
    // so the text ends after a. With 2 bytes there is no room for a quoted letter, which leaves
    // the bare equals sign.
    const struct {
        const char* value;
        int size;
        const char* text;
    } cases[] = {
        {"O'Neil", 64, "='O''Neil'"},
        {"", 64, "="},
        {nullptr, 64, "="},
        {"a, b", 64, "='a, b'"},
        {"''", 64, "=''''''"},
        {"abcdef", 6, "='ab'"},      // cut to the room
        {"a'b", 6, "='a'"},          // never inside a doubled quote
        {"abc", 2, "="},
    };
    for (const auto& c : cases) {
        // The buffer starts with other text so that a call that writes nothing, or forgets the
        // terminator, cannot pass.
        char text[64] = "garbage";
        const int n = sorts::FindQuoteTextCondition(text, c.size, c.value);
        EXPECT_STREQ(text, c.text) << (c.value ? c.value : "null");
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    }
    char one[1];
    // One byte has room for the terminator alone, so the reported length is 0.
    EXPECT_EQ(sorts::FindQuoteTextCondition(one, 1, "x"), 0);
}

// A quoted value means the value itself: the engine takes the alternatives
// separator, the wildcards and the range dots in it literally.
TEST_F(ScriptFinds, QuotedValuesAreTakenLiterally) {
    for (const char* value : {"toy, food", "t*y", "to?", "1...5", "1..5", "O'Neil"}) {
        std::string sqlValue;
        // SQL doubles a quote inside a literal too, but this is done by hand so that the expected
        // rows do not depend on the function under test.
        for (const char* p = value; *p; ++p) sqlValue += *p == '\'' ? std::string("''") : std::string(1, *p);
        const Ids want = Sqlite("SELECT ORDNO FROM orders WHERE ITEM = '" + sqlValue + "'");
        // The rows must contain every one of these values; otherwise two empty selections would
        // agree and prove nothing.
        ASSERT_FALSE(want.empty()) << value;
        EXPECT_EQ(ItemFind(Quote(value)), want) << value;
    }
    // Unquoted, the same texts are requests of their own: they select more.
    EXPECT_GT(ItemFind("t*y").size(), Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 't*y'").size());
    // Strictly more rows are required, so the data needs rows that match only when the comma
    // separates alternatives.
    EXPECT_GT(ItemFind("toy, food").size(), Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 'toy, food'").size());
    EXPECT_TRUE(reported_.empty());
}

TEST_F(ScriptFinds, CriteriaOnRowsZeroZeroOneMakeTwoRequests) {
    sorts::ScriptFind f = NewScriptFind();
    f.texts = {"toy", ">500", "book"};
    f.fieldIds = {Id(kOrdersTable, "ITEM"), Id(kOrdersTable, "AMOUNT"), Id(kOrdersTable, "ITEM")};
    // The three vectors run in parallel by position. Entries with the same row number are joined
    // by AND and different rows by OR, so this reads as toy with an amount over 500, or book, as
    // in the SQL below.
    f.rows = {0, 0, 1};
    ASSERT_EQ(sorts::FindFromScriptObject(doc_, f), 1);
    const finds::FindRecord* record = finds::FindAt(doc_, f.findIndex);
    EXPECT_EQ(record->requestRows, 2);
    EXPECT_EQ(record->specialKind, finds::kSpecialNone);
    ASSERT_EQ(sorts::FindRunScriptObject(doc_, f), 1);
    EXPECT_EQ(sorts_.ranFinds, std::vector<uint16_t>{f.findIndex});
    EXPECT_EQ(sorts_.frameCommands, std::vector<int>{sorts::kCommandScriptFindDone});
    const Ids want = Sqlite("SELECT ORDNO FROM orders WHERE (lower(ITEM) LIKE 'toy%' AND AMOUNT > 500) OR "
                            "lower(ITEM) LIKE 'book%'");
    ASSERT_NE(record->engineFind, nullptr);
    // The recorded run shows only which find was asked for; running the engine find itself checks
    // the records it selects.
    EXPECT_EQ(RunFind(record->engineFind, kOrdersTable), want);

    // Back into a script object, and from that into a new find: the same
    // requests select the same records.
    sorts::ScriptFind back;
    ASSERT_EQ(sorts::FindToScriptObject(doc_, f.findIndex, &back), 1);
    // Each request's conditions, in table and field order.
    using Criterion = std::pair<uint16_t, uint32_t>;
    std::vector<Criterion> got, typed;
    for (size_t i = 0; i < back.rows.size(); ++i) got.emplace_back(back.rows[i], back.fieldIds[i]);
    for (size_t i = 0; i < f.rows.size(); ++i) typed.emplace_back(f.rows[i], f.fieldIds[i]);
    // The typed pairs are sorted by row and then field id, while the pairs read back are left
    // alone, so this also checks the order in which they come back.
    std::sort(typed.begin(), typed.end());
    EXPECT_EQ(got, typed);
    EXPECT_EQ(back.duplicate, nullptr);
    // A new slot keeps the first find in place, so the second is really built from the object read
    // back.
    back.findIndex = sorts::ScriptFindNewSlot(doc_);
    ASSERT_EQ(sorts::FindFromScriptObject(doc_, back), 1);
    EXPECT_EQ(finds::FindAt(doc_, back.findIndex)->requestRows, 2);
    ASSERT_EQ(sorts::FindRunScriptObject(doc_, back), 1);
    EXPECT_EQ(RunFind(finds::FindAt(doc_, back.findIndex)->engineFind, kOrdersTable), want);

    // Nothing without criteria; a run that fails tells the frame nothing.
    sorts::ScriptFind empty = NewScriptFind();
    EXPECT_EQ(sorts::FindFromScriptObject(doc_, empty), 0);
    sorts_.runStatus = 33008;
    EXPECT_EQ(sorts::FindRunScriptObject(doc_, f), 0);
    EXPECT_EQ(sorts_.frameCommands.size(), 2u);
    for (uint16_t n : {f.findIndex, back.findIndex, empty.findIndex}) finds::FindRelease(doc_, n);
}

TEST_F(ScriptFinds, SpecialPartsFromAndToScriptObjects) {
    sorts::ScriptFind f = NewScriptFind();
    f.texts = {">100"};
    f.fieldIds = {Id(kOrdersTable, "AMOUNT")};
    f.rows = {0};
    f.duplicate = std::make_unique<sorts::ScriptFindDuplicate>();
    f.duplicate->mode = sorts::kDuplicatesExcludeFirst;
    f.duplicate->keys.Reset(SortOn({Id(kOrdersTable, "ITEM")}, {kAscending}));
    ASSERT_EQ(sorts::FindFromScriptObject(doc_, f), 1);
    finds::FindRecord* record = finds::FindAt(doc_, f.findIndex);
    EXPECT_EQ(record->specialKind, finds::kSpecialDuplicatesButFirst);
    ASSERT_NE(record->specialKeys, nullptr);
    // A different pointer with equal contents shows that the keys were copied, so the script
    // object can go without taking the find's list with it.
    EXPECT_NE(record->specialKeys, f.duplicate->keys.list) << "the find keeps a list of its own";
    EXPECT_EQ(exprCmpS(record->specialKeys, f.duplicate->keys.list), 0);
    ASSERT_EQ(sorts::FindRunScriptObject(doc_, f), 1);
    sorts::ScriptFind back;
    ASSERT_EQ(sorts::FindToScriptObject(doc_, f.findIndex, &back), 1);
    ASSERT_NE(back.duplicate, nullptr);
    EXPECT_EQ(back.duplicate->mode, sorts::kDuplicatesExcludeFirst);
    EXPECT_EQ(finds::FindExprFieldAt(back.duplicate->keys.list, 0), Id(kOrdersTable, "ITEM"));

    // Distinct and top/lowest through their own objects, performed.
    sorts::ScriptFindDistinct distinct;
    // The same slot is used again, so the distinct kind has to replace the duplicates kind already
    // stored in the record.
    distinct.findIndex = f.findIndex;
    distinct.keys.Reset(SortOn({Id(kOrdersTable, "ITEM")}, {kAscending}));
    EXPECT_EQ(sorts::FindSetDistinctFromScript(doc_, distinct), 1);
    EXPECT_EQ(record->specialKind, finds::kSpecialDistinct);
    sorts::ScriptFind asDistinct;
    ASSERT_EQ(sorts::FindToScriptObject(doc_, f.findIndex, &asDistinct), 1);
    EXPECT_NE(asDistinct.distinct, nullptr);

    sorts::ScriptFind top = NewScriptFind();
    sorts::ScriptFindTopLowest topLowest;
    topLowest.findIndex = top.findIndex;
    topLowest.type = finds::kTopPercent;
    topLowest.count = 10;
    topLowest.summaryRange = Id(kOrdersTable, "ITEM");
    // The key goes in as a list with a direction but is read back below as the single field id
    // keyField.
    topLowest.keys.Reset(SortOn({Id(kOrdersTable, "AMOUNT")}, {sorts::kDescending}));
    EXPECT_EQ(sorts::FindSetTopLowestFromScript(doc_, topLowest), 1);
    sorts::ScriptFind asTop;
    ASSERT_EQ(sorts::FindToScriptObject(doc_, top.findIndex, &asTop), 1);
    ASSERT_NE(asTop.topLowest, nullptr);
    EXPECT_EQ(asTop.topLowest->keyField, Id(kOrdersTable, "AMOUNT"));
    EXPECT_EQ(asTop.topLowest->type, finds::kTopPercent);
    EXPECT_EQ(asTop.topLowest->count, 10);
    EXPECT_EQ(asTop.topLowest->summaryRange, Id(kOrdersTable, "ITEM"));
    // One run came from FindRunScriptObject and one each from setting distinct and top/lowest,
    // which perform the find themselves.
    EXPECT_EQ(sorts_.ranFinds.size(), 3u);

    // Duplicate keys in a joined table: 33020 with that table, nothing runs.
    sorts::ScriptFindDuplicate joined;
    joined.findIndex = f.findIndex;
    // CITY belongs to the customer table while this find is on orders, so the keys are refused
    // before anything in the find changes.
    joined.keys.Reset(SortOn({Id(kCustomer, "CITY")}, {kAscending}));
    EXPECT_EQ(sorts::FindSetDuplicatesFromScript(doc_, joined), 0);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_[0].first, sorts::kMsgKeysOutsideMainTable);
    EXPECT_EQ(sorts_.ranFinds.size(), 3u);
    EXPECT_EQ(record->specialKind, finds::kSpecialDistinct) << "the find is left as it was";
    for (uint16_t n : {f.findIndex, top.findIndex}) finds::FindRelease(doc_, n);
}

// A find built by program code: a clicked value as an exact match in one
// request, a range in another; blank conditions only give no find.
TEST_F(ScriptFinds, ProgrammaticFindsAreBuiltRequestByRequest) {
    view_.mainTable = kOrdersTable;
    ASSERT_EQ(sorts::FindBeginProgrammatic(doc_), 1);
    EXPECT_TRUE(view_.findMode);
    // The quotes keep the comma from splitting the value into two alternatives.
    EXPECT_EQ(sorts::FindProgSetCondition(Id(kOrdersTable, "ITEM"), Quote("toy, food").c_str()), 1);
    EXPECT_EQ(sorts::FindProgRowIsBlank(), 1) << "one request row so far";
    ASSERT_EQ(sorts::FindProgAddRequest(), 1);
    EXPECT_EQ(sorts::FindProgSetCondition(Id(kOrdersTable, "AMOUNT"), "900...999"), 1);
    // A refused condition must leave the build usable: the finished find still has two requests
    // and selects by the earlier range, both ends included.
    EXPECT_EQ(sorts::FindProgSetCondition(Id(kOrdersTable, "AMOUNT"), ">>"), 0) << "refused by the parser";
    const uint16_t n = sorts::FindProgFinish();
    ASSERT_NE(n, finds::kNoFind);
    EXPECT_FALSE(view_.findMode);
    EXPECT_EQ(view_.findModeFind, finds::kNoFind);
    const finds::FindRecord* f = finds::FindAt(doc_, n);
    EXPECT_EQ(f->requestRows, 2);
    EXPECT_EQ(RunFind(f->engineFind, kOrdersTable),
              Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 'toy, food' OR AMOUNT BETWEEN 900 AND 999"));
    finds::FindRelease(doc_, n);
    // The list is emptied so that the last check covers only the blank build that follows.
    reported_.clear();

    ASSERT_EQ(sorts::FindBeginProgrammatic(doc_), 1);
    // Setting blank text succeeds; it is the finish that finds no condition at all, returns no
    // find and still leaves find mode.
    EXPECT_EQ(sorts::FindProgSetCondition(Id(kOrdersTable, "ITEM"), "   "), 1);
    EXPECT_EQ(sorts::FindProgFinish(), finds::kNoFind);
    EXPECT_FALSE(view_.findMode);
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
