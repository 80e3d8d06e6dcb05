// Logging a stored connection in when its tables open, and looking for its
// data source in the other places the engine knows.
#include "conn_open.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "error_report.h"
#include "message_box.h"
#include "preferences.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "table_helpers.h"
#include "view_context.h"

namespace docrecords {

namespace {

// Turns stored connection records into engine connections and logs them in when a table needs one.
// ConnMakeFromRecord puts a deferred engine record in record->live; ConnOpen later takes it
// through a silent log-in or the log-in dialog. After a failure RetryAfter decides whether to go
// round again, for groupware types by way of ConnRelocate, which changes the server text and
// record->live together. Option marks on the engine record carry state between these calls.
// ConnRecordFromLive goes the other way and describes a live connection as a stored record with
// its own data block.
constexpr int kConnMade = 0;
constexpr int kConnGaveUp = 2;
constexpr int kConnNoRecord = 3;
constexpr int kNotFound = -1001;
constexpr uint32_t kGroupwareA = 17;
constexpr uint32_t kGroupwareB = 18;
constexpr SlotWord kPropertyIdSize = 3;
constexpr uint32_t kLocationBuffer = 256;
constexpr int kMaxLocations = 64;

void CopyText(char* to, size_t room, const char* from) { std::snprintf(to, room, "%s", from ? from : ""); }

// Gives 0 when the engine has no type table or the row is past its end; ConnOpen takes that as an
// unknown type.
uint32_t TypeCodeAt(uint32_t typeIndex) {
    const app::EngineLink& link = app::Engine();
    return link.types && typeIndex < link.typeCount ? link.types[typeIndex].typeCode : 0;
}

// The size of the type's connection-id block (0 without one).
uint32_t IdSize(uint32_t typeIndex) {
    SlotWord size = 0;
    if (XGetPKProperty(static_cast<int>(typeIndex), kPropertyIdSize, 0, reinterpret_cast<SlotWord>(&size)) != 0 ||
        size <= 0)
        return 0;
    // The cap keeps the size within the 16-bit dataSize of a stored record: 70000 would come back
    // as 65535.
    return static_cast<uint32_t>(std::min<SlotWord>(size, 0xFFFF));
}

// The stored location id: the live connection's, else the record's data.
const void* LocationId(const StoredConnection* record) {
    if (record->live && record->live->connectionId) return record->live->connectionId;
    return record->data && record->dataSize ? record->data : nullptr;
}

// IDYES and IDRETRY both count as yes, so one helper serves the yes/no and the retry/cancel boxes.
bool AskYes(int message, UINT style, const std::string& text) {
    const int answer = app::ShowMessageId(message, style, {app::MsgArg(text.c_str())});
    return answer == IDYES || answer == IDRETRY;
}

// The deferred engine record for the record's server and user.
EngineConnectionRecord* Deferred(StoredConnection* record) {
    EngineConnectionRecord* live = nullptr;
    if (MakeConnection(record->typeCode, record->server, LocationId(record), record->user, 0, nullptr, 1, &live) != 0)
        return nullptr;
    return live;
}

// What to do after a failed log-in: true to try again.
bool RetryAfter(StoredConnection* record, int status, bool* relocated) {
    EngineConnectionRecord* live = record->live;
    const uint32_t code = record->typeCode;
    // Clearing the mark before returning limits this silent retry to one; the next failure falls
    // through to the questions below.
    if (code == kGroupwareA && live && (live->options & kConnAutoRetryMark)) {
        live->options &= ~kConnAutoRetryMark;  // once, quietly
        return true;
    }
    if (code != kGroupwareA && code != kGroupwareB)
        return AskYes(kMsgConnRetry, MB_RETRYCANCEL | MB_ICONEXCLAMATION, record->server);
    const std::string part = ConnServerPart(record->server);
    // Looking elsewhere is offered as a question only when the source was not found and there is a
    // location id to search by.
    const bool ask = status == kNotFound && LocationId(record) != nullptr;
    const bool yes = ask ? AskYes(kMsgConnRelocateAsk, MB_YESNO | MB_ICONQUESTION, part)
                         : AskYes(kMsgConnNotOpened, MB_RETRYCANCEL | MB_ICONEXCLAMATION, part);
    // A yes to either question leads to ConnRelocate, so a groupware retry goes on only with a
    // place the user accepted.
    if (!yes || !ConnRelocate(record)) return false;
    *relocated = true;
    return true;
}

}  // namespace

bool ConnTypeIndex(uint32_t typeCode, uint32_t* typeIndex) {
    uint32_t index = 0;
    if (!schema::DsTypeFindIndex(&index, typeCode)) return false;
    if (typeIndex) *typeIndex = index;
    return true;
}

uint32_t ConnDataSize(uint32_t typeCode) {
    uint32_t typeIndex = 0;
    return ConnTypeIndex(typeCode, &typeIndex) ? IdSize(typeIndex) : 0;
}

int ConnMakeFromRecord(StoredConnection* record) {
    if (!record) return -1;
    record->live = nullptr;
    if (!ConnTypeIndex(record->typeCode, nullptr)) return 0;  // kept with its code
    // LocationId would give the same here, since live was cleared above; the id can come only from
    // the record's own data.
    const void* id = record->data && record->dataSize ? record->data : nullptr;
    const int s = MakeConnection(record->typeCode, record->server, id, record->user, 0, nullptr, 1, &record->live);
    if (s == kConnNoRecord) return 1;
    return s;
}

std::string ConnServerPart(const char* server) {
    const char* sep = server ? std::strchr(server, kConnSeparator) : nullptr;
    if (!sep) return std::string();
    // For "Place!Sales!x" this gives "sales". Without a second separator find returns npos and
    // substr keeps the rest.
    std::string part = sep + 1;
    part = part.substr(0, part.find(kConnSeparator));
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(part.begin(), part.end(), part.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return part;
}

std::string ConnLocationPart(const char* server) {
    const char* sep = server ? std::strchr(server, kConnSeparator) : nullptr;
    return sep ? std::string(server, static_cast<size_t>(sep - server)) : std::string();
}

bool ConnSetLocation(StoredConnection* record, const std::string& location) {
    const char* sep = record ? std::strchr(record->server, kConnSeparator) : nullptr;
    if (!sep) return false;
    // sep still holds the separator and what follows, so "New" with "Old!db" gives "New!db". The
    // text is built apart because sep points into the buffer overwritten below.
    const std::string server = location + sep;
    // Too long a text is refused before the record is touched, where CopyText would have cut it
    // short.
    if (server.size() > kConnServerMax) return false;
    const EngineConnectionRecord* old = record->live;
    CopyText(record->server, sizeof record->server, server.c_str());
    // The argument is evaluated first, so Deferred can still read the location id from the old
    // live connection. The old connection is not freed here.
    record->live = Deferred(record);
    // The log-in is carried over only to a different record that is not logged in yet. With the
    // mark and password ConnOpen can try it without the dialog.
    if (record->live && old && record->live != old && !record->live->handle) {
        record->live->options |= old->options & kConnConnectedMark;
        std::memcpy(record->live->password, old->password, sizeof record->live->password);
    }
    return true;
}

std::string ConnRecentText(uint32_t typeCode, const char* user, const char* server) {
    char text[kConnServerMax + kConnUserMax + 32];
    std::snprintf(text, sizeof text, "%lu %s@%s", static_cast<unsigned long>(typeCode), user ? user : "",
                  server ? server : "");
    return text;
}

void ConnRememberRecent(uint32_t typeCode, const char* user, const char* server) {
    const std::string entry = ConnRecentText(typeCode, user, server);
    // The entry's place among the first six, or the seventh when it is new:
    // everything before that place moves down one, and the entry goes first.
    const int last = kPrefRecentConnectionFirst + kRecentConnections - 1;
    // Slot 463 is not compared: an entry found there is treated as new, with the same result, as
    // the slot is overwritten anyway.
    int n = last;
    for (int id = kPrefRecentConnectionFirst; id < last && n == last; ++id) {
        char text[kConnServerMax + kConnUserMax + 32] = {};
        app::PrefGetString(id, "", text, sizeof text);
        if (entry == text) n = id;
    }
    // Runs downwards so that each slot is read before it is overwritten. With the entry at 459,
    // 458 moves to 459 and 457 to 458, while 460 to 463 stay as they are.
    for (int k = n; k > kPrefRecentConnectionFirst; --k) {
        char text[kConnServerMax + kConnUserMax + 32] = {};
        app::PrefGetString(k - 1, "", text, sizeof text);
        app::PrefSetString(k, text);
    }
    app::PrefSetString(kPrefRecentConnectionFirst, entry.c_str());
}

bool ConnRelocate(StoredConnection* record) {
    const void* id = record ? LocationId(record) : nullptr;
    uint32_t typeIndex = 0;
    if (!id || !ConnTypeIndex(record->typeCode, &typeIndex)) return false;
    app::BeginWaitCursor();
    std::string start;
    bool accepted = false;
    // Each place found is the start text of the next call, which walks through the known places;
    // the bound ends a walk that keeps giving new texts.
    for (int n = 0; n < kMaxLocations && !accepted; ++n) {
        char found[kLocationBuffer] = {};
        SlotWord size = sizeof found;
        SlotWord code = 0;
        const int s = XGetConnectionInfoByID(static_cast<int>(typeIndex), reinterpret_cast<SlotWord>(id),
                                             reinterpret_cast<SlotWord>(start.c_str()),
                                             reinterpret_cast<SlotWord>(found), reinterpret_cast<SlotWord>(&size),
                                             reinterpret_cast<SlotWord>(&code));
        found[sizeof found - 1] = '\0';
        // An error, an empty answer or the same text again means there is nothing further to
        // offer.
        if (s != 0 || !found[0] || start == found) break;
        const std::string place = ConnLocationPart(found);
        // The wait cursor is lifted while the question is up and set again after it, which keeps
        // the begin and end calls paired on each way out of the loop.
        app::EndWaitCursor();
        const bool yes = app::ShowMessageId(kMsgConnOtherPlace, MB_YESNO | MB_ICONASTERISK,
                                            {app::MsgArg(place.empty() ? "???" : place.c_str())}) == IDYES;
        app::BeginWaitCursor();
        if (yes) {
            CopyText(record->server, sizeof record->server, found);
            // A code of 0 or less leaves the record's type as it was. Server and type must both be
            // set before Deferred, which reads them.
            if (code > 0) record->typeCode = static_cast<uint32_t>(code);
            record->live = Deferred(record);
            accepted = true;
        }
        start = found;
    }
    app::EndWaitCursor();
    if (!accepted) {
        const std::string part = ConnServerPart(record->server);
        app::ShowMessageId(kMsgConnNoOtherPlace, MB_ICONEXCLAMATION, {app::MsgArg(part.c_str())});
    }
    return accepted;
}

void ConnReleaseReplaced(const DocumentRecord* doc, EngineConnectionRecord* replaced) {
    // One that logged in once (through ConnOpen) may be a table's elsewhere.
    if (!replaced || replaced->handle || replaced->useCount || (replaced->options & kConnConnectedMark)) return;
    // Without a document both searches are skipped and the connection is released on its own state
    // alone.
    for (uint16_t i = 0; doc && i < doc->tableCount; ++i)
        if (doc->tables[i]->connection == replaced) return;
    const auto* stored = doc ? static_cast<const StoredConnection*>(doc->connectionList) : nullptr;
    for (uint16_t i = 0; stored && i < doc->connectionCount; ++i)
        if (stored[i].live == replaced) return;
    // Taken out of the engine before its memory is freed, so that the engine does not keep a
    // pointer to a freed record.
    RemoveConnect(replaced);
    FreeConnection(replaced);
}

EngineConnectionRecord* ConnOpen(DocumentRecord* doc, StoredConnection* record, uint32_t typeIndex) {
    if (!record) return nullptr;
    if (record->live && record->live->handle) return record->live;
    if (TypeCodeAt(typeIndex) == 0 || !ConnTypeIndex(record->typeCode, nullptr)) return nullptr;
    EngineConnectionRecord* live = record->live;
    if (live && (live->options & kConnConnectedMark)) {
        // Logged in through the dialog before: its password is good.
        EngineConnectionRecord* again = nullptr;
        if (MakeConnection(live->typeCode, live->server, live->connectionId, live->user, live->options, live->password,
                           0, &again) == 0 &&
            again) {
            record->live = again;
            return again;
        }
    }
    bool relocated = false;
    // Kept from before the loop because ConnRelocate overwrites record->live, and the connection
    // it replaced must still be found after a successful log-in.
    EngineConnectionRecord* const original = record->live;
    for (int attempt = 0; attempt < kConnMaxAttempts; ++attempt) {
        if (!record->live) record->live = Deferred(record);
        EngineConnectionRecord* made = record->live;
        uint32_t index = typeIndex;
        // ConnRelocate may have changed the type code, so the caller's row can be out of date; it
        // stays in use if the lookup fails.
        if (relocated) ConnTypeIndex(record->typeCode, &index);
        const int s = DoConnectDlg(&made, static_cast<int>(index));
        if (s == kConnMade && made) {
            record->live = made;
            made->options |= kConnConnectedMark;
            ConnRememberRecent(made->typeCode, made->user, made->server);
            // The accepted place changed the stored server text, so the document has to be marked
            // for saving.
            if (relocated && doc) {
                doc->changedFlags |= 0x01;
                doc->forceFullSave = 1;
            }
            // Must follow the assignment to record->live: while a stored record still names the
            // original, ConnReleaseReplaced keeps it.
            if (relocated && original != made) ConnReleaseReplaced(doc, original);
            return made;
        }
        // Giving up in the dialog ends at once without a further question; other failures are left
        // to RetryAfter.
        if (s == kConnGaveUp || !RetryAfter(record, s, &relocated)) return nullptr;
    }
    return nullptr;
}

bool ConnRecordFromLive(const EngineConnectionRecord* live, StoredConnection* out) {
    *out = StoredConnection{};
    if (!live) return true;
    out->typeCode = live->typeCode;
    CopyText(out->server, sizeof out->server, live->server);
    CopyText(out->user, sizeof out->user, live->user);
    // The pointer is shared, not owned: ConnFreeStored clears it without freeing the connection.
    out->live = const_cast<EngineConnectionRecord*>(live);
    uint32_t typeIndex = 0;
    const bool known = ConnTypeIndex(live->typeCode, &typeIndex);
    if (known && live->typeCode >= kConnNamedTypes)
        CopyText(out->typeName, sizeof out->typeName, app::Engine().types[typeIndex].displayName);
    const uint32_t size = known && live->connectionId ? IdSize(typeIndex) : 0;
    if (!size) return true;
    // The record gets its own copy of the id, to be released with ConnFreeStored, so it does not
    // depend on the engine's block.
    out->data = new (std::nothrow) uint8_t[size];
    if (!out->data) return false;
    std::memcpy(out->data, live->connectionId, size);
    out->dataSize = static_cast<uint16_t>(size);
    return true;
}

}  // namespace docrecords
