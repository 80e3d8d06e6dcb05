// Opening a saved query file as a table, and copying one.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "../core/engine_internal.h"
#include "qengine_sql.h"
#include "query_file.h"
#include "../conn/connections.h"

namespace qengine::sql {
namespace {

constexpr uint32_t kTypeCodeParadoxFallback = 12;
constexpr SlotWord kTypePropertyNeedsLogin = 2;

// The type index a TYPE line names, or -1.
int TypeByName(const std::string& name) {
    // Display names are tried first. Only then do "dbase" and "paradox" fall back to the first
    // type with a fixed type code; for other names fallback stays 0 and the second loop does not
    // run.
    const auto& types = qengine::Engine().types;
    for (size_t i = 0; i < types.size(); ++i)
        if (strcasecmp(types[i].displayName, name.c_str()) == 0) return static_cast<int>(i);
    uint32_t fallback = 0;
    if (strcasecmp(name.c_str(), "dbase") == 0) fallback = kTypeCodeDbase4;
    if (strcasecmp(name.c_str(), "paradox") == 0) fallback = kTypeCodeParadoxFallback;
    for (size_t i = 0; fallback && i < types.size(); ++i)
        if (types[i].typeCode == fallback) return static_cast<int>(i);
    return -1;
}

// The query file of a table: the name with ".QRY", else with ".qry".
int ReadQueryFile(const std::string& table, std::string* path, std::string* text) {
    const std::string upper = QueryFileName(table);
    std::string lower = upper;
    // QueryFileName's result always ends in ".QRY", so the last four characters can be replaced
    // without a check.
    lower.replace(lower.size() - 4, 4, ".qry");
    for (const std::string& candidate : {upper, lower}) {
        FILE* f = std::fopen(candidate.c_str(), "rb");
        if (!f) {
            // Only a missing file leads on to the other spelling. Any other error ends the search,
            // so a file that exists but cannot be opened is not reported as not found.
            if (errno == ENOENT) continue;
            return errno == EMFILE || errno == ENFILE ? kEngineTooManyOpenFiles : -5009;
        }
        std::string content;
        char block[512];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) content.append(block, n);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        // path and text are set only after a complete read.
        if (failed) return kQueryUnreadable;
        *path = candidate;
        *text = std::move(content);
        return 0;
    }
    return kEngineNotFound;
}

void Wipe(std::string& secret) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores ahead of clear().
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace

// Runs each stage only while r is 0: read, parse, find the type, log in if the type needs it, open
// the database if one is named, then open the statement.
int OpenQueryFile(const char* name, TableHandle** handleVar, OpenParameterBlock* block) {
    if (!name || !handleVar) return kEngineBadArgument;
    std::string path, text;
    if (int r = ReadQueryFile(name, &path, &text); r != 0) return r;
    QueryHeader h;
    const int parsed = ParseQueryText(text, &h);
    // The raw text still holds the password line, so it is wiped as soon as the header has been
    // parsed.
    Wipe(text);
    const int typeIndex = h.hasType ? TypeByName(h.type) : -1;
    // An unknown type takes precedence over a parse result: a file with a bad TYPE and no SELECT
    // gives -5509, not -5510.
    int r = h.hasType && typeIndex < 0 ? kQueryUnknownType : parsed;
    EngineConnectionRecord* connection = nullptr;
    if (r == 0) {
        SlotWord needsLogin = 0;
        // If the property cannot be read, the type is treated as needing no log-in and connection
        // stays null.
        if (XGetPKProperty(typeIndex, kTypePropertyNeedsLogin, 0, reinterpret_cast<SlotWord>(&needsLogin)) == 0 &&
            needsLogin)
            r = qengine::conn::ConnectForQuery(typeIndex, h.server, h.userGiven ? &h.user : nullptr,
                                h.passwordGiven ? &h.password : nullptr, &connection);
    }
    // Placed outside the r == 0 blocks so that the password is wiped after a failed parse or
    // log-in too.
    Wipe(h.password);
    if (r == 0 && !h.database.empty()) {
        // A writable copy for the call. ParseQueryText cuts the database name to 30 characters, so
        // it fits with its NUL.
        char database[32];
        std::snprintf(database, sizeof database, "%s", h.database.c_str());
        r = XOpenCategory(typeIndex, connection ? connection->handle : 0, 1, reinterpret_cast<SlotWord>(database));
    }
    if (r == 0) r = SQLOpen(connection, typeIndex, h.sql.c_str(), handleVar, block);
    // Set after SQLOpen, which is given the same block, so that this value is the one that stands.
    if (r == 0 && block) block->words[1] = kTypeCodeSavedQuery;
    return r;
}

}  // namespace qengine::sql

VLMR_EXPORT int CopyQuery(const char* source, const char* target) {
    if (!source || !target) return kEngineBadArgument;
    std::string path, text;
    if (int r = qengine::sql::ReadQueryFile(source, &path, &text); r != 0) return r;
    // The target gets the ".QRY" extension whatever extension the caller gave.
    const std::string to = qengine::sql::QueryFileName(target);
    // The copy never holds the password again: opening it asks for the log-in.
    const std::string copy = qengine::sql::WithoutPasswords(text);
    qengine::sql::Wipe(text);
    // The source has been read and closed by now, so it may be the same file as the target.
    FILE* f = std::fopen(to.c_str(), "wb");
    if (!f) return kEngineCannotCreateFile;
    const bool written = std::fwrite(copy.data(), 1, copy.size(), f) == copy.size();
    // Buffered data may reach the disk only on closing, so a full disk can show up here although
    // fwrite succeeded.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return 0;
    // Removes the incomplete copy.
    std::remove(to.c_str());
    return kEngineCannotCreateFile;
}
