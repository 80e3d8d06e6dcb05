// OpenFile: the old single-call file routine, kept for its existence test
// and delete. Other actions are refused (HFILE_ERROR, ERROR_INVALID_PARAMETER).
#pragma once

#include "platform/win_files.h"
#include "platform/win_types.h"

typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OFS_MAXPATHNAME 128
#define OF_DELETE 0x00000200U
#define OF_EXIST 0x00004000U
typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;   // the error number of a failure (2: no such file)
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];  // the full path of the file
} OFSTRUCT, *POFSTRUCT, *LPOFSTRUCT;

extern "C" {
// OF_EXIST: 1 when the file exists and can be opened for reading; OF_DELETE:
// 1 when it was deleted (refused while another handle forbids it). On
// failure HFILE_ERROR, with the error in nErrCode and GetLastError.
PLATFORM_API HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);

}
