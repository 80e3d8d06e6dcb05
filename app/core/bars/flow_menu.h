// The pop-up menu of the groupware exchange flows of a document the program
// serves: one item per visible flow, command 4650 + the flow's position.
#pragma once

#include "platform/win_types.h"

struct DocumentRecord;

namespace app {

inline constexpr int kFlowMenuFirstCommand = 4650;
inline constexpr int kFlowMenuMaxItems = 40;

// Null when the document is not served through the groupware client, has
// no flow list or its list cannot be read; an empty menu when the flow
// list itself cannot be locked. The caller owns the menu.
HMENU DocInfoBuildFlowMenu(DocumentRecord* document);

}  // namespace app
