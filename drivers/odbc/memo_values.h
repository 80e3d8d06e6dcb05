// Memo and picture values of ODBC tables: read in pieces by record id, written
// as data-at-execution parameters, each with a 16-byte stamp that tells the
// engine when another user changed the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "odbc_types.h"

namespace lqodbc {

inline constexpr size_t kMemoReadPiece = 4096;
inline constexpr size_t kMemoWritePiece = 32768;
inline constexpr size_t kStampSize = 16;

inline constexpr int kErrNoMemoFields = -6032;
inline constexpr int kErrMemoTooLong = -4005;
inline constexpr int kErrMemoRead = -7039;
inline constexpr int kErrParamData = -7040;
inline constexpr int kErrPutData = -7041;
inline constexpr int kErrMoreDataAsked = -1036;

// The rolling digest of a memo's text (without its NUL), continued over
// pieces: each byte shifts the 16 bytes one place to the front and sets the
// last to the byte shifted out plus the text byte.
void RollMemoDigest(uint8_t digest[kStampSize], const uint8_t* text, size_t n);

// A fresh picture stamp: local time of the write, a running value and the
// mark F1F2F3F4 (least significant byte first).
void MakePictureStamp(uint8_t stamp[kStampSize]);

// Whether stored picture bytes carry a stamp; `start` is where the picture
// begins after it (16, or 4 for the older four-byte form).
bool StampedPicture(const uint8_t* stored, size_t n, size_t& start);

// The piece lengths a value of n bytes is sent in.
std::vector<size_t> WritePieces(size_t n);

// Reads the whole value of result column `column` of the row the statement
// stands on, in chunks; `blank` when it is NULL.
int ReadLongColumn(const OdbcConnection& c, SQLHSTMT st, SQLUSMALLINT column, bool picture,
                   std::vector<uint8_t>& value, bool& blank);

// Hands a stored memo or picture value to the engine as ReadMemo answers:
// a text in the engine's code page with its NUL and digest stamp, a picture
// after its stamp; `length` holds the room on entry.
int DeliverLongValue(const OdbcConnection& c, bool picture, const std::vector<uint8_t>& value, bool blank,
                     uint8_t* flag, uint32_t* length, uint8_t* buffer, uint32_t* information, uint8_t* stamp);

}  // namespace lqodbc
