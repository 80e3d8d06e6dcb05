// Giving a table a Paradox password, changing it and taking it away: the
// whole family (table, primary and secondary indexes, memo file) is
// re-encoded under the new key into a temporary family, which replaces the
// old one only when complete.
#pragma once

#include <cstdint>
#include <string>

namespace lqpdx {

// The family of the closed table `tablePath` under `protection` (0: none).
// -5000 while the table is open here; statuses of the re-encoding.
int PxChangeTableProtection(const std::string& tablePath, uint32_t protection);
// Protects an unprotected table: -4 without a password, -14 when it has one.
int PxEncryptTable(const std::string& tablePath, const std::string& password);
// Changes the password of a table: the old one must open it (-44; an
// unprotected table needs none); an empty new one removes the protection.
int PxChangeTablePassword(const std::string& tablePath, const std::string& oldPassword,
                          const std::string& newPassword);

}  // namespace lqpdx
