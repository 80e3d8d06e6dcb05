/*
 * Builds a new table family in a fixed order: the table file first, then an empty primary index
 * derived from that table's header, and last the protection. PxCreateKeyedFamily reopens the fresh
 * table read-only to get the header the index request points at. Files are created unprotected,
 * and a nonzero protection word is then patched in place by the two helpers. The first failing
 * step ends the run with its status.
 */
#include "px_new_family.h"

#include "byte_order.h"
#include "px_cache.h"
#include "px_cipher.h"
#include "px_collate.h"
#include "px_files.h"
#include "px_format.h"
#include "px_memo.h"
#include "px_status.h"

#include <vector>

namespace lqpdx {
namespace {

// The header is read first because PxProtectionOffset finds the word's place from the header's own
// bytes. Only those 4 bytes are rewritten. A failed close counts as an I/O error but does not hide
// an earlier one.
int Protect(const std::string& path, uint32_t protection) {
    HANDLE file = nullptr;
    if (const int r = PxOpenFile(path, 0, &file)) return r;
    uint8_t head[hdr::kRefreshSize] = {};
    int r = PxReadAt(file, 0, head, sizeof head) == static_cast<int64_t>(sizeof head) ? 0 : kPxIoError;
    if (r == 0) {
        uint8_t word[4];
        bytes::Put32(word, protection);
        if (PxWriteAt(file, static_cast<int64_t>(PxProtectionOffset(head)), word, 4) != 4) r = kPxIoError;
    }
    if (PxCloseFile(file) != 0 && r == 0) r = kPxIoError;
    return r;
}

// A new memo file's header block scrambled under the table's key, as the
// memo reader of a protected table expects every block.
int ProtectMemo(const std::string& path, uint32_t protection) {
    HANDLE file = nullptr;
    if (const int r = PxOpenFile(path, 0, &file)) return r;
    std::vector<uint8_t> plain(kMemoBlockSize), scrambled(kMemoBlockSize);
    int r = PxReadAt(file, 0, plain.data(), kMemoBlockSize) == static_cast<int64_t>(kMemoBlockSize) ? 0 : kPxIoError;
    if (r == 0) {
        // The memo scramble takes just the two low bytes of the protection word as its key:
        // 0x12345678 gives 0x78 and 0x56.
        PxEncryptMemo(plain.data(), scrambled.data(), kMemoBlockSize, static_cast<uint8_t>(protection),
                      static_cast<uint8_t>(protection >> 8));
        if (PxWriteAt(file, 0, scrambled.data(), kMemoBlockSize) != static_cast<int64_t>(kMemoBlockSize)) r = kPxIoError;
    }
    if (PxCloseFile(file) != 0 && r == 0) r = kPxIoError;
    return r;
}

}  // namespace

int PxCreateKeyedFamily(const PxCreateRequest& request, uint32_t protection) {
    if (const int r = PxCreateTableFile(request)) return r;
    // The path must end in a point and two letters: "ORDERS.DB" gives "ORDERS", hence ORDERS.PX
    // and ORDERS.MB below.
    const std::string stem = request.path.substr(0, request.path.size() - 3);
    PxOpenOptions options;
    options.readOnly = true;
    PxFileContext* table = nullptr;
    if (const int r = PxOpenContext(request.path, options, &table)) return r;
    PxCreateRequest index;
    index.source = 1;
    index.kindWord = kKindPrimaryIndex;
    index.path = stem + ".PX";
    index.count = table->h.keyFieldCount;
    // Points into the open context, so the context may be closed only after the index file has
    // been made.
    index.table = &table->h;
    index.sortOption = request.sortOption;
    int r = PxCreateTableFile(index);
    PxCloseContext(table);
    if (r == 0 && protection != 0) {
        r = Protect(request.path, protection);
        if (r == 0) r = Protect(index.path, protection);
        if (r == 0 && PxFileExists(stem + ".MB")) r = ProtectMemo(stem + ".MB", protection);
    }
    return r;
}

}  // namespace lqpdx
