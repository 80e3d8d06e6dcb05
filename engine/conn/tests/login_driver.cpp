// A fake server data source for the connection tests, as three types: a
// server (code 205), a groupware source (code 17) and a file source with the
// Paradox driver's code (2), whose one-time log-in hands over the user's
// sharing settings and is only recorded. Log-ins succeed
// unless the password is "wrong" (-7005) or "cancel" (-7002), the server
// text holds "unreachable" (-7010) or "Gone" or its location (the part
// before "!") is a path to no file (-1001, not found); every
// log-in and log-out is counted and the last arguments are kept. Any
// database is known at two other places, "West!Sales" and "North!Sales".
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver_interface.h"
#include "platform/version_stamp.h"

VELLOMAR_VERSION_STAMP(9, 5, 0, 7);

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct LoginLog {
    int logins = 0;
    int logouts = 0;
    SlotWord nextHandle = 100;
    char lastUser[64] = "";
    char lastPassword[64] = "";
    char lastServer[300] = "";
    int attempts = 0;  // log-ins tried, failed ones too
    int fileLogins = 0;
    SlotWord fileSharing = 0;  // the last argument of the file source's log-in
    int refuseIds = 0;         // connection-id data cannot be given
} g_log;

constexpr char kConnectionTestsVariable[] = "CONNTEST_LOGIN_ALL_KINDS";
constexpr SlotWord kGroupwareCode = 17;
constexpr SlotWord kGroupwareIdSize = 8;

constexpr SlotWord kFileSourceCode = 2;

int InitDB() { return 0; }
int ExitDB(HMODULE) { return 0; }
int ExecEnd() { return 0; }

int DBLogin(SlotWord typeCode, const char* user, const char* password, const char* server, const char*,
            SlotWord* handle, DataSourceTypeRecord*, HMODULE) {
    std::snprintf(g_log.lastUser, sizeof g_log.lastUser, "%s", user ? user : "");
    std::snprintf(g_log.lastPassword, sizeof g_log.lastPassword, "%s", password ? password : "");
    std::snprintf(g_log.lastServer, sizeof g_log.lastServer, "%s", server ? server : "");
    ++g_log.attempts;
    if (typeCode == kFileSourceCode) {
        // The settings' log-in passes the sharing method where others pass the handle's address.
        ++g_log.fileLogins;
        g_log.fileSharing = reinterpret_cast<SlotWord>(handle);
        return 0;
    }
    if (server && std::strstr(server, "unreachable")) return -7010;
    if (server && std::strstr(server, "Gone")) return -1001;
    const std::string location = server ? std::string(server).substr(0, std::string(server).find('!')) : "";
    struct stat file {};
    if (location.find('/') != std::string::npos && stat(location.c_str(), &file) != 0) return -1001;
    if (password && std::strcmp(password, "cancel") == 0) return -7002;
    // Without a password the source asks the user itself; "Cancel" servers stand for a user who gives up.
    if ((!password || !*password) && server && std::strstr(server, "Cancel")) return -7002;
    if (password && std::strcmp(password, "wrong") == 0) return -7005;
    ++g_log.logins;
    *handle = g_log.nextHandle++;
    return 0;
}

int DBLogout(SlotWord) {
    ++g_log.logouts;
    return 0;
}

// Property 2: a log-in is needed; property 3: the size of the connection-id
// data (only the groupware source has any).
int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord, SlotWord* out) {
    if (property == 2) *out = 1;
    else if (property == 3) *out = typeCode == kGroupwareCode && getenv(kConnectionTestsVariable) ? kGroupwareIdSize : 0;
    else return -3001;
    return 0;
}

// The connection's id: "id" and the handle.
int GetConnectionID(SlotWord handle, char* block, SlotWord size) {
    if (g_log.refuseIds) return -3001;
    std::snprintf(block, static_cast<size_t>(size), "id%lu", static_cast<unsigned long>(handle));
    return 0;
}

// The next known place after `start` ("" for the first): 0 with an empty
// name when there is none.
int GetConnectionInfoByID(SlotWord typeCode, const void*, const char* start, char* name, SlotWord* size,
                          SlotWord* code) {
    static const char* const places[] = {"West!Sales", "North!Sales"};
    const char* next = places[0];
    if (start && *start) {
        next = "";
        for (size_t i = 0; i + 1 < sizeof places / sizeof *places; ++i)
            if (std::strcmp(start, places[i]) == 0) next = places[i + 1];
    }
    if (!name || !size || *size <= 0) return -1;
    std::snprintf(name, static_cast<size_t>(*size), "%s", next);
    if (code) *code = typeCode;
    return 0;
}

template <typename F>
DriverSlot S(F f) {
    return reinterpret_cast<DriverSlot>(f);
}

DriverFunctionVector MakeVector() {
    DriverFunctionVector v{};
    v.slots[kSlotInitDB] = S(&InitDB);
    v.slots[kSlotExitDB] = S(&ExitDB);
    v.slots[kSlotExecEnd] = S(&ExecEnd);
    v.slots[kSlotDBLogin] = S(&DBLogin);
    v.slots[kSlotDBLogout] = S(&DBLogout);
    v.slots[kSlotGetPKProperty] = S(&GetPKProperty);
    v.slots[kSlotGetConnectionInfoByID] = S(&GetConnectionInfoByID);
    v.slots[kSlotGetConnectionID] = S(&GetConnectionID);
    return v;
}
const DriverFunctionVector g_vector = MakeVector();

}  // namespace

FAKE_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE, const HostCallbackTable*, int, uint32_t* number,
                       const char*) {
    struct Kind {
        uint32_t code;
        const char* name;
        const char* extension;
    };
    static const Kind kinds[] = {{205, "Fake server", "fs"}, {17, "Fake groupware", "fg"}, {2, "Fake files", "fp"}};
    // The file source, the groupware source's own log-in dialog and its
    // connection ids serve the connection tests only: other tests load the
    // real file drivers beside this one.
    const bool connectionTests = getenv(kConnectionTestsVariable) != nullptr;
    const uint32_t count = connectionTests ? sizeof kinds / sizeof *kinds : 2;
    if (record) {
        const Kind& kind = kinds[*number >= 1 && *number <= count ? *number - 1 : 0];
        for (TypeCapability& c : record->capabilities) c = TypeCapability{0xffff, 0xffff, 0xffff, 32, 1, 1, 0};
        record->typeCode = kind.code;
        std::snprintf(record->displayName, sizeof record->displayName, "%s", kind.name);
        std::snprintf(record->inlineExtension, sizeof record->inlineExtension, "%s", kind.extension);
        record->extensions = record->inlineExtension;
        record->maxFields = 100;
        record->odbcYesNo248 = connectionTests && kind.code == kGroupwareCode;  // shows its own log-in dialog
    }
    *number = count;
    return 0;
}

FAKE_EXPORT const DriverFunctionVector* GetFuncVec() { return &g_vector; }
FAKE_EXPORT LoginLog* FakeLoginLog() { return &g_log; }
