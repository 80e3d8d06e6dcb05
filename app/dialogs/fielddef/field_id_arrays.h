// Lists of fields handed between dialogs, assistants, sorts and new views:
// field ids alone, or field ids each with one 32-bit datum (a sort
// direction, a column width). They fill themselves from list controls and
// fill list controls with field names. Lists of tables the user picks among
// are table ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document_records.h"
#include "platform/afx/afxcoll.h"
#include "platform/win_types.h"

class AFieldIDArray : public CDWordArray {
    DECLARE_DYNAMIC(AFieldIDArray)
public:
    AFieldIDArray() = default;
    // Copies the ids from the last to the first.
    AFieldIDArray(const AFieldIDArray& other);
    AFieldIDArray& operator=(const AFieldIDArray& other) { Assign(other); return *this; }
    ~AFieldIDArray() override = default;

    void Assign(const AFieldIDArray& other);
    // Element i = the item data of item i.
    void LoadFromListBox(HWND listBox);
    // Element i = the field id stored with item i of an icon list control.
    void LoadFromListCtrl(HWND listCtrl);
    // The selected items' data (all of a multiple-selection box in selection
    // order; the one of a single-selection box, or none).
    void LoadFromSelection(HWND listBox);
    // One line per id with the field's display name, the id as item data.
    void FillListBox(HWND listBox, DocumentRecord* doc, uint32_t nameFlags) const;
    // Appends every marked field (flags bit 2): tables 1..n, then the
    // calculated and the variable table.
    void AddMarkedFields(DocumentRecord* doc);
    // Index of id at or after start; -1 when none.
    int Find(uint32_t id, int start = 0) const;
    // OR of 1 << (type & 31); +0x4000 with a calculated or variable field;
    // +0x8000 when an ordinary field may not be edited.
    uint32_t GetTypeMask(DocumentRecord* doc) const;

    // The value text of field `fieldId` in sample row `row`; false when
    // there is no such row.
    using RowSampler = std::function<bool(int row, uint32_t fieldId, std::string* text)>;
    // Column widths in device units for a new worksheet or report: the
    // widest of the name (with namesFlag), the sampled values and, with
    // fewer than 10 rows sampled, an estimate from the field's width.
    // Pictures and memos get no sample. widths gets one entry per field.
    void MeasureColumns(CWordArray* widths, HFONT nameFont, HFONT valueFont, DocumentRecord* doc, int margin,
                        const RowSampler& rows, int namesFlag, int rowLimit) const;
};

class AFieldDataArray : public AFieldIDArray {
    DECLARE_DYNAMIC(AFieldDataArray)
public:
    AFieldDataArray() = default;
    AFieldDataArray(const AFieldDataArray& other);
    AFieldDataArray& operator=(const AFieldDataArray& other);
    ~AFieldDataArray() override = default;

    void RemoveAll();
    void LoadFromListCtrl(HWND listCtrl);
    int Add(uint32_t id, uint32_t datum);
    void FillListCtrl(HWND listCtrl, DocumentRecord* doc, uint32_t nameFlags) const;
    uint32_t GetData(int i) const { return m_data.GetAt(i); }

private:
    CUIntArray m_data;
};

// Table ids (1-based; 0x7FFF and 0x7FFE allowed) the user picks among.
class ATableIDArray : public CWordArray {
    DECLARE_DYNAMIC(ATableIDArray)
public:
    ATableIDArray() = default;
    // Copies the ids from the last to the first.
    ATableIDArray(const ATableIDArray& other);
    ATableIDArray& operator=(const ATableIDArray& other);
    ~ATableIDArray() override = default;

    // Empties the combo box and adds each table's display name (empty for a
    // table that no longer exists) with the item data id << 16; a null
    // document stands for the current one.
    void FillComboBox(HWND comboBox, DocumentRecord* doc) const;
    // Index of the first element at or after start equal to id; -1 when
    // none or start is not below the size.
    int IndexOf(uint16_t id, int start = 0) const;
};
