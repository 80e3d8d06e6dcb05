// Reading the Windows international settings into the engine's record.
#pragma once

#include "qengine.h"

struct ExpressionSettingsRecord;

namespace qengine {

// Fills `record` from WIN.INI [intl] with the engine strings as defaults.
// Returns 0 when country and language are unchanged (nothing else is read),
// 1 after a full read, which is also copied into the expression settings.
int ReadIntlSettings(HMODULE languageLibrary, InternationalSettingsRecord& record,
                     ExpressionSettingsRecord* expression);

}  // namespace qengine
