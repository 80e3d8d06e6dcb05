// The installed files subsystem as the core and the engine reach it.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "doc_info.h"
#include "doc_layout.h"
#include "document_io.h"
#include "driver_interface.h"
#include "error_report.h"
#include "files_services.h"
#include "host_services.h"
#include "schema.h"

namespace {

class HostSlot : public CoreTest {};

// The engine's name check (host service 0) is the subsystem's once installed.
TEST_F(HostSlot, CheckTableNameThroughTheInstalledSubsystem) {
    HostCallbackTable before{};
    app::FillInstalledHostServices(before);
    EXPECT_EQ(before.checkTableName, nullptr);
    files::InstallFilesServices();
    HostCallbackTable table{};
    app::FillInstalledHostServices(table);
    ASSERT_NE(table.checkTableName, nullptr);
    char name[] = "A:B";
    EXPECT_EQ(table.checkTableName(name, 0, 0), -5506);
    char fine[] = " \"orders\" ";
    EXPECT_EQ(table.checkTableName(fine, 0, 0), 0);
    EXPECT_STREQ(fine, "orders");
}

// The data-source type of a path: a document by the program's document
// extensions, else the type that takes the extension.
TEST_F(HostSlot, DataSourceTypeOfPath) {
    DataSourceTypeRecord types[2]{};
    types[0].typeCode = 7;
    types[0].extensions = const_cast<char*>("dbf");
    types[1].typeCode = 4;
    types[1].extensions = const_cast<char*>("txt;csv");
    const app::EngineLink previous = app::Engine();
    app::Engine().types = types;
    app::Engine().typeCount = 2;
    files::InstallFilesServices();
    app::FilesServices& f = *app::Neighbour().files;
    EXPECT_EQ(f.DataSourceTypeOfPath("/d/orders.DBF"), 0);
    EXPECT_EQ(f.DataSourceTypeOfPath("/d/list.csv"), 1);
    EXPECT_EQ(f.DataSourceTypeOfPath("/d/sales.vlm"), -1);
    EXPECT_EQ(f.DataSourceTypeOfPath("/d/picture.png"), -2);
    EXPECT_EQ(f.DataSourceTypeOfPath("/d/noextension"), -2);
    app::Engine() = previous;
}

// The core's routing questions (commands 1035 and 1036) are answered from
// the document's information record; the loader's EXDOCINFO records go to it.
TEST_F(HostSlot, RoutingQuestionsAndTheInformationSection) {
    files::InstallFilesServices();
    EXPECT_NE(docio::DocGetSectionOwner(docfile::kExDocInfo), nullptr);
    app::FilesServices& f = *app::Neighbour().files;
    DocumentRecord doc{};
    EXPECT_EQ(f.DocRoutingHasNextStep(&doc), 0);
    EXPECT_EQ(f.DocRoutingNotStarted(&doc), 0);
    doc.documentInformation = f.DocInfoNew();
    files::DocInfoRecord* info = files::DocInfoOf(&doc);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->created, info->modified);
    EXPECT_EQ(f.DocRoutingHasNextStep(&doc), 0);
    EXPECT_EQ(f.DocRoutingNotStarted(&doc), 1);
    // Routed on with a recipient after the current one, or back to the sender.
    info->routing.routeFlag = 1;
    info->routing.recipients.count = 2;
    EXPECT_EQ(f.DocRoutingHasNextStep(&doc), 1);
    info->routing.recipients.current = 1;
    EXPECT_EQ(f.DocRoutingHasNextStep(&doc), 0);
    info->routing.returnFlag = 1;
    EXPECT_EQ(f.DocRoutingHasNextStep(&doc), 1);
    info->routingPosition = -2;
    EXPECT_EQ(f.DocRoutingNotStarted(&doc), 0);
    info->routing.recipients.count = 0;
    files::DocInfoFree(&doc);
    EXPECT_EQ(doc.documentInformation, nullptr);
    docio::DocSetSectionOwner(docfile::kExDocInfo, nullptr);
    schema::DocSetDocInfoFree(nullptr);
}

}  // namespace
