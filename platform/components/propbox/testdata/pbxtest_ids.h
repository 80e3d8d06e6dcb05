// Ids of the panel library's test panels.
#pragma once
#define IDR_TEST_PANELS 1
#define IDD_TEST_AREA_PANEL 100
#define IDC_TEST_AREA 2
