// Resource ids of the expression library's language bundle (EXPSTR).
// Ranges are given by their first id; the code counts on from there.
#pragma once

// Format letters of date formats: month, day, year, quarter, third, half,
// the two quote characters, then eleven letters the language chooses.
#define IDS_FORMAT_LETTER_FIRST 1
#define IDS_MONTH_FIRST 20
#define IDS_SHORT_MONTH_FIRST 32
#define IDS_DAY_FIRST 44
#define IDS_SHORT_DAY_FIRST 51
#define IDS_QUARTER_FIRST 58
#define IDS_LONG_QUARTER_FIRST 62
// Names of built-in functions 0 to 122 (an empty name cannot be called).
#define IDS_FUNCTION_FIRST 66
#define IDS_WORD_AND 189
#define IDS_WORD_NOT 190
#define IDS_WORD_OR 191
// Sounds-like letter groups, up to the first missing id, and their codes.
#define IDS_SOUNDS_LIKE_FIRST 192
#define IDS_SOUNDS_LIKE_CODE_FIRST 692
// Function categories for the formula editor: "All" and eight categories.
#define IDS_FUNCTION_CATEGORY_FIRST 1197
#define IDS_SYNTAX_PLACEHOLDER 1210
#define IDS_FUNCTION_SYNTAX_FIRST 1211
// Numbers in words.
#define IDS_NUMBER_WORD_FIRST 1336
#define IDS_WORD_HUNDRED 1436
#define IDS_WORD_THOUSAND 1437
#define IDS_WORD_MILLION 1438
#define IDS_WORD_BILLION 1439
#define IDS_WORD_TOO_LARGE 1440
#define IDS_WORD_ZERO 1441
#define IDS_WORD_FRACTION 1442
#define IDS_WORD_TENTH 1443
#define IDS_WORD_TENTHS 1444
#define IDS_WORD_HUNDREDTH 1445
#define IDS_WORD_HUNDREDTHS 1446
#define IDS_WORD_THOUSANDTH 1447
#define IDS_WORD_THOUSANDTHS 1448
#define IDS_WORD_MINUS 1449
#define IDS_SCALE_WORDS_FLAG 1450
