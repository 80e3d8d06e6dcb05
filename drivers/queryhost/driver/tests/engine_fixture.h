// kldhost started in a private folder, and the query engine started in a
// sandbox installation there that binds lqkld from its own folder.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LQKLD_ids.h"
#include "host_fixture.h"
#include "platform/win_dialogs.h"
#include "qengine.h"

namespace lqkldtest {

namespace fs = std::filesystem;

// Gives each test a running query engine in a folder of its own. SetUp copies the engine and the
// driver there and loads the engine; the derived test then starts the host and calls StartEngine,
// which fills the type table. Login answers the login dialog and signs in, and Get looks up any
// engine export by name. Sqlite reads the same catalogue file directly, so tests can compare the
// engine's rows with it. TearDown shuts the engine down before the host.
class EngineHostTest : public kldtest::HostTest {
protected:
    void SetUp() override {
        kldtest::HostTest::SetUp();
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/";
        const std::string folder = dir_ + "/engine";
        fs::create_directories(folder + "/vellomar");
        fs::copy_file(lib + "libqengine.so", folder + "/libqengine.so");
        fs::copy_file(lib + "vellomar/lqkld.so", folder + "/vellomar/lqkld.so");
        // Loaded globally before the engine, from the build folder, since the private folder holds
        // only the engine and the driver.
        for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so",
                                       "libplatform_user.so", "libvlmrans1.so", "libkldapi.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) FAIL() << dlerror();
        engine_ = dlopen((folder + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(engine_, nullptr) << dlerror();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        // Runs only after a successful start, and before the base class tears down the host.
        if (started_) Get<decltype(&XExit)>("XExit")();
        started_ = false;
        kldtest::HostTest::TearDown();
    }
    // The type given must match the export, as the cast cannot check it. A missing name throws,
    // which fails the test.
    template <typename Fn>
    Fn Get(const char* name) const {
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }
    void StartEngine() {
        ASSERT_EQ(Get<decltype(&XInit)>("XInit")(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0,
                                                 0),
                  0);
        // Not reached when the assertion above fails, so TearDown then leaves XExit out.
        started_ = true;
    }
    // Engine calls take the position in the type table, not the type code; -1 means the code is
    // not offered.
    int TypeIndex(uint32_t code) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode == code) return static_cast<int>(i);
        return -1;
    }
    // Signs in through the login dialog, pressing OK.
    int Login(int type, const std::string& connect, SlotWord& connection, std::string* display = nullptr,
              std::vector<platform::DialogStep> steps = {}) {
        // OK goes last, so the caller's own steps run while the dialog is still open.
        steps.push_back(platform::DialogStep::Press(IDOK));
        platform::AnswerDialog(IDD_KLD_LOGIN, steps);
        char user[16] = "";
        // The engine may change this text in place, so it is copied to a larger buffer and kept in
        // connect_ after the call.
        char text[128] = {};
        std::snprintf(text, sizeof text, "%s", connect.c_str());
        char shown[128] = {};
        const int r = Get<decltype(&XDBLogin)>("XDBLogin")(type, reinterpret_cast<SlotWord>(user), 0,
                                                           reinterpret_cast<SlotWord>(text),
                                                           reinterpret_cast<SlotWord>(shown),
                                                           reinterpret_cast<SlotWord>(&connection));
        if (display) *display = shown;
        connect_ = text;
        return r;
    }
    // The rows of the sqlite3 tool for a statement on the catalogue, as CSV lines.
    std::vector<std::string> Sqlite(const std::string& sql) {
        // The statement stands in double quotes for the shell: single quotes are fine in it,
        // double quotes are not.
        const std::string command = "sqlite3 -csv '" + Path("catalogue.db") + "' \"" + sql + "\"";
        std::vector<std::string> lines;
        FILE* p = popen(command.c_str(), "r");
        if (!p) return lines;
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            lines.push_back(l);
        }
        pclose(p);
        return lines;
    }

    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    bool started_ = false;
    std::string connect_;
    static HWND NoOwner() { return nullptr; }
    // Only the last callback is supplied; it reports that there is no owner window.
    HostCallbackTable host_{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &NoOwner};
};

}  // namespace lqkldtest
