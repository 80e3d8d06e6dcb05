// Connect, Disconnect and Options of the file dialogs: a connection made
// for a data-source type gets its mirror folder; a closed one's folder is
// emptied; a type's own options are asked of the dialog kit.
#pragma once

#include <string>

#include "driver_interface.h"
#include "qengine_sql.h"

namespace files {

inline constexpr int kExConnectButton = 120;
inline constexpr int kExDisconnectButton = 125;
inline constexpr int kExOptionsButton = 123;
// Shown for a type whose connections have no place in the mirror tree.
inline constexpr int kMsgConnectUnplaced = 32769;
inline constexpr int kStatusConnectUnplaced = -3001;

// Connects for the type at `typeIndex` from `folder` (the focused mirror
// folder, else the dialog's current one): the connection is opened (the
// engine may ask the user) and recorded under the nearest folder of the
// type's connect kind at or above `folder` (`folder` itself when there is
// none). Answers the connection, or null when the type has no connect
// kind, its connections have no place in the tree (reported), or none was
// made.
EngineConnectionRecord* FileDlgExConnect(int typeIndex, const std::string& folder);

// Disconnect for the mirror folder `folder` whose own entry holds a live
// connection: the connection is closed and forgotten as its type's current
// one, its server text cleared, and the folder emptied under `base` (and
// removed when the type gives connections folders of their own). False when
// the folder stands for no live connection. `closed` receives the closed
// connection.
bool FileDlgExDisconnect(const std::string& base, const std::string& folder,
                         EngineConnectionRecord** closed = nullptr);

// The options of `type` (at `typeIndex`), by its code: the dBASE codes 1
// and 7 and Paradox's 2 have save options; true when they were asked.
bool FileDlgTypeOptions(const DataSourceTypeRecord* type, int typeIndex);

}  // namespace files
