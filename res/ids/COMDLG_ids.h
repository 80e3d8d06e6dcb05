// Resource ids of the common dialogs' language bundle (COMDLG): dialog
// templates and the control ids inside them (the standard Win32 values, so
// hooks and child templates written for them find the same controls).
#pragma once

// Open and save dialogs: single selection, multiple selection.
#define IDD_FILE_OPEN 1536
#define IDD_FILE_OPEN_MULTI 1537

// Controls of the file dialogs.
#define IDC_FILE_HELP 1038
#define IDC_FILE_READONLY 1040
#define IDC_FILE_TYPE_LABEL 1089
#define IDC_FILE_NAME_LABEL 1090
#define IDC_FILE_LOOKIN_LABEL 1091
#define IDC_FILE_LIST 1121
#define IDC_FILE_TYPE 1136
#define IDC_FILE_LOOKIN 1137
#define IDC_FILE_NAME 1152

// Strings of the file dialogs.
#define IDS_FILE_OPEN_TITLE 3000
#define IDS_FILE_SAVE_TITLE 3001
#define IDS_FILE_SAVE_BUTTON 3002
#define IDS_FILE_NOT_FOUND 3003
#define IDS_FILE_PATH_NOT_FOUND 3004
#define IDS_FILE_REPLACE 3005

// Find and replace dialogs.
#define IDD_FIND 1540
#define IDD_REPLACE 1541
#define IDC_FIND_REPLACE 1024
#define IDC_FIND_REPLACE_ALL 1025
#define IDC_FIND_WHOLE_WORD 1040
#define IDC_FIND_MATCH_CASE 1041
#define IDC_FIND_UP 1056
#define IDC_FIND_DOWN 1057
#define IDC_FIND_DIRECTION 1072
#define IDC_FIND_WHAT 1152
#define IDC_FIND_REPLACE_WITH 1153
#define IDC_FIND_HELP 1038

// Colour dialog.
#define IDD_COLOR 1560
#define IDC_COLOR_BASIC 1561
#define IDC_COLOR_CUSTOM 1562
#define IDC_COLOR_PREVIEW 709
#define IDC_COLOR_RED 706
#define IDC_COLOR_GREEN 707
#define IDC_COLOR_BLUE 708
#define IDC_COLOR_ADD 712

// Font dialog.
#define IDD_FONT 1543
#define IDC_FONT_FACE 1136
#define IDC_FONT_STYLE 1137
#define IDC_FONT_SIZE 1138
#define IDC_FONT_STRIKEOUT 1040
#define IDC_FONT_UNDERLINE 1041
#define IDC_FONT_EFFECTS 1072
#define IDC_FONT_SAMPLE 1092
#define IDC_FONT_HELP 1038
#define IDS_FONT_REGULAR 3010
#define IDS_FONT_ITALIC 3011
#define IDS_FONT_BOLD 3012
#define IDS_FONT_BOLD_ITALIC 3013
