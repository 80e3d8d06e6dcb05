// The driver started as the engine starts it: DBInfo for every type, then
// InitDB; a host table whose progress step the tests control.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "odbc_driver.h"
#include "odbc_fixture.h"
#include "odbc_slots.h"
#include "platform/win_module.h"

namespace odbctest {

// Answers of the host's progress step: cancel from the given call on (0: never).
inline std::atomic<int> g_cancelFromCall{0};
inline std::atomic<int> g_progressCalls{0};

inline int ProgressStep() {
    const int n = ++g_progressCalls;
    return g_cancelFromCall != 0 && n >= g_cancelFromCall ? 1 : 0;
}

inline HostCallbackTable& Host() {
    static HostCallbackTable host{};
    host.progressStep = &ProgressStep;
    return host;
}

// The type records the driver describes; started once per test binary.
inline std::vector<DataSourceTypeRecord>& Types() {
    static std::vector<DataSourceTypeRecord> types;
    if (!types.empty()) return types;
    Env();
    HMODULE engineLanguage = LoadLibraryA("QENGRSEN.DLL");
    DataSourceTypeRecord first{};
    uint32_t number = 1;
    if (DBInfo(&first, engineLanguage, &Host(), 1, &number, "EN") != 0) return types;
    types.push_back(first);
    for (uint32_t i = 2; i <= number; ++i) {
        DataSourceTypeRecord r{};
        uint32_t n = i;
        if (DBInfo(&r, engineLanguage, &Host(), 1, &n, "EN") != 0) break;
        types.push_back(r);
    }
    InitDB();
    return types;
}

inline int TypeCodeOf(const std::string& displayName) {
    for (const DataSourceTypeRecord& r : Types())
        if (displayName == r.displayName) return static_cast<int>(r.typeCode);
    return -1;
}

// One login's buffers, sized as the engine's connection record.
struct LoginBuffers {
    char user[41] = {};
    char password[32] = {};
    char server[261] = {};
    char description[565] = {};
    DataSourceTypeRecord record{};
    OdbcConnection* connection = nullptr;

    LoginBuffers(const std::string& u, const std::string& p, const std::string& s) {
        lqodbc::CopyText(user, sizeof user, u);
        lqodbc::CopyText(password, sizeof password, p);
        lqodbc::CopyText(server, sizeof server, s);
    }
    int Login(int typeCode) {
        return DBLogin(typeCode, user, password, server, description, &connection, &record, 0);
    }
    ~LoginBuffers() {
        if (connection) DBLogout(connection);
    }
};

}  // namespace odbctest
