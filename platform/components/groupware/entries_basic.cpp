// Start and end, memory, text conversion, status texts, time and the
// client's environment.
#include <cstring>
#include <string>

#include "client_entries.h"
#include "client_state.h"
#include "platform/text_edge.h"
#include "platform/win_memory.h"

namespace vorlo {
namespace {

struct StatusText {
    Status status;
    const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {kStatusBadHandle, "Invalid handle"},
    {kStatusNotFound, "Document not found"},
    {kStatusNoMemory, "Insufficient memory"},
    {kStatusNoFile, "File does not exist"},
    {kStatusNotVorlo, "File is not a Vorlo database"},
    {kStatusNewerStore, "Database was made by a newer version of the client"},
    {kStatusDamaged, "Database is damaged"},
    {kStatusBadValue, "Item value is damaged"},
    {kStatusExists, "File already exists"},
    {kStatusBadText, "Text cannot be converted"},
    {kStatusUnknownServer, "Server is not known"},
    {kStatusBufferSmall, "Buffer is too small"},
    {kStatusIo, "File cannot be read or written"},
    {kStatusNotStarted, "Client is not started"},
    {kStatusItemNotFound, "Item not found"},
    {kStatusBadFormula, "Formula cannot be compiled"},
    {kStatusNotReader, "You are not a reader of this sealed document"},
    {kStatusKeyNotFound, "Key not found in the view"},
    {kStatusBadDesign, "View design is damaged"},
};

// Copies as much as fits, ends it with a zero and returns the length without that zero. "Hello"
// into a buffer of 4 gives "Hel" and 3. A null buffer or size 0 returns 0 and writes nothing; that
// check also keeps size - 1 from wrapping.
uint16_t Place(const std::string& text, char* buffer, uint16_t size) {
    if (!buffer || size == 0) return 0;
    const size_t n = text.size() < size - 1u ? text.size() : size - 1u;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<uint16_t>(n);
}

}  // namespace

Status ClientStart() {
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    c.started = true;
    return kStatusOk;
}

Status ClientEnd() {
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    // Value blocks are released while the documents that refer to them still exist; clearing the
    // map first would leave nothing to walk.
    for (auto& [h, doc] : c.documents) ReleaseValueBlocks(*doc);
    c.documents.clear();
    c.collections.clear();
    c.databases.clear();
    c.started = false;
    return kStatusOk;
}

uint16_t ClientStatusText(Status status, char* buffer, uint16_t size) {
    // Only the low 14 bits select the text, so a status with either of the top two bits set finds
    // the same text as the bare code. A code without a table row gives an empty text and length 0.
    const Status code = status & 0x3FFF;
    for (const StatusText& t : kStatusTexts)
        if (t.status == code) return Place(t.text, buffer, size);
    return Place("", buffer, size);
}

// Direction 0 turns the ANSI code page into UTF-8, any other value does the reverse. 0xFFFF
// reports failure; the source is read by length and needs no closing zero.
uint16_t ClientConvertText(uint16_t direction, const char* source, uint16_t length, char* destination, uint16_t room) {
    if (!source || !destination) return 0xFFFF;
    const std::string_view in(source, length);
    std::string out;
    if (direction == 0) {
        out = platform::AnsiToUtf8(in);
    } else if (!platform::Utf8ToAnsi(in, out)) {
        return 0xFFFF;
    }
    if (out.size() > room) return 0xFFFF;
    std::memcpy(destination, out.data(), out.size());
    // The zero is written only when there is room to spare. Five bytes into a room of 5 succeed
    // without one, so callers must go by the returned length.
    if (out.size() < room) destination[out.size()] = 0;
    return static_cast<uint16_t>(out.size());
}

void* ClientMemLock(Handle memory) { return GlobalLock(U32ToHandle(memory)); }

Status ClientMemUnlock(Handle memory) {
    // The result is dropped because GlobalUnlock also returns zero when the last lock is released
    // normally.
    GlobalUnlock(U32ToHandle(memory));
    return kStatusOk;
}

Status ClientMemAlloc(uint16_t, uint32_t size, Handle* memory) {
    if (!memory) return kStatusBadHandle;
    // A movable block of size 0 would come back as a discarded one that cannot be locked, so at
    // least one byte is requested.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    if (!h) return kStatusNoMemory;
    *memory = HandleToU32(h);
    return kStatusOk;
}

Status ClientMemFree(Handle memory) {
    // GlobalFree returns null on success and the handle itself on failure.
    return GlobalFree(U32ToHandle(memory)) ? kStatusBadHandle : kStatusOk;
}

uint16_t ClientEnvironment(const char* name, char* value, uint16_t size) {
    if (!name) return 0;
    return Place(ClientSetting("Environment", name), value, size);
}

// The caller's buffer must hold 256 bytes; a longer folder is cut to 255 and a zero.
uint16_t ClientDataFolder(char* folder) { return Place(DataFolder(), folder, 256); }

uint16_t ClientUserName(char* name, uint16_t size) {
    std::string user = ClientSetting("Client", "UserName");
    if (user.empty()) user = "Vellomar User";
    return Place(user, name, size);
}

Status ClientNetPath(const char* server, const char* file, char* path) {
    if (!file || !path) return kStatusBadHandle;
    const std::string s = server ? server : "";
    const std::string full = s.empty() ? std::string(file) : s + "!!" + file;
    // A path that does not fit is refused, since Place would cut it and the result would name
    // another file.
    if (full.size() > 255) return kStatusBufferSmall;
    Place(full, path, 256);
    return kStatusOk;
}

Status ClientNetPathSplit(const char* path, char* server, char* file) {
    if (!path || !server || !file) return kStatusBadHandle;
    // The path is copied first, so either output may be the same buffer as the input. The first
    // "!!" divides it: "Srv!!a.vkb" gives "Srv" and "a.vkb", and a path without the mark gives an
    // empty server.
    const std::string p = path;
    const size_t mark = p.find("!!");
    Place(mark == std::string::npos ? std::string() : p.substr(0, mark), server, 256);
    Place(mark == std::string::npos ? p : p.substr(mark + 2), file, 256);
    return kStatusOk;
}

}  // namespace vorlo
