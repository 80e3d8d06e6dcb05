// The set-up the grid tests over the real engine share: a headless display,
// the program's resources, the linked engine and a python session, and a
// table python3-dbf wrote opened as a document's only table, shown by a view
// with a row of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "linked_engine.h"
#include "model/view_records.h"
#include "open_document.h"
#include "platform/display.h"
#include "platform/testing/python_session.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "screen_units.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"
#include "view_objects.h"

namespace gridtest {

class EngineTableTest : public ::testing::Test {
protected:
    // Starts it all; the python `scripts` (file name, text) are written into
    // `folderName` under the engine's folder, which becomes folder_.
    void StartEngine(const std::string& folderName, const std::vector<std::pair<std::string, const char*>>& scripts) {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::ScreenTwipsPerPixel() = 15;
        const char* build = std::getenv("VLMR_BUILD_DIR");
        ASSERT_NE(build, nullptr) << "run through ctest";
        const std::string bundles = std::string(build) + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr);
        folder_ = schema_test::EngineFolder() + "/" + folderName;
        std::filesystem::create_directories(folder_);
        for (const auto& [name, text] : scripts) std::ofstream(folder_ + "/" + name) << text;
        python_.emplace();
        started_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
        ASSERT_EQ(started_, 0);
        ASSERT_GE(dbaseType_, 0);
        schema::SetPreferenceReader(&NoPreference);
    }
    void StopEngine() {
        Close();
        if (started_ >= 0) schema_test::StopProgramEngine(started_);
        started_ = -1;
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }
    // The python script's output; its status must be 0.
    std::string Python(const std::vector<std::string>& arguments) {
        int status = -1;
        const std::string out = python_->Run(arguments, &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // The dBASE table at `path` as document `name`'s table 1, current.
    void Open(const std::string& path, const char* name) {
        doc_ = schema::DocCreate(name, 0);
        ASSERT_NE(doc_, nullptr);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(docopen::TblAttach(doc_, 1, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                     nullptr, {}, 0),
                  1);
        ASSERT_TRUE(app::DocLayoutRecPosFor(doc_));
        app::CurrentView().document = doc_;
        app::CurrentView().view = &view_;
        rows::InstallRowsServices();
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(&view_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
    }
    void Close() {
        if (!doc_) return;
        rows::RowsDetachView(&view_);
        if (row_) app::RecPosFree(row_);
        row_ = nullptr;
        app::DocFreeRecPos(doc_);
        docopen::DocCloseAndDestroy(doc_);
        doc_ = nullptr;
        app::CurrentView() = app::CurrentViewContext{};
    }

    std::string folder_;
    std::optional<debian_python::PythonSession> python_;
    HostCallbackTable host_{};
    int dbaseType_ = -1;
    int started_ = -1;
    DocumentRecord* doc_ = nullptr;
    views::ViewInstance view_;
    app::RecPosBuffer* row_ = nullptr;

private:
    static uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }
};

}  // namespace gridtest
