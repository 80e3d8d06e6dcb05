/*
 * Reads a groupware folder into dialog rows, turns server and folder names into paths the client
 * can open, and copies or creates databases. Client procedures are fetched from the slot table at
 * the time of use, and a missing one ends the call with the not-started status. A listing opens
 * the folder as a database and lets a search call back for entries, which append rows to the
 * caller's vector. A copy resolves and opens the source, creates and opens the target, carries
 * over settings, then design, then documents, while a clean-up object undoes the work on an early
 * return.
 */
#include "groupware_copy.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "byte_order.h"
#include "groupware_files.h"

namespace files {
namespace {

// Together the two masks cover the low 15 bits: 0x7FFE has bits 1 to 14 and leaves out bit 0, the
// document class. The copy can therefore take them in two passes with different start times and no
// overlap.
constexpr uint16_t kDesignClasses = 0x7FFE, kDocumentClass = 1;
constexpr uint16_t kCreateClass = 0xFF01;
constexpr uint16_t kEverything = 2;  // slot 112: the time before every change
constexpr size_t kEntryTextLimit = 100;


// Keeps the low 14 bits of a status, so 0x4103 becomes 0x0103. Zero stays zero and still means
// success.
uint32_t Clean(vorlo::Status s) { return s & 0x3FFFu; }

// Turns each "\" into "/" for paths below the local data folder; server paths keep their "\" and
// go to the client's own path builder.
std::string SystemSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// An item of a folder entry's summary, all of it inside the summary.
struct SummaryItem {
    // A view into the summary's bytes, usable only as long as the summary itself; text that must
    // outlive the callback is copied out by TextOf.
    std::string_view name;
    const uint8_t* value = nullptr;  // after its type word
    uint16_t type = 0;
    // Bytes after the type word: a stored value length of 10 gives 8 here.
    size_t length = 0;
};

// Layout: total length and item count as 16-bit words, a table of name and value lengths, then
// each name followed directly by its value. With a total of 20 and one item of name length 6 and
// value length 6, data starts at 8 and ends exactly at 20. False means the summary is malformed,
// and items may then already hold some entries, so the caller must ignore them.
bool ReadSummary(const uint8_t* summary, std::vector<SummaryItem>& items) {
    if (!summary) return false;
    const size_t total = bytes::Get16(summary), count = bytes::Get16(summary + 2);
    // The total counts its own 4-byte header, and the division keeps the length table inside it. A
    // total of 12 allows at most 2 items.
    if (total < 4 || count > (total - 4) / 4) return false;
    size_t at = 4 + count * 4;
    for (size_t i = 0; i < count; ++i) {
        const size_t nameLength = bytes::Get16(summary + 4 + i * 4);
        const size_t valueLength = bytes::Get16(summary + 6 + i * 4);
        // A value needs at least its 2-byte type word. The lengths are compared with what is left
        // rather than added to the position; as the position never passes the total, the
        // subtractions cannot wrap.
        if (valueLength < 2 || nameLength > total - at || valueLength > total - at - nameLength) return false;
        SummaryItem item;
        item.name = std::string_view(reinterpret_cast<const char*>(summary + at), nameLength);
        item.type = static_cast<uint16_t>(bytes::Get16(summary + at + nameLength));
        item.value = summary + at + nameLength + 2;
        item.length = valueLength - 2;
        items.push_back(item);
        at += nameLength + valueLength;
    }
    return true;
}

// Gives an empty string for a value of another type, so callers need no type check of their own.
std::string TextOf(const SummaryItem& item) {
    return item.type == vorlo::kTypeText ? std::string(reinterpret_cast<const char*>(item.value), item.length)
                                  : std::string();
}

// Closes what a failed copy leaves open and deletes the target's file.
struct CopyCleanUp {
    // Zero means there is nothing to close, so a handle closed by hand must be set to 0 here or it
    // would be closed twice.
    vorlo::Handle source = 0, target = 0;
    std::string targetPath;
    bool deleteTarget = false;
    ~CopyCleanUp() {
        // The target is closed before its file is deleted, so the deletion does not meet a handle
        // still held by this copy.
        auto close = docfile::VorloSlot<vorlo::DbCloseFn>(vorlo::kSlotDbClose);
        if (target && close) close(target);
        if (deleteTarget) {
            if (auto remove = docfile::VorloSlot<vorlo::DbDeleteFn>(vorlo::kSlotDbDelete)) remove(targetPath.c_str());
        }
        if (source && close) close(source);
    }
};

}  // namespace

// Items are taken in summary order and the row is added at "$Info", or at "$Type" for a folder, so
// a name or size that comes later is not used. A malformed summary returns the ok status too: the
// entry is left out without an error.
vorlo::Status VorloListFolderEntry(void* context, const uint8_t*, const uint8_t* summary) {
    auto* entries = static_cast<std::vector<FolderEntry>*>(context);
    std::vector<SummaryItem> items;
    if (!entries || !ReadSummary(summary, items)) return vorlo::kStatusOk;
    std::string name;
    uint32_t size = 0;
    for (const SummaryItem& item : items) {
        if (item.name == "$TITLE") {
            // The title only fills an empty name, so it cannot replace a "$Path" seen earlier,
            // while a later "$Path" does replace the title.
            if (name.empty()) name = TextOf(item);
        } else if (item.name == "$Path") {
            name = TextOf(item);  // a database is named by its file
        } else if (item.name == "$Length") {
            if (item.type == vorlo::kTypeNumber && item.length >= 8) {
                const uint64_t bits = bytes::Get64(item.value);
                double number = 0;
                std::memcpy(&number, &bits, 8);
                // Converting a double outside the target's range is undefined in C++, so zero,
                // negative, too large and NaN values all become size 0.
                size = number > 0 && number < 4294967295.0 ? static_cast<uint32_t>(number) : 0;
            }
        } else if (item.name == "$Type" && TextOf(item) == "$DIR") {
            // The brackets mark a folder for the dialog, which strips them again to extend its
            // path.
            entries->push_back({"[" + name + "]", 0, true});
            return vorlo::kStatusOk;
        } else if (item.name == "$Info") {
            const std::string info = TextOf(item);
            // Only the first line of the description is shown: "Mail" with "Team box\nmore" gives
            // "Mail - Team box".
            const std::string text = name + " - " + info.substr(0, info.find_first_of("\r\n"));
            char converted[kEntryTextLimit + 1] = {};
            auto convert = docfile::VorloSlot<vorlo::ConvertTextFn>(vorlo::kSlotConvertText);
            // The length is passed as 16 bits, hence the cap at 0xFFFE. A missing converter yields
            // 0xFFFF, the same value that makes the next step fall back to the unconverted text,
            // cut to 100 bytes.
            const uint16_t n = convert ? convert(1, text.data(), static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFE)),
                                                 converted, kEntryTextLimit)
                                       : 0xFFFF;
            entries->push_back({n == 0xFFFF ? text.substr(0, kEntryTextLimit) : std::string(converted, n), size, false});
            return vorlo::kStatusOk;
        }
    }
    return vorlo::kStatusOk;
}

// For the local folder, "\apps\" becomes "apps/" and is joined to the data folder with one "/"; a
// bare "\" gives the data folder itself. For a server the leading "\" are removed and the client
// builds the full path. The output path is set only on success.
vorlo::Status VorloFolderPath(const std::string& server, const std::string& relative, std::string& path) {
    if (server == kLocalServer) {
        auto dataFolder = docfile::VorloSlot<vorlo::DataFolderFn>(vorlo::kSlotDataFolder);
        if (!dataFolder) return vorlo::kStatusNotStarted;
        char folder[256] = {};
        dataFolder(folder);
        std::string rest = SystemSeparators(relative);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        path = folder;
        if (!rest.empty()) path += (path.empty() || path.back() == '/' ? "" : "/") + rest;
        return vorlo::kStatusOk;
    }
    auto netPath = docfile::VorloSlot<vorlo::NetPathFn>(vorlo::kSlotNetPath);
    if (!netPath) return vorlo::kStatusNotStarted;
    std::string rest = relative;
    while (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
    char full[256] = {};
    if (vorlo::Status s = netPath(server.c_str(), rest.c_str(), full)) return s;
    path = full;
    return vorlo::kStatusOk;
}

// Rows are appended, so the caller passes an empty vector for a fresh list. Rows added before a
// search failure stay in it.
vorlo::Status VorloListFolder(const std::string& server, const std::string& relative, std::vector<FolderEntry>& entries) {
    std::string path;
    if (vorlo::Status s = VorloFolderPath(server, relative, path)) return s;
    auto open = docfile::VorloSlot<vorlo::DbOpenFn>(vorlo::kSlotDbOpen);
    auto search = docfile::VorloSlot<vorlo::SearchFn>(vorlo::kSlotSearch);
    auto close = docfile::VorloSlot<vorlo::DbCloseFn>(vorlo::kSlotDbClose);
    if (!open || !search || !close) return vorlo::kStatusNotStarted;
    vorlo::Handle folder = 0;
    if (vorlo::Status s = open(path.c_str(), &folder)) return s;
    uint8_t since[8] = {}, until[8] = {};
    const vorlo::Status listed = search(folder, 0, nullptr, 6, 0xC004, since, &VorloListFolderEntry, &entries, until);
    const vorlo::Status closed = close(folder);
    // The folder is closed whatever the search gave, and a search error takes precedence over a
    // close error.
    return listed ? listed : closed;
}

// For "mail.db - Team box" both results are "mail.db"; for "apps\mail.db - Team box" the file is
// "mail.db".
void VorloSplitDatabaseEntry(const std::string& text, std::string& source, std::string& file) {
    source = text.substr(0, text.find(' '));
    const size_t slash = source.find('\\');
    file = slash == std::string::npos ? source : source.substr(slash + 1);
}

uint32_t VorloCopyDatabase(const std::string& sourceServer, const std::string& sourcePath,
                           const std::string& targetServer, const std::string& targetFile, int days) {
    auto open = docfile::VorloSlot<vorlo::DbOpenFn>(vorlo::kSlotDbOpen);
    auto create = docfile::VorloSlot<vorlo::DbCreateFn>(vorlo::kSlotDbCreate);
    auto close = docfile::VorloSlot<vorlo::DbCloseFn>(vorlo::kSlotDbClose);
    auto netPath = docfile::VorloSlot<vorlo::NetPathFn>(vorlo::kSlotNetPath);
    auto titleBlock = docfile::VorloSlot<vorlo::DbTitleBlockFn>(vorlo::kSlotDbTitleBlock);
    auto setTitle = docfile::VorloSlot<vorlo::DbSetTitleFn>(vorlo::kSlotDbSetTitle);
    auto readId = docfile::VorloSlot<vorlo::DbIdFn>(vorlo::kSlotDbId);
    auto setId = docfile::VorloSlot<vorlo::DbSetIdFn>(vorlo::kSlotDbSetId);
    auto copySettings = docfile::VorloSlot<vorlo::DbCopySettingsFn>(vorlo::kSlotDbCopySettings);
    auto copyNotes = docfile::VorloSlot<vorlo::DbCopyDesignFn>(vorlo::kSlotDbCopyDesign);
    auto constant = docfile::VorloSlot<vorlo::TimeConstantFn>(vorlo::kSlotTimeConstant);
    auto now = docfile::VorloSlot<vorlo::CurrentTimeFn>(vorlo::kSlotCurrentTime);
    auto timeOf = docfile::VorloSlot<vorlo::TimeOfValueFn>(vorlo::kSlotTimeOfValue);
    auto adjust = docfile::VorloSlot<vorlo::TimeAdjustFn>(vorlo::kSlotTimeAdjust);
    // These procedures are checked before anything is opened or created, so a missing one cannot
    // leave a half-made target.
    if (!open || !create || !close || !netPath || !titleBlock || !setTitle || !readId || !setId || !copySettings ||
        !copyNotes || !constant || !now || !timeOf || !adjust)
        return vorlo::kStatusNotStarted;

    CopyCleanUp held;
    std::string path;
    if (vorlo::Status s = VorloFolderPath(sourceServer, sourcePath, path)) return Clean(s);
    if (vorlo::Status s = open(path.c_str(), &held.source)) return Clean(s);

    // With no target server the file name goes to the client unchanged; the copy dialog uses it
    // this way.
    std::string target = targetFile;
    if (!targetServer.empty()) {
        char full[256] = {};
        if (vorlo::Status s = netPath(targetServer.c_str(), targetFile.c_str(), full)) return Clean(s);
        target = full;
    }
    if (vorlo::Status s = create(target.c_str(), kCreateClass, 0)) return Clean(s);
    // Deletion is armed only after creation succeeded. If creation is refused, a file already at
    // that path is not removed by the clean-up.
    held.targetPath = target;
    held.deleteTarget = true;
    if (vorlo::Status s = open(target.c_str(), &held.target)) return Clean(s);

    char title[128] = {};
    uint8_t id[8] = {};
    // Each step runs only while the status is still 0, so the first failure is the one returned.
    vorlo::Status s = titleBlock(held.source, title);
    if (!s) s = setTitle(held.target, title);
    if (!s) s = readId(held.source, id);
    if (!s) s = setId(held.target, id);
    if (!s) s = copySettings(held.source, held.target);
    if (s) return Clean(s);

    // The design pass starts from the earliest time whatever the day limit is; only the document
    // pass uses the cut-off.
    uint8_t everything[8] = {}, cutOff[8] = {};
    constant(kEverything, everything);
    if (days == -1) {
        std::memcpy(cutOff, everything, 8);
    } else {
        uint8_t value[8] = {};
        now(value);
        timeOf(value, 0, cutOff);
        // The current day counts as one of the days: 7 shifts the cut-off by -6, and 1 by 0.
        if (days != 0) adjust(cutOff, 0, 0, 0, 1 - days, 0, 0);
    }
    if ((s = copyNotes(held.source, held.target, everything, kDesignClasses))) return Clean(s);
    if ((s = copyNotes(held.source, held.target, cutOff, kDocumentClass))) return Clean(s);

    // Closing the target ends the copy; a failure there loses the file.
    s = close(held.target);
    // Cleared before the status is tested, so the clean-up does not close it again; deletion is
    // still armed if the close failed.
    held.target = 0;
    if (s) return Clean(s);
    // From here the copy is complete: a failure to close the source is returned, but the target
    // file stays.
    held.deleteTarget = false;
    s = close(held.source);
    held.source = 0;
    return Clean(s);
}

uint32_t VorloCreateDatabase(const std::string& server, const std::string& path, uint16_t options) {
    auto create = docfile::VorloSlot<vorlo::DbCreateWithOptionsFn>(vorlo::kSlotDbCreateWithOptions);
    if (!create) return vorlo::kStatusNotStarted;
    const uint8_t block[78] = {};
    return Clean(create("", server.c_str(), options, 1, path.c_str(), 0, block));
}

}  // namespace files
