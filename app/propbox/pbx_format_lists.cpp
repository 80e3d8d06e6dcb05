/*
 * Fills the country list and the format combo in one walk over the application's country map, and
 * finds the decimal separator for the combo's selection. The locale id that the fill stores as
 * item data is the key the lookup later uses, so both must agree on it.
 */
#include "pbx_format_lists.h"

#include "locale_settings.h"
#include "name_maps.h"
#include "pbx_locale_currency.h"
#include "pbx_target.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace pbx {

int FmtFillCountryLists(HWND dialog) {
    HWND list = GetDlgItem(dialog, kFormatCountryList);
    HWND combo = GetDlgItem(dialog, kFormatNamedCombo);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    uintptr_t position = 0;
    uint16_t id = 0;
    app::NamedTexts* texts = nullptr;
    app::AppNextCountry(position, id, texts);
    // The first call only probes: no texts means the map is still empty, so it is built before the
    // real walk restarts from position 0.
    if (!texts) {
        app::AppBuildCountryList();
        PbxPrepareLocaleData();
    }
    PbxResetValueMap(kCountryValueMap);
    // Id 0 is marked as listed although no line is added for it here.
    PbxSetMapValue(kCountryValueMap, 0, kCountryListed);
    position = 0;
    do {
        // Cleared each round so that a call that sets nothing ends the walk; a position back at 0
        // ends it after the last entry.
        texts = nullptr;
        app::AppNextCountry(position, id, texts);
        if (!texts) break;
        const auto name = reinterpret_cast<LPARAM>(texts->first ? texts->first : "");
        const LRESULT line = SendMessageA(list, LB_ADDSTRING, 0, name);
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(line), id);
        const auto format = reinterpret_cast<LPARAM>(texts->second ? texts->second : "");
        const LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, format);
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), id);
        PbxSetMapValue(kCountryValueMap, id, kCountryListed);
    } while (position != 0);
    return 1;
}

char FmtNamedDecimalSeparator(HWND dialog) {
    HWND combo = GetDlgItem(dialog, kFormatNamedCombo);
    const LRESULT selected = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (selected != CB_ERR) {
        const auto key = static_cast<uint16_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
        const auto& entries = Ctx().formatEntries;
        // An entry whose separator starts with a zero character counts as having none, and the
        // user's locale decides.
        if (const auto found = entries.find(key); found != entries.end() && found->second[0])
            return static_cast<char>(found->second[0]);
    }
    return app::Locale().decimalSep;
}

}  // namespace pbx
