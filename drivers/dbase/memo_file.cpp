/*
 * Creates the empty memo file beside a new table: the type code picks extension and header layout,
 * and the header is built in memory before it is written.
 */
#include "memo_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "byte_order.h"
#include "dbf_header.h"
#include "dbf_table.h"
#include "memo_layout.h"
#include "platform/win_files.h"
#include "platform/win_text.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr uint32_t kFptBlockSize = 64;
constexpr uint32_t kFptHeaderSize = 512;

std::vector<uint8_t> DbtHeader(const std::string& tableName) {
    std::vector<uint8_t> h(24, 0);
    // Next free block: the 24 header bytes lie in block 0, so values start at block 1.
    bytes::Put32(&h[0], 1);
    // At most 8 bytes, so the name ends before the field at offset 18.
    std::string base = BaseName(tableName.c_str()).substr(0, 8);
    CharToOemBuffA(base.data(), base.data(), static_cast<DWORD>(base.size()));
    std::copy(base.begin(), base.end(), h.begin() + 8);
    bytes::Put16(&h[18], 258);
    bytes::Put16(&h[20], kDbtBlockSize);
    return h;
}

std::vector<uint8_t> FptHeader() {
    std::vector<uint8_t> h(kFptHeaderSize, 0);
    // 512 / 64 = 8: the header fills blocks 0 to 7.
    bytes::PutBE32(&h[0], kFptHeaderSize / kFptBlockSize);
    h[6] = 0;
    // Low byte of the big-endian block size.
    h[7] = kFptBlockSize;
    return h;
}

}  // namespace

int CreateMemoFile(const std::string& tableName, uint32_t typeCode) {
    const bool fox = typeCode == kTypeFox;
    const std::string name = CompanionName(tableName, fox ? ".fpt" : ".dbt");
    // CREATE_NEW fails on an existing file, so the delete below removes only a file created here.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kStatusMemoCreateFailed;
    const std::vector<uint8_t> header = fox ? FptHeader() : DbtHeader(tableName);
    DWORD written = 0;
    const bool ok = WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr) &&
                    written == header.size();
    // Closed before the delete, which an open unshared handle would block.
    CloseHandle(file);
    if (!ok) {
        DeleteFileA(name.c_str());
        return kStatusMemoCreateFailed;
    }
    return 0;
}

}  // namespace lqdbf
