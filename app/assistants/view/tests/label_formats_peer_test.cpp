// Custom label formats written by crudini are listed and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "label_formats.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_controls.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace {

// Each test gets its own temporary settings directory and an empty combo box. TearDown runs even
// when SetUp skips or fails part way, so it checks what was really set up.
class LabelFormats : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("crudini --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "crudini is not installed";
        std::string root = (std::filesystem::temp_directory_path() / "labelfmtXXXXXX").string();
        // mkdtemp replaces the six X characters in place, so root holds the real directory name
        // afterwards.
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        // Set only once the directory exists, because TearDown deletes whatever root_ names.
        root_ = root;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // There is no CBS_SORT style, so items keep the order in which they were added, and the
        // tests compare that order.
        combo_ = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(combo_, nullptr);
    }
    void TearDown() override {
        if (combo_) DestroyWindow(combo_);
        app::AppSettingsClose();
        // The library has to be freed before the state is reset, since the reset forgets its
        // handle.
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        unsetenv("VELLOMAR_CONFIG_DIR");
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    void Write(const std::string& section, const std::string& key, const std::string& value) {
        const std::string command = "crudini --set '" + root_ + "/VELLOMAR.INI' '" + section + "' '" + key + "' '" +
                                    value + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        app::AppSettingsClose();  // the preference is read afresh
    }
    // A complete format; `skip` names a key left out.
    void WriteFormat(int n, const char* name, const std::string& skip = "") {
        const std::string section = "Label Format " + std::to_string(n);
        // With unit 5 the lengths are thousandths of an inch. Three labels across take 188 + 3 *
        // 2625 + 2 * 125 = 8313, which fits a Letter width of 8500.
        const std::pair<const char*, std::string> keys[] = {
            {"Name", name ? name : ""}, {"Page Margins", "1"}, {"Across", "3"},     {"Down", "10"},
            {"Units", "5"},             {"Width", "2625"},     {"Height", "1000"},  {"Top Margin", "500"},
            {"Left Margin", "188"},     {"Column Gap", "125"}, {"Row Gap", "0"},
        };
        // A null name leaves the Name key out altogether, which is a different case from a key
        // with an empty value.
        for (const auto& [key, value] : keys)
            if (key != skip && (name || std::string(key) != "Name")) Write(section, key, value);
    }
    std::vector<std::pair<std::string, uint32_t>> Listed() {
        // Emptied first, so that repeated calls in one test do not pile up items.
        SendMessageA(combo_, CB_RESETCONTENT, 0, 0);
        asst::AsstLabelFormatsFill(combo_);
        std::vector<std::pair<std::string, uint32_t>> items;
        const int count = static_cast<int>(SendMessageA(combo_, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // CB_GETLBTEXT is given no buffer size, so names used in these tests have to stay
            // below 100 bytes.
            char text[100] = {};
            SendMessageA(combo_, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text, static_cast<uint32_t>(SendMessageA(combo_, CB_GETITEMDATA, i, 0)));
        }
        return items;
    }
    std::string root_;
    HWND combo_ = nullptr;
};

using Items = std::vector<std::pair<std::string, uint32_t>>;

TEST_F(LabelFormats, NamedFormatsAreListedByTheirNumbersUpToTheCount) {
    WriteFormat(1, "Address 3 x 10");
    WriteFormat(2, nullptr);  // no name
    WriteFormat(3, "Shipping");
    Write("Label Format 4", "Name", "Past the count");
    EXPECT_EQ(Listed(), Items{}) << "no count: none";
    Write("Preferences", "Label Formats", "3");
    // The item data is 0x10000 plus the format's own number: Shipping is the second item but
    // carries 0x10003, because the nameless format 2 is passed over without renumbering.
    EXPECT_EQ(Listed(), (Items{{"Address 3 x 10", 0x10001}, {"Shipping", 0x10003}}));
    Write("Label Format 2", "Name", "");
    EXPECT_EQ(Listed().size(), 2u) << "an empty name is no name";
    Write("Preferences", "Label Formats", "0");
    EXPECT_EQ(Listed(), Items{}) << "a count of 0 lists none although the sections are there";
    // Too large for a signed 32-bit number. Formats 1, 3 and 4 are listed, and 4 has nothing but a
    // name, so listing needs no other key.
    Write("Preferences", "Label Formats", "4000000000");
    EXPECT_EQ(Listed().size(), 3u) << "a count far past the sections lists what is there";
    Write("Preferences", "Label Formats", "many");
    EXPECT_EQ(Listed(), Items{}) << "a count that is no number";
}

TEST_F(LabelFormats, AFormatReadsEveryKeyAndMissingOnesAsTheMark) {
    WriteFormat(1, "Address");
    asst::LabelFormatRecord record;
    ASSERT_EQ(asst::AsstLabelFormatRead(1, &record), 1);
    EXPECT_EQ(record.columns, 3);
    EXPECT_EQ(record.rows, 10);
    EXPECT_EQ(record.pageMargins, 1);
    EXPECT_EQ(record.unit, 5);
    EXPECT_EQ(record.width, 2625);
    EXPECT_EQ(record.height, 1000);
    EXPECT_EQ(record.topMargin, 500);
    EXPECT_EQ(record.leftMargin, 188);
    EXPECT_EQ(record.columnGap, 125);
    EXPECT_EQ(record.rowGap, 0);

    // The record still holds a row gap of 0 from format 1, so the mark must have been written by
    // this read.
    WriteFormat(2, "No row gap", "Row Gap");
    ASSERT_EQ(asst::AsstLabelFormatRead(2, &record), 1);
    EXPECT_EQ(record.rowGap, asst::kLabelKeyMissing);
    EXPECT_EQ(record.width, 2625);

    WriteFormat(3, "No flag", "Page Margins");
    asst::LabelFormatRecord untouched;
    // 42 is a sentinel: a failed read has to leave the caller's record as it was.
    untouched.width = 42;
    EXPECT_EQ(asst::AsstLabelFormatRead(3, &untouched), 0) << "without its flag a format is not there";
    EXPECT_EQ(untouched.width, 42);
    EXPECT_EQ(asst::AsstLabelFormatRead(9, &untouched), 0);

    // 65539 is 65536 + 3, so 3 remains in the low 16 bits.
    Write("Label Format 1", "Across", "65539");
    ASSERT_EQ(asst::AsstLabelFormatRead(1, &record), 1);
    EXPECT_EQ(record.columns, 3) << "a count keeps its low 16 bits";
    // Text that is not a number gives 0, whereas an absent key gives kLabelKeyMissing.
    Write("Label Format 1", "Width", "wide");
    ASSERT_EQ(asst::AsstLabelFormatRead(1, &record), 1);
    EXPECT_EQ(record.width, 0) << "a value that is no number reads as none";
    // Format 1 exists, so the 0 here comes from the null record.
    EXPECT_EQ(asst::AsstLabelFormatRead(1, nullptr), 0);
}

TEST_F(LabelFormats, TheStockFormatsFollowTheCustomOnesAndFitTheirPaper) {
    std::vector<asst::StockLabelFormat> stock;
    ASSERT_TRUE(asst::AsstStockLabelFormats(&stock));
    // The item check further down reads the second stock format, so the list must not be too
    // short.
    ASSERT_GE(stock.size(), 3u);
    WriteFormat(1, "Mine");
    Write("Preferences", "Label Formats", "1");
    SendMessageA(combo_, CB_RESETCONTENT, 0, 0);
    // The answer counts every item added, here the stock formats plus the one custom format.
    EXPECT_EQ(asst::AsstLabelFormatsFillAll(combo_, stock), static_cast<int>(stock.size()) + 1);
    EXPECT_EQ(SendMessageA(combo_, CB_GETITEMDATA, 0, 0), 0x10001) << "custom formats first";
    // Item 0 is custom and item 1 is stock format 0, so item 2 carries index 1. Stock items lack
    // the 0x10000 that marks custom ones.
    EXPECT_EQ(SendMessageA(combo_, CB_GETITEMDATA, 2, 0), 1) << "then the stock ones by index";

    // Sheets of labels lie within Letter (thousandths of an inch) or A4
    // (tenths of a millimetre) paper.
    int sheets = 0, unitOnly = 0;
    for (const asst::StockLabelFormat& entry : stock) {
        const asst::LabelFormatRecord& f = entry.format;
        EXPECT_FALSE(entry.name.empty());
        if (entry.unitOnly) {
            ++unitOnly;
            // Works on a copy of the first stock format, so that the unit can change while the
            // width is compared with the original.
            asst::LabelFormatRecord shown = stock[0].format;
            asst::AsstApplyStockFormat(entry, &shown);
            EXPECT_EQ(shown.unit, f.unit);
            EXPECT_EQ(shown.width, stock[0].format.width) << "a unit-only format keeps the lengths";
            continue;
        }
        // Formats with the page margins flag are left out of the paper check and of the sheet
        // count.
        if (f.pageMargins) continue;
        ++sheets;
        const bool inches = f.unit == 5;
        // Letter is 8.5 by 11 inches and A4 is 210 by 297 millimetres, written in the units of the
        // format.
        const int32_t paperWidth = inches ? 8500 : 2100, paperHeight = inches ? 11000 : 2970;
        // A row of n labels has n - 1 gaps between them; the same holds for the rows below.
        EXPECT_LE(f.leftMargin + f.columns * f.width + (f.columns - 1) * f.columnGap, paperWidth) << entry.name;
        EXPECT_LE(f.topMargin + f.rows * f.height + (f.rows - 1) * f.rowGap, paperHeight) << entry.name;
        // Any unit other than 5 was measured against A4 above, which is only right for unit 2.
        EXPECT_TRUE(f.unit == 5 || f.unit == 2) << entry.name;
    }
    // The checks in the loop would pass on a list without sheets, so a minimum is asked for here.
    EXPECT_GE(sheets, 4);
    EXPECT_EQ(unitOnly, 1);
}

}  // namespace
