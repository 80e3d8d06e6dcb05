// The query engine and one driver plug-in copied into a temporary
// installation folder and started there, as the main program would.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "qengine.h"

// Builds a private folder holding the engine and one plug-in, loads the engine from there, and
// ends with XExit and the folder's removal. The constructor copies and loads but does not
// initialise: Start calls XInit, which fills types_ and typeCount_, and TypeIndex and Type search
// that array, so before Start they answer -1 and null. Engine functions are reached by name
// through Get.
class PluginEngineSandbox {
public:
    // `plugin` is the plug-in's file name without ".so" (for example
    // "lqdbf"); `extension` the file extension its table type answers to
    // (null: a type is found by its code alone).
    PluginEngineSandbox(const char* plugin, const char* extension) : extension_(extension ? extension : "") {
        namespace fs = std::filesystem;
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/";
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string.
        std::string tmpl = (fs::temp_directory_path() / (std::string(plugin) + "-engine-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = tmpl;
        fs::create_directories(folder_ + "/vellomar");
        fs::create_directories(folder_ + "/config");
        setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
        fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
        const std::string file = std::string("vellomar/") + plugin + ".so";
        fs::copy_file(lib + file, folder_ + "/" + file);
        // These come from the build folder, not the sandbox. RTLD_NOW resolves functions during
        // the load and RTLD_GLOBAL offers a library's symbols to those loaded after it, so the
        // order counts and the engine comes last.
        for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so",
                                       "libplatform_user.so", "libvlmrans1.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!engine_) throw std::runtime_error(dlerror());
    }
    ~PluginEngineSandbox() {
        if (started_) Get<decltype(&XExit)>("XExit")();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    PluginEngineSandbox(const PluginEngineSandbox&) = delete;
    PluginEngineSandbox& operator=(const PluginEngineSandbox&) = delete;

    // XInit; the type index of the plug-in's type code, or -1.
    int Start(const HostCallbackTable* host) {
        const int r = Get<decltype(&XInit)>("XInit")(&types_, &typeCount_, nullptr, nullptr, host, nullptr, nullptr,
                                                     "EN", 0, 0);
        // Only an answer of 0 makes the destructor call XExit.
        started_ = r == 0;
        return r;
    }
    int TypeIndex(uint32_t typeCode) const {
        // The first match wins. With an extension given, a record without extensions is passed
        // over, and the comparison is case-sensitive.
        for (uint32_t i = 0; i < typeCount_; ++i)
            if (types_[i].typeCode == typeCode &&
                (extension_.empty() || (types_[i].extensions && std::string(types_[i].inlineExtension) == extension_)))
                return static_cast<int>(i);
        return -1;
    }
    const DataSourceTypeRecord* Type(uint32_t typeCode) const {
        const int i = TypeIndex(typeCode);
        return i < 0 ? nullptr : &types_[i];
    }
    const std::string& folder() const { return folder_; }

    // Fn is not checked against the export; callers pass decltype(&XInit) and the like to take the
    // signature from the header.
    template <typename Fn>
    Fn Get(const char* name) const {
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }

private:
    std::string extension_;
    std::string folder_;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t typeCount_ = 0;
    bool started_ = false;
};
