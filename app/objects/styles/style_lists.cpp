/*
 * Fills Windows list and combo controls with the names of one style array and ties each line to
 * its style through the item data. The two typed functions pass their message set straight to the
 * shared fill loop. The window version first picks the set from the control's class name, then
 * fetches the current document's array, building it if missing, and may append the no-style entry.
 */
#include "style_lists.h"

#include <cstdint>
#include <strings.h>

#include "app_state.h"
#include "platform/qrctl01.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "style_defaults.h"
#include "view_context.h"

namespace styles {
namespace {

struct ListMessages {
    UINT reset, add, setData;
};
constexpr ListMessages kCombo{CB_RESETCONTENT, CB_ADDSTRING, CB_SETITEMDATA};
constexpr ListMessages kList{LB_RESETCONTENT, LB_ADDSTRING, LB_SETITEMDATA};

int Fill(const AStyleArray& array, HWND window, const ListMessages& m) {
    SendMessageA(window, m.reset, 0, 0);
    int added = 0;
    for (size_t i = 0; i < array.entries.size(); ++i) {
        const AStyleSheet* s = array.entries[i].get();
        if (!s || s->name.empty()) continue;
        // The control answers with the line's own position, which differs from i when it sorts or
        // when empty entries were skipped, so the item data goes to that position.
        const LRESULT at = SendMessageA(window, m.add, 0, reinterpret_cast<LPARAM>(s->name.c_str()));
        if (at < 0) continue;
        // Kind 1, index 3 gives 0x00010003.
        const uint32_t data = uint32_t{array.kind} << 16 | static_cast<uint32_t>(i);
        SendMessageA(window, m.setData, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
        ++added;
    }
    return added;
}

}  // namespace

int StyleFillComboBox(const AStyleArray& array, HWND combo) { return Fill(array, combo, kCombo); }

int StyleFillListBox(const AStyleArray& array, HWND list) { return Fill(array, list, kList); }

int StyleFillListControl(HWND window, int kind) {
    char name[64] = {};
    if (!window || GetClassNameA(window, name, sizeof name) <= 0) return -1;
    const ListMessages* m = nullptr;
    if (strcasecmp(name, "COMBOBOX") == 0) m = &kCombo;
    else if (strcasecmp(name, "LISTBOX") == 0 || strcasecmp(name, QRCTL_LISTBOX_CLASS) == 0) m = &kList;
    if (!m) return -1;
    // Any kind but 0 is the document's own (-1 among them).
    const int wanted = kind == -1 ? 1 : kind & 0x7FFF;
    const AStyleArray* array = StyleGetArray(wanted, app::CurrentView().document, true);
    if (!array || array->entries.empty()) return -1;
    const int added = Fill(*array, window, *m);
    // -1 has bit 0x8000 set as well, so it is ruled out first; otherwise asking for the document's
    // own styles would add the extra entry.
    if (kind != -1 && (kind & kStyleListWithNone)) {
        char none[64] = {};
        LoadStringA(app::App().resources, kStrNoStyle, none, sizeof none);
        const LRESULT at = SendMessageA(window, m->add, 0, reinterpret_cast<LPARAM>(none));
        if (at >= 0) SendMessageA(window, m->setData, static_cast<WPARAM>(at), static_cast<LPARAM>(-1));
    }
    return added;
}

}  // namespace styles
