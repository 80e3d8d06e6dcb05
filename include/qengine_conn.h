// The engine's connections to data sources that need a log-in, as the main
// program and the script extension call them: a connection record is found
// or made by type code, server and user (deferred: logged in on first use),
// logged in through the type's dialog, counted in use, and taken out of the
// engine's list.
#pragma once

#include <cstdint>

#include "qengine_sql.h"
#include "vlmr_export.h"

// 0, 3 when no record could be allocated, or the driver's log-in status.
VLMR_EXPORT int MakeConnection(uint32_t typeCode, const char* server, const void* connectionId, const char* user,
                               uint32_t options, const char* password, int defer, EngineConnectionRecord** record);
VLMR_EXPORT int UseConnection(EngineConnectionRecord* record);
VLMR_EXPORT int UnuseConnection(EngineConnectionRecord* record);
VLMR_EXPORT int CloseExtraConnections(int keep);
VLMR_EXPORT int Disconnect(EngineConnectionRecord* record);
VLMR_EXPORT int RemoveConnect(EngineConnectionRecord* record);
VLMR_EXPORT EngineConnectionRecord* FindConnectionDrive(const char* name);
VLMR_EXPORT EngineConnectionRecord* GetConnectionList(void);
// The log-in of type typeIndex starting from *record's server and user: 0
// with *record the logged-in connection, 2 when the user gave up, else the
// driver's status.
VLMR_EXPORT int DoConnectDlg(EngineConnectionRecord** record, int typeIndex);
// Frees a record taken out of the list (RemoveConnect) with its id block.
VLMR_EXPORT void FreeConnection(EngineConnectionRecord* record);
