// Mail: the user's mail database opened by path (a server that cannot be
// reached is told apart, and the server's folder gets its "mail.box"), new
// memos there, and the memo's items by code. Nothing leaves the machine: the
// mail box is a database like any other.
#include <cstring>
#include <filesystem>
#include <string>

#include "client_entries.h"
#include "client_state.h"

namespace vorlo {
namespace {

constexpr char kMailBox[] = "mail.box";
constexpr uint16_t kMailBoxClass = 0xFF00;

const char* MailItemName(uint16_t code) {
    switch (code) {
        case kMailFrom: return "From";
        case kMailSubject: return "Subject";
        case kMailPostedDate: return "PostedDate";
        case kMailComposedDate: return "ComposedDate";
        case kMailForm: return "Form";
        case kMailPriority: return "DeliveryPriority";
        case kMailDeliveryReport: return "DeliveryReport";
        case kMailReturnReceipt: return "ReturnReceipt";
        default: return nullptr;
    }
}

// The server's "mail.box", made when the server's folder has none yet.
Status EnsureMailBox(const std::string& server) {
    char path[256];
    if (Status s = ClientNetPath(server.c_str(), kMailBox, path)) return s;
    Status s;
    const std::string file = ResolveDatabasePath(path, s);
    if (s) return s;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return kStatusOk;
    return ClientDbCreate(path, kMailBoxClass, 1);
}

}  // namespace

Status ClientMailOpen(const char* path, Handle* database) {
    if (!path || !database) return kStatusBadHandle;
    char server[256] = {}, file[256] = {};
    if (Status s = ClientNetPathSplit(path, server, file)) return s;
    if (server[0]) {
        if (ServerFolder(server).empty()) return kStatusMailServerUnreachable;
        if (Status s = EnsureMailBox(server)) return s;
    }
    return ClientDbOpen(path, database);
}

Status ClientMailClose(Handle database) { return ClientDbClose(database); }

Status ClientMailCreateMemo(Handle database, Handle* memo) { return ClientDocCreate(database, memo); }

Status ClientMailSetItem(Handle memo, uint16_t code, const void* value, uint16_t length) {
    const char* name = MailItemName(code);
    if (!name || (!value && length)) return kStatusBadValue;
    const auto nameLength = static_cast<uint16_t>(std::strlen(name));
    if (code == kMailPostedDate || code == kMailComposedDate) {
        if (length != 8) return kStatusBadValue;
        return ClientItemSetTime(memo, name, nameLength, static_cast<const uint8_t*>(value));
    }
    return ClientItemSetText(memo, name, nameLength, static_cast<const char*>(value), length);
}

namespace {

// A text list block (u16 count, the lengths, the texts) as a text-list item.
Status SetListItem(Handle memo, const char* name, Handle list) {
    const auto* p = static_cast<const uint8_t*>(ClientMemLock(list));
    if (!p) return kStatusBadHandle;
    const uint32_t count = p[0] | (p[1] << 8);
    uint32_t size = 2 + 2 * count;
    for (uint32_t i = 0; i < count; ++i) size += p[2 + 2 * i] | (p[3 + 2 * i] << 8);
    ClientItemDelete(memo, name, static_cast<uint16_t>(std::strlen(name)));
    const Status s =
        ClientItemAppend(memo, 0, name, static_cast<uint16_t>(std::strlen(name)), kTypeTextList, p, size);
    ClientMemUnlock(list);
    return s;
}

}  // namespace

Status ClientMailSetList(Handle memo, Handle list, uint16_t which) {
    if (which > 1) return kStatusBadValue;
    return SetListItem(memo, which == 0 ? "SendTo" : "CopyTo", list);
}

Status ClientMailSetRecipients(Handle memo, Handle list) { return SetListItem(memo, "Recipients", list); }

}  // namespace vorlo
