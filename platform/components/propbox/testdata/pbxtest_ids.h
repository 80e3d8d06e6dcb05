// Ids of the panel library's test panels.
#pragma once
#define IDR_TEST_PANELS 1
#define IDD_TEST_AREA_PANEL 100
#define IDC_TEST_AREA 2
#define IDD_TEST_CHOICE_PANEL 101
#define IDC_TEST_BREAK 60
#define IDC_TEST_BREAK_COUNT 61
#define IDC_TEST_BREAK_TABLE 63
#define IDC_TEST_BREAK_FIELD 64
#define IDC_TEST_SIDE 70
#define IDC_TEST_SIDE_FIRST 0xF000
#define IDC_TEST_LONE_RADIO 80
