/*
 * Manages push buttons that stand for the elements of the chosen address format, and lets the user
 * fill them with fields from a document table. Attach must run first, because the other methods
 * reach the controls through the host window it stores. The formats are read through a cursor
 * shared with the owner, so code that reads items first moves it to the chosen format, directly or
 * through Elements. Command turns control notifications into changes of the slots, and StoreFields
 * writes the slots' fields back into the format's items.
 */
#include "address_slots.h"

#include <algorithm>

#include "list_fill.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace asst {

namespace {

bool IsSlotTable(uint32_t table) { return table >= 1 && table <= 255; }

}  // namespace

// A negative index counts as 0, the first format. False means the index lies past the last format,
// so there are no items to read.
bool AsstSeekAddressFormat(AddressFormatOwner& owner) {
    app::AMailAssistantRes& formats = owner.AddressFormats();
    formats.Rewind();
    formats.Advance(std::max(owner.AddressFormatIndex(), 0));
    return !formats.IsEnd();
}

AddressSlots::AddressSlots(AddressFormatOwner& formats, const AddressSlotControls& controls)
    : m_formats(formats), m_controls(controls) {}

AddressSlots::~AddressSlots() {
    // Destroying the host also destroys its child windows, so a slot may be gone by now; IsWindow
    // keeps a dead handle from being destroyed again.
    for (HWND& slot : m_slots)
        if (slot && ::IsWindow(slot)) ::DestroyWindow(slot), slot = nullptr;
}

LRESULT AddressSlots::Item(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessageA(m_host, id, message, wParam, lParam);
}

// Slot numbers in item order, without the items whose slot is negative. The call also leaves the
// cursor on the chosen format, which Rebuild relies on when it reads the items afterwards.
std::vector<int> AddressSlots::Elements() const {
    std::vector<int> out;
    if (!AsstSeekAddressFormat(m_formats)) return out;
    const app::AMailAssistantRes& formats = m_formats.AddressFormats();
    const int count = static_cast<int>(std::min<uint32_t>(formats.ItemCount(), app::AMailAssistantRes::kSlots));
    for (int i = 0; i < count; ++i)
        if (formats.ItemSlot(i) >= 0) out.push_back(formats.ItemSlot(i));
    return out;
}

void AddressSlots::Attach(HWND host, DocumentRecord* doc) {
    m_host = host;
    m_document = doc;
    const bool combo = m_controls.formatListIsCombo;
    app::AMailAssistantRes& formats = m_formats.AddressFormats();
    formats.Rewind();
    // This walk leaves the cursor past the last format; Rebuild below puts it back through
    // Elements.
    for (; !formats.IsEnd(); formats.Advance(1))
        Item(m_controls.formatList, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
             reinterpret_cast<LPARAM>(formats.GetName().c_str()));
    Item(m_controls.formatList, combo ? CB_SETCURSEL : LB_SETCURSEL, m_formats.AddressFormatIndex());
    m_pointer = std::make_unique<ATransparentBitmapButton>(kSlotPointerKey);
    if (m_pointer->Create("", WS_CHILD | BS_OWNERDRAW, RECT{0, 0, 1, 1}, CWnd::FromHandle(host), static_cast<UINT>(-1)))
        m_pointer->LoadBitmaps(kSlotPointerBitmap), m_pointer->SizeToContent();
    else
        m_pointer.reset();
    ListFillTables(doc, ::GetDlgItem(m_host, kIdAddressTables), 0);
    Item(kIdAddressTables, CB_SETCURSEL, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the field list has to be filled explicitly.
    FillFields();
    Rebuild();
    UpdateButtons();
}

void AddressSlots::FillFields() {
    const LRESULT at = Item(kIdAddressTables, CB_GETCURSEL);
    // The table id is the high half of the row's data: 0x00030000 gives 3. With no row selected,
    // or an id outside 1 to 255, table 1 is used.
    const uint16_t table =
        at >= 0 ? static_cast<uint16_t>(static_cast<uint32_t>(Item(kIdAddressTables, CB_GETITEMDATA, at)) >> 16) : 1;
    ListFillFields(m_document, IsSlotTable(table) ? table : 1, m_host, kIdAddressFields, kListNoVariables);
    Item(kIdAddressFields, LB_SETSEL, TRUE, 0);
}

void AddressSlots::Rebuild() {
    const std::vector<int> elements = Elements();
    RECT area{};
    if (HWND frame = ::GetDlgItem(m_host, m_controls.slotArea)) {
        ::GetWindowRect(frame, &area);
        ::MapWindowPoints(nullptr, m_host, reinterpret_cast<POINT*>(&area), 2);
    }
    const int width = area.right - area.left, height = area.bottom - area.top;
    bool shown[app::AMailAssistantRes::kSlots] = {};
    app::AMailAssistantRes& formats = m_formats.AddressFormats();
    const int count = static_cast<int>(std::min<uint32_t>(formats.ItemCount(), app::AMailAssistantRes::kSlots));
    // Going from the last item to the first means that if two items name the same slot, its button
    // ends up at the place of the earlier one.
    for (int i = count - 1; i >= 0 && !elements.empty(); --i) {
        const int element = formats.ItemSlot(i);
        if (element < 0) continue;
        // In an area 400 pixels wide, a left edge of 250 lies 250 * 400 / 1000 = 100 pixels from
        // the area's left.
        const RECT r = formats.ItemRect(i);  // thousandths of the slot area
        // A button is created the first time a format needs its slot and reused afterwards. Its id
        // carries the slot number, which Command recovers by subtracting kIdFirstSlot.
        if (!m_slots[element]) {
            m_slots[element] = ::CreateWindowExA(0, "button", "", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 1, 1, m_host,
                                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kIdFirstSlot + element)),
                                                 nullptr, nullptr);
            if (m_slots[element]) ::SendMessageA(m_slots[element], WM_SETFONT, ::SendMessageA(m_host, WM_GETFONT, 0, 0), 0);
        }
        if (!m_slots[element]) continue;
        ::MoveWindow(m_slots[element], area.left + r.left * width / 1000, area.top + r.top * height / 1000,
                     (r.right - r.left) * width / 1000, (r.bottom - r.top) * height / 1000, TRUE);
        ::EnableWindow(m_slots[element], TRUE);
        ::ShowWindow(m_slots[element], SW_SHOW);
        shown[element] = true;
        ShowSlot(element);
    }
    // Slots the format does not use are hidden but keep their field, which shows again when a
    // format uses them. Disabling them matters too: Live goes by it.
    for (int e = 0; e < app::AMailAssistantRes::kSlots; ++e)
        if (m_slots[e] && !shown[e]) {
            ::ShowWindow(m_slots[e], SW_HIDE);
            ::EnableWindow(m_slots[e], FALSE);
        }
    if (m_selected >= 0 && shown[m_selected]) return SelectElement(m_selected);
    // The first element after the one selected before, else the first.
    int next = elements.empty() ? -1 : elements.front();
    // If slot 4 was selected, elements 0, 2, 5 give 5, while 0, 2, 3 fall back to 0.
    for (int e : elements)
        if (e > m_selected && m_selected >= 0) {
            next = e;
            break;
        }
    SelectElement(next);
}

void AddressSlots::ShowSlot(int element) {
    if (element < 0 || element >= app::AMailAssistantRes::kSlots || !m_slots[element]) return;
    ::SetWindowTextA(m_slots[element], m_fields[element] ? m_names[element].c_str() : "");
}

void AddressSlots::PlacePointer() {
    if (!m_pointer) return;
    // The slot's own visibility: the page holding it may be hidden for now.
    const bool shown = m_selected >= 0 && m_selected < app::AMailAssistantRes::kSlots && m_slots[m_selected] &&
                       (::GetWindowLongA(m_slots[m_selected], GWL_STYLE) & WS_VISIBLE);
    if (!shown) {
        ::ShowWindow(m_pointer->m_hWnd, SW_HIDE);
        return;
    }
    RECT slot{}, pointer{};
    ::GetWindowRect(m_slots[m_selected], &slot);
    ::MapWindowPoints(nullptr, m_host, reinterpret_cast<POINT*>(&slot), 2);
    ::GetWindowRect(m_pointer->m_hWnd, &pointer);
    // The pointer goes directly left of the slot, centred on its height: a slot from 40 to 60 and
    // a pointer 10 high give a top of (40 + 60 - 10) / 2 = 45.
    const int width = pointer.right - pointer.left, height = pointer.bottom - pointer.top;
    ::SetWindowPos(m_pointer->m_hWnd, HWND_TOP, slot.left - width, (slot.top + slot.bottom - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Accepts -1 for no selection. m_selected has to change before the calls below, since PlacePointer
// and UpdateButtons read it.
void AddressSlots::SelectElement(int element) {
    const int before = m_selected;
    m_selected = element;
    ShowSlot(before);
    ShowSlot(element);
    PlacePointer();
    const bool has = element >= 0 && element < app::AMailAssistantRes::kSlots && m_fields[element];
    ::SetDlgItemTextA(m_host, m_controls.fieldName, has ? m_names[element].c_str() : " ");
    UpdateButtons();
}

uint32_t AddressSlots::SlotField(int element) const {
    return element >= 0 && element < app::AMailAssistantRes::kSlots ? m_fields[element] : 0;
}

// Does no range check, so the element must be a valid slot index, as those from Elements are
// expected to be.
bool AddressSlots::Live(int element) const { return m_slots[element] && ::IsWindowEnabled(m_slots[element]); }

bool AddressSlots::AnySlotHoldsField() const {
    for (int e : Elements())
        if (Live(e) && m_fields[e]) return true;
    return false;
}

// Looks from the last element back, so the last filled slot decides: a field of 0x00020005 gives
// table 2. Returns 0 when no live slot holds a field.
uint16_t AddressSlots::AddressTable() const {
    const std::vector<int> elements = Elements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (Live(*it) && m_fields[*it]) return static_cast<uint16_t>(m_fields[*it] >> 16);
    return 0;
}

// Puts the selected fields into consecutive elements from the selected slot on, wrapping round.
// With elements 0, 1, 2, slot 2 selected and two fields chosen, they go to 2 and 0, and slot 1 is
// selected next.
void AddressSlots::AddChosen() {
    const std::vector<int> elements = Elements();
    auto at = std::find(elements.begin(), elements.end(), m_selected);
    // Also covers an empty format, so the remainder below never divides by zero.
    if (at == elements.end()) return;
    size_t next = static_cast<size_t>(at - elements.begin());
    const int count = static_cast<int>(Item(kIdAddressFields, LB_GETCOUNT));
    int lastUsed = -1;
    size_t used = 0;
    // Stops once each element has been filled; further chosen rows stay selected for another
    // press.
    for (int i = 0; i < count && used < elements.size(); ++i) {
        if (Item(kIdAddressFields, LB_GETSEL, i) <= 0) continue;
        const int element = elements[next];
        char name[256] = {};
        Item(kIdAddressFields, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
        m_fields[element] = static_cast<uint32_t>(Item(kIdAddressFields, LB_GETITEMDATA, i));
        m_names[element] = name;
        ShowSlot(element);
        Item(kIdAddressFields, LB_SETSEL, FALSE, i);
        lastUsed = i;
        next = (next + 1) % elements.size();
        ++used;
    }
    if (lastUsed < 0) return;
    // Moves on to the row after the last one used, or to the first after the end, so repeated
    // presses step through the fields.
    if (Item(kIdAddressFields, LB_GETSELCOUNT) <= 0)
        Item(kIdAddressFields, LB_SETSEL, TRUE, lastUsed + 1 < count ? lastUsed + 1 : 0);
    SelectElement(elements[next]);
}

void AddressSlots::RemoveChosen() {
    if (m_selected < 0 || m_selected >= app::AMailAssistantRes::kSlots) return;
    m_fields[m_selected] = 0;
    m_names[m_selected].clear();
    // Selecting the same slot again refreshes its text, the field name and the buttons.
    SelectElement(m_selected);
}

void AddressSlots::UpdateButtons() {
    ::EnableWindow(::GetDlgItem(m_host, kIdAddAddress), m_selected >= 0);
    ::EnableWindow(::GetDlgItem(m_host, kIdRemoveAddress), SlotField(m_selected) != 0);
}

// Returns true for a format change, an add or a remove, even if the add found nothing to place.
// Choosing a table or clicking a slot returns false.
bool AddressSlots::Command(int id, int code) {
    bool changed = false;
    const bool combo = m_controls.formatListIsCombo;
    if (id == m_controls.formatList && code == (combo ? CBN_SELCHANGE : LBN_SELCHANGE)) {
        const LRESULT at = Item(m_controls.formatList, combo ? CB_GETCURSEL : LB_GETCURSEL);
        if (at >= 0) m_formats.SetAddressFormat(static_cast<int>(at));
        changed = true;
    }
    if (id == kIdAddressTables && code == CBN_SELCHANGE) FillFields();
    if (id >= kIdFirstSlot && id < kIdFirstSlot + app::AMailAssistantRes::kSlots && code == BN_CLICKED)
        SelectElement(id - kIdFirstSlot);
    if ((id == kIdAddAddress && code == BN_CLICKED) || (id == kIdAddressFields && code == LBN_DBLCLK)) {
        AddChosen();
        changed = true;
    }
    if (id == kIdRemoveAddress && code == BN_CLICKED) {
        RemoveChosen();
        changed = true;
    }
    UpdateButtons();
    return changed;
}

void AddressSlots::StoreFields(CDWordArray* collected) {
    if (!AsstSeekAddressFormat(m_formats)) return;
    app::AMailAssistantRes& formats = m_formats.AddressFormats();
    const int count = static_cast<int>(std::min<uint32_t>(formats.ItemCount(), app::AMailAssistantRes::kSlots));
    for (int i = 0; i < count; ++i) {
        const int element = formats.ItemSlot(i);
        if (element < 0) continue;
        // An empty or unused slot stores 0, which clears a field the item held before; only
        // nonzero fields are collected.
        const uint32_t field = Live(element) ? m_fields[element] : 0;
        formats.SetItemField(i, field);
        if (field) collected->Add(field);
    }
}

}  // namespace asst
