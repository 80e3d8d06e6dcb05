// Ids of the OLE user-interface library's resources (VLMRUI<language>).
#pragma once

#define IDS_OLEUI_BUSY_TEXT 1
#define IDS_OLEUI_NOT_RESPONDING_TEXT 2
#define IDS_OLEUI_OBJECT_VERB 3

#define IDD_OLEUI_BUSY 1000
#define IDC_OLEUI_BUSY_TEXT 1001
#define IDC_OLEUI_SWITCH_TO 1002
#define IDC_OLEUI_RETRY 1003
