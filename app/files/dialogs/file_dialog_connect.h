// Connect and Disconnect of the Explorer-style file dialogs: a connection
// made for a data-source type gets its mirror folder; a closed one's folder
// is emptied.
#pragma once

#include <string>

#include "qengine_sql.h"

namespace files {

inline constexpr int kExConnectButton = 120;
inline constexpr int kExDisconnectButton = 125;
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
// the folder stands for no live connection.
bool FileDlgExDisconnect(const std::string& base, const std::string& folder);

}  // namespace files
