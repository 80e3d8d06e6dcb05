// The fixture of the tests that open tables and documents through the real
// engine and dBASE plug-in: tables python3-dbf writes (ORDERS.DBF with three
// records in data/a, with two in data/b, fresh for each test), the engine
// started once with the scratch-table plug-in beside the dBASE one, and a
// main frame whose messages are noted. New tables (the scratch tables among
// them) are made by the records subsystem's table creation, as in the
// program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/debian_python.h"
#include "error_report.h"
#include "frame_fixture.h"
#include "host_services.h"
#include "linked_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "qengine.h"
#include "records_tables.h"
#include "schema.h"
#include "table_open.h"

namespace docopen_test {

namespace fs = std::filesystem;
using namespace docopen;

using debian_python::kPython;
inline constexpr char kWriter[] = R"(
import dbf, sys
for folder, rows in ((sys.argv[1], 3), (sys.argv[2], 2)):
    t = dbf.Table(folder + '/ORDERS.DBF', 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3',
                  codepage='cp437')
    t.open(dbf.READ_WRITE)
    for i in range(rows):
        t.append((i + 1, 'Customer %d' % (i + 1), 10.5 * (i + 1)))
    t.close()
)";

inline uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class OpenThroughEngine : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        const std::string base = schema_test::EngineFolder() + "/written";
        fs::create_directories(base + "/a");
        fs::create_directories(base + "/b");
        havePython_ = fs::exists(kPython) &&
                      debian_python::PythonModuleAvailable("dbf");
        if (havePython_) {
            std::ofstream(base + "/writer.py") << kWriter;
            writerStatus_ = std::system(
                (std::string(kPython) + " " + base + "/writer.py " + base + "/a " + base + "/b").c_str());
        }
        // The scratch-table plug-in beside the dBASE one.
        const char* build = getenv("VLMR_BUILD_DIR");
        std::error_code ec;
        fs::copy_file(std::string(build ? build : ".") + "/lib/vellomar/lqzdb.so",
                      schema_test::EngineFolder() + "/vellomar/lqzdb.so", fs::copy_options::skip_existing, ec);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        // A locked table asks the user as in the program.
        host_.askRetryLocked = &app::EngineAskRetryLocked;
        startStatus_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        if (startStatus_ == 0) {
            app::Engine().types = types;
            app::Engine().typeCount = count;
            // The error report asks the drivers why, as in the program.
            app::Engine().getPKProperty = &XGetPKProperty;
        }
    }
    static void TearDownTestSuite() {
        if (startStatus_ == 0) XExit();
        app::Engine() = app::EngineLink{};
    }
    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        savedNeighbours_ = app::Neighbour();
        app::Neighbours n = savedNeighbours_;
        n.records = &tableCreation_;
        app::InstallNeighbours(n);
        // Fresh copies of the written tables for each test.
        data = root + "/data";
        for (const char* sub : {"a", "b"}) {
            fs::create_directories(data + "/" + sub);
            fs::copy_file(schema_test::EngineFolder() + "/written/" + sub + "/ORDERS.DBF",
                          data + "/" + sub + "/ORDERS.DBF");
        }
        ASSERT_TRUE(MakeFrame());
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            std::string described;
            for (const app::MsgArg& a : args) described += a.Describe() + " ";
            shown.push_back({id, described});
        });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        DestroyFrame();
        platform::PumpPendingMessages();
        app::InstallNeighbours(savedNeighbours_);
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }
    static int DbaseType() {
        const app::EngineLink& link = app::Engine();
        for (uint32_t i = 0; i < link.typeCount; ++i)
            if (link.types[i].typeCode == kTypeCodeDbase3 && std::string(link.types[i].inlineExtension) == "dbf")
                return static_cast<int>(i);
        return -1;
    }
    TableHandle* OpenRaw(const std::string& path) {
        OpenParameterBlock block{};
        block.words[0] = kAccessNormal;
        TableHandle* h = nullptr;
        EXPECT_EQ(XOpenTable(DbaseType(), 0, path.c_str(), &h, &block), 0) << path;
        return h;
    }

    static inline HostCallbackTable host_{};
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1;
    static inline int startStatus_ = -1;
    std::string data;
    std::vector<std::pair<int, std::string>> shown;
    tables::TableRecordsServices<app::RecordsServices> tableCreation_;
    app::Neighbours savedNeighbours_{};
};

}  // namespace docopen_test
