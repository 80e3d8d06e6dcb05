/*
 * Stores label formats as numbered sections of a profile file, reads fixed-size stock records from
 * a resource, and lists both kinds in a combo box. Section and key names come from the language
 * bundle, so a format is found again only under the strings it was written with. A preference
 * bounds the numbers: listing and the search for a free number run from 1 up to it, writing may
 * raise it and deleting leaves it alone. The item data leads from a list entry back to its section
 * number or its place in the stock table.
 */
#include "label_formats.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "app_state.h"
#include "measurements.h"
#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "preferences.h"

namespace asst {
namespace {

constexpr char kIniFile[] = "VELLOMAR.INI";
// Section format and key names in the language bundle.
constexpr int kSectionFormat = 768, kKeyName = 769, kKeyHeight = 770, kKeyWidth = 771, kKeyColumns = 772,
              kKeyRows = 773, kKeyTopMargin = 774, kKeyLeftMargin = 775, kKeyColumnGap = 776, kKeyRowGap = 777,
              kKeyPageMargins = 778, kPrefFormatCount = 779, kKeyUnit = 780;
constexpr int kSectionSize = 80, kKeySize = 32, kNameSize = 80;

struct Section {
    char text[kSectionSize] = {};
    explicit Section(int number) {
        char format[kSectionSize] = {};
        app::UtilLoadString(kSectionFormat, format, sizeof format);
        std::snprintf(text, sizeof text, format, number);
    }
};

int32_t ReadKey(const Section& section, int keyId) {
    char key[kKeySize] = {};
    app::UtilLoadString(keyId, key, sizeof key);
    return static_cast<int32_t>(GetPrivateProfileIntA(section.text, key, kLabelKeyMissing, kIniFile));
}

// Keeps the low 16 bits, so a stored 65537 reads as 1.
uint16_t Low16(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// The text must not be null here: the profile call takes a null string as an order to delete the
// key.
bool WriteKey(const Section& section, int keyId, const char* text) {
    char key[kKeySize] = {};
    app::UtilLoadString(keyId, key, sizeof key);
    return WritePrivateProfileStringA(section.text, key, text, kIniFile) != FALSE;
}

// The longest 32-bit number, -2147483648, takes 11 characters and its terminator, so 16 bytes hold
// any value.
bool WriteNumber(const Section& section, int keyId, int32_t value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return WriteKey(section, keyId, text);
}

// The number of custom formats the preference holds, within bounds.
uint32_t FormatCount() {
    const uint32_t count = app::GetPreference(kPrefFormatCount, 0);
    return count > kMostCustomLabelFormats ? kMostCustomLabelFormats : count;
}

}  // namespace

int AsstLabelFormatsFill(HWND combo) {
    const uint32_t count = FormatCount();
    char key[kKeySize] = {};
    app::UtilLoadString(kKeyName, key, sizeof key);
    int listed = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        const Section section(static_cast<int>(n));
        char name[kNameSize] = {};
        GetPrivateProfileStringA(section.text, key, "", name, sizeof name, kIniFile);
        // A deleted section has no name either, so a gap in the numbering is passed over here.
        if (!name[0]) continue;
        // The combo box may sort, so the entry's place is taken from the reply; a negative reply
        // means it was not added.
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at < 0) continue;
        // Format 3 gets 0x10003, which keeps it apart from stock entries.
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(n + kCustomLabelFormat));
        ++listed;
    }
    return listed;
}

int AsstLabelFormatRead(int number, LabelFormatRecord* record) {
    if (!record) return 0;
    const Section section(number);
    // The flag is read before any field is written, which is what keeps the record untouched when
    // the format is not there.
    const int32_t flag = ReadKey(section, kKeyPageMargins);
    if (flag == kLabelKeyMissing) return 0;
    record->pageMargins = Low16(flag);
    record->width = ReadKey(section, kKeyWidth);
    record->height = ReadKey(section, kKeyHeight);
    record->columns = Low16(ReadKey(section, kKeyColumns));
    record->rows = Low16(ReadKey(section, kKeyRows));
    record->topMargin = ReadKey(section, kKeyTopMargin);
    record->leftMargin = ReadKey(section, kKeyLeftMargin);
    record->columnGap = ReadKey(section, kKeyColumnGap);
    record->rowGap = ReadKey(section, kKeyRowGap);
    record->unit = ReadKey(section, kKeyUnit);
    return 1;
}

int AsstLabelFormatNextNumber() {
    const uint32_t count = FormatCount();
    char key[kKeySize] = {};
    app::UtilLoadString(kKeyWidth, key, sizeof key);
    for (uint32_t n = 1; n <= count; ++n) {
        const Section section(static_cast<int>(n));
        // The default here is 0, not kLabelKeyMissing, so a missing section and a width of 0 both
        // count as free. With a count of 3 and section 2 deleted the result is 2; with all three
        // in use it is 4.
        if (GetPrivateProfileIntA(section.text, key, 0, kIniFile) == 0) return static_cast<int>(n);
    }
    return static_cast<int>(count + 1);
}

int AsstLabelFormatWrite(int number, const char* name, const LabelFormatRecord& r) {
    // With all 999 numbers in use the next number is 1000, which is turned away here.
    if (number < 1 || static_cast<uint32_t>(number) > kMostCustomLabelFormats) return 0;
    const Section section(number);
    const std::pair<int, int32_t> numbers[] = {
        {kKeyWidth, r.width},          {kKeyHeight, r.height},       {kKeyColumns, r.columns},
        {kKeyRows, r.rows},            {kKeyTopMargin, r.topMargin}, {kKeyLeftMargin, r.leftMargin},
        {kKeyColumnGap, r.columnGap},  {kKeyRowGap, r.rowGap},       {kKeyPageMargins, r.pageMargins},
        {kKeyUnit, r.unit},
    };
    bool written = WriteKey(section, kKeyName, name ? name : "");
    // The write stands before the && so that the remaining keys are still written after one has
    // failed.
    for (const auto& [key, value] : numbers) written = WriteNumber(section, key, value) && written;
    if (!written) return 0;
    // The count is raised after every key is written. Writing format 2 while the count is 3 leaves
    // it at 3.
    if (app::GetPreference(kPrefFormatCount, 0) < static_cast<uint32_t>(number))
        app::PrefSetInt(kPrefFormatCount, static_cast<DWORD>(number));
    return 1;
}

int AsstLabelFormatDelete(int number) {
    const Section section(number);
    // A null key name deletes the whole section. The count stays, and AsstLabelFormatNextNumber
    // can hand the number out again.
    return WritePrivateProfileStringA(section.text, nullptr, nullptr, kIniFile) ? 1 : 0;
}

std::string AsstLabelFormatSection(int number) { return Section(number).text; }

namespace {

constexpr int kStockTableId = 26997, kStockTableType = 857;
// A record is 48 bytes of name followed by ten 16-bit words, 68 bytes in all.
constexpr size_t kStockRecord = 68, kStockName = 48;

// Copies the bytes instead of casting the pointer, so the record needs no particular alignment.
uint16_t StockWord(const uint8_t* record, size_t offset) {
    uint16_t value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

bool AsstStockLabelFormats(std::vector<StockLabelFormat>* out) {
    out->clear();
    HMODULE module = app::App().resources;
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCE(kStockTableId), MAKEINTRESOURCE(kStockTableType));
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
    if (!bytes) return false;
    const size_t size = ::SizeofResource(module, found);
    // An empty name also ends the table. In 150 bytes the records at 0 and 68 are read, but one at
    // 136 would need 204 bytes.
    for (size_t at = 0; at + kStockRecord <= size && bytes[at] != 0; at += kStockRecord) {
        const uint8_t* record = bytes + at;
        StockLabelFormat stock;
        // A name that fills all 48 bytes has no terminator, so its length is bounded.
        stock.name.assign(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), kStockName));
        const uint16_t unit = StockWord(record, 48);
        stock.unitOnly = unit == 0;
        LabelFormatRecord& f = stock.format;
        f.unit = stock.unitOnly ? fields::MeasureDefaultUnit() : unit;
        if (!stock.unitOnly) {
            f.width = StockWord(record, 50);
            f.height = StockWord(record, 52);
            f.columns = StockWord(record, 54);
            f.rows = StockWord(record, 56);
            // Any nonzero word becomes 1, because the label page tests the flag for exactly 1.
            f.pageMargins = StockWord(record, 58) ? 1 : 0;
            f.topMargin = StockWord(record, 60);
            f.leftMargin = StockWord(record, 62);
            f.columnGap = StockWord(record, 64);
            f.rowGap = StockWord(record, 66);
        }
        out->push_back(std::move(stock));
    }
    return true;
}

int AsstLabelFormatsFillAll(HWND combo, const std::vector<StockLabelFormat>& stock) {
    int listed = AsstLabelFormatsFill(combo);
    for (size_t i = 0; i < stock.size(); ++i) {
        const LRESULT at = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stock[i].name.c_str()));
        // A stock entry that cannot be added is skipped, and the later ones still carry their own
        // index.
        if (at < 0) continue;
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        ++listed;
    }
    return listed;
}

void AsstApplyStockFormat(const StockLabelFormat& stock, LabelFormatRecord* record) {
    if (stock.unitOnly) {
        record->unit = stock.format.unit;
        return;
    }
    *record = stock.format;
}

}  // namespace asst
