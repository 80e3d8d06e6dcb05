// Status codes shared by the query engine, its drivers and their callers.
// Every engine operation and driver slot returns 0 for success or one of these
// negative codes; a few operations return a count or a yes/no and say so.
#pragma once

enum EngineErrorCode : int {
    kEngineOk = 0,
    kEngineGeneralFailure = -1,
    kEngineLocked = -3,                 // record or table locked by another user
    kEngineFolderNotCurrent = -5,       // the engine folder cannot be made current
    kEngineAccessDenied = -6,
    kEngineNoTypeForConnection = -500,
    kEngineConnectionState = -501,      // connection missing or already logged in
    kEngineCancelled = -999,            // the user cancelled; never reported again
    kEngineOutOfMemory = -1000,
    kEngineNotFound = -1001,
    kEngineCannotCreateFile = -1010,
    kEngineTooManyIndexes = -1040,      // "The table already has as many indexes as it can hold."
    kEngineBadArgument = -2008,
    kEngineNotSupported = -3001,        // empty slot, or a type index out of range
    kEngineDriverNotLoadable = -3002,
    kEngineSharingViolation = -5000,
    kEngineNoFreeTempSlot = -5002,
    kEngineEmptyName = -5011,
    kEngineNameTooLong = -5012,
    kEngineUnbalancedQuote = -5013,
    kEngineForbiddenCharacter = -5014,
    kEngineTooManyOpenFiles = -5015,
    kEngineTableNameTooLong = -5500,
    kEngineExtensionTooLong = -5501,
    kEngineExtensionHasPeriod = -5502,
    kEngineExtensionNotOfType = -5503,
    kEngineReservedDeviceName = -5505,
    kEngineTableNameForbiddenChar = -5506,
    kEngineEmptyTableName = -5507,
    kEngineQueryFileFirst = -5512,      // saved query file errors -5512 to -5509
    kEngineQueryFileLast = -5509,
    kEngineCreatedWithWarningFirst = -5536,  // table created, with a warning
    kEngineCreatedWithWarningLast = -5516,
    kEngineConnectDialogFailed = -7002,
};

// Windows error returned by the file-lock operation when a range stays locked.
inline constexpr int kLockViolationWin32 = 33;
