// The engine's list of connections to data sources that need a log-in:
// found by type, server and user, logged in through the drivers, ordered by
// use, with idle ones beyond the first three logged out.
#pragma once

#include <string>

#include "qengine_sql.h"

namespace qengine::conn {

// The connection of a saved query file: an existing one for the same type,
// server and user when a user is given, else a new one (logged in at once
// when user and password are given, else through the driver's dialog).
int ConnectForQuery(int typeIndex, const std::string& server, const std::string* user, const std::string* password,
                    EngineConnectionRecord** out);

// The one-time log-in of the dBASE and Paradox drivers with the user's
// sharing preferences, before their first open or create; 1 when there is
// nothing to do.
int ConnectDefaults(int typeIndex);

}  // namespace qengine::conn

// The connection operations the main program and the script extension call.
VLMR_EXPORT int MakeConnection(uint32_t typeCode, const char* server, const void* connectionId, const char* user,
                               uint32_t options, const char* password, int defer, EngineConnectionRecord** record);
VLMR_EXPORT int UseConnection(EngineConnectionRecord* record);
VLMR_EXPORT int UnuseConnection(EngineConnectionRecord* record);
VLMR_EXPORT int CloseExtraConnections(int keep);
VLMR_EXPORT int Disconnect(EngineConnectionRecord* record);
VLMR_EXPORT int RemoveConnect(EngineConnectionRecord* record);
VLMR_EXPORT EngineConnectionRecord* FindConnectionDrive(const char* name);
VLMR_EXPORT EngineConnectionRecord* GetConnectionList(void);
VLMR_EXPORT int DoConnectDlg(EngineConnectionRecord** record, int typeIndex);
// Frees a record taken out of the list (RemoveConnect) with its id block.
VLMR_EXPORT void FreeConnection(EngineConnectionRecord* record);
