// Ids of the dialog kit's test templates.
#pragma once
#define IDD_SUPER 32000
#define IDD_PAGE_ONE 32100
#define IDD_PAGE_TWO 32101
#define IDD_PAGE_THREE 32102
#define IDD_SINGLE 32200
#define IDD_BARE 32300
#define IDD_FONT_PAGE 32400
#define IDD_NO_TABS 32301
#define IDD_COMBO_SUPER 32500
#define IDC_SUP_COMBO 300
#define IDC_NO_TABS_GO 232
#define IDC_TABS 100
#define IDC_PAGEFRAME 13926
#define IDC_HELP_BUTTON 11
#define IDC_ONE_LABEL 200
#define IDC_ONE_EDIT 201
#define IDC_ONE_APPLY 202
#define IDC_TWO_EDIT 211
#define IDC_TWO_BOLD 212
#define IDC_TWO_DEFAULT 213
#define IDC_THREE_RAW 220
#define IDC_THREE_EDIT 221
#define IDC_SINGLE_EDIT 231
#define IDC_FONT_FACE 1136
#define IDC_FONT_STYLE 1137
#define IDC_FONT_SIZE 1138
// The panel frame's test templates and texts.
#define IDD_PANEL_FRAME 32600
#define IDD_PANEL_FRAME_MARKED 32601
#define IDD_PANEL_A 32610
#define IDD_PANEL_B 32611
#define IDD_PANEL_C 32612
#define IDC_PANEL_A_EDIT 240
#define IDC_PANEL_B_EDIT 241
#define IDC_PANEL_C_EDIT 242
#define IDS_PANEL_TITLE_A 32620
#define IDS_PANEL_TITLE_B 32621
#define IDS_PANEL_TITLE_C 32622
#define IDS_PANEL_TITLE_89 32623
#define IDS_PANEL_TITLE_90 32624
#define IDS_PANEL_STEP 32630
// A dialog with a sticky note and a sunken static.
#define IDD_NOTES 32700
#define IDC_NOTE 250
#define IDC_SUNKEN 251
#define IDC_NOTES_LABEL 252
// Recent-files pages lacking one of the two preview frames.
#define IDD_RECENT_ONLY_NEW 32710
#define IDD_RECENT_ONLY_OLD 32711
