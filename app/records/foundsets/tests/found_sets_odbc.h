// Found sets over a table of a SQLite data source (unixODBC, the ODBC
// driver's own fixture), which the engine serves through a cache of its
// source: the data source set up before any suite starts the engine, and a
// fixture that logs in and attaches one of its tables to the document.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "found_sets_fixture.h"
#include "joins.h"
#include "odbc_fixture.h"
#include "peer_tables.h"
#include "qengine.h"
#include "rec_pos.h"
#include "schema.h"

namespace findtest {

// The SQLite data source is set up before any suite starts the engine: the
// ODBC plug-in reads the driver manager's lists once per process. The data
// source's fixture brings a settings folder of its own; the installation's
// stays.
class OdbcDataSource : public ::testing::Environment {
public:
    void SetUp() override {
        const char* settings = std::getenv("VELLOMAR_CONFIG_DIR");
        const std::string kept = settings ? settings : "";
        odbctest::Env();
        if (settings) setenv("VELLOMAR_CONFIG_DIR", kept.c_str(), 1);
    }
};
inline const ::testing::Environment* const g_odbcDataSource = ::testing::AddGlobalTestEnvironment(new OdbcDataSource);

// The view over a table of that data source, which the engine serves
// through a cache of its source.
class FoundSetsOverOdbc : public FoundSets {
protected:

    void TearDown() override {
        FoundSets::TearDown();
        if (connection_) {
            EXPECT_EQ(XDBLogout(type_, connection_), 0);
        }
    }
    // Logs in to the SQLite data source and attaches its table `name` to
    // the document; the new table's id, 0 on failure.
    uint16_t AttachSqliteTable(const char* name) {
        type_ = schema_test::PeerTables::TypeIndexNamed(odbctest::kSqliteDriver);
        EXPECT_GE(type_, 0) << "the engine lists no SQLite data source type";
        if (type_ < 0) return 0;
        std::memset(&login_, 0, sizeof login_);
        const int login = XDBLogin(type_, reinterpret_cast<SlotWord>(login_.user),
                                   reinterpret_cast<SlotWord>(login_.password), reinterpret_cast<SlotWord>(login_.server),
                                   reinterpret_cast<SlotWord>(login_.description),
                                   reinterpret_cast<SlotWord>(&connection_));
        EXPECT_EQ(login, 0);
        if (login != 0) return 0;
        const uint16_t id = schema::DocAppendTable(doc_)->tableId;
        const bool attached = schema_test::PeerTables::AttachOf(doc_, id, type_, connection_, name);
        EXPECT_TRUE(attached) << name;
        if (!attached) return 0;
        // The join matrix and the document's rows are laid out again for the new table.
        EXPECT_EQ(joins::JoinBuildMatrix(doc_), 1);
        app::RecPosFree(row_);
        app::DocFreeRecPos(doc_);
        EXPECT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        row_ = app::RecPosAllocFor(doc_, 0);
        return row_ ? id : 0;
    }

    int type_ = -1;
    SlotWord connection_ = 0;
    struct {
        char user[41], password[32], server[261], description[565];
    } login_{};
};

}  // namespace findtest
