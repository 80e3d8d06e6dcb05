// The error numbers qsxdata raises to scripts, and the string library's
// message numbers beside them.
#pragma once

#include <cstdint>

namespace qsxdata {

inline constexpr uint32_t kNoError = 1000;
inline constexpr uint32_t kOtherErrorText = 1001;
inline constexpr uint32_t kExtendedOffset = 16384;
inline constexpr uint32_t kCurrentRowFailed = 173;

// The script errors run without gaps from 13000 to 13022.
inline constexpr uint32_t kErrNoDataAvailable = 13000;
inline constexpr uint32_t kErrNoQuery = 13001;
inline constexpr uint32_t kErrNoConnection = 13002;
inline constexpr uint32_t kErrExecuteOpen = 13003;
inline constexpr uint32_t kErrInvalidColumn = 13004;
inline constexpr uint32_t kErrReadMemo = 13005;
inline constexpr uint32_t kErrPicture = 13006;
inline constexpr uint32_t kErrSetConvert = 13007;
inline constexpr uint32_t kErrNoRows = 13008;
inline constexpr uint32_t kErrUpdate = 13009;
inline constexpr uint32_t kErrNoConnSet = 13010;
inline constexpr uint32_t kErrInvalidParam = 13011;
// ConnectTo also uses this number as its starting status, so it must stay distinct from 0 and from
// the engine statuses tested there.
inline constexpr uint32_t kErrNoDataSource = 13012;
inline constexpr uint32_t kErrConnectToFailed = 13013;
inline constexpr uint32_t kErrAlreadyConnected = 13014;
inline constexpr uint32_t kErrBadDatabaseId = 13015;
inline constexpr uint32_t kErrNotConnected = 13016;
inline constexpr uint32_t kErrNoDataSources = 13017;
inline constexpr uint32_t kErrConnListField = 13018;
inline constexpr uint32_t kErrConnListTable = 13019;
inline constexpr uint32_t kErrGetValueConvert = 13020;
// Raised for an auto-commit change that is refused and for a transaction option that cannot be
// carried out.
inline constexpr uint32_t kErrOptionUnsupported = 13021;
inline constexpr uint32_t kErrExecuteQuery = 13022;
// The two bounds are inclusive and tied to the first and last names above, so a code added after
// 13022 must also become kLastError.
inline constexpr uint32_t kFirstError = kErrNoDataAvailable;
inline constexpr uint32_t kLastError = kErrExecuteQuery;

}  // namespace qsxdata
