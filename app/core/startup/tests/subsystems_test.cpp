// The program installs its subsystems once before start-up: the document
// file's users and privileges answer the core's questions, and the core's
// archived classes can be read back.
#include <gtest/gtest.h>

#include <memory>

#include "archive.h"
#include "document_records.h"
#include "neighbours.h"
#include "privileges.h"
#include "subsystems.h"

namespace {

TEST(Subsystems, DocumentPrivilegesAndArchivedClassesAreInstalledOnce) {
    auto doc = std::make_unique<DocumentRecord>();
    APrivileges list(doc.get());
    list.flags |= kPrivFullRights;
    doc->privileges = &list;
    app::PrivilegeServices* before = app::Neighbour().privileges;
    EXPECT_FALSE(before->UserHasDesignRight(doc.get(), false)) << "the core alone grants no design right";
    EXPECT_EQ(ArchiveConstructorFor(kArcPos), nullptr);

    app::InstallSubsystems();
    app::PrivilegeServices* installed = app::Neighbour().privileges;
    EXPECT_NE(installed, before);
    EXPECT_TRUE(installed->UserHasDesignRight(doc.get(), false)) << "the document's list answers";
    EXPECT_NE(ArchiveConstructorFor(kArcPos), nullptr);
    EXPECT_NE(ArchiveConstructorFor(kArcXJustify), nullptr);

    // Installing again leaves what a test or subsystem installed since.
    app::InstallNeighbours({});
    app::InstallSubsystems();
    EXPECT_NE(app::Neighbour().privileges, installed);
    doc->privileges = nullptr;
}

}  // namespace
