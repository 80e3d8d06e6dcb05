// Services of the driver that stand on the client, the window system or the
// file system: the yes-or-no question, the known servers and attachment files.
#include <cstring>

#include "LQVR_ids.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

// Asks with No as the default button, fetches the list of servers once per driver start, and makes
// up a path for an attachment. The server list's handle stays in the driver state, which owns it
// until EndDriver frees it, so callers must not free it.
bool AskYesNo() {
    return MessageBoxA(OwnerWindow(), OwnString(IDS_VR_ASK_CONTINUE).c_str(), OwnString(IDS_VR_CAPTION).c_str(),
                       MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

uint32_t KnownServers() {
    VorloDriverState* s = Globals().state;
    if (!s || !s->clientStartCount) return 0;
    if (s->serverListHandle) return s->serverListHandle;
    auto fetch = ClientEntry<vorlo::KnownServersFn>(vorlo::kSlotKnownServers);
    if (!fetch) return 0;
    vorlo::Handle list = 0;
    if (const vorlo::Status status = fetch(&list)) {
        MapClientStatus(status, 0);
        return 0;
    }
    s->serverListHandle = list;
    return list;
}

bool AttachmentFileName(std::string& path, std::string& name) {
    char folder[145] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // When the buffer is too small, GetTempPathA returns the size it needs and not a written
    // length, so such a result counts as a failure.
    if (n == 0 || n >= sizeof folder) return false;
    const std::string made = TemporaryFileName(folder, "VDOC");
    if (made.size() < 3) return false;
    DeleteFileA(made.c_str());
    // A made path ending in "~VD12.TMP" becomes one ending in "VD12.ATT", and `name` is then
    // "VD12.ATT".
    path = made.substr(0, made.size() - 3) + "ATT";
    const size_t cut = path.find_last_of("/\\");
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    if (start < path.size() && path[start] == '~') path.erase(start, 1);
    name = path.substr(start);
    return true;
}

}  // namespace lqvorlo
