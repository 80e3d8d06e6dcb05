// Connect, Disconnect and Options of the file dialogs.
#include "file_dialog_connect.h"

#include <cstring>

#include "driver_interface.h"
#include "message_box.h"
#include "mirror_folders.h"
#include "mirror_names.h"
#include "mirror_open.h"
#include "mirror_tree.h"
#include "msg_args.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "qengine_conn.h"
#include "table_location.h"

namespace files {

// Opens and closes engine connections while keeping the mirror folders in step, and asks a type
// for its save options. Connecting hands the new connection to the mirror tree with its parent
// folder; disconnecting finds the connection through a folder's entry and then drops both that
// entry and the type's link to it. A connection without a handle counts as none in either
// direction.
EngineConnectionRecord* FileDlgExConnect(int typeIndex, const std::string& folder) {
    const DataSourceTypeRecord* type = MirrorTypeRecord(typeIndex);
    if (!type) return nullptr;
    const auto connectKind = static_cast<uint32_t>(MirrorTypeProperty(typeIndex, kPkConnectKind));
    if (connectKind == 0) return nullptr;
    if (!(type->kindFlags & (kNamesServer | kNamesWhole | kNamesFile | kNamesCatalog))) {
        app::ShowMessageId(kMsgConnectUnplaced, MB_ICONHAND, {app::MsgArg(kStatusConnectUnplaced)});
        return nullptr;
    }
    std::string parent = folder;
    // On failure the folder is copied back, so nothing a failed cut left in parent reaches
    // MirrorAddConnection.
    if (!MirrorCutToKind(&parent, connectKind)) parent = folder;
    LocationEngine& engine = LocationEngineCalls();
    EngineConnectionRecord* connection = engine.connect ? engine.connect(typeIndex, nullptr) : nullptr;
    if (!connection || !connection->handle) return nullptr;
    MirrorAddConnection(connection, typeIndex, parent);
    return connection;
}

bool FileDlgExDisconnect(const std::string& base, const std::string& folder, EngineConnectionRecord** closed) {
    auto* entry = reinterpret_cast<MirrorEntry*>(MirrorGetProp(folder, kMirrorEntry));
    EngineConnectionRecord* connection = entry ? entry->connection : nullptr;
    if (!connection || !connection->handle) return false;
    // A connection a table still uses stays open, and so does its folder.
    if (Disconnect(connection) == 0) return false;
    // The entry holds the index plus one, so 1 stands for index 0. It is read before the entry is
    // dropped from the folder.
    const int typeIndex = entry->typeIndexPlusOne - 1;
    // The type may have another connection as its current one by now, and that one must stay.
    if (auto* type = const_cast<DataSourceTypeRecord*>(MirrorTypeRecord(typeIndex)); type && type->lastConnection == connection)
        type->lastConnection = nullptr;
    std::memset(connection->server, 0, sizeof connection->server);
    std::memset(connection->password, 0, sizeof connection->password);
    // Both properties go before the clearing, which can remove the folder itself.
    MirrorSetProp(folder, kMirrorEntry, 0);
    MirrorSetProp(folder, kMirrorListedAt, 0);
    MirrorClearFolder(base, folder, MirrorTypeProperty(typeIndex, kPkConnectionFolders) != 0);
    if (closed) *closed = connection;
    return true;
}

bool FileDlgTypeOptions(const DataSourceTypeRecord* type, int typeIndex) {
    app::DialogKitServices* kit = app::Neighbour().dialogs;
    if (!type || !kit) return false;
    // The code picks the dialog but the index is what it receives: code 7 at index 3 runs
    // SaveOptionsRun(3).
    switch (type->typeCode) {
    case 1:
    case 7: kit->SaveOptionsRun(typeIndex); return true;
    case 2: kit->ParadoxSaveOptions(typeIndex); return true;
    default: return false;
    }
}

}  // namespace files
