// Internal statuses of the Paradox table-file engine and the process-wide
// detail code of the last failure (routine number x 100 + site), kept for
// diagnosis only: no caller reads it to decide anything.
#pragma once

namespace lqpdx {

enum PxStatus : int {
    kPxOk = 0,
    kPxFailed = -1,          // general failure, unknown field type, internal error
    kPxBadName = -2,         // path too long, extension not allowed, size out of range
    kPxBadFile = -3,         // not a table file this engine reads
    kPxBadArgument = -4,     // count or size out of range, bad index number, password too long
    kPxNotFound = -5,
    kPxInvalidContext = -11,
    kPxBadDefinition = -12,  // bad field list, missing password
    kPxNoMemory = -13,
    kPxIoError = -16,
    kPxTooManyFiles = -17,
    kPxAccessDenied = -18,
    kPxDiskFull = -19,
    kPxPathNotFound = -20,
    kPxNotMemoFile = -31,    // the memo file's header is not one this engine reads
    kPxMemoIo = -32,         // memo-file read, write or seek failure, or a damaged memo block
    kPxNoBlobs = -33,        // the table has no memo or picture fields
    kPxNotBlob = -34,        // the field is not a memo or picture field
    kPxNoRoom = -35,         // no room in a shared memo block
    kPxSecondAutoIncrement = -42,
    kPxCipherUnavailable = -43,  // protected file, but this build has no scramble tables
    kPxWrongPassword = -44,
};

// Records the detail code of a failure site and returns the status, so that a
// site reads `return PxFail(1353, kPxBadFile);`.
int PxFail(int detail, int status);
int PxLastDetail();
void PxClearDetail();

}  // namespace lqpdx
