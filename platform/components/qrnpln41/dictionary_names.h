// Windows language ids and the names of hunspell's dictionaries.
#pragma once

#include <cstdint>

namespace qrnpln41 {

// The dictionary name of a language id ("en_US" for 1033), null when the
// engine knows no dictionary for it.
const char* DictionaryName(int language);
// The language id of a dictionary name, 0 for a name the table lacks.
int LanguageOfDictionary(const char* name);

}  // namespace qrnpln41
