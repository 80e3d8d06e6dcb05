// Deleting and renaming whole table families. A family is the table file
// and the files beside it with the same base name: its own members (primary
// and secondary indexes, memo file, companion file) follow a rename; the
// files other programs keep beside a table (validity checks, settings,
// graphs, forms and reports, old sequence files) go with a delete only.
// Files that merely share the base name (CUST.RTF, CUST.FRM) are never touched.
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "engine_errors.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_index_upkeep.h"
#include "px_memo_family.h"
#include "px_write_safety.h"
#include "px_names.h"
#include "px_slots.h"
#include "px_share.h"
#include "px_table.h"
#include "px_table_family.h"

namespace lqpdx {
namespace {

constexpr int kErrRename = -5;

bool IsDigits(const std::string& s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool Is(const std::string& ext, const char* name) { return strcasecmp(ext.c_str(), name) == 0; }

// Index members: "X" or "Y" and the two characters of an index number.
bool IsIndexMember(const std::string& ext) {
    if (ext.size() != 3 || (std::toupper(static_cast<unsigned char>(ext[0])) != 'X' &&
                            std::toupper(static_cast<unsigned char>(ext[0])) != 'Y'))
        return false;
    const char two[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(ext[1]))),
                         static_cast<char>(std::toupper(static_cast<unsigned char>(ext[2]))), 0};
    return PxIndexNumberFromExt(two) > 0;
}

bool IsMemoMember(const std::string& ext, int memoMode) { return memoMode == 2 ? Is(ext, "MB") : Is(ext, "DBQ"); }

// Members that move with the table.
bool IsOwnMember(const std::string& ext, int memoMode) {
    return Is(ext, "PX") || Is(ext, "VMX") || Is(ext, "VLJ") || IsIndexMember(ext) || IsMemoMember(ext, memoMode);
}

// Files other programs keep beside a table: forms and reports are "F" or
// "R" with at most two digits.
bool IsCompanionOfOthers(const std::string& ext) {
    if (Is(ext, "G") || Is(ext, "SET") || Is(ext, "VAL") || Is(ext, "SEQ")) return true;
    if (ext.empty() || ext.size() > 3) return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[0])));
    return (first == 'F' || first == 'R') && IsDigits(ext.substr(1));
}

struct Member {
    std::string path, ext;
};

// The files in the table's folder whose base name is the table's (without
// regard to case), other than the table file itself.
std::vector<Member> FamilyFiles(const std::string& tablePath) {
    const size_t slash = tablePath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : tablePath.substr(0, slash);
    const std::string file = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
    const std::string base = file.substr(0, file.find_last_of('.'));
    std::vector<Member> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || strcasecmp(name.substr(0, dot).c_str(), base.c_str()) != 0) continue;
        const std::string ext = name.substr(dot + 1);
        if (Is(ext, "DB")) continue;
        out.push_back({dir + "/" + name, ext});
    }
    closedir(d);
    return out;
}

// Renames without replacing a file of that name.
bool MoveNoReplace(const std::string& from, const std::string& to) {
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// The new table path: a bare name stays in the table's folder; an
// extension given is replaced by ".DB".
std::string NewTablePath(const std::string& oldPath, const std::string& name) {
    std::string path = name;
    if (path.find('/') == std::string::npos) {
        const size_t slash = oldPath.find_last_of('/');
        if (slash != std::string::npos) path = oldPath.substr(0, slash + 1) + path;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + ".DB";
}

// Writes everything the table holds back to its files.
int FlushAll(PxTableHandle* t) { return PxSettleTable(t); }

// The member beside the table with extension `ext` in either case, or "".
std::string ExistingMember(const std::string& stem, const std::string& ext) {
    std::string lower = ext;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (PxFileExists(stem + ext)) return stem + ext;
    if (PxFileExists(stem + lower)) return stem + lower;
    return "";
}

// Copies a file into a new one, which must not exist yet. `open` is the
// table's own handle of the file when it holds it (its share mode keeps
// others out), else null.
int CopyNew(const std::string& from, HANDLE open, const std::string& to) {
    HANDLE in = open;
    if (!in && PxOpenFile(from, kOpenShared, &in) != 0) return kErrRename;
    HANDLE out = nullptr;
    const bool created = PxCreateFile(to, 0, &out) == 0;  // never over a file that is there
    int r = created ? 0 : kErrRename;
    std::vector<uint8_t> buffer(65534);
    for (int64_t at = 0; r == 0;) {
        const int64_t got = PxReadAt(in, at, buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (got < 0) r = kErrRename;
        if (got <= 0) break;
        if (PxWriteAt(out, at, buffer.data(), static_cast<uint32_t>(got)) != got) r = kErrRename;
        at += got;
    }
    if (!open) PxCloseFile(in);
    if (created) {
        if (PxCloseFile(out) != 0 && r == 0) r = kErrRename;
        if (r != 0) PxDeleteFile(to);  // created here, so ours to remove
    }
    return r;
}

}  // namespace

std::string PxTableStem(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::string PxTableDir(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool PxTableIsOpen(const std::string& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    for (PxTableHandle* t = Driver().openTables; t; t = t->next)
        if (t->device == st.st_dev && t->inode == st.st_ino) return true;
    return false;
}

std::string PxReserveTemporaryStem(const std::string& dir) {
    static unsigned counter = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string stem = dir + "/_VL" + std::to_string(getpid() % 100000) + "_" + std::to_string(++counter);
        if (!FamilyFiles(stem + ".DB").empty() || access((stem + ".DB").c_str(), F_OK) == 0) continue;
        HANDLE file = nullptr;
        if (PxCreateFile(stem + ".DB", 0, &file) != 0) continue;
        PxCloseFile(file);
        return stem;
    }
    return std::string();
}

void PxDeleteStemFiles(const std::string& stem) {
    for (const Member& m : FamilyFiles(stem + ".DB")) unlink(m.path.c_str());
    unlink((stem + ".DB").c_str());
}

int PxSwapInFamily(const std::string& fromStem, const std::string& toStem) {
    const size_t slash = toStem.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : toStem.substr(0, slash);
    std::vector<std::pair<std::string, std::string>> aside, moved;
    const auto undo = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) rename(it->second.c_str(), it->first.c_str());
        for (auto it = aside.rbegin(); it != aside.rend(); ++it) rename(it->second.c_str(), it->first.c_str());
    };
    std::string asideStem;
    std::vector<std::string> old;
    for (const char* ext : {".DB", ".db"})
        if (access((toStem + ext).c_str(), F_OK) == 0) old.push_back(toStem + ext);
    for (const Member& m : FamilyFiles(toStem + ".DB"))
        if (IsOwnMember(m.ext, 2) || Is(m.ext, "DBQ")) old.push_back(m.path);
    if (!old.empty()) {
        asideStem = PxReserveTemporaryStem(dir);
        if (asideStem.empty()) return kErrRename;
        unlink((asideStem + ".DB").c_str());
        for (const std::string& path : old) {
            const std::string target = asideStem + path.substr(path.find_last_of('.'));
            if (!MoveNoReplace(path, target)) {
                undo();
                return kErrRename;
            }
            aside.emplace_back(path, target);
        }
    }
    std::vector<std::string> fresh{fromStem + ".DB"};
    for (const Member& m : FamilyFiles(fromStem + ".DB")) fresh.push_back(m.path);
    for (const std::string& path : fresh) {
        const std::string target = toStem + path.substr(path.find_last_of('.'));
        if (!MoveNoReplace(path, target)) {
            undo();
            return kErrRename;
        }
        moved.emplace_back(path, target);
    }
    for (const auto& [from, to] : aside) unlink(to.c_str());
    return 0;
}

int PxCopyFileNew(const std::string& from, const std::string& to) { return CopyNew(from, nullptr, to); }

void PxDeleteOwnMembers(const std::string& tablePath, int memoMode) {
    for (const Member& m : FamilyFiles(tablePath))
        if (IsOwnMember(m.ext, memoMode)) unlink(m.path.c_str());
}

}  // namespace lqpdx

using namespace lqpdx;

extern "C" int CopyTable(TableHandle* h, const char* newName) {
    PxTableHandle* t = AsPx(h);
    if (!t || !t->data || !newName || !*newName) return kEngineBadArgument;
    // What the cache holds unwritten belongs in the copy.
    if (const int r = FlushAll(t)) return r;
    const std::string from = t->head.tableName;
    const std::string fromStem = from.substr(0, from.size() - 3);
    const std::string to = NewTablePath(from, newName);
    const std::string toStem = to.substr(0, to.size() - 3);
    // The table, its primary index, its memo file (the copy's memo columns
    // name values there) and its companion file.
    struct Copy {
        std::string source;
        HANDLE open;
        std::string target;
    };
    std::vector<Copy> members = {{from, t->data->file, toStem + ".DB"}};
    for (const char* ext : {".PX", t->memoMode == 2 ? ".MB" : ".DBQ", ".VMX"}) {
        const std::string source = ExistingMember(fromStem, ext);
        const std::string e = ext;
        HANDLE open = e == ".PX" && t->primary ? t->primary->file
                      : e == ".MB" && t->memo  ? t->memo->file
                      : e == ".DBQ" && t->dbq  ? t->dbq->file
                                               : nullptr;
        if (!source.empty()) members.push_back({source, open, toStem + ext});
    }
    // A shared source stays unfrozen while its files are copied: no other
    // user restructures it meanwhile (-3 while one holds it exclusively).
    const bool locked = t->shared && t->share;
    if (locked)
        if (const int l = PxShareTableLock(t, 1, 8)) return l;
    std::vector<std::string> made;
    int status = 0;
    for (const auto& [source, open, target] : members) {
        status = CopyNew(source, open, target);
        if (status != 0) {
            // Only the copies made here go; a file that was there already stays.
            for (const std::string& m : made) PxDeleteFile(m);
            break;
        }
        made.push_back(target);
    }
    if (locked) PxShareTableLock(t, 2, 8);
    return status;
}

VLMR_EXPORT int DeleteTable(TableHandle* h) {
    PxTableHandle* t = AsPx(h);
    if (!t) return kErrGeneral;
    if (t->openCount > 1) {
        CloseTable(h);
        return kErrSharing;
    }
    if (t->readOnly) {
        CloseTable(h);
        return kEngineAccessDenied;
    }
    const std::string table = t->head.tableName;
    const int memoMode = t->memoMode;
    PxForgetTable(t);
    // The table file first: while it stays, so does the rest of its family.
    if (unlink(table.c_str()) != 0) return errno == EBUSY || errno == ETXTBSY ? kErrSharing : kErrRename;
    for (const Member& m : FamilyFiles(table))
        if ((IsOwnMember(m.ext, memoMode) && !IsMemoMember(m.ext, memoMode)) || IsCompanionOfOthers(m.ext))
            unlink(m.path.c_str());
    PxDeleteMemoFile(table, memoMode);
    return 0;
}

VLMR_EXPORT int RenameTable(TableHandle* h, const char* newName) {
    PxTableHandle* t = AsPx(h);
    if (!t || !newName || !*newName) return kEngineBadArgument;
    if (t->openCount > 1) return kErrSharing;
    if (t->readOnly) return kEngineAccessDenied;
    const std::string from = t->head.tableName;
    const std::string to = NewTablePath(from, newName);
    if (to.size() >= sizeof t->head.tableName) return kErrRename;
    {
        const size_t slash = to.find_last_of('/');
        std::string base = to.substr(slash == std::string::npos ? 0 : slash + 1);
        if (const int r = PxCheckTableName(base.data())) return r;
    }
    if (const int r = FlushAll(t)) return r;
    PxDetachTable(t);
    // Every member moves under the new base name with its own extension; a
    // name already taken, or any step failing, moves the done ones back.
    const std::string toStem = to.substr(0, to.size() - 3);
    std::vector<std::pair<std::string, std::string>> done;
    bool ok = MoveNoReplace(from, to);
    if (ok) done.emplace_back(from, to);
    std::string memoExt;
    for (const Member& m : ok ? FamilyFiles(from) : std::vector<Member>{}) {
        if (!IsOwnMember(m.ext, t->memoMode)) continue;
        if (IsMemoMember(m.ext, t->memoMode) && memoExt.empty()) {
            memoExt = m.ext;  // moved last, by its own routine
            continue;
        }
        const std::string target = toStem + "." + m.ext;
        if (!MoveNoReplace(m.path, target)) {
            ok = false;
            break;
        }
        done.emplace_back(m.path, target);
    }
    int memoStatus = 0;
    if (ok && !memoExt.empty()) {
        memoStatus = PxRenameMemoFile(from, to, t->memoMode);
        if (memoStatus == 0)
            done.emplace_back(from.substr(0, from.size() - 3) + "." + memoExt, toStem + "." + memoExt);
        else if (memoStatus != -7)
            ok = false;
    }
    if (!ok)
        for (auto it = done.rbegin(); it != done.rend(); ++it) rename(it->second.c_str(), it->first.c_str());
    const std::string& now = ok ? to : from;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", now.c_str());
    const int attached = PxAttachTable(t, nullptr);
    if (!ok) return attached != 0 ? attached : memoStatus != 0 ? memoStatus : kErrRename;
    return attached;
}
