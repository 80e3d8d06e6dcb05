// The engine's list of connections to data sources that need a log-in:
// found by type, server and user, logged in through the drivers, ordered by
// use, with idle ones beyond the first three logged out.
#pragma once

#include <string>

#include "qengine_conn.h"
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

