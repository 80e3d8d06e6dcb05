// Find mode through the real engine: conditions typed into fields, checked
// by the engine's parser as they are typed, tidied and compiled into an
// engine find that selects what sqlite3's WHERE selects from the same
// rows; the link words of the compiled parts, the columns of calculated
// fields, the matrix rebuilt from a performed find, refused conditions and
// the operator texts of find mode.
#include "find_fixture.h"

namespace {

using namespace finds;
using namespace findtest;

// Takes typed conditions through the whole of find mode and judges them by their effect: the
// compiled find must select the record ids that sqlite3 returns for the same rows. Later tests
// look inside that path, at the matrix of typed texts, the parts and links compiled from it, and
// the way back from parts to texts. Matrix rows are requests and its columns are tables, followed
// by one column for calculated fields and one for placed summaries. Tidying drops empty cells and
// rows and, when find mode ends, compiles what is left. Refused texts must leave the matrix as it
// was.
TEST_F(FindMode, TypedConditionsSelectWhatSqliteSelectsFromTheSameRows) {
    const struct {
        const char* name;
        uint16_t mainTable;
        std::vector<Request> requests;
        const char* where;
    } cases[] = {
        {"greater", kOrdersTable, {{{kOrdersTable, "AMOUNT", ">900"}}}, "SELECT ORDNO FROM orders WHERE AMOUNT > 900"},
        {"two fields of one request", kOrdersTable, {{{kOrdersTable, "ITEM", "to"}, {kOrdersTable, "AMOUNT", "<300"}}},
         "SELECT ORDNO FROM orders WHERE lower(ITEM) LIKE 'to%' AND AMOUNT < 300"},
        {"two requests", kOrdersTable, {{{kOrdersTable, "ITEM", "book"}}, {{kOrdersTable, "AMOUNT", "900...999"}}},
         "SELECT ORDNO FROM orders WHERE ITEM = 'book' OR AMOUNT BETWEEN 900 AND 999"},
        {"alternatives and a range", kOrdersTable, {{{kOrdersTable, "ITEM", "toy, food"},
                                                     {kOrdersTable, "AMOUNT", "100..400"}}},
         "SELECT ORDNO FROM orders WHERE ITEM IN ('toy', 'food') AND AMOUNT BETWEEN 100 AND 400"},
        {"not equal and a quoted quote", kOrdersTable,
         {{{kOrdersTable, "ITEM", "<>toy & <>food"}}, {{kOrdersTable, "ITEM", "'o''clock'"}}},
         "SELECT ORDNO FROM orders WHERE ITEM NOT IN ('toy', 'food')"},
        {"exact number", kOrdersTable, {{{kOrdersTable, "AMOUNT", "=370.5"}}},
         "SELECT ORDNO FROM orders WHERE AMOUNT = 370.5"},
        {"customers by city", kCustomer, {{{kCustomer, "CITY", "paris"}, {kCustomer, "CREDIT", ">=300"}}},
         "SELECT CUSTNO FROM customer WHERE lower(CITY) = 'paris' AND CREDIT >= 300"},
        {"a related table's condition", kOrdersTable,
         {{{kOrdersTable, "AMOUNT", ">500"}, {kCustomer, "CITY", "b"}}, {{kCustomer, "CITY", "oslo"}}},
         "SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE "
         "(o.AMOUNT > 500 AND lower(c.CITY) LIKE 'b%') OR lower(c.CITY) LIKE 'oslo%'"},
        {"wildcard", kCustomer, {{{kCustomer, "CITY", "*er*"}}},
         "SELECT CUSTNO FROM customer WHERE lower(CITY) LIKE '%er%'"},
    };
    for (const auto& c : cases) {
        view_.mainTable = c.mainTable;
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, kNoFind) << c.name;
        const FindRecord* f = FindAt(doc_, n);
        ASSERT_NE(f->engineFind, nullptr) << c.name;
        const Ids want = Sqlite(c.where);
        ASSERT_FALSE(want.empty()) << c.name;
        EXPECT_EQ(RunFind(f->engineFind, c.mainTable), want) << c.name;
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

TEST_F(FindMode, FieldsOfACellAreLinkedAndEachColumnEnds) {
    using namespace qengine::find;
    // Two fields of the orders in one request: their parts are joined with 2.
    uint16_t n = TypeFind({{{kOrdersTable, "ITEM", "toy, food"}, {kOrdersTable, "AMOUNT", ">100"}}});
    ASSERT_NE(n, kNoFind);
    EngineFind* f = FindAt(doc_, n)->engineFind;
    // One part for AMOUNT and one for each of the two items in the list.
    ASSERT_EQ(PartCount(f), 3);
    EXPECT_EQ(Part(f, 0)->connector, kLinkNextField) << "AMOUNT, the cell's first field";
    EXPECT_EQ(Part(f, 1)->connector, kConnectOr);
    EXPECT_EQ(Part(f, 2)->connector, kLinkEndColumn);
    // Both fields belong to orders, so one table column is in use and the next is marked unused.
    EXPECT_EQ(FndGetTableId(f, 0), kOrdersTable);
    EXPECT_EQ(FndGetTableId(f, 1), kTableUnused);
    const uint32_t* list = FindAt(doc_, n)->fieldList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], Id(kOrdersTable, "AMOUNT")) << "fields in column order";
    EXPECT_EQ(list[1], Id(kOrdersTable, "ITEM"));
    EXPECT_EQ(list[2], 0u);
    // FindUsesField looks at the view's current find, so this one has to become the found set's
    // before the question makes sense.
    view_.hasFoundSet = true;
    view_.foundSetFind = n;
    EXPECT_EQ(FindUsesField(Id(kOrdersTable, "ITEM")), 1);
    // CUSTNO joins the tables but has no condition, and the join does not count as a use.
    EXPECT_EQ(FindUsesField(Id(kOrdersTable, "CUSTNO")), 0);
    view_.hasFoundSet = false;
    FindRelease(doc_, n);
    // Two requests on one table: two table pointers of one column; a second
    // table adds a column of its own.
    n = TypeFind({{{kOrdersTable, "ITEM", "toy"}}, {{kOrdersTable, "AMOUNT", "<50"}, {kCustomer, "CITY", "oslo"}}});
    ASSERT_NE(n, kNoFind);
    f = FindAt(doc_, n)->engineFind;
    // The second argument is the request counted from 0, unlike the request numbers used in
    // typing.
    const FindPart* first = FndGetExpr(f, 0, kOrdersTable);
    const FindPart* second = FndGetExpr(f, 1, kOrdersTable);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The first request has nothing on customers, which is told by a null part. The second one
    // has, so the column itself exists.
    EXPECT_EQ(FndGetExpr(f, 0, kCustomer), nullptr);
    EXPECT_NE(FndGetExpr(f, 1, kCustomer), nullptr);
    EXPECT_EQ(FndGetTableId(f, 0), kCustomer) << "columns compile in table order";
    EXPECT_EQ(FndGetTableId(f, 1), kOrdersTable);
    // Within the orders' column the first request's part ends a chain, while the last request's
    // part closes the whole column.
    EXPECT_EQ(first->connector, kConnectEnd);
    EXPECT_EQ(second->connector, kLinkEndColumn);
    // Customers are table 1 and compile first, so the city is part 0 although it was typed last.
    EXPECT_EQ(Part(f, 0)->connector, kLinkEndColumn) << "the customers' column ends too";
    FindRelease(doc_, n);
}

TEST_F(FindMode, CalculatedFieldsAndPlacedSummariesHaveColumnsOfTheirOwn) {
    // Two calculated fields over the orders: a plain one and a summary.
    TableRecord* calc = doc_->calcTable;
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
    calc->fieldCount = 2;
    for (uint16_t i = 0; i < 2; ++i) {
        const char* text = i == 0 ? "AMOUNT * 2" : "Sum(AMOUNT)";
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(text, doc_, kOrdersTable, 0, &block), 0) << text;
        ASSERT_NE(block, nullptr);
        // Sets by hand the mark for a formula calculated as a whole, which makes the second field
        // a summary.
        if (i == 1) block[2] |= kFormulaAsWhole;
        calc->fields[i].formula = block;
        calc->fields[i].dataType = kValueNumber;
        std::snprintf(calc->fields[i].name, sizeof calc->fields[i].name, "CALC%u", i + 1u);
    }
    view_.findMode = false;
    ASSERT_NE(FindEnterFindMode(kNoFind), kNoFind);
    const uint16_t n = view_.findModeFind;
    // Both conditions below go to request 1 of the orders, the main table, though the fields
    // belong to the calculated table.
    app::RecPosSetRecordId(row_, kOrdersTable, 1);
    ASSERT_EQ(FindSetFieldCondition(row_, MakeFieldId(kTableCalculated, 1), ">100"), 1);
    ASSERT_EQ(FindSetFieldCondition(row_, MakeFieldId(kTableCalculated, 2), ">5000"), 1);
    const FindRecord* f = FindAt(doc_, n);
    const uint16_t c = f->matrix->columns;
    // A row has one column per table and two more at its end. With tables 1 and 2 that makes c 4:
    // 0 and 1 are the tables, 2 the calculated fields and 3 the placed summaries.
    ASSERT_EQ(c, doc_->tableCount + 2);
    const ConditionCell* cells = f->matrix->cells;
    ASSERT_EQ(cells[c - 2].count, 1) << "the plain calculated field, column c - 2";
    EXPECT_STREQ(cells[c - 2].texts[0], ">100");
    // The instance list is checked first, since typing on the summary is what has to put an entry
    // into it.
    ASSERT_NE(doc_->calcInstances, nullptr);
    ASSERT_EQ(doc_->calcInstances->count, 1) << "the summary went to its placed instance";
    // The instance points back to the summary it was placed for, field 2 of the calculated table.
    EXPECT_EQ(doc_->calcInstances->entries[0].calculatedField, MakeFieldId(kTableCalculated, 2));
    ASSERT_EQ(cells[c - 1].count, 1) << "the placed instance, column c - 1";
    EXPECT_STREQ(cells[c - 1].texts[0], ">5000");
    EXPECT_EQ(FindTidyCurrent(true), n);
    EngineFind* engine = FindAt(doc_, n)->engineFind;
    ASSERT_NE(engine, nullptr);
    // The two columns compile under table ids of their own, so neither condition ends up among the
    // parts of orders.
    EXPECT_NE(FndGetExpr(engine, 0, kTableCalculated), nullptr);
    EXPECT_NE(FndGetExpr(engine, 0, kTablePlacedCalc), nullptr);
    view_.hasFoundSet = true;
    view_.foundSetFind = n;
    EXPECT_EQ(FindUsesField(MakeFieldId(kTableCalculated, 1)), 1);
    EXPECT_EQ(FindUsesField(Id(kOrdersTable, "ITEM")), 0);
    // A variable is not among the conditions; its table id must not be mistaken for one of the
    // calculated kinds.
    EXPECT_EQ(FindUsesField(MakeFieldId(kTableVariable, 1)), 0);
}

// The condition field list knows a summary by its formula: one that runs a
// summary function counts as a summary without the calculation order's
// mark, and one the order marked (a formula over a summary) counts too.
// Each summary moves ahead of the summaries before it whose scope does not
// lie inside its own (the fixture's scopes never do); plain fields stay
// where they came.
TEST_F(FindMode, SummariesTakeTheirPlaceInTheConditionFieldListByTheirFormula) {
    // Inserted one by one, the list grows as plain; plain, total; plain, counted, total; plain,
    // marked, counted, total. Each new summary passes the earlier ones and stops behind the plain
    // field.
    TableRecord* calc = doc_->calcTable;
    const char* formulas[] = {"AMOUNT * 2", "Sum(AMOUNT)", "Count(AMOUNT)", "AMOUNT + 1"};
    const uint16_t count = static_cast<uint16_t>(std::size(formulas));
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(count * sizeof(FieldRecord)));
    // Zeroed because the test sets just the formula and type of each field.
    std::memset(calc->fields, 0, count * sizeof(FieldRecord));
    calc->fieldCount = count;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(formulas[i], doc_, kOrdersTable, 0, &block), 0) << formulas[i];
        calc->fields[i].formula = block;
        calc->fields[i].dataType = kValueNumber;
    }
    // AMOUNT + 1 runs no summary function, so this mark is the one thing that makes it count as a
    // summary.
    calc->fields[3].formula[2] |= kFormulaAsWhole;  // as over a summary
    const uint32_t plain = MakeFieldId(kTableCalculated, 1), total = MakeFieldId(kTableCalculated, 2),
                   counted = MakeFieldId(kTableCalculated, 3), marked = MakeFieldId(kTableCalculated, 4);
    // No previous list is passed to the inserts, so the order comes from the summary rule alone.
    uint32_t* list = nullptr;
    for (uint32_t f : {plain, total, counted, marked}) ASSERT_EQ(FindFieldListInsert(doc_, f, nullptr, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(list, list + 5), (std::vector<uint32_t>{plain, marked, counted, total, 0}));
    schema::DocHeapFree(list);
    // The test compiled these formulas, so it frees them and leaves null pointers for the closing
    // of the document to find.
    for (uint16_t i = 0; i < count; ++i) {
        schema::FormulaFree(calc->fields[i].formula);
        calc->fields[i].formula = nullptr;
    }
}

// Conditions are emptied at three moments: while typing, before a new request is added, and at a
// tidy. Row numbers change on the way, since a request that goes lets later ones move up.
TEST_F(FindMode, TidyingDropsBlankConditionsAndTheRowsTheyEmptied) {
    view_.findMode = false;
    const uint16_t n = FindEnterFindMode(kNoFind);
    ASSERT_NE(n, kNoFind);
    EXPECT_TRUE(view_.findMode);
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", "toy"), 1);
    EXPECT_EQ(Type(1, kOrdersTable, "AMOUNT", ">5"), 1);
    EXPECT_EQ(Type(1, kOrdersTable, "AMOUNT", "   "), 1) << "blanks clear the field's condition";
    EXPECT_EQ(Text(n, 1, kOrdersTable, "AMOUNT"), nullptr);
    // Adding a row keeps the same find, so n stays good through the test.
    EXPECT_EQ(FindAddRequestRow(), n);
    EXPECT_EQ(Type(2, kCustomer, "CITY", "rome"), 1);
    EXPECT_EQ(Type(2, kCustomer, "CITY", " "), 1);
    EXPECT_EQ(FindAddRequestRow(), n);
    // Two rows existed and one was asked for, yet the count is 2 and not 3, because the cleared
    // row for rome went first.
    EXPECT_EQ(FindAt(doc_, n)->requestRows, 2) << "the emptied request went before the new one came";
    EXPECT_EQ(Type(2, kOrdersTable, "ITEM", "book"), 1);
    EXPECT_EQ(Type(2, kCustomer, "CITY", "oslo"), 1);
    EXPECT_EQ(Type(2, kCustomer, "CITY", ""), 1);
    // Now the first request is empty and the second holds book, so the tidy has to move a row and
    // not just cut the end.
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", " "), 1);
    // With false, find mode goes on; the edited find can be typed into again below.
    EXPECT_EQ(FindTidyCurrent(false), n);
    const FindRecord* f = FindAt(doc_, n);
    ASSERT_EQ(f->requestRows, 1) << "the emptied first request is gone";
    EXPECT_STREQ(Text(n, 1, kOrdersTable, "ITEM"), "book") << "later requests move up";
    // The city typed and cleared in the request that moved up must not leave an empty slot behind.
    EXPECT_EQ(MatrixRow(f->matrix, 0)[kCustomer - 1].texts, nullptr) << "empty cells lose their slots";
    // The count fell to 1 but the matrix still has its second row. Zeroing it keeps the moved
    // texts from being owned by two rows.
    EXPECT_EQ(MatrixRow(f->matrix, 1)[kOrdersTable - 1].texts, nullptr) << "the last row is zeroed";
    // The find notes the layout it was typed in, taken from the view.
    EXPECT_STREQ(f->layoutName, "Orders");
    // A find whose every request is empty ends with no find.
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", ""), 1);
    EXPECT_EQ(FindTidyCurrent(true), kNoFind);
    EXPECT_EQ(view_.findModeFind, kNoFind);
    // The last request went, so the slot is cleared and kind 0 marks it free.
    EXPECT_EQ(FindAt(doc_, n)->matrix, nullptr);
    EXPECT_EQ(FindAt(doc_, n)->kind, 0);
    EXPECT_TRUE(view_.messages.empty());
}

// The good condition on AMOUNT does not save the request. As it was the only one, the find ends as
// kNoFind and its slot is emptied.
TEST_F(FindMode, ARequestThatDoesNotCompileAtTheEndOfFindModeIsDropped) {
    view_.findMode = false;
    const uint16_t n = FindEnterFindMode(kNoFind);
    ASSERT_NE(n, kNoFind);
    EXPECT_EQ(Type(1, kOrdersTable, "AMOUNT", ">5"), 1);
    // A text that never went through the check (as an old file may hold one).
    FindRecord* f = FindAt(doc_, n);
    char* text = schema::DocHeapStrDup("'open", doc_->segment);
    ASSERT_EQ(FindMatrixSetCell(Id(kOrdersTable, "ITEM"), MatrixRow(f->matrix, 0), f->matrix->columns, text), 1);
    EXPECT_EQ(FindTidyCurrent(true), kNoFind);
    ASSERT_EQ(view_.messages.size(), 1u);
    // The message names the field whose text did not compile, so the user can tell which condition
    // was meant.
    EXPECT_EQ(view_.messages[0], std::make_pair(kMsgBadRequest, std::string("ITEM")));
    EXPECT_EQ(view_.internalErrors, 1);
    EXPECT_EQ(view_.findModeFind, kNoFind);
    EXPECT_EQ(FindAt(doc_, n)->matrix, nullptr);
    EXPECT_EQ(FindAt(doc_, n)->engineFind, nullptr);
}

// Editing works on typed texts, but a performed find has just its engine parts. Find mode turns
// the parts back into texts in a copy, so leaving it halfway cannot damage the stored find.
TEST_F(FindMode, FindModeOnAPerformedFindRebuildsItsRequestsInACopy) {
    const uint16_t stored = TypeFind({{{kOrdersTable, "ITEM", "toy, food"}, {kOrdersTable, "AMOUNT", ">500"}},
                                      {{kCustomer, "CITY", "oslo"}}});
    ASSERT_NE(stored, kNoFind);
    FindRecord* f = FindAt(doc_, stored);
    ASSERT_EQ(FindStoreNamed(stored, "Big orders", false), stored);
    // Performing the find drops its requests' texts.
    FindMatrixFree(f->requestRows, f->matrix);
    f->matrix = nullptr;
    f->requestRows = 0;
    EngineFind* engine = f->engineFind;
    // Kept to compare later: rebuilding must neither replace the stored engine find nor change its
    // parts.
    const uint16_t parts = qengine::find::PartCount(engine);
    const uint16_t copy = FindEnterFindMode(stored);
    ASSERT_NE(copy, kNoFind);
    EXPECT_NE(copy, stored);
    EXPECT_EQ(view_.findModeFind, copy);
    const FindRecord* edited = FindAt(doc_, copy);
    // The copy has no compiled find until it is tidied, so old parts cannot be run in place of
    // edited texts.
    EXPECT_EQ(edited->engineFind, nullptr);
    EXPECT_STREQ(edited->name, "");
    ASSERT_EQ(edited->requestRows, 2);
    EXPECT_STREQ(Text(copy, 1, kOrdersTable, "ITEM"), "toy, food");
    // Typed as >500 and back as > 500: the text is written anew from the parts, not remembered.
    // The list of items comes back as it was typed.
    EXPECT_STREQ(Text(copy, 1, kOrdersTable, "AMOUNT"), "> 500");
    EXPECT_STREQ(Text(copy, 2, kCustomer, "CITY"), "oslo");
    // A null cell and not an empty text, since the second request had no condition on orders.
    EXPECT_EQ(Text(copy, 2, kOrdersTable, "ITEM"), nullptr);
    // The stored find is as it was.
    EXPECT_EQ(f->engineFind, engine);
    EXPECT_EQ(qengine::find::PartCount(engine), parts);
    EXPECT_EQ(f->matrix, nullptr);
    EXPECT_STREQ(f->name, "Big orders");
    // The rebuilt requests compile to a find that selects the same orders.
    EXPECT_EQ(FindTidyCurrent(true), copy);
    EXPECT_EQ(RunFind(FindAt(doc_, copy)->engineFind, kOrdersTable), RunFind(engine, kOrdersTable));
    // A request of another find becomes a request row of the edited find.
    EXPECT_EQ(FindAddEngineConditions(engine, 2), copy);
    EXPECT_EQ(FindAt(doc_, copy)->requestRows, 3);
    EXPECT_STREQ(Text(copy, 3, kCustomer, "CITY"), "oslo");
    EXPECT_EQ(FindAddEngineConditions(engine, 3), kNoFind);
}

// A refusal returns 0, gives one message and leaves the field's earlier condition in place.
TEST_F(FindMode, RefusedConditionsAreReportedAndNothingIsStored) {
    view_.findMode = false;
    const uint16_t n = FindEnterFindMode(kNoFind);
    ASSERT_NE(n, kNoFind);
    ASSERT_EQ(Type(1, kOrdersTable, "ITEM", "toy"), 1);
    ASSERT_EQ(Type(1, kOrdersTable, "AMOUNT", ">5"), 1);
    const std::string longText(255, 'x');
    // The message number tells the kinds apart: open quotes, an operator without a value, a value
    // that does not fit the field, and a text that does not parse.
    const struct {
        const char* what;
        const char* field;
        std::string text;
        int message;
    } cases[] = {
        {"unbalanced quotes", "ITEM", "'toy", 33010},
        {"an operator alone", "ITEM", "<", 33014},
        {"not a number", "AMOUNT", "ten", 32979},
        {"two values without a connector", "AMOUNT", "5 6", 32979},
        {"a formula that does not parse", "AMOUNT", "@AMOUNT +", 33016},
        {"outside code page 1252", "ITEM", "\x81x", 33016},
        {"255 characters", "AMOUNT", longText, 32979},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the count of 1 below covers a single refusal.
        reported_.clear();
        EXPECT_EQ(Type(1, kOrdersTable, c.field, c.text.c_str()), 0) << c.what;
        ASSERT_EQ(reported_.size(), 1u) << c.what;
        EXPECT_EQ(reported_[0].first, c.message) << c.what;
    }
    // Several refused texts went to these two fields after toy and >5 were stored.
    EXPECT_STREQ(Text(n, 1, kOrdersTable, "ITEM"), "toy") << "the earlier conditions stay";
    EXPECT_STREQ(Text(n, 1, kOrdersTable, "AMOUNT"), ">5");
    // A long condition the engine takes is kept whole.
    const std::string longName = "'" + std::string(253, 'y') + "'";
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", longName.c_str()), 1);
    EXPECT_EQ(std::string(Text(n, 1, kOrdersTable, "ITEM")), longName);
    // Checks a text without storing it, which is how an edit box can ask beforehand; 0 means
    // refused.
    EXPECT_EQ(FindCheckConditionText(doc_, "'open", Id(kOrdersTable, "ITEM"), false), 0);
}

// Tokens come from the find code and go back through its check, so a token that the engine could
// not read would be caught here.
TEST_F(FindMode, OperatorCommandsInsertTheTokensTheEngineParses) {
    const struct {
        int command;
        const char* token;
    } cases[] = {
        {3802, "="}, {3803, "<"}, {3804, "<="}, {3805, ">="}, {3806, ">"}, {3814, "<>"}, {3808, "~"}, {3809, "!"},
    };
    const uint32_t amount = Id(kOrdersTable, "AMOUNT"), item = Id(kOrdersTable, "ITEM");
    for (const auto& c : cases) {
        char text[64] = {};
        // The return value is the length of the token without its terminator.
        EXPECT_EQ(FindOperatorText(c.command, text, sizeof text), static_cast<int>(std::strlen(c.token)));
        EXPECT_STREQ(text, c.token) << c.command;
        EXPECT_EQ(FindCheckConditionText(doc_, (std::string(text) + "toy").c_str(), item, false), 1) << text;
    }
    char range[64] = {}, run[8] = {}, one[8] = {}, both[8] = {}, separator[8] = {}, formula[8] = {}, when[8] = {};
    ASSERT_GT(FindOperatorText(3807, range, sizeof range), 0);
    // Makes a range between 100 and 200 with whatever token the command gave.
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string("100") + range + "200").c_str(), amount, false), 1);
    ASSERT_EQ(FindOperatorText(3800, run, sizeof run), 1);
    ASSERT_EQ(FindOperatorText(3801, one, sizeof one), 1);
    // Builds a pattern of a t, any one character, a y and then any run of characters.
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string("t") + one + "y" + run).c_str(), item, false), 1);
    ASSERT_EQ(FindOperatorText(3813, both, sizeof both), 1);
    ASSERT_EQ(FindOperatorText(3812, separator, sizeof separator), 1);
    // Puts the and-token and the list separator into one condition: above 5 and below 9, or 20.
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string(">5 ") + both + " <9" + separator + "20").c_str(), amount,
                                     false),
              1);
    ASSERT_EQ(FindOperatorText(3811, formula, sizeof formula), 1);
    ASSERT_EQ(FindOperatorText(3810, when, sizeof when), 2);
    // The formula token comes first and makes the rest of the text a formula instead of a value.
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string(formula) + "AMOUNT + 1").c_str(), amount, false), 1);
    // Starts with a text so the test can see that an unknown command empties the buffer.
    char none[8] = "x";
    EXPECT_EQ(FindOperatorText(3799, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
    // The formula command replaces the edit box's text by the dialog's formula.
    char edit[64] = "AMOUNT";
    // Cancelling returns 0 as well, but unlike the unknown command it keeps the text that was
    // there.
    EXPECT_EQ(FindOperatorText(3815, edit, sizeof edit), 0) << "the dialog was cancelled";
    EXPECT_STREQ(edit, "AMOUNT");
    view_.formula = "AMOUNT * 2";
    // AMOUNT * 2 is 10 characters long, blanks included.
    EXPECT_EQ(FindOperatorText(3815, edit, sizeof edit), 10);
    EXPECT_STREQ(edit, "AMOUNT * 2");
}

}  // namespace
