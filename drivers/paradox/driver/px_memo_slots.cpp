// ReadMemo and WriteMemo: memo and picture values of a record's fields,
// kept in the table's memo file (.MB), or for old-format tables in the
// driver's .DBQ. Texts are stored in the table's code page; pictures read
// back behind the shared memo value header, byte for byte as written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "engine_errors.h"
#include "memo_value_header.h"
#include "platform/win_text.h"
#include "px_create.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_memo.h"
#include "px_memo_family.h"
#include "px_memo_slots.h"
#include "px_share.h"

#include "px_journal.h"
#include "px_write_safety.h"
#include "px_record_write.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_table.h"
#include "px_tree_update.h"
#include "px_values.h"
#include "px_walk.h"

namespace lqpdx {
namespace {

constexpr uint8_t kBlankFlag = 0x80;
constexpr uint32_t kFormattedRunSize = 6;

void SetReference(uint8_t* reference, bool blank) {
    if (!reference) return;
    reference[0] = blank ? kBlankFlag : 0;
    std::memset(reference + 1, 0, 4);
}

// The column behind the engine's field index, when it holds memo or
// picture values: a field of the memo file, or (old-format tables) the
// number column that names a value in the .DBQ.
int BlobColumn(PxTableHandle* t, SlotWord index, const PxColumn** column) {
    if (index < 0 || static_cast<size_t>(index) >= t->columns.size()) return kEngineBadArgument;
    const PxColumn& c = t->columns[static_cast<size_t>(index)];
    const bool ok = t->memoMode == 2 ? PxIsBlobType(c.type)
                                     : c.type == kTypeNumber && PxIsMemoColumn(t->fields[static_cast<size_t>(index)]);
    if (!ok) return kEngineBadArgument;
    *column = &c;
    return 0;
}

// The .DBQ block an old-format record names in column `c` (0: none).
uint32_t DbqBlock(const uint8_t* record, const PxColumn& c) {
    bool blank = false;
    const double v = GetNumberField(record + c.offset, &blank);
    if (blank || !(v >= 1)) return 0;
    return v >= 2e9 ? 2000000000u : static_cast<uint32_t>(v);
}

// The stored record with primary key `id`; -1013 when there is none.
int StoredRecord(PxTableHandle* t, const uint8_t* id, std::vector<uint8_t>* image) {
    if (!id) return kEngineBadArgument;
    PxCursor at;
    int r = PxFindRecord(t, id, &at);
    if (r == kWalkEnd) r = kPxNotFound;
    if (r != 0) return PxMapStatus(r);
    const uint8_t* record = PxAt(t, at);
    if (!record) return PxMapStatus(kPxBadFile);
    image->assign(record, record + t->data->RecordSize());
    return 0;
}

bool IsText(const PxColumn& c) { return c.type == kTypeMemo || c.type == kTypeFormatted; }
bool IsPicture(const PxColumn& c) { return c.type == kTypeGraphic || c.type == kTypeOle; }

// A formatted memo holds a run count, the runs, then its NUL-terminated
// text; only the text reaches the caller. A value that does not have that
// shape is handed on whole.
void FormattedText(std::vector<uint8_t>* value) {
    if (value->size() < 2) return;
    const size_t textAt = 2 + size_t{bytes::Get16(value->data())} * kFormattedRunSize;
    if (textAt > value->size()) return;
    const auto end = std::find(value->begin() + static_cast<ptrdiff_t>(textAt), value->end(), uint8_t{0});
    value->assign(value->begin() + static_cast<ptrdiff_t>(textAt), end);
}

// The picture format from the picture's own first bytes.
const char* PictureTag(const PxColumn& c, const std::vector<uint8_t>& v) {
    if (c.type == kTypeOle) return "OLE";
    if (v.size() >= 2 && v[0] == 'B' && v[1] == 'M') return "BMP";
    if (v.size() >= 4 && std::memcmp(v.data(), "GIF8", 4) == 0) return "GIF";
    if (!v.empty() && v[0] == 0x0A) return "PCX";
    return "";
}

// What the caller receives for a stored value: texts in the Windows code
// page, pictures behind the memo value header.
std::vector<uint8_t> ToCaller(const PxTableHandle& t, const PxColumn& c, std::vector<uint8_t> stored) {
    if (c.type == kTypeFormatted) FormattedText(&stored);
    if (IsText(c) && !t.ansiText && !stored.empty()) {
        char* p = reinterpret_cast<char*>(stored.data());
        platform::OemPageToAnsi(p, p, stored.size(), t.oemPage);
    }
    if (!IsPicture(c) || stored.empty()) return stored;
    std::vector<uint8_t> out(memo_header::kSize + stored.size());
    memo_header::Write(out.data(), static_cast<uint32_t>(stored.size()), PictureTag(c, stored));
    std::copy(stored.begin(), stored.end(), out.begin() + memo_header::kSize);
    return out;
}

// What is stored for a caller's value: the reverse of ToCaller. A picture
// given behind a memo value header is stored without it, so a value read
// and written back keeps its bytes.
std::vector<uint8_t> FromCaller(const PxTableHandle& t, const PxColumn& c, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> v(data, data + length);
    if (IsPicture(c) && memo_header::Parse(v.data(), v.size()))
        v.erase(v.begin(), v.begin() + memo_header::kSize);
    if (IsText(c)) {
        // A text ends at its terminator.
        v.erase(std::find(v.begin(), v.end(), uint8_t{0}), v.end());
        if (!t.ansiText && !v.empty()) {
            char* p = reinterpret_cast<char*>(v.data());
            platform::AnsiToOemPage(p, p, v.size(), t.oemPage);
        }
    }
    if (c.type == kTypeFormatted && !v.empty()) {
        v.insert(v.begin(), 2, uint8_t{0});  // no runs
        v.push_back(0);
    }
    return v;
}

}  // namespace

int PxOpenMemoFile(PxTableHandle* t, bool create, PxMemoFile** out) {
    *out = t->memo;
    if (t->memo) return 0;
    const std::string& table = t->data->path;
    const std::string stem = table.substr(0, table.size() - 3);
    const bool readOnly = t->readOnly || t->data->readOnly;
    const auto open = [&] {
        const std::string upper = stem + ".MB", lower = stem + ".mb";
        const std::string& path = !PxFileExists(upper) && PxFileExists(lower) ? lower : upper;
        return PxMemoOpen(path, readOnly, t->data->encrypted, t->data->kH, t->data->kL, &t->memo, t->shared);
    };
    int r = open();
    // A table whose memo values all fitted their records may have no memo
    // file yet.
    if (r == kPxNotFound && create && !readOnly) {
        r = PxCreateMemoFile(table);
        if (r == 0) r = open();
    }
    if (r != 0) return r;
    if (!t->memo->readOnly && t->journal) PxJournalGuard(t->journal, t->memo->file, t->memo->path, true);
    *out = t->memo;
    return 0;
}

int PxOpenDbqFile(PxTableHandle* t, PxDbqFile** out) {
    if (!t->dbq) {
        const std::string& table = t->data->path;
        const std::string stem = table.substr(0, table.size() - 3);
        const std::string path = !PxFileExists(stem + ".DBQ") && PxFileExists(stem + ".dbq") ? stem + ".dbq" : stem + ".DBQ";
        if (const int r = PxDbqOpen(path, &t->dbq)) return r;
        if (t->readOnly || t->data->readOnly) t->dbq->readOnly = true;
        // Like the memo file: rolled back with the table, its own failures its own.
        else if (t->journal) PxJournalGuard(t->journal, t->dbq->file, path, true);
    }
    *out = t->dbq;
    return 0;
}

void PxCloseMemoFile(PxTableHandle* t) {
    PxMemoClose(t->memo);
    t->memo = nullptr;
    PxDbqClose(t->dbq);
    t->dbq = nullptr;
}

int PxReleaseBlobs(PxTableHandle* t, const uint8_t* record) {
    int first = 0;
    if (t->memoMode == 1) {
        for (size_t i = 0; i < t->columns.size(); ++i) {
            const PxColumn& c = t->columns[i];
            if (c.type != kTypeNumber || !PxIsMemoColumn(t->fields[i])) continue;
            const uint32_t block = DbqBlock(record, c);
            PxDbqFile* f = nullptr;
            int r = block ? PxOpenDbqFile(t, &f) : 0;
            if (r == 0 && block) r = PxDbqRelease(f, block);
            if (r != 0 && first == 0) first = r;
        }
        return first;
    }
    for (const PxColumn& c : t->columns) {
        if (!PxIsBlobType(c.type)) continue;
        const uint8_t* field = record + c.offset;
        if (PxGetBlobRef(field, c.width).location < 256) continue;
        PxMemoFile* mf = nullptr;
        int r = PxOpenMemoFile(t, false, &mf);
        if (r == 0) r = PxBlobRelease(mf, field, c.width);
        if (r != 0 && first == 0) first = r;
    }
    return first;
}

int PxDuplicateBlob(PxTableHandle* t, const uint8_t* original, uint8_t* copy, size_t column) {
    if (t->memoMode == 1 || Driver().compatibility) return kErrOldFormatOnly;
    if (column >= t->columns.size() || !PxIsBlobType(t->columns[column].type)) return kEngineBadArgument;
    const PxColumn& c = t->columns[column];
    // A value held in the record alone is copied with the record's bytes.
    PxMemoFile* mf = nullptr;
    if (PxGetBlobRef(original + c.offset, c.width).location >= 256)
        if (const int r = PxOpenMemoFile(t, false, &mf)) return r;
    return PxCopyBlobToTable(mf, original + c.offset, c.width, mf, copy + c.offset, c.width, t->memoMode);
}

}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int ReadMemo(TableHandle* h, const uint8_t* id, SlotWord fieldIndex, uint8_t* reference,
                         uint32_t* capacity, uint8_t* buffer, uint32_t* length, uint8_t* stamp) {
    PxSharedRead shared(AsPx(h));
    if (shared.status != 0) return shared.status;
    PxTableHandle* t = AsPx(h);
    const PxColumn* c = nullptr;
    if (const int r = BlobColumn(t, fieldIndex, &c)) return r;
    if (!capacity) return kEngineBadArgument;
    const uint32_t room = *capacity;
    *capacity = 0;
    if (length) *length = 0;
    if (stamp) std::memset(stamp, 0, 16);
    SetReference(reference, true);
    // A binary BLOB holds bytes no field of the engine shows: it reads blank
    // (its value stays in the memo file, and writes still store one).
    if (t->memoMode == 2 && c->type == kTypeBinary) return 0;
    std::vector<uint8_t> image;
    if (const int r = StoredRecord(t, id, &image)) return r;
    if (t->memoMode == 1) {
        // Old-format tables: the value as stored, without a terminator.
        const uint32_t block = DbqBlock(image.data(), *c);
        if (block == 0) return 0;
        PxDbqFile* f = nullptr;
        if (const int r = PxOpenDbqFile(t, &f)) return r;
        std::vector<uint8_t> value;
        bool present = false;
        if (const int r = PxDbqRead(f, block, &value, &present, stamp)) return r;
        if (!present) return 0;
        if (reference) {
            reference[0] = 0;
            bytes::Put32(reference + 1, block);
        }
        if (length) *length = static_cast<uint32_t>(value.size());
        if (room < value.size() || !buffer) return 0;
        std::copy(value.begin(), value.end(), buffer);
        *capacity = static_cast<uint32_t>(value.size());
        return 0;
    }
    const uint8_t* field = image.data() + c->offset;
    if (stamp) std::memcpy(stamp, field + c->width - kBlobRefSize, kBlobRefSize);
    PxMemoFile* mf = nullptr;
    if (PxGetBlobRef(field, c->width).location >= 256) {
        if (const int r = PxOpenMemoFile(t, false, &mf)) return PxMapStatus(r);
    }
    std::vector<uint8_t> stored;
    if (const int r = PxBlobLoad(mf, field, c->width, &stored)) return PxMapStatus(r);
    const std::vector<uint8_t> value = ToCaller(*t, *c, std::move(stored));
    if (value.empty()) return 0;
    SetReference(reference, false);
    // A text needs room for its terminating NUL too: the length the caller
    // is told counts it, so a buffer of that size gets the whole text.
    const uint32_t size = static_cast<uint32_t>(value.size()) + (IsText(*c) ? 1 : 0);
    if (length) *length = size;
    if (room < size || !buffer) return 0;  // the needed length tells the caller how much room to give
    std::copy(value.begin(), value.end(), buffer);
    if (IsText(*c)) buffer[value.size()] = 0;
    *capacity = size;
    return 0;
}

static int WriteMemoBody(TableHandle* h, const uint8_t* id, SlotWord fieldIndex, uint8_t* reference,
                         uint32_t length, const uint8_t* data) {
    PxTableHandle* t = AsPx(h);
    const PxColumn* c = nullptr;
    if (const int r = BlobColumn(t, fieldIndex, &c)) return r;
    if (length && !data) return kEngineBadArgument;
    if (t->readOnly || t->data->readOnly) return kEngineAccessDenied;
    if (!t->treeUsable || !t->primary) return kErrUnkeyed;
    std::vector<uint8_t> image;
    if (const int r = StoredRecord(t, id, &image)) return r;
    const std::vector<uint8_t> old(image);
    if (t->memoMode == 1) {
        PxDbqFile* f = nullptr;
        if (const int r = PxOpenDbqFile(t, &f)) return r;
        if (f->readOnly) return kEngineAccessDenied;
        const uint32_t oldBlock = DbqBlock(image.data(), *c);
        uint32_t block = 0;
        if (const int r = PxDbqWrite(f, data, length, &block)) return r;
        // The record names the new value before the old one is freed.
        PutNumberField(block, image.data() + c->offset, block == 0);
        if (block != oldBlock) {
            if (const int r = PxModifyKeyed(t->primary, t->data, image.data())) {
                if (block) PxDbqRelease(f, block);
                return PxMapStatus(r);
            }
        }
        if (oldBlock && oldBlock != block) PxDbqRelease(f, oldBlock);
        t->changed = true;
        if (reference) {
            reference[0] = block ? 0 : kBlankFlag;
            bytes::Put32(reference + 1, block);
        }
        return 0;
    }
    const std::vector<uint8_t> value = length ? FromCaller(*t, *c, data, length) : std::vector<uint8_t>{};
    uint8_t* field = image.data() + c->offset;
    PxMemoFile* mf = nullptr;
    if (value.size() > static_cast<size_t>(c->width - kBlobRefSize)) {
        if (const int r = PxOpenMemoFile(t, true, &mf)) return PxMapStatus(r);
    }
    if (const int r = PxBlobStore(mf, value.data(), static_cast<uint32_t>(value.size()), c->width, field))
        return PxMapStatus(r);
    // The record names the new value before the old one is given up; when
    // the record cannot be written the new value's space goes back instead.
    if (const int r = PxModifyKeyed(t->primary, t->data, image.data())) {
        if (mf) PxBlobRelease(mf, field, c->width);
        return PxMapStatus(r);
    }
    std::vector<uint8_t> oldField(old.begin() + c->offset, old.begin() + c->offset + c->width);
    if (PxGetBlobRef(oldField.data(), c->width).location >= 256 && PxOpenMemoFile(t, false, &mf) == 0)
        PxBlobRelease(mf, oldField.data(), c->width);  // a failure loses space, never data
    t->changed = true;
    SetReference(reference, value.empty());
    return 0;
}

VLMR_EXPORT int WriteMemo(TableHandle* h, const uint8_t* id, SlotWord fieldIndex, uint8_t* reference,
                          uint32_t length, const uint8_t* data) {
    PxTableHandle* t = AsPx(h);
    if (const int r = PxRetryRollback(t)) return r;
    if (!t->shared || !t->share || !id) return PxCheckWrites(t, WriteMemoBody(h, id, fieldIndex, reference, length, data));
    const std::vector<uint8_t> key(id, id + t->RecordIdSize());
    if (const int r = PxShareBeginChange(t, 3, key.data())) return r;
    const int r = PxCheckWrites(t, WriteMemoBody(h, id, fieldIndex, reference, length, data));
    return PxShareEndChange(t, 3, r, key.data());
}
