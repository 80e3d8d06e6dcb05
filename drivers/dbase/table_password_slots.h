// The password check of a table's open and the stored passwords.
#pragma once

#include "dbf_table.h"
#include "table_password.h"

namespace lqdbf {

// The table's two stored values (unset ones without an own index file).
int ReadTablePasswords(DbfTable* t, TablePasswords* out);
// Checks a caller's value, or asks with the password dialog when it does not
// fit: 0 (*readOnlyAccess tells read-only access) and the table's transform
// set; -6 for a wrong password, -999 cancelled, -1000 no dialog, -18 for a
// protected table without a readable table password.
int didxCheckPassword(DbfTable* t, const PasswordValue* given, bool* readOnlyAccess);
// Sets a protected table's transform from its stored table password without
// asking (-18 when it has none).
int UseStoredTransform(DbfTable* t);

}  // namespace lqdbf
