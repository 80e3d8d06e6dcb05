/*
 * Gives a test its own engine: a temporary folder gets a copy of the engine library, which is
 * loaded from there and reached through function pointers looked up by name. The constructor sets
 * the environment, opens the dependencies and then loads the engine. Tests place fake drivers in
 * the folder's vellomar directory, call the engine through api, and look at loaded drivers or the
 * list file. The destructor shuts the engine down before the folder is deleted.
 */
#include "engine_sandbox.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

template <typename T>
void Resolve(void* library, const char* name, T& out) {
    // T is deduced from the api member, so the address takes on the declared type of that export.
    out = reinterpret_cast<T>(dlsym(library, name));
    if (!out) throw std::runtime_error(std::string("missing export ") + name);
}

}  // namespace

EngineSandbox::EngineSandbox() {
    const char* build = getenv("VLMR_BUILD_DIR");
    build_ = build ? build : ".";
    std::string tmpl = (fs::temp_directory_path() / "qengine-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl.
    folder_ = mkdtemp(tmpl.data());
    fs::create_directories(folder_ + "/vellomar");
    fs::create_directories(folder_ + "/config");
    // Set before the engine is loaded, so code that runs during loading already sees the sandbox's
    // folders.
    setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
    fs::copy_file(build_ + "/lib/libqengine.so", folder_ + "/libqengine.so");
    // The copy's own dependencies come from the build tree's lib/.
    for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"}) {
        // RTLD_GLOBAL lets the symbols of these libraries satisfy references from the engine
        // opened below.
        void* h = dlopen((build_ + "/lib/" + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!h) throw std::runtime_error(dlerror());
        opened_.push_back(h);
    }
    engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!engine_) throw std::runtime_error(dlerror());
    Resolve(engine_, "XInit", api.init);
    Resolve(engine_, "XExit", api.exit);
    Resolve(engine_, "XOpenTable", api.openTable);
    Resolve(engine_, "XCloseTable", api.closeTable);
    Resolve(engine_, "XReadNext", api.readNext);
    Resolve(engine_, "XIsSupported", api.isSupported);
    Resolve(engine_, "XRecordSize", api.recordSize);
    Resolve(engine_, "XIsSameTable", api.isSameTable);
    Resolve(engine_, "SetLaunchState", api.setLaunchState);
}

EngineSandbox::~EngineSandbox() {
    // The engine's exit runs while its dependencies are still held open.
    api.exit();
    for (void* h : opened_) dlclose(h);
    // The error code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void EngineSandbox::AddDriver(const std::string& fake, const std::string& name) {
    const std::string target = folder_ + "/vellomar/" + name;
    // copy_file fails on an existing target. Removing the old file first also leaves a driver that
    // is still mapped its own data, since the new copy is a different file.
    fs::remove(target);
    fs::copy_file(build_ + "/lib/vellomar/enginefake_" + fake + ".so", target);
}

void EngineSandbox::RemoveDriver(const std::string& name) { fs::remove(folder_ + "/vellomar/" + name); }

void EngineSandbox::ClearDrivers() {
    for (const auto& entry : fs::directory_iterator(folder_ + "/vellomar")) fs::remove(entry.path());
    // The list file goes too, so that it cannot describe drivers that are gone.
    fs::remove(ListPath());
}

bool EngineSandbox::DriverLoaded(const std::string& name) const {
    // RTLD_NOLOAD yields a handle just for a library already in the process. That handle counts as
    // a reference, so it is closed again to leave the driver's lifetime to the engine.
    void* h = dlopen((folder_ + "/vellomar/" + name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

int* EngineSandbox::Counters(const std::string& name) {
    return reinterpret_cast<int* (*)()>(DriverExport(name, "FakeCounters"))();
}

void* EngineSandbox::DriverExport(const std::string& driver, const char* name) const {
    // Only a driver the engine holds; the address stays valid while it does.
    void* h = dlopen((folder_ + "/vellomar/" + driver).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) throw std::runtime_error(driver + " is not loaded");
    void* symbol = dlsym(h, name);
    dlclose(h);
    if (!symbol) throw std::runtime_error(driver + " has no " + name);
    return symbol;
}

void* EngineSandbox::Symbol(const char* name) const {
    void* symbol = dlsym(engine_, name);
    if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
    return symbol;
}

std::vector<uint8_t> EngineSandbox::ReadList() const {
    // A list file that cannot be opened yields an empty vector, not an error.
    std::ifstream in(ListPath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void EngineSandbox::WriteList(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(ListPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
