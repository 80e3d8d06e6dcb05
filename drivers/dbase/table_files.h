// Opening, creating and closing table files; the workers behind the table slots.
#pragma once

#include <cstdint>

#include "dbf_table.h"
#include "table_password.h"

namespace lqdbf {

inline constexpr SlotWord kOpenFlagReadOnly = 0x01;
inline constexpr SlotWord kOpenFlagMemoMissing = 0x02;
inline constexpr SlotWord kOpenFlagConvertOldIndex = 0x08;
// Answered: the header counts records the file lacks (the table shows those it holds).
inline constexpr SlotWord kOpenFlagCountBeyondFile = 0x1000;
inline constexpr SlotWord kOpenFlagNoIndexCreate = 0x10;
inline constexpr SlotWord kCreateFlagOem = 0x40;

// Opens the current table's file (name already set) and reads its header.
// A password-protected table is checked against `given` (then the password
// dialog) when `askPassword`, else it takes its stored table password (a
// reopen of a table this handle already opened).
int OpenDbfFile(DbfTable* t, bool readOnly, const PasswordValue* given = nullptr, bool askPassword = true);
// The last close of a normal table: header date, files, pool slot, open list.
int CloseDbfTable(DbfTable* t);
// Removes a table from the open-table list.
void Unlink(DbfTable* t);
// Deletes a closed table's files (table, memo, own index files).
void DeleteTableFiles(const char* tableName);
// Deletes the own index files left under a table's name.
void DeleteIndexFiles(const char* tableName);

// Today's date as the header stores it.
void TodayAsHeaderDate(uint8_t date[3]);

}  // namespace lqdbf
