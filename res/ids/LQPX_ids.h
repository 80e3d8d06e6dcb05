// Resource ids of the Paradox driver's language bundle (LQPX).
#pragma once

#define IDS_PX_FILTER 1      // open-dialog filter of the Paradox type (80 characters)
#define IDS_PX_SORT_ORDER 2  // default sort-order name when the setting names none
#define IDS_PX_TYPE_NAME 3   // display name of the data-source type (64 characters)

// Keyed copies of tables.
#define IDS_PX_KEY_NAME 241  // name of the number key a keyed copy gets (32 characters)

// The password prompt.
#define IDS_PX_COMPANION_PASSWORD_PROMPT 200  // prompt for the companion-file password (80 characters)
#define IDS_PX_TABLE_PASSWORD_PROMPT 201      // prompt for the Paradox table password (80 characters)
#define IDD_PX_PASSWORD 20000                 // the password dialog
#define IDC_PX_PASSWORD 101                   // edit: the password, 16 characters at most
#define IDC_PX_PASSWORD_TABLE 102             // static: the table's display name
#define IDC_PX_PASSWORD_PROMPT 103            // static: the prompt
