// The classic handlers of the shared hook on a dialog with the classic
// template's controls: set-up by the dialog's flags, item heights, the
// sharing-violation answer, help by caption, the stored password's
// placeholder and tear-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "document_records.h"
#include "file_dialog_classic.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "platform/resource_templates.h"
#include "platform/win_dialog_indirect.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

using files::FileDlgRecord;

INT_PTR CALLBACK ClassicProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return static_cast<INT_PTR>(files::FileDlgClassicHook(dialog, message, wParam, lParam));
}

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

class ClassicFileDialog : public CoreTest {
protected:
    void TearDown() override {
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        app::CurrentView().document = nullptr;
        CoreTest::TearDown();
    }
    // The classic controls the set-up reads, with the type list given.
    HWND Make(FileDlgRecord& record, const char* caption = "Open") {
        platform::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
        t.cx = 200;
        t.cy = 240;
        t.caption = caption;
        int16_t y = 2;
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
                      Control("EDIT", files::kPasswordEdit, next())};
        stored_ = platform::EncodeDialogTemplate(t);
        ofn_ = OPENFILENAMEA{};
        ofn_.lStructSize = sizeof ofn_;
        ofn_.lCustData = reinterpret_cast<LPARAM>(&record);
        dialog = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(stored_.data()), nullptr,
                                            &ClassicProc, reinterpret_cast<LPARAM>(&ofn_));
        return dialog;
    }
    // Before the test's record goes: tear-down reads it.
    void Close() {
        if (dialog) DestroyWindow(dialog);
        dialog = nullptr;
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    bool Visible(int id) const { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

    HWND dialog = nullptr;
    std::vector<uint8_t> stored_;
    OPENFILENAMEA ofn_{};
};

TEST_F(ClassicFileDialog, SetUpFollowsTheDialogFlagsAndTearDownUndoesIt) {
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
        std::snprintf(location.text, sizeof location.text, "%s", "Tables");
        FileDlgRecord record;
        record.flags = c.flags;
        record.location = &location;
        ASSERT_NE(Make(record), nullptr);
        EXPECT_EQ(files::FileDlgRecordOf(dialog), &record);
        EXPECT_EQ(record.dialog, dialog);
        EXPECT_NE(record.pendingPath, nullptr);
        EXPECT_EQ(Enabled(files::kClassicTypeCombo), c.typeEnabled);
        EXPECT_EQ(Enabled(files::kClassicDriveCombo), c.driveEnabled);
        EXPECT_EQ(Enabled(files::kClassicTypeLabel), c.labelEnabled);
        EXPECT_EQ(Visible(files::kClassicInternet), c.internetShown);
        for (int id : {files::kClassicConnect, files::kClassicDisconnect, files::kClassicSaveOption})
            EXPECT_EQ(Visible(id), c.connectShown) << id;
        EXPECT_EQ(Enabled(files::kClassicFileList), c.flags != 0x800) << "a fixed type closes the lists";
        EXPECT_EQ(SendDlgItemMessageA(dialog, files::kPasswordEdit, EM_GETLIMITTEXT, 0, 0), 16);
        EXPECT_EQ(SendDlgItemMessageA(dialog, files::kClassicNameEdit, EM_GETLIMITTEXT, 0, 0), 260);
        EXPECT_EQ(SendDlgItemMessageA(dialog, files::kClassicTableEdit, EM_GETLIMITTEXT, 0, 0), 260);
        Close();
        EXPECT_EQ(record.pendingPath, nullptr) << "freed at tear-down";
        EXPECT_EQ(files::FileDlgRecordOf(record.dialog), nullptr);
    }
    // The locate-document caption hides the Internet button whatever the flags.
    FileDlgRecord record;
    ASSERT_NE(Make(record, app::UtilLoadText(IDS_LOCATE_DOCUMENT_TITLE).c_str()), nullptr);
    EXPECT_FALSE(Visible(files::kClassicInternet));
    Close();
}

TEST_F(ClassicFileDialog, AFixedTypeIsChosenFromTheList) {
    files::FileDlgLocation location{};
    std::snprintf(location.text, sizeof location.text, "%s", "Paradox tables");
    FileDlgRecord record;
    record.flags = 0x800;
    record.location = &location;
    // Build the dialog, fill the list, and run the set-up again as the
    // common dialog would once its list is filled.
    ASSERT_NE(Make(record), nullptr);
    for (const char* type : {"Documents", "Tables", "Paradox tables"})
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    files::FileDlgClassicDestroy(&record);
    files::FileDlgClassicInit(dialog, &ofn_);
    EXPECT_EQ(SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(Enabled(files::kClassicTypeCombo));
    Close();
}

TEST_F(ClassicFileDialog, ListsAreNeverLowerThanSixteenPixelsAndOtherItemsAreLeftAlone) {
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    for (int id : {files::kClassicServerList, files::kClassicFileList, files::kClassicConnectionCombo,
                   files::kClassicTypeCombo, files::kClassicDriveCombo}) {
        MEASUREITEMSTRUCT measure{};
        measure.CtlID = static_cast<UINT>(id);
        EXPECT_TRUE(files::FileDlgClassicHook(dialog, WM_MEASUREITEM, static_cast<WPARAM>(id),
                                              reinterpret_cast<LPARAM>(&measure)))
            << id;
        EXPECT_GE(measure.itemHeight, 16u) << id;
    }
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
    const struct {
        int caption;
        LONG_PTR context;
    } cases[] = {{IDS_STARTUP_NEW_CAPTION, 333333}, {IDS_FDLG_OPEN_VIEW_TITLE, 333342}, {IDS_OPEN_TITLE, 32692},
                 {IDS_LOCATE_DOCUMENT_TITLE, 333335}, {0, 0}};
    for (const auto& c : cases) {
        FileDlgRecord record;
        ASSERT_NE(Make(record, c.caption ? app::UtilLoadText(c.caption).c_str() : "Somewhere else"), nullptr);
        EXPECT_EQ(files::FileDlgClassicHook(dialog, files::kMsgHelpContext, 0, 0), 1u);
        EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_MSGRESULT), c.context) << c.caption;
        Close();
    }
}

TEST_F(ClassicFileDialog, ASharingViolationPassesForQuietDialogsAndDataSourceTypes) {
    EXPECT_EQ(files::FileDlgShareViolation(nullptr, false), 2u) << "no record: no warning";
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
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tables"));
        SendDlgItemMessageA(dialog, files::kClassicTypeCombo, CB_SETCURSEL, 0, 0);
        record.typeList = {{c.kind, 0, 0}};
        EXPECT_EQ(files::FileDlgShareViolation(&record, c.explorer), c.answer);
        MSG posted{};
        const bool accepted = PeekMessageA(&posted, dialog, files::FileDlgFileNameOkMessage(),
                                           files::FileDlgFileNameOkMessage(), PM_REMOVE) != 0;
        EXPECT_EQ(accepted, c.answer == 2) << "the name goes on to the name check";
        Close();
    }
}

TEST_F(ClassicFileDialog, TheStoredPasswordShowsAsAPlaceholderOfItsLength) {
    DocumentRecord doc{};
    doc.passwordLength = 5;
    for (uint8_t& b : doc.password) b = 0x41;
    app::CurrentView().document = &doc;
    FileDlgRecord record;
    ASSERT_NE(Make(record), nullptr);
    char text[32] = {};
    GetDlgItemTextA(dialog, files::kPasswordEdit, text, sizeof text);
    EXPECT_STREQ(text, "?????") << "never the password";
    EXPECT_EQ(IsDlgButtonChecked(dialog, files::kPasswordCheck), BST_CHECKED);
    EXPECT_FALSE(files::FileDlgPasswordTouched(dialog));
    SendDlgItemMessageA(dialog, files::kPasswordEdit, EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(files::FileDlgPasswordTouched(dialog));
    Close();

    doc.passwordLength = 0;
    ASSERT_NE(Make(record), nullptr);
    GetDlgItemTextA(dialog, files::kPasswordEdit, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(IsDlgButtonChecked(dialog, files::kPasswordCheck), BST_UNCHECKED);
    Close();
}

}  // namespace
