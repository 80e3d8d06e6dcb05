// File › Open of a host form on its connection through the real query-host
// driver and the program's opener, with kldhost serving the form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kld_host_fixture.h"
#include "kld_import.h"
#include "neighbours.h"
#include "open_document.h"
#include "qengine_conn.h"
#include "qengine_sql.h"

namespace {

using namespace kldhost_test;

// The files subsystem's part in opening a host table, as the program
// installs it: the engine's path splitter and the form import into the
// current view.
class HostFormFiles : public app::FilesServices {
public:
    explicit HostFormFiles(const ExpressionSettingsRecord* settings) : settings_(settings) {}
    int FileSplitDataSourcePath(int type, const char* path, char* category, char* name) override {
        opsav_ParsePath(type, path, nullptr, category, name);
        return 0;
    }
    int ImportKldForm(const char* form) override {
        forms.push_back(form ? form : "");
        return kldimport::ImportKldFormIntoCurrentView(form, settings_);
    }
    std::vector<std::string> forms;

private:
    const ExpressionSettingsRecord* settings_;
};


// File › Open of a host form on a connection of the forms type: the
// driver fetches the form, the opener hands its file to the import, and
// the new document's view is the report in design mode, over the form's
// columns as the driver describes them.
TEST_F(KldHostPeer, OpeningAHostFormOnItsConnectionBuildsItsReportInDesignMode) {
    const int type = TypeIndex(kFormsType);
    ASSERT_GE(type, 0);
    HostFormFiles files(settings_);
    app::Neighbours n = app::Neighbour();
    n.files = &files;
    app::InstallNeighbours(n);
    platform::AnswerDialog(IDD_KLD_LOGIN, {DialogStep::Press(IDOK)});
    EngineConnectionRecord* connection = nullptr;
    ASSERT_EQ(MakeConnection(kFormsType, "SRVR=DEMO;DB=SALES", nullptr, "", 0, nullptr, 0, &connection), 0);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(connection->handle, 0) << "logged in";
    AnswerVariables("the east");

    docopen::OpenRequest request;
    request.path = "SALES\\SALES_REPORT";
    request.connection = connection;
    request.typeIndex = type;
    HWND window = docopen::OpenDocumentFile(request);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(messages);
    ASSERT_EQ(files.forms.size(), 1u) << "the opener asked for the import";
    EXPECT_FALSE(files.forms[0].empty()) << "with the fetched form's file";
    EXPECT_FALSE(fs::exists(files.forms[0])) << "the file goes once the view stands";
    ASSERT_EQ(docopen::OpenDocuments().size(), 1u);
    const DocumentRecord* doc = docopen::OpenDocuments()[0].document;
    ASSERT_EQ(doc->tableCount, 1);
    const TableRecord* t = doc->tables[0];
    ASSERT_EQ(t->fieldCount, 3) << "the form's columns";
    EXPECT_STREQ(t->fields[0].name, "REGION");
    EXPECT_STREQ(t->fields[2].name, "AMOUNT");
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind & 0xFF, views::kKindReport);
    auto* view = static_cast<views::ViewInstance*>(app::CurrentView().view);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->mode & views::kViewModeDesign) << "shown in design mode";

    // The new report is a change: closing asks to save, and No closes.
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {DialogStep::Press(IDNO)});
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_TRUE(docopen::OpenDocuments().empty());
}

}  // namespace
