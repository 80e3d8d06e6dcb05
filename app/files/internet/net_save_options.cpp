// The options dialog of a document's Internet save (template 32458): the
// copy as a document (460) or with its tables (470), and a save type (420,
// 400) from the save types the choice allows.
#include <string>

#include "app_state.h"
#include "mail_options.h"
#include "message_box.h"
#include "neighbours.h"
#include "net_library.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace files {
namespace {

constexpr int kNetTypeList = 400, kNetTypeCheck = 420, kNetFirstForm = 460, kNetSecondForm = 470;
constexpr const char* kNetFlagsProperty = "VlmNetSaveOptions";
// Save-type masks: types 1 to 4; types 1, 2 and 4; types 1 and 4.
constexpr uint32_t kNetTypesOneToFour = 223, kNetTypesOneTwoFour = 215, kNetTypesOneAndFour = 211;
constexpr uint32_t kNetAttach = 0x2;

bool NetChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The item data holds the string id, base minus type, so subtracting it from the base gives the
// type back. The list position would not do: with mask 211 the second item is type 4. The result
// is 0 when nothing is selected.
int NetSelectedType(HWND dialog) {
    const LRESULT index = SendDlgItemMessageA(dialog, kNetTypeList, CB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    const LRESULT id = SendDlgItemMessageA(dialog, kNetTypeList, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return id > 0 ? kMailSaveTypeStringBase - static_cast<int>(id) : 0;
}

// The save types for the chosen form, `keep` selected again when offered;
// the drop-down shows every item.
void NetFillTypes(HWND dialog, int keep) {
    HWND list = GetDlgItem(dialog, kNetTypeList);
    if (!list) return;
    const uint32_t mask = NetSaveTypeMask(NetChecked(dialog, kNetSecondForm), MailViewHasRecordState(), ViewUsesJoinedTables());
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    int count = 0;
    for (int type = 1; type <= 5; ++type) {
        // Bit n of the mask stands for type n, so 215 (binary 11010111) lets 1, 2 and 4 through
        // and stops 3.
        if (!(mask & (1u << type))) continue;
        const int stringId = kMailSaveTypeStringBase - type;
        const std::string text = app::UtilLoadText(stringId);
        const LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index < 0) continue;
        ++count;
        SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(index), stringId);
        // When the type to keep is not offered, nothing is selected, and NetSaveOptionsResult then
        // falls back to the default type.
        if (type == keep) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    const LRESULT item = SendMessageA(list, CB_GETITEMHEIGHT, 0, 0);
    // Index -1 asks for the height of the closed box. With items of 16, a box of 18 and two types,
    // the full height is 19 * 2 + 18 + 3 = 59.
    const LRESULT edit = SendMessageA(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    RECT r{};
    GetWindowRect(list, &r);
    SetWindowPos(list, nullptr, 0, 0, r.right - r.left, static_cast<int>((item + 3) * count + edit + 3),
                 SWP_NOMOVE | SWP_NOZORDER);
}

void NetOnTypeCheck(HWND dialog) {
    if (HWND list = GetDlgItem(dialog, kNetTypeList)) EnableWindow(list, NetChecked(dialog, kNetTypeCheck) ? TRUE : FALSE);
}

INT_PTR CALLBACK NetSaveOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, which is why WM_COMMAND tests it before
    // use.
    auto* flags = static_cast<uint32_t*>(GetPropA(dialog, kNetFlagsProperty));
    switch (message) {
    case WM_INITDIALOG:
        flags = reinterpret_cast<uint32_t*>(lParam);
        SetPropA(dialog, kNetFlagsProperty, flags);
        // Must precede NetFillTypes, which reads the chosen form from these buttons.
        CheckRadioButton(dialog, kNetFirstForm, kNetSecondForm, kNetFirstForm);
        CheckDlgButton(dialog, kNetTypeCheck, (*flags & kNetAttach) ? BST_CHECKED : BST_UNCHECKED);
        // The mask strips the two top bits of the mode, so 0x4001 asks for type 1.
        NetFillTypes(dialog, static_cast<int>((*flags >> 16) & 0x3FFF));
        NetOnTypeCheck(dialog);
        return TRUE;
    case WM_COMMAND:
        if (!flags || HIWORD(wParam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wParam)) {
        case kNetFirstForm:
        case kNetSecondForm: {
            // Read before the refill, because CB_RESETCONTENT drops the selection.
            const int keep = NetSelectedType(dialog);
            CheckRadioButton(dialog, kNetFirstForm, kNetSecondForm, LOWORD(wParam));
            NetFillTypes(dialog, keep);
            return TRUE;
        }
        case kNetTypeCheck: NetOnTypeCheck(dialog); return TRUE;
        case IDOK:
            *flags = NetSaveOptionsResult(*flags, NetChecked(dialog, kNetSecondForm), NetChecked(dialog, kNetTypeCheck),
                                          NetSelectedType(dialog));
            // The caller's flags were written just before this; Cancel ends the dialog without
            // touching them.
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY: RemovePropA(dialog, kNetFlagsProperty); return FALSE;
    default: return FALSE;
    }
}

}  // namespace

// The second form widens the choice only when the view joins no tables; type 3 also needs a record
// state.
uint32_t NetSaveTypeMask(bool secondForm, bool hasRecordState, bool joinedTables) {
    if (secondForm && !joinedTables) return hasRecordState ? kNetTypesOneToFour : kNetTypesOneTwoFour;
    return kNetTypesOneAndFour;
}

uint32_t NetSaveOptionsResult(uint32_t flags, bool secondForm, bool typeChecked, int selectedType) {
    // Adding 4 sets bit 2 only if it was clear: 0x0002 becomes 0x0006, but 0x0006 would become
    // 0x000A and read as cancelled. Callers must clear the bit first.
    const uint32_t low = ((flags & 0xFFFFu) + 4) & 0xFFFFu;
    if (!(low & kNetAttach)) return low;
    const int type = typeChecked && selectedType > 0 ? selectedType : kMailSaveTypeDefault;
    // From 0x40010002, the second form with type 2 checked gives a high half of 0xC002 and a
    // result of 0xC0020006.
    const uint32_t high = 0x4000u | (secondForm ? 0x8000u : 0u) | static_cast<uint32_t>(type);
    return high << 16 | low;
}

// The dialog is modal, so the pointer to the local result stays valid while it runs. Any answer
// but OK, a dialog that failed to open included, returns the flags as they came.
uint32_t NetSaveOptionsDialog(uint32_t flags) {
    uint32_t result = flags;
    const INT_PTR answer = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kNetOptionsTemplate,
                                                                 app::App().mainWindow, NetSaveOptionsProc,
                                                                 reinterpret_cast<LPARAM>(&result));
    return answer == IDOK ? result : flags;
}

}  // namespace files
