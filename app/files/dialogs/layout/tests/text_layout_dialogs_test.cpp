// The delimiter and fixed-length layout dialogs run headless over the
// engine's own text sources: the choices they store, the grid's cells as OK
// reads them, later starts moved as a field widens, the refusals that keep
// the dialog open, the first-line proposal of an import, and a layout made
// in the dialog reading a fixed-length file through the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "error_report.h"
#include "expr_types.h"
#include "field_grid.h"
#include "host_services.h"
#include "linked_engine.h"
#include "platform/testing/command_output.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "qengine_text.h"
#include "text_file_layout.h"
#include "text_file_layout_dialogs.h"
#include "tv_grid.h"

namespace {

using platform::DialogStep;

// Runs the real dialogs against a started engine by queuing the user's steps before each modal
// call. The suite starts the engine once, publishes its source types through app::Engine() and
// remembers the two text types. Each test queues steps with AnswerDialog, calls the dialog
// function, which returns when the steps have closed it, and then checks the layout or options and
// the messages recorded in shown. Run steps work inside the open dialog and reach its grid through
// Grid and TypeRow. The last two tests go on to read and write files with the layouts.
class LayoutDialogs : public CoreTest {
protected:
    static void SetUpTestSuite() {
        // The table must be filled before XInit receives its address; it is static so that it
        // lasts as long as the engine runs.
        app::FillInstalledHostServices(host_);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        start_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        // A failed start is not reported here; the ASSERT on start_ in SetUp fails each test
        // instead.
        if (start_ != 0) return;
        app::Engine().types = types;
        app::Engine().typeCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            // The index in this array is the type number that XOpenTable and XCreateTable are
            // given.
            if (types[i].typeCode == kTypeCodeFixedText) fixedType_ = static_cast<int>(i);
            if (types[i].typeCode == kTypeCodeDelimitedText) delimited_ = &types[i];
        }
    }
    static void TearDownTestSuite() {
        if (start_ == 0) XExit();
        // Cleared so that the link does not keep pointing at the type array after the engine has
        // ended.
        app::Engine() = app::EngineLink{};
    }
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start_, 0);
        ASSERT_GE(fixedType_, 0);
        ASSERT_NE(delimited_, nullptr);
        MakeMainWindow();
        // The messages are recorded by the fixture; their boxes are answered.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        CoreTest::TearDown();
    }

    // Wraps the grid window afresh, found by the id that the dialog gave it.
    static FieldGrid Grid(HWND dialog) { return FieldGrid(GetDlgItem(dialog, files::kLayoutGrid)); }

    // Types a row's cells as OK reads them; a type of 0 leaves the type cell empty.
    static void TypeRow(HWND dialog, int row, const char* name, int typeId, const char* start, const char* width) {
        // Writes the cells without sending the edit notifications, so later starts do not follow;
        // a test that needs that sends them itself.
        FieldGrid grid = Grid(dialog);
        grid.SetText(row, files::kLayoutColName, name);
        if (typeId) {
            grid.SetText(row, files::kLayoutColType, app::UtilLoadText(typeId));
            grid.SetData(row, files::kLayoutColType, typeId);
        } else {
            // Blanking the text is enough, because the dialog ignores the data of a type cell
            // without text.
            grid.SetText(row, files::kLayoutColType, "");
        }
        grid.SetText(row, files::kLayoutColStart, start);
        grid.SetText(row, files::kLayoutColWidth, width);
    }

    static inline HostCallbackTable host_{};
    // Stays nonzero until XInit succeeds, which also keeps TearDownTestSuite from ending an engine
    // that did not start.
    static inline int start_ = -1;
    static inline int fixedType_ = -1;
    // Points into the engine's type array, so it is of use only while the engine runs.
    static inline const DataSourceTypeRecord* delimited_ = nullptr;
};

TEST_F(LayoutDialogs, TheDelimiterDialogStoresWhatTheRadioButtonsAndBoxesSay) {
    struct Case {
        const char* what;
        std::vector<DialogStep> steps;
        char delimiter;
        // The first three cases leave the names box alone and expect the 1 that fresh options
        // bring; the fourth presses it once and expects 0.
        uint32_t first, second;
    };
    std::vector<Case> cases;
    // Typing switches to "other", but the later press on comma wins and the text in the box is
    // ignored.
    cases.push_back({"typed in the box, then comma chosen",
                     {DialogStep::SetText(files::kDelimiterOtherText, "|"), DialogStep::Press(files::kDelimiterComma),
                      DialogStep::Press(IDOK)},
                     ',', 0, 1});
    // No radio button is pressed: the change of the box alone has to move the choice away from the
    // semicolon.
    cases.push_back({"typing chooses other",
                     {DialogStep::SetText(files::kDelimiterOtherText, "|"), DialogStep::Press(IDOK)}, '|', 0, 1});
    cases.push_back({"other with an empty box",
                     {DialogStep::SetText(files::kDelimiterOtherText, ""), DialogStep::Press(files::kDelimiterOther),
                      DialogStep::Press(IDOK)},
                     '\0', 0, 1});
    cases.push_back({"DOS set, no names line",
                     {DialogStep::Press(files::kDelimiterTab), DialogStep::Press(files::kFirstOptionOn),
                      DialogStep::Press(files::kNamesLineBox), DialogStep::Press(IDOK)},
                     '\t', 1, 0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::DelimitedTextOptions options;
        // No case expects a semicolon, so a result that was not stored would show up.
        options.delimiter = ';';
        // The steps are queued first because the call below returns only after the dialog has
        // closed.
        platform::AnswerDialog(IDD_DELIMITER, std::move(c.steps));
        EXPECT_EQ(files::FileDelimiterDialog(&options), 1);
        EXPECT_EQ(options.delimiter, c.delimiter);
        EXPECT_EQ(uint32_t{options.firstOption}, c.first);
        EXPECT_EQ(uint32_t{options.secondOption}, c.second);
    }
    // The double quote is refused and the dialog stays; Cancel changes nothing.
    files::DelimitedTextOptions options;
    options.delimiter = ';';
    // The refused OK is followed by a change and a cancel, which shows that the dialog was still
    // open and that the changed option does not reach the caller.
    platform::AnswerDialog(IDD_DELIMITER, {DialogStep::SetText(files::kDelimiterOtherText, "\""), DialogStep::Press(IDOK),
                                           DialogStep::Press(files::kFirstOptionOn), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(files::FileDelimiterDialog(&options), 0);
    EXPECT_EQ(options.delimiter, ';');
    EXPECT_EQ(uint32_t{options.firstOption}, 0u);
    // One message in the whole test, so the accepted cases above showed none.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, IDS_MSG_DELIMITER_REFUSED);
}

TEST_F(LayoutDialogs, TheTypeListHoldsTheTypesDelimitedTextStores) {
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, app::App().mainWindow,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    const int added = files::FileFillTextTypeList(combo);
    std::vector<int> expected;
    // The expected list comes from the engine's capabilities, in the order of the value types, so
    // it follows the engine if a type becomes storable.
    for (uint32_t t = 0; t <= kValueBoolean; ++t)
        if (delimited_->capabilities[t].storable) expected.push_back(static_cast<int>(t));
    ASSERT_EQ(added, static_cast<int>(expected.size()));
    ASSERT_GE(added, 2);
    // Indexed by value type. The last two ids are out of sequence, so 144 plus the type would not
    // do.
    const int ids[] = {144, 145, 146, 147, 149, 148};
    for (int i = 0; i < added; ++i) {
        // The item data must be the string id, since that is what the grid keeps as the row's
        // type.
        EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), ids[expected[static_cast<size_t>(i)]]);
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::string(text), app::UtilLoadText(ids[expected[static_cast<size_t>(i)]]));
    }
    DestroyWindow(combo);
}

// A new layout: the first row starts as text at column 1; an overlapping
// second field is raised to the first free column and a text wider than
// the source allows is cut; the help query answers the dialog's id.
TEST_F(LayoutDialogs, OkTurnsTheGridIntoEntries) {
    files::FixedLengthLayout layout;
    // Filled inside the dialog and checked after it, when its windows are gone.
    std::string firstType, firstStart;
    LRESULT helpId = 0;
    platform::AnswerDialog(IDD_FIXED_LAYOUT,
                           {DialogStep::Run([&](HWND d) {
                                FieldGrid grid = Grid(d);
                                // A failure here leaves the lambda only; the queued presses after
                                // it still run.
                                ASSERT_NE(grid.Window(), nullptr);
                                EXPECT_GE(grid.RowCount(), 51);
                                firstType = grid.Text(0, files::kLayoutColType);
                                firstStart = grid.Text(0, files::kLayoutColStart);
                                // Sent and not posted, because the answer comes back through the
                                // dialog's message result.
                                helpId = SendMessageA(d, 1997, 0, 0);
                                // Code covers 1 to 6, so Qty moves from 4 to 7 and covers 7 to 11,
                                // and Note follows at 12. Row 2 stays unnamed and is skipped,
                                // which makes row 3 the third entry.
                                TypeRow(d, 0, "Code", 145, "1", "6");
                                TypeRow(d, 1, "Qty", 144, "4", "5");
                                TypeRow(d, 3, "Note", 145, "", "300");
                            }),
                            DialogStep::Press(files::kFirstOptionOn), DialogStep::Press(IDOK)});
    ASSERT_EQ(files::FileFixedLayoutDialog(&layout, false), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(firstType, app::UtilLoadText(145));
    EXPECT_EQ(firstStart, "1");
    EXPECT_EQ(helpId, IDD_FIXED_LAYOUT);
    ASSERT_EQ(layout.count, 3u);
    ASSERT_NE(layout.entries, nullptr);
    EXPECT_STREQ(layout.entries[0].name, "Code");
    EXPECT_EQ(uint32_t{layout.entries[1].startColumn}, 7u);
    EXPECT_EQ(uint32_t{layout.entries[1].valueType}, kValueNumber);
    EXPECT_EQ(uint32_t{layout.entries[2].startColumn}, 12u);
    const uint32_t textMax = delimited_->capabilities[kValueText].maxLength;
    // Makes sure that 300 really exceeds the limit; otherwise the check on the width would prove
    // nothing.
    ASSERT_LT(textMax, 300u);
    EXPECT_EQ(uint32_t{layout.entries[2].width}, textMax);
    EXPECT_EQ(layout.firstOption, 1u);
    files::FileFreeFixedFieldInfo(layout.entries);
}

// Narrowing the first field through the grid's notifications moves the
// later starts back when the user leaves the cell (OK alone would keep them,
// as they do not overlap).
TEST_F(LayoutDialogs, NarrowingAFieldInTheGridMovesTheLaterStarts) {
    files::FixedLengthLayout layout;
    // Comes from the engine's allocator, because OK frees this block and puts its own in its
    // place.
    layout.entries = AllocFixedLengthFieldInfo(2);
    ASSERT_NE(layout.entries, nullptr);
    layout.entries[0] = {"A", kValueText, 1, 5};
    layout.entries[1] = {"B", kValueText, 6, 4};
    layout.count = 2;
    std::string shownStart, nextFree, movedStart;
    platform::AnswerDialog(IDD_FIXED_LAYOUT,
                           {DialogStep::Run([&](HWND d) {
                                FieldGrid grid = Grid(d);
                                shownStart = grid.Text(1, files::kLayoutColStart);
                                // Row 2 is the first empty row below the two entries and shows the
                                // next free column, 6 + 4 = 10.
                                nextFree = grid.Text(2, files::kLayoutColStart);
                                const auto at = [](int row, int column) {
                                    // Packs the row into the high word and the column into the low
                                    // word, as GridNote unpacks them.
                                    return static_cast<LPARAM>(row << 16 | column);
                                };
                                grid.Select(0, files::kLayoutColWidth);
                                // Entering the width cell makes the dialog remember its 5.
                                SendMessageA(d, kTvgNoteCellChanged, 0, at(0, files::kLayoutColWidth));
                                grid.SetText(0, files::kLayoutColWidth, "3");
                                // A change followed by the end of the edit marks the starts as due
                                // to move; either one alone would not.
                                SendMessageA(d, kTvgNoteEditChange, 0, 0);
                                SendMessageA(d, kTvgNoteEditDone, 0, 0);
                                // Leaving for the next row makes the shift: 3 - 5 = -2 takes B
                                // from 6 to 4. The answer 1 allows the move.
                                EXPECT_EQ(SendMessageA(d, kTvgNoteCellChanged, 0, at(1, files::kLayoutColName)), 1);
                                movedStart = grid.Text(1, files::kLayoutColStart);
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(files::FileFixedLayoutDialog(&layout, false), 1);
    EXPECT_EQ(shownStart, "6");
    EXPECT_EQ(nextFree, "10");
    ASSERT_EQ(layout.count, 2u);
    EXPECT_EQ(movedStart, "4");
    EXPECT_EQ(uint32_t{layout.entries[0].width}, 3u);
    // OK keeps the 4, as A now covers 1 to 3.
    EXPECT_EQ(uint32_t{layout.entries[1].startColumn}, 4u);
    files::FileFreeFixedFieldInfo(layout.entries);
}

// Each refusal leaves the dialog open; Cancel then empties the layout, and an
// import's Cancel frees its entries too.
TEST_F(LayoutDialogs, RefusalsKeepTheDialogAndCancelEmptiesTheLayout) {
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "export");
        shown.clear();
        files::FixedLengthLayout layout;
        layout.entries = AllocFixedLengthFieldInfo(3);
        ASSERT_NE(layout.entries, nullptr);
        layout.entries[0] = {"A", kValueText, 1, 5};
        layout.entries[1] = {"B", kValueNumber, 6, 4};
        layout.entries[2] = {"C", kValueDate, 10, 10};
        layout.count = 3;
        std::string nameAfter;
        platform::AnswerDialog(IDD_FIXED_LAYOUT,
                               {DialogStep::Run([&](HWND d) { TypeRow(d, 2, "", 146, "10", "10"); }),
                                DialogStep::Press(IDOK),
                                DialogStep::Run([&](HWND d) {
                                    // The third row is whole again, so the next OK gets as far as
                                    // the second row's blank type.
                                    TypeRow(d, 2, "C", 146, "", "10");
                                    TypeRow(d, 1, "B", 0, "", "4");
                                }),
                                DialogStep::Press(IDOK),
                                DialogStep::Run([&](HWND d) {
                                    // The type is back, but a width of 0 counts as missing.
                                    TypeRow(d, 1, "B", 144, "", "0");
                                    nameAfter = Grid(d).Text(1, files::kLayoutColName);
                                }),
                                DialogStep::Press(IDOK), DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(files::FileFixedLayoutDialog(&layout, import), 0);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].id, IDS_MSG_LAYOUT_TOO_FEW);
        // The 3 is the layout's own count, which a refused OK leaves unchanged.
        EXPECT_EQ(shown[0].args, std::vector<std::string>{"number:3"});
        EXPECT_EQ(shown[1].id, IDS_MSG_LAYOUT_CELL_MISSING);
        EXPECT_EQ(shown[1].args, std::vector<std::string>{"text:" + app::UtilLoadText(IDS_FIELDDEF_HEAD_TYPE)});
        EXPECT_EQ(shown[2].id, IDS_MSG_LAYOUT_CELL_MISSING);
        EXPECT_EQ(shown[2].args, std::vector<std::string>{"text:" + app::UtilLoadText(IDS_LAYOUT_HEAD_WIDTH)});
        EXPECT_EQ(nameAfter, "B") << "the user's input stays";
        EXPECT_EQ(layout.count, 0u);
        // An import's cancel leaves a null pointer; an export's entries are still there, and the
        // call below frees them.
        EXPECT_EQ(layout.entries == nullptr, import);
        files::FileFreeFixedFieldInfo(layout.entries);
    }
}

// The first line of an import's file proposes the layout; an export's box
// proposes nothing; a missing file is reported and the box disabled.
TEST_F(LayoutDialogs, TheNamesLineBoxReadsAnImportsFirstLine) {
    const std::string path = root_ + "/STOCK.TXT";
    // Two columns of ten characters each. Binary mode keeps the line ends exactly as written here.
    std::ofstream(path, std::ios::binary) << "Item      Count     \r\nbolt      4         \r\n";
    struct Case {
        bool import;
        std::string path;
        std::vector<std::string> names;
        bool enabled;
    };
    // The second file exists but is used for an export, and the third is not created; both must
    // leave the row "Keep" in place.
    const std::vector<Case> cases = {{true, path, {"Item", "Count"}, true},
                                     {false, path, {"Keep"}, true},
                                     {true, root_ + "/MISSING.TXT", {"Keep"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.import ? " import" : " export"));
        shown.clear();
        files::FixedLengthLayout layout;
        // The layout borrows this pointer, and the case's string outlives the dialog.
        layout.path = c.path.c_str();
        layout.entries = AllocFixedLengthFieldInfo(1);
        ASSERT_NE(layout.entries, nullptr);
        layout.entries[0] = {"Keep", kValueText, 1, 4};
        layout.count = 1;
        std::vector<std::string> names;
        bool enabled = false;
        // The box has to be checked before the grid is read, since the click is what replaces the
        // rows.
        platform::AnswerDialog(IDD_FIXED_LAYOUT, {DialogStep::Check(files::kNamesLineBox, BST_CHECKED),
                                                  DialogStep::Run([&](HWND d) {
                                                      FieldGrid grid = Grid(d);
                                                      // The names end at the first blank cell, as empty
                                                      // rows follow the entries.
                                                      for (int r = 0; !grid.Text(r, 0).empty(); ++r)
                                                          names.push_back(grid.Text(r, 0));
                                                      enabled = IsWindowEnabled(GetDlgItem(d, files::kNamesLineBox));
                                                  }),
                                                  DialogStep::Press(IDOK)});
        // OK succeeds even after the failed read, because the old row is still a valid layout.
        EXPECT_EQ(files::FileFixedLayoutDialog(&layout, c.import), 1);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(shown.size(), c.enabled ? 0u : 1u);
        files::FileFreeFixedFieldInfo(layout.entries);
    }
}

// A layout made in the dialog reads a fixed-length file through the engine's
// own source, each field from its columns.
TEST_F(LayoutDialogs, ALayoutFromTheDialogReadsTheFileThroughTheEngine) {
    const std::string path = root_ + "/PARTS.TXT";
    // Each line has fields of 6, 4 and 6 characters, padded with blanks.
    std::ofstream(path, std::ios::binary) << "BOLT  12  Lisbon\r\nNUT   7   Oslo  \r\n";
    files::FixedLengthLayout layout;
    // Two starts are left blank, so OK has to derive them: 1 + 6 = 7 and 7 + 4 = 11.
    platform::AnswerDialog(IDD_FIXED_LAYOUT, {DialogStep::Run([&](HWND d) {
                                                  TypeRow(d, 0, "Part", 145, "1", "6");
                                                  TypeRow(d, 1, "Qty", 144, "", "4");
                                                  TypeRow(d, 2, "City", 145, "", "6");
                                              }),
                                              DialogStep::Press(IDOK)});
    ASSERT_EQ(files::FileFixedLayoutDialog(&layout, true), 1);
    ASSERT_EQ(layout.count, 3u);
    OpenParameterBlock block{};
    // The engine receives the layout through the words of the block, the pointer as a SlotWord, so
    // the entries must stay allocated while the table is in use.
    block.words[kFixedLayoutWord] = reinterpret_cast<SlotWord>(layout.entries);
    block.words[kFixedCountWord] = layout.count;
    block.words[kFixedOemWord] = layout.firstOption;
    block.words[kFixedNamesWord] = layout.namesFromFirstLine;
    TableHandle* table = nullptr;
    ASSERT_EQ(XOpenTable(fixedType_, 0, path.c_str(), &table, &block), 0);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->fieldCount, 3u);
    std::vector<uint8_t> area(static_cast<size_t>(table->recordSize) * 4 + 16);
    // Goes in as the number of records wanted and comes back as the number read, which is 2.
    int32_t count = 4;
    ASSERT_EQ(XReadFirst(table, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                         reinterpret_cast<SlotWord>(area.data())),
              0);
    ASSERT_EQ(count, 2);
    std::vector<std::string> parts, cities;
    std::vector<double> quantities;
    uint8_t* at = area.data();
    for (int i = 0; i < count; ++i) {
        auto* record = reinterpret_cast<RecordBuffer*>(at);
        const auto* part = static_cast<const char*>(DataBuffGetValuePtr(&table->fields[0], record));
        // Record values sit unaligned in the buffer: copied out, not read in place.
        const void* qty = DataBuffGetValuePtr(&table->fields[1], record);
        const auto* city = static_cast<const char*>(DataBuffGetValuePtr(&table->fields[2], record));
        parts.push_back(part ? part : "");
        // A quantity that comes back as -1 means the field had no value.
        double quantity = -1;
        if (qty) std::memcpy(&quantity, qty, sizeof quantity);
        quantities.push_back(quantity);
        cities.push_back(city ? city : "");
        uint32_t used = 0;
        // Each record begins with its own length, which gives the place of the next one.
        std::memcpy(&used, at, sizeof used);
        // A length of 0 would read the same record again.
        ASSERT_GT(used, 0u);
        at += used;
    }
    XCloseTable(table);
    EXPECT_EQ(parts, (std::vector<std::string>{"BOLT", "NUT"}));
    EXPECT_EQ(quantities, (std::vector<double>{12, 7}));
    EXPECT_EQ(cities, (std::vector<std::string>{"Lisbon", "Oslo"}));
    files::FileFreeFixedFieldInfo(layout.entries);
}

// An export's default layout from the document's fields writes a file
// through the engine whose columns `cut -c` takes at the layout's places.
TEST_F(LayoutDialogs, ADefaultLayoutFromFieldsWritesColumnsCutFindsAtTheirPlaces) {
    auto field = [](const char* name, uint32_t type, uint32_t width, int32_t decimals) {
        FieldRecord f{};
        std::snprintf(f.name, sizeof f.name, "%s", name);
        f.dataType = type;
        f.width = width;
        f.decimals = decimals;
        return f;
    };
    const std::vector<FieldRecord> fields = {field("Part", kValueText, 6, 0), field("Qty", kValueNumber, 0, 0),
                                             field("City", kValueText, 7, 0)};
    // The widths become 6, 10 and 7, the number of width 0 taking 10, so the fields start at 1, 7
    // and 17.
    FixedLengthFieldRecord* layout = files::FileFixedLayoutFromFields(3, fields.data());
    ASSERT_NE(layout, nullptr);
    std::vector<FieldDescriptor> descriptors(3);
    for (size_t i = 0; i < 3; ++i) {
        descriptors[i].valueType = layout[i].valueType;
        descriptors[i].declaredLength = layout[i].width;
        std::snprintf(descriptors[i].name, sizeof descriptors[i].name, "%s", layout[i].name);
        // For a table being created, the descriptor carries the start column in this member; the
        // parameter block below stays empty.
        descriptors[i].valueSlot = layout[i].startColumn;
    }
    const std::string path = root_ + "/OUT.TXT";
    OpenParameterBlock block{};
    TableHandle* table = nullptr;
    ASSERT_EQ(XCreateTable(fixedType_, 0, path.c_str(), 3, reinterpret_cast<SlotWord>(descriptors.data()), &table, &block),
              0);
    ASSERT_NE(table, nullptr);
    const std::vector<std::tuple<const char*, double, const char*>> rows = {{"BOLT", 12, "Lisbon"}, {"NUT", 7, "Oslo"}};
    for (const auto& [part, qty, city] : rows) {
        std::vector<uint8_t> buffer(table->recordSize + 256);
        auto* record = reinterpret_cast<RecordBuffer*>(buffer.data());
        // The record has to be initialised before values are set in it.
        DataBuffInit(table->fieldCount, 0, record);
        const auto size = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(DataBuffSetValue(&table->fields[0], record, size, part), 0);
        // A number is passed by its address, while a text is passed as the character pointer
        // itself.
        ASSERT_EQ(DataBuffSetValue(&table->fields[1], record, size, &qty), 0);
        ASSERT_EQ(DataBuffSetValue(&table->fields[2], record, size, city), 0);
        ASSERT_EQ(XInsertRecord(table, reinterpret_cast<SlotWord>(record), static_cast<SlotWord>(buffer.size())), 0);
    }
    // Closed before the commands below open the file, so that they find it complete.
    XCloseTable(table);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(layout[i].name);
        // cut counts from 1 and includes both ends, hence the - 1: the second field is 7 to 16.
        const uint32_t from = layout[i].startColumn, to = from + layout[i].width - 1;
        // The pipe drops the carriage returns and the blanks on both sides, so the test fixes the
        // place of a value but not how it is aligned in its column.
        const std::string column = test_pictures::CommandOutput("cut -c " + std::to_string(from) + "-" +
                                                                std::to_string(to) + " '" + path +
                                                                "' | tr -d '\\r' | sed 's/^ *//; s/ *$//'");
        const std::string expected = i == 0 ? "BOLT\nNUT\n" : i == 1 ? "12\n7\n" : "Lisbon\nOslo\n";
        EXPECT_EQ(column, expected);
    }
    files::FileFreeFixedFieldInfo(layout);
}

}  // namespace
