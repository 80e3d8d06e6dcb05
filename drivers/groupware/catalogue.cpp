// The catalogue beside sign-in: the known servers and the setting's list,
// a table's description and a database's identity.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "client/client_loader.h"
#include "design_list.h"
#include "desktop_list.h"
#include "platform/win_memory.h"
#include "platform/win_dialogs.h"
#include "type_records.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

using namespace lqvorlo;

namespace {

constexpr uint32_t kFirstType = 17;
constexpr uint32_t kLastType = 19;
constexpr int kDescriptionKind = 2;
constexpr size_t kDescriptionLimit = 127;

}  // namespace

namespace {

// The known servers' names as the client keeps them; false without a list.
bool KnownServerNames(std::vector<std::string>& names) {
    const uint32_t list = KnownServers();
    if (!list) return false;
    HGLOBAL h = U32ToHandle(list);
    const size_t size = GlobalSize(h);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    if (!p) return false;
    // Two bytes are the least that can hold the count. The lock has to be undone on this path too.
    if (size < 2) {
        GlobalUnlock(h);
        return false;
    }
    const size_t count = bytes::Get16(p);
    // The block holds a 16-bit count, then that many 16-bit lengths, then the names end to end
    // without terminators. With two names of 3 and 5 bytes the names start at 6 and 9.
    size_t at = 2 + 2 * count;
    // Testing `at` against the size first covers a count whose length table would overrun the
    // block, and keeps `size - at` below from wrapping. A name that runs past the end stops the
    // reading, but the names before it are kept.
    for (size_t i = 0; i < count && at <= size; ++i) {
        const size_t n = bytes::Get16(p + 2 + 2 * i);
        if (n > size - at) break;
        names.emplace_back(reinterpret_cast<const char*>(p + at), n);
        at += n;
    }
    GlobalUnlock(h);
    return true;
}

}  // namespace

// The result is that of the last callback made; a callback's return value does not stop the
// listing.
VLMR_EXPORT int GetServers(SlotWord typeCode, SlotWord, NameCallback callback, SlotWord value) {
    if (typeCode < kFirstType || typeCode > kLastType || !callback) return kErrGeneral;
    if (const int r = EnsureClientLibrary(); r != 0) return r;
    std::vector<std::string> known;
    if (!KnownServerNames(known)) return kErrGeneral;
    int result = 0;
    for (const std::string& server : known) {
        std::string name;
        // A name that cannot be converted is passed over without ending the list.
        if (FromClientText(server, name, 255)) result = callback(name.c_str(), value);
    }
    // The setting's own list: every piece, also an empty one after a final ";".
    const std::string extra = ReadSettingText(kSettingServerList, "", 255);
    if (!extra.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t end = extra.find(';', start);
            // For "a;b;" the pieces start at 0, 2 and 4. The last start equals the text's length,
            // which substr accepts and answers with an empty piece.
            result = callback(extra.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str(),
                              value);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return result;
}

// Only a table's description is offered. The callback runs even when the description is empty, and
// its return value becomes the result.
VLMR_EXPORT int GetCategoryInfo(SlotWord kind, VorloConnection* c, SlotWord, const char* table, NameCallback callback,
                                SlotWord value) {
    if (static_cast<int>(kind) != kDescriptionKind) return kErrNotSupported;
    if (!c || !table || !callback) return kErrGeneral;
    const int number = DesignNumberByName(c->designList, table);
    if (number < 0) return kErrNotFound;
    const VorloDesignEntry* e = DesignEntryAt(c->designList, static_cast<size_t>(number));
    if (!e) return kErrGeneral;
    std::string description;
    if (e->noteClass == vorlo::kClassView) description = OwnString(IDS_VR_DESCRIBE_VIEW, 21);
    if (e->noteClass == vorlo::kClassForm) description = OwnString(IDS_VR_DESCRIBE_FORM, 21);
    static const uint8_t kNoTime[8] = {};
    // Eight zero bytes stand for "no time": ModifiedOf leaves them when the design entry carries
    // no usable "$Modified" item.
    if (std::memcmp(e->modified, kNoTime, 8) != 0) {
        char text[81] = {};
        const uint16_t n = ClientEntry<vorlo::TimeToTextFn>(vorlo::kSlotTimeToText)(e->modified, text, sizeof text);
        std::string time;
        // The time is added only behind a class text, and only while the whole stays within 127
        // bytes. The 3 counts two spaces and the full stop, so a text of 100 bytes takes a time of
        // at most 24.
        if (n != 0xFFFF && n > 0 && FromClientText(std::string_view(text, n), time, 80) && !description.empty() &&
            description.size() + time.size() + 3 <= kDescriptionLimit)
            description += "  " + time + ".";
    }
    return callback(description.c_str(), value);
}

// `length` is the buffer's room on the way in and the bytes written on the way out. When the
// client fails, both buffer and length stay as they were.
VLMR_EXPORT int GetConnectionID(VorloConnection* c, uint8_t* buffer, uint32_t* length) {
    if (EnsureClientLibrary() != 0) return kErrGeneral;
    if (!c || !buffer || !length) return kErrGeneral;
    if (*length < 8) return kErrNotSupported;
    uint8_t id[8] = {};
    const vorlo::Status s = ClientEntry<vorlo::DbIdFn>(vorlo::kSlotDbId)(c->database, id);
    if (s == 0) {
        std::memcpy(buffer, id, 8);
        *length = 8;
    }
    return MapClientStatus(s, 0);
}

namespace {

constexpr size_t kFoundPathRoom = 100;
constexpr uint16_t kStatusCodeMask = 0x3FFF;

// Asks one server for the database with the identity: the status, whether
// the server itself opened, and the path below its folder when found.
vorlo::Status FindOnServer(const std::string& server, const uint8_t* identity, std::string& path, bool& opened) {
    char serverPath[256] = {};
    vorlo::Handle handle = 0;
    vorlo::Status s = ClientEntry<vorlo::NetPathFn>(vorlo::kSlotNetPath)(server.c_str(), "", serverPath);
    if (s == 0) s = ClientEntry<vorlo::DbOpenFn>(vorlo::kSlotDbOpen)(serverPath, &handle);
    // `opened` separates a server that could not be reached from one that was asked and gave an
    // error; the caller's search goes on or ends by it.
    opened = s == 0;
    if (!opened) return s;
    // The array has one zeroed byte more than the room told to the client, so a path of the full
    // 100 bytes still ends in a zero.
    char found[kFoundPathRoom + 1] = {};
    s = ClientEntry<vorlo::DbFindByIdFn>(vorlo::kSlotDbFindById)(handle, identity, found, kFoundPathRoom);
    if (s == 0) path = found;
    // The handle is closed whether or not the database was found; a failed open has returned
    // before this point.
    ClientEntry<vorlo::DbCloseFn>(vorlo::kSlotDbClose)(handle);
    return s;
}

}  // namespace

// `size` brings the buffer's room, terminator included, and returns the name's length without it.
// Name and size are emptied before the search, so a failure leaves an empty answer rather than old
// contents.
VLMR_EXPORT int GetConnectionInfoByID(SlotWord, const uint8_t* identity, const char* startServer, char* name,
                                      SlotWord* size, SlotWord* typeCode) {
    if (EnsureClientLibrary() != 0) return kErrGeneral;
    if (!identity || !name || !size) return kErrGeneral;
    const SlotWord room = *size;
    if (room > 0) name[0] = 0;
    *size = 0;
    std::string start;
    if (startServer && *startServer) {
        const std::string given = startServer;
        // The start may be a whole "server, separator, path" name as this function hands it out;
        // only the part before the separator counts. It is converted because the known names it is
        // compared with are in the client's character set.
        if (!ToClientText(given.substr(0, given.find(ServerSeparator())), start, 255)) return kErrGeneral;
    }
    std::vector<std::string> servers;
    if (!KnownServerNames(servers)) return kErrGeneral;
    // The search goes on after the server given (all of them for one not known).
    size_t first = 0;
    // With servers A, B and C and the start "b", the search begins at index 2, with C. If a name
    // stands in the list twice, the later place counts.
    if (!start.empty())
        for (size_t i = 0; i < servers.size(); ++i)
            if (strcasecmp(servers[i].c_str(), start.c_str()) == 0) first = i + 1;
    // The status starts as success: when the given server is the last one, the loop does not run
    // and the caller gets kOk with an empty name and size 0.
    vorlo::Status status = 0;
    for (size_t i = first; i < servers.size(); ++i) {
        const bool last = i + 1 == servers.size();
        std::string path;
        bool opened = false;
        status = FindOnServer(servers[i], identity, path, opened);
        if (status == 0) {
            std::string found;
            if (!FromClientText(servers[i] + ServerSeparator() + path, found, 1023)) return kErrGeneral;
            // The terminator needs room too: a name of 20 bytes fits from a room of 21 on.
            if (room < 0 || found.size() + 1 > static_cast<size_t>(room)) return kErrNotSupported;
            std::memcpy(name, found.c_str(), found.size() + 1);
            *size = static_cast<SlotWord>(found.size());
            if (typeCode) *typeCode = kTypeServer;
            break;
        }
        // A server that cannot be opened, or does not hold it, passes the search on.
        if (last || (opened && (status & kStatusCodeMask) != vorlo::kStatusNotFound)) break;
    }
    return MapClientStatus(status, 0);
}

namespace {

constexpr int kNotListable = -7053;
constexpr uint16_t kSearchFolders = 6;
constexpr uint16_t kFileKinds = 0xC004;

// The context DBListCallback receives. It lives on OpenSpecialCategory's stack, so it is good only
// while the search call runs.
struct ListPair {
    NameCallback callback;
    SlotWord value;
};

}  // namespace

VLMR_EXPORT uint16_t DBListCallback(void* context, const uint8_t* match, const uint8_t* summary) {
    const auto* pair = static_cast<const ListPair*>(context);
    if (bytes::Get16(match + 48) == 0) return 0;
    auto value = ClientEntry<vorlo::SummaryValueFn>(vorlo::kSlotSummaryValue);
    const uint8_t* v = nullptr;
    uint16_t type = 0, length = 0;
    std::string title;
    if (value(summary, "$TITLE", &v, &type, &length) == 0 && type == vorlo::kTypeText)
        FromClientText(std::string_view(reinterpret_cast<const char*>(v), std::min<uint16_t>(length, 128)), title, 128);
    // The brackets mark a directory in the list. When the chosen name comes back as `folder`,
    // OpenSpecialCategory takes them off again.
    if (value(summary, "$Type", &v, &type, &length) == 0 && type == vorlo::kTypeText && length == 4 &&
        strncasecmp(reinterpret_cast<const char*>(v), "$DIR", 4) == 0)
        title = "[" + title + "]";
    // A directory without a title has become "[]" by now, so both forms of an empty name are
    // tested.
    if (!title.empty() && title != "[]") pair->callback(title.c_str(), pair->value);
    return 0;  // the search runs to its end
}

// Type 19 lists the desktop's titles from the driver's own state, without loading the client. Type
// 18 searches one folder of a server, and other types return 1.
VLMR_EXPORT int OpenSpecialCategory(SlotWord type, const char* server, const char* folder, NameCallback callback,
                                    SlotWord value) {
    if (type == 19) {
        const VorloDesktopList* list = Globals().state ? Globals().state->desktopList : nullptr;
        if (!list) {
            MessageBoxA(OwnerWindow(), OwnString(IDS_VR_STATUS_42).c_str(), OwnString(IDS_VR_CAPTION).c_str(),
                        MB_OK | MB_ICONINFORMATION);
            return kNotListable;
        }
        for (size_t i = 0; i < DesktopCount(list); ++i) {
            const VorloDesktopEntry* e = DesktopEntryAt(list, i);
            if (!e->title.empty() && callback) callback(e->title.c_str(), value);
        }
        return kOk;
    }
    if (type != 18) return 1;
    if (!folder) return kOk;
    std::string name = folder;
    // "[sales]" is 7 bytes long, so 5 are taken from the second one on, giving "sales". The size
    // test keeps a lone "[" from wrapping the subtraction and makes it an empty name.
    if (!name.empty() && name[0] == '[') name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    if (const int r = EnsureClientLibrary(); r != 0) return r;
    std::string clientServer, clientFolder;
    const std::string local = OwnString(IDS_VR_LOCAL_SERVER, 9);
    // A null server or the local server's display name leaves clientServer empty, and the path is
    // then built with a null server.
    if (server && strcasecmp(server, local.c_str()) != 0 && !ToClientText(server, clientServer, 255))
        return kNotListable;
    if (!ToClientText(name, clientFolder, 255)) return kNotListable;
    char path[256] = {};
    if (MapClientStatus(ClientEntry<vorlo::NetPathFn>(vorlo::kSlotNetPath)(
                            clientServer.empty() ? nullptr : clientServer.c_str(), clientFolder.c_str(), path),
                        0) != 0)
        return kNotListable;
    vorlo::Handle db = 0;
    if (MapClientStatus(ClientEntry<vorlo::DbOpenFn>(vorlo::kSlotDbOpen)(path, &db), 0) != 0) return kNotListable;
    ListPair pair{callback, value};
    int result = kOk;
    uint8_t until[8] = {};
    if (MapClientStatus(ClientEntry<vorlo::SearchFn>(vorlo::kSlotSearch)(db, 0, nullptr, kSearchFolders, kFileKinds,
                                                                         nullptr, &DBListCallback, &pair, until),
                        0) != 0)
        result = kNotListable;
    // The database is closed after a failed search as well, and the category below is remembered
    // in both cases, without its brackets and cut to 99 bytes.
    ClientEntry<vorlo::DbCloseFn>(vorlo::kSlotDbClose)(db);
    Globals().currentCategory = name.substr(0, 99);
    return result;
}

VLMR_EXPORT int GetSpecialCategories(SlotWord type, const char* server, NameCallback callback, SlotWord value) {
    // The folder is an empty text and not null: null would return kOk at once with nothing listed.
    return OpenSpecialCategory(type, server, "", callback, value);
}
