// The classic handlers of the shared hook on a dialog with the classic
// template's controls: set-up by the dialog's flags, item heights, the
// sharing-violation answer, help by caption, the stored password's
// placeholder and tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "error_report.h"
#include "platform/win_dialogs.h"
#include "document_records.h"
#include "file_dialog_accept.h"
#include "file_dialog_classic.h"
#include "file_dialog_classic_accept.h"
#include "file_dialog_classic_command.h"
#include "file_dialog_classic_lists.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "neighbours.h"
#include "platform/resource_templates.h"
#include "platform/win_dialog_indirect.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "qengine_conn.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

using files::FileDlgRecord;

// Drives the classic file dialog's hook on real dialogs built in memory, without the common dialog
// around them. ClassicFileDialog builds a template with the control numbers the set-up uses and
// passes the test's record through lCustData of an OPENFILENAMEA. ClassicCommands adds the command
// and accept handlers over its own type table, with an open that answers from a prepared list.
// Posted messages wait until a test takes them from the queue, mostly through Pump. Tear-down
// reads the record, so a test calls Close before its record goes. This procedure hands each
// message to the hook and returns the hook's answer.
INT_PTR CALLBACK ClassicProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return static_cast<INT_PTR>(files::FileDlgClassicHook(dialog, message, wParam, lParam));
}

// Controls start visible and enabled, so a test that finds one hidden or disabled knows that the
// hook did it. Only the class, number, height in the dialog and extra style differ between them.
platform::DialogControl Control(const char* cls, int id, int16_t y, uint32_t style = 0) {
    platform::DialogControl c;
    c.className = platform::TemplateRef::Name(cls);
    c.text = platform::TemplateRef::Name("");
    c.id = id;
    c.x = 5;
    c.y = y;
    c.cx = 80;
    c.cy = 12;
    c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
    return c;
}

// Holds one dialog at a time. The encoded template and the OPENFILENAMEA are members, not locals
// of Make, because the dialog receives a pointer to ofn_ that must stay valid after Make returns.
class ClassicFileDialog : public CoreTest {
protected:
    void TearDown() override {
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        // The password test points the current view at a local document, so the pointer is taken
        // back here, also when an assertion ends that test early.
        app::CurrentView().document = nullptr;
        CoreTest::TearDown();
    }
    // The classic controls the set-up reads, with the type list given.
    HWND Make(FileDlgRecord& record, const char* caption = "Open", uint32_t categoryStyle = 0) {
        platform::DialogTemplate t;
        // WS_VISIBLE matters on the dialog itself: IsWindowVisible is false for a child whose
        // parent is hidden, and the visibility checks would then say nothing about the hook.
        t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
        t.cx = 200;
        t.cy = 240;
        t.caption = caption;
        int16_t y = 2;
        // Moves down 14 units per control: the first lands at 16, the second at 30. The braced
        // list is evaluated from left to right, so the order of the controls fixes their places.
        auto next = [&] { return y += 14; };
        t.controls = {Control("COMBOBOX", files::kClassicTypeCombo, next(), CBS_DROPDOWNLIST),
                      Control("COMBOBOX", files::kClassicDriveCombo, next(), CBS_DROPDOWN),
                      Control("COMBOBOX", files::kClassicConnectionCombo, next(), CBS_DROPDOWN),
                      Control("LISTBOX", files::kClassicFileList, next()),
                      Control("LISTBOX", files::kClassicServerList, next()),
                      Control("EDIT", files::kClassicNameEdit, next()),
                      Control("EDIT", files::kClassicTableEdit, next()),
                      Control("STATIC", files::kClassicTypeLabel, next()),
                      Control("BUTTON", files::kClassicConnect, next()),
                      Control("BUTTON", files::kClassicDisconnect, next()),
                      Control("BUTTON", files::kClassicSaveOption, next()),
                      Control("BUTTON", files::kClassicInternet, next()),
                      Control("BUTTON", files::kPasswordCheck, next(), BS_AUTOCHECKBOX),
                      Control("EDIT", files::kPasswordEdit, next()),
                      Control("STATIC", files::kClassicNameLabel, next()),
                      Control("STATIC", files::kClassicFolderText, next()),
                      Control("LISTBOX", files::kClassicScanList, next()),
                      Control("LISTBOX", files::kClassicFolderList, next()),
                      Control("LISTBOX", files::kClassicCategoryList, next(), categoryStyle)};
        stored_ = platform::EncodeDialogTemplate(t);
        ofn_ = OPENFILENAMEA{};
        ofn_.lStructSize = sizeof ofn_;
        // The record travels in lCustData, as it does for a common dialog hook. WM_INITDIALOG gets
        // the address of ofn_ as its lParam, and FileDlgRecordOf finds the record from the window
        // afterwards.
        ofn_.lCustData = reinterpret_cast<LPARAM>(&record);
        dialog = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(stored_.data()), nullptr,
                                            &ClassicProc, reinterpret_cast<LPARAM>(&ofn_));
        return dialog;
    }
    // Before the test's record goes: tear-down reads it.
    void Close() {
        // Clearing the handle lets Close be called again without harm; the tear-down of
        // ClassicCommands does so after tests that already closed their dialog.
        if (dialog) DestroyWindow(dialog);
        dialog = nullptr;
    }
    // What the common dialog would have done by now: the posted messages run.
    void Pump() {
        // Takes messages for any window of this thread and goes on until the queue is empty, so
        // messages posted while others are being dispatched run as well.
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    // Uses the list box messages, so it fits list boxes but not combo boxes. An empty list, or an
    // error count of -1, gives an empty vector.
    std::vector<std::string> Items(int id) const {
        std::vector<std::string> items;
        HWND list = GetDlgItem(dialog, id);
        const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[300] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    // Reads at most 299 characters; a missing control leaves the zeroed buffer and so gives an
    // empty string.
    std::string Text(int id) const {
        char text[300] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    // Depends on the parent's visibility too, which is why the template in Make is created
    // visible.
    bool Visible(int id) const { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

    HWND dialog = nullptr;
    std::vector<uint8_t> stored_;
    OPENFILENAMEA ofn_{};
};

TEST_F(ClassicFileDialog, SetUpFollowsTheDialogFlagsAndTearDownUndoesIt) {
    // One row per flag that changes the set-up, with the state expected of each group of controls.
    // Flag 0x800 closes the most: type and drive boxes disabled and the connection buttons hidden,
    // while the type label stays enabled. With 0x800000 it is the type box and its label that are
    // disabled, and the drive box stays open.
    const struct {
        const char* what;
        uint32_t flags;
        bool typeEnabled, driveEnabled, labelEnabled, internetShown, connectShown;
    } cases[] = {
        {"plain", 0, true, true, true, true, true},
        {"no Internet", 0x400, true, true, true, false, true},
        {"no Internet either", 0x1000000, true, true, true, false, true},
        {"type fixed", 0x800, false, false, true, true, false},
        {"no live connections", 0x800000, false, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files::FileDlgLocation location{};
        // The location's text names a type; the box is still empty at this point, so there is no
        // entry that it could select.
        std::snprintf(location.text, sizeof location.text, "%s", "Tables");
        FileDlgRecord record;
        record.flags = c.flags;
        record.location = &location;
        ASSERT_NE(Make(record), nullptr);
        EXPECT_EQ(files::FileDlgRecordOf(dialog), &record);
        EXPECT_EQ(record.dialog, dialog);
        // The set-up allocates this block and the tear-down frees it and clears the handle, which
        // is checked after Close.
        EXPECT_NE(record.pendingPath, nullptr);
        EXPECT_EQ(Enabled(files::kClassicTypeCombo), c.typeEnabled);
        EXPECT_EQ(Enabled(files::kClassicDriveCombo), c.driveEnabled);
        EXPECT_EQ(Enabled(files::kClassicTypeLabel), c.labelEnabled);
        EXPECT_EQ(Visible(files::kClassicInternet), c.internetShown);
        // The three buttons are shown or hidden together, so one expectation serves them.
        for (int id : {files::kClassicConnect, files::kClassicDisconnect, files::kClassicSaveOption})
            EXPECT_EQ(Visible(id), c.connectShown) << id;
        EXPECT_EQ(Enabled(files::kClassicFileList), c.flags != 0x800) << "a fixed type closes the lists";
        // The password box takes 16 characters and the two name boxes 260, which leaves room for
        // the terminating zero in the 261-byte name buffers used with this dialog.
        EXPECT_EQ(SendDlgItemMessageA(dialog, files::kPasswordEdit, EM_GETLIMITTEXT, 0, 0), 16);
        EXPECT_EQ(SendDlgItemMessageA(dialog, files::kClassicNameEdit, EM_GETLIMITTEXT, 0, 0), 260);
        EXPECT_EQ(SendDlgItemMessageA(dialog, files::kClassicTableEdit, EM_GETLIMITTEXT, 0, 0), 260);
        Close();
        EXPECT_EQ(record.pendingPath, nullptr) << "freed at tear-down";
        // record.dialog still holds the old handle, so this asks whether a destroyed window still
        // leads to the record.
        EXPECT_EQ(files::FileDlgRecordOf(record.dialog), nullptr);
    }
    // The locate-document caption hides the Internet button whatever the flags.
    FileDlgRecord record;
    // The caption is compared as loaded text, so the test takes it from the language bundle and
    // does not spell it out.
    ASSERT_NE(Make(record, app::UtilLoadText(IDS_LOCATE_DOCUMENT_TITLE).c_str()), nullptr);
    EXPECT_FALSE(Visible(files::kClassicInternet));
    Close();
}

TEST_F(ClassicFileDialog, AFixedTypeIsChosenFromTheList) {
    files::FileDlgLocation location{};
    // With a fixed type, this text decides the entry to choose: the third one added below, so
    // index 2 is expected.
    std::snprintf(location.text, sizeof location.text, "%s", "Paradox tables");
    FileDlgRecord record;
    record.flags = 0x800;
    record.location = &location;
    // Build the dialog, fill the list, and run the set-up again as the
    // common dialog would once its list is filled.
    ASSERT_NE(Make(record), nullptr);
    // The box can be filled only once the dialog exists, after the first set-up has already run on
    // an empty box. That is why the set-up is run again.
    for (const char* type : {"Documents", "Tables", "Paradox tables"})
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    // The first set-up is undone before the second, so its allocated path and control procedures
    // are not set up twice over.
    files::FileDlgClassicDestroy(&record);
    files::FileDlgClassicInit(dialog, &ofn_);
    EXPECT_EQ(SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(Enabled(files::kClassicTypeCombo));
    Close();
}

TEST_F(ClassicFileDialog, AFixedTypeShowsItsLocationsConnection) {
    EngineConnectionRecord sales{};
    std::snprintf(sales.name, sizeof sales.name, "%s", "Sales on the server");
    // Zero-based in the connection record, while the box item keeps the index plus one: 2 here
    // becomes 3 in the item below.
    sales.typeIndex = 2;
    files::FileDlgLocation location{};
    location.tableSpec.connection = &sales;
    FileDlgRecord record;
    record.flags = 0x800;
    record.location = &location;
    ASSERT_NE(Make(record), nullptr);
    HWND drives = GetDlgItem(dialog, files::kClassicDriveCombo);
    // The count comes first, because the item data read below belongs to entry 0.
    ASSERT_EQ(SendMessageA(drives, CB_GETCOUNT, 0, 0), 1) << "added, the box had none";
    EXPECT_EQ(SendMessageA(drives, CB_GETCURSEL, 0, 0), 0);
    const auto* item = reinterpret_cast<const files::ClassicConnectionItem*>(SendMessageA(drives, CB_GETITEMDATA, 0, 0));
    // The item data is a bare pointer, so the dialog's own check confirms that it is one of its
    // items before it is read.
    ASSERT_TRUE(files::FileDlgClassicOwnsItem(item));
    EXPECT_EQ(item->connection, &sales);
    EXPECT_EQ(item->typeIndexPlusOne, 3);
    EXPECT_FALSE(Enabled(files::kClassicDriveCombo)) << "and it cannot be changed";
    Close();
}

TEST_F(ClassicFileDialog, ListsAreNeverLowerThanSixteenPixelsAndOtherItemsAreLeftAlone) {
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    for (int id : {files::kClassicServerList, files::kClassicFileList, files::kClassicConnectionCombo,
                   files::kClassicTypeCombo, files::kClassicDriveCombo}) {
        // The height starts at zero, so reaching 16 proves that the hook filled it in.
        MEASUREITEMSTRUCT measure{};
        measure.CtlID = static_cast<UINT>(id);
        EXPECT_TRUE(files::FileDlgClassicHook(dialog, WM_MEASUREITEM, static_cast<WPARAM>(id),
                                              reinterpret_cast<LPARAM>(&measure)))
            << id;
        EXPECT_GE(measure.itemHeight, 16u) << id;
    }
    // The category list and a number that no control has: the hook returns false and leaves the
    // zero height alone, so the default handling can decide.
    for (int id : {files::kClassicCategoryList, 4711}) {
        MEASUREITEMSTRUCT measure{};
        EXPECT_FALSE(files::FileDlgClassicHook(dialog, WM_MEASUREITEM, static_cast<WPARAM>(id),
                                               reinterpret_cast<LPARAM>(&measure)))
            << id;
        EXPECT_EQ(measure.itemHeight, 0u);
    }
    Close();
}

TEST_F(ClassicFileDialog, HelpComesByCaption) {
    // Each caption leads to its own help context. Caption 0 marks the row with an unknown caption,
    // which is still answered but with context 0.
    const struct {
        int caption;
        LONG_PTR context;
    } cases[] = {{IDS_STARTUP_NEW_CAPTION, 333333}, {IDS_FDLG_OPEN_VIEW_TITLE, 333342}, {IDS_OPEN_TITLE, 32692},
                 {IDS_LOCATE_DOCUMENT_TITLE, 333335}, {0, 0}};
    for (const auto& c : cases) {
        FileDlgRecord record;
        ASSERT_NE(Make(record, c.caption ? app::UtilLoadText(c.caption).c_str() : "Somewhere else"), nullptr);
        // The hook's return value only says that the message was handled. The context itself
        // travels in DWLP_MSGRESULT, the way a dialog procedure gives back a message result.
        EXPECT_EQ(files::FileDlgClassicHook(dialog, files::kMsgHelpContext, 0, 0), 1u);
        EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_MSGRESULT), c.context) << c.caption;
        Close();
    }
}

TEST_F(ClassicFileDialog, ASharingViolationPassesForQuietDialogsAndDataSourceTypes) {
    EXPECT_EQ(files::FileDlgShareViolation(nullptr, false), 2u) << "no record: no warning";
    // Answer 2 lets the name pass and 0 leaves the warning to the system. Flag 0x80000 passes a
    // plain file type, 0x4000 does so only for the classic dialog, and a data source type passes
    // in both kinds of dialog.
    const struct {
        uint32_t flags;
        uint32_t kind;  // of the chosen type-list entry
        bool explorer;
        UINT_PTR answer;
    } cases[] = {
        {0, files::kTypeFileEntry, false, 0},    {0x80000, files::kTypeFileEntry, false, 2},
        {0x4000, files::kTypeFileEntry, false, 2}, {0x4000, files::kTypeFileEntry, true, 0},
        {0, files::kTypeDataSource, false, 2},   {0, files::kTypeDataSource, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.kind));
        FileDlgRecord record;
        record.flags = c.flags;
        ASSERT_NE(Make(record), nullptr);
        // The selected position of the box is the index into the record's type list, so the box
        // needs one selected entry to match the list's single one.
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tables"));
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_SETCURSEL, 0, 0);
        record.typeList = {{c.kind, 0, 0}};
        EXPECT_EQ(files::FileDlgShareViolation(&record, c.explorer), c.answer);
        // The name is passed on by a posted message, not a direct call. Looking for just that
        // message, and removing it, shows whether it was posted without running its handler.
        MSG posted{};
        const bool accepted = PeekMessageA(&posted, dialog, files::FileDlgFileNameOkMessage(),
                                           files::FileDlgFileNameOkMessage(), PM_REMOVE) != 0;
        EXPECT_EQ(accepted, c.answer == 2) << "the name goes on to the name check";
        Close();
    }
}

TEST_F(ClassicFileDialog, TheStoredPasswordShowsAsAPlaceholderOfItsLength) {
    DocumentRecord doc{};
    // Five stored bytes give five question marks. The bytes differ from a question mark, so a copy
    // of them in the edit box would fail the comparison.
    doc.passwordLength = 5;
    for (uint8_t& b : doc.password) b = 0x41;
    app::CurrentView().document = &doc;
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    char text[32] = {};
    GetDlgItemTextA(dialog, files::kPasswordEdit, text, sizeof text);
    EXPECT_STREQ(text, "?????") << "never the password";
    EXPECT_EQ(IsDlgButtonChecked(dialog, files::kPasswordCheck), BST_CHECKED);
    // Filling in the placeholder does not count as an edit. The control's modify flag is what
    // tells a password typed by the user from the placeholder.
    EXPECT_FALSE(files::FileDlgPasswordTouched(dialog));
    SendDlgItemMessageA(dialog, files::kPasswordEdit, EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(files::FileDlgPasswordTouched(dialog));
    Close();

    // The same record serves a second dialog once the first is closed. A length of zero means no
    // password, though the bytes are still there: the box is empty and unticked.
    doc.passwordLength = 0;
    ASSERT_NE(Make(record), nullptr);
    GetDlgItemTextA(dialog, files::kPasswordEdit, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(IsDlgButtonChecked(dialog, files::kPasswordCheck), BST_UNCHECKED);
    Close();
}


TEST(ClassicNameLabel, FollowsWhatTheTypeNamesAndTheDialogFlags) {
    // Bit 0x2 outweighs 0x1: 0x3 gives 55660, like 0x2 alone. The dialog flags shift the label
    // within these rows: 0x8000000 adds 8, so 55658 becomes 55666, and 0x1000000 or 0x2000000 adds
    // 12, so 55659 becomes 55671. With 0x9000000 both kinds are set and the shift by 8 wins.
    const struct {
        int32_t naming;  // -1: no data-source type chosen
        uint32_t flags;
        int label;
    } cases[] = {
        {-1, 0, 55660},         {0, 0, 55660},           {0x2, 0, 55660},          {0x3, 0, 55660},
        {0x1, 0, 55658},        {0x4, 0, 55659},         {0x8, 0, 55661},          {0x1, 0x8000000, 55666},
        {0x4, 0x1000000, 55671}, {0x8, 0x2000000, 55673}, {-1, 0x8000000, 55668},  {0x1, 0x9000000, 55666},
        {0x2, 0x2000000, 55672}, {0x8, 0x8000000, 55669},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::FileDlgClassicNameLabel(c.naming, c.flags), c.label) << c.naming << " " << c.flags;
}

// A type list of one plain file type and one data-source type.
struct TwoTypes {
    // The record gets pointers into this struct, so it must live as long as the record's dialog;
    // the tests declare it before the record.
    DataSourceTypeRecord types[1]{};
    char extension[8] = "xdb";
    // The naming bits go into the type's kind flags. Entry 0 of the list is then a plain document
    // type and entry 1 the data source type at index 0 of the table, so a box needs two texts in
    // that order.
    void Into(FileDlgRecord& record, uint32_t naming) {
        types[0].kindFlags = naming;
        types[0].extensions = extension;
        record.typeTable = types;
        record.typeTableSize = 1;
        record.typeList = {{files::kTypeFileEntry, 0, files::kFamilyDocument}, {files::kTypeDataSource, 0, 0}};
    }
};

TEST_F(ClassicFileDialog, ARefilledListNamesWhatTheChosenTypeHolds) {
    TwoTypes types;
    FileDlgRecord record;
    types.Into(record, 0x1);
    ASSERT_NE(Make(record), nullptr);
    for (const char* type : {"Documents", "Servers"})
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    // Entry 1 is the data source type with naming bit 0x1, hence 55658. Entry 0 is a plain file
    // type and falls back to 55660.
    const struct {
        int chosen;
        int label;
    } cases[] = {{1, 55658}, {0, 55660}};
    for (const auto& c : cases) {
        // CB_SETCURSEL sends no notification, so the label cannot follow the choice by itself.
        // Emptying the file list sets off the refresh, which is posted and runs in Pump.
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_SETCURSEL, static_cast<WPARAM>(c.chosen), 0);
        SendDlgItemMessageA(dialog, files::kClassicFileList, LB_RESETCONTENT, 0, 0);
        Pump();
        EXPECT_EQ(Text(files::kClassicNameLabel), app::UtilLoadText(c.label)) << c.chosen;
    }
    Close();
}

TEST_F(ClassicFileDialog, DatabaseFilesOfTheFolderAreListedMarkedAndTheOpenOneChosen) {
    const std::filesystem::path folder = std::filesystem::path(root_) / "Databases";
    std::filesystem::create_directories(folder);
    // Two databases with the extension in different case and one file of another type. Together
    // with the folder made next, whose name ends in the same extension, they show what the scan
    // must leave out.
    for (const char* name : {"SALES.XDB", "stock.xdb", "notes.txt"}) std::ofstream(folder / name) << "x";
    std::filesystem::create_directories(folder / "archive.xdb");
    const std::filesystem::path before = std::filesystem::current_path();
    // The scan reads the current folder, so it is changed before the dialog exists and put back at
    // the end of the test.
    std::filesystem::current_path(folder);

    TwoTypes types;
    FileDlgRecord record;
    types.Into(record, 0x4);
    // The open database is named before the dialog is made and before the list is scanned, so the
    // scan can mark and select its entry.
    files::FileDlgClassicSetOpenDatabase("stock.xdb", true);
    ASSERT_NE(Make(record), nullptr);
    for (const char* type : {"Documents", "Databases"})
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_SETCURSEL, 1, 0);
    HWND list = GetDlgItem(dialog, files::kClassicFileList);
    // The reset only queues the scan. The entry added next is therefore in the list by the time
    // Pump lets the scan run, as with a common dialog that fills its own list.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // The common dialog lists the folder's files itself; its own entry stays single.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("sales.xdb"));
    Pump();
    // Sorted because the order in which a folder yields its files is not fixed.
    auto items = Items(files::kClassicFileList);
    std::sort(items.begin(), items.end());
    // SALES.XDB on disk and sales.xdb in the list differ only in case and count as one entry,
    // which keeps the common dialog's spelling and gets no marker. Only the open database is added
    // with one.
    EXPECT_EQ(items, (std::vector<std::string>{"sales.xdb", std::string("stock.xdb") + files::kMarkDatabaseOpen}));
    const LRESULT chosen = SendMessageA(list, LB_GETCURSEL, 0, 0);
    ASSERT_GE(chosen, 0);
    char text[64] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text), std::string("stock.xdb") + files::kMarkDatabaseOpen);
    // The list keeps the index of the open database in this property, so it must agree with the
    // selection.
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(list, app::PropName(1))), chosen);
    const std::string shown = Text(files::kClassicFolderText);
    // Ten characters are the backslash and stock.xdb. The size is checked first because a shorter
    // text would make the start of the substring wrap around.
    EXPECT_GE(shown.size(), 10u);
    EXPECT_EQ(shown.substr(shown.size() - 10), "\\stock.xdb") << shown;
    // The whole path is shown in lower case, folders included, and not just the file name.
    EXPECT_EQ(shown, [&] {
        std::string lower = shown;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return lower;
    }());
    EXPECT_EQ(Items(files::kClassicScanList).size(), 2u) << "the files found, folders and other types left out";

    // Lparam 0 takes the scanned files out again.
    PostMessageA(list, files::kMsgClassicListFilled, 1, 0);
    Pump();
    EXPECT_TRUE(Items(files::kClassicFileList).empty());
    EXPECT_TRUE(Items(files::kClassicScanList).empty());
    Close();
    // The current folder belongs to the whole process, so later tests would otherwise run in this
    // one.
    std::filesystem::current_path(before);
}

TEST_F(ClassicFileDialog, TheListProceduresComeAndGoWithTheDialog) {
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    HWND list = GetDlgItem(dialog, files::kClassicFileList);
    HWND combo = GetDlgItem(dialog, files::kClassicDriveCombo);
    // Both procedures are noted while the dialog's own are in place, so the later checks can tell
    // that they were replaced.
    const LONG_PTR listProc = GetWindowLongPtrA(list, GWLP_WNDPROC);
    const LONG_PTR comboProc = GetWindowLongPtrA(combo, GWLP_WNDPROC);
    ASSERT_NE(GetPropA(list, app::PropName(2)), nullptr);
    ASSERT_NE(GetPropA(combo, app::PropName(2)), nullptr);
    // The property holds the procedure that was there before. It must differ from the current one,
    // or passing a message on would lead back to the same procedure.
    EXPECT_NE(reinterpret_cast<LONG_PTR>(GetPropA(list, app::PropName(2))), listProc);
    // The lists still work as lists through the procedures.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a.dbf"));
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
    // The tear-down is called directly while the windows still exist; after Close there would be
    // no control left to ask for its procedure.
    files::FileDlgClassicDestroy(&record);
    EXPECT_NE(GetWindowLongPtrA(list, GWLP_WNDPROC), listProc) << "the previous procedure is back";
    EXPECT_NE(GetWindowLongPtrA(combo, GWLP_WNDPROC), comboProc);
    EXPECT_EQ(GetPropA(list, app::PropName(2)), nullptr);
    Close();
}

TEST_F(ClassicFileDialog, TheChosenConnectionIsChosenAgainOnActivation) {
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    HWND combo = GetDlgItem(dialog, files::kClassicDriveCombo);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a:"));
    EngineConnectionRecord sales{};
    std::snprintf(sales.name, sizeof sales.name, "%s", "Sales");
    // Returns the position the item got in the box. It is kept in a variable because the test must
    // not assume on which side of the drive entry it lands.
    const int at = files::FileDlgClassicAddConnection(combo, &sales, 0);
    ASSERT_GE(at, 0);

    // A drive chosen: nothing is remembered.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at == 0 ? 1 : 0), 0);
    files::FileDlgClassicHook(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetPropA(combo, app::PropName(0)), nullptr);

    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    files::FileDlgClassicHook(dialog, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(GetPropA(combo, app::PropName(0)), nullptr) << "only activation counts";
    files::FileDlgClassicHook(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    // Stored as the position plus one, so that a missing property, which reads as zero, is not
    // mistaken for a choice of entry 0.
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(combo, app::PropName(0))), at + 1);
    // The common dialog refreshes the box; the posted choice restores it.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at == 0 ? 1 : 0), 0);
    Pump();
    // The choice was changed after the activation, so only the message posted by the activation
    // can have brought the connection back.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), at);

    // Message 1926 remembers a choice too; a deleted connection item is freed.
    SendMessageA(combo, files::kMsgClassicRememberChoice, 4, 0);
    // The message carries a zero-based position and the property keeps it plus one: 4 becomes 5.
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(combo, app::PropName(0))), 5);
    SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
    // Of the two entries only the drive is left. The item data of the deleted one belonged to the
    // dialog, so deleting the entry is also the moment to free it.
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1);
    Close();
}

void RecordPainter(HWND, const DRAWITEMSTRUCT* item);
// Kept outside the test because the painter is installed as a plain function pointer and cannot
// capture anything.
std::vector<UINT> painted;
void RecordPainter(HWND, const DRAWITEMSTRUCT* item) { painted.push_back(item->CtlID); }

TEST_F(ClassicFileDialog, MarkedDatabaseItemsAreDrawnHereAndOthersLeftToTheirPainters) {
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    // Cleared first, since the vector outlives a single run of the test.
    painted.clear();
    files::FileDlgClassicCalls().drawListItem = &RecordPainter;
    // Both lists get an unmarked and a marked entry; the expected painter depends on the list as
    // well as on the marker.
    for (int id : {files::kClassicFileList, files::kClassicServerList}) {
        SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("plain"));
        SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>((std::string("Stock.xdb") + files::kMarkDatabaseClosed).c_str()));
    }
    HDC screen = GetDC(nullptr);
    // Drawing goes to a bitmap in memory, so that single pixels can be read back whatever is on
    // the screen.
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 200, 20);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 200, 20};
    // Black to begin with, so a pixel found in the window colour was painted by the hook and is
    // not left over.
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Builds the draw request for one item and gives it straight to the hook. The result tells
    // whether the hook took the drawing or left it to the system.
    auto draw = [&](int id, UINT item) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_LISTBOX;
        d.CtlID = static_cast<UINT>(id);
        d.itemID = item;
        d.hwndItem = GetDlgItem(dialog, id);
        d.hDC = dc;
        d.rcItem = {0, 0, 200, 20};
        return files::FileDlgClassicHook(dialog, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&d));
    };
    // Items are kept sorted or in order; find each by its text.
    auto indexOf = [&](int id, const std::string& text) {
        // A start of -1 searches from the top. The whole text has to match, marker included, so
        // the plain and marked entries cannot be confused.
        return static_cast<UINT>(SendDlgItemMessageA(dialog, id, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(text.c_str())));
    };
    const std::string marked = std::string("Stock.xdb") + files::kMarkDatabaseClosed;
    EXPECT_FALSE(draw(files::kClassicFileList, indexOf(files::kClassicFileList, "plain"))) << "the system draws it";
    EXPECT_TRUE(painted.empty());
    // In the server list even an unmarked entry goes to the installed painter, unlike in the file
    // list.
    EXPECT_TRUE(draw(files::kClassicServerList, indexOf(files::kClassicServerList, "plain")));
    EXPECT_EQ(painted, (std::vector<UINT>{files::kClassicServerList}));
    // The category list is empty here; its items go to the painter without a look at their text,
    // so the request is still handled.
    EXPECT_TRUE(draw(files::kClassicCategoryList, 0));
    EXPECT_EQ(painted.size(), 2u);

    char folder[300] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    // Counts the starts of path parts: /tmp/work has two, so the indent below is 4 * 2 = 8 pixels.
    // A drive letter counts once as a part and once more for the colon: C:\data gives 2 + 1 = 3,
    // an indent of 12.
    int depth = 0;
    for (const char* p = folder; *p; ++p)
        if ((*p != '\\' && *p != '/') && (p == folder || p[-1] == '\\' || p[-1] == '/')) ++depth;
    if (folder[1] == ':') ++depth;
    EXPECT_TRUE(draw(files::kClassicFileList, indexOf(files::kClassicFileList, marked)));
    EXPECT_EQ(painted.size(), 2u) << "marked items never go to the kit's painter";
    // The item is filled in the window colour; the bitmap starts after the
    // folder's indent with its key colour left out.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const int indent = 4 * depth;
    // Nothing before the indent and the bitmap's two key-coloured columns;
    // then its dark edge; the text only after the 16-pixel bitmap and a gap.
    for (int x = 0; x < indent + 2; ++x) EXPECT_EQ(GetPixel(dc, x, 10), window) << x;
    // The first column of the bitmap that is not in its key colour; finding it here fixes the
    // horizontal position of the bitmap.
    EXPECT_EQ(GetPixel(dc, indent + 2, 10), RGB(64, 64, 64));
    // The bitmap is 16 pixels wide and the text begins 20 pixels after the indent, so the four
    // columns between them stay empty over the full height.
    for (int y = 0; y < 20; ++y)
        for (int x = indent + 16; x < indent + 20; ++x) EXPECT_EQ(GetPixel(dc, x, y), window) << x << "," << y;
    // Any pixel unlike the background counts as text, so the check does not depend on a font or on
    // the exact shape of the letters.
    bool text = false;
    for (int y = 0; y < 20 && !text; ++y)
        for (int x = indent + 20; x < 200 && !text; ++x) text = GetPixel(dc, x, y) != window;
    EXPECT_TRUE(text) << "the name follows the bitmap";
    for (int x = 0; x < 200; ++x) EXPECT_NE(GetPixel(dc, x, 10), RGB(248, 0, 248)) << x;
    // The painter is removed again so that dialogs of later tests do not report to it.
    files::FileDlgClassicCalls().drawListItem = nullptr;
    // The bitmap has to leave the device context before it can be deleted, so the old one is
    // selected back first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    Close();
}

TEST_F(ClassicFileDialog, AServerInTheFolderListIsTakenAsADrive) {
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    char buffer[64] = {};
    EXPECT_FALSE(files::FileDlgDirSelect(dialog, buffer, sizeof buffer, files::kClassicFolderList)) << "nothing chosen";
    // The bracket and dash form is how a directory list box writes a drive. A server written that
    // way is read as a drive of its name, so the result ends in a colon.
    SendDlgItemMessageA(dialog, files::kClassicFolderList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[-sales-]"));
    SendDlgItemMessageA(dialog, files::kClassicFolderList, LB_SETCURSEL, 0, 0);
    EXPECT_TRUE(files::FileDlgDirSelect(dialog, buffer, sizeof buffer, files::kClassicFolderList));
    EXPECT_STREQ(buffer, "sales:");
    char small[4] = {};
    // sales: needs seven bytes with its terminator and the buffer has four. The call reports
    // failure and does not hand back a shortened name.
    EXPECT_FALSE(files::FileDlgDirSelect(dialog, small, sizeof small, files::kClassicFolderList)) << "does not fit";

    // Forgetting the server choice: both boxes, and the pending name.
    auto* pending = static_cast<char*>(GlobalLock(record.pendingPath));
    std::snprintf(pending, 261, "%s", "SALES");
    GlobalUnlock(record.pendingPath);
    files::FileDlgClassicResetServerState(&record);
    for (int id : {files::kClassicServerList, files::kClassicConnectionCombo})
        EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(GetDlgItem(dialog, id), app::PropName(0))), -1) << id;
    pending = static_cast<char*>(GlobalLock(record.pendingPath));
    EXPECT_STREQ(pending, "");
    GlobalUnlock(record.pendingPath);
    Close();
}

// The engine's answers to the opens of accepted names, and the names asked.
struct ClassicOpens {
    // Results are used up in the order of the calls, and names records each call, including those
    // beyond the end of the list.
    std::vector<int> results;
    std::vector<std::string> names;
};
ClassicOpens& Opens() {
    static ClassicOpens opens;
    return opens;
}
// Fills in the name and the zero-based type index, as the selector is one-based, but opens no
// table. It takes the place of the real open in the accept calls.
int FakeOpen(const char* name, int selector, EngineConnectionRecord**, OpenParameterBlock*, schema::ATableSpec* tableSpec, int) {
    ClassicOpens& opens = Opens();
    // Taken before the name is added, so the first call reads result 0. A call beyond the prepared
    // results gets -1, which makes an unexpected open fail.
    const size_t call = opens.names.size();
    opens.names.push_back(name);
    std::snprintf(tableSpec->name, sizeof tableSpec->name, "%s", name);
    tableSpec->typeIndex = selector - 1;
    return call < opens.results.size() ? opens.results[call] : -1;
}

// The classic dialog with its command and accept handlers installed, over
// a type table of the test's own.
class ClassicCommands : public ClassicFileDialog {
protected:
    // The call tables and the engine link are saved before anything is changed, so TearDown can
    // put them back. The prepared open goes in after the handlers are installed, so that the
    // installation cannot replace it.
    void SetUp() override {
        ClassicFileDialog::SetUp();
        callsBefore_ = files::FileDlgClassicCalls();
        acceptBefore_ = files::FileDlgAcceptCalls();
        textBefore_ = files::FileDlgClassicAcceptCalls();
        engineBefore_ = app::Engine();
        files::FileDlgInstallClassicHandlers();
        files::FileDlgAcceptCalls().makePath = FakeOpen;
        Opens() = ClassicOpens{};
        // The engine link keeps a pointer into this vector, so its size must not change after
        // set-up. Type 0 stays blank; types 1 to 3 are a server, dBASE files and delimited text,
        // in the order MakeWith lists them.
        types_.assign(4, DataSourceTypeRecord{});
        std::snprintf(types_[1].displayName, sizeof types_[1].displayName, "%s", "Server");
        types_[1].kindFlags = 0x1;  // a server must be chosen
        types_[1].typeCode = 200;
        types_[2].kindFlags = 0;    // plain files
        types_[2].typeCode = 7;  // dBASE IV, the type of ".dbf"
        std::snprintf(types_[2].inlineExtension, sizeof types_[2].inlineExtension, "%s", "dbf");
        types_[3].textFileKind = 2;  // delimited text
        types_[3].typeCode = 4;
        std::snprintf(types_[3].inlineExtension, sizeof types_[3].inlineExtension, "%s", "txt");
        app::Engine().types = types_.data();
        app::Engine().typeCount = static_cast<uint32_t>(types_.size());
        AnswerMessages();
    }
    // The messages of the dialog are acknowledged as the user would.
    void AnswerMessages() {
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Key(VK_RETURN)});
    }
    void TearDown() override {
        // The dialog goes first, while the handlers and the types it was made with are still in
        // place.
        Close();
        files::FileDlgClassicCalls() = callsBefore_;
        files::FileDlgAcceptCalls() = acceptBefore_;
        files::FileDlgClassicAcceptCalls() = textBefore_;
        app::Engine() = engineBefore_;
        platform::ClearDialogAnswers();
        ClassicFileDialog::TearDown();
    }
    // The record over the test's types with one type-list entry per type
    // (entry 0 by extension) and the dialog, the entry `chosen` selected.
    HWND MakeWith(FileDlgRecord& record, int chosen, uint32_t categoryStyle = 0) {
        // The record's type table and type list are complete before Make, because the set-up of
        // the dialog may already read them.
        record.typeTable = types_.data();
        record.typeTableSize = static_cast<uint32_t>(types_.size());
        // Position in this list equals position in the type box filled below, and entries 1 to 3
        // also carry the type index of the same number.
        record.typeList = {{files::kTypeByExtension, 0, 0},
                           {files::kTypeDataSource, 1, 0},
                           {files::kTypeDataSource, 2, 0},
                           {files::kTypeDataSource, 3, 0}};
        // The accepted name is read from this buffer, which the tests fill themselves since there
        // is no common dialog to do it.
        record.ofn.lpstrFile = file_;
        record.ofn.nMaxFile = sizeof file_;
        if (!Make(record, "Open", categoryStyle)) return nullptr;
        for (const char* text : {"All", "Server", "dBASE", "Text"})
            SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        ChooseType(chosen);
        return dialog;
    }
    void ChooseType(int at) {
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        // Sent by hand because CB_SETCURSEL does not notify the parent, and the handlers react to
        // the notification.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(files::kClassicTypeCombo, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, files::kClassicTypeCombo)));
    }
    // OK as the button sends it when clicked or when Enter presses it: the
    // button's window comes with the command (a stand-in window here).
    void PressOk() {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, files::kClassicConnect)));
    }
    std::vector<int> ShownIds() const {
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        return ids;
    }
    // Takes the dialog's queued commands until it finds the one with number 3 and notification 1.
    // Commands before it are dropped, and so are all of them when it is absent.
    bool EndPosted() {
        MSG message{};
        while (PeekMessageA(&message, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (message.wParam == MAKEWPARAM(3, 1)) return true;
        return false;
    }

    std::vector<DataSourceTypeRecord> types_;
    char file_[261] = {};
    files::ClassicCalls callsBefore_;
    files::AcceptCalls acceptBefore_{};
    files::ClassicAcceptCalls textBefore_;
    app::EngineLink engineBefore_;
};

TEST_F(ClassicCommands, AServerTypeAsksForAServerAndAnEntryBeforeOk) {
    FileDlgRecord record;
    ASSERT_NE(MakeWith(record, 1), nullptr);
    EXPECT_TRUE(Visible(files::kClassicConnectionCombo)) << "a server type shows the server controls";
    EXPECT_FALSE(Visible(files::kClassicDriveCombo));
    EXPECT_FALSE(Visible(files::kClassicFileList));
    HWND servers = GetDlgItem(dialog, files::kClassicConnectionCombo);
    SendMessageA(servers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
    SetDlgItemTextA(dialog, files::kClassicNameEdit, "orders");

    // The name is already filled in, so the missing server is what stops this one.
    PressOk();
    EXPECT_EQ(ShownIds(), std::vector<int>{IDS_MSG_CHOOSE_SERVER}) << "no server chosen";
    shown.clear();
    SendMessageA(servers, CB_SETCURSEL, 0, 0);
    PressOk();
    EXPECT_EQ(ShownIds(), std::vector<int>{IDS_MSG_CHOOSE_SERVER_ENTRY}) << "a server without entries";
    // Both refusals happen before an open is tried.
    EXPECT_TRUE(Opens().names.empty());
    Close();
}

// What the Options button asked of the dialog kit.
struct OptionsKit : app::DialogKitServices {
    // Notes the type index it is called with, so the test can see which method was used and for
    // which type.
    int SaveOptionsRun(int typeIndex) override {
        asked.push_back("dBASE " + std::to_string(typeIndex));
        return 1;
    }
    int ParadoxSaveOptions(int typeIndex) override {
        asked.push_back("Paradox " + std::to_string(typeIndex));
        return 1;
    }
    std::vector<std::string> asked;
};

// The Options button asks the chosen type's own options by its code: the
// dBASE codes 1 and 7, Paradox 2; other types and entries have none.
TEST_F(ClassicCommands, OptionsAskTheChosenTypesSaveOptions) {
    OptionsKit kit;
    // Only the dialogs entry of the copy is replaced. The saved set goes back at the end because
    // kit is a local of this test.
    const app::Neighbours before = app::Neighbour();
    app::Neighbours n = before;
    n.dialogs = &kit;
    app::InstallNeighbours(n);
    struct Case {
        int entry;
        uint32_t code;
        const char* asked;  // null: nothing
    };
    // The last row has the by-extension entry chosen while type 2 carries code 7: without a type
    // of its own, the entry asks nothing.
    for (const Case c : {Case{2, 7, "dBASE 2"}, Case{2, 1, "dBASE 2"}, Case{3, 2, "Paradox 3"}, Case{3, 4, nullptr},
                         Case{3, 16, nullptr}, Case{0, 7, nullptr}}) {
        types_[static_cast<size_t>(c.entry ? c.entry : 2)].typeCode = c.code;
        FileDlgRecord record;
        ASSERT_NE(MakeWith(record, c.entry), nullptr);
        kit.asked.clear();
        // The same control number with another notification, to show that the handler looks at the
        // notification as well.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(files::kClassicOptions, BN_SETFOCUS), 0);
        EXPECT_TRUE(kit.asked.empty()) << "only a click asks";
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(files::kClassicOptions, BN_CLICKED), 0);
        EXPECT_EQ(kit.asked, c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{})
            << "entry " << c.entry << " code " << c.code;
        Close();
    }
    app::InstallNeighbours(before);
}

TEST_F(ClassicCommands, EnterOnADroppedBoxOnlyClosesIt) {
    FileDlgRecord record;
    ASSERT_NE(MakeWith(record, 1), nullptr);
    HWND servers = GetDlgItem(dialog, files::kClassicConnectionCombo);
    SendMessageA(servers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
    SendMessageA(servers, CB_SETCURSEL, 0, 0);
    // With a server chosen but no entry, OK would bring up the message about the missing entry.
    // That none is shown proves that Enter stopped at closing the list.
    SendMessageA(servers, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageA(servers, CB_GETDROPPEDSTATE, 0, 0));
    PressOk();
    EXPECT_FALSE(SendMessageA(servers, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(shown.empty()) << "nothing checked yet";
    Close();
}

TEST_F(ClassicCommands, DisconnectingTheStartingConnectionForgetsItAndItsPassword) {
    EngineConnectionRecord connection{};
    std::snprintf(connection.name, sizeof connection.name, "%s", "SALES");
    std::snprintf(connection.password, sizeof connection.password, "%s", "secret");
    connection.typeIndex = 2;
    FileDlgRecord record;
    // Set before the dialog is made: this is the starting connection, which the disconnect must
    // clear from the record.
    record.connection = &connection;
    ASSERT_NE(MakeWith(record, 2), nullptr);
    HWND drives = GetDlgItem(dialog, files::kClassicDriveCombo);
    SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("/"));
    const int at = files::FileDlgClassicAddConnection(drives, &connection, 2);
    ASSERT_GE(at, 0);
    SendMessageA(drives, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // Enabled by hand, so that finding it disabled afterwards is the work of the disconnect.
    EnableWindow(GetDlgItem(dialog, files::kClassicDisconnect), TRUE);

    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(files::kClassicDisconnect, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, files::kClassicDisconnect)));
    EXPECT_EQ(record.connection, nullptr);
    // The full array is compared with zeros, not just its first character; a password cut off by a
    // single zero would fail.
    EXPECT_EQ(std::string(connection.password, sizeof connection.password), std::string(sizeof connection.password, '\0'));
    EXPECT_EQ(SendMessageA(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("SALES")), CB_ERR);
    EXPECT_EQ(Text(files::kClassicDriveCombo), "/") << "back to the file system";
    EXPECT_FALSE(Enabled(files::kClassicDisconnect));
    Close();
}

TEST_F(ClassicCommands, TheOpenDatabaseCarriesTheOpenMarker) {
    FileDlgRecord record;
    ASSERT_NE(MakeWith(record, 2), nullptr);
    HWND list = GetDlgItem(dialog, files::kClassicFileList);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (std::string name : {std::string("a.db") + '\xff', std::string("b.db") + '\xff', std::string("c.txt")})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The box cannot change an entry's text in place, so marking means replacing the entry. The 77
    // shows whether its item data survives that.
    SendMessageA(list, LB_SETITEMDATA, 1, 77);
    // Turns the last byte of each entry into a letter: O for the open marker, C for the closed one
    // and a dash for neither.
    const auto marks = [&] {
        std::string m;
        for (const std::string& item : Items(files::kClassicFileList))
            m += item.back() == '\xfe' ? 'O' : item.back() == '\xff' ? 'C' : '-';
        return m;
    };
    files::FileDlgMarkOpenDatabase(list, 1);
    EXPECT_EQ(marks(), "CO-");
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 77) << "replaced in place with its data";
    files::FileDlgMarkOpenDatabase(list, 0);
    EXPECT_EQ(marks(), "OC-") << "one entry open at a time";
    // Entry 2 has no marker to change, yet the entry that was open before is still closed, so the
    // list ends with none open.
    files::FileDlgMarkOpenDatabase(list, 2);
    EXPECT_EQ(marks(), "CC-") << "an unmarked entry gets no marker";
    files::FileDlgMarkOpenDatabase(list, 0);
    files::FileDlgUnmarkOpenDatabase(list);
    EXPECT_EQ(marks(), "CC-");
    // Unmarking leaves -1 in the property, meaning that no entry is open.
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(list, app::PropName(1))), -1);
    Close();
}

TEST_F(ClassicCommands, AcceptingANameByItsType) {
    using platform::DialogStep;
    // One accept from name to result. The opened count shows how far it got: a cancelled delimiter
    // dialog stops before the open, while the replace question comes after an open that succeeded,
    // so No still counts one.
    struct Case {
        const char* what;
        int type;
        uint32_t flags;
        const char* name;
        int layoutAnswer;  // -1 no layout asked
        std::vector<int> opens;
        int answer;        // to the replace question
        UINT_PTR result;
        std::vector<int> messages;
        size_t opened;
    };
    const std::vector<Case> cases = {
        {"an unknown extension as a plain file", 0, files::kDlgAcceptAnyName, "notes.xyz", -1, {}, 0, 0, {}, 0},
        {"an unknown extension refused", 0, 0, "notes.xyz", -1, {}, 0, 1, {files::kMsgUnknownExtension}, 0},
        {"a known extension opens its type", 0, 0, "orders.dbf", -1, {0}, 0, 0, {}, 1},
        {"the delimiter dialog cancelled", 3, 0, "list.txt", 0, {0}, 0, 1, {}, 0},
        {"the delimiter dialog confirmed", 3, 0, "list.txt", 1, {0}, 0, 0, {}, 1},
        {"an existing server table, No", 1, files::kDlgSaving, "SALES", -1, {0}, IDNO, 1, {files::kMsgReplaceServerTable}, 1},
        {"an existing server table, Yes", 1, files::kDlgSaving, "SALES", -1, {0}, IDYES, 0, {files::kMsgReplaceServerTable}, 1},
    };
    // Static because the layout call is a function pointer: a lambda used for it can capture
    // nothing, but it can reach these.
    static int layoutAnswer = -1;
    static int layoutsAsked = 0;
    files::FileDlgClassicAcceptCalls().textLayout = [](FileDlgRecord&, const char*, const DataSourceTypeRecord&) {
        ++layoutsAsked;
        return layoutAnswer == 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        Opens() = ClassicOpens{c.opens, {}};
        layoutAnswer = c.layoutAnswer;
        layoutsAsked = 0;
        // Answers left over from the row before would be taken by the wrong box, so the set is
        // emptied and the plain acknowledgements are put back.
        platform::ClearDialogAnswers();
        AnswerMessages();
        if (c.answer) platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(c.answer)});
        files::FileDlgLocation location{};
        FileDlgRecord record;
        record.flags = c.flags;
        record.location = &location;
        ASSERT_NE(MakeWith(record, c.type), nullptr);
        // Written after MakeWith, as the name the user has chosen by the time the dialog is
        // accepted.
        std::snprintf(file_, sizeof file_, "%s", c.name);
        EXPECT_EQ(files::FileDlgClassicAccept(&record), c.result);
        EXPECT_EQ(ShownIds(), c.messages);
        EXPECT_EQ(Opens().names.size(), c.opened);
        EXPECT_EQ(layoutsAsked, c.layoutAnswer >= 0 ? 1 : 0);
        // The location receives the name only when the accept succeeded and something was opened.
        // A refused replace leaves it empty although the open had worked, and so does a plain
        // file.
        EXPECT_EQ(std::string(location.tableSpec.name), c.result == 0 && c.opened ? c.name : "");
        Close();
    }
}

TEST_F(ClassicCommands, SeveralCategoriesAreAcceptedOneAfterAnother) {
    const struct {
        const char* what;
        std::vector<int> opens;
        UINT_PTR result;
        std::vector<std::string> names;
        bool ended;
    } cases[] = {
        {"all open", {0, 0}, 0, {"alpha", "gamma"}, true},
        {"the second refused", {0, -1}, 1, {"alpha", "gamma"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the second row alpha opens and gamma gets -1: both names are asked, but the accept
        // fails.
        Opens() = ClassicOpens{c.opens, {}};
        files::FileDlgLocation location{};
        FileDlgRecord record;
        record.flags = files::kDlgSeveralCategories;
        record.location = &location;
        // The extended style lets the list hold more than one selection; LB_SETSEL works only on
        // such lists.
        ASSERT_NE(MakeWith(record, 2, LBS_EXTENDEDSEL), nullptr);
        HWND list = GetDlgItem(dialog, files::kClassicCategoryList);
        for (const char* name : {"alpha", "beta", "gamma"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageA(list, LB_SETSEL, TRUE, 0);
        SendMessageA(list, LB_SETSEL, TRUE, 2);
        // Runs what the set-up posted before the accept, so that a closing command found
        // afterwards comes from the accept.
        Pump();
        EXPECT_EQ(files::FileDlgClassicAccept(&record), c.result);
        EXPECT_EQ(Opens().names, c.names);
        // The closing command is posted only when the last category has opened too; after a
        // refusal the dialog stays.
        EXPECT_EQ(EndPosted(), c.ended);
        Close();
    }
}

TEST_F(ClassicCommands, ConnectionItemsComeBackOnlyWhileTheEngineListsThem) {
    FileDlgRecord record;
    ASSERT_NE(MakeWith(record, 1), nullptr);
    HWND combo = GetDlgItem(dialog, files::kClassicConnectionCombo);
    EXPECT_EQ(files::FileDlgSaveConnectionItems(combo), nullptr) << "an empty box";
    EngineConnectionRecord* live = nullptr;
    // This connection is made by the engine, which therefore lists it. The one called gone is a
    // local record the engine does not know.
    ASSERT_EQ(MakeConnection(200, "alpha", nullptr, "", 0, "", 1, &live), 0);
    ASSERT_NE(live, nullptr);
    std::snprintf(live->name, sizeof live->name, "%s", "alpha");
    EngineConnectionRecord gone{};
    std::snprintf(gone.name, sizeof gone.name, "%s", "beta");
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("server"));
    ASSERT_GE(files::FileDlgClassicAddConnection(combo, live, 1), 0);
    ASSERT_GE(files::FileDlgClassicAddConnection(combo, &gone, 1), 0);

    auto saved = files::FileDlgSaveConnectionItems(combo);
    ASSERT_NE(saved, nullptr);
    // Saving looks only at the box, so it keeps both connections. Whether the engine still lists
    // them is decided when they are restored.
    EXPECT_EQ(saved->size(), 2u) << "the plain server entry is not a connection";
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // The saved items are moved in, so they can be restored only once; of the two, only alpha
    // comes back.
    EXPECT_TRUE(files::FileDlgRestoreConnectionItems(combo, std::move(saved)));
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1) << "only the connection the engine lists";
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("alpha")), 0);
    EXPECT_FALSE(files::FileDlgRestoreConnectionItems(combo, nullptr));
    Close();
    // Done after Close, when no item of the box refers to the connection any more. It is taken off
    // the engine's list before its memory is freed.
    RemoveConnect(live);
    FreeConnection(live);
}

TEST_F(ClassicFileDialog, TheNewShellFlagRoutesTheHook) {
    // The flag is shared by the whole process, so the value found here is put back at the end.
    const bool before = files::FileDlgUseNewShell();
    for (bool newShell : {false, true}) {
        files::FileDlgSetNewShell(newShell);
        EXPECT_EQ(files::FileDlgUseNewShell(), newShell);
    }
    // Must be set before the dialog is created, because the hook picks its way when the set-up
    // message arrives.
    files::FileDlgSetNewShell(false);
    // The shared hook sets the dialog up as the classic dialog: the record
    // is the dialog's own, with no child dialog.
    FileDlgRecord record;
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 100;
    t.cy = 60;
    // A single control is enough: the set-up has to cope with the others missing from the
    // template.
    t.controls = {Control("COMBOBOX", files::kClassicTypeCombo, 4, CBS_DROPDOWNLIST)};
    stored_ = platform::EncodeDialogTemplate(t);
    ofn_ = OPENFILENAMEA{};
    ofn_.lStructSize = sizeof ofn_;
    ofn_.lCustData = reinterpret_cast<LPARAM>(&record);
    // Uses the shared hook and not ClassicProc, since the choice between the two kinds of dialog
    // is what is tested here.
    dialog = CreateDialogIndirectParamA(
        nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(stored_.data()), nullptr,
        [](HWND d, UINT m, WPARAM w, LPARAM l) -> INT_PTR { return static_cast<INT_PTR>(files::FileDlgHookProc(d, m, w, l)); },
        reinterpret_cast<LPARAM>(&ofn_));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(record.dialog, dialog);
    EXPECT_EQ(record.childDialog, nullptr);
    EXPECT_EQ(files::FileDlgRecordOf(dialog), &record);
    Close();
    files::FileDlgSetNewShell(before);
}

}  // namespace
