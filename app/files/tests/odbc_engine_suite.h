// The query engine started once per suite over the ODBC test fixture's data
// sources (unixODBC and the SQLite ODBC driver), with the program's bundle,
// the files services and the host services installed: the base of the file
// dialogs' tests against a real data source, and the records of a table
// it opened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "driver_interface.h"
#include "error_report.h"
#include "files_services.h"
#include "host_services.h"
#include "odbc_fixture.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "qengine.h"
#include "qengine_ops.h"

namespace filestest {

class OdbcEngineSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The data sources are set up before the engine starts: the ODBC
        // plug-in reads the driver manager's lists once per process.
        odbctest::Env();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        files::InstallFilesServices();
        app::FillInstalledHostServices(host_);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        start_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        if (start_ != 0) return;
        app::Engine().types = types;
        app::Engine().typeCount = count;
        for (uint32_t i = 0; i < count; ++i)
            if (std::string(types[i].displayName) == odbctest::kSqliteDriver) type_ = static_cast<int>(i);
    }
    static void TearDownTestSuite() {
        if (start_ == 0) XExit();
        app::Engine() = app::EngineLink{};
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
        start_ = -1;
        type_ = -1;
    }
    // Every test's first step: the suite's start succeeded.
    static void ExpectEngineStarted() {
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        ASSERT_EQ(start_, 0);
        ASSERT_GE(type_, 0) << "the engine lists no SQLite data source type";
    }

    static inline HostCallbackTable host_{};
    static inline int start_ = -1;
    static inline int type_ = -1;  // the SQLite data source type's index
};

// Every record of an open table, each as "value|value"; numbers as %g,
// blanks as "-".
inline std::vector<std::string> ReadRows(TableHandle* h) {
    std::vector<std::string> rows;
    std::vector<uint8_t> buffer(h->recordSize + 256);
    std::vector<uint8_t> id(h->recordIdSize);
    int32_t n = 1;
    int r = XReadFirst(h, 0, reinterpret_cast<SlotWord>(&n), static_cast<SlotWord>(buffer.size()),
                       reinterpret_cast<SlotWord>(buffer.data()));
    while (r == 0 && n == 1) {
        std::string row;
        for (uint32_t f = 0; f < h->fieldCount; ++f) {
            const void* v = DataBuffGetValuePtr(&h->fields[f], reinterpret_cast<RecordBuffer*>(buffer.data()));
            char text[300] = "-";
            if (v && h->fields[f].valueType == 0) {
                double x = 0;
                std::memcpy(&x, v, sizeof x);
                std::snprintf(text, sizeof text, "%g", x);
            } else if (v) {
                std::snprintf(text, sizeof text, "%s", static_cast<const char*>(v));
            }
            row += (f ? "|" : "") + std::string(text);
        }
        rows.push_back(row);
        // The record's id follows the buffer's head and value offsets.
        std::memcpy(id.data(), buffer.data() + 8 + 4 * h->fieldCount + 1, id.size());
        n = 1;
        r = XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&n),
                      static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
    }
    if (r != 0) rows.push_back("read failed " + std::to_string(r));
    return rows;
}

}  // namespace filestest
