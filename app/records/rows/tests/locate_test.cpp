// The locate dialog: the lists and title a request asks for, the start
// folder, the data-source type of the list the user picked, and a cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_runners.h"
#include "error_report.h"
#include "file_dialog_record.h"
#include "file_locate.h"
#include "file_type_list.h"
#include "frame_fixture.h"

namespace {

// What the last dialog call was asked for. The texts are copied, since the caller's buffers need
// not outlive the call.
struct Shown {
    std::vector<std::string> filter;
    std::string title, folder;
    int templateId = 0;        // the program's child template, 0 without one
    uint32_t recordFlags = 0;  // of the file-dialog record the hook reads
};
Shown g_shown;
// A pick is the 1-based position of an entry in the filter list, as the system dialog reports it.
DWORD g_pick = 0;  // 0: cancel
const char* g_path = "/data/orders.dbf";

// Takes the place of the system's open dialog: it records the request, then answers with g_pick
// and g_path. The request is recorded before the cancel check, so a cancelled call can be examined
// too.
BOOL FakeOpen(OPENFILENAMEA* ofn) {
    g_shown = Shown{};
    // The filter is a run of null-terminated strings, description and pattern in turn, closed by
    // an empty string. Each list entry therefore adds two strings.
    for (const char* p = ofn->lpstrFilter; p && *p; p += std::strlen(p) + 1) g_shown.filter.push_back(p);
    g_shown.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    g_shown.folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    // The template name carries a number instead of a text pointer. Without the flag, the hook and
    // the record, both fields stay 0.
    if ((ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpfnHook && ofn->lCustData) {
        g_shown.templateId = static_cast<int>(reinterpret_cast<uintptr_t>(ofn->lpTemplateName));
        g_shown.recordFlags = reinterpret_cast<const files::FileDlgRecord*>(ofn->lCustData)->flags;
    }
    if (!g_pick) return FALSE;
    ofn->nFilterIndex = g_pick;
    std::strncpy(ofn->lpstrFile, g_path, ofn->nMaxFile - 1);
    return TRUE;
}

class LocateDialog : public commands_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        saved_ = DlgCommonDialogs();
        DlgCommonDialogs().getOpenFileName = &FakeOpen;
        // Three types, of which the middle one keeps an empty filter and so adds no entry. The
        // text type still has index 2, which shows that the result counts types and not list
        // entries.
        types_.resize(3);
        std::strcpy(types_[0].openFilter, "dBASE (*.dbf)|*.dbf");
        std::strcpy(types_[2].openFilter, "Text (*.txt)|*.txt|Comma separated (*.csv)|*.csv");
        app::Engine().types = types_.data();
        app::Engine().typeCount = static_cast<uint32_t>(types_.size());
    }
    void TearDown() override {
        DlgCommonDialogs() = saved_;
        // The engine link points into types_, which dies with the fixture, so it is reset here.
        app::Engine() = app::EngineLink{};
        FrameFixture::TearDown();
    }
    CommonDialogBinding saved_;
    std::vector<DataSourceTypeRecord> types_;
};

// The program's own lists come first, then dBASE, text and comma separated. With two lists, pick 3
// is dBASE, type 0; with one list, pick 3 is text and pick 4 comma separated, both type 2. Pick 1
// on a program list gives -1, but type 0 when there is none.
TEST_F(LocateDialog, ListsTitleAndChosenTypeFollowTheRequest) {
    const struct {
        uint32_t flags;
        DWORD pick;
        const char* title;
        size_t lists;
        int type;
    } cases[] = {
        {rows::kLocateDocuments, 1, "Locate Document", 1, -1},
        {rows::kLocateDocuments | rows::kLocateReports, 3, "Locate Document", 2, 0},
        {rows::kLocateReports, 3, "Locate Report", 1, 2},
        {rows::kLocateOther, 4, "Open", 1, 2},
        {0, 1, "", 0, 0},
    };
    for (const auto& c : cases) {
        g_pick = c.pick;
        rows::LocateRequest request;
        request.flags = c.flags;
        request.startFolder = "/data";
        rows::LocateChoice choice;
        ASSERT_EQ(rows::FileLocateDialog(request, &choice), 1) << c.flags;
        EXPECT_EQ(g_shown.title, c.title) << c.flags;
        EXPECT_EQ(g_shown.folder, "/data");
        // The program's own dialog: its record, hook and general template.
        EXPECT_EQ(g_shown.templateId, files::kTemplateGeneralPicker) << c.flags;
        EXPECT_EQ(g_shown.recordFlags, files::kDlgAllTypesFirst | files::kDlgAcceptAnyExtension) << c.flags;
        // The program's lists first, then the three entries of the two types.
        ASSERT_EQ(g_shown.filter.size(), 2 * (c.lists + 3)) << c.flags;
        EXPECT_EQ(choice.path, g_path);
        EXPECT_EQ(choice.typeIndex, c.type) << c.flags;
    }
    g_pick = 0;
    rows::LocateRequest request;
    // All three requests together give three lists, and with the three type entries that makes six
    // entries or 12 strings. No start folder is set here.
    request.flags = rows::kLocateDocuments | rows::kLocateReports | rows::kLocateOther;
    rows::LocateChoice choice;
    EXPECT_EQ(rows::FileLocateDialog(request, &choice), 0) << "cancelled";
    ASSERT_EQ(g_shown.filter.size(), 12u);
    EXPECT_EQ(g_shown.filter[0], "Vellomar documents (*.vlm;*.vmt;*.vew)");
    EXPECT_EQ(g_shown.filter[2], "Reports (*.nrp;*.rpt)");
    EXPECT_EQ(g_shown.filter[3], "*.nrp;*.rpt");
    EXPECT_EQ(g_shown.filter[4], "All files (*.*)");
    EXPECT_FALSE(g_shown.folder.empty()) << "the current folder";
}

}  // namespace
