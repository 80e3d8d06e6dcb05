// The installed files subsystem as the core and the engine reach it.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "driver_interface.h"
#include "files_services.h"
#include "host_services.h"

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

}  // namespace
