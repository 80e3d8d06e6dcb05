// Filling list boxes, combo boxes and the tab strip with resource strings,
// tables and fields, whichever of the three a dialog has: the messages are
// chosen by the control's window class. Item data is pointer-sized; what
// it holds (a field id, a string id, a table position << 16 or a record
// pointer) is known to the caller, never guessed from its value.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

// Field list flags of ListFillFields and DocCountFields.
inline constexpr uint32_t kListNoCalculatedMemo = 0x10;
inline constexpr uint32_t kListNoCalculated = 0x80;
inline constexpr uint32_t kListNoSummaryCalculated = 0x100;
inline constexpr uint32_t kListNoVariables = 0x200;
inline constexpr uint32_t kListTypeColumn = 0x3000;
inline constexpr uint32_t kListTablePrefix = 0x4000;
inline constexpr uint32_t kListNoRemapped = 0x8000;
inline constexpr uint32_t kListFirstNone = 0x10000;
inline constexpr uint32_t kListEntryAny = 0x40000;
inline constexpr uint32_t kListKeepEntries = 0x80000;
// ListFillTables flags.
inline constexpr uint32_t kTablesFirstAll = 1;
inline constexpr uint32_t kTablesFirstOfAlias = 2;
inline constexpr uint32_t kTablesStoredNames = 4;
inline constexpr uint32_t kTablesSkipFlagged = 8;
// Strings of the optional first entries and item data of the "any" entry.
inline constexpr int kStringAllTables = 160;
inline constexpr int kStringNoFieldEntry = 161;
inline constexpr int kStringAnyFieldEntry = 32742;
inline constexpr LPARAM kAnyFieldData = 0xAAAABBBB;

// Index of the new item (its data the string id); -1 when the string is
// missing, -2 for a window that is not a list, combo or tab strip.
int UtilAddResourceStringItem(HWND window, int stringId, UINT addMessage, UINT setDataMessage);
// Resets the control and adds the strings first..last; 0, or the first
// failure's code.
int ListFillStringRange(HWND window, int firstId, int lastId);
// Strings 713, 712, 711, 710, 709 for mask bits 1..5, keeping the selected data.
int ListFillFlagStrings(HWND window, uint32_t mask);
// The longest item text plus 1.
int ListMaxItemTextLength(HWND window);
bool WndIsListView(const char* className);
// Selects the items whose data points to a 32-bit key equal to key (the
// list's data are pointers to records starting with their key).
void ListSelectItemByKey(HWND window, uint32_t key);
// Selects item 0, then an item whose data points to a record whose first
// field is object; 1 when one was selected.
int ListSelectItemByObject(HWND window, const void* object);

// The document's tables, item data = position << 16. 0, or -2.
int ListFillTables(DocumentRecord* doc, HWND window, uint32_t flags);
// The table of item `index` of a combo box ListFillTables filled; 0 for no
// such item.
uint16_t ListTableAt(HWND combo, LRESULT index);
// The table of the combo's chosen item; 0 when none is chosen.
uint16_t ListChosenTable(HWND combo);
// Chooses the table's item; false (the choice unchanged) when it is absent.
bool ListChooseTable(HWND combo, uint16_t table);
// The fields of one table (0: all tables), then variable and calculated
// fields as the flags allow; item data = field id. 0, or -2.
int ListFillFields(DocumentRecord* doc, uint16_t tableId, HWND dialog, int itemId, uint32_t flags);
// One field's line; the item index, or -1 when the field is left out.
int ListAddFieldItem(HWND window, uint32_t typeIndex, DocumentRecord* doc, uint32_t fieldId, const char* prefix,
                     LPARAM itemData, uint32_t flags, UINT addMessage, UINT setDataMessage);
// How many fields ListFillFields would list with the same flags.
int DocCountFields(DocumentRecord* doc, uint16_t tableId, uint32_t flags);
