/*
 * Builds a temporary installation folder, loads the engine library from it and fills a table of
 * function pointers with the exports the tests call. The constructor copies the engine and its
 * plug-ins, opens the dependencies and then the engine, and throws as soon as a step fails. Start
 * must come next: it obtains the type table that TypeOf searches, and until it succeeds TypeOf
 * gives -1. The destructor stops the engine if it was started, then puts TMPDIR back and deletes
 * the folder.
 */
#include "sql_sandbox.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

SqlSandbox::SqlSandbox(const std::vector<std::pair<std::string, std::string>>& extraDrivers) {
    const char* build = getenv("VLMR_BUILD_DIR");
    const std::string lib = std::string(build ? build : ".") + "/lib/";
    std::string tmpl = (fs::temp_directory_path() / "qengine-sql-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    fs::create_directories(folder_ + "/vellomar");
    fs::create_directories(folder_ + "/config");
    setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    if (const char* tmp = getenv("TMPDIR")) oldTmp_ = tmp;
    setenv("TMPDIR", folder_.c_str(), 1);
    fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
    fs::copy_file(lib + "vellomar/lqdbf.so", folder_ + "/vellomar/lqdbf.so");
    fs::copy_file(lib + "vellomar/lqzdb.so", folder_ + "/vellomar/lqzdb.so");
    // The pair {"sqltest_select", "sqlsel"} is copied from sqltest_select.so to lqsqlsel.so.
    for (const auto& [built, installed] : extraDrivers)
        fs::copy_file(lib + "vellomar/" + built + ".so", folder_ + "/vellomar/lq" + installed + ".so");
    for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so",
                                   "libplatform_user.so", "libvlmrans1.so"}) {
        void* h = dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!h) throw std::runtime_error(dlerror());
        opened_.push_back(h);
    }
    engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!engine_) throw std::runtime_error(dlerror());
    const auto resolve = [this](const char* name) {
        void* s = dlsym(engine_, name);
        // The engine is asked first; its dependencies, in the order they were opened, supply the
        // names it lacks.
        for (size_t i = 0; !s && i < opened_.size(); ++i) s = dlsym(opened_[i], name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return s;
    };
#define SQL_API_RESOLVE(name) api.name = reinterpret_cast<decltype(api.name)>(resolve(#name));
    SQL_SANDBOX_EXPORTS(SQL_API_RESOLVE)
#undef SQL_API_RESOLVE
}

SqlSandbox::~SqlSandbox() {
    if (started_) api.XExit();
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

int SqlSandbox::Start() {
    static HostCallbackTable host{};
    // The addresses of the two log-in members are passed, so later changes to them can be seen
    // through the same pointers.
    const int r = api.XInit(&types_, &typeCount_, nullptr, nullptr, &host, nullptr, nullptr, "EN",
                            reinterpret_cast<SlotWord>(&defaultUser), reinterpret_cast<SlotWord>(&defaultPassword));
    started_ = r == 0;
    for (uint32_t i = 0; started_ && i < typeCount_; ++i)
        if (dbaseType_ < 0 && types_[i].typeCode == kTypeCodeDbase3 && std::string(types_[i].inlineExtension) == "dbf")
            dbaseType_ = static_cast<int>(i);
    return r;
}

int SqlSandbox::TypeOf(uint32_t code) const {
    for (uint32_t i = 0; started_ && i < typeCount_; ++i)
        if (types_[i].typeCode == code) return static_cast<int>(i);
    return -1;
}

void* SqlSandbox::DriverExport(const std::string& installed, const char* name) const {
    // RTLD_NOLOAD finds the plug-in only if it is already loaded, so the result is null before its
    // first use. The dlclose below gives back just the reference taken here.
    void* h = dlopen((folder_ + "/vellomar/lq" + installed + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    void* s = dlsym(h, name);
    dlclose(h);
    return s;
}
