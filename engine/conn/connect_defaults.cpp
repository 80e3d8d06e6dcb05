// The one-time log-in of the file-based drivers: the user's sharing
// preferences read from the settings store (and completed there) and handed
// to the driver before its first table is opened or made.
#include <strings.h>

#include <cstring>
#include <string>

#include "../core/engine_internal.h"
#include "connections.h"
#include "settings_store.h"

namespace qengine::conn {
namespace {

constexpr uint32_t kTypeCodeParadox = 2;

bool g_paradoxDone = false;
bool g_dbaseDone = false;

int ParadoxLogin(int typeIndex) {
    const SettingsStore store;
    const std::string user = store.Text("sParadoxUserName", 32);
    const std::string path = store.Text("sParadoxNetFilePath", 259);
    const std::string method = store.Text("sParadoxSharingMethod", 6);
    if (user.empty() || path.empty()) return 1;
    return XDBLogin(typeIndex, reinterpret_cast<SlotWord>(user.c_str()), 0, reinterpret_cast<SlotWord>(path.c_str()), 0,
                    strcasecmp(method.c_str(), "PDOX3+") == 0 ? 1 : 2);
}

int DbaseLogin(int typeIndex) {
    const SettingsStore store;
    std::string method = store.Text("sdBaseFileSharingMethod", 9);
    DWORD shareDatabases = 0;
    if (strcasecmp(method.c_str(), "NONE") != 0) {
        shareDatabases = store.Number("idBaseShareDatabases", 1);
        if (method.empty()) {
            method = "DBASE4";
            store.Write("sdBaseFileSharingMethod", method.c_str());
        }
    } else {
        // "NONE" is used this time; the stored preference becomes dBASE IV
        // sharing with databases not shared.
        store.Write("idBaseShareDatabases", DWORD{0});
        store.Write("sdBaseFileSharingMethod", "DBASE4");
    }
    const DWORD shareLocal = store.Number("idBaseShareLocalDatabases", 1);
    const DWORD optimised = store.Number("idBaseOptVellomar", 1);
    const SlotWord flag = optimised == 0 && shareDatabases != 0 ? 1 : 0;
    if (shareDatabases == 0) method = "NONE";
    return XDBLogin(typeIndex, reinterpret_cast<SlotWord>(method.c_str()), flag, 0, static_cast<SlotWord>(shareLocal), 0);
}

}  // namespace

int ConnectDefaults(int typeIndex) {
    const auto& types = Engine().types;
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= types.size()) return 1;
    const uint32_t code = types[typeIndex].typeCode;
    if (code == kTypeCodeParadox && !g_paradoxDone) {
        g_paradoxDone = true;
        return ParadoxLogin(typeIndex);
    }
    if ((code == kTypeCodeDbase3 || code == kTypeCodeDbase4) && !g_dbaseDone) {
        g_dbaseDone = true;
        return DbaseLogin(typeIndex);
    }
    return 1;
}

}  // namespace qengine::conn
