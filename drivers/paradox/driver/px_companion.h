// The companion file beside a table (".VMX"): whether its text is in the
// Windows code page, the read-only and full-access passwords, and a copy of
// the column descriptors that tells when the table changed behind our back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver_interface.h"

namespace lqpdx {

struct PxTableHandle;

inline constexpr int kErrNoCompanion = -28;
inline constexpr int kErrCompanionRead = -1030;
inline constexpr int kErrCompanionWrite = -1031;
inline constexpr int kErrCompanionHeader = -1032;
inline constexpr int kErrCompanionTransfer = -1029;
inline constexpr int kErrCompanionOld = -5006;
inline constexpr int kErrReadOnly = -6;
inline constexpr int kErrCompanionLocked = -3;
inline constexpr uint64_t kCompanionLockAt = 0xEFFFFFFFu;

inline constexpr uint16_t kCompanionVersion = 4;
inline constexpr size_t kCompanionHeaderSize = 47;
inline constexpr size_t kCompanionDescriptorsAt = 96;
inline constexpr size_t kDescriptorBytes = 65;
inline constexpr size_t kSequenceEntryBytes = 32;
// The column word of an unused sequence entry.
inline constexpr uint16_t kNoSequenceColumn = 65535;
inline constexpr size_t kCompanionFlagsAt = 6;
inline constexpr size_t kReadOnlyPasswordAt = 10;
inline constexpr size_t kFullPasswordAt = 27;
inline constexpr size_t kLanguageAt = 44;
inline constexpr uint32_t kCompanionAnsiBit = 1;

// A descriptor in the companion file's 65-byte form.
void DescriptorToBytes(const FieldDescriptor& d, uint8_t out[kDescriptorBytes]);

// Opens the companion file for one operation (creating it when missing and
// allowed), checks it against the table once per attach: 0, -28 when the
// table has no usable companion file, or a status.
int CompanionOpen(PxTableHandle* t);
void CompanionClose(PxTableHandle* t);
// The lock byte of the open companion file, held while a sequence entry is
// read, advanced and written back: -3 when another holder keeps it beyond
// half a second. Closing the file releases it too.
int CompanionLock(PxTableHandle* t);
void CompanionUnlock(PxTableHandle* t);
// Rewrites a companion file of an older version (column records of 51 or
// 47 bytes, sequence entries of 28) in the current form; 0 when there is
// none or it is current.
int CompanionUpgrade(PxTableHandle* t);

// The 4-byte flags word at byte 6 of the open companion file.
int CompanionReadFlags(PxTableHandle* t, uint32_t* flags);
int CompanionWriteFlags(PxTableHandle* t, uint32_t flags);
// The stored password of level 1 (read-only) or 2 (full access) of the open
// companion file; -2008 for another level.
int CompanionReadPassword(PxTableHandle* t, int level, uint8_t out[17]);
int CompanionWritePassword(PxTableHandle* t, int level, const uint8_t in[17]);

// The sequence entry of `column` of the open companion file (32 bytes):
// 0, or -1029 when the transfer fails.
int CompanionReadEntry(PxTableHandle* t, size_t column, uint8_t out[kSequenceEntryBytes]);
int CompanionWriteEntry(PxTableHandle* t, size_t column, const uint8_t in[kSequenceEntryBytes]);

}  // namespace lqpdx
