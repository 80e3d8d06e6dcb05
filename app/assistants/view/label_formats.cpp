#include "label_formats.h"

#include <cstdio>

#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_profile.h"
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

uint16_t Low16(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

}  // namespace

int AsstLabelFormatsFill(HWND combo) {
    uint32_t count = app::GetPreference(kPrefFormatCount, 0);
    if (count > kMostCustomLabelFormats) count = kMostCustomLabelFormats;
    char key[kKeySize] = {};
    app::UtilLoadString(kKeyName, key, sizeof key);
    int listed = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        const Section section(static_cast<int>(n));
        char name[kNameSize] = {};
        GetPrivateProfileStringA(section.text, key, "", name, sizeof name, kIniFile);
        if (!name[0]) continue;
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at < 0) continue;
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(n + kCustomLabelFormat));
        ++listed;
    }
    return listed;
}

int AsstLabelFormatRead(int number, LabelFormatRecord* record) {
    if (!record) return 0;
    const Section section(number);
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

}  // namespace asst
