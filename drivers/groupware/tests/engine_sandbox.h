// The query engine started in a sandbox installation that binds lqvorlo
// from its own folder and the client stand-in from the build's libraries.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "qengine.h"

namespace lqvorlo_test {

namespace fs = std::filesystem;

class Sandbox {
public:
    Sandbox() {
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/";
        std::string tmpl = (fs::temp_directory_path() / "lqvorlo-engine-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = tmpl;
        fs::create_directories(folder_ + "/vellomar");
        fs::create_directories(folder_ + "/config");
        setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
        fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
        fs::copy_file(lib + "vellomar/lqvorlo.so", folder_ + "/vellomar/lqvorlo.so");
        for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so",
                                       "libplatform_user.so", "libvlmrans1.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!engine_) throw std::runtime_error(dlerror());
    }
    ~Sandbox() {
        if (started_) Get<decltype(&XExit)>("XExit")();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }
    int Start() {
        const int r = Get<decltype(&XInit)>("XInit")(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, "EN",
                                                     0, 0);
        started_ = r == 0;
        return r;
    }
    int TypeIndex(uint32_t code) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode == code) return static_cast<int>(i);
        return -1;
    }
    const std::string& folder() const { return folder_; }
    const DataSourceTypeRecord* Type(uint32_t code) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode == code) return &types_[i];
        return nullptr;
    }

private:
    static HWND NoOwner() { return nullptr; }
    std::string folder_;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    bool started_ = false;
    HostCallbackTable host_{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, &NoOwner};
};

}  // namespace lqvorlo_test
