// CreateKeyTable: a keyed copy of a table (unkeyed ones above all, which the
// driver does not open): a new number key holding 1, 2, 3 ... in record
// order, then every source field with its stored bytes. The copy is built
// under a temporary name beside the target and only then put in the
// target's place, so a failure (also when the copy replaces its own source)
// leaves every existing file as it was.
#include <sys/stat.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LQPX_ids.h"
#include "byte_order.h"
#include "engine_errors.h"
#include "platform/win_resources.h"
#include "px_columns.h"
#include "px_create.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_format.h"
#include "px_heap.h"
#include "px_new_family.h"
#include "px_password.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_lock_byname.h"
#include "px_table.h"
#include "px_table_family.h"
#include "px_tree.h"
#include "px_values.h"

namespace lqpdx {
namespace {

constexpr int kErrTableExists = -5004;
constexpr int kErrPasswordRefused = -6;  // the typed password opens no source either
constexpr size_t kKeyWidth = 8;

// Exactly this name (the file layer's lookups ignore case).
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string TableFile(const std::string& stem) {
    if (Exists(stem + ".DB")) return stem + ".DB";
    if (Exists(stem + ".db")) return stem + ".db";
    return std::string();
}

// The key field's name: the language library's, else the built-in one,
// with a counter when a source field has that name.
std::string KeyName(const PxHeader& source) {
    char text[40] = {};
    if (LoadStringA(Driver().language, IDS_PX_KEY_NAME, text, sizeof text) <= 0 || !text[0])
        std::snprintf(text, sizeof text, "%s", "Vellomar_key_name");
    const std::string base(text, strnlen(text, 32));
    const auto taken = [&](const std::string& name) {
        for (const PxField& f : source.fields)
            if (strcasecmp(f.name.c_str(), name.c_str()) == 0) return true;
        return false;
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + std::to_string(n);
    return name;
}

struct Contexts {
    PxHeapTable* source = nullptr;
    PxFileContext* table = nullptr;
    PxFileContext* index = nullptr;
    ~Contexts() {
        CloseNew();
        CloseSource();
    }
    int CloseNew() {
        int r = 0;
        if (table) {
            r = PxCloseContext(table);
            table = nullptr;
        }
        if (index) {
            const int i = PxCloseContext(index);
            index = nullptr;
            if (r == 0) r = i;
        }
        return r;
    }
    // Closing a shared source takes its position entry out of its lock file.
    void CloseSource() {
        if (!source) return;
        PxCloseHeapTable(source);
        source = nullptr;
    }
};

// How the source is read: logged in, other users may have it open, so it
// is read shared under the by-name lock that keeps them from changing it.
PxOpenOptions SourceOptions(const std::string& password) {
    PxOpenOptions o;
    o.readOnly = true;
    o.cacheSize = 5;
    o.shared = Driver().loggedIn;
    o.checkPassword = true;
    o.password = password;
    return o;
}

bool PasswordOpens(const std::string& sourceFile, const std::string& password) {
    PxFileContext* c = nullptr;
    if (PxOpenContext(sourceFile, SourceOptions(password), &c) != 0) return false;
    PxCloseContext(c);
    return true;
}

// A protected source gives its records only to its password: the engine's,
// else the one the user types when asked once. 0 with the password in
// `*password` (empty for an unprotected source), -6 when the typed one is
// wrong too, -999 cancelled.
int SourcePassword(const std::string& sourceFile, std::string* password) {
    password->clear();
    const int flags = PxProbeTableFile(sourceFile.substr(0, sourceFile.size() - 3));
    if (flags < 0 || (flags & kProbeEncrypted) == 0) return 0;
    if (!PxEnginePassword().empty() && PasswordOpens(sourceFile, PxEnginePassword())) {
        *password = PxEnginePassword();
        return 0;
    }
    PxTableHandle asked;
    std::snprintf(asked.head.tableName, sizeof asked.head.tableName, "%s", sourceFile.c_str());
    if (const int r = PromptTablePassword(&asked); r != 0) return r;
    if (!PasswordOpens(sourceFile, asked.typedPassword)) return kErrPasswordRefused;
    *password = asked.typedPassword;
    return 0;
}

// Builds the keyed copy of the table file `sourceFile` under `stem`. A
// protected source is read under its password; the copy keeps its key.
int BuildKeyTable(const std::string& sourceFile, const std::string& password, const std::string& stem) {
    Contexts c;
    if (const int r = PxOpenHeapTable(sourceFile, SourceOptions(password), &c.source)) return r;
    PxFileContext* source = c.source->data;
    c.source->quickScan = Driver().quickScan;
    const PxHeader& h = source->h;
    if (h.unknownField >= 0) return kPxBadFile;
    PxCreateRequest r;
    r.kindWord = kKindKeyed;
    r.path = stem + ".DB";
    r.count = h.fieldCount + 1;
    r.fields.push_back({KeyName(h), "N"});
    for (const PxField& f : h.fields) r.fields.push_back({f.name, PxTypeTextOf(f)});
    r.keyList = {1};
    r.newForm = h.IsNew();
    r.sortOption = SortOptionForCode(h.sortOrder);
    if (const int st = PxCreateKeyedFamily(r, h.protection)) return st;
    PxOpenOptions own;
    own.cacheSize = 8;
    if (const int st = PxOpenContext(r.path, own, &c.table)) return st;
    if (const int st = PxOpenContext(stem + ".PX", own, &c.index)) return st;
    std::vector<uint8_t> record(static_cast<size_t>(c.table->RecordSize()), 0);
    if (record.size() != kKeyWidth + source->RecordSize()) return kPxBadDefinition;
    // Records keep their stored bytes behind the key; keys rise in record
    // order, so each record goes behind the last.
    int32_t key = 0;
    int status = PxHeapSeek(c.source, 0, 0);
    if (status == kPxBadArgument) status = kHeapAfterEnd;  // an empty source: an empty copy
    else if (status > 0) status = PxHeapRead(c.source, record.data() + kKeyWidth, nullptr);
    while (status == 0) {
        PutNumberField(++key, record.data());
        if ((status = PxAppendRecord(c.table, record.data(), false)) != 0) break;
        status = PxHeapNext(c.source, record.data() + kKeyWidth, nullptr);
    }
    if (status == kHeapAfterEnd) status = 0;
    if (status != 0) return status;
    if (c.table->h.autoIncField >= 0) c.table->lastAutoInc = source->lastAutoInc;
    if ((status = PxFlushTable(c.table)) != 0) return status;
    if ((status = PxWritePrimaryTree(c.index, c.table)) != 0) return status;
    if ((status = c.CloseNew()) != 0) return status;
    // The copied records name their memo values in the source's memo file.
    if (h.HasBlobs()) {
        const std::string sourceStem = sourceFile.substr(0, sourceFile.size() - 3);
        const std::string memo = Exists(sourceStem + ".MB") ? sourceStem + ".MB" : sourceStem + ".mb";
        if (Exists(memo)) {
            PxDeleteFile(stem + ".MB");
            if (PxCopyFileNew(memo, stem + ".MB") != 0) return kPxIoError;
        }
    }
    return 0;
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int CreateKeyTable(const char* source, const char* target, TableHandle** handleVar, SlotWord overwrite,
                               SlotWord* block, SlotWord) {
    if (!source || !*source || !target || !*target || !handleVar) return kEngineBadArgument;
    const std::string sourceStem = PxTableStem(source), targetStem = PxTableStem(target);
    const std::string sourceFile = TableFile(sourceStem);
    if (sourceFile.empty()) return kErrNotFound;
    const std::string existing = TableFile(targetStem);
    if (!existing.empty()) {
        // Also when the copy would replace its own source.
        if (!overwrite) return kErrTableExists;
        if (PxTableIsOpen(existing)) return kErrSharing;
    }
    std::string password;
    if (const int r = SourcePassword(sourceFile, &password); r != 0) return r;
    const std::string stem = PxReserveTemporaryStem(PxTableDir(targetStem));
    if (stem.empty()) return PxMapStatus(kPxIoError);
    // Logged in, nobody may change the source while it is copied (-3 while
    // somebody is changing it or holds it exclusively).
    char owner[16] = {};
    const bool locked = Driver().loggedIn;
    if (locked) {
        if (const int l = PxLockMemberFile(sourceFile, "DB", 1, 4, owner)) {
            PxDeleteStemFiles(stem);
            return PxMapStatus(l);
        }
    }
    int r = BuildKeyTable(sourceFile, password, stem);
    if (locked) PxLockMemberFile(sourceFile, "DB", 2, 4, owner);
    if (r == 0) r = PxSwapInFamily(stem, targetStem);
    else r = PxMapStatus(r);
    if (r != 0) {
        PxDeleteStemFiles(stem);
        return r;
    }
    r = PxOpenTable((targetStem + ".DB").c_str(), handleVar, block, nullptr, password.c_str());
    if (r == 0 && block) block[1] = 2;
    return r;
}
