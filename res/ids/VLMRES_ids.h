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
// A document that keeps its tables inside is saved with the extension that
// opens this text (its first four characters).
#define IDS_KEPT_TABLES_EXTENSION 511
#define IDS_DOCUMENT_EXTENSION 512
#define IDS_PREF_NAME_CHARSET 816
#define IDS_INI_COMPANION_SECTION 9600
#define IDS_USER_TEXT_STANDIN 9959
#define IDS_PRODUCT_TITLE 30001
#define IDS_PREF_USER_TEXT 38049
#define IDS_KEY_GROUPWARE 38050         // settings subkey of the groupware client ("ThunkDllList")
#define IDS_MSG_GROUPWARE_MADE 33508    // a groupware database was copied or created
#define IDS_MSG_GROUPWARE_NOT_MADE 33514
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

// ---- Start-up, application object and main frame ----
#define IDS_START_DATE_FORMULA 116       // today's date as a formula
#define IDS_START_TIME_FORMULA 117       // the current time as a formula
#define IDS_PREF_FRAME_LEFT 294          // frame's normal rectangle 294..297
#define IDS_PREF_FRAME_TOP 295
#define IDS_PREF_FRAME_RIGHT 296
#define IDS_PREF_FRAME_BOTTOM 297
#define IDS_SOUND_SCHEME_NAME 322        // the application's sound scheme key
#define IDS_PREF_OBJECT_DEFAULT 339
#define IDS_PREF_FRAME_MAXIMIZED 368
#define IDS_PREF_DOCUMENT_WINDOWS_MAXIMIZED 8797  // the last document window closed maximised
#define IDS_PREF_STARTUP_DIALOG 591
#define IDS_KEYWORD_DATE 640         // the date, page-number and time references of texts
#define IDS_KEYWORD_PAGE 641
#define IDS_KEYWORD_TIME 642
#define IDS_PREF_FRAME_SETTING 840
#define IDS_SOUND_START 9300             // sound events 9300..9302
#define IDS_SOUND_EXIT 9301
#define IDS_SOUND_ALERT 9302
#define IDS_SOUND_START_LABEL 9400       // their labels 9400..9402
#define IDS_SOUND_EXIT_LABEL 9401
#define IDS_SOUND_ALERT_LABEL 9402
#define IDS_CAPTION_TEXT 30002
#define IDS_MACHINE_SWITCH_1 32706       // machine switches, bits 1, 2, 4, 8
#define IDS_MACHINE_SWITCH_2 32707
#define IDS_MACHINE_SWITCH_4 32708
#define IDS_MACHINE_SWITCH_8 32709
#define IDS_SQL_KEY 39003
#define IDS_SQL_READONLY_VALUE 39000
#define IDI_CHILD_SMALL 29997
#define IDI_CHILD 29998
#define IDI_FRAME_SMALL 29999
#define IDR_MAINFRAME 30000              // frame menu, accelerators, icon and title
#define IDM_MAINFRAME 30000
#define IDA_MAINFRAME 30000
#define IDI_FRAME 30000
#define IDS_FRAME_TITLE 30000
#define IDB_CAPTION 30001
#define IDA_MDI_KEYS 28992
#define IDD_SPLASH 32722
#define CMD_FILE_NEW 1002
#define CMD_FILE_SAVE 1003
#define CMD_FILE_OPEN 1005
#define CMD_FILE_EXIT 1013
#define CMD_FILE_CLOSE 1014
#define CMD_FILE_PRINT 1017
#define CMD_FILE_RECENT_1 1050
#define CMD_VIEW_STATUS_BAR 1529
#define CMD_VIEW_BUTTON_BAR 1530
#define CMD_VIEW_ICON_BAR 1538
#define CMD_FILE_STARTUP_DIALOG 1550
#define CMD_VIEW_ICON_BAR_AGAIN 1542
#define IDS_MSG_FILE_NOT_FOUND 32932
#define CMD_HELP_CONTENTS 1601
#define IDS_LOCALE_SHORT_DATE 97         // locale defaults 97..104, 560..562
#define IDS_LOCALE_TIME_SEP 98
#define IDS_LOCALE_AM 99
#define IDS_LOCALE_PM 100
#define IDS_LOCALE_LIST_SEP 101          // also the list placeholder of LoadStringLocalized
#define IDS_LOCALE_THOUSAND_SEP 103
#define IDS_LOCALE_DECIMAL_SEP 104
#define IDS_LIST_AND 163
#define IDS_LIST_OR 164
#define IDS_LOCALE_COUNTRY 560
#define IDS_LOCALE_LANGUAGE 561
#define IDS_LOCALE_MEASURE 562
#define IDS_RECENT_NEW 9000
#define IDS_MSG_RECENT_MISSING 40301
#define IDS_COUNTRY_EFFD 59000
#define IDS_COUNTRY_EFFE 59002
#define IDS_COUNTRY_EFFB 59004
#define IDS_COUNTRY_EFFC 59006
// ---- end of start-up, application object and main frame ----
// ---- dialog kit: tab box, arrow buttons, font page, combo popup ----
#define IDS_SUPCOMBO_FORMAT 9100
#define IDS_FONT_STYLE_REGULAR 10500
#define IDS_FONT_STYLE_ITALIC 10501
#define IDS_FONT_STYLE_BOLD 10502
#define IDS_FONT_STYLE_BOLD_ITALIC 10503
#define IDB_TABBOX_SCROLL_RIGHT 27593
#define IDB_TABBOX_SCROLL_LEFT 27594
#define IDB_SPIN_UP 27595
#define IDB_SPIN_DOWN 27596
#define IDB_SPIN_IDLE 27597
#define IDB_TABBOX_ARROWS_IDLE 27598
#define IDB_TABBOX_SCROLL_RIGHT_SMALL 27599
#define IDB_TABBOX_SCROLL_LEFT_SMALL 27600
#define IDB_TAB_JOINT 27737
#define IDB_TAB_JOINT_AFTER 27738
#define IDB_TAB_JOINT_BEFORE 27739
#define IDB_TAB_LAST 27740
#define IDB_TAB_FIRST 27741
#define IDB_TAB_LAST_SELECTED 27742
#define IDB_TAB_FIRST_SELECTED 27743
#define IDB_TAB_JOINT_LARGE 27744
#define IDB_TAB_JOINT_AFTER_LARGE 27745
#define IDB_TAB_JOINT_BEFORE_LARGE 27746
#define IDB_TAB_LAST_LARGE 27747
#define IDB_TAB_FIRST_LARGE 27748
#define IDB_TAB_LAST_SELECTED_LARGE 27749
#define IDB_TAB_FIRST_SELECTED_LARGE 27750
#define IDC_TABBOX_NO_DROP 16
#define IDC_TABBOX_DROP 21
// ---- end of dialog kit ----

// Opening documents and the command path (res/en/vlmres/opendoc.rc).
#define IDS_DOCUMENT_WINDOW_TITLE 16
#define IDS_DOCUMENT_EXTENSIONS 162
#define IDS_STANDARD_MENU 309
#define IDS_MSG_NORMTABLE_MISSING 33632
#define IDS_MSG_NO_DRIVER 55540
// A data file of a format version its source does not read.
#define IDS_MSG_FORMAT_VERSION 33640
// The delimiter dialog of delimited text files (its controls are numbered in
// delimited_open.h) and its refusal of the double quote.
#define IDD_DELIMITER 32736
#define IDD_FIELD_MAPPING 32692
#define IDS_MSG_DELIMITER_REFUSED 32950
// The layout dialog of fixed-length text files, its column headings and the
// refusals of its OK button.
#define IDD_FIXED_LAYOUT 32675
#define IDS_LAYOUT_HEAD_START 9513
#define IDS_LAYOUT_HEAD_WIDTH 9514
#define IDS_MSG_LAYOUT_CELL_MISSING 55649
#define IDS_MSG_LAYOUT_EMPTY 55650
#define IDS_MSG_LAYOUT_TOO_FEW 55699
#define IDS_MSG_HELP_FILE_MISSING 33276
// Deleting a document with its tables.
#define IDS_MSG_DELETE_FILE_IN_USE 32940
#define IDS_MSG_DELETE_DOCUMENT 32941
#define IDS_MSG_DELETE_TABLE_TOO 32774
#define IDS_MSG_DELETE_TABLE_NOT_OPEN 32947
#define IDS_MSG_DELETE_FAILED 32948
// The open dialog of documents and data files.
#define IDS_OPEN_TITLE 189
#define IDS_OPEN_DOCUMENT_TYPES 257
// A save that would replace a file the document did not open or write.
#define IDS_MSG_SAVE_WOULD_REPLACE 33700
#define IDS_MSG_SAVE_OPEN_ELSEWHERE 33701
// Preference names read when a document is created.
#define IDS_PREF_TEMPORARY_MODE 353
#define IDS_PREF_DOC_OPTION_8000 354
#define IDS_PREF_DOC_OPTION_0100 582
#define IDS_PREF_DOC_FLAGS_BIT1 583
#define IDS_PREF_DOC_OPTION_0040 589
#define IDS_PREF_ICON_BAR 590
#define IDS_PREF_DOC_OPTION_0400 839
#define CMD_FILE_PRINT_DIALOG 1011
#define CMD_HELP_ABOUT 1999
#define CMD_WINDOW_CASCADE 1901
#define CMD_WINDOW_TILE 2016
#define IDD_ABOUT 32764
#define IDB_ABOUT 27496
#define IDC_ABOUT_VERSION 105
#define IDC_ABOUT_PICTURE 108
#define IDC_ABOUT_NAME 106
#define IDC_ABOUT_TEXT 107
// Menus of type 0x36A (standard, reduced, context) and the frame menus.
#define VMENU_STANDARD 26450
#define VMENU_REDUCED 26449
#define VMENU_CONTEXT_DEFAULT 26433
#define VMENU_CONTEXT_OBJECTS 26434
#define VMENU_CONTEXT_CHART_TYPE28 26418
#define VMENU_CONTEXT_CHART_TYPES41 26419
#define VMENU_CONTEXT_CHART_ENGINE 26420
#define VMENU_CONTEXT_CHART_TYPES13 26421
#define VMENU_CONTEXT_CHART 26423
#define VMENU_CONTEXT_CHART_VIEW_OBJECT 26424
#define VMENU_CONTEXT_ENVELOPE_OBJECT 26425
#define VMENU_CONTEXT_ENVELOPE_SELECTION 26426
#define VMENU_CONTEXT_ENVELOPE 26427
#define VMENU_CONTEXT_LETTER_SELECTION 26428
#define VMENU_CONTEXT_REPORT_BODY_SELECTION 26429
#define VMENU_CONTEXT_CROSSTAB 26430
#define VMENU_CONTEXT_WORKSHEET 26431
#define VMENU_CONTEXT_PICTURE_FIELD 26432
#define VMENU_CONTEXT_CHART_VIEW 26435
#define VMENU_CONTEXT_LETTER_OBJECT 26436
#define VMENU_CONTEXT_LETTER 26437
#define VMENU_CONTEXT_LABELS_OBJECT 26438
#define VMENU_CONTEXT_LABELS_SELECTION 26439
#define VMENU_CONTEXT_LABELS 26440
#define VMENU_CONTEXT_REPORT_PART 26441
#define VMENU_CONTEXT_REPORT_OBJECT 26442
#define VMENU_CONTEXT_REPORT_SELECTION 26443
#define VMENU_CONTEXT_REPORT 26444
#define VMENU_CONTEXT_FORM_PANEL 26445
#define VMENU_CONTEXT_FORM_OBJECT 26446
#define VMENU_CONTEXT_FORM_SELECTION 26447
#define VMENU_CONTEXT_FORM 26448
#define VMENU_FRAME 28992
// Views: default view names (a number each), copies of a view, the zoom
// percentage, the save question and the preferences of new views.
#define IDS_VIEW_COPY_NUMBERED 510
#define IDS_VIEW_NAME_FORM 601
#define IDS_VIEW_NAME_REPORT 602
#define IDS_VIEW_NAME_LABELS 603
#define IDS_VIEW_NAME_FORM_LETTER 604
#define IDS_VIEW_NAME_CHART 605
#define IDS_VIEW_NAME_WORKSHEET 606
#define IDS_VIEW_NAME_CROSSTAB 607
#define IDS_VIEW_NAME_ENVELOPE 631
#define IDS_VIEW_ZOOM_PERCENT 8292
#define IDS_MSG_SAVE_CHANGES 33040
#define IDS_MSG_DELETE_VIEW 32916
#define IDS_MSG_DELETE_VIEW_IN_MACROS 32920
#define IDS_MSG_DELETE_PAGE 9848
#define IDS_MSG_PAGE_PANELS_FULL 9849
// A form shown in a dialog (its size and controls are made for the form).
#define IDD_FORM_VIEW 31020
#define IDS_PREF_MEASURE_UNIT 352
#define IDS_PREF_VIEW_PART_LABELS 319
#define IDS_PREF_VIEW_RULERS 584
#define IDS_PREF_VIEW_DESIGN_GRID 585
#define IDS_PREF_VIEW_OPTION_0100 586
#define IDS_PREF_VIEW_DATA_LAYOUT 587

// Field rules (res/en/vlmres/fields.rc).
#define IDS_FIELD_TYPE_NUMBER 144        // 144..152: field types and kinds
#define IDS_FIELD_TYPE_PICTURE 151
#define IDS_MSG_CATALOG_UNREADABLE 32770
#define IDS_CATALOG_DESCRIPTION_KEYWORD 40300
#define IDS_MSG_EDIT_CALCULATED 55584    // 55584..55610: refused field edits
#define IDS_MSG_EDIT_NEW_ONLY 55609

// Splash, start-up dialog and its recent-files page (res/en/vlmres/startup_dialogs.rc).
#define IDC_SPLASH_TITLE 109
#define IDC_SPLASH_VERSION 110
#define IDC_SPLASH_LINE_2 111
#define IDC_SPLASH_LINE_3 112
#define IDC_SPLASH_LINE_4 115
#define IDC_SPLASH_LINE_5 116
#define IDC_SPLASH_LINE_6 117
#define IDC_SPLASH_LINE_7 118
#define IDC_SPLASH_WHITE_LINE 119
#define IDS_SPLASH_TITLE 38106
#define IDD_STARTUP 32747
#define IDD_STARTUP_RECENT 32745
#define IDS_STARTUP_RECENT_TITLE 38073
#define IDC_STARTUP_HEADLINE 85
#define IDC_STARTUP_SUBHEADLINE 86
#define IDC_STARTUP_FRAME 87
#define IDC_STARTUP_STATUS 108
#define IDC_STARTUP_NEW 82
#define IDC_STARTUP_OPEN_SQL 83
#define IDC_STARTUP_OPEN 84
#define IDC_STARTUP_LIST 95
#define IDC_STARTUP_PREVIEW 100
#define IDC_STARTUP_PREVIEW_FRAME 110
#define IDC_STARTUP_PREVIEW_FRAME_OLD 111
// ---- end of start-up dialogs ----

// Tool bars: the program tool bar's layouts by view mode (RCDATA of 8-byte
// entries: command, kind, has-image, label string; command -1 ends), their
// button strips, the docking menu and the bar texts.
#define VBAR_LAYOUT_DESIGN 26977
#define VBAR_LAYOUT_FIND_RUN 26978
#define VBAR_LAYOUT_FIND 26979
#define VBAR_LAYOUT_BROWSE 26980
#define VBAR_BITMAP_DESIGN 27197
#define VBAR_BITMAP_FIND_RUN 27198
#define VBAR_BITMAP_BROWSE 27199
#define VBAR_BITMAP_FIND 27200
#define VBAR_DOCKING_MENU 26422
#define VBAR_BARS_MENU 26412
#define VBAR_STR_COMBO_WIDTH 13
#define VBAR_STR_FONT_FACE 8200
#define VBAR_STR_LABEL_DESIGN 27180
#define VBAR_STR_LABEL_BROWSE 27181
#define VBAR_STR_LABEL_FIND 27182
#define VBAR_STR_LABEL_PREVIEW 27183
#define VBAR_STR_LABEL_SHOW_ALL 27184
#define VBAR_STR_LABEL_NEW_REQUEST 27185
#define VBAR_STR_PREF_SHOWN 32710
#define VBAR_STR_PREF_SIDE 32711
// The tool bar's find combo and tips, and the icon bars.
#define VBAR_FIND_COMBO 2013
#define VBAR_STR_BUBBLE_FACE 644
#define VBAR_STR_PREF_BUBBLES 843
#define VBAR_MSG_FIND_FOUND_NOTHING 33021
#define VBAR_ICON_RECORDS 26991
#define VBAR_STR_USER_BAR 818
#define VBAR_STR_DRAWING_FOLDER 9150
#define VBAR_STR_ICON_BAR_KEY 376
#define VBAR_STR_ICON_BAR_LAYOUT 377
#define VBAR_STR_ICON_STYLE 378
#define VBAR_STR_DRAWING_RECT 841
#define VBAR_STR_SET_NAMES 35000  // 35000 to 35014: names of the icon sets offered

// The progress dialog: its template and items, position preferences and
// phase texts (496 to 509, 523, 38016 to 38021).
#define VPRG_DIALOG 32415
#define VPRG_PHASE_TEXT 100
#define VPRG_GAUGE 113
#define VPRG_STR_PREF_X 371
#define VPRG_STR_PREF_Y 372
#define VPRG_STR_WAITING 38017
// The floating stop dialog and the number entry.
#define VPRG_STOP_DIALOG 32702
#define VPRG_GOTO_RECORD 32700
#define VPRG_GOTO_PAGE 32699
#define VPRG_NUMBER_FIELD 101
#define VPRG_STR_STOP_X 369
#define VPRG_STR_STOP_Y 370
#define VPRG_MSG_NUMBER_ABOVE 33154  // authored with the value-range messages (VLMRES.rc)
#define VPRG_MSG_NUMBER_NONE 33156

// View pane and painting: the colour list, the verb name an OLE object's
// click compares with, the old default style's name and the part-label face.
#define VPANE_COLOUR_LIST 26992
#define VPANE_STR_EDIT_VERB 208
#define VPANE_STR_OLD_STYLE_NAME 318
#define VPANE_STR_LABEL_FACE 8201
// The design surface's part labels: band labels (a base, its field form at
// base + 1, the grand-summary text at base + 2; summaries at 84, columns at
// 87), a child panel, the body and, at 595 + code, the areas and the page.
#define VDES_STR_SUMMARY_BAND 84
#define VDES_STR_SUMMARY_BAND_BY 85
#define VDES_STR_GRAND_SUMMARY 86
#define VDES_STR_COLUMN_BAND 87
#define VDES_STR_COLUMN_BAND_BY 88
#define VDES_STR_COLUMN_SUMMARY 89
#define VDES_STR_PANEL 592
#define VDES_STR_BODY 595
#define VDES_STR_HEADER 596
#define VDES_STR_FOOTER 597
#define VDES_STR_HEADER2 598
#define VDES_STR_FOOTER2 599
#define VDES_STR_PAGE 600
// Cursors of the design surface (a move, the format painter, one per drawing
// tool) and the preview's zoom cursor.
#define VDES_CUR_MOVE 2
#define VPANE_CUR_ZOOM 15
#define VDES_CUR_FORMAT_PAINTER 18
#define VDES_CUR_BUTTON 22
#define VDES_CUR_CHECK_BOX 23
#define VDES_CUR_ELLIPSE 24
#define VDES_CUR_FIELD 25
#define VDES_CUR_LINE 26
#define VDES_CUR_PICTURE 27
#define VDES_CUR_RADIO 28
#define VDES_CUR_RECTANGLE 29
#define VDES_CUR_ROUND_RECT 30
#define VDES_CUR_TEXT 31
#define VDES_CUR_CHART 32
// ---- end of view pane ----
// ---- drawn objects (res/en/vlmres/shapes.rc) ----
// The default label of a button, the default on and off texts of check
// boxes, and the check-box and radio-button marks (4 x 3 cells).
#define VSHAPE_STR_BUTTON_LABEL 304
#define VSHAPE_STR_CHECK_ON 27613
#define VSHAPE_STR_CHECK_OFF 27614
#define VSHAPE_BITMAP_MARKS 27610
#define VSHAPE_BITMAP_MARKS_THIRD 27611
#define VSHAPE_BITMAP_MARKS_INACTIVE 27612
// ---- end of drawn objects ----
// Rows of a view and the shared document utilities (res/en/vlmres/rows.rc).
#define IDS_MSG_JOIN_UNUSABLE 32845
// The locate dialog: titles and the lists of reports and of any file.
#define IDS_LOCATE_REPORT_TITLE 191
#define IDS_LOCATE_DOCUMENT_TITLE 192
#define IDS_LOCATE_OTHER_TYPES 252
#define IDS_LOCATE_OTHER_EXTENSIONS 9584
#define IDS_LOCATE_REPORT_TYPES 40313
#define IDS_LOCATE_REPORT_EXTENSIONS 40314
// Display formats of field values (res/en/vlmres/record_formats.rc): the
// format templates, the text of memo and picture values, the fallback format.
#define IDS_FORMAT_TIME_TEMPLATE 106     // style, 24-hour flag, two suffix texts, separator
#define IDS_FORMAT_NUMBER_TEMPLATE 108   // one pattern text
#define IDS_FORMAT_DATE_TEMPLATE 114     // one pattern text
#define IDS_FORMAT_LONG_VALUE 33255
#define IDS_FORMAT_FALLBACK 33324
// ---- end of display formats ----
// ---- find records and find mode (res/en/vlmres/finds.rc) ----
// Find-mode operator texts; they match the condition tokens of the query
// engine's bundle.
#define IDS_FINDOP_NOT_EQUAL 51
#define IDS_FINDOP_LESS_EQUAL 52
#define IDS_FINDOP_GREATER_EQUAL 53
#define IDS_FINDOP_LESS 58
#define IDS_FINDOP_GREATER 59
#define IDS_FINDOP_EQUAL 60
#define IDS_FINDOP_WILDCARD_RUN 9980
#define IDS_FINDOP_WILDCARD_ONE 9981
#define IDS_FINDOP_AND 9982
#define IDS_FINDOP_RANGE 9983
#define IDS_FINDOP_RANGE_SHORT 9984
#define IDS_FINDOP_FORMULA 9986
#define IDS_FINDOP_EXACT_CASE 9987
#define IDS_FINDOP_SOUNDS_LIKE 9988
#define IDS_FINDOP_IF 9989
// Names of the find combo: all records (reserved), the view's current find.
#define IDS_FIND_NAME_ALL_RECORDS 9686
#define IDS_FIND_NAME_CURRENT 9687
// Requests refused by the engine's parser, a taken find name.
#define IDS_MSG_FIND_NOTHING_FOUND 33008
#define IDS_MSG_FIND_QUOTE_OPEN 33010
#define IDS_MSG_FIND_NAME_QUOTE_OPEN 33011
#define IDS_MSG_FIND_CLOSE_MISSING 33012
#define IDS_MSG_FIND_OPEN_MISSING 33013
#define IDS_MSG_FIND_UNUSABLE 33019
#define IDS_MSG_FIND_NAME_TAKEN 55689
// The sort dialog: the tables, the fields that can still be chosen, the
// chosen sort order with each field's direction.
#define IDD_SORT_FIELDS 32714
#define IDC_SORT_TABLE 101
#define IDC_SORT_OFFERED 102
#define IDC_SORT_CHOSEN 105
#define IDC_SORT_DIRECTION 106
#define IDC_SORT_CLEAR 110
#define IDC_SORT_ADD 111
#define IDC_SORT_REMOVE 112
#define IDC_SORT_SUMMARY_SECTION 120
#define IDC_SORT_SUMMARIES 135
#define IDC_SORT_PLACEMENT 141
#define IDB_SORT_DIRECTIONS 27100
#define IDM_SORT_DIRECTIONS 26407
#define IDS_FLDLIST_PLACE_TABLE 64
#define IDS_FLDLIST_PLACE_ANY 65
#define IDS_FLDLIST_PLACE_BANDS 66
#define IDS_FLDLIST_PLACE_TRAILING_BANDS 75
#define IDD_FILL_FIELD 32753
#define IDC_FILL_TEXT 102
#define IDC_FILL_FIELDS 103
#define IDC_FILL_TABLE 104
#define IDC_FILL_FORMULA_BUTTON 105
#define IDC_FILL_IS_FORMULA 106
#define IDS_MSG_FILL_EMPTY 32918
#define IDS_MSG_FILL_FORMULA_UNSUITED 33454
#define IDD_FIELD_SELECT 32731
#define IDC_FIELD_SELECT_CAPTION 101
#define IDC_FIELD_SELECT_LIST 102
#define IDC_FIELD_SELECT_ADD 3
#define IDC_FIELD_SELECT_REMOVE 4
#define IDS_FIELD_SELECT_CAPTION 32951
#define IDS_FIELD_SELECT_NEW_NAME 241
#define IDD_FIELD_PICKER 32413
#define IDC_PICKER_TABLES 101
#define IDC_PICKER_FIELDS 102
#define IDC_PICKER_DEFINE 103
#define IDC_PICKER_DONE 104
#define IDC_PICKER_SHOW_NEW 105
#define IDC_PICKER_LABEL 150
#define IDC_PICKER_NEW_LABEL 151
#define IDC_PICKER_BOTTOM 11
#define IDD_PICKER_MODE_BACK 32412
#define IDD_INSERT_FIELD 32411
#define IDC_INSERT_FIELD_TABLES 101
#define IDC_INSERT_FIELD_FIELDS 102
#define IDD_JOIN_OPTIONS 32716
#define IDC_JOIN_HELP 3
#define IDC_JOIN_FIRST_ALL 102
#define IDC_JOIN_FIRST_ALL_TEXT 103
#define IDC_JOIN_FIRST_ONLY 104
#define IDC_JOIN_FIRST_ONLY_TEXT 105
#define IDC_JOIN_SECOND_ALL 114
#define IDC_JOIN_SECOND_ALL_TEXT 115
#define IDC_JOIN_SECOND_ONLY 116
#define IDC_JOIN_SECOND_ONLY_TEXT 117
#define IDS_SORT_ASCENDING 55644
#define IDS_SORT_DESCENDING 55645
#define IDS_MSG_SORT_FIELD_UNSORTABLE 55647
// ---- end of find records ----
// ---- editing records (res/en/vlmres/editing.rc) ----
// Commit, cancel and delete of a view's edit.
#define IDS_MSG_EDIT_CHANGED_BY_OTHER 41900   // table name; Yes / No / Cancel
#define IDS_MSG_EDIT_RECORD_GONE 41901        // table name
#define IDS_MSG_EDIT_NOT_WRITTEN 41902        // table name, engine status
#define IDS_MSG_EDIT_NOT_INSERTED 41903       // table name, engine status
#define IDS_MSG_EDIT_NOT_DELETED 41904        // table name, engine status
#define IDS_MSG_EDIT_DOCUMENT_READ_ONLY 41905
#define IDS_MSG_EDIT_TABLE_READ_ONLY 41906    // table name
#define IDS_MSG_EDIT_RECORD_IN_USE 41907      // table name, engine status
#define IDS_MSG_EDIT_DUPLICATE_KEY 55573      // key values, table name, key field names
// ---- end of editing records ----
// ---- recalculation of an edit (res/en/vlmres/recalc.rc) ----
#define IDS_MSG_EDIT_RELATED_WOULD_CHANGE 41908  // OK / Cancel
#define IDS_MSG_EDIT_FORMULA_FAILED 41909        // field name
// ---- end of recalculation of an edit ----
// ---- type changes and deletes in the field definition grid (res/en/vlmres/field_types.rc) ----
#define IDS_MSG_FIELD_NO_RESTRUCTURE 55655      // -9881, table name
#define IDS_MSG_FIELD_TYPE_NOT_ACCEPTED 55674   // -9862, type name
#define IDS_MSG_FIELD_ONLY_MEMO_OR_TEXT 55697   // -9839, table name
#define IDS_MSG_FIELD_ONLY_MEMO_OR_PICTURE 55698  // -9838, table name
// ---- end of type changes and deletes ----
// ---- browse mode (res/en/vlmres/browse.rc) ----
#define IDS_MSG_DELETE_RECORD 32913
#define IDS_MSG_DELETE_FOUND_RECORDS 32914
#define IDS_MSG_EMPTY_BODY 33072
#define IDS_MSG_FIND_EMPTY_BANDS 55600
#define IDS_MSG_FIND_AGAIN_EMPTY_BANDS 55601
#define IDS_MSG_IMPORT_IN_PAGE_VIEW 55604
#define IDS_MSG_EXPORT_IN_PAGE_VIEW 55605
// The value name of the preference "Enter moves to the next field".
#define IDS_PREF_ENTER_NEXT_FIELD 817
// ---- end of browse mode ----
// ---- in-place field editing and tab order (res/en/vlmres/fieldedit.rc) ----
#define IDS_MSG_FLDEDIT_FIELD_FULL 32989         // field name
#define IDS_FLDEDIT_WORD_BOUNDS 8800             // characters ending a Ctrl+click selection
#define IDS_FLDEDIT_PHRASE_BOUNDS 8801           // characters ending a Ctrl+double-click selection
#define IDS_FLDEDIT_SKIPPED_AT_BOUNDS 8802       // characters left out at either end
#define IDS_MSG_FLDEDIT_PASTE_TOO_LONG 42000     // characters on the clipboard, field name, room left
#define IDS_MSG_FLDEDIT_PASTE_CODE_PAGE 42001    // field name
// ---- end of in-place field editing ----
// ---- browse commands: inserting a file (res/en/vlmres/browsecmds.rc) ----
#define IDS_MSG_INSERT_FILE_UNREADABLE 42100     // file
#define IDS_INSERT_FILE_FILTER 42103             // open-file filter, entries split by '|'
#define IDS_INSERT_FILE_TITLE 42104
// ---- end of browse commands ----
// ---- field objects (res/en/vlmres/fieldobj.rc) ----
// The default form's assistant script and part templates.
#define VFLD_RC_FORM_SCRIPT 26500
#define VFLD_RC_PART_TEMPLATES 26400
// Value names of the preferences that give new objects their style.
#define VFLD_PREF_FILL_COLOUR 335
#define VFLD_PREF_LINE_COLOUR 336
#define VFLD_PREF_TEXT_COLOUR 337
#define VFLD_PREF_SHADOW_COLOUR 338
#define VFLD_PREF_FONT_FACE 340
#define VFLD_PREF_FONT_STYLE 341
#define VFLD_PREF_FONT_SIZE 342
#define VFLD_PREF_SECOND_FONT_FACE 343
#define VFLD_PREF_SECOND_FONT_STYLE 344
#define VFLD_PREF_SECOND_FONT_SIZE 345
#define VFLD_PREF_OBJECT_WORD_1 346
#define VFLD_PREF_OBJECT_WORD_2 347
#define VFLD_PREF_OBJECT_WORD_3 348
#define VFLD_PREF_OBJECT_WORD_4 349
#define VFLD_PREF_OBJECT_WORD_5 350
#define VFLD_PREF_OBJECT_WORD_6 351
// ---- end of field objects ----
// ---- printing and help (res/en/vlmres/print.rc) ----
// Print dialog templates by print kind (the older look second), the print
// progress dialog.
#define IDD_PRINT_VIEW 32706
#define IDD_PRINT_VIEW_OLD 32657
#define IDD_PRINT_ONE_PAGE 32709
#define IDD_PRINT_PAGE_RANGES 32701
#define IDD_PRINT_PAGE_RANGES_OLD 32658
#define IDD_PRINT_PROGRESS 32723
#define IDC_PRINT_RANGE_ALL 2001
#define IDC_PRINT_RANGE_CURRENT 2002
#define IDC_PRINT_RANGE_PAGES 2003
#define IDC_PRINT_RANGE_FROM 2005
#define IDC_PRINT_RANGE_TO 2007
#define IDC_PRINT_PROGRESS_PRINTER 201
#define IDC_PRINT_PROGRESS_DOCUMENT 203
// Texts of the print dialogs and of print jobs.
#define IDS_PRINT_ALL_RECORDS 188
#define IDS_PRINT_FILE_TITLE 196
#define IDS_PRINT_FILE_FILTER 256           // pairs, each text ended by the last character
#define IDS_PRINT_CURRENT_RECORD 355
#define IDS_PRINT_CURRENT_RECORD_ALL 356
#define IDS_GRID_PAGE_NUMBER 35999
#define IDS_PRINT_RECORD_PAGES 357
#define IDS_PRINT_RECORD_BLANK 358
#define IDS_PRINT_JOB_SEPARATOR 408
#define IDS_PRINT_JOB_SPECIAL_8 9523
#define IDS_PRINT_JOB_SPECIAL_10 507
#define IDS_PRINT_JOB_SPECIAL_20 845
#define IDS_PRINT_JOB_SPECIAL_40 815
#define IDS_MSG_PRINT_PAPER_UNSUPPORTED 33109
#define IDS_MSG_PRINT_PAPER_LENGTH_REFUSED 55643   // -9893
#define IDS_MSG_PRINT_JOB_FAILED 41960
// A list view's pages could not be kept in their temporary file (its name).
#define IDS_MSG_PAGE_SPILL_FAILED 41961
// Help: the missing help feature, dialog titles the help command knows, and
// the context-to-window table (RCDATA of 32-bit pairs: context, window 0
// "Steps" or 1 "Overview"; ended by -1).
#define IDS_MSG_HELP_UNAVAILABLE 55675            // -9861
#define IDS_HELP_TITLE_SPELLING 10121
#define IDS_HELP_TITLE_SPELL_OPTIONS 10122
#define IDS_HELP_TITLE_FIND 10123
#define IDS_HELP_TITLE_REPLACE 10124
#define IDS_HELP_TITLE_FOLDER 10125
#define IDS_HELP_TITLE_INSERT_OBJECT 10126
#define IDR_HELP_WINDOWS 41970
// ---- end of printing and help ----

// ---- field definition dialogs (res/en/vlmres/fielddef.rc) ----
#define IDD_FIELDDEF 32691
#define IDD_FIELDDEF_DEFAULT_VALUE 32689
#define IDD_FIELDDEF_VALIDATION 32690
#define IDD_FIELDDEF_VARIABLE 32681
#define IDD_FIELDDEF_PICTURE 32682
#define IDD_FIELDDEF_MEMO 32688
#define IDD_FIELDDEF_FORMULA 32617
#define IDD_FIELDDEF_SUMMARY 32616
#define IDD_FORMULA_PAGE 32695
#define IDD_FORMULA_DIALOG 26393
#define IDD_CHOOSE_TABLE 26507
#define IDI_FORMULA_BAD 29979
#define IDI_FORMULA_GOOD 29980
#define IDS_FIELDDEF_TAB_VALIDATION 9500
#define IDS_FIELDDEF_TAB_DEFAULT 9501
#define IDS_FIELDDEF_HEAD_NAME 9504
#define IDS_FIELDDEF_HEAD_TYPE 9505
#define IDS_FIELDDEF_HEAD_SIZE 9506
#define IDS_FIELDDEF_ORDER_CREATION 9509   // 9509..9512: the order choices
#define IDS_FIELDDEF_ORDER_CUSTOM 9512
#define IDS_FIELDDEF_TAB_PICTURE 9515
#define IDS_FIELDDEF_TAB_VARIABLE 9516
#define IDS_FIELDDEF_TAB_FORMULA 9517
#define IDS_FIELDDEF_TAB_SUMMARY 9518
#define IDS_FIELDDEF_NEW_TABLE_TITLE 9519
#define IDS_FIELDDEF_PICTURE_CLASS 9521
#define IDS_FIELDDEF_PICTURE_NO_OBJECTS 9522
#define IDS_FIELDDEF_HEAD_OPTIONS 9524
#define IDS_FIELDDEF_FIELD_COUNT 9525
#define IDS_FIELDDEF_TAB_MEMO 9543
#define IDS_FIELDDEF_ONE_FIELD 9544
#define IDS_FIELDDEF_VARIABLE_TEXT 8492
#define IDS_MSG_FORMULA_EMPTY 32865
#define IDS_MSG_FORMULA_BAD 32866
#define IDS_MSG_TABLE_WITHOUT_FIELDS 32871
#define IDS_MSG_SERIAL_START 32872
#define IDS_MSG_SERIAL_INCREMENT 32873
#define IDS_MSG_FIELD_LOCKED_DELETE 32883
#define IDS_MSG_FIELD_EMPTY_NAME 55653      // -9883
#define IDS_MSG_FIELD_CALC_LOCKED 55663     // -9873
#define IDS_MSG_FORMULA_LOCKED 55648
#define IDS_SUMMARY_NONE 32700
// ---- end of field definition dialogs ----
// ---- start-up dialog, view tab bar, icon and check lists (res/en/vlmres/startdlg.rc) ----
#define IDD_STARTUP_TEMPLATES 32746
#define IDC_STARTUP_CHOICE 96
#define IDS_STARTUP_NEW_CAPTION 193
#define IDS_PREF_NO_STARTUP_DIALOG 581
#define IDS_TABBAR_FONT_FACE 643
#define IDS_STARTUP_TEMPLATE_TITLE 38070
#define IDS_STARTUP_TEMPLATE_HEADLINE 38071
#define IDS_STARTUP_TEMPLATE_SUBHEADLINE 38072
#define IDS_STARTUP_RECENT_HEADLINE 38074
#define IDS_STARTUP_RECENT_SUBHEADLINE 38075
#define IDS_STARTUP_CHOICE_FOLDER 38076
#define IDS_STARTUP_CHOICE_CATALOGUE 38077
#define IDS_STARTUP_PREVIEW_PREPARING 38300
#define IDS_STARTUP_PREVIEW_UNREADABLE 38301
#define IDS_STARTUP_NO_PREVIEW 38303
#define IDB_CHECK_LIST_STATES 27097
#define IDB_FIELD_TYPE_ICONS 27098
// Icon menus of the icon lists, by field type (0, 1, 2, 3, 5).
#define IDM_TYPE_ICONS_2 26451
#define IDM_TYPE_ICONS_3 26452
#define IDM_TYPE_ICONS_1 26453
#define IDM_TYPE_ICONS_0 26454
#define IDM_TYPE_ICONS_5 26455
// ---- end of start-up dialog ----
// ---- schema changes (res/en/vlmres/schema_changes.rc) ----
#define IDS_MSG_FIELDS_NO_LONGER_MATCH 55630   // -9906
// The key question of a new table (dialog kit)
#define IDD_TABLE_KEY 32956
#define IDC_TABLE_KEY_TEXT 101
#define IDC_TABLE_KEY_AUTOMATIC 102
#define IDC_TABLE_KEY_CHOSEN 103
#define IDC_TABLE_KEY_FIELDS 104
// ---- end of schema changes ----
// ---- text ruler (res/en/vlmres/ruler.rc) ----
#define VRUL_BMP_LEFT_END 27779
#define VRUL_BMP_RIGHT_END 27780
#define VRUL_BMP_LEFT_INDENT 27793
#define VRUL_BMP_FIRST_LINE 27794
#define VRUL_BMP_BOTH 27795
#define VRUL_BMP_RIGHT_INDENT 27796
#define VRUL_BMP_TAB_DECIMAL 27797
#define VRUL_BMP_TAB_CENTRE 27798
#define VRUL_BMP_TAB_RIGHT 27799
#define VRUL_BMP_TAB_LEFT 27800
// ---- status bar (res/en/vlmres/status.rc) ----
#define VSTA_PANE_TABLE 26968
#define VSTA_BMP_PROPBOX 27763
#define VSTA_BMP_MAIL 27764
#define VSTA_BMP_UNDERLINE 27765
#define VSTA_BMP_ITALIC 27766
#define VSTA_BMP_BOLD 27767
#define VSTA_BMP_ICON_BARS 27768
#define VSTA_BMP_PREVIOUS 27769   // previous record or page: points left
#define VSTA_BMP_NEXT 27770       // next record or page: points right
#define VSTA_STR_COUNTS 240
#define VSTA_STR_FOUND 242
#define VSTA_STR_DESIGN 402
#define VSTA_STR_BROWSE 403
#define VSTA_STR_FIND 404
#define VSTA_STR_LOCKED 405
#define VSTA_STR_PREVIEW 406
#define VSTA_STR_EDITING 407
#define VSTA_STR_PAGE 409
#define VSTA_STR_RECORD 410
#define VSTA_STR_NO_RECORD 411
#define VSTA_STR_UNKNOWN 412
#define VSTA_STR_FIRST_PAGE 593
#define VSTA_STR_SIZE 8290
#define VSTA_STR_POSITION 8291
#define VSTA_STR_HIDE_ICON_BAR 9001
#define VSTA_STR_NO_ICON_BAR 9002
#define VSTA_MSG_LIBRARY_INCOMPLETE 33356
// Caption help: system-menu commands, the menu bar's titles by position,
// closing a document window and a recent file.
#define VSTA_HELP_SIZE 8000
#define VSTA_HELP_MOVE 8001
#define VSTA_HELP_MINIMIZE 8002
#define VSTA_HELP_MAXIMIZE 8003
#define VSTA_HELP_NEXT_WINDOW 8004
#define VSTA_HELP_CLOSE_PROGRAM 8005
#define VSTA_HELP_RESTORE 8006
#define VSTA_HELP_TASK_LIST 8007
// The titles of the standard menu bar by position (8010 + position): keep
// them in the bar's order.
#define VSTA_HELP_MENU_FILE 8010
#define VSTA_HELP_MENU_EDIT 8011
#define VSTA_HELP_MENU_VIEW 8012
#define VSTA_HELP_MENU_LAYOUT 8013
#define VSTA_HELP_MENU_VIEWS 8014
#define VSTA_HELP_MENU_RECORDS 8015
#define VSTA_HELP_MENU_MACROS 8016
#define VSTA_HELP_MENU_TOOLS 8017
#define VSTA_HELP_MENU_WINDOW 8018
#define VSTA_HELP_MENU_HELP 8019
// The same titles' names (8030 + position), by which a bar with fewer
// titles (the reduced one) finds each title's help.
#define VSTA_STR_TITLE_FILE 8030
#define VSTA_STR_TITLE_EDIT 8031
#define VSTA_STR_TITLE_VIEW 8032
#define VSTA_STR_TITLE_LAYOUT 8033
#define VSTA_STR_TITLE_VIEWS 8034
#define VSTA_STR_TITLE_RECORDS 8035
#define VSTA_STR_TITLE_MACROS 8036
#define VSTA_STR_TITLE_TOOLS 8037
#define VSTA_STR_TITLE_WINDOW 8038
#define VSTA_STR_TITLE_HELP 8039
#define VSTA_HELP_CLOSE_WINDOW 1014
#define VSTA_HELP_RECENT_FILE 1050
// ---- end of status bar ----
// The files subsystem: a server table named without a connection, and the
// password dialogs (edit 101 of 16 characters, check box 105) and their
// mismatch message.
#define IDS_MSG_NO_CONNECTION 32931
#define IDD_PASSWORD_VERIFY 32696
#define IDD_PASSWORD_NEW 32712
#define IDD_PASSWORD_OPTION 32735
#define IDC_PASSWORD_EDIT 101
#define IDC_PASSWORD_OPTION 105
#define IDS_MSG_PASSWORD_MISMATCH 32943
// Document properties (template 32401) and the mail send options (template
// 32459, save types in strings 713 down to 709 for types 1 to 5).
#define IDD_DOC_INFO 32401
#define IDD_MAIL_OPTIONS 32459
#define IDS_MAIL_SAVE_TYPE_5 709
#define IDS_MAIL_SAVE_TYPE_4 710
#define IDS_MAIL_SAVE_TYPE_3 711
#define IDS_MAIL_SAVE_TYPE_2 712
#define IDS_MAIL_SAVE_TYPE_1 713
// Mail (33356, a missing entry, is the status bar's): the component's error
// text, a copy that cannot go with a view over joined tables, the routing
// question, the status text while sending, an unsaved document's name.
#define IDS_MSG_MAIL_ERROR 33456
#define IDS_MSG_MAIL_JOINED_COPY 33474
#define IDS_MSG_MAIL_ROUTE_TO 8470
#define IDS_MAIL_SENDING 8471
#define IDS_MAIL_UNTITLED 883
// Copying a document with its tables into another folder: the question
// when copies exist (texts 101, 105, 106; buttons 102 numbered copies, 103
// replace, 104 cancel), its strings and the copy's messages.
#define IDD_COPY_EXISTS_QUESTION 32607
#define IDC_COPY_EXISTS_NAMES 101
#define IDC_COPY_EXISTS_NUMBERED 102
#define IDC_COPY_EXISTS_REPLACE 103
#define IDC_COPY_EXISTS_CANCEL 104
#define IDC_COPY_EXISTS_SUFFIX 105
// Internet opens and saves: the save options (template 32458: radio buttons
// 460 and 470, check box 420, save types 400), a downloaded file kept under
// another name (-9825) and a required entry point missing (-9826).
#define IDD_NET_SAVE_OPTIONS 32458
#define IDS_MSG_NET_RENAMED 55711
#define IDS_MSG_NET_ENTRY_MISSING 55710
#define IDC_COPY_EXISTS_NOTE 106
#define IDS_COPY_EXISTS_SUFFIX_MANY 8090
#define IDS_COPY_EXISTS_SUFFIX_ONE 8091
#define IDS_COPY_EXISTS_NOTE 8092
#define IDS_COPY_EXISTS_NAMES_MANY 8093
#define IDS_COPY_EXISTS_NAMES_ONE 8094
#define IDS_MSG_COPY_IN_FAILED 33761      // a file could not be copied; nothing was replaced
#define IDS_MSG_COPY_IN_MISSING 33762     // the document to copy in does not exist
#define IDS_MSG_COPY_IN_OUTSIDE 33763     // the document is not in the work folder
// Save As with the document's tables.
#define IDS_MSG_SAVE_AS_ONTO_ITSELF 33764  // a table saved onto itself
#define IDS_MSG_SAVE_AS_SAME_TARGET 33765  // two tables saved to one name
#define IDS_MSG_SAVE_AS_SHARED 33766       // a shared document saved over its own file
#define IDS_MSG_SAVE_AS_NOT_REPLACED 33767 // the old target could not be replaced
#define IDS_MSG_SAVE_AS_RECORDS_FAILED 33768 // a table's found records could not be written
// The types a view is saved as (command 1037).
#define IDS_VIEW_SAVE_AS_RTF 40306
#define IDS_VIEW_SAVE_AS_TEXT 40308
#define IDS_VIEW_SAVE_AS_HTML 40312
#define IDS_GRID_TOTAL_TITLE 8789
#define IDS_PREF_GRID_MOVE_WORKSHEET_SELECTION 8798  // a new worksheet selection may be dragged away
#define IDS_PREF_GRID_MOVE_CROSSTAB_SELECTION 8799   // the same for crosstabs
#define IDS_GRID_ERROR_MARK 33585                    // painted in the cells of a failed formula column
// Cursors over worksheet headers: picking a row, sizing a row, adding a
// column at the first edge, sizing a column; while an item is dragged, the
// drag and the place that takes no drop; a press held on the first edge.
#define VGRID_CUR_ROW_SELECT 3
#define VGRID_CUR_ROW_SIZE 4
#define VGRID_CUR_DRAG 7
#define VGRID_CUR_COLUMN_ADD 8
#define VGRID_CUR_FIRST_EDGE 9
#define VGRID_CUR_COLUMN_SIZE 19
#define VGRID_CUR_NO_DROP 20
// Moving records between tables: the questions of a copy (three buttons
// 55568-55570), the refusals and failures of imports, exports and lookup
// tables.
#define IDS_MSG_COPY_KEY_TAKEN 55571        // table name
#define IDS_MSG_COPY_KEYS_TAKEN_GO_ON 55572
#define IDS_MSG_COPY_EMPTY_RECORD 55574
#define IDS_BUTTON_COPY_STOP 55568
#define IDS_BUTTON_COPY_GO_ON 55569
#define IDS_BUTTON_COPY_GO_ON_ALL 55570
#define IDS_MSG_IMPORT_INTO_ITSELF 55591
#define IDS_MSG_IMPORT_FIELDS_LOST 55629    // file name
#define IDS_MSG_QUERY_FILE_NOT_WRITTEN 32967  // file name, status
#define IDS_MSG_LOOKUP_TABLE_MADE 33006     // table name
#define IDS_MSG_LOOKUP_TABLE_NOT_REFILLED 33007  // table name
#define IDS_STR_LOOKUP_TABLE_TITLE 182

// Named styles.
#define STYLE_STR_DEFAULT_DESCRIPTION 303
#define STYLE_STR_DEFAULT_NAME 307
#define STYLE_STR_NEW_NAME 317
#define STYLE_STR_SWISS_FACE_3 8202
#define STYLE_STR_ROMAN_FACE_1 8210
#define STYLE_STR_ROMAN_FACE_2 8211
#define STYLE_STR_ROMAN_FACE_3 8212
#define STYLE_STR_MODERN_FACE_1 8214
#define STYLE_STR_MODERN_FACE_2 8215
#define STYLE_STR_MODERN_FACE_3 8216
#define STYLE_PREF_LINE_STYLE 9750
#define STYLE_PREF_PART_LINE_STYLE 9751
#define STYLE_PREF_PART_FILL_COLOUR 9752
#define STYLE_PREF_PART_LINE_COLOUR 9753
#define STYLE_PREF_PART_SHADOW_COLOUR 9754
#define STYLE_PREF_PART_LINE_WIDTH 9755
#define STYLE_PREF_PART_BORDERS 9756
#define STYLE_PREF_LABEL_TEXT_COLOUR 9757
#define STYLE_PREF_OPTION_96 9758
#define STYLE_PREF_TEXT_OPTION 9759

// Picture file types offered for import and export: eight triples of type
// tag (at most 4 characters), description and file pattern, in list order.
// The metafile tag (221) is the one picture values of metafiles carry.
#define IDS_PICT_TYPE_1 218
#define IDS_PICT_TYPE_1_TEXT 219
#define IDS_PICT_TYPE_1_PATTERN 220
#define IDS_PICT_METAFILE_TAG 221
#define IDS_PICT_TYPE_2_TEXT 222
#define IDS_PICT_TYPE_2_PATTERN 223
#define IDS_PICT_TYPE_3 224
#define IDS_PICT_TYPE_3_TEXT 225
#define IDS_PICT_TYPE_3_PATTERN 226
#define IDS_PICT_TYPE_4 227                 // its own description too
#define IDS_PICT_TYPE_4_PATTERN 228
#define IDS_PICT_TYPE_7 229
#define IDS_PICT_TYPE_7_TEXT 230
#define IDS_PICT_TYPE_7_PATTERN 231
#define IDS_PICT_TYPE_5 310                 // its own description too
#define IDS_PICT_TYPE_5_PATTERN 311
#define IDS_PICT_TYPE_6 312
#define IDS_PICT_TYPE_6_TEXT 313
#define IDS_PICT_TYPE_6_PATTERN 314
#define IDS_PICT_TYPE_8 10
#define IDS_PICT_TYPE_8_TEXT 11
#define IDS_PICT_TYPE_8_PATTERN 12
#define IDS_MSG_PICTURE_NOT_OPENED 33044
#define IDS_MSG_PICTURE_UNREADABLE 33088
// The file dialogs: child templates (also their help contexts), titles and
// texts by template, the settings keys of the type order.
#define IDD_FDLG_SAVE_DOCUMENT 32476
// Below the document's Save As dialog: the title and whether copies of the
// document's tables are saved with it.
#define IDD_FDLG_SAVE_AS 32477
#define IDC_SAVE_AS_WITH_TABLES 138
#define IDC_SAVE_AS_FILE_ONLY 139
#define IDD_FDLG_GENERAL 32478
#define IDS_FDLG_SAVE_COPY_TITLE 194
#define IDS_FDLG_OPEN_VIEW_TITLE 217
#define IDS_FDLG_SPELL_DICTIONARY_TITLE 10120
#define IDS_FDLG_LOOK_IN 32702
#define IDS_FDLG_ALL_TYPES 32703             // the all-types filter pair
#define IDS_FDLG_INTERNET_BUTTON 32713       // the classic document dialogs' INTERNET button
#define IDS_MSG_CHOSEN_NAME_TOO_LONG 32938    // the folder and the name reach 261 characters
#define IDS_MSG_CREATE_MISSING_TABLE 62533    // OK/Cancel: the table's name, its type
#define IDS_MSG_UNKNOWN_EXTENSION 32928       // no type takes the extension
#define IDS_MSG_NAME_WITHOUT_EXTENSION 32944  // a name the type must be told by its extension
#define IDS_KEY_TYPE_ORDER 365               // type name = wanted position in the type lists
#define IDS_KEY_TYPE_HIDDEN 366              // type names left out of the type lists
#define IDS_KEY_MIRROR_FOLDERS 38080         // type folder name = its mirror folder in the temporary folder
#define IDS_PREF_DIALOG_FOLDER 38104         // the folder the dialogs start in instead of a mirror folder
#define IDC_FDLG_INFO_FRAME 128
#define IDC_FDLG_INFO 121
#define IDC_FDLG_HELP 223
#define IDC_FDLG_CONNECT 120     // the Explorer-style child's data-source buttons
#define IDC_FDLG_OPTIONS 123
#define IDC_FDLG_DISCONNECT 125
#define IDC_FDLG_INTERNET 222    // opens from or saves to a web location
#define IDC_FDLG_TITLE 221
#define IDC_FDLG_TITLE_LABEL 220
#define IDD_FDLG_SAVE_PICTURE 32466
#define IDD_FDLG_OPEN_VIEW_FILE 32473
#define IDD_FDLG_SAVE_TABLE 32474
#define IDD_FDLG_SAVE_COPY 32475
#define IDD_FDLG_EXPORT 32472
#define IDD_FIELD_MOVER 32710
#define IDS_FDLG_SAVE_PICTURE_TITLE 216
#define IDS_FDLG_NEW_TABLE_TITLE 232
#define IDS_MSG_DOCUMENT_IS_OPEN 32945          // the file: a document open in the program
#define IDS_MSG_DOCUMENT_IS_OPEN_EXPORT 32953   // the same, when exporting
#define IDS_FDLG_OK_MARKER 559                // leads every OK text the program sets
#define IDS_PREF_PREFERRED_TYPE 364           // the type code the type lists preselect
#define IDC_FDLG_SCOPE_ALL 130
#define IDC_FDLG_SCOPE_SHOWN 131
#define IDC_FDLG_SCOPE_CURRENT 132
#define IDC_FDLG_SCOPE_FRAME 133
#define IDC_FDLG_PASSWORD_CHECK 135
#define IDC_FDLG_PASSWORD 136
#define IDC_FDLG_OPTION 137
// ---- spelling check and find and replace (res/en/vlmres/spell.rc) ----
#define IDS_SPELL_DEFAULT_LANGUAGE 563        // preference 427's default, a number
#define IDS_PREF_SPELL_OPTIONS 424            // value names of the preferences
#define IDS_PREF_SPELL_LANGUAGE 427
#define IDS_SPELL_REPEATED 8650
#define IDS_SPELL_UNKNOWN 8651
#define IDS_SPELL_SEARCHING 8652
#define IDS_SPELL_NO_SUGGESTIONS 8653
#define IDS_SPELL_SUGGESTIONS 8654
#define IDS_SPELL_SCOPE_RECORD 8655
#define IDS_SPELL_SCOPE_OBJECTS 8656
#define IDS_SPELL_SCOPE_ROW 8657
#define IDS_SPELL_LANGUAGE_UNNAMED 8658       // format with the language id
#define IDS_FIND_NONE 8670
#define IDS_FIND_REPLACED_ONE 8671
#define IDS_FIND_REPLACED_MANY 8672           // format with the count
#define IDS_FIND_DONE 8673
#define IDS_FIND_CAPTION 8674
#define IDS_FIND_IN_FIELD 8675
#define IDS_FIND_IN_RECORD 8676
#define IDS_FIND_IN_FOUND_SET 8677
#define IDS_FIND_IN_OBJECTS 8678
#define IDS_SPELL_LANGUAGE_NAMES 35749        // + the language's name index (1 to 58)
#define IDS_MSG_FIND_REPLACE_ALL 33646
#define IDS_MSG_SPELL_ENTRY_MISSING 33647
#define IDS_MSG_SPELL_NO_DICTIONARY 33648
#define IDS_MSG_SPELL_NO_USER_DICTIONARY 33649
#define IDS_MSG_SPELL_USER_UNCHANGED 33650
#define IDD_SPELL_DONE 32609
#define IDD_SPELL_OPTIONS 32618
#define IDD_SPELL_USER_DICTIONARY 32619
#define IDD_SPELL_LANGUAGE 32620
#define IDD_SPELL_CHECK 32621
#define IDD_SPELL_SCOPE 32622
#define IDD_FIND_PROGRESS 26505
#define IDD_FIND_REPLACE 26506
// Property panel
#define IDR_PBX_PANELS 32399
#define IDD_PBX_OBJECT 32303
#define IDD_PBX_LINES 32311
#define IDD_PBX_TEXT 32501
#define IDD_PBX_CHECK_BOX 32304
#define IDD_PBX_RADIO 32500
#define IDD_PBX_GRAPHIC 32359
#define IDD_PBX_FORMAT 32305
#define IDD_PBX_LABEL 32310
#define IDD_PBX_VIEW 32306
#define IDD_PBX_LABEL_VIEW 32312
#define IDD_PBX_FIELD 32307
#define IDD_PBX_BAND 32314
#define IDD_PBX_GRID_VIEW 32315
#define IDD_PBX_PICTURE 32302
#define IDD_PBX_TABLE 32313
#define IDD_PBX_PART 32355
#define IDD_PBX_BREAKING_PART 32356
#define IDD_PBX_BUTTON 32316
#define IDD_PBX_BREAK_FIELD 32317
#define IDD_PBX_RECORDS 32318
#define IDD_PBX_VIEW_OPTIONS 32319
#define IDD_PBX_FORM_VIEW 32320
#define IDD_PBX_REPORT_VIEW 32321
#define IDS_PBX_TITLE 634
#define IDS_PBX_FONT_FACE 9960
#define IDS_PBX_DESIGN_OPEN 281
#define IDS_PBX_DESIGN_LOCKED 280
#define IDS_PBX_OLE_TYPE 9020
#define IDS_PBX_EMPTY_MEASURE 9760
#define IDS_PBX_VIEW_KIND 9850
#define IDS_PBX_OBJECT_NAME 9801
#define IDI_PBX_PICTURE_POS 30003
#define IDI_PBX_PICTURE_KEEPS_SIZE 29993
#define IDI_PBX_PICTURE_SHRINKS 29994
// The view's Save As dialog (command 1037) and its HTML options
#define IDD_VIEW_SAVE_AS 32409
#define IDC_VIEW_SAVE_OPTIONS 123
#define IDC_VIEW_SAVE_HELP 223
#define IDD_HTML_OPTIONS 26377
#define IDC_HTML_OPT_INDEX 224
#define IDC_HTML_OPT_BORDER 225
#define IDC_HTML_OPT_NAV_TOP 226
#define IDC_HTML_OPT_NAV_BOTTOM 227
#define IDC_HTML_OPT_KEEP 228
#define IDC_HTML_OPT_FOOTER 229
#define IDH_VIEW_SAVE_AS 32409
// The labels of the document's Save As choices, by the chosen type
#define IDS_SAVE_AS_TITLE 38389
#define IDS_SAVE_AS_FILE_ONLY 38390
#define IDS_SAVE_AS_PUBLISH 38391
#define IDS_SAVE_AS_COMPANION_ONLY 38392
#define IDS_SAVE_AS_WITH_TABLES 38393
#define IDS_SAVE_AS_COMPANION_WITH_DOCUMENT 38395
// ---- display-format dialog (res/en/vlmres/format_dialog.rc) ----
// Text-style formulas, number patterns (t thousands, d decimal separator)
// with their descriptions and kinds (hexadecimal), text styles, the fixed
// patterns of the date-style function (463 + style), the predefined date
// patterns.
#define IDS_FMT_TEXT_FORMULA_UPPER 110
#define IDS_FMT_TEXT_FORMULA_LOWER 111
#define IDS_FMT_TEXT_FORMULA_PROPER 112
#define IDS_FMT_TEXT_FORMULA_LEAD 113
#define IDS_FMT_NUMBER_PATTERN_1 128
#define IDS_FMT_NUMBER_PATTERN_2 129
#define IDS_FMT_NUMBER_PATTERN_3 130
#define IDS_FMT_NUMBER_PATTERN_4 131
#define IDS_FMT_NUMBER_PATTERN_5 132
#define IDS_FMT_NUMBER_PATTERN_6 133
#define IDS_FMT_TEXT_STYLE_1 134
#define IDS_FMT_TEXT_STYLE_2 135
#define IDS_FMT_TEXT_STYLE_3 136
#define IDS_FMT_TEXT_STYLE_4 137
#define IDS_FMT_DATE_STYLE_1 464
#define IDS_FMT_DATE_STYLE_2 465
#define IDS_FMT_DATE_STYLE_3 466
#define IDS_FMT_DATE_STYLE_4 467
#define IDS_FMT_DATE_STYLE_5 468
#define IDS_FMT_DATE_STYLE_6 469
#define IDS_FMT_DATE_STYLE_7 470
#define IDS_FMT_DATE_STYLE_8 471
#define IDS_FMT_DATE_STYLE_9 472
#define IDS_FMT_DATE_STYLE_10 473
#define IDS_FMT_DATE_STYLE_11 474
#define IDS_FMT_DATE_STYLE_12 475
#define IDS_FMT_DATE_STYLE_13 476
#define IDS_FMT_DATE_STYLE_14 477
#define IDS_FMT_DATE_STYLE_15 478
#define IDS_FMT_DATE_STYLE_16 479
#define IDS_FMT_DATE_STYLE_17 480
#define IDS_FMT_NUMBER_KIND_1 482
#define IDS_FMT_NUMBER_KIND_2 483
#define IDS_FMT_NUMBER_KIND_3 484
#define IDS_FMT_NUMBER_KIND_4 485
#define IDS_FMT_NUMBER_KIND_5 486
#define IDS_FMT_NUMBER_KIND_6 487
#define IDS_FMT_CLOCK24_SUFFIX 848
#define IDS_FMT_NUMBER_LOCAL 8250
#define IDS_FMT_NUMBER_LOCAL_DECIMALS 8251
#define IDS_FMT_NUMBER_DESCRIPTION_1 8254
#define IDS_FMT_NUMBER_DESCRIPTION_2 8255
#define IDS_FMT_NUMBER_DESCRIPTION_3 8256
#define IDS_FMT_NUMBER_DESCRIPTION_4 8257
#define IDS_FMT_NUMBER_DESCRIPTION_5 8258
#define IDS_FMT_NUMBER_DESCRIPTION_6 8259
#define IDS_FMT_DATE_PATTERN_1 8840
#define IDS_FMT_DATE_PATTERN_2 8841
#define IDS_FMT_DATE_PATTERN_3 8842
#define IDS_FMT_DATE_PATTERN_4 8843
#define IDS_FMT_DATE_PATTERN_5 8844
#define IDS_FMT_DATE_PATTERN_6 8845
#define IDS_FMT_DATE_PATTERN_7 8846
#define IDS_FMT_DATE_PATTERN_8 8847
#define IDS_FMT_DATE_PATTERN_9 8848
#define IDS_FMT_DATE_PATTERN_10 8849
#define IDS_FMT_DATE_PATTERN_11 8850
#define IDS_FMT_DATE_PATTERN_12 8851
#define IDS_FMT_DATE_PATTERN_13 8852
#define IDS_FMT_DATE_PATTERN_14 8853
#define IDS_FMT_DATE_PATTERN_15 8854
#define IDS_FMT_DATE_PATTERN_16 8855
#define IDS_FMT_DATE_PATTERN_17 8856
#define IDS_FMT_DATE_PATTERN_18 8857
#define IDS_FMT_DATE_PATTERN_19 8858
#define IDS_FMT_DATE_PATTERN_20 8859
#define IDS_FMT_DATE_PATTERN_21 8860
#define IDS_FMT_DATE_PATTERN_22 8861
#define IDS_FMT_DATE_PATTERN_23 8862
#define IDS_FMT_DATE_PATTERN_24 8863
#define IDS_FMT_DATE_PATTERN_25 8864
#define IDS_FMT_DATE_PATTERN_26 8865
#define IDS_FMT_DATE_PATTERN_27 8866
#define IDS_FMT_DATE_PATTERN_28 8867
#define IDS_FMT_DATE_PATTERN_29 8868
#define IDS_FMT_DATE_PATTERN_30 8869
#define IDS_FMT_DATE_PATTERN_31 8870
#define IDS_FMT_DATE_PATTERN_32 8871
#define IDS_FMT_DATE_PATTERN_33 8872
#define IDS_FMT_DATE_PATTERN_34 8873
#define IDS_FMT_DATE_PATTERN_35 8874
#define IDS_FMT_DATE_PATTERN_36 8875
#define IDS_FMT_DATE_PATTERN_37 8876
#define IDS_FMT_DATE_PATTERN_38 8877
#define IDS_FMT_NO_FORMAT_SAMPLE 8951
// ---- end of display-format dialog ----
// ---- display-format dialog template (res/en/vlmres/format_dialog.rc) ----
#define IDD_FORMAT_DIALOG 32724
// ---- end of display-format dialog template ----
// The join canvas (cursors 7 and 16 are the grid's drag and the tab box's no-drop cursors).
#define IDC_JOIN_TARGET 13
#define IDS_JOIN_TABLE_LINE 8490
#define IDS_JOIN_FIELD_LINE 8491
#define IDS_JOIN_SIZE_LINE 8493
#define IDS_JOIN_TYPE_LINE 8494
// The join dialog (its control ids are the dialog's own, join_dialog.h).
#define IDD_JOIN_DIALOG 32734
// The assistants' join dialog: Done in place of OK and Cancel.
#define IDD_ASST_JOIN_DIALOG 32733
#define IDS_MSG_JOIN_LOOP 32832
#define IDS_MSG_JOIN_PAIR_EXISTS 32844
#define IDS_MSG_JOIN_FIELD_USED 55652       // -9884
#define IDS_MSG_JOIN_NOT_OPENED 8496
#define IDS_MSG_JOIN_TABLES_LOCKED 55662    // -9874
#define IDS_MSG_JOIN_MAIN_TABLE_KEPT 55657  // -9879, table name
// Taking a table off that views use: the views starting from it (M) and
// those showing it as a joined table (J), by how many of each.
#define IDS_MSG_JOIN_REMOVE_M1 32834        // table, M, table
#define IDS_MSG_JOIN_REMOVE_MN 32835        // table, M, table
#define IDS_MSG_JOIN_REMOVE_J1 32836        // table, J, table
#define IDS_MSG_JOIN_REMOVE_JN 32837        // table, J, table
#define IDS_MSG_JOIN_REMOVE_M1_J1 32838     // table, M, J, table
#define IDS_MSG_JOIN_REMOVE_MN_J1 32839
#define IDS_MSG_JOIN_REMOVE_M1_JN 32840
#define IDS_MSG_JOIN_REMOVE_MN_JN 32841
#define IDS_MSG_JOIN_TOO_MANY_TABLES 32842  // the most tables, refused at OK or Done
#define IDS_MSG_JOIN_MANY_TABLES 32843      // the most tables, a warning when one more is added
#define IDS_MSG_JOIN_TABLE_PRESENT 8499
// Where the join dialog stood when last closed (579 is the file dialog's own).
#define IDS_PREF_JOIN_LEFT 8480
#define IDS_PREF_JOIN_TOP 8481
#define IDS_PREF_JOIN_WIDTH 8482
#define IDS_PREF_JOIN_HEIGHT 8483
// The macro chooser.
#define IDD_MACRO_CHOOSER 32708
#define IDC_MACRO_CHOOSER_LIST 101
// The dBASE and Paradox option dialogs and their preferences.
#define IDD_DBASE_OPTIONS 32719
#define IDD_PARADOX_OPTIONS 32720
#define IDS_PREF_PARADOX_USER 324
#define IDS_PREF_DBASE_LOGIN 326
#define IDS_PREF_DBASE_EXCLUSIVE 327
#define IDS_DBASE_LOGIN_DEFAULT 330
#define IDS_DBASE_LOGIN_PLAIN 331
#define IDS_PREF_DBASE_SHARE_LOGIN 8213
#define IDS_PREF_PARADOX_VERSION 9651
// The copy-view options.
#define IDD_COPY_VIEW_OPTIONS 32419
// ---- format-options dialog (res/en/vlmres/format_options.rc) ----
#define IDS_FMT_OPTIONS_AM_SUFFIX 800
#define IDS_FMT_OPTIONS_PM_SUFFIX 801
#define IDS_FMT_OPTIONS_24H_SUFFIX 802
#define IDD_FORMAT_OPTIONS 32729
// ---- end of format-options dialog ----
// The save dialog of each table in a Save As with its tables.
#define IDS_SAVE_TABLE_COPY_ALL 38396
#define IDS_SAVE_TABLE_COPY_FOUND 38397
#define IDS_SAVE_TABLE_KEEP 38398
#define IDS_SAVE_TABLE_TITLE 38399
// The classic file dialog: the preference that turns the classic style on,
// and the messages of its server lists.
#define IDS_PREF_NEW_SHELL 579
#define IDS_MSG_CATEGORY_NOT_OPENED 32930
#define IDS_MSG_CHOOSE_DATABASE 33604
#define IDS_MSG_CHOOSE_SERVER 33606
#define IDS_MSG_CHOOSE_SERVER_ENTRY 33607

// Preferences of the preferences dialog.
#define IDS_PREF_SHOW_FIELD_PICKER 588

// The view assistants' dialog (form kind) and its layout step page.
#define IDD_ASSISTANT_FORM 32673
#define IDD_ASSISTANT_LAYOUT_PAGE 32653
// Step names: IDS_ASSISTANT_STEP_NAME_BASE + part type.
#define IDS_ASSISTANT_STEP_NAME_BASE 35999
// The measurement systems' names in the preferences dialog's unit combo.
#define IDS_PREF_UNITS_METRIC 26730
#define IDS_PREF_UNITS_IMPERIAL 26731
// Whether the join boxes list calculated fields too (the General page, 135).
#define IDS_PREF_JOIN_CALCULATED_FIELDS 32705
#define IDS_PREF_WRITE_PASSWORD_IN_USE 32954
#define IDS_PREF_PARADOX_OPTION_LATER 55656   // -9880
#define IDS_PREF_DRIVER_OPTION_2 39001
#define IDS_PREF_DRIVER_OPTION_3 39002
#define IDS_PREF_PARADOX_OPTION 9650
#define IDS_USERS_NO_DESIGNER 33625
#define IDS_USERS_NO_FIRST_USER 33626
#define IDS_USERS_DELETE_ASK 33627
#define IDS_USERS_PASSWORD_TAKEN 33628
#define IDS_USERS_NAME_TAKEN 33629
#define IDS_USERS_NAME_EMPTY 33630
#define IDS_USERS_WITHOUT_PASSWORD 33631
#define IDS_USERS_NEW_NAME 767
// The user editor's page labels.
#define IDS_USER_PAGE_TABLES 760
#define IDS_USER_PAGE_VIEWS 761
#define IDS_USER_PAGE_RIGHTS 762
// The table list dialog in the place of the Explorer-style file dialog, and
// its column titles.
#define IDD_FDLG_TABLE_LIST 32465
#define IDS_TABLE_LIST_NAME 61020
#define IDS_TABLE_LIST_SIZE 61021
#define IDS_TABLE_LIST_KIND 61022
#define IDS_TABLE_LIST_REMARKS 61023
// ---- field value-list dialog (res/en/vlmres/value_list.rc) ----
#define IDD_FIELD_VALUE_LIST 32765
#define IDS_VALUE_LIST_TITLE_FIELD 519
#define IDS_VALUE_LIST_TITLE_OTHER 520
#define IDS_VALUE_LIST_TITLE_VALUES 521
#define IDS_VALUE_LIST_NEEDED 33024
#define IDS_VALUE_LIST_OTHER_TABLE 33026
#define IDD_VALUE_LIST_RELATION 32599
#define IDS_RELATION_CAPTION 661
#define IDS_RELATION_SENTENCE 9951
// ---- end of field value-list dialog ----
// ---- check-box and radio-button values dialog (res/en/vlmres/button_values.rc) ----
#define IDD_CHECK_BOX_VALUES 26400
#define IDD_RADIO_BUTTON_VALUES 26399
#define IDS_CHECK_BOX_VALUES_CAPTION 658
#define IDS_RADIO_BUTTON_VALUES_CAPTION 660
#define IDS_CHECK_BOX_VALUES_NONE 33027
#define IDS_RADIO_BUTTON_VALUES_NONE 33028
// ---- end of check-box and radio-button values dialog ----
// ---- band and panel dialogs (res/en/vlmres/bands.rc) ----
#define IDD_BAND 32732
#define IDC_BAND_EVERY 102
#define IDC_BAND_ON_FIELD 103
#define IDC_BAND_ON_TABLE 104
#define IDC_BAND_COUNT 105
#define IDC_BAND_TABLES 106
#define IDC_BAND_HEADING_LEFT 111
#define IDC_BAND_HEADING_SUMMARY 112
#define IDC_BAND_HEADING_RIGHT 113
#define IDC_BAND_BEFORE 115
#define IDC_BAND_AFTER 116
#define IDC_BAND_NEW_PAGE 120
#define IDC_BAND_FIELDS 132
#define IDD_PANEL_REPORT 32762
#define IDD_PANEL_FORM 32763
#define IDC_PANEL_TABLES 301
#define IDC_PANEL_FILLED 310
#define IDC_PANEL_COLOUR 311
#define IDC_PANEL_SORTED 312
#define IDC_PANEL_SORT 313
#define IDC_PANEL_OPTION 315
#define IDC_PANEL_ROWS 350
#define IDC_PANEL_FIELDS 401
#define IDC_PANEL_CHOSEN 402
#define IDC_PANEL_ADD 403
#define IDC_PANEL_REMOVE 404
#define IDS_MSG_BAND_COUNT 33153
#define IDS_MSG_BAND_NO_FIELD 33292
#define IDS_MSG_PANEL_ROWS 32778
#define IDS_MSG_PANEL_ROWS_MAIN 32779
#define IDS_MSG_PANEL_NO_FIELD 32794
#define IDS_MSG_PANEL_TOO_MANY_FIELDS 32796
#define IDS_MSG_PANEL_KIND 33258
// ---- end of band and panel dialogs ----
// ---- view properties ----
#define IDS_MSG_VIEW_NAME_USED 33291
#define IDS_MSG_VIEW_COLUMNS 32775
// ---- end of view properties ----
