// Resource ids of the Paradox driver's language bundle (LQPX).
#pragma once

#define IDS_PX_FILTER 1      // open-dialog filter of the Paradox type (80 characters)
#define IDS_PX_SORT_ORDER 2  // default sort-order name when the setting names none
#define IDS_PX_TYPE_NAME 3   // display name of the data-source type (64 characters)
