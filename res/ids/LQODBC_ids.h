// Resource ids of the ODBC driver's language bundle (LQODBC). The numbers are
// the driver's fixed string numbers; the texts say how each is used.
#pragma once

#define IDS_ODBC_SECTION 1             // program-store section of the driver's settings
#define IDS_ODBC_GROUPWARE_SQL 4       // description of the groupware's own SQL driver
#define IDS_ODBC_ALL_FILES 7           // filter tail of a type without extensions
#define IDS_ODBC_PART_OPEN 8           // opens a part of a display name that names files
#define IDS_ODBC_PART_CLOSE 9          // closes it
#define IDS_ODBC_DATA_SOURCES 10       // display name of the generic type; data-source section
#define IDS_ODBC_GENERIC_TEXT 11       // further text of the generic type
#define IDS_ODBC_GENERIC_FILTER 12     // open filter of the generic type
#define IDS_ODBC_FIELD_SEPARATOR 13    // separates the fields of a driver template setting
#define IDS_ODBC_NAME_204 23           // display name of type 204
#define IDS_ODBC_PATTERN_24 24         // prefix pattern
#define IDS_ODBC_NAME_205 25           // display name of type 205
#define IDS_ODBC_PATTERN_26 26         // prefix pattern
#define IDS_ODBC_PATTERN_27 27         // prefix pattern
#define IDS_ODBC_NAME_212 28           // display name of type 212
#define IDS_ODBC_NO_KEY_CLAUSE 41      // driver-name fragment of drivers that take no primary key in CREATE TABLE
#define IDS_ODBC_PREFIX 40             // display prefix of driver types that resemble own types
#define IDS_ODBC_OPTION_1041 47        // value of connection option 1041
#define IDS_ODBC_OPTION_1042 48        // value of connection option 1042
#define IDS_ODBC_FILE_DRIVER 42        // description of the file-based driver (type 203)
#define IDS_ODBC_SECOND_SPECIAL 43     // description of the second special driver (type 202)
#define IDS_ODBC_TAKE_205 45           // take-over text of type 205
#define IDS_ODBC_TAKE_204 46           // a text that holds the descriptions of type 204
#define IDS_ODBC_DSN_STORE_APP 49      // application of the data-source store
#define IDS_ODBC_PROGRAM_APP 50        // application of the program store
#define IDS_ODBC_ERROR_LOG 51          // value naming the driver's error log file
#define IDS_ODBC_TRACE 52              // value switching driver-manager tracing on
#define IDS_ODBC_TRACE_FILE 53         // value naming the trace file
#define IDS_ODBC_NAME_206 55           // display name of type 206
#define IDS_ODBC_TAKE_206 56           // take-over text of type 206
#define IDS_ODBC_CONNECTED_TO 57       // description of a connection without own user name
#define IDS_ODBC_KELVO 58              // pattern of the Kelvo dialect
#define IDS_ODBC_TAKE_208 59           // take-over text of type 208
#define IDS_ODBC_NAME_208 60           // display name of type 208
#define IDS_ODBC_TAKE_209 61           // take-over text of type 209 (Sybase)
#define IDS_ODBC_NAME_209 62           // display name of type 209 (Sybase)
#define IDS_ODBC_TAKE_211 63           // take-over text of type 211 (INFORMIX)
#define IDS_ODBC_NAME_211 64           // display name of type 211 (INFORMIX)
#define IDS_ODBC_TAKE_210 65           // take-over text of type 210
#define IDS_ODBC_NAME_210 66           // display name of type 210; also a prefix pattern
#define IDS_ODBC_PRODUCT_S67 67
#define IDS_ODBC_PRODUCT_S68 68
#define IDS_ODBC_PRODUCT_S69 69
#define IDS_ODBC_PRODUCT_S70 70
#define IDS_ODBC_STATEMENT_SETTING 71  // number value: statements per connection of the 210 variant
#define IDS_ODBC_PRODUCT_S72 72
#define IDS_ODBC_VARIANT_210 73        // marks the variant of type 210
#define IDS_ODBC_TAKE_212 74           // take-over text of type 212
#define IDS_ODBC_COLUMNS_LEFT_OUT 75   // notice at open: the table (%s), the columns no field holds (%s)
#define IDS_ODBC_COLUMNS_SHORTENED 76  // notice at open: the table (%s), the texts read cut (%s)
