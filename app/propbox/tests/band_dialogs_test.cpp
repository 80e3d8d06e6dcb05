// The band dialog and the panel dialog from the language bundle, answered
// step by step on a headless display over a document of two tables.
#include <cstring>
#include <string>
#include <vector>

#include "band_dialogs.h"
#include "fielddef_fixture.h"
#include "list_fill.h"
#include "print/print_bands.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "test_documents.h"
#include "view_context.h"

namespace {

using fdtest::F;
using platform::DialogStep;
using namespace views;

// The current view's main table.
class MainTable : public app::ViewsServices {
public:
    uint16_t table = 1;
    // The handle is ignored and the answer is the member, so a test picks the main table just by
    // setting table. RowsNeedRoomAndFieldsAreNeeded sets it to 0 to get a panel without a main
    // table.
    uint16_t LayoutMainTable(HGLOBAL) override { return table; }
};

// The sort chooser: OK with a new empty sort, or Cancel.
class SortChooser : public app::DialogKitServices {
public:
    bool accept = true;
    int asked = 0;
    // On OK the caller receives a new list through chosen and owns it from then on; RunPanel frees
    // the one that comes back in a record. On Cancel chosen is left as it was. The count and the
    // mode are kept so that a test can tell how often and in which mode the chooser was asked.
    INT_PTR FldListDialogRun(int, int mode, uint16_t, const ExpressionList*, ExpressionList** chosen) override {
        ++asked;
        lastMode = mode;
        if (!accept) return IDCANCEL;
        exprCreateS(chosen);
        return IDOK;
    }
    int lastMode = 0;
};

// Adds the table Orders to the base fixture's document as table 2, with three fields F(2, 1) to
// F(2, 3), and puts its own main-table and sort-chooser services in place of the installed ones. A
// test scripts the dialog's steps first, and the modal run then consumes them.
class BandDialogs : public fdtest::FieldDefTest {
protected:
    void SetUp() override {
        FieldDefTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would go on with a document that may not exist.
        if (HasFatalFailure()) return;
        const uint16_t orders = fieldtest::AddTable(doc, "Orders");
        fdtest::SetFields(schema::DocGetTable(doc, orders), {{"Number", 0, 6, 0}, {"Item", 1, 20}, {"Town", 1, 20}});
        // The neighbours are copied, changed in two places and installed again, so the other
        // services that the base fixture set up stay in force. The two pointers refer to members
        // of this fixture, which is why changing main.table or kit.accept later in a test still
        // takes effect.
        app::Neighbours n = app::Neighbour();
        n.views = &main;
        n.dialogs = &kit;
        app::InstallNeighbours(n);
        app::CurrentView().document = doc;
    }
    void TearDown() override {
        // The current view is global state, so it is reset here, before the base teardown runs,
        // and no later test finds this document in it.
        app::CurrentView() = app::CurrentViewContext{};
        FieldDefTest::TearDown();
    }

    // The band dialog run on `band` with the steps; its result.
    int RunBand(BandEntry& band, std::vector<DialogStep> steps) {
        // The closing Cancel ends a dialog that the script left open or whose OK was refused. A
        // refused run therefore gives 0 instead of waiting for more steps.
        steps.push_back(DialogStep::Press(IDCANCEL));
        platform::AnswerDialog(IDD_BAND, std::move(steps));
        return pbx::BandDlgRun(&band, main.table);
    }
    static DialogStep Read(std::function<void(HWND)> look) { return DialogStep::Run(std::move(look)); }
    static int Count(HWND d, int id, UINT message) { return static_cast<int>(SendDlgItemMessageA(d, id, message, 0, 0)); }
    // The change notice is sent by hand once the text is in the control, so the dialog's command
    // handling runs and reads the new text, as it would after typing.
    static DialogStep Typed(int id, const char* text) {
        return DialogStep::Run([id, text](HWND d) {
            SetDlgItemTextA(d, id, text);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
        });
    }
    // OK pressed three times: the first two refusals only beep.
    static void PressOkThrice(std::vector<DialogStep>& steps) {
        for (int i = 0; i < 3; ++i) steps.push_back(DialogStep::Press(IDOK));
    }

    MainTable main;
    SortChooser kit;
};

BandEntry Band(uint16_t flags, uint32_t breakValue) {
    BandEntry b;
    b.flags = flags;
    b.breakValue = breakValue;
    return b;
}

// The band starts as a grand summary, so the table button is checked at first. Typing 3 moves the
// check to the count button, and selecting a field moves it to the field button, without either
// button being pressed. The run ends with Cancel, so the band must keep its flags and its break
// value 16.
TEST_F(BandDialogs, TypingACountOrChoosingAFieldChoosesItsBreak) {
    BandEntry band = Band(kBandGrandSummary | kBandBottom | kBandMadeTrailing, 16);
    std::vector<int> checked;
    auto note = [&](HWND d) {
        // Each checked button is noted, not just the first one found. If two were checked at once,
        // the list would grow beyond three entries and the comparison would fail.
        for (int id : {IDC_BAND_EVERY, IDC_BAND_ON_FIELD, IDC_BAND_ON_TABLE})
            if (IsDlgButtonChecked(d, id) == BST_CHECKED) checked.push_back(id);
    };
    EXPECT_EQ(RunBand(band, {Read(note), Typed(IDC_BAND_COUNT, "3"), Read(note), DialogStep::Select(IDC_BAND_FIELDS, 1),
                             Read(note)}),
              0);
    EXPECT_EQ(checked, (std::vector<int>{IDC_BAND_ON_TABLE, IDC_BAND_EVERY, IDC_BAND_ON_FIELD}));
    EXPECT_EQ(band.flags, kBandGrandSummary | kBandBottom | kBandMadeTrailing) << "Cancel changes nothing";
    EXPECT_EQ(band.breakValue, 16u);
}

TEST_F(BandDialogs, TheTableShownFirstIsTheBreakFieldsUpTo255) {
    struct Case {
        const char* what;
        BandEntry band;
        uint16_t wantTable;
        int wantField;  // the field list's selection (the first when the band names none there)
    };
    // List positions count from 0 and field numbers from 1, so F(2, 3) is expected at position 2
    // of table 2's fields. A break field in table 300 is above the limit, so the dialog falls back
    // to table 1 and its first field, just as it does for a band that names no field.
    const Case cases[] = {
        {"a field of table 2", Band(kBandBreakField | kBandTop, F(2, 3)), 2, 2},
        {"a field of table 300", Band(kBandBreakField | kBandTop, F(300, 1)), 1, 0},
        {"no field yet: the first is chosen", Band(kBandBreakField | kBandTop, pbx::kBandNoBreakField), 1, 0},
        {"every 4 records", Band(kBandEveryN | kBandTop, 4), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandEntry band = c.band;
        uint16_t table = 0;
        // -2 differs from LB_ERR, which is -1, so a reading step that never ran can be told from a
        // list without a selection.
        int field = -2;
        std::string count;
        RunBand(band, {Read([&](HWND d) {
            table = ListChosenTable(GetDlgItem(d, IDC_BAND_TABLES));
            field = Count(d, IDC_BAND_FIELDS, LB_GETCURSEL);
            char text[16] = {};
            GetDlgItemTextA(d, IDC_BAND_COUNT, text, sizeof text);
            count = text;
        })});
        EXPECT_EQ(table, c.wantTable);
        EXPECT_EQ(field, c.wantField);
        // The break value is a record count only under kBandEveryN. For the other breaks it holds
        // something else, such as a field id, and the count box must show 1 instead of that
        // number.
        EXPECT_EQ(count, (c.band.flags & kBandEveryN) ? "4" : "1");
    }
}

TEST_F(BandDialogs, OkTakesTheBreakPositionHeadingAndNewPage) {
    struct Case {
        const char* what;
        std::vector<DialogStep> steps;
        int result;
        uint16_t flags;
        uint32_t breakValue;
        int message;  // refused with it (0 none)
    };
    // Each case starts from these flags and the break value 16. A flag missing from an expected
    // result was therefore cleared by OK, and a refused case must give back exactly these values.
    const uint16_t start = kBandGrandSummary | kBandBottom | kBandMadeTrailing;
    // The list is built in a function called on the spot because the zero-count case gets its OK
    // presses appended after it is made. It stays non-const since the loop moves the steps out of
    // each case.
    auto cases = [&] {
        std::vector<Case> all;
        // Choosing the position before replaces both kBandBottom and kBandMadeTrailing with
        // kBandTop, and the typed 7 becomes the break value in place of 16.
        all.push_back({"every 7 records, before, new page",
                       {DialogStep::Check(IDC_BAND_EVERY, BST_CHECKED), Typed(IDC_BAND_COUNT, "7"),
                        DialogStep::Check(IDC_BAND_BEFORE, BST_CHECKED), DialogStep::Check(IDC_BAND_NEW_PAGE, BST_CHECKED),
                        DialogStep::Press(IDOK)},
                       1, kBandEveryN | kBandTop | kBandNewPage, 7, 0});
        // Position 1 in the table list is the second table and position 2 in its field list is the
        // third field, which gives F(2, 3). The left heading takes the place of kBandBottom, while
        // kBandMadeTrailing stays because the position was not changed.
        all.push_back({"a field of the second table, heading left",
                       {DialogStep::Check(IDC_BAND_ON_FIELD, BST_CHECKED), DialogStep::Select(IDC_BAND_TABLES, 1),
                        DialogStep::Select(IDC_BAND_FIELDS, 2), DialogStep::Check(IDC_BAND_HEADING_LEFT, BST_CHECKED),
                        DialogStep::Press(IDOK)},
                       1, kBandBreakField | kBandMadeTrailing | kBandLeft, F(2, 3), 0});
        // The break button is left alone here, yet the break value goes from 16 to 1, because OK
        // writes the main table's id for a break on the table.
        all.push_back({"on the table: the main table's id",
                       {DialogStep::Check(IDC_BAND_HEADING_RIGHT, BST_CHECKED), DialogStep::Press(IDOK)}, 1,
                       kBandGrandSummary | kBandMadeTrailing | kBandRight, 1, 0});
        // The message for a bad count comes only with the third OK, so the script presses it three
        // times and expects the message once. The appended Cancel then ends the run with 0, and
        // the band keeps its flags and 16.
        Case zero{"a count of 0", {DialogStep::Check(IDC_BAND_EVERY, BST_CHECKED), Typed(IDC_BAND_COUNT, "0")}, 0, start,
                  16, IDS_MSG_BAND_COUNT};
        PressOkThrice(zero.steps);
        all.push_back(std::move(zero));
        // Setting the selection to -1 clears the list and sends the dialog no selection notice, so
        // OK itself has to find that no field is chosen. One press is enough for this message,
        // unlike the count of 0.
        all.push_back({"a field break without a field",
                       {DialogStep::Check(IDC_BAND_ON_FIELD, BST_CHECKED),
                        DialogStep::Run([](HWND d) { SendDlgItemMessageA(d, IDC_BAND_FIELDS, LB_SETCURSEL, WPARAM(-1), 0); }),
                        DialogStep::Press(IDOK)},
                       0, start, 16, IDS_MSG_BAND_NO_FIELD});
        return all;
    }();
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The messages shown pile up in the fixture, so they are cleared before each case to
        // compare only that case's own.
        shown.clear();
        BandEntry band = Band(start, 16);
        EXPECT_EQ(RunBand(band, std::move(c.steps)), c.result);
        EXPECT_EQ(band.flags, c.flags);
        EXPECT_EQ(band.breakValue, c.breakValue);
        EXPECT_EQ(shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
}

class PanelDialogs : public BandDialogs {
protected:
    // The panel dialog of a layout kind over table 2 with the steps; the
    // record and the field ids of its result, or its result alone.
    struct Outcome {
        INT_PTR result = 0;
        pbx::PanelRecord record;
        std::vector<uint32_t> fields;
    };
    // A result above 0 is a global memory block that now belongs to the caller: the record,
    // followed directly by fieldCount ids of four bytes each. With two fields the block must be
    // exactly eight bytes longer than the record. A result of 0 or less is returned as it is, with
    // the record at its defaults and no fields.
    Outcome RunPanel(uint16_t kind, std::vector<DialogStep> steps, uint16_t table = 2) {
        steps.push_back(DialogStep::Press(IDCANCEL));
        platform::AnswerDialog(kind == kKindForm ? IDD_PANEL_FORM : IDD_PANEL_REPORT, std::move(steps));
        Outcome out;
        out.result = pbx::PanelDlgRun(kind, table);
        if (out.result <= 0) return out;
        HGLOBAL block = reinterpret_cast<HGLOBAL>(out.result);
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
        std::memcpy(&out.record, bytes, sizeof out.record);
        out.fields.resize(out.record.fieldCount);
        if (!out.fields.empty()) std::memcpy(out.fields.data(), bytes + sizeof out.record, out.fields.size() * 4);
        EXPECT_EQ(GlobalSize(block), sizeof out.record + out.fields.size() * 4);
        GlobalUnlock(block);
        GlobalFree(block);
        // The block holds only a pointer to the sort list, so freeing the block does not free the
        // list. The copied record keeps the old address after this, so a test may compare sortList
        // with null but must not follow it.
        if (out.record.sortList) exprDelS(out.record.sortList);
        return out;
    }
    // LB_SETSEL with -1 reaches the whole list, so the first call clears any earlier selection.
    // The messages do not notify the dialog themselves, so the selection notice is sent afterwards
    // by hand.
    static DialogStep SelectOnly(int list, std::vector<int> items) {
        return DialogStep::Run([list, items](HWND d) {
            SendDlgItemMessageA(d, list, LB_SETSEL, FALSE, -1);
            for (int i : items) SendDlgItemMessageA(d, list, LB_SETSEL, TRUE, i);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, list)));
        });
    }
    // Puts entries straight into the chosen list without the Add button, which makes it quick to
    // get near the limit. They share the one id F(2, 1), since only their number matters.
    static DialogStep Fill(int count) {
        return DialogStep::Run([count](HWND d) {
            for (int i = 0; i < count; ++i) {
                const LRESULT at = SendDlgItemMessageA(d, IDC_PANEL_CHOSEN, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("f"));
                // The id is attached at the position LB_ADDSTRING returned, which need not be the
                // end if the list is sorted.
                SendDlgItemMessageA(d, IDC_PANEL_CHOSEN, LB_SETITEMDATA, at, F(2, 1));
            }
        });
    }
};

// Add takes the three fields that are selected from the start. Removing position 1, the second
// field, leaves F(2, 1) and F(2, 3) in their order. The remaining checks pin down the defaults of
// a record whose other settings nobody touched, such as 5 rows.
TEST_F(PanelDialogs, TheChosenFieldsComeBackAfterTheRecord) {
    std::vector<int> selected;
    std::vector<uint16_t> tables;
    const Outcome out = RunPanel(kKindForm, {Read([&](HWND d) {
                                                 for (int i = 0; i < Count(d, IDC_PANEL_FIELDS, LB_GETCOUNT); ++i)
                                                     selected.push_back(static_cast<int>(
                                                         SendDlgItemMessageA(d, IDC_PANEL_FIELDS, LB_GETSEL, i, 0)));
                                                 for (int i = 0; i < Count(d, IDC_PANEL_TABLES, CB_GETCOUNT); ++i)
                                                     tables.push_back(ListTableAt(GetDlgItem(d, IDC_PANEL_TABLES), i));
                                             }),
                                             DialogStep::Press(IDC_PANEL_ADD), SelectOnly(IDC_PANEL_CHOSEN, {1}),
                                             DialogStep::Press(IDC_PANEL_REMOVE), DialogStep::Press(IDOK)});
    EXPECT_EQ(selected, (std::vector<int>{1, 1, 1})) << "every field offered at first";
    EXPECT_EQ(tables, (std::vector<uint16_t>{2})) << "the main table is not offered";
    ASSERT_GT(out.result, 0);
    EXPECT_EQ(out.fields, (std::vector<uint32_t>{F(2, 1), F(2, 3)}));
    EXPECT_EQ(out.record.flags, pbx::kPanelOfForm);
    EXPECT_EQ(out.record.mainTable, 1);
    EXPECT_EQ(out.record.table, 2);
    EXPECT_EQ(out.record.rows, 5);
    EXPECT_EQ(out.record.colour, pbx::kPanelNoFill);
    EXPECT_EQ(out.record.options, 0) << "option 315 on, no fill";
}

TEST_F(PanelDialogs, AddingMovesToTheNextFieldAndStopsAt512) {
    std::vector<int> after;
    std::vector<LRESULT> chosen;
    auto note = [&](HWND d) {
        int first = -1;
        // Going down from 2 to 0 leaves the lowest selected position in first, or -1 if none is
        // selected.
        for (int i = 2; i >= 0; --i)
            if (SendDlgItemMessageA(d, IDC_PANEL_FIELDS, LB_GETSEL, i, 0) > 0) first = i;
        after.push_back(first);
        chosen.push_back(SendDlgItemMessageA(d, IDC_PANEL_CHOSEN, LB_GETCOUNT, 0, 0));
    };
    RunPanel(kKindReport, {SelectOnly(IDC_PANEL_FIELDS, {1}), DialogStep::Press(IDC_PANEL_ADD), Read(note),
                           SelectOnly(IDC_PANEL_FIELDS, {2}), DialogStep::Press(IDC_PANEL_ADD), Read(note)});
    EXPECT_EQ(after, (std::vector<int>{2, 0})) << "the next field, then from the last to the first";
    EXPECT_EQ(chosen, (std::vector<LRESULT>{1, 2}));

    chosen.clear();
    shown.clear();
    // With 511 entries, adding two would make 513, so the whole selection is refused and the count
    // stays 511; no single field is taken from it. Adding one then reaches exactly 512, which is
    // still allowed, so the message appears once.
    RunPanel(kKindReport, {Fill(511), SelectOnly(IDC_PANEL_FIELDS, {0, 1}), DialogStep::Press(IDC_PANEL_ADD),
                           Read(note), SelectOnly(IDC_PANEL_FIELDS, {0}), DialogStep::Press(IDC_PANEL_ADD), Read(note)});
    EXPECT_EQ(chosen, (std::vector<LRESULT>{511, 512})) << "two more refused, one more taken";
    EXPECT_EQ(shown, (std::vector<int>{IDS_MSG_PANEL_TOO_MANY_FIELDS}));
}

TEST_F(PanelDialogs, RowsNeedRoomAndFieldsAreNeeded) {
    struct Case {
        const char* what;
        uint16_t mainTable;
        const char* rows;
        bool taken;
        int message;
    };
    // The row limit depends on the main table: 30 rows with one and 5 without. The cases take the
    // last allowed and the first refused number on both sides, and an empty box is refused like a
    // number too large.
    const Case cases[] = {
        {"31 under a main table", 1, "31", false, IDS_MSG_PANEL_ROWS_MAIN},
        {"30 under a main table", 1, "30", true, 0},
        {"6 without one", 0, "6", false, IDS_MSG_PANEL_ROWS},
        {"5 without one", 0, "5", true, 0},
        {"no number", 0, "", false, IDS_MSG_PANEL_ROWS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.table = c.mainTable;
        shown.clear();
        const Outcome out = RunPanel(kKindForm, {DialogStep::Press(IDC_PANEL_ADD), Typed(IDC_PANEL_ROWS, c.rows),
                                                 DialogStep::Press(IDOK)});
        EXPECT_EQ(out.result > 0, c.taken);
        // A refused run leaves only the default record, and std::stoi would throw on the empty
        // text of the last case.
        if (c.taken) {
            EXPECT_EQ(out.record.rows, std::stoi(c.rows));
        }
        EXPECT_EQ(shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
    shown.clear();
    std::vector<DialogStep> none;
    // Three presses and one expected message: as with a bad band count, the first two refusals
    // only beep.
    PressOkThrice(none);
    EXPECT_EQ(RunPanel(kKindForm, std::move(none)).result, 0);
    EXPECT_EQ(shown, (std::vector<int>{IDS_MSG_PANEL_NO_FIELD})) << "no field chosen";

    shown.clear();
    // Called directly and without scripted steps, because a kind that is neither form nor report
    // is turned down with -3 and a message before a dialog opens.
    EXPECT_EQ(pbx::PanelDlgRun(kKindLabels, 2), -3);
    EXPECT_EQ(shown, (std::vector<int>{IDS_MSG_PANEL_KIND}));
}

TEST_F(PanelDialogs, TheSortOrderIsDiscardedWhenUncheckedOrCancelled) {
    std::vector<bool> held;
    // The current record exists only while the dialog runs, so this may be called from a step but
    // not after RunPanel has returned, when the pointer is null.
    auto note = [&](HWND) { held.push_back(pbx::PanelDlgCurrentRecord()->sortList != nullptr); };
    RunPanel(kKindReport, {DialogStep::Check(IDC_PANEL_SORTED, BST_CHECKED), Read(note),
                           DialogStep::Check(IDC_PANEL_SORTED, BST_UNCHECKED), Read(note),
                           DialogStep::Press(IDC_PANEL_SORT), Read(note)});
    EXPECT_EQ(held, (std::vector<bool>{true, false, true})) << "checking asks for an order, unchecking drops it";
    // Checking the box and pressing the sort button each ask once; unchecking drops the order
    // without asking.
    EXPECT_EQ(kit.asked, 2);
    EXPECT_EQ(kit.lastMode, 3);
    EXPECT_EQ(pbx::PanelDlgCurrentRecord(), nullptr) << "Cancel freed the order with the run";

    const Outcome out = RunPanel(kKindReport, {DialogStep::Press(IDC_PANEL_SORT), DialogStep::Press(IDC_PANEL_ADD),
                                               DialogStep::Press(IDOK)});
    ASSERT_GT(out.result, 0);
    EXPECT_NE(out.record.sortList, nullptr) << "OK hands the order on";
    // From here the chooser answers Cancel. The first entry noted shows that no list is held, and
    // the second that the box is left unchecked, so the two agree.
    kit.accept = false;
    held.clear();
    RunPanel(kKindReport, {DialogStep::Press(IDC_PANEL_SORT), Read(note), Read([&](HWND d) {
                               held.push_back(IsDlgButtonChecked(d, IDC_PANEL_SORTED) == BST_CHECKED);
                           })});
    EXPECT_EQ(held, (std::vector<bool>{false, false})) << "a cancelled chooser leaves none";
}

}  // namespace
