// Ids of the script component's resources (QRVB<language>).
#pragma once

#define IDS_QRVB_NAME 1
#define IDS_QRVB_NO_ENGINE 2
