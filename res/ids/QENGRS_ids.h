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
