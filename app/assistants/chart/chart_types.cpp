/*
 * Finds the layout and style on which the chart dialogs open. The default type's name is read from
 * the registry, looked up in a resource table of names, and the resulting index then selects a
 * word in the layout table and one in the style table. Where a step finds nothing, the last choice
 * stored in the preferences is used. The tables are raw bytes, so reads are checked against their
 * size.
 */
#include "chart_types.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app_state.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "preferences.h"

namespace asst {

namespace {

// Type names compared, and type indexes the layout and style tables hold.
constexpr int kMaxTypeNames = 11;
constexpr int kMaxTypeIndex = 18;
constexpr uint16_t kNoValue = 255;
constexpr DWORD kMaxSetting = 127;

// A view of resource memory that belongs to the module: nothing here frees it, and `data` is null
// when the table is missing.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

Bytes Table(int id) {
    HMODULE module = app::App().resources;
    HRSRC found = module ? ::FindResourceA(module, MAKEINTRESOURCE(id), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    return data ? Bytes{static_cast<const uint8_t*>(data), ::SizeofResource(module, found)} : Bytes{};
}

// Word `index` of table `id`; 255 when the table or the word is missing.
uint16_t TableWord(int id, int index) {
    // An unknown type arrives as -1 and ends here with 255, which sends the caller to the
    // preferences.
    if (index < 0 || index >= kMaxTypeIndex) return kNoValue;
    const Bytes t = Table(id);
    // Each word takes two bytes, low byte first: index 2 is read from bytes 4 and 5.
    const size_t at = static_cast<size_t>(index) * 2;
    if (!t.data || at + 2 > t.size) return kNoValue;
    return static_cast<uint16_t>(t.data[at] | (t.data[at + 1] << 8));
}

}  // namespace

int AsstChartTypeIndexOf(const std::string& setting) {
    const Bytes t = Table(kChartTypeNamesId);
    size_t at = 0;
    for (int n = 0; t.data && n < kMaxTypeNames && at < t.size && t.data[at] != 0; ++n) {
        const auto* name = reinterpret_cast<const char*>(t.data + at);
        const size_t length = strnlen(name, t.size - at);
        // The name's end and its two bytes must lie inside the table.
        if (at + length + 3 > t.size) break;
        if (setting == std::string(name, length)) return t.data[at + length + 1];
        // Steps over the name, its zero, the type index and the spare byte. "Line" at offset 0 has
        // its zero at 4 and its index at 5, and the next name starts at 7. An empty name ends the
        // table, so an empty setting matches nothing.
        at += length + 3;
    }
    return -1;
}

int AsstDefaultChartType() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kChartRegKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    char value[kMaxSetting + 1] = {};
    DWORD size = kMaxSetting, type = 0;
    const LONG read = ::RegQueryValueExA(key, kChartRegDefaultType, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return -1;
    // A registry string may be stored without its zero. The buffer has one byte more than the size
    // asked for, so the end always fits; a longer setting fails the read and counts as none.
    value[std::min<DWORD>(size, kMaxSetting)] = '\0';
    return AsstChartTypeIndexOf(value);
}

ChartDialogStart AsstChartDialogStart() {
    const int type = AsstDefaultChartType();
    const uint16_t layout = TableWord(kChartTypeLayoutsId, type);
    const uint16_t style = TableWord(kChartTypeStylesId, type);
    // Layout and style fall back separately, so one can come from its table while the other comes
    // from the preferences.
    return ChartDialogStart{
        layout != kNoValue ? layout : static_cast<int>(app::GetPreference(kPrefChartLayout, 0)),
        style != kNoValue ? style : static_cast<int>(app::GetPreference(kPrefChartStyle, 0))};
}

int AsstChartDataLayoutOf(int chartType) {
    switch (chartType) {
    case 10: case 15: case 21: return 1;
    case 11: case 16: case 22: return 2;
    case 13: case 14: case 18: case 19: case 41: case 42: case 43: case 44: return 3;
    default: return 0;
    }
}

}  // namespace asst
