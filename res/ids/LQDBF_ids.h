// Resource ids of the dBASE driver's language bundle (LQDBF).
#pragma once

// Per table type: open-dialog filter (80 characters), index filter (64),
// further text (180).
#define IDS_DBASE3_FILTER 258
#define IDS_DBASE_INDEX_FILTER 259
#define IDS_DBASE3_TEXT 260
#define IDS_DBASE4_FILTER 261
#define IDS_DBASE4_INDEX_FILTER 262
#define IDS_DBASE4_TEXT 263
#define IDS_FOXPRO_FILTER 264
#define IDS_FOXPRO_INDEX_FILTER 265
#define IDS_FOXPRO_TEXT 266
#define IDS_QUERY_FILTER 267
// Messages.
#define IDS_FOREIGN_VERSION 280

// Table password dialog: the table's path and the password typed.
#define IDD_TABLE_PASSWORD 32703
#define IDC_PASSWORD_TEXT 101
#define IDC_PASSWORD_PATH 102
