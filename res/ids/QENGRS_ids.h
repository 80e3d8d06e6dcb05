// Resource ids of the query engine's language bundle (QENGRS).
#pragma once

// Texts of the boolean values (read by the expression library at start-up).
#define IDS_BOOLEAN_YES 416
#define IDS_BOOLEAN_NO 417
// 256 bytes: the number of set bits of each byte value.
#define IDRC_BIT_COUNT_TABLE 26996

// Defaults of the international settings, used where WIN.INI [intl] has none.
#define IDS_INTL_SHORT_DATE 97
#define IDS_INTL_TIME_SEPARATOR 98
#define IDS_INTL_MORNING 99
#define IDS_INTL_AFTERNOON 100
#define IDS_INTL_LIST_SEPARATOR 101
#define IDS_INTL_CURRENCY 102
#define IDS_INTL_THOUSANDS_SEPARATOR 103
#define IDS_INTL_DECIMAL_SEPARATOR 104
#define IDS_INTL_COUNTRY 560
#define IDS_INTL_LANGUAGE 561
#define IDS_INTL_MEASURE 562

// Tokens of typed find conditions.
#define IDS_FIND_NOT_EQUAL 51
#define IDS_FIND_LESS_EQUAL 52
#define IDS_FIND_GREATER_EQUAL 53
#define IDS_FIND_LESS 58
#define IDS_FIND_GREATER 59
#define IDS_FIND_EQUAL 60
#define IDS_FIND_NO_FIELD_REFERENCE 306
#define IDS_APPLICATION_NAME 322  // the application name drivers open their settings under
#define IDS_FIND_WILDCARD_RUN 9980
#define IDS_FIND_WILDCARD_ONE 9981
#define IDS_FIND_AND 9982
#define IDS_FIND_RANGE_THREE_DOTS 9983
#define IDS_FIND_RANGE_TWO_DOTS 9984
#define IDS_FIND_FORMULA 9986
#define IDS_FIND_EXACT_CASE 9987
#define IDS_FIND_SOUNDS_LIKE 9988
#define IDS_FIND_IF 9989

// The built-in sources: open and save dialog filters of their types, the
// default field name of delimited text, and the Field Names dialog.
#define IDS_FILTER_FIXED_TEXT 255
#define IDS_FILTER_DELIMITED_TEXT 267
#define IDS_FILTER_WORKSHEET 268
#define IDS_FILTER_WORKBOOK 269
#define IDS_TEXT_FIELD_NAME 271
#define IDS_FILTER_WORKSHEET_SAVE 39100
#define IDD_FIELD_NAMES 26394
#define IDC_FIRST_ROW_NAMES 100
#define IDC_FIELD_NAMES_HELP 11

// Read by the ODBC driver: names of the engine's own source types (patterns
// that give an ODBC driver type a display prefix), the separators of the
// server text and of the connection description, and its settings' names.
#define IDS_SOURCE_NAME_WORKBOOK 9575
#define IDS_SOURCE_NAME_PARADOX 9576
#define IDS_SOURCE_NAME_DBASE 9577
#define IDS_SOURCE_NAME_WORKSHEET 9578
#define IDS_SOURCE_NAME_DELIMITED 9579
#define IDS_SOURCE_NAME_FIXED 9580
#define IDS_SOURCE_NAME_QUERY 9581
#define IDS_SOURCE_NAME_SCRATCH 9582
#define IDS_SERVER_TEXT_SEPARATOR 32701
#define IDS_CONNECTION_SEPARATOR 38012
#define IDS_SQL_READ_ONLY_VALUE 39000
#define IDS_SQL_SYSTEM_TABLES_VALUE 39001
#define IDS_SQL_SETTINGS_SECTION 39003

// The worksheet source's Select Range dialog.
#define IDD_SELECT_RANGE 26395
#define IDC_RANGE_LIST 101
#define IDS_SHEET_PREFIX 36500

// The text form of table data ("ANSI" or "OEM") where the settings name none.
#define IDS_DEFAULT_DATA_TYPE 118
