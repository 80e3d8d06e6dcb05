// Resource ids of the main program's language bundle (VLMRES). Messages are
// string ids too; a negative message id names string (id & 0xFFFF).
#pragma once

// Settings keys and value names (every key path and value name is a string).
#define IDS_KEY_COMPANION_PATH 33        // value names of a companion's path
#define IDS_KEY_COMPANION_PATH2 34
#define IDS_CHARSET_DEFAULT 118          // default of preference 816
#define IDS_KIND_WORD_150 150
#define IDS_KIND_WORD_152 152
#define IDS_PREFS_KEY 323                // key of the numbered preferences
#define IDS_PREF_PARADOX_NET_PATH 325
#define IDS_PREF_DBASE_LOCKING 328
#define IDS_PREF_PROGRESS_LEFT 373
#define IDS_PREF_PROGRESS_TOP 374
#define IDS_PREF_RECENT_1 447            // recent files 447 (newest) to 456
#define IDS_PREF_RECENT_10 456
#define IDS_DOCUMENT_EXTENSION 512
#define IDS_PREF_NAME_CHARSET 816
#define IDS_INI_COMPANION_SECTION 9600
#define IDS_USER_TEXT_STANDIN 9959
#define IDS_PRODUCT_TITLE 30001
#define IDS_PREF_USER_TEXT 38049
#define IDS_APPKEY_LANGUAGE_VALUE1 38102
#define IDS_APPKEY_PROGRAM_FOLDER 38103
#define IDS_APPKEY_INSTALL 38108         // per-user installation key
#define IDS_APPKEY_LANGUAGE_FOLDER 38109
#define IDS_APPKEY_VALUE_PREFIX 38254

// Messages the core names directly.
#define IDS_MSG_GENERIC_ERROR 32769      // "... (error %d)"
#define IDS_MSG_STRING_MISSING 32772
#define IDS_MSG_LOW_MEMORY_2 32800
#define IDS_MSG_LOW_MEMORY_1 32801
#define IDS_MSG_DESIGN_PASSWORD_WRONG 33041
#define IDS_MSG_NO_DESIGN_RIGHT 33042
#define IDS_MSG_COMPANION_NOT_FOUND 33358
#define IDS_MSG_DESIGN_LOCKED 55599

// Message-box templates by button set, the three-button box.
#define IDD_MSGBOX_OK 32605
#define IDD_MSGBOX_ABORTRETRYIGNORE 32610
#define IDD_MSGBOX_OK_HELP 32611
#define IDD_MSGBOX_RETRYCANCEL 32612
#define IDD_MSGBOX_YESNOCANCEL 32613
#define IDD_MSGBOX_YESNO 32614
#define IDD_MSGBOX_OKCANCEL 32615
#define IDD_MSGBOX_THREE_BUTTONS 32715

// Controls of the message-box templates.
#define IDC_MSGBOX_TEXT 101
#define IDC_MSGBOX_STRIP 102
#define IDC_MSGBOX_ICON 103
#define IDC_MSGBOX_HELP 11
#define IDC_THREE_FIRST 102
#define IDC_THREE_SECOND 103
#define IDC_THREE_THIRD 104

// The program's own message-box icons (older shells).
#define IDI_MSG_ASTERISK 29981
#define IDI_MSG_HAND 29982
#define IDI_MSG_EXCLAMATION 29983
#define IDI_MSG_QUESTION 29984

// Document file: users and privileges.
#define IDS_COPY_OF_USER 308
#define IDS_DEFAULT_USER_ADMIN 33635
#define IDS_DEFAULT_USER_DESIGNER 33636
#define IDS_DEFAULT_USER_EDITOR 33637
#define IDS_DEFAULT_USER_GUEST 33638
