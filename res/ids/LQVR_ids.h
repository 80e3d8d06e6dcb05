// Resource ids of the groupware driver's language bundle (LQVR). The numbers
// are the driver's fixed string and dialog numbers.
#pragma once

#define IDS_VR_TYPE_LOCAL 2          // name of the local-database type
#define IDS_VR_SERVER_FILTER 3       // open text of the server type
#define IDS_VR_TYPE_SERVER 4         // name of the server type
#define IDS_VR_EXTENSION 18          // database file extension (without the dot)
#define IDS_VR_CAPTION 21            // caption of the driver's message boxes
#define IDS_VR_PATH_SEPARATOR 22     // separator of catalogue path parts (first character)
#define IDS_VR_DATABASE 23           // a Vorlo database
#define IDS_VR_UNKNOWN_STATUS 24     // text for the client status 0xFFFF
#define IDS_VR_DATABASES 25          // category name of databases
#define IDS_VR_FOLDERS 26            // category name of folders
#define IDS_VR_ASK_CONTINUE 27       // yes-or-no question of the driver
#define IDS_VR_LOCAL_FILTER 28       // open text of the local type
#define IDS_VR_TYPE_DESKTOP 29       // name of the desktop type
#define IDS_VR_DESKTOP_FILTER 30     // open text of the desktop type
#define IDS_VR_APPLICATION 31        // application name of the settings store
#define IDS_VR_LOCAL_SERVER 32       // stands for the local machine instead of a server
#define IDS_VR_PARAGRAPH_STYLE 33    // paragraph style of text written into rich text
#define IDS_VR_LINE_DELIMITER 34     // line delimiter of text written into rich text
#define IDS_VR_TIME_SUFFIX 35        // suffix of the time half of a date-and-time field
#define IDS_VR_YESNO_SUFFIX 36       // field-name suffix of a yes/no number item
#define IDS_VR_THUNK_LIST 37         // default list of thunk libraries
#define IDS_VR_DESKTOP_ON 38         // joins a desktop title and its server
#define IDS_VR_DESCRIBE_VIEW 39      // table description: a view
#define IDS_VR_DESCRIBE_FORM 40      // table description: a form
#define IDS_VR_NEW_TABLE 41          // text used when creating a table
#define IDS_VR_STATUS_42 42          // text for the client status 42
#define IDS_VR_MAIL_LOCAL 43         // question: keep a memo in the local mail file
#define IDS_VR_MAIL_LINK 44          // text before a document link in a mailed memo

#define IDD_VR_SETUP 101             // setup dialog
#define IDC_VR_SERVER_EDIT 1001
#define IDC_VR_SERVER_LIST 1002
#define IDC_VR_ADD 1003
#define IDC_VR_SHOW_HIDDEN 1005
#define IDC_VR_NEVER_CREATE 1006
#define IDC_VR_REMOVE 1007
#define IDC_VR_TEXT_AS_MEMO 1008
#define IDC_VR_CACHE_AUTO 1011
#define IDC_VR_CACHE_OFF 1012
#define IDC_VR_CACHE_ON 1013
