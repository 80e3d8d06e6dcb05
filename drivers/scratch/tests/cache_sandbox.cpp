/*
 * Lays out a temporary installation, loads the engine from it and removes the folder again at
 * destruction. The constructor sets the environment variables before it loads the engine, so they
 * hold from the engine's first moment. Start then initialises the engine and remembers whether
 * that worked, which decides whether the destructor calls XExit. Symbols come either from the
 * engine handle kept here or from the slow source, which must be loaded by then.
 */
#include "cache_sandbox.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

CacheSandbox::CacheSandbox() {
    const char* build = getenv("VLMR_BUILD_DIR");
    const std::string lib = std::string(build ? build : ".") + "/lib/";
    std::string tmpl = (fs::temp_directory_path() / "lqzdb-cache-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    fs::create_directories(folder_ + "/vellomar");
    fs::create_directories(folder_ + "/config");
    setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    // The scratch files go into the installation's temporary folder.
    if (const char* tmp = getenv("TMPDIR")) savedTmp_ = tmp;
    fs::create_directories(folder_ + "/tmp");
    setenv("TMPDIR", (folder_ + "/tmp").c_str(), 1);
    fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
    fs::copy_file(lib + "vellomar/lqzdb.so", folder_ + "/vellomar/lqzdb.so");
    fs::copy_file(lib + "vellomar/zdbfake_slow.so", folder_ + "/vellomar/lqslow.so");
    // Loaded first and with RTLD_GLOBAL, so that their symbols are visible when RTLD_NOW resolves
    // those of the engine.
    for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"})
        if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
    engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!engine_) throw std::runtime_error(dlerror());
}

CacheSandbox::~CacheSandbox() {
    if (started_) Engine<decltype(&XExit)>("XExit")();
    if (savedTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmp_.c_str(), 1);
    std::error_code ec;
    // Every scratch file is gone once its table is closed.
    leftover_ = fs::exists(folder_ + "/tmp") && !fs::is_empty(folder_ + "/tmp");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ec);
}

void* CacheSandbox::Symbol(void* library, const char* name) {
    void* s = dlsym(library, name);
    if (!s) throw std::runtime_error(std::string("missing export ") + name);
    return s;
}

void* CacheSandbox::SourceSymbol(const char* name) const {
    // RTLD_NOLOAD gives a handle only if the library is in the process already. The dlclose below
    // drops just this extra reference, so the address found stays valid while the engine keeps the
    // library loaded.
    void* h = dlopen((folder_ + "/vellomar/lqslow.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) throw std::runtime_error("the slow source is not loaded");
    void* s = dlsym(h, name);
    dlclose(h);
    if (!s) throw std::runtime_error(std::string("missing export ") + name);
    return s;
}

int CacheSandbox::Start() {
    const int r = Engine<decltype(&XInit)>("XInit")(&types_, &typeCount_, nullptr, nullptr, &host_, nullptr, nullptr,
                                                    "EN", 0, 0);
    started_ = r == 0;
    return r;
}

int CacheSandbox::TypeIndex(uint32_t typeCode) const {
    for (uint32_t i = 0; i < typeCount_; ++i)
        if (types_[i].typeCode == typeCode) return static_cast<int>(i);
    return -1;
}
