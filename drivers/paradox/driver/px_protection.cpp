/*
 * Changes the protection of a closed table by re-encoding its files beside the originals and
 * swapping them in at the end. The two password functions read the current protection word from
 * the table header, check it, derive the new word from the password and hand it to
 * PxChangeTableProtection. A word of 0 stands for an unprotected table throughout.
 */
#include "px_protection.h"

#include <sys/stat.h>
#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_format.h"
#include "px_recode.h"
#include "px_status.h"
#include "px_table.h"
#include "px_table_family.h"

namespace lqpdx {
namespace {

constexpr int kErrAlreadyProtected = -14;

// The family's files that carry blocks: extension and path.
std::vector<std::pair<std::string, std::string>> Members(const std::string& stem) {
    // Scans the directory rather than building names, so files are found in whatever letter case
    // they have on disk. The extension comes back upper-cased for comparing, the path as spelled.
    // A directory that cannot be opened gives an empty list, which the caller reports as
    // kErrNotFound.
    std::vector<std::pair<std::string, std::string>> out;
    const size_t slash = stem.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash);
    const std::string base = stem.substr(slash == std::string::npos ? 0 : slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t dot = name.find_last_of('.');
        // The name is split at its last point, so ORDERS.OLD.DB does not belong to the stem
        // ORDERS, while orders.db does.
        if (dot == std::string::npos || strcasecmp(name.substr(0, dot).c_str(), base.c_str()) != 0) continue;
        std::string ext = name.substr(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A secondary index file: X or Y, then two characters that PxIndexNumberFromExt turns into
        // a number above 0.
        const bool index = ext.size() == 3 && (ext[0] == 'X' || ext[0] == 'Y') && PxIndexNumberFromExt(ext.c_str() + 1) > 0;
        if (ext == "DB" || ext == "PX" || ext == "MB" || ext == "VMX" || index) out.emplace_back(ext, dir + "/" + name);
    }
    closedir(d);
    return out;
}

// A file shorter than the buffer is accepted as long as the fixed header is there; the rest of the
// buffer stays zero.
int ReadProtection(const std::string& file, uint32_t* protection) {
    HANDLE h = nullptr;
    if (const int r = PxOpenFile(file, kOpenShared, &h)) return r;
    uint8_t head[hdr::kRefreshSize] = {};
    const int64_t got = PxReadAt(h, 0, head, sizeof head);
    PxCloseFile(h);
    if (got < static_cast<int64_t>(hdr::kFixedSize)) return kPxBadFile;
    *protection = bytes::Get32(head + PxProtectionOffset(head));
    return kPxOk;
}

}  // namespace

// Until the swap, the original files are only read, so a failure while re-encoding leaves the
// family as it was.
int PxChangeTableProtection(const std::string& tablePath, uint32_t protection) {
    const std::string stem = PxTableStem(tablePath);
    const std::vector<std::pair<std::string, std::string>> members = Members(stem);
    std::string table;
    for (const auto& [ext, path] : members)
        if (ext == "DB") table = path;
    if (table.empty()) return kErrNotFound;
    if (PxTableIsOpen(table)) return kErrSharing;
    // Just the memo re-encoding below is handed the old word; the table and index files go without
    // it.
    uint32_t old = 0;
    if (const int r = ReadProtection(table, &old)) return PxMapStatus(r);
    const std::string temp = PxReserveTemporaryStem(PxTableDir(stem));
    if (temp.empty()) return PxMapStatus(kPxIoError);
    PxDeleteFile(temp + ".DB");  // the reservation: the re-encoded table takes its place
    int r = 0;
    for (const auto& [ext, path] : members) {
        const std::string target = temp + "." + ext;
        // The .VMX file is copied unchanged, whatever the protection.
        if (ext == "MB") r = PxRecodeMemoFile(path, target, old, protection);
        else if (ext == "VMX") r = PxCopyFileNew(path, target);
        else r = PxRecodeTableFile(path, target, protection);
        if (r != 0) break;
    }
    // Re-encoding statuses still need mapping here; the swap's status is returned as it comes.
    if (r == 0) r = PxSwapInFamily(temp, stem);
    else r = PxMapStatus(r);
    if (r != 0) PxDeleteStemFiles(temp);
    return r;
}

// An empty password is refused first, because it would not protect anything. The header check then
// keeps a table that already has a password from getting a new one without the old.
int PxEncryptTable(const std::string& tablePath, const std::string& password) {
    if (password.empty()) return kPxBadArgument;
    uint32_t old = 0;
    if (const int r = ReadProtection(PxTableStem(tablePath) + ".DB", &old)) return PxMapStatus(r);
    if (old != 0) return kErrAlreadyProtected;
    uint32_t protection = 0;
    if (const int r = PxProtectionOfPassword(password, &protection)) return r;
    return PxChangeTableProtection(tablePath, protection);
}

int PxChangeTablePassword(const std::string& tablePath, const std::string& oldPassword,
                          const std::string& newPassword) {
    uint32_t old = 0;
    if (const int r = ReadProtection(PxTableStem(tablePath) + ".DB", &old)) return PxMapStatus(r);
    // An unprotected table skips this check, and `oldPassword` is ignored.
    if (old != 0) {
        uint32_t given = 0;
        // The password is checked by deriving its protection word and comparing that with the
        // header's; one that yields no word counts as wrong.
        if (PxProtectionOfPassword(oldPassword, &given) != 0 || given != old) return kPxWrongPassword;
    }
    // Stays 0 for an empty new password, which makes the re-encoding remove the protection.
    uint32_t protection = 0;
    if (!newPassword.empty())
        if (const int r = PxProtectionOfPassword(newPassword, &protection)) return r;
    return PxChangeTableProtection(tablePath, protection);
}

}  // namespace lqpdx
