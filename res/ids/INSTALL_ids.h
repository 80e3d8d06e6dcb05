// Resource ids of the patch installer's language bundle (INSTALL): its icon,
// its three wizard pages and their controls, and its strings.
#pragma once

#define IDI_INSTALL 301

#define IDD_INSTALL_FINISH 101
#define IDD_INSTALL_WELCOME 102
#define IDD_INSTALL_LOCATION 107

#define IDC_INSTALL_CHANGE 1001
#define IDC_INSTALL_PROGRESS 1002
#define IDC_INSTALL_STATUS 1003
#define IDC_INSTALL_SHOW_FIXES 1004
#define IDC_INSTALL_FOLDER 1024

#define IDS_INSTALL_NOT_RELEASE 1020
#define IDS_INSTALL_ERROR 1021
#define IDS_INSTALL_FAILED 1022
#define IDS_INSTALL_FOLDER_TOO_LONG 1023
#define IDS_INSTALL_UPDATING 1024
#define IDS_INSTALL_DONE 1025
#define IDS_INSTALL_DONE_CAPTION 1026
