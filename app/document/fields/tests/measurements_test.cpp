// Measurement text in both measurement systems and the field-type ids.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "locale_settings.h"
#include "measurements.h"
#include "names.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

using namespace fields;

namespace {

// Checks how lengths are read, converted, printed and exchanged with a dialog, and how field types
// map to string ids. This reader supplies the unit words as lists split by semicolons: input may
// use any word of a list, output uses the first. The fixture installs it and saves the locale,
// because System overwrites the measurement system and both separators before lengths are read or
// printed. Values are whole numbers in fractions of a unit, so 250 in kUnitCm100 is 2.5 cm.
int UnitWords(int id, char* buffer, int size) {
    const std::map<int, std::string> texts = {{274, "\";in;inch;inches"},
                                              {275, "mm;millimetre;millimetres"},
                                              {276, "cm;centimetre;centimetres"}};
    auto it = texts.find(id);
    if (it == texts.end()) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", it->second.c_str());
    // The length is taken from the buffer, so it counts what was stored even if the text was cut
    // to fit.
    return static_cast<int>(std::strlen(buffer));
}

class Measurements : public ::testing::Test {
protected:
    void SetUp() override {
        schema::SetStringReader(&UnitWords);
        saved_ = app::Locale();
    }
    void TearDown() override {
        app::Locale() = saved_;
        schema::SetStringReader(nullptr);
    }
    static void System(int measurement, char decimal, char thousands) {
        app::Locale().measurement = measurement;
        app::Locale().decimalSep = decimal;
        app::Locale().thousandSep = thousands;
    }
    app::LocaleRecord saved_;
};

struct ParseCase {
    int system;
    const char* text;
    uint16_t target;
    int32_t value;
    bool error;
};

// A bare number is inches in system 1 and millimetres in system 2: "25" is 2.5 cm, hence 250.
// Conversion ends in a whole number: 1 mm is 39.37 thousandths of an inch and gives 39. Refused
// text gives 0 but still carries the target unit. "1,5" reads as 15 mm, since the comma is the
// thousands separator here.
TEST_F(Measurements, ParsesTextInBothSystems) {
    const ParseCase cases[] = {
        {1, "2.5", kUnitIn1000, 2500, false},
        {1, "2.5\"", kUnitIn1000, 2500, false},
        {1, "  3 inches", kUnitIn1000, 3000, false},
        {1, "1,000", kUnitIn1000, 1000000, false},
        {1, ".5", kUnitIn100, 50, false},
        {1, "2.5 cm", kUnitCm100, 250, false},
        {1, "10 mm", kUnitCm100, 100, false},
        {1, "1 in", kUnitCm100, 254, false},
        {2, "25", kUnitCm100, 250, false},
        {2, "2.5 cm", kUnitCm100, 250, false},
        {2, "2.55cm", kUnitCm1000, 2550, false},
        {2, "1", kUnitIn1000, 39, false},
        {2, "2 miles", kUnitCm100, 0, true},
        {2, "2 inchworm", kUnitCm100, 0, true},
        {2, "8..3", kUnitCm100, 0, true},
        {2, "-1", kUnitCm100, 0, true},
        {2, "", kUnitCm100, 0, true},
        {2, "99999999999", kUnitCm100, 0, true},
        {2, "1.5 cm 2", kUnitCm100, 0, true},
        {2, "1,5", kUnitCm100, 150, false},
    };
    for (const ParseCase& c : cases) {
        System(c.system, '.', ',');
        // Starts as the opposite of the expected result, so a call that left it alone would fail
        // the check.
        bool error = !c.error;
        MeasureValue v = ParseMeasurement(c.text, c.target, &error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(v.value, c.value) << c.text;
        EXPECT_EQ(v.unit, c.target) << c.text;
    }
}

TEST_F(Measurements, ThousandsSeparatorOfTheLocaleIsSkippedInTheIntegerOnly) {
    System(2, ',', '.');
    bool error = true;
    // The dot is skipped, leaving 1000 mm, which is 100 cm or 10000 hundredths.
    EXPECT_EQ(ParseMeasurement("1.000", kUnitCm100, &error).value, 10000);
    EXPECT_FALSE(error);
    EXPECT_EQ(ParseMeasurement("2,5 cm", kUnitCm100, &error).value, 250);
    EXPECT_FALSE(error);
    // A thousands separator after the decimal one makes the whole text an error.
    EXPECT_EQ(ParseMeasurement("2,5.0", kUnitCm100, &error).value, 0);
    EXPECT_TRUE(error);
}

TEST_F(Measurements, FormatsWithoutTrailingZerosAndWithTheUnitWord) {
    System(1, '.', ',');
    char text[64];
    // Unit 0 asks for the default unit of the current system, unlike kUnitNone, which gives an
    // empty text below.
    FormatMeasurement({kUnitIn1000, 2500}, 0, text, sizeof text);
    EXPECT_STREQ(text, "2.5\"");
    FormatMeasurement({kUnitIn100, 1200}, kUnitIn100, text, sizeof text);
    EXPECT_STREQ(text, "12\"");
    FormatMeasurementPair(254, kUnitCm100, kUnitCm1000, text, sizeof text);
    EXPECT_STREQ(text, "2.54 cm");
    FormatMeasurementPair(5, kUnitCm100, kUnitCm100, text, sizeof text);
    EXPECT_STREQ(text, "0.05 cm");
    FormatMeasurement({kUnitCm100, 10}, kUnitNone, text, sizeof text);
    EXPECT_STREQ(text, "");
    System(2, ',', '.');
    FormatMeasurementPair(250, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "2,5 cm");
}

TEST_F(Measurements, ConvertsByTheFactorTableAndToLayoutUnits) {
    // One inch, 1000 thousandths, is 2.54 cm and so 254 hundredths.
    EXPECT_EQ(MeasureConvertValue(1000, kUnitIn1000, kUnitCm100), 254);
    EXPECT_EQ(MeasureConvertValue(254, kUnitCm100, kUnitIn100), 100);
    EXPECT_EQ(MeasureConvertValue(7, kUnitCm100, kUnitCm100), 7);
    EXPECT_EQ(MeasureConvertValue(7, kUnitNone, kUnitCm100), 0);
    EXPECT_EQ(MeasureConvertValue(7, kUnitCm100, kUnitNone), 0);
    EXPECT_TRUE(MeasureEqual({kUnitIn100, 100}, {kUnitIn1000, 1000}));
    EXPECT_FALSE(MeasureEqual({kUnitIn100, 100}, {kUnitIn1000, 1001}));
    // An inch holds 1440 * 16 = 23040 layout units, and 2.54 cm must give exactly the same number.
    EXPECT_EQ(MeasureToLayoutUnits(1000, kUnitIn1000), 1440 * 16);
    EXPECT_EQ(MeasureToLayoutUnits(254, kUnitCm100), 1440 * 16);
    EXPECT_EQ(PowerOfTen(10, 3), 1000);
    EXPECT_EQ(PowerOfTen(2, 0), 1);
}

// A length typed into a dialog's edit field: read back in the default unit
// of either measurement system, refused (value kept) when it is no length,
// and shown again with the unit's first word.
TEST_F(Measurements, DialogExchangeReadsAndShowsLengths) {
    // The headless backend has to be in place before the first window is created, so the test
    // needs no screen.
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HWND dialog = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                  nullptr);
    // For a child window the menu argument carries the control id, 40, by which the later calls
    // find the field.
    ASSERT_NE(CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, dialog,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(40)), nullptr, nullptr),
              nullptr);
    const struct {
        int system;
        const char* typed;
        bool ok;
        MeasureValue read;
        const char* shown;
    } cases[] = {
        {1, "2.5", true, {kUnitIn1000, 2500}, "2.5\""},
        {1, "2.54 cm", true, {kUnitIn1000, 1000}, "1\""},
        {0, "12.5", true, {kUnitCm100, 125}, "1.25 cm"},  // a bare number is millimetres
        {0, "1 inch", true, {kUnitCm100, 254}, "2.54 cm"},
        {0, "abc", false, {kUnitCm100, 77}, nullptr},
        {1, "", false, {kUnitIn1000, 77}, nullptr},
    };
    for (const auto& c : cases) {
        System(c.system, '.', ',');
        SetDlgItemTextA(dialog, 40, c.typed);
        // 77 is a marker: after a refused text it must still be there, with the unit unchanged.
        MeasureValue value{MeasureDefaultUnit(), 77};
        EXPECT_EQ(DdxMeasurement(true, dialog, 40, &value), c.ok) << c.typed;
        EXPECT_EQ(value.unit, c.read.unit) << c.typed;
        EXPECT_EQ(value.value, c.read.value) << c.typed;
        if (!c.ok) continue;
        // Emptied first, so the text read back can only come from the call that shows the value.
        SetDlgItemTextA(dialog, 40, "");
        EXPECT_TRUE(DdxMeasurement(false, dialog, 40, &value));
        char shown[64] = {};
        GetDlgItemTextA(dialog, 40, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.typed;
    }
    DestroyWindow(dialog);
}

TEST(FieldTypeIds, MapTypesAndKinds) {
    // The index is the type. The ids are not in step with it: type 4 has 149 and type 5 has 148,
    // and 150 is skipped.
    const int ids[] = {144, 145, 146, 147, 149, 148, 151};
    for (uint32_t type = 0; type < 7; ++type) {
        EXPECT_EQ(FldTypeStringId(type), ids[type]);
        EXPECT_EQ(FldTypeFromChoiceId(ids[type]), static_cast<int>(type));
    }
    EXPECT_EQ(FldTypeStringId(7), -3);
    EXPECT_EQ(FldTypeFromChoiceId(150), -3);
    FieldRecord definition{};
    definition.dataType = 1;
    definition.optionFlags = 0x22;
    EXPECT_EQ(FldKindToType(148, &definition), 0);
    EXPECT_EQ(definition.dataType, 5u);
    EXPECT_EQ(definition.optionFlags, 0);
    // Set again because the call before cleared it; otherwise the next check for 0 would prove
    // nothing.
    definition.optionFlags = 0x22;
    // 150 is accepted as a kind although it is refused as a type choice above; the type reads 5
    // afterwards, as with 148.
    EXPECT_EQ(FldKindToType(150, &definition), 0);
    EXPECT_EQ(definition.dataType, 5u);
    EXPECT_EQ(definition.optionFlags, 0);
    EXPECT_EQ(FldKindToType(153, &definition), -3);
    EXPECT_EQ(FldKindToType(143, &definition), -3);
}

}  // namespace
