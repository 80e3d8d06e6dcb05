// The folder map and the shown names of the mirror folders.
#include "mirror_names.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/win_system.h"

namespace files {
namespace {

// Remembers, while the process runs, which folders belong to the mirror tree and which source
// names stand behind changed names. Two maps hold this state, and lookups in both go through
// MirrorKey, so letter case and the kind of separator do not matter. A folder must be added before
// its slots can be set. The functions that make names valid work on text alone: what a changed
// name stands for is recorded separately by MirrorAddShownName, parent folder first.
struct FolderSlots {
    uintptr_t slots[5] = {};
    std::string path;  // as first added (the key is upper-cased)
};

struct ShownName {
    std::string sourcePath;
    std::string sourceName;
};

// Both maps are keyed by the upper-cased full path.
std::map<std::string, FolderSlots>& MirrorFolders() {
    static std::map<std::string, FolderSlots> folders;
    return folders;
}

std::map<std::string, ShownName>& MirrorShown() {
    static std::map<std::string, ShownName> shown;
    return shown;
}

// Either separator counts as the other.
std::string MirrorKey(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    // "/tmp/m/Sales/" becomes "\TMP\M\SALES". The cast to unsigned char matters: toupper is
    // undefined for the negative values a plain char can hold.
    for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

// A name joined to a folder with the separator the folder uses.
std::string MirrorJoin(const std::string& folder, const std::string& name) {
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    return folder + (slashes ? "/" : "\\") + name;
}

// A byte a file name may hold as it is (the 1252 letters of 0xA0-0xDF too).
bool MirrorShows(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xDF); }

// The encoded characters and their substitutes, in the order tried.
constexpr char kEncoded[] = "<>:\"/\\|";
// Paired with kEncoded by position: '<' gives '(', ':' gives '=', '|' gives ']'. Both strings must
// keep the same length, and kSubstituteCount with them.
constexpr char kSubstitutes[] = "()='-_]";
constexpr int kSubstituteCount = 7;

size_t MirrorParent(const std::string& path) { return path.find_last_of("\\/"); }

}  // namespace

// Adding a known folder again keeps its slots, since try_emplace leaves the entry alone; the
// stored path takes the spelling of the latest call.
bool MirrorAddFolder(const std::string& path) {
    if (path.empty()) return false;
    MirrorFolders().try_emplace(MirrorKey(path)).first->second.path.assign(path);
    return true;
}

std::vector<std::string> MirrorFolderList() {
    std::vector<std::string> paths;
    for (const auto& [key, folder] : MirrorFolders()) paths.push_back(folder.path);
    return paths;
}

bool MirrorIsFolder(const std::string& path) { return !path.empty() && MirrorFolders().count(MirrorKey(path)) != 0; }

// Slots count from 1, the array from 0. A result of 0 does not tell an unknown path from a slot
// that was not set.
uintptr_t MirrorGetProp(const std::string& path, int slot) {
    if (path.empty() || slot < 1 || slot > 5) return 0;
    const auto found = MirrorFolders().find(MirrorKey(path));
    return found == MirrorFolders().end() ? 0 : found->second.slots[slot - 1];
}

bool MirrorSetProp(const std::string& path, int slot, uintptr_t value) {
    if (path.empty() || slot < 1 || slot > 5) return false;
    const auto found = MirrorFolders().find(MirrorKey(path));
    if (found == MirrorFolders().end()) return false;
    found->second.slots[slot - 1] = value;
    return true;
}

// Climbs by cutting the last component. A mirror folder whose entry slot is 0 does not end the
// climb, so a table's path still finds the connection several levels up.
const MirrorEntry* MirrorFindConnection(const std::string& path) {
    std::string at = path;
    while (!at.empty()) {
        if (MirrorIsFolder(at))
            if (const auto* entry = reinterpret_cast<const MirrorEntry*>(MirrorGetProp(at, kMirrorEntry)))
                return entry;
        const size_t up = MirrorParent(at);
        if (up == std::string::npos || up == 0) break;
        at.resize(up);
    }
    return nullptr;
}

bool MirrorSafeName(std::string& name) {
    // ".", ".." and names of only dots and blanks would name the folder
    // itself, its parent or nothing: every character becomes '_'.
    if (!name.empty() && name.find_first_not_of(". ") == std::string::npos) {
        name.assign(name.size(), '_');
        return true;
    }
    bool changed = false;
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::string_view("*'/:<>\\|").find(c) != std::string_view::npos || !MirrorShows(byte)) {
            c = '_';
            changed = true;
        }
    }
    return changed;
}

std::string MirrorEncodeName(const std::string& name, bool (*taken)(const std::string&, const void*),
                             const void* context) {
    std::string encoded = name;
    std::vector<size_t> positions;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        // strchr also finds the terminator when asked for a zero byte, hence the extra test below;
        // such a byte is then replaced as one that cannot be shown.
        const char* slot = std::strchr(kEncoded, encoded[i]);
        if (slot && encoded[i]) {
            encoded[i] = kSubstitutes[slot - kEncoded];
            positions.push_back(i);
        } else if (!MirrorShows(byte)) {
            encoded[i] = kSubstitutes[0];
            positions.push_back(i);
        }
    }
    // A name in which nothing was replaced is returned without asking `taken`.
    if (positions.empty() || !taken || !taken(encoded, context)) return encoded;
    // Further candidates count through the substitutes, the first encoded
    // character changing first, each from its own substitute; the search
    // is bounded, then a numbered suffix is added.
    std::vector<size_t> first;
    for (size_t position : positions) first.push_back(static_cast<size_t>(std::strchr(kSubstitutes, encoded[position]) - kSubstitutes));
    uint64_t total = 1;
    // One replaced character gives 7 candidates, two give 49, and more stop at the limit, so from
    // the third on they keep their first substitute.
    for (size_t i = 0; i < positions.size() && total < kMirrorEncodeCandidates; ++i) total *= kSubstituteCount;
    total = std::min<uint64_t>(total, kMirrorEncodeCandidates);
    std::string candidate = encoded;
    // Starts at 1 because 0 would repeat the first encoding, which was just refused.
    for (uint64_t n = 1; n < total; ++n) {
        uint64_t digits = n;
        for (size_t i = 0; i < positions.size(); ++i) {
            // The digits of n in base 7 are offsets. "a<b>" is first "a(b)"; n = 1 gives "a)b)",
            // and n = 7 gives "a(b=".
            candidate[positions[i]] = kSubstitutes[(first[i] + digits % kSubstituteCount) % kSubstituteCount];
            digits /= kSubstituteCount;
        }
        if (!taken(candidate, context)) return candidate;
    }
    for (int suffix = 2; suffix < 100000; ++suffix) {
        candidate = encoded + "_" + std::to_string(suffix);
        if (!taken(candidate, context)) return candidate;
    }
    return encoded;
}

void MirrorAddShownName(const std::string& shown, const std::string& name, const std::string& folder) {
    std::string sourceFolder = folder;
    // With "/tmp/S_1" recorded for "/tmp/S:1", adding "T_2" for "T:2" stores the source
    // "/tmp/S:1/T:2". Were the folder recorded after its content, the source path would keep the
    // changed folder name.
    if (const auto found = MirrorShown().find(MirrorKey(folder)); found != MirrorShown().end()) sourceFolder = found->second.sourcePath;
    MirrorShown()[MirrorKey(MirrorJoin(folder, shown))] = ShownName{MirrorJoin(sourceFolder, name), name};
}

bool MirrorShownSource(const std::string& path, std::string* sourcePath, std::string* sourceName) {
    const auto found = MirrorShown().find(MirrorKey(path));
    if (found == MirrorShown().end()) return false;
    if (sourcePath) *sourcePath = found->second.sourcePath;
    if (sourceName) *sourceName = found->second.sourceName;
    return true;
}

// Names recorded below this path stay; each needs its own call.
void MirrorRemoveShownName(const std::string& path) { MirrorShown().erase(MirrorKey(path)); }

void MirrorForgetAll() {
    MirrorFolders().clear();
    MirrorShown().clear();
}

uint32_t MirrorTimeStamp(int year, int month, int day, int hour, int minute, int second) {
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const time_t seconds = timegm(&utc);
    // A time before 1970 becomes 0, which in the listing slot means that the folder is to be
    // listed again.
    return seconds < 0 ? 0 : static_cast<uint32_t>(seconds);
}

uint32_t MirrorTimeStampNow() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return MirrorTimeStamp(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace files
