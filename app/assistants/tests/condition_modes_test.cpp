// A condition panel's input as readable text, as items and as a find
// condition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <string>

#include "app_state.h"
#include "condition_modes.h"
#include "locale_settings.h"
#include "platform/resource_templates.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"

namespace {

// The bundle's words these cases use.
std::string Words(int id) {
    static const std::map<int, std::string> words = {
        {40141, "and"},          {40114, "this month"},       {40115, "next month"}, {40116, "last month"},
        {40117, "January"},      {40119, "March"},            {40129, "today"},      {40130, "tomorrow"},
        {40131, "yesterday"},    {40132, "Monday"},           {40138, "Sunday"},     {40208, "Yes"},
        {40209, "No"},           {40171, "=%1"},              {40190, "%1...%2"},    {40191, "if(Month(%1)=%2)"},
        {40192, "if(DayOfWeek(%1)=%2)"}, {40193, "if(Year(%1)=%2)"}, {40202, "=%1"}, {40249, "="},
        {40162, "%1"},
    };
    const auto it = words.find(id);
    // An id outside the map gives an empty string, so a case that needs a new word must add it
    // above or its expected text comes out short.
    return it == words.end() ? std::string() : it->second;
}

// Operator indexes of the fixed table.
constexpr uint16_t kYesNo = 6, kTextIs = 8, kTextRange = 29, kMonth = 30, kDay = 31, kYear = 32, kBegins = 33,
                   kIsEmpty = 36;

// Field id, table and field names are the same for every case; only the grid, operator, rows and
// choices vary. Words come from the map above through a function pointer, so the operator patterns
// do not depend on the bundle.
AsstPanelCondition Condition(AsstGridKind grid, uint16_t op, std::vector<AsstValuePair> rows,
                             AsstChoiceSet choices = AsstChoiceSet::kNone) {
    AsstPanelCondition c;
    c.grid = grid;
    c.op = op;
    c.rows = std::move(rows);
    c.choices = choices;
    c.fieldId = 0x00010003;
    c.table = "Customers";
    c.field = "Name";
    c.text = &Words;
    return c;
}

// The readable list is joined as the locale joins lists (its words come
// from the language bundle).
class ReadableText : public ::testing::Test {
protected:
    // The order matters: the locale variable is set before the settings are read, and the bundle
    // is loaded before them because the list's joining word comes from it. A missing bundle stops
    // the set-up here.
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::LocaleReset();
        app::LocaleLoadSettings(nullptr);
    }
    // The whole application state is replaced, so the bundle handle does not carry over into the
    // next test.
    void TearDown() override {
        app::LocaleReset();
        app::App() = app::AppState{};
    }
};

TEST_F(ReadableText, ReadableTextAndItemsKeepTheValuesAsTyped) {
    const AsstPanelCondition list = Condition(AsstGridKind::kList, kTextIs, {{"O'Brien", ""}, {"", ""}, {"Lee", ""}});
    // The empty middle row is skipped and leaves no second "or". The apostrophe stays single,
    // since this text is for reading and not for a formula.
    EXPECT_EQ(AsstCondReadable(list), "\"O'Brien\" or \"Lee\"");
    const auto field = AsstCondFieldItem(list);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->fieldId, 0x00010003u);
    EXPECT_EQ(field->op, kTextIs);
    EXPECT_EQ(field->values, (std::vector<AsstValuePair>{{"O'Brien", ""}, {"Lee", ""}}));
    // This item names the table and field in words where the other one carries the field id; both
    // must hold the same values.
    const auto named = AsstCondNamedItem(list);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->table, "Customers");
    EXPECT_EQ(named->field, "Name");
    EXPECT_EQ(named->values, field->values);

    const AsstPanelCondition range =
        Condition(AsstGridKind::kRange, kTextRange, {{"a", "m"}, {"x", ""}, {"", "z"}});
    // A range row counts only with both ends: {"x", ""} and {"", "z"} are dropped, which leaves
    // "a" to "m".
    EXPECT_EQ(AsstCondReadable(range), "\"a\" and \"m\"");
    EXPECT_EQ(AsstCondFieldItem(range)->values, (std::vector<AsstValuePair>{{"a", "m"}}));
    // Without a value the single-value builder gives nothing, the others an empty item.
    EXPECT_EQ(AsstCondFieldItem(Condition(AsstGridKind::kValue, kYesNo, {})), nullptr);
    EXPECT_EQ(AsstCondReadable(Condition(AsstGridKind::kValue, kYesNo, {})), "");
    ASSERT_TRUE(AsstCondNamedItem(Condition(AsstGridKind::kList, kTextIs, {})));
    EXPECT_TRUE(AsstCondNamedItem(Condition(AsstGridKind::kList, kTextIs, {}))->values.empty());
    // An operator that takes no value reads as one space, unlike the empty string given above for
    // a value that is still missing.
    EXPECT_EQ(AsstCondReadable(Condition(AsstGridKind::kNone, kIsEmpty, {})), " ");
}

TEST(ConditionModes, FindConditionsKeepEachTypedValueOneLiteral) {
    // Default words are the English function names, which is why the expected texts can spell out
    // InMonth and Today.
    const AsstFormulaWords words;
    struct Case {
        const char* name;
        AsstPanelCondition c;
        std::string expected;
    };
    // In a find condition a comma separates alternatives and three dots make a range, so typed
    // values are put in apostrophes and an inner apostrophe is doubled: O'Brien, Ltd... becomes
    // 'O''Brien, Ltd...' and stays one literal. Choice words turn into numbers or calls: March
    // gives 3, a typed 1 stays 1, Sunday gives 1, yesterday gives @Today()-1, and No gives 0.
    const Case cases[] = {
        {"separator, range and apostrophe stay text",
         Condition(AsstGridKind::kList, kTextIs, {{"O'Brien, Ltd...", ""}, {"Lee", ""}}), "='O''Brien, Ltd...',='Lee'"},
        {"wildcards and the and-token stay text", Condition(AsstGridKind::kList, kBegins, {{"a*b & c?", ""}}),
         "'a*b & c?'"},
        {"range", Condition(AsstGridKind::kRange, kTextRange, {{"a,b", "m'n"}}), "'a,b'...'m''n'"},
        {"month words and numbers", Condition(AsstGridKind::kList, kMonth, {{"March", ""}, {"1", ""}},
                                              AsstChoiceSet::kMonths),
         "if(Month(\"Name\")=3),if(Month(\"Name\")=1)"},
        {"this, next and last month test their own field",
         Condition(AsstGridKind::kList, kMonth, {{"this month", ""}, {"next month", ""}, {"last month", ""}},
                   AsstChoiceSet::kMonths),
         "if(InMonth(1,\"Name\")),if(InMonth(2,\"Name\")),if(LastMonth(\"Name\"))"},
        {"days", Condition(AsstGridKind::kList, kDay, {{"today", ""}, {"yesterday", ""}, {"Sunday", ""}},
                           AsstChoiceSet::kDays),
         "@Today(),@Today()-1,if(DayOfWeek(\"Name\")=1)"},
        {"year", Condition(AsstGridKind::kList, kYear, {{"2024", ""}}), "if(Year(\"Name\")=2024)"},
        {"yes and no", Condition(AsstGridKind::kValue, kYesNo, {{"No", ""}}, AsstChoiceSet::kYesNo), "=0"},
        {"without value", Condition(AsstGridKind::kNone, kIsEmpty, {}), "="},
    };
    for (const Case& c : cases) {
        const AsstCondText t = AsstCondFindText(c.c, "Name", ',', words);
        EXPECT_TRUE(t.ready) << c.name;
        EXPECT_EQ(t.text, c.expected) << c.name;
    }
    // A year or month that is not a number never reaches the formula.
    for (const char* bad : {"2024)+x(", "Marchx", ""}) {
        // Year values go into the formula without quotes, so "2024)+x(" would close the call early
        // and add terms of its own.
        AsstPanelCondition c = Condition(AsstGridKind::kList, kYear, {{bad, ""}});
        const AsstCondText t = AsstCondFindText(c, "Name", ',', words);
        // Only the empty string makes !*bad true: an empty row leaves nothing to search for and is
        // ready with empty text, while a value that is not a number is not ready. Neither yields
        // any text.
        EXPECT_EQ(t.ready, !*bad) << bad;
        EXPECT_EQ(t.text, "") << bad;
    }
    // The field name stands between double quotes inside Year("..."), so a name that holds one
    // would end it early. The condition is refused although the year is valid.
    const AsstCondText quoted =
        AsstCondFindText(Condition(AsstGridKind::kList, kYear, {{"2024", ""}}), "a\"b", ',', words);
    EXPECT_FALSE(quoted.ready);
}

// The assistant's dialog and condition panels carry every control their
// code reaches.
TEST_F(ReadableText, TheAssistantsTemplatesCarryTheirControls) {
    // Both frame templates, 31000 and 31022, must carry this same set, so code that reaches a
    // control by id works with either.
    const std::set<int> frame = {500, 501, 502, 519, 520, 558, 559, 564, IDOK, IDCANCEL};
    const std::set<int> panel = {506, 1000, 528, 529, 530, 532, 562, 563, 200};
    std::set<int> further = panel;
    // Template 31011 needs all the controls of 31010 and two more.
    further.insert({515, 516});
    const std::pair<int, std::set<int>> templates[] = {{31000, frame}, {31022, frame}, {31010, panel}, {31011, further}};
    for (const auto& [id, wanted] : templates) {
        HMODULE module = app::App().resources;
        HRSRC found = FindResourceA(module, MAKEINTRESOURCE(id), RT_DIALOG);
        ASSERT_NE(found, nullptr) << id;
        // The resource's own size bounds the span, so decoding cannot run past the template.
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
        platform::DialogTemplate d;
        ASSERT_TRUE(platform::DecodeDialogTemplate(std::span<const uint8_t>(bytes, SizeofResource(module, found)), d))
            << id;
        // As a set, repeated ids count once, and controls beyond the wanted ones do not fail the
        // test.
        std::set<int> ids;
        for (const platform::DialogControl& c : d.controls) ids.insert(c.id);
        // EXPECT lets one run report every missing control of a template.
        for (int control : wanted) EXPECT_TRUE(ids.count(control)) << id << " lacks " << control;
    }
}

TEST(ConditionModes, FindConditionsNameTheExpressionLibrarysFunctions) {
    // The function names live in a bundle of their own, so this test loads it directly and does
    // without the fixture.
    HMODULE library = platform::testing::LoadBuildTreeBundle("EXPSTR");
    ASSERT_NE(library, nullptr) << "run through ctest";
    const AsstFormulaWords read = AsstReadFormulaWords(library);
    EXPECT_EQ(read.today, "Today");
    EXPECT_EQ(read.lastMonth, "LastMonth");
    EXPECT_EQ(read.inMonth, "InMonth");
    // Without the bundle the names keep their English form.
    EXPECT_EQ(AsstReadFormulaWords(nullptr).inMonth, "InMonth");
}

}  // namespace
