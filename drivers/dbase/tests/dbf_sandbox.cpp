/*
 * Builds a temporary installation folder holding the engine and the plug-in, loads the engine from
 * there and hands out its exports by name. Start has to succeed before TypeIndex can find a type,
 * because XInit fills in the table that TypeIndex searches. The destructor calls XExit only after
 * a successful Start, then removes the folder.
 */
#include "dbf_sandbox.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

DbfEngineSandbox::DbfEngineSandbox() {
    const char* build = getenv("VLMR_BUILD_DIR");
    const std::string lib = std::string(build ? build : ".") + "/lib/";
    std::string tmpl = (fs::temp_directory_path() / "lqdbf-engine-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    fs::create_directories(folder_ + "/vellomar");
    fs::create_directories(folder_ + "/config");
    setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
    fs::copy_file(lib + "vellomar/lqdbf.so", folder_ + "/vellomar/lqdbf.so");
    // These stay in the build folder and are loaded first with RTLD_GLOBAL, so that the engine
    // copy, which has no such libraries beside it, can resolve its symbols against them.
    for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"})
        if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
    engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!engine_) throw std::runtime_error(dlerror());
}

DbfEngineSandbox::~DbfEngineSandbox() {
    if (started_) Get<decltype(&XExit)>("XExit")();
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void* DbfEngineSandbox::Symbol(const char* name) const {
    void* s = dlsym(engine_, name);
    if (!s) throw std::runtime_error(std::string("missing export ") + name);
    return s;
}

int DbfEngineSandbox::Start(const HostCallbackTable* host) {
    const int r = Get<decltype(&XInit)>("XInit")(&types_, &typeCount_, nullptr, nullptr, host, nullptr, nullptr, "EN",
                                                 0, 0);
    started_ = r == 0;
    return r;
}

int DbfEngineSandbox::TypeIndex(uint32_t typeCode) const {
    for (uint32_t i = 0; i < typeCount_; ++i)
        if (types_[i].typeCode == typeCode && types_[i].extensions && std::string(types_[i].inlineExtension) == "dbf")
            return static_cast<int>(i);
    return -1;
}
