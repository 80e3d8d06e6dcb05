// Resource ids of the query-host driver's language bundle (LQKLD). The
// numbers are the driver's fixed string and dialog numbers.
#pragma once

#define IDS_KLD_TYPE_QUERIES 1          // name of the saved-queries type
#define IDS_KLD_TYPE_QUERIES_TEXT 2     // its description
#define IDS_KLD_TYPE_PROCEDURES 3       // name of the procedures type
#define IDS_KLD_TYPE_PROCEDURES_TEXT 4  // its description
#define IDS_KLD_TYPE_FORMS 5            // name of the forms type
#define IDS_KLD_TYPE_FORMS_TEXT 6       // its description
#define IDS_KLD_TIME_SUFFIX 7           // suffix of the time half of a time-stamp column
#define IDS_KLD_VARIABLES_NOT_GIVEN 8   // a run whose variables were not given values
#define IDS_KLD_NO_SERVER 9             // no server is defined
#define IDS_KLD_NO_SERVER_LIST 10       // the server list is not available
#define IDS_KLD_HOST_22170 11           // replaces the host's message KDQ22170
#define IDS_KLD_API_ERROR 12            // full text: a client library failure
#define IDS_KLD_ERROR_TITLE 13          // full text: the heading line
#define IDS_KLD_HOST_ERROR 14           // full text: an error the host reported
#define IDS_KLD_SQLCA 15                // full text: the SQL details heading
#define IDS_KLD_SQLSTATE 16             // full text: label of the SQLSTATE
#define IDS_KLD_SQLCODE 17              // full text: label of the SQLCODE
#define IDS_KLD_TOKENS 18               // full text: label of the message tokens
#define IDS_KLD_SECOND_MESSAGE 19       // full text: a second message follows
#define IDS_KLD_CLIENT_ERROR 21         // full text: a failure of the host client itself
#define IDS_KLD_SETTINGS_SECTION 50     // settings section of the sign-in values
#define IDS_KLD_SETTING_SERVER 51       // value name: the server
#define IDS_KLD_SETTING_DATABASE 52     // value name: the database
#define IDS_KLD_SETTING_USER 53         // value name: the user id

#define IDD_KLD_LOGIN 32581             // the login dialog
#define IDC_KLD_SERVER 1001
#define IDC_KLD_DATABASE 1002
#define IDC_KLD_HELP 1003
#define IDC_KLD_USER_LABEL 1004
#define IDC_KLD_PASSWORD_LABEL 1005
#define IDC_KLD_USER 1006
#define IDC_KLD_PASSWORD 1007
