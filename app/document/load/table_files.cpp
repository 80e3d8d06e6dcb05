// Table files kept inside the document file: the DATA storage's
// "TABLE_n" storages, one stream per file kind.
#include "table_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc_layout.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "qengine_sort.h"

namespace docio {
namespace {

constexpr const char* kKinds[3] = {"DBF", "VDX", "DBT"};
constexpr DWORD kStreamCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kStreamRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kStorageOpen = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kCopyChunk = 0x8000;

// Alias tables share their group's files; only the group's own table packs.
bool IsAliasOf(const TableRecord* t, uint16_t n) {
    // The high byte of the flags is the group's table number, 0 for none. With flags 0x0305 the
    // group is 3, so table 3 handles the files and table 4 is skipped.
    const uint16_t group = t->tableFlags >> 8;
    return group != 0 && group != n;
}

// Only a dot after the last slash starts an extension: "C:/a.b/ORDERS" becomes
// "C:/a.b/ORDERS.DBF", while "C:/a/orders.dbf" with DBT becomes "C:/a/orders.DBT".
std::string WithExtension(const char* path, const char* kind) {
    std::string p = path;
    const size_t slash = p.find_last_of("/\\");
    const size_t dot = p.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
    return p + "." + kind;
}

std::string DataTableName(uint16_t n) {
    char name[32];
    std::snprintf(name, sizeof name, docfile::kDataTableFormat, n);
    return name;
}

// Answers 0 or -2. Sharing only for reading makes the open fail while another handle has the file
// open for writing, so the copy does not mix two states of it.
int CopyFileToStream(const std::string& path, IStorage* storage, const char* kind) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -2;
    IStream* stream = nullptr;
    int status = FAILED(storage->CreateStream(kind, kStreamCreate, 0, 0, &stream)) ? -2 : 0;
    std::vector<uint8_t> chunk(kCopyChunk);
    // A read of 0 bytes is the end of the file. 70000 bytes go over as 32768, 32768 and 4464, and
    // the fourth read ends the loop.
    while (status == 0) {
        DWORD got = 0;
        if (!ReadFile(file, chunk.data(), kCopyChunk, &got, nullptr)) status = -2;
        if (status != 0 || got == 0) break;
        ULONG put = 0;
        if (FAILED(stream->Write(chunk.data(), got, &put)) || put != got) status = -2;
    }
    if (status == 0 && FAILED(stream->Commit(0))) status = -2;
    if (stream) stream->Release();
    CloseHandle(file);
    return status;
}

// Sets missing when the stream cannot be opened, which lets the caller tell an absent memo stream
// from a copy that failed half way.
int CopyStreamToFile(IStorage* storage, const char* kind, const std::string& path, bool* missing) {
    IStream* stream = nullptr;
    *missing = FAILED(storage->OpenStream(kind, nullptr, kStreamRead, 0, &stream));
    if (*missing) return -1;
    // CREATE_NEW refuses a path that already exists, so an unpack does not overwrite a file that
    // appeared after the name was chosen.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    int status = file == INVALID_HANDLE_VALUE ? -1 : 0;
    std::vector<uint8_t> chunk(kCopyChunk);
    while (status == 0) {
        ULONG got = 0;
        if (FAILED(stream->Read(chunk.data(), kCopyChunk, &got))) status = -1;
        if (status != 0 || got == 0) break;
        DWORD put = 0;
        if (!WriteFile(file, chunk.data(), got, &put, nullptr) || put != got) status = -1;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // Deletes only a file this call created; when CREATE_NEW failed, the file at the path belongs
    // to someone else.
    if (status != 0 && file != INVALID_HANDLE_VALUE) DeleteFileA(path.c_str());
    stream->Release();
    return status;
}

// One existing kind is enough to reject a base name, since the three files must share it.
bool AnyKindExists(const std::string& base) {
    for (const char* kind : {".DBF", ".VDX", ".DBT"})
        if (PathExists(base + kind)) return true;
    return false;
}

// A folder for unpacked files: the one the engine's temporary names use.
std::string TemporaryFolder() {
    char path[MAX_PATH] = {};
    if (!GetTempPathA(sizeof path, path)) return {};
    if (dtempName(path, "VLM", "TMP") != 0) return {};
    // Only the folder part of the name is wanted, so no file is left at the name itself.
    DeleteFileA(path);
    std::string folder = path;
    const size_t slash = folder.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

std::string TblBareFileName(const char* displayName) {
    std::string name = displayName ? displayName : "";
    // The alias suffix ":n" names the group, not the file.
    const size_t colon = name.find_last_of(':');
    // The suffix must go before the colons are dropped below, or "ORDERS:2" would turn into
    // "ORDERS2". A colon without digits to the end after it is not a suffix.
    if (colon != std::string::npos && colon + 1 < name.size() &&
        name.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        name.resize(colon);
    // "C:\data\ORDERS" leaves "ORDERS" here; a drive without a folder, as in "C:orders", is cut by
    // the next step.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    std::string kept;
    for (char c : name)
        if (c != ':' && static_cast<unsigned char>(c) >= 0x20) kept += c;
    while (!kept.empty() && (kept.front() == '.' || kept.front() == ' ')) kept.erase(0, 1);
    return kept.empty() ? "TABLE" : kept;
}

int TblPackFiles(DocumentRecord* doc, IStorage* data, uint16_t n) {
    TableRecord* t = doc && n >= 1 && n <= doc->tableCount ? doc->tables[n - 1] : nullptr;
    if (!t || !data) return -2;
    if (IsAliasOf(t, n)) return 0;
    // Both required files are checked before the storage is created, so an answer of 2 leaves data
    // unchanged.
    for (int k = 0; k < 2; ++k)
        if (!PathExists(WithExtension(t->fileName, kKinds[k]))) return 2;
    IStorage* table = nullptr;
    const std::string name = DataTableName(n);
    if (FAILED(data->CreateStorage(name.c_str(), STGM_CREATE | kStorageOpen, 0, 0, &table))) return -2;
    int status = 0;
    for (const char* kind : kKinds) {
        const std::string path = WithExtension(t->fileName, kind);
        // Comparing pointers works because kind is taken from kKinds itself.
        if (kind == kKinds[2] && !PathExists(path)) continue;  // a table without memos
        if ((status = CopyFileToStream(path, table, kind)) != 0) break;
    }
    if (status == 0 && FAILED(table->Commit(0))) status = -2;
    table->Release();
    return status;
}

// Picks a free base name, opens the table's storage, then writes the kinds in the order DBF, VDX,
// DBT and stops at the first failure. An alias answers 0 untouched, because unpacking its group's
// table sets its path too.
int TblUnpackFiles(DocumentRecord* doc, IStorage* data, const char* folder, uint16_t n,
                   std::vector<std::string>* written) {
    TableRecord* t = doc && n >= 1 && n <= doc->tableCount ? doc->tables[n - 1] : nullptr;
    if (!t || !data) return -1;
    if (IsAliasOf(t, n)) return 0;
    std::string dir = folder && folder[0] ? folder : TemporaryFolder();
    if (dir.empty()) return -1;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    const std::string bare = TblBareFileName(t->displayName);
    std::string base = dir + bare;
    // The full bare name is tried first. If it is taken, "CUSTOMERS" gives "CUSTO_2", then
    // "CUSTO_3", until none of the three kinds exists under the name.
    for (int i = 2; AnyKindExists(base); ++i) base = dir + bare.substr(0, 5) + "_" + std::to_string(i);

    IStorage* table = nullptr;
    const std::string name = DataTableName(n);
    if (FAILED(data->OpenStorage(name.c_str(), nullptr, kStreamRead, nullptr, 0, &table))) return -1;
    int status = 0;
    for (int k = 0; k < 3 && status == 0; ++k) {
        const std::string path = base + "." + kKinds[k];
        bool missing = false;
        status = CopyStreamToFile(table, kKinds[k], path, &missing);
        // A missing memo stream is no error and adds nothing to written; a missing DBF or VDX
        // stream ends the unpacking with -1.
        if (status != 0 && missing && k == 2) status = 0;  // no memo file
        else if (status == 0 && written) written->push_back(path);
        // Paths change only once the DBF file is completely written. This one path is enough, as
        // WithExtension derives the other kinds from it.
        if (status == 0 && k == 0) {
            // The group's tables read the new file from now on.
            for (uint16_t i = 1; i <= doc->tableCount; ++i) {
                TableRecord* other = doc->tables[i - 1];
                if (other && (i == n || (other->tableFlags >> 8) == n))
                    std::snprintf(other->fileName, sizeof other->fileName, "%s", path.c_str());
            }
        }
    }
    table->Release();
    return status;
}

// Every failure to get the attributes counts as absent, whatever its cause.
bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace docio
