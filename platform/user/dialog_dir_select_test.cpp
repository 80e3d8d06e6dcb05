// DlgDirSelectEx on list and combo boxes filled the way LB_DIR fills them.
#include <string>
#include <tuple>

#include "platform/win_controls.h"
#include "platform/win_dlgdir.h"
#include "user_test_support.h"

namespace {

// Fills a list box and a combo box with entries in the bracket form that LB_DIR uses, selects one,
// and checks the path text and the folder flag that come back. The fixture's helper makes the
// child controls, and the ids 101 and 102 tell the two kinds apart. An entry has to be selected
// before it can be decoded, so the second test also asks once without a selection.
class DirSelectTest : public WindowTest {
protected:
    HWND Control(HWND parent, const char* cls, int id, DWORD style) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 120, 120, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

TEST_F(DirSelectTest, EntriesDecodeToFoldersDrivesAndFiles) {
    HWND dialog = Top();
    HWND list = Control(dialog, "LISTBOX", 101, 0);
    HWND combo = Control(dialog, "COMBOBOX", 102, CBS_DROPDOWNLIST);
    ASSERT_TRUE(list && combo);
    struct Case {
        const char* entry;
        const char* path;
        BOOL folder;
    } cases[] = {
        {"[data]", "data\\", TRUE},
        {"[..]", "..\\", TRUE},
        {"[-c-]", "c:", TRUE},
        {"report.txt", "report.txt", FALSE},
        {"[odd", "[odd", FALSE},
        {"[]", "\\", TRUE},
    };
    for (const Case& c : cases) {
        // A combo box has its own messages and its own decoding call, so both kinds run every
        // entry and must agree.
        for (auto [control, add, select, id] : {std::tuple{list, LB_ADDSTRING, LB_SETCURSEL, 101},
                                                std::tuple{combo, CB_ADDSTRING, CB_SETCURSEL, 102}}) {
            LRESULT at = SendMessageA(control, add, 0, reinterpret_cast<LPARAM>(c.entry));
            ASSERT_GE(at, 0);
            SendMessageA(control, select, at, 0);
            // The old content shows whether the call wrote the buffer, since "junk" matches no
            // expected path.
            char path[64] = "junk";
            BOOL folder = id == 101 ? DlgDirSelectExA(dialog, path, sizeof path, id)
                                    : DlgDirSelectComboBoxExA(dialog, path, sizeof path, id);
            EXPECT_EQ(folder, c.folder) << c.entry << " in " << id;
            EXPECT_STREQ(path, c.path) << c.entry << " in " << id;
        }
    }
}

TEST_F(DirSelectTest, NoSelectionShortBufferAndMissingControl) {
    HWND dialog = Top();
    HWND list = Control(dialog, "LISTBOX", 101, 0);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[folders]"));
    char path[8] = "junk";
    EXPECT_FALSE(DlgDirSelectExA(dialog, path, sizeof path, 101));
    EXPECT_STREQ(path, "");

    SendMessageA(list, LB_SETCURSEL, 0, 0);
    // "[folders]" decodes to "folders\". A size of 5 holds four characters and the null, so "fold"
    // comes back and the result is still TRUE.
    EXPECT_TRUE(DlgDirSelectExA(dialog, path, 5, 101));
    EXPECT_STREQ(path, "fold");

    EXPECT_FALSE(DlgDirSelectExA(dialog, path, sizeof path, 999));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
}

}  // namespace
