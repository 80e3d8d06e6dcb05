// A temporary installation folder holding a copy of the engine library and
// the fake drivers under lq*.so names; the engine is loaded from there.
#pragma once

#include <string>
#include <vector>

#include "qengine.h"

struct EngineApi {
    decltype(&XInit) init;
    decltype(&XExit) exit;
    decltype(&XOpenTable) openTable;
    decltype(&XCloseTable) closeTable;
    decltype(&XReadNext) readNext;
    decltype(&XIsSupported) isSupported;
    decltype(&XRecordSize) recordSize;
    decltype(&XIsSameTable) isSameTable;
    decltype(&SetLaunchState) setLaunchState;
};

class EngineSandbox {
public:
    EngineSandbox();
    ~EngineSandbox();

    const std::string& folder() const { return folder_; }
    std::string ListPath() const { return folder_ + "/linqwell.dat"; }
    // Puts fake driver `fake` (enginefake_<fake>.so) in place as `name`.
    void AddDriver(const std::string& fake, const std::string& name);
    void RemoveDriver(const std::string& name);
    void ClearDrivers();
    bool DriverLoaded(const std::string& name) const;
    // The counters of a fake driver the engine has loaded (see fake_driver.cpp).
    int* Counters(const std::string& name);

    std::vector<uint8_t> ReadList() const;
    void WriteList(const std::vector<uint8_t>& bytes) const;

    EngineApi api{};

    // Any export of the sandbox's engine, by name (throws when it is missing).
    template <typename Fn>
    Fn Export(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    // Any export of a fake driver the engine has loaded.
    void* DriverExport(const std::string& driver, const char* name) const;

private:
    void* Symbol(const char* name) const;

    std::string build_;
    std::string folder_;
    void* engine_ = nullptr;
    std::vector<void*> opened_;
};

// Counter indexes of the fake driver.
enum FakeCounter {
    kDbInfoStart, kDbInfoDescribe, kInitDb, kExitDb, kReadNext, kLockedAnswers, kCreateTable, kCloseTable, kIndexCalls,
};
