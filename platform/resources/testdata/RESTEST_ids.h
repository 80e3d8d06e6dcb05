// Ids of the sample bundle the resource tests read.
#pragma once

#define IDS_GREETING 1
#define IDS_CAFE 2
#define IDS_ESCAPES 17
// 65535 is the largest value 16 bits can hold, so this id marks the top of the range an integer
// resource id can take.
#define IDS_LAST 65535

#define IDRC_WORDS 26988
#define IDRC_EMBEDDED 26989
#define IDR_RECORDS 26300

#define IDD_SAMPLE 26394
#define IDM_MAIN 200
#define IDA_MAIN 201
#define IDB_SAMPLE 27610
#define IDI_SAMPLE 29993

#define IDC_NAME 1001
#define IDC_SORTED 1002
#define IDC_KIND 1003

#define ID_FILE_OPEN 300
#define ID_FILE_EXIT 301
#define ID_EDIT_COPY 302

#define RT_RECORDS 858
