// Start, end, log-in, end of work, and the small slots of the driver frame.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "record_filter.h"
#include "diag_log.h"
#include "driver_state.h"
#include "file_slot_pool.h"
#include "index_search.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "slots.h"
#include "table_names.h"

namespace lqdbf {
namespace {

// As the kind argument of ChkFldName, this value asks for a check of a table name instead of a
// field name.
constexpr SlotWord kTableNameCheck = 0xFFFF;
constexpr size_t kMaxFieldName = 32;

enum TableProperty : SlotWord {
    kPropHandle = 2, kPropYes5 = 5, kPropRecordCount = 6, kPropBaseName = 7, kPropReadOnly = 8,
    kPropOemText = 9, kPropYes24 = 24,
};
enum PkProperty : SlotWord { kPkProperty11 = 11, kPkProperty12 = 12, kPkProperty21 = 21, kPkLastErrorText = 27 };
constexpr size_t kLastErrorBuffer = 4096;  // what the engine's caller supplies

// An empty string counts as blank too, so a quote at the very start or very end of a name passes
// both checks in NormaliseFieldName.
bool OnlyBlanks(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Field-name rules: quotes, blanks, length. Writes the result back in place.
int NormaliseFieldName(char* name, bool keepLeadingBlanks) {
    // Works on a copy and writes back only at the end, so a refused name stays as the caller
    // passed it.
    std::string s = name;
    if (s.empty()) return kEngineEmptyName;
    // Only blanks may stand outside the quotes: ' "My Field" ' becomes 'My Field', while 'x"My"'
    // is refused as unbalanced. A lone opening quote is accepted and dropped, so '"AB' becomes
    // 'AB'.
    const size_t open = s.find('"');
    if (open != std::string::npos) {
        if (!OnlyBlanks(s.substr(0, open))) return kEngineUnbalancedQuote;
        const size_t close = s.find('"', open + 1);
        if (close != std::string::npos) {
            if (!OnlyBlanks(s.substr(close + 1))) return kEngineUnbalancedQuote;
            s = s.substr(open + 1, close - open - 1);
        } else {
            s = s.substr(open + 1);
        }
        if (s.empty()) return kEngineEmptyName;
    }
    // Blanks inside the quotes are trimmed here as well, since the quotes are already gone. The
    // flag keeps trailing blanks too, not just leading ones.
    if (!keepLeadingBlanks) {
        const size_t first = s.find_first_not_of(' ');
        if (first == std::string::npos) return kEngineEmptyName;
        s = s.substr(first, s.find_last_not_of(' ') - first + 1);
    }
    // The limit applies to the stripped name: 32 characters inside two quotes pass although the
    // input had 34.
    if (s.size() > kMaxFieldName) return kEngineNameTooLong;
    // Each step above only shortens the text, so the result and its terminator fit in the caller's
    // buffer.
    std::memcpy(name, s.c_str(), s.size() + 1);
    return 0;
}

// Flushes what was written since the last flush and clears the marks, so an ExecEnd without new
// writes costs no disk access for this table.
void FlushTable(DbfTable* t) {
    if (t->memoFile != INVALID_HANDLE_VALUE && t->memoWritten) {
        FlushFileBuffers(t->memoFile);
        t->memoWritten = false;
    }
    if (t->writtenSinceExecEnd) {
        SelectTable(&t->head);
        FlushFileBuffers(t->file);
        t->writtenSinceExecEnd = false;
    }
}

}  // namespace

DriverState& Driver() {
    // Built on the first call and shared by all the slots, which keep the lock scheme, the
    // open-table list and the last error text here.
    static DriverState state;
    return state;
}

void BuildUserStamp() {
    DriverState& d = Driver();
    // The stamp is made once; a later InitDB keeps the first one.
    if (!d.userStamp.empty()) return;
    std::string user(64, '\0');
    DWORD size = static_cast<DWORD>(user.size());
    DWORD r = WNetGetUserA(nullptr, user.data(), &size);
    if (r == ERROR_MORE_DATA || r == ERROR_INSUFFICIENT_BUFFER) {
        // On a too small buffer the call leaves the needed size in `size`, so the second try uses
        // that plus some spare room.
        user.assign(size + 35, '\0');
        size = static_cast<DWORD>(user.size());
        r = WNetGetUserA(nullptr, user.data(), &size);
    }
    if (r == 0) {
        // The buffer is padded with zeros; it is cut at the terminator so that '@' and the
        // computer name follow the user name directly.
        user.resize(std::strlen(user.c_str()));
    } else {
        // A failed lookup still gives a non-empty stamp that shows the error number, for example
        // GetUser(5) for error 5.
        char text[32];
        std::snprintf(text, sizeof text, "GetUser(%lu)", static_cast<unsigned long>(r));
        user = text;
    }
    char computer[256] = {};
    DWORD computerSize = sizeof computer;
    d.userStamp = user;
    // The result reads user@COMPUTER, or just the user part when the computer name cannot be had.
    if (GetComputerNameA(computer, &computerSize) && computer[0]) d.userStamp += std::string("@") + computer;
}

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int InitDB(void) {
    BuildUserStamp();
    DriverState& d = Driver();
    d.openTables = nullptr;
    // A pool that cannot be set up ends the start here, before the sharing defaults are set.
    const int r = Pool().Init(FileSlotPool::kDefaultSlots);
    if (r != 0) return r;
    d.lockScheme = kSchemeDbase3;
    d.localSharing = false;
    return 0;
}

VLMR_EXPORT int ExitDB(HMODULE) {
    // The pool is freed only after its files closed without error; otherwise it stays and the
    // error is returned.
    const int r = Pool().CloseAll();
    if (r != 0) return r;
    Pool().Free();
    return 0;
}

VLMR_EXPORT int ExecEnd(void) {
    for (DbfTable* t = Driver().openTables; t; t = t->next) FlushTable(t);
    return 0;
}

VLMR_EXPORT int DBLogin(SlotWord, const char* method, SlotWord indexTimeFlag, SlotWord, SlotWord localSharing,
                        SlotWord, SlotWord, SlotWord) {
    DriverState& d = Driver();
    // A null method keeps the present scheme. The tests run in order, so a text holding both '3'
    // and '4' selects dBASE 3, and one with no match turns sharing off.
    if (method) {
        std::string upper = method;
        // CharUpperA changes its argument in place, hence the copy of the caller's text.
        CharUpperA(upper.data());
        if (upper.find('3') != std::string::npos) d.lockScheme = kSchemeDbase3;
        else if (upper.find('4') != std::string::npos) d.lockScheme = kSchemeDbase4;
        else if (upper.find("FOX") != std::string::npos) d.lockScheme = kSchemeFox;
        else d.lockScheme = kNoSharing;
    }
    d.indexTimeCheck = indexTimeFlag != 0;
    d.localSharing = localSharing != 0 && d.flagWord != 0;
    return 0;
}

VLMR_EXPORT int IsLocal(TableHandle* h) { return SelectTable(h)->shared ? 0 : 1; }

VLMR_EXPORT int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out) {
    DbfTable* t = SelectTable(h);
    switch (property) {
        case kPropHandle: *out = reinterpret_cast<SlotWord>(h); return 0;
        case kPropYes5: case kPropYes24: *out = 1; return 0;
        case kPropRecordCount: {
            // RecordCount fills a 32-bit value, which is then widened into the caller's slot word.
            // The word is set even when an error is returned.
            int32_t count = 0;
            const int r = RecordCount(h, &count, 0);
            *out = count;
            return r;
        }
        case kPropBaseName: {
            const std::string base = BaseName(t->head.tableName);
            // The name is copied into the table's own buffer because `base` ends with this block
            // while the caller receives an address. The next request for this property overwrites
            // it.
            std::snprintf(t->baseName, sizeof t->baseName, "%s", base.c_str());
            *out = reinterpret_cast<SlotWord>(t->baseName);
            return 0;
        }
        case kPropReadOnly: *out = t->readOnly ? 1 : 0; return 0;
        // Without its own index file a table keeps its text in the OEM character set.
        case kPropOemText: *out = t->ansiText ? 0 : 1; return 0;
        default: return kEngineNotSupported;
    }
}

VLMR_EXPORT int SetTableProperty(TableHandle* h, SlotWord property, SlotWord value) {
    DbfTable* t = SelectTable(h);
    if (property == kTablePropertyReadFields) {
        const auto* wanted = reinterpret_cast<const uint8_t*>(value);
        // One byte per field, and the number is taken from the table, so the caller's array must
        // hold at least fields.size() bytes. A null pointer removes the selection.
        if (wanted) t->readFields.assign(wanted, wanted + t->fields.size());
        else t->readFields.clear();
        return 0;
    }
    if (property == kTablePropertyIndexReadHold) return SetSearchHold(t, value != 0);
    if (property == kTablePropertyRecordFilter) return SetRecordFilter(t, reinterpret_cast<RecordFilter*>(value));
    if (property == kPropReadOnly) {
        t->readOnly = value != 0;
        return 0;
    }
    if (property != kPropOemText) return kEngineNotSupported;
    if (t->readOnly || t->indexReadOnly) return kEngineAccessDenied;
    // Asking for the present setting succeeds: with ansiText false the table is OEM, so value 1
    // returns 0 and value 0 goes on to the refusal.
    if ((value != 0) == !t->ansiText) return 0;
    // The character set is recorded in the own index file, which this table lacks.
    return kStatusNoIndexFile;
}

VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord, SlotWord* out) {
    switch (property) {
        case kPkProperty11: *out = typeCode == kTypeDbase3 || typeCode == kTypeDbase4; return 0;
        case kPkProperty12: *out = 0; return 0;
        case kPkProperty21: *out = typeCode == kTypeQuery; return 0;
        case kPkLastErrorText: {
            // Given once: a later report must not repeat an old refusal's reason.
            std::string text = std::move(Driver().lastErrorText);
            // A moved-from string has no guaranteed content, so it is emptied explicitly;
            // otherwise the old text could be given again.
            Driver().lastErrorText.clear();
            if (text.empty()) return kEngineNotSupported;
            // For this property `out` is a text buffer, not a single word. It must have
            // kLastErrorBuffer bytes; longer text is cut to fit with its terminator.
            std::snprintf(reinterpret_cast<char*>(out), kLastErrorBuffer, "%s", text.c_str());
            return 0;
        }
        default: return kEngineNotSupported;
    }
}

VLMR_EXPORT int GetCaseSensitivity(TableHandle*, int* out) {
    *out = 0;
    return 0;
}

VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* name1, const char* name2) {
    // The comparison ignores case and follows the user's locale. Its zero for equal names is
    // turned into 1, the yes of this slot.
    return lstrcmpiA(name1, name2) == 0 ? 1 : 0;
}

VLMR_EXPORT int ChkFldName(SlotWord typeCode, SlotWord, SlotWord, char* name, SlotWord kind, SlotWord) {
    if (kind == kTableNameCheck) {
        // The host may supply the table-name check; without one every table name is accepted.
        const auto check = Driver().host.checkTableName;
        return check ? check(name, 0, 1) : 0;
    }
    // For the query type, blanks at both ends are part of the name and are kept.
    return NormaliseFieldName(name, typeCode == kTypeQuery);
}

VLMR_EXPORT int GetExtIdx(TableHandle*, SlotWord, SlotWord, SlotWord) { return 0; }
VLMR_EXPORT int SetExtIdx(TableHandle*, SlotWord) { return 0; }
