// The address laid out in the slots of an address layout: the layouts'
// list, the tables and their fields, Add and Remove, and one button per
// slot of the current layout placed over the slot area. The envelope's
// address step and the mailing-label assistant's address page both host
// it; they differ only in the ids of the list, the area and the name text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxcoll.h"
#include "platform/win_types.h"
#include "resource_tables.h"
#include "transparent_bitmap_button.h"

struct DocumentRecord;

namespace asst {

// Where the page hosting the slots finds the address layouts and the
// current one.
class AddressFormatOwner {
public:
    virtual ~AddressFormatOwner() = default;
    virtual app::AMailAssistantRes& AddressFormats() = 0;
    virtual int AddressFormatIndex() const = 0;
    virtual void SetAddressFormat(int index) = 0;
};

// The current layout of `owner`, the cursor on it; false past the table.
bool AsstSeekAddressFormat(AddressFormatOwner& owner);

// Controls every host has; the slot of element e is kIdFirstSlot + e.
inline constexpr int kIdAddressFields = 102, kIdAddressTables = 103, kIdAddAddress = 105, kIdRemoveAddress = 106,
                     kIdFirstSlot = 210;
// The arrow pointing at the selected slot, and its colour left out.
inline constexpr UINT kSlotPointerBitmap = 23999;
inline constexpr COLORREF kSlotPointerKey = 0xBFBF00;

// The host's own controls: the layouts' list (a combo box or a list box),
// the area the slots are placed over and the text naming the current
// slot's field.
struct AddressSlotControls {
    int formatList;
    bool formatListIsCombo;
    int slotArea;
    int fieldName;
};

class AddressSlots {
public:
    AddressSlots(AddressFormatOwner& formats, const AddressSlotControls& controls);
    ~AddressSlots();
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;

    // Fills the host's lists from `doc` and makes the current layout's slots.
    void Attach(HWND host, DocumentRecord* doc);
    // A notification of the host's controls; true when it may have changed
    // what the slots hold or which layout is current.
    bool Command(int id, int code);
    // Makes, places and shows the slots of the current layout; slots the
    // layout lacks are hidden and keep their fields.
    void Rebuild();
    bool AnySlotHoldsField() const;
    // The table of the last slot, in layout order, that holds a field; 0
    // for none.
    uint16_t AddressTable() const;
    uint32_t SlotField(int element) const;
    int SelectedElement() const { return m_selected; }
    // Selects the slot of `element` (-1 none); the arrow moves to its left,
    // its right edge on the slot's left edge, centred on the slot, and is
    // hidden while no slot is selected.
    void SelectElement(int element);
    HWND PointerWindow() const { return m_pointer ? m_pointer->m_hWnd : nullptr; }
    // Gives the current layout's items the fields of their shown slots
    // (0 for the empty ones); the fields, in layout order, added to
    // `collected`.
    void StoreFields(CDWordArray* collected);

private:
    LRESULT Item(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void FillFields();
    void AddChosen();
    void RemoveChosen();
    void ShowSlot(int element);
    void PlacePointer();
    void UpdateButtons();
    bool Live(int element) const;
    // Elements of the current layout in order.
    std::vector<int> Elements() const;

    AddressFormatOwner& m_formats;
    AddressSlotControls m_controls;
    HWND m_host = nullptr;
    DocumentRecord* m_document = nullptr;
    HWND m_slots[app::AMailAssistantRes::kSlots] = {};
    uint32_t m_fields[app::AMailAssistantRes::kSlots] = {};
    std::string m_names[app::AMailAssistantRes::kSlots];
    int m_selected = -1;
    std::unique_ptr<ATransparentBitmapButton> m_pointer;
};

}  // namespace asst
