// The hidden list windows and the font list.
#include "pbx_fonts.h"

#include <string>
#include <vector>

#include "app_state.h"
#include "pane/fonts.h"
#include "pending_services.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

namespace pbx {

namespace {

struct HiddenList {
    int id;
    const char* windowClass;
    DWORD style;
};
// The data holders of the choice lists; sorted unless noted.
constexpr HiddenList kHiddenLists[] = {
    {2345, "COMBOBOX", CBS_DROPDOWNLIST},
    {2342, "LISTBOX", LBS_SORT},
    {2340, "LISTBOX", LBS_SORT},
    {2350, "LISTBOX", LBS_SORT},
    {2343, "LISTBOX", 0},  // kept in the order added
    {2349, "COMBOBOX", CBS_DROPDOWNLIST},
    {kHiddenFontList, "LISTBOX", LBS_SORT},
};

// Passed as the third part of a choice item when its face is TrueType; other faces pass 0.
constexpr uint32_t kTrueTypeMark = 0x7E800000;

HWND Create(const HiddenList& list, HWND frame) {
    // Without WS_VISIBLE, and parked off the client area at one pixel, the window only stores
    // data. For a child window the menu argument is the control id, which is how GetDlgItem finds
    // the list again.
    return CreateWindowExA(0, list.windowClass, "", WS_CHILD | list.style, -100, -100, 1, 1, frame,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(list.id)), GetModuleHandleA(nullptr), nullptr);
}

// Enumeration callback; each path returns 1, even for a face left out, because 0 would stop the
// enumeration.
int CALLBACK AddFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
    if (type & RASTER_FONTTYPE) return 1;
    const HWND list = reinterpret_cast<HWND>(data);
    const LPARAM face = reinterpret_cast<LPARAM>(font->lfFaceName);
    // A start index of -1 searches the whole list, and the match ignores case, so a face met twice
    // keeps its first entry.
    if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), face) != LB_ERR) return 1;
    // In a sorted list the new line can land anywhere, so the item data must go to the index
    // returned here and not to the last line.
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, face);
    if (at < 0) return 1;
    const int index = views::FontFindFace(font->lfFaceName);
    // A TrueType face (type 4) at table index 3 gives 0x00040003; one missing from the table gives
    // 0x0004FFFF.
    const uint32_t item = (type & 0xFFFF) << 16 | (index < 0 ? 0xFFFFu : static_cast<uint32_t>(index) & 0xFFFF);
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(item));
    return 1;
}

}  // namespace

void PbxCreateHiddenLists() {
    const HWND frame = app::App().mainWindow;
    if (!frame) return;
    for (const HiddenList& list : kHiddenLists)
        if (!GetDlgItem(frame, list.id)) Create(list, frame);
}

HWND PbxHiddenList(int id) {
    const HWND frame = app::App().mainWindow;
    if (!frame) return nullptr;
    if (HWND w = GetDlgItem(frame, id)) return w;
    // Only ids in the table can be created, so any other id the frame doesn't have yields null.
    for (const HiddenList& list : kHiddenLists)
        if (list.id == id) return Create(list, frame);
    return nullptr;
}

void PbxFillFontList() {
    const HWND list = PbxHiddenList(kHiddenFontList);
    if (!list) return;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) return;
    HDC dc = app::PrintReferenceDC();
    HDC screen = nullptr;
    // The second variable is set only when the screen context is borrowed here, so the release
    // below never touches the printer reference context.
    if (!dc) dc = screen = GetDC(nullptr);
    if (!dc) return;
    // A null family name asks for one font of each family; the list handle travels to the callback
    // as its data.
    EnumFontFamiliesA(dc, nullptr, &AddFace, reinterpret_cast<LPARAM>(list));
    if (screen) ReleaseDC(nullptr, screen);
}

int PbxChoicesFromFonts(Request& r) {
    const HWND list = PbxHiddenList(kHiddenFontList);
    if (list && SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) PbxFillFontList();
    const LRESULT count = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    // All names are collected before any pointer to them is taken: a growing vector may move its
    // strings, and a pointer from c_str taken earlier would then dangle.
    std::vector<std::string> names;
    std::vector<uint32_t> data;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // One extra character leaves room for the terminator that LB_GETTEXT writes; the resize
        // below cuts the string back to its real length.
        std::string name(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
        if (length > 0) SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.data()));
        name.resize(std::char_traits<char>::length(name.c_str()));
        names.push_back(std::move(name));
        data.push_back(static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    }
    // The shift pushes the font type out and leaves the table index in the high half: 0x00040003
    // becomes 0x00030000, and an absent face becomes 0xFFFF0000, which is -65536 as a signed
    // value.
    std::vector<ChoiceItem> items;
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back({names[i].c_str(), static_cast<int32_t>(data[i] << 16),
                         (data[i] >> 16) & TRUETYPE_FONTTYPE ? kTrueTypeMark : 0});
    WriteChoices(r, items.data(), items.size());
    return 0;
}

}  // namespace pbx
