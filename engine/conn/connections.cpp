/*
 * Keeps one linked list of database connection records and logs them in and out through the
 * drivers. MakeConnection finds or creates a record, LogIn makes the driver call, and Put places
 * the record in the list under a name no other record has. Records in use are moved to the front
 * and released ones behind them, so that CloseExtraConnections can log out idle connections from
 * the far end. A record that is logged out stays listed with its password and can be logged in
 * again. ConnectForQuery is the way in for queries and turns to DoConnectDlg when server, user or
 * password is not given.
 */
#include "connections.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/engine_internal.h"

namespace qengine::conn {
namespace {

constexpr int kNoTypeForConnection = -500;
constexpr int kConnectionState = -501;
constexpr int kRecordNotAllocated = 3;
constexpr int kUserGaveUp = 2;
// DoConnectDlg turns this driver result into kUserGaveUp, which ConnectForQuery in turn reports as
// kEngineCancelled.
constexpr int kDriverDialogCancelled = -7002;
constexpr SlotWord kTypePropertyIdSize = 3;
constexpr size_t kMaxName = 300;

EngineConnectionRecord* g_head = nullptr;

void Copy(char* to, size_t room, const char* from) { std::snprintf(to, room, "%s", from ? from : ""); }

int TypeIndexOf(uint32_t code) {
    const auto& types = Engine().types;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].typeCode == code) return static_cast<int>(i);
    return -1;
}

// Server names are compared whole: a server "DB" is never the server "DB_TEST".
EngineConnectionRecord* Find(uint32_t code, const char* server, const char* user) {
    // Case is ignored and a null name counts as an empty one. The record found may be logged out,
    // so callers have to look at its handle.
    for (EngineConnectionRecord* r = g_head; r; r = r->next)
        if (r->typeCode == code && strcasecmp(r->user, user ? user : "") == 0 &&
            strcasecmp(r->server, server ? server : "") == 0)
            return r;
    return nullptr;
}

void Unlink(EngineConnectionRecord* record) {
    // Walking over the links and not the records lets the first record be removed like any other.
    // A record that is not listed is left as it is.
    for (EngineConnectionRecord** p = &g_head; *p; p = &(*p)->next)
        if (*p == record) {
            *p = record->next;
            record->next = nullptr;
            return;
        }
}

bool NameTaken(const EngineConnectionRecord* record) {
    for (const EngineConnectionRecord* r = g_head; r; r = r->next)
        if (r != record && std::strcmp(r->name, record->name) == 0) return true;
    return false;
}

// kMostRecent puts a record at the very front; kReleased puts it behind the leading records in
// use, ahead of the idle ones.
enum PutMode { kMostRecent = 1, kReleased = 2 };

void Put(EngineConnectionRecord* record, PutMode mode) {
    // Taken out first, so that a record already listed is moved and never linked twice.
    Unlink(record);
    const std::string base = record->name;
    unsigned n = 0, listed = 0;
    for (EngineConnectionRecord* r = g_head; r; r = r->next) ++listed;
    // Numbers go in front of the first name and do not pile up: with DB and 1.DB taken, the record
    // becomes 2.DB. One of the other records holds the plain name, so at most listed - 1 numbered
    // names can be taken and the loop finds a free one within its limit.
    while (NameTaken(record) && n < listed) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", ++n);
        const size_t room = kMaxName - std::strlen(number) - 1;
        std::snprintf(record->name, sizeof record->name, "%s.%s", number, base.substr(0, room).c_str());
    }
    EngineConnectionRecord** at = &g_head;
    if (mode == kReleased)
        while (*at && (*at)->useCount > 0) at = &(*at)->next;
    record->next = *at;
    *at = record;
    // RemoveConnect has to clear this pointer again before the record can be freed.
    if (const int t = TypeIndexOf(record->typeCode); t >= 0) Engine().types[t].lastConnection = record;
}

void FreeIdBlock(EngineConnectionRecord* record) {
    std::free(record->connectionId);
    record->connectionId = nullptr;
}

// Zero stands for a type without a usable connection ID, whether the driver reports an error or a
// size that is not positive.
uint32_t IdSize(int typeIndex) {
    SlotWord size = 0;
    if (XGetPKProperty(typeIndex, kTypePropertyIdSize, 0, reinterpret_cast<SlotWord>(&size)) != 0 || size <= 0)
        return 0;
    return static_cast<uint32_t>(size);
}

// Expects the password in the record already and refuses one that has a handle. Only the driver's
// log-in decides the result; trouble with the connection ID merely leaves the record without one.
int LogIn(EngineConnectionRecord* record) {
    if (!record || record->handle) return kConnectionState;
    record->useCount = 0;
    const int typeIndex = TypeIndexOf(record->typeCode);
    if (typeIndex < 0) return kNoTypeForConnection;
    record->typeIndex = static_cast<uint32_t>(typeIndex);
    const HostCallbackTable& host = Engine().host;
    if (host.beginWaitCursor) host.beginWaitCursor();
    int r = XDBLogin(typeIndex, reinterpret_cast<SlotWord>(record->user), reinterpret_cast<SlotWord>(record->password),
                     reinterpret_cast<SlotWord>(record->server), reinterpret_cast<SlotWord>(record->name),
                     reinterpret_cast<SlotWord>(&record->handle));
    if (r != 0) {
        // A nonzero handle is the mark of a logged-in record everywhere in this code, so a failed
        // log-in must not leave one.
        record->handle = 0;
    } else if (const uint32_t size = IdSize(typeIndex); size == 0) {
        FreeIdBlock(record);
    } else {
        // A block saved by a deferred MakeConnection is reused and overwritten with the ID of the
        // live connection.
        if (!record->connectionId) record->connectionId = std::calloc(1, size);
        if (record->connectionId &&
            XGetConnectionID(typeIndex, record->handle, reinterpret_cast<SlotWord>(record->connectionId), size) != 0)
            FreeIdBlock(record);
    }
    if (host.endWaitCursor) host.endWaitCursor();
    return r;
}

// Neither unlinks nor logs out. A listed record must go through Unlink first, or the list would
// point to freed memory.
void Forget(EngineConnectionRecord* record) {
    std::memset(record->password, 0, sizeof record->password);
    FreeIdBlock(record);
    std::free(record);
}

}  // namespace

// A null user or password means not given, while an empty string counts as given. typeIndex is
// used unchecked as an index and must be valid.
int ConnectForQuery(int typeIndex, const std::string& server, const std::string* user, const std::string* password,
                    EngineConnectionRecord** out) {
    *out = nullptr;
    const uint32_t code = Engine().types[typeIndex].typeCode;
    if (user && !server.empty()) {
        if (EngineConnectionRecord* r = Find(code, server.c_str(), user->c_str())) {
            if (!r->handle) {
                // Without a new password, the one stored in the record is used for the log-in.
                if (password) Copy(r->password, sizeof r->password, password->c_str());
                if (int s = LogIn(r); s != 0) return s;
                Put(r, kReleased);
            }
            *out = r;
            return 0;
        }
    }
    if (!user || !password || server.empty()) {
        auto* copy = static_cast<EngineConnectionRecord*>(std::calloc(1, sizeof(EngineConnectionRecord)));
        if (!copy) return kEngineOutOfMemory;
        copy->typeCode = code;
        Copy(copy->server, sizeof copy->server, server.c_str());
        Copy(copy->user, sizeof copy->user, user ? user->c_str() : "");
        Copy(copy->password, sizeof copy->password, password ? password->c_str() : "");
        // DoConnectDlg overwrites this variable with its own result, so copy keeps the temporary
        // record reachable for Forget.
        EngineConnectionRecord* variable = copy;
        const int r = DoConnectDlg(&variable, typeIndex);
        Forget(copy);
        if (r == kUserGaveUp) return kEngineCancelled;
        if (r != 0) return r;
        *out = variable;
        return 0;
    }
    return MakeConnection(code, server.c_str(), nullptr, user->c_str(), 0, password->c_str(), 0, out);
}

}  // namespace qengine::conn

using namespace qengine;
using namespace qengine::conn;

// Returns the listed record for this type, server and user, or makes one. With defer set, a new
// record is only listed and the log-in is left for a later call. The record comes back with no use
// counted; that is up to UseConnection.
VLMR_EXPORT int MakeConnection(uint32_t typeCode, const char* server, const void* connectionId, const char* user,
                               uint32_t options, const char* password, int defer, EngineConnectionRecord** variable) {
    EngineConnectionRecord* record = Find(typeCode, server, user);
    bool madeHere = false;
    if (!record) {
        record = static_cast<EngineConnectionRecord*>(std::calloc(1, sizeof(EngineConnectionRecord)));
        if (!record) return kRecordNotAllocated;
        // On failure only a record made by this call may be freed; one found in the list stays
        // there.
        madeHere = true;
        record->typeCode = typeCode;
        Copy(record->server, sizeof record->server, server);
        Copy(record->user, sizeof record->user, user);
    }
    if (!record->handle) {
        record->options = options;
        Copy(record->password, sizeof record->password, password);
        if (defer) {
            const int t = TypeIndexOf(typeCode);
            record->typeIndex = t < 0 ? 0 : static_cast<uint32_t>(t);
            record->deferred = 1;
            Put(record, kReleased);
            // The caller keeps its own block and the record gets a copy, unless it already has an
            // ID.
            if (connectionId && t >= 0)
                if (const uint32_t size = IdSize(t); size > 0 && !record->connectionId)
                    if ((record->connectionId = std::malloc(size))) std::memcpy(record->connectionId, connectionId, size);
        } else {
            const int r = LogIn(record);
            if (r != 0) {
                if (madeHere) Forget(record);
                *variable = nullptr;
                return r;
            }
            // The log-in hands the driver the record's own user and server buffers, so the names
            // are compared once more afterwards, in case they now match another listed record.
            EngineConnectionRecord* other = nullptr;
            for (EngineConnectionRecord* o = g_head; o && !other; o = o->next)
                if (o != record && o->typeCode == typeCode && strcasecmp(o->user, record->user) == 0 &&
                    strcasecmp(o->server, record->server) == 0)
                    other = o;
            if (other && other->handle) {
                // The other record is already logged in, so the new log-in is given up and the
                // caller gets the existing connection.
                XDBLogout(static_cast<int>(record->typeIndex), record->handle);
                record->handle = 0;
                if (madeHere) Forget(record);
                *variable = other;
                return 0;
            }
            if (other) {
                // A match without a handle is replaced by the new record. Put then points the
                // type's lastConnection at the new record, so it cannot keep pointing to the freed
                // one.
                Unlink(other);
                Forget(other);
            }
            record->deferred = 0;
            Put(record, kReleased);
        }
    } else if (!defer) {
        record->deferred = 0;
    } else if (record->useCount == 0) {
        // Asking for an idle connection again moves it to the front of the idle ones, away from
        // the end where connections are closed.
        Put(record, kReleased);
    }
    *variable = record;
    return 0;
}

// A null record is allowed and only trims the list. Each call needs a matching UnuseConnection,
// because a record with uses left is never logged out by Disconnect.
VLMR_EXPORT int UseConnection(EngineConnectionRecord* record) {
    if (record) {
        ++record->useCount;
        Put(record, kMostRecent);
    }
    return CloseExtraConnections(3);
}

VLMR_EXPORT int UnuseConnection(EngineConnectionRecord* record) {
    // The count cannot drop below zero, and the record moves only when its last use ends.
    if (record && record->useCount > 0 && --record->useCount == 0) Put(record, kReleased);
    return CloseExtraConnections(3);
}

// Counts places in the list, logged in or not. With keep at 3 and five records, the fourth and
// fifth are logged out unless they are in use. Disconnect unlinks nothing, so the walk can go on
// from the same record.
VLMR_EXPORT int CloseExtraConnections(int keep) {
    int result = 0, n = 0;
    for (EngineConnectionRecord* r = g_head; r; r = r->next)
        if (++n > keep) result = Disconnect(r);
    return result;
}

// Returns 1 only when it has logged out; a record in use or without a handle is left alone and
// gives 0.
VLMR_EXPORT int Disconnect(EngineConnectionRecord* record) {
    if (!record || record->useCount > 0 || !record->handle) return 0;
    XDBLogout(static_cast<int>(record->typeIndex), record->handle);
    record->handle = 0;
    return 1;
}

// Takes the record out of the list and out of each type's lastConnection but neither logs out nor
// frees it. The order for disposal is Disconnect, RemoveConnect, FreeConnection.
VLMR_EXPORT int RemoveConnect(EngineConnectionRecord* record) {
    if (!record) return 0;
    Unlink(record);
    for (DataSourceTypeRecord& t : Engine().types)
        if (t.lastConnection == record) t.lastConnection = nullptr;
    return 1;
}

VLMR_EXPORT void FreeConnection(EngineConnectionRecord* record) {
    if (record) Forget(record);
}

VLMR_EXPORT EngineConnectionRecord* FindConnectionDrive(const char* name) {
    for (EngineConnectionRecord* r = g_head; r; r = r->next)
        if (strcasecmp(r->name, name ? name : "") == 0) return r;
    return nullptr;
}

// This is the live list and not a copy; its order changes whenever a connection is used or
// released.
VLMR_EXPORT EngineConnectionRecord* GetConnectionList(void) { return g_head; }

VLMR_EXPORT int DoConnectDlg(EngineConnectionRecord** variable, int typeIndex) {
    EngineConnectionRecord copy{};
    if (*variable) copy = **variable;
    copy.next = nullptr;
    // The password of the record passed in is dropped; only the one from connectValue2 can take
    // its place.
    std::memset(copy.password, 0, sizeof copy.password);
    *variable = nullptr;
    const EngineState& e = Engine();
    if (const auto* user = reinterpret_cast<const char* const*>(e.connectValue1); user && *user && **user)
        Copy(copy.user, sizeof copy.user, *user);
    if (const auto* pass = reinterpret_cast<const char* const*>(e.connectValue2); pass && *pass && **pass)
        Copy(copy.password, sizeof copy.password, *pass);
    const DataSourceTypeRecord& type = e.types[typeIndex];
    // With all three values at hand the log-in can be tried for any type. Otherwise only types
    // with the flag below go on, and the rest return kUserGaveUp with a null variable.
    const bool quiet = copy.password[0] && copy.user[0] && copy.server[0];
    int r = kUserGaveUp;
    if (type.odbcYesNo248 || quiet) {
        r = MakeConnection(type.typeCode, copy.server, nullptr, copy.user, copy.options, copy.password, 0, variable);
        // After a failed try with complete values, a second one is made with an empty password. A
        // cancelled driver dialog is not repeated.
        if (r != 0 && r != kDriverDialogCancelled && quiet) {
            std::memset(copy.password, 0, sizeof copy.password);
            r = MakeConnection(type.typeCode, copy.server, nullptr, copy.user, copy.options, copy.password, 0, variable);
        }
        if (r == kDriverDialogCancelled) r = kUserGaveUp;
    }
    std::memset(copy.password, 0, sizeof copy.password);
    return r;
}
