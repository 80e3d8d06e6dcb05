/*
 * Converts between a list box and a packed block of equal-sized text slots. Reading bounds both
 * the number of slots and the length of each text by the block's real size, so a wrong header
 * cannot lead past its end. Writing measures the lines first, because the longest one sets the
 * slot size.
 */
#include "list_string_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace {

constexpr size_t kHeaderSize = 4;

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void Put16(uint8_t* at, size_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::string> ListTableLines(HGLOBAL table) {
    std::vector<std::string> lines;
    const size_t size = table ? GlobalSize(table) : 0;
    if (size < kHeaderSize) return lines;
    const auto* block = static_cast<const uint8_t*>(GlobalLock(table));
    if (!block) return lines;
    const size_t count = Get16(block), stride = Get16(block + 2);
    if (stride > 0) {
        // A block of 24 bytes with stride 5 has room for (24 - 4) / 5 = 4 slots, even if its
        // header claims 9.
        const size_t fit = std::min(count, (size - kHeaderSize) / stride);
        for (size_t i = 0; i < fit; ++i) {
            const auto* slot = reinterpret_cast<const char*>(block + kHeaderSize + i * stride);
            lines.emplace_back(slot, strnlen(slot, stride));
        }
    }
    GlobalUnlock(table);
    return lines;
}

void DlgFillListFromTable(HWND list, HGLOBAL table) {
    for (const std::string& line : ListTableLines(table))
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // A sorted list may put the empty line anywhere, so the index it reports is the one selected.
    const LRESULT empty = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(empty), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE itself, so the parent is told by hand.
    SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(kListTableNotifyId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

HGLOBAL DlgListToTable(HGLOBAL table, HWND list) {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The count field has 16 bits, so lines past 65535 are left out.
    for (LRESULT i = 0; i < count && i < 0xFFFF; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::string line(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
        if (length > 0) SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
        line.resize(std::strlen(line.c_str()));
        lines.push_back(line);
    }
    // Starting at 1 keeps the stride valid for an empty list. Lines "ab" and "abcd" give stride 5
    // and a block of 4 + 2 * 5 = 14 bytes.
    size_t stride = 1;
    for (const std::string& line : lines) stride = std::max(stride, line.size() + 1);
    if (stride > 0xFFFF) return nullptr;
    const size_t size = kHeaderSize + lines.size() * stride;
    // A successful resize may answer a different handle, so the caller must go on with the
    // returned one.
    HGLOBAL block = table ? GlobalReAlloc(table, size, GMEM_MOVEABLE | GMEM_ZEROINIT)
                          : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (!bytes) return nullptr;
    // GMEM_ZEROINIT clears only the bytes a resize adds; this clears the old contents too, which
    // also terminates each slot.
    std::memset(bytes, 0, size);
    Put16(bytes, lines.size());
    Put16(bytes + 2, stride);
    for (size_t i = 0; i < lines.size(); ++i)
        std::memcpy(bytes + kHeaderSize + i * stride, lines[i].data(), lines[i].size());
    GlobalUnlock(block);
    return block;
}
