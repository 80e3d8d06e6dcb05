/*
 * Moves lists of field and table ids between memory and Windows controls by messages: the loaders
 * read item data, the fillers write display names with the id beside them. AFieldDataArray keeps
 * its data in a second array in which index i belongs to id i, so its own methods change both
 * arrays, while the loaders it inherits change the ids alone. Other methods look up the fields
 * behind the ids, to build a mask of their types or to measure columns in stages: names, sampled
 * values, then estimates. The list fillers fall back on the current view's document when given
 * none.
 */
#include "field_id_arrays.h"

#include <algorithm>
#include <vector>

#include "editability.h"
#include "names.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_listview.h"
#include "platform/win_user.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_names.h"
#include "view_context.h"

IMPLEMENT_DYNAMIC(AFieldIDArray, CDWordArray)
IMPLEMENT_DYNAMIC(AFieldDataArray, AFieldIDArray)
IMPLEMENT_DYNAMIC(ATableIDArray, CWordArray)

namespace {

// The field id and datum an icon list item carries in its item data: the
// datum in the high half, the id in the low half.
LPARAM PackItem(uint32_t id, uint32_t datum) {
    // The shift is done in 64 bits so that the datum clears the id: id 0x20003 with datum 1 packs
    // to 0x100020003, and ItemId and ItemDatum split it again.
    return static_cast<LPARAM>((static_cast<uint64_t>(datum) << 32) | id);
}
uint32_t ItemId(LPARAM data) { return static_cast<uint32_t>(static_cast<uint64_t>(data) & 0xFFFFFFFFu); }
uint32_t ItemDatum(LPARAM data) { return static_cast<uint32_t>(static_cast<uint64_t>(data) >> 32); }

LPARAM ListCtrlItemData(HWND listCtrl, int index) {
    // The item starts zeroed, so a message that fails yields item data 0 and not a stray value.
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessageA(listCtrl, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

std::string DisplayName(DocumentRecord* doc, uint32_t id, uint32_t flags) {
    char name[300] = {};
    schema::FldGetDisplayName(doc ? doc : app::CurrentView().document, id, name, sizeof name, flags);
    return name;
}

}  // namespace

AFieldIDArray::AFieldIDArray(const AFieldIDArray& other) : CDWordArray() {
    SetSize(other.GetSize());
    for (int i = other.GetSize() - 1; i >= 0; --i) SetAt(i, other.GetAt(i));
}

void AFieldIDArray::Assign(const AFieldIDArray& other) {
    if (&other == this) return;
    CDWordArray::RemoveAll();
    for (int i = 0; i < other.GetSize(); ++i) CDWordArray::Add(other.GetAt(i));
}

void AFieldIDArray::LoadFromListBox(HWND listBox) {
    // LB_GETCOUNT answers -1 on error; the clamp turns that into an empty list instead of a
    // negative size.
    const int n = static_cast<int>(std::max<LRESULT>(0, SendMessageA(listBox, LB_GETCOUNT, 0, 0)));
    SetSize(n);
    for (int i = 0; i < n; ++i)
        SetAt(i, static_cast<DWORD>(SendMessageA(listBox, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
}

void AFieldIDArray::LoadFromListCtrl(HWND listCtrl) {
    const int n = static_cast<int>(std::max<LRESULT>(0, SendMessageA(listCtrl, LVM_GETITEMCOUNT, 0, 0)));
    SetSize(n);
    for (int i = 0; i < n; ++i) SetAt(i, ItemId(ListCtrlItemData(listCtrl, i)));
}

void AFieldIDArray::LoadFromSelection(HWND listBox) {
    CDWordArray::RemoveAll();
    // The style decides which messages apply: LB_GETSELCOUNT and LB_GETSELITEMS work only on
    // multiple-selection boxes, LB_GETCURSEL gives the selection only of a single-selection one.
    const LONG style = GetWindowLongA(listBox, GWL_STYLE);
    if (style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) {
        const int n = static_cast<int>(SendMessageA(listBox, LB_GETSELCOUNT, 0, 0));
        if (n <= 0) return;
        std::vector<int> items(static_cast<size_t>(n));
        const int got = static_cast<int>(
            SendMessageA(listBox, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data())));
        // The count comes from what LB_GETSELITEMS really copied; its error value -1 makes the
        // loop add nothing.
        for (int i = 0; i < got; ++i)
            CDWordArray::Add(static_cast<DWORD>(SendMessageA(listBox, LB_GETITEMDATA, static_cast<WPARAM>(items[static_cast<size_t>(i)]), 0)));
        return;
    }
    const LRESULT selected = SendMessageA(listBox, LB_GETCURSEL, 0, 0);
    if (selected >= 0) CDWordArray::Add(static_cast<DWORD>(SendMessageA(listBox, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0)));
}

void AFieldIDArray::FillListBox(HWND listBox, DocumentRecord* doc, uint32_t nameFlags) const {
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    // Redrawing stays off while lines are added, to avoid a repaint per line, so the box has to be
    // invalidated once it is on again.
    SendMessageA(listBox, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < GetSize(); ++i) {
        const std::string name = DisplayName(doc, GetAt(i), nameFlags);
        // A sorted box may put the line anywhere, so the id is attached at the index the box
        // returns, not at i. A negative index means the line was not added.
        const LRESULT index = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (index >= 0) SendMessageA(listBox, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(GetAt(i)));
    }
    SendMessageA(listBox, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(listBox, nullptr, TRUE);
}

void AFieldIDArray::AddMarkedFields(DocumentRecord* doc) {
    if (!doc) return;
    // Tables that are missing or have no field array are skipped. Field numbers in ids start at 1,
    // hence i + 1 for array slot i.
    auto addTable = [&](uint16_t tableId) {
        TableRecord* table = schema::DocGetTable(doc, tableId);
        if (!table || !table->fields) return;
        for (uint16_t i = 0; i < table->fieldCount; ++i)
            if (table->fields[i].flags & 0x04) CDWordArray::Add(MakeFieldId(tableId, static_cast<uint16_t>(i + 1)));
    };
    for (uint16_t t = 1; t <= doc->tableCount; ++t) addTable(t);
    addTable(kTableCalculated);
    addTable(kTableVariable);
}

int AFieldIDArray::Find(uint32_t id, int start) const {
    if (start < 0) start = 0;
    for (int i = start; i < GetSize(); ++i)
        if (GetAt(i) == id) return i;
    return -1;
}

// Ids whose field is not found add nothing. Fields of types 2 and 3 that may be edited give 0x0C;
// if one of them is refused, the result is 0x800C. Fields of the calculated, variable and placed
// tables set 0x4000 and are never put to the edit check.
uint32_t AFieldIDArray::GetTypeMask(DocumentRecord* doc) const {
    uint32_t mask = 0;
    for (int i = 0; i < GetSize(); ++i) {
        const uint32_t id = GetAt(i);
        FieldRecord* f = schema::FldGetById(doc, id);
        if (!f) continue;
        mask |= 1u << (f->dataType & 31);
        const uint16_t table = FieldIdTable(id);
        if (table == kTableCalculated || table == kTableVariable || table == kTablePlacedCalc) {
            mask |= 0x4000;
            continue;
        }
        uint16_t named = 0;
        if (fields::FldEditRefusal(doc, id, fields::EditQuestion{}, &named) != 0) mask |= 0x8000;
    }
    return mask;
}

// Works in stages on one memory DC: names in nameFont, samples in valueFont, then estimates.
// During the first two, the width 0xFFFF marks a column of type 4 or 6, which sampling must pass
// over; the last stage replaces that mark with an estimate.
void AFieldIDArray::MeasureColumns(CWordArray* widths, HFONT nameFont, HFONT valueFont, DocumentRecord* doc,
                                   int margin, const RowSampler& rows, int namesFlag, int rowLimit) const {
    if (!widths) return;
    const int n = GetSize();
    widths->RemoveAll();
    widths->SetSize(n);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = nameFont ? SelectObject(dc, nameFont) : nullptr;
    auto textWidth = [&](const std::string& text) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::vector<int> nameWidth(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const uint32_t type = schema::FldGetType(doc, GetAt(i)) & 0xFFFF;
        if (type == 6 || type == 4) {
            widths->SetAt(i, 0xFFFF);
        } else if (namesFlag) {
            nameWidth[static_cast<size_t>(i)] = margin + textWidth(DisplayName(doc, GetAt(i), schema::kNameNeverPrefix));
            widths->SetAt(i, static_cast<WORD>(nameWidth[static_cast<size_t>(i)]));
        }
        // The name width of a type 4 or 6 column is kept aside here, because its entry in widths
        // is taken by the 0xFFFF mark until the estimate stage.
        if (namesFlag && (type == 6 || type == 4))
            nameWidth[static_cast<size_t>(i)] = margin + textWidth(DisplayName(doc, GetAt(i), schema::kNameNeverPrefix));
    }
    if (valueFont) SelectObject(dc, valueFont);
    // Must follow the selection of valueFont, since the estimates multiply by the average
    // character width of that font.
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    int scanned = 0;
    std::string text;
    // Sampling ends at rowLimit or at the first row for which no measured column has a value. An
    // empty sampler gives no rows, so every column falls through to the estimate.
    while (rows && scanned < std::max(rowLimit, 0)) {
        bool any = false;
        for (int i = 0; i < n; ++i) {
            if (widths->GetAt(i) == 0xFFFF) continue;
            text.clear();
            if (!rows(scanned, GetAt(i), &text)) continue;
            any = true;
            if (text.size() > 256) text.resize(256);
            const int width = margin + textWidth(text);
            if (width > widths->GetAt(i)) widths->SetAt(i, static_cast<WORD>(width));
        }
        if (!any) break;
        ++scanned;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t id = GetAt(i);
        const uint32_t type = schema::FldGetType(doc, id) & 0xFFFF;
        const bool large = type == 6 || type == 4;
        // Ten sampled rows are enough to trust the measured width; type 4 and 6 columns have no
        // samples and are estimated regardless.
        if (scanned >= 10 && !large) continue;
        uint32_t display = schema::FldGetWidth(doc, id);
        if (display == 0xFFFF) display = 10;
        // At most 30 characters count: a display width of 50 with an average of 7 units gives 210,
        // and 630 for type 4.
        int estimate = static_cast<int>(std::min<uint32_t>(display, 30)) * metrics.tmAveCharWidth;
        if (type == 4) estimate *= 3;
        // nameWidth already contains the margin, so the margin is added only when names are not
        // wanted.
        estimate = namesFlag ? std::max(estimate, nameWidth[static_cast<size_t>(i)]) : estimate + margin;
        const WORD current = widths->GetAt(i);
        if (current == 0xFFFF || estimate > current) widths->SetAt(i, static_cast<WORD>(estimate));
    }
    if (previous) SelectObject(dc, previous);
    DeleteDC(dc);
}

AFieldDataArray::AFieldDataArray(const AFieldDataArray& other) : AFieldIDArray() {
    CDWordArray::SetSize(other.GetSize());
    m_data.SetSize(other.m_data.GetSize());
    for (int i = other.GetSize() - 1; i >= 0; --i) {
        SetAt(i, other.CDWordArray::GetAt(i));
        if (i < other.m_data.GetSize()) m_data.SetAt(i, other.m_data.GetAt(i));
    }
}

AFieldDataArray& AFieldDataArray::operator=(const AFieldDataArray& other) {
    // Without this test, assigning a list to itself would empty it before the copy.
    if (&other == this) return *this;
    RemoveAll();
    for (int i = 0; i < other.GetSize(); ++i) CDWordArray::Add(other.CDWordArray::GetAt(i));
    for (int i = 0; i < other.m_data.GetSize(); ++i) m_data.Add(other.m_data.GetAt(i));
    return *this;
}

void AFieldDataArray::RemoveAll() {
    CDWordArray::RemoveAll();
    m_data.RemoveAll();
}

void AFieldDataArray::LoadFromListCtrl(HWND listCtrl) {
    const int n = static_cast<int>(std::max<LRESULT>(0, SendMessageA(listCtrl, LVM_GETITEMCOUNT, 0, 0)));
    CDWordArray::SetSize(n);
    m_data.SetSize(n);
    for (int i = 0; i < n; ++i) {
        const LPARAM data = ListCtrlItemData(listCtrl, i);
        SetAt(i, ItemId(data));
        m_data.SetAt(i, ItemDatum(data));
    }
}

int AFieldDataArray::Add(uint32_t id, uint32_t datum) {
    // Both arrays grow by one, so the index returned for the id also finds its datum through
    // GetData.
    m_data.Add(datum);
    return CDWordArray::Add(id);
}

void AFieldDataArray::FillListCtrl(HWND listCtrl, DocumentRecord* doc, uint32_t nameFlags) const {
    SendMessageA(listCtrl, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < GetSize(); ++i) {
        std::string name = DisplayName(doc, CDWordArray::GetAt(i), nameFlags);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.pszText = name.data();
        // Ids added through inherited methods may have no datum; they are stored with 0 instead of
        // reading past the end of m_data.
        item.lParam = PackItem(CDWordArray::GetAt(i), i < m_data.GetSize() ? m_data.GetAt(i) : 0);
        SendMessageA(listCtrl, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

ATableIDArray::ATableIDArray(const ATableIDArray& other) : CWordArray() {
    // Starting at the last element grows the array to full size at once; the remaining writes only
    // fill it.
    for (int i = other.GetSize() - 1; i >= 0; --i) SetAtGrow(i, other.GetAt(i));
}

ATableIDArray& ATableIDArray::operator=(const ATableIDArray& other) {
    if (&other == this) return *this;
    // Emptying first matters when the old list is longer, because SetAtGrow never shortens it.
    CWordArray::RemoveAll();
    for (int i = other.GetSize() - 1; i >= 0; --i) SetAtGrow(i, other.GetAt(i));
    return *this;
}

void ATableIDArray::FillComboBox(HWND comboBox, DocumentRecord* doc) const {
    tables::TblFillNameCombo(GetData(), GetSize(), comboBox, doc ? doc : app::CurrentView().document);
}

int ATableIDArray::IndexOf(uint16_t id, int start) const {
    for (int i = std::max(start, 0); i < GetSize(); ++i)
        if (GetAt(i) == id) return i;
    return -1;
}
